// lumora-chrome-render over a page snapshot: the keyboard shows the blurred page through its
// panel, and the glass colours come from the page and the edge colours.
#include "chrome/composition/NativeChromeCapture.h"
#include "chrome/kit/PNGFile.h"
#include "tests/chrome/BackdropImages.h"
#include "tests/chrome/ChromeFixture.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace lumora;
using lumora::test::binaryPath;
using lumora::test::runProcess;
namespace Capture = lumora::NativeChromeCapture;

namespace {

// Each test gets its own folder under the system temp directory; mkdtemp fills in the six X's in
// place, which is why the pattern is a mutable string. The destructor removes the whole tree, so
// every picture a test writes goes with it.
struct TemporaryFolder {
    std::filesystem::path path;
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "lumora-page-image-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TemporaryFolder() { std::filesystem::remove_all(path); }
};

// A failed write is only a non-fatal expectation, so the path is returned either way and the tool
// run that uses it reports the real failure.
std::string writePicture(const std::filesystem::path& path, const test::SurfaceRef& surface)
{
    EXPECT_TRUE(writePNG(surface.get(), path));
    return path.string();
}

struct RGB {
    int r, g, b;
};

// Reads the PNG back with cairo and takes the 32-bit word at row y, column x; cairo keeps red in
// bits 16–23, green in 8–15 and blue in 0–7. The channels are not un-premultiplied, so they equal
// the colour only for opaque pixels, which is what the tool's output is expected to be here.
RGB pixelOf(const std::filesystem::path& png, int x, int y)
{
    cairo_surface_t* picture = cairo_image_surface_create_from_png(png.c_str());
    EXPECT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS);
    auto* data = cairo_image_surface_get_data(picture);
    std::uint32_t p = reinterpret_cast<std::uint32_t*>(data + y * cairo_image_surface_get_stride(picture))[x];
    cairo_surface_destroy(picture);
    return { int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF) };
}

// Used as is for the first case below and as the base of the keyboard-open document the second
// test writes.
const std::string kFixture = std::string(LUMORA_SOURCE_DIR) + "/tests/fixtures/resolved/glass-split.json";

}

TEST(PageImageTool, TheKeyboardShowsThePageThroughItsPanel)
{
    TemporaryFolder folder;
    // A flat red viewport of the iPhone 17 at 3×: 402 × 716 points.
    std::string red = writePicture(folder.path / "red.png", test::flatImage(1206, 2148, 0xFFFF0000));
    // With --no-bezel the picture is the screen alone, so at scale 3 the probe at (126, 1815)
    // below is the point (42, 605), inside the keyboard's panel.
    std::vector<std::string> pane { "--device", "iphone-17", "--browser", "safari-ios", "--keyboard", "--no-bezel", "--scale", "3" };
    // Worked blend for the page case: 0.94 × 226 + 0.06 × 255 ≈ 228, 0.94 × 227 + 0.06 × 0 ≈ 213
    // and 0.94 × 232 ≈ 218. Without a page the panel shows its own colour unblended.
    struct Case {
        bool withPage;
        RGB expected;
    } cases[] = {
        { true, { 228, 213, 218 } }, // E2E3E8 at 0.94 over red
        { false, { 0xE2, 0xE3, 0xE8 } },
    };
    for (const Case& c : cases) {
        // Each case writes its own file, so one run's output is never read as the other's.
        auto out = folder.path / (c.withPage ? "page.png" : "plain.png");
        auto args = pane;
        if (c.withPage) {
            args.push_back("--page-image");
            args.push_back(red);
        }
        args.push_back("-o");
        args.push_back(out.string());
        auto result = runProcess(binaryPath("lumora-chrome-render"), args);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        // A tolerance of 2 per channel absorbs rounding in the blend.
        RGB p = pixelOf(out, 126, 1815);
        EXPECT_NEAR(p.r, c.expected.r, 2) << c.withPage;
        EXPECT_NEAR(p.g, c.expected.g, 2) << c.withPage;
        EXPECT_NEAR(p.b, c.expected.b, 2) << c.withPage;
    }
    // The page image is a path in the folder that is never written: the run must fail with exit
    // code 1 and name the option in its error text.
    auto missing = runProcess(binaryPath("lumora-chrome-render"), { "--device", "iphone-17", "--page-image",
        (folder.path / "none.png").string(), "-o", (folder.path / "x.png").string() });
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("--page-image"), std::string::npos);
}

TEST(PageImageTool, PrintsTheGlassColoursUnderEachShape)
{
    TemporaryFolder folder;
    // The fixture's viewport is 360 × 700 points: left half blue, right half white.
    auto split = Capture::render({ 360, 700 }, 1, [](cairo_t* cr) {
        fillRect(cr, { 0, 0, 180, 700 }, Color::hex("0000FF"));
        fillRect(cr, { 180, 0, 180, 700 }, Color::white());
    });
    ASSERT_TRUE(split);
    std::string page = writePicture(folder.path / "split.png", split->surface);
    auto keyboardDocument = folder.path / "keyboard.json";
    {
        // The fixture is read whole and parsed, then written back with only "keyboard" set to
        // open; the output stream is a temporary, so the file is closed and flushed before the
        // tool reads it.
        auto document = test::parse([] {
            std::ifstream file(kFixture);
            return std::string(std::istreambuf_iterator<char>(file), {});
        }());
        std::ofstream(keyboardDocument) << document.with("keyboard", JSON { { "open", true } }).encode();
    }
    // Each case pairs a document with the single line the tool must print, keys in sorted order.
    // In the first case the glass colours match the page halves and the --top-tint and --side-tint
    // values.
    struct Case {
        std::string document;
        std::string line;
    } cases[] = {
        { kFixture, R"({"column-glass":"00AA00","left-glass":"0000FF","right-glass":"FFFFFF","top-glass":"FF8800"})" },
        // The keyboard open: the shape in the top bar is sampled from the page's top rows.
        { keyboardDocument.string(), R"({"column-glass":"00AA00","left-glass":"0000FF","right-glass":"FFFFFF","top-glass":"0000FF"})" },
    };
    for (const Case& c : cases) {
        auto result = runProcess(binaryPath("lumora-chrome-render"), { "--resolved", c.document, "--glass-underlays", "--page-image",
            page, "--top-tint", "FF8800", "--side-tint", "00AA00", "--scale", "1" });
        ASSERT_EQ(result.exitCode, 0) << result.err;
        // The report is compared with the whole of stdout, including the final newline, so any
        // extra output fails the test.
        EXPECT_EQ(result.out, c.line + "\n");
    }
}
