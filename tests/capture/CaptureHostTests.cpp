// Captures in the application (lumora-workspace-host) on live loopback pages: the files and what
// they show, the clipboard, failures and their notices, a page that stops answering, and boards
// whose later rows were never built.
#include "app/capture/CaptureRules.h"
#include "chrome/composition/LoadFailurePanel.h"
#include "chrome/kit/PNGFile.h"
#include "core/boards/BoardStore.h"
#include "core/resolver/Resolver.h"
#include "tests/support/FixtureServer.h"
#include "tests/support/Process.h"
#include "core/base/UUID.h"
#include "tests/workspace/WorkspaceFixture.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <glib.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>

using namespace lumora;
using namespace lumora::test;
namespace fs = std::filesystem;

namespace {

struct HostRun {
    ProcessResult process;
    std::vector<JSON> lines;

    std::vector<JSON> events(std::string_view name) const { return eventLines(lines, name); }
    std::string diagnostics() const { return process.out.substr(0, 6000) + "\n" + process.err.substr(0, 4000); }
};

struct Picture {
    std::shared_ptr<cairo_surface_t> surface;
    int width() const { return cairo_image_surface_get_width(surface.get()); }
    int height() const { return cairo_image_surface_get_height(surface.get()); }
    // "RRGGBB" of an opaque pixel, or "transparent".
    std::string at(int x, int y) const
    {
        std::uint32_t value;
        std::memcpy(&value, cairo_image_surface_get_data(surface.get()) + y * cairo_image_surface_get_stride(surface.get()) + 4 * x, 4);
        if ((value >> 24) != 0xFF)
            return "transparent";
        char text[8];
        std::snprintf(text, sizeof text, "%06X", value & 0xFFFFFF);
        return text;
    }
    int red(int x, int y) const
    {
        std::uint32_t value;
        std::memcpy(&value, cairo_image_surface_get_data(surface.get()) + y * cairo_image_surface_get_stride(surface.get()) + 4 * x, 4);
        return int((value >> 16) & 0xFF);
    }
};

std::string readFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The chunk types of a PNG file, in order, and its IHDR's bit depth and colour type.
struct PNGLayout {
    std::vector<std::string> chunks;
    int bitDepth = 0;
    int colourType = -1;
};

PNGLayout pngLayout(const std::string& bytes)
{
    PNGLayout layout;
    if (bytes.size() < 8 || bytes.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) != 0)
        return layout;
    auto be32 = [&](std::size_t at) {
        return (std::uint32_t(std::uint8_t(bytes[at])) << 24) | (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16)
            | (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint32_t(std::uint8_t(bytes[at + 3]));
    };
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        std::size_t length = be32(at);
        std::string type = bytes.substr(at + 4, 4);
        if (type == "IHDR" && length >= 10) {
            layout.bitDepth = std::uint8_t(bytes[at + 16]);
            layout.colourType = std::uint8_t(bytes[at + 17]);
        }
        // Consecutive IDAT chunks are one stream: listed once.
        if (!(type == "IDAT" && !layout.chunks.empty() && layout.chunks.back() == "IDAT"))
            layout.chunks.push_back(type);
        at += 12 + length;
    }
    return layout;
}

std::optional<Picture> readPicture(const fs::path& path)
{
    auto decoded = decodePNG(readFile(path));
    if (!decoded)
        return std::nullopt;
    return Picture { *decoded };
}

class CaptureHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_home = privateFolder("lumora-capture-home");
        ASSERT_FALSE(m_home.empty());
        m_store = fs::path(m_home) / "qa-boards";
        m_pictures = fs::path(m_home) / "P";
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::permissions(m_pictures / "Lumora", fs::perms::owner_all, ignored);
        // LUMORA_CAPTURE_KEEP=DIR keeps the pictures a test made, to look at.
        if (const char* keep = std::getenv("LUMORA_CAPTURE_KEEP"); keep && *keep) {
            fs::path into = fs::path(keep) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
            fs::create_directories(into, ignored);
            fs::copy(m_pictures / "Lumora", into, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ignored);
        }
        fs::remove_all(m_home, ignored);
    }

    void saveBoards(const std::vector<Board>& boards) { ASSERT_TRUE(BoardStore(m_store).save(boards)); }

    // The host with `steps`; `prefix` runs before it (a program and its arguments).
    HostRun host(const std::string& steps, std::vector<std::string> arguments = {}, std::vector<std::string> prefix = {})
    {
        fs::path stepsFile = fs::path(m_home) / "steps.json";
        std::ofstream(stepsFile) << steps;
        std::vector<std::string> words = { "HOME=" + m_home, "XDG_CONFIG_HOME=" + m_home + "/config", "XDG_DATA_HOME=" + m_home + "/data",
            "XDG_CACHE_HOME=" + m_home + "/cache", "GDK_BACKEND=x11", "LUMORA_QA_STORE=" + m_store.string() };
        words.insert(words.end(), prefix.begin(), prefix.end());
        words.push_back(binaryPath("lumora-workspace-host"));
        words.insert(words.end(), { "--steps", stepsFile.string(), "--pictures", m_pictures.string() });
        words.insert(words.end(), arguments.begin(), arguments.end());
        HostRun run;
        run.process = runProcess("/usr/bin/env", words);
        run.lines = jsonLines(run.process.out);
        return run;
    }

    // A pair's offscreen copy is a new web process that has 15 s to load and paint; on a loaded
    // machine it sometimes does not, and the pair fails as not ready. Such a run is made again
    // (three runs at most): a copy that never paints fails every one.
    HostRun hostUntilCopyPaints(const std::string& steps)
    {
        HostRun run;
        for (int attempt = 1; attempt <= 3; ++attempt) {
            run = host(steps);
            auto captures = run.events("capture");
            if (captures.empty() || !(captures[0]["failure"] == JSON("pageNotReady")))
                break;
            std::cerr << "attempt " << attempt << ": the copy did not paint in time\n";
        }
        return run;
    }

    std::vector<fs::path> savedFiles() const
    {
        std::vector<fs::path> files;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(m_pictures / "Lumora", ignored))
            files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        return files;
    }

    std::string m_home;
    fs::path m_store;
    fs::path m_pictures;
};

// Steps: wait until the board shows its pages, run `actions` (window actions), each followed by
// a wait for its capture to end, then dump and quit.
std::string captureSteps(const std::vector<std::string>& actions, int timeout = 30000)
{
    std::string steps = R"([{"after":200,"do":"wait","loaded":true,"timeout":60000},{"after":300,"do":"session","op":"state"})";
    int count = 0;
    for (const std::string& action : actions) {
        if (action.starts_with("{")) {
            steps += "," + action;
            continue;
        }
        steps += R"(,{"after":0,"do":"action","name":")" + action + R"("})";
        steps += R"(,{"after":0,"do":"wait","captures":)" + std::to_string(++count) + R"(,"timeout":)" + std::to_string(timeout) + "}";
    }
    return steps + R"(,{"after":0,"do":"dump"},{"after":0,"do":"quit"}])";
}

const std::regex defaultName(R"(Lumora-(pane|page|board|pair)-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\dZ(-\d+)?\.png)");

}

// One iPhone 17 on a blue page: the pane, the page, two panes in a row, and the clipboard.
TEST_F(CaptureHostTest, PanePageAndClipboardOfOneIPhone)
{
    FixtureServer server;
    ASSERT_TRUE(server.running());
    const std::string page = server.baseURL() + "/capture/blue.html";
    saveBoards({ boardOf({ paneOf("iphone-17", page) }, page) });

    auto run = host(captureSteps({ "win.capture-pane", "win.capture-page",
        R"({"after":0,"do":"action","name":"win.capture-pane"},{"after":0,"do":"action","name":"win.capture-pane"},)"
        R"({"after":0,"do":"wait","captures":4,"timeout":30000})",
        R"({"after":0,"do":"action","name":"win.capture-copy"},{"after":0,"do":"wait","captures":5,"timeout":30000})" }));
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    auto captures = run.events("capture");
    ASSERT_EQ(captures.size(), 5u) << run.diagnostics();
    EXPECT_TRUE(run.events("step").empty()) << run.diagnostics();

    // The pane in its chrome: 450 × 946 points at 3.
    JSON pane = captures[0];
    EXPECT_TRUE(pane["failure"].isNull()) << pane.encode();
    fs::path file = pane["path"].string();
    EXPECT_EQ(file.parent_path(), m_pictures / "Lumora");
    EXPECT_TRUE(std::regex_match(file.filename().string(), defaultName)) << file;
    EXPECT_TRUE(file.filename().string().starts_with("Lumora-pane-"));
    EXPECT_EQ(pane["captions"], JSON::array({ JSON("iPhone 17 · Safari 27 · Compact · Expanded · Light") }));
    EXPECT_EQ(pane["notice"].string(), "Saved " + file.filename().string() + " to " + (m_pictures / "Lumora").string());
    auto picture = readPicture(file);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width(), 1350);
    EXPECT_EQ(picture->height(), 2838);
    EXPECT_EQ(picture->at(72, 144), "ECEBE4") << "outside the rounded screen";
    EXPECT_EQ(picture->at(675, 1400), "336699") << "the page";
    EXPECT_EQ(picture->at(5, 5), "ECEBE4");
    fs::path notes = file;
    notes.replace_extension(".json");
    auto document = JSON::decode(readFile(notes));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->encode({ .escapeSlashes = false }),
        R"({"capture_notes":[],"engine_fidelity_notes":["Safari toolbar glass uses sampled page underlay fitted to native Safari captures, without backdrop blur.",)"
        R"("The keyboard diffuses actual page pixels; its blur is an approximation fitted to Safari captures.",)"
        R"("Form controls use GTK styling; iOS Safari draws them differently.",)"
        R"("Page pixels were captured at 1× and scaled to 3×."]})");
    // 8-bit RGBA, marked sRGB, and nothing else.
    PNGLayout layout = pngLayout(readFile(file));
    EXPECT_EQ(layout.bitDepth, 8);
    EXPECT_EQ(layout.colourType, 6);
    EXPECT_EQ(layout.chunks, (std::vector<std::string> { "IHDR", "sRGB", "IDAT", "IEND" }));
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u) << "0666 less the umask";
    ASSERT_EQ(::stat(notes.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);

    // The page alone: 402 × 716 points.
    JSON pageOnly = captures[1];
    EXPECT_TRUE(std::string(fs::path(pageOnly["path"].string()).filename()).starts_with("Lumora-page-"));
    EXPECT_EQ(pageOnly["width"].number(), 1350);
    EXPECT_EQ(pageOnly["height"].number(), 2364);
    auto pagePicture = readPicture(pageOnly["path"].string());
    ASSERT_TRUE(pagePicture);
    EXPECT_EQ(pagePicture->at(72 + 3, 144 + 3), "336699") << "no rounded corners without chrome";

    // Two at once: neither takes the other's name, both keep their notes file.
    fs::path first = captures[2]["path"].string();
    fs::path second = captures[3]["path"].string();
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    std::string firstName = first.filename().string();
    std::string secondName = second.filename().string();
    if (firstName.substr(0, 31) == secondName.substr(0, 31)) {
        // The same second: the two take neighbouring numbers ("-2" after the plain name; an
        // earlier capture of that second may have taken the plain one already). A name is taken
        // when the picture is made and reported when its file is written: the two encode side by
        // side, so either may be reported first.
        auto number = [](const std::string& name) {
            std::string rest = name.substr(32, name.size() - 32 - 4); // after "…Z", before ".png"
            return rest.empty() ? 1 : std::stoi(rest.substr(1));
        };
        EXPECT_EQ(secondName.substr(0, 31), firstName.substr(0, 31));
        EXPECT_EQ(std::abs(number(secondName) - number(firstName)), 1) << firstName << " " << secondName;
    }
    for (const fs::path& one : { first, second }) {
        fs::path json = one;
        EXPECT_TRUE(fs::exists(json.replace_extension(".json"))) << json;
    }

    // The clipboard holds the picture alone; nothing is written.
    JSON copy = captures[4];
    EXPECT_TRUE(copy["toClipboard"].boolean());
    EXPECT_TRUE(copy["path"].isNull());
    EXPECT_EQ(copy["notice"].string(), "Capture copied to clipboard");
    EXPECT_EQ(savedFiles().size(), 8u) << "four captures written, two files each";
    auto clipboard = run.events("clipboard");
    ASSERT_FALSE(clipboard.empty());
    EXPECT_EQ(clipboard.back()["texture"], (JSON { { "width", 1350 }, { "height", 2838 } }));
    // Image formats only (GdkPixbuf's icon writer names one "text/ico"); no text.
    for (const JSON& type : clipboard.back()["mimeTypes"].array()) {
        EXPECT_FALSE(type.string().starts_with("text/plain")) << type.string();
        EXPECT_NE(type.string(), "UTF8_STRING");
    }
    for (const JSON& type : clipboard.back()["gtypes"].array())
        EXPECT_NE(type.string(), "gchararray");
}

// A board of an iPhone 17 and a Pixel 9: the sheet lays both out on their bottom margin. The
// iPhone's capture (whose strip capture under Safari's bars scrolls the page for a moment) leaves
// the live page where and as it was.
TEST_F(CaptureHostTest, BoardSheetAndALivePageLeftAsItWas)
{
    FixtureServer server;
    ASSERT_TRUE(server.running());
    const std::string line = server.baseURL() + "/capture/line.html";
    saveBoards({ boardOf({ paneOf("iphone-17", line), paneOf("pixel-9", server.baseURL() + "/capture/blue.html") }, line) });
    const std::string layout = R"x({"after":1000,"do":"evaluate","pane":0,"script":"window.__layout()"})x";
    auto run = host(captureSteps({ R"x({"after":0,"do":"evaluate","pane":0,"script":"scrollTo(0, 500); true"})x", layout,
        "win.capture-pane", layout, "win.capture-board" }));
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    auto captures = run.events("capture");
    ASSERT_EQ(captures.size(), 2u) << run.diagnostics();

    auto pane = readPicture(captures[0]["path"].string());
    ASSERT_TRUE(pane) << captures[0].encode();
    ASSERT_EQ(pane->width(), 1350);
    // The line at CSS x 100 (sheet x 72 + 300), at the page's scroll position.
    int darkest = 255;
    for (int x = 366; x < 378; ++x)
        darkest = std::min(darkest, pane->red(x, 1400));
    EXPECT_LE(darkest, 40);
    EXPECT_EQ(pane->red(360, 1400), 255);

    auto evaluated = run.events("evaluated");
    ASSERT_EQ(evaluated.size(), 3u);
    JSON before = evaluated[1]["result"];
    JSON after = evaluated[2]["result"];
    EXPECT_EQ(before["scrollY"].number(), 500);
    for (const char* key : { "innerWidth", "scrollY", "textHeight", "dpr" })
        EXPECT_EQ(after[key], before[key]) << key;

    JSON board = captures[1];
    EXPECT_EQ(board["width"].number(), 1668);
    EXPECT_EQ(board["height"].number(), 1892);
    EXPECT_EQ(board["captions"].array().size(), 2u);
    auto sheet = readPicture(board["path"].string());
    ASSERT_TRUE(sheet);
    // The Pixel 9 stands on the bottom margin with its top at 114 points (its middle column).
    int middle = (24 + 402 + 24 + 180) * 2;
    EXPECT_EQ(sheet->at(middle, 113 * 2), "ECEBE4");
    EXPECT_NE(sheet->at(middle, 114 * 2 + 1), "ECEBE4");
    EXPECT_EQ(sheet->at(middle, (946 - 24) * 2 - 40), "336699") << "its page near the bottom";
}

// A board capture holds the canvas's picture and its panes still while it takes the panes and
// writes the picture; once it has ended the canvas shows its pages live again and the panes
// sample their live underlays.
TEST_F(CaptureHostTest, TheBoardIsLiveAgainAfterABoardCapture)
{
    FixtureServer server;
    ASSERT_TRUE(server.running());
    const std::string page = server.baseURL() + "/capture/blue.html";
    saveBoards({ boardOf({ paneOf("pixel-9", page), paneOf("pixel-9", page) }, page) });
    fs::path shot = fs::path(m_home) / "after-capture.png";
    // Held for ever, the canvas would never show the new colour: a long pause only separates the two.
    auto run = host(captureSteps({ "win.capture-board",
        R"x({"after":0,"do":"evaluate","pane":0,"script":"document.documentElement.style.background = document.body.style.background = '#CC3311'; true"})x",
        R"x({"after":5000,"do":"shot","file":")x" + shot.string() + R"x("})x", R"({"after":0,"do":"session","op":"state"})" }));
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    ASSERT_EQ(run.events("capture").size(), 1u) << run.diagnostics();
    // The panes were held too (no probes, no live underlay) until the picture was written.
    auto sessions = run.events("session");
    ASSERT_FALSE(sessions.empty()) << run.diagnostics();
    for (const JSON& pane : sessions.back()["panes"].array())
        EXPECT_EQ(pane["liveUnderlay"], JSON(true)) << pane.encode();
    std::shared_ptr<cairo_surface_t> window(cairo_image_surface_create_from_png(shot.c_str()), cairo_surface_destroy);
    ASSERT_EQ(cairo_surface_status(window.get()), CAIRO_STATUS_SUCCESS) << shot;
    cairo_surface_flush(window.get());
    int width = cairo_image_surface_get_width(window.get()), height = cairo_image_surface_get_height(window.get());
    int stride = cairo_image_surface_get_stride(window.get());
    const unsigned char* data = cairo_image_surface_get_data(window.get());
    int red = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint32_t value;
            std::memcpy(&value, data + y * stride + 4 * x, 4);
            int r = (value >> 16) & 0xFF, g = (value >> 8) & 0xFF, b = value & 0xFF;
            red += r > 180 && g < 90 && b < 70;
        }
    }
    // A Pixel 9 screen at the board's zoom is tens of thousands of pixels.
    EXPECT_GT(red, 5000) << "the first pane's new colour on screen";
}

// What fails says so by kind, and a saved picture has no other theme to show.
TEST_F(CaptureHostTest, FailuresAndSavedPictures)
{
    Pane saved = paneOf("iphone-17", "http://127.0.0.1:9/");
    saved.capturePath = m_home + "/shot.png";
    saved.captureEngine = "webkit";
    saved.captureFidelity = "high";
    Board pictures = boardOf({ saved });
    Board empty = boardOf({}, "http://127.0.0.1:9/", "Empty");
    saveBoards({ pictures, empty });

    auto run = host(R"([{"after":1000,"do":"action","name":"win.capture-pair"},{"after":0,"do":"wait","captures":1,"timeout":15000},)"
                    R"({"after":0,"do":"session","op":"open","args":{"board":1}},)"
                    R"({"after":300,"do":"action","name":"win.capture-board"},{"after":0,"do":"wait","captures":2,"timeout":15000},)"
                    R"({"after":0,"do":"action","name":"win.capture-pane"},{"after":0,"do":"wait","captures":3,"timeout":15000},)"
                    R"({"after":0,"do":"action","name":"win.capture-pair"},{"after":0,"do":"wait","captures":4,"timeout":15000},)"
                    R"({"after":0,"do":"quit"}])");
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    auto captures = run.events("capture");
    ASSERT_EQ(captures.size(), 4u) << run.diagnostics();
    EXPECT_EQ(captures[0]["notice"].string(), "A saved picture cannot render another theme. Open its live URL to capture a Light + Dark Pair.");
    EXPECT_TRUE(captures[0]["failure"].isNull()) << "not logged";
    EXPECT_EQ(captures[1]["notice"].string(), "Couldn't capture this board. Try again.");
    EXPECT_EQ(captures[2]["notice"].string(), "Couldn't capture this pane. Try again, or use Page Only.");
    EXPECT_EQ(captures[3]["notice"].string(), "Couldn't capture this pair. Press Dual theme first, then try again, or use Page Only.");
    EXPECT_NE(run.process.err.find("Capture board failed: noPane"), std::string::npos) << run.process.err;
    EXPECT_NE(run.process.err.find("Capture pane failed: noPane"), std::string::npos);
    // The saved picture's refusal is not logged; the pair without a pane is, once.
    std::size_t pair = run.process.err.find("Capture pair failed");
    ASSERT_NE(pair, std::string::npos);
    EXPECT_EQ(run.process.err.compare(pair, 27, "Capture pair failed: noPane"), 0);
    EXPECT_EQ(run.process.err.find("Capture pair failed", pair + 1), std::string::npos);
    EXPECT_TRUE(savedFiles().empty());
}

// The host run without the capability that lets root write anywhere (empty when the test runs as
// another user); nothing when root cannot drop it.
std::optional<std::vector<std::string>> unprivileged()
{
    if (::geteuid() != 0)
        return std::vector<std::string> {};
    std::string setpriv = findOnPath("setpriv");
    if (setpriv.empty())
        return std::nullopt;
    return std::vector<std::string> { setpriv, "--bounding-set=-dac_override,-dac_read_search" };
}

// A folder that cannot be written keeps the picture and asks for another place; cancelled, the
// notice says the capture was not saved. A cancelled save panel ends the capture without a word;
// a chosen file without an extension gets ".png". Whether it is Lumora/ that is read-only or the
// Pictures folder that cannot hold it, the same panel comes.
TEST_F(CaptureHostTest, UnwritableFolderAndSavePanels)
{
    FixtureServer server;
    ASSERT_TRUE(server.running());
    const std::string page = server.baseURL() + "/capture/blue.html";
    saveBoards({ boardOf({ paneOf("iphone-17", page) }, page) });
    auto prefix = unprivileged();
    if (!prefix)
        GTEST_SKIP() << "running as root without setpriv";
    fs::create_directories(m_pictures / "Lumora");
    fs::permissions(m_pictures / "Lumora", fs::perms::owner_read | fs::perms::owner_exec);
    auto refused = host(captureSteps({ "win.capture-pane", "win.capture-save-as" }), { "--save-as", "cancel" }, *prefix);
    ASSERT_EQ(refused.process.exitCode, 0) << refused.diagnostics();
    auto captures = refused.events("capture");
    ASSERT_EQ(captures.size(), 2u) << refused.diagnostics();
    EXPECT_EQ(captures[0]["notice"].string(), "The capture was not saved.");
    EXPECT_TRUE(captures[0]["failure"].string().starts_with("write(")) << captures[0].encode();
    auto panels = refused.events("savePanel");
    ASSERT_EQ(panels.size(), 2u);
    EXPECT_EQ(panels[0]["title"].string(), "Couldn't save this capture. Choose another folder.");
    EXPECT_TRUE(std::regex_match(panels[0]["name"].string(), defaultName));
    EXPECT_EQ(panels[1]["title"].string(), "Save Capture");
    EXPECT_TRUE(captures[1]["failure"].isNull());
    EXPECT_EQ(captures[1]["notice"], captures[0]["notice"]) << "a cancelled panel changes nothing";
    EXPECT_NE(refused.process.err.find("Capture pane failed: write("), std::string::npos);
    EXPECT_EQ(refused.process.err.find("Capture pane failed", refused.process.err.find("Capture pane failed") + 1), std::string::npos);

    fs::permissions(m_pictures / "Lumora", fs::perms::owner_all);
    fs::path chosen = fs::path(m_home) / "chosen" / "picture";
    fs::create_directories(chosen.parent_path());
    auto saved = host(captureSteps({ "win.capture-save-as" }), { "--save-as", chosen.string() });
    ASSERT_EQ(saved.process.exitCode, 0) << saved.diagnostics();
    auto savedCaptures = saved.events("capture");
    ASSERT_EQ(savedCaptures.size(), 1u) << saved.diagnostics();
    EXPECT_EQ(savedCaptures[0]["path"].string(), chosen.string() + ".png");
    EXPECT_EQ(savedCaptures[0]["notice"].string(), "Saved picture.png to " + chosen.parent_path().string());
    EXPECT_TRUE(fs::exists(chosen.string() + ".json"));
    EXPECT_TRUE(savedFiles().empty()) << "the default folder is made, but nothing is written there";
    EXPECT_TRUE(fs::is_directory(m_pictures / "Lumora"));

    // A Pictures folder that cannot hold Lumora/: "Pane with Chrome" and "Save Capture As…" both
    // offer the panel; a chosen place saves, a cancelled panel says the capture was not saved.
    fs::remove_all(m_pictures / "Lumora");
    fs::permissions(m_pictures, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec
            | fs::perms::others_read | fs::perms::others_exec);
    fs::path other = fs::path(m_home) / "other" / "pane.png";
    fs::create_directories(other.parent_path());
    auto elsewhere = host(captureSteps({ "win.capture-pane", "win.capture-save-as" }), { "--save-as", other.string() }, *prefix);
    auto cancelled = host(captureSteps({ "win.capture-pane" }), { "--save-as", "cancel" }, *prefix);
    fs::permissions(m_pictures, fs::perms::owner_all);
    ASSERT_EQ(elsewhere.process.exitCode, 0) << elsewhere.diagnostics();
    auto chosenCaptures = elsewhere.events("capture");
    ASSERT_EQ(chosenCaptures.size(), 2u) << elsewhere.diagnostics();
    for (const JSON& panel : elsewhere.events("savePanel")) {
        EXPECT_EQ(panel["title"].string(), "Couldn't save this capture. Choose another folder.");
        EXPECT_TRUE(std::regex_match(panel["name"].string(), defaultName)) << panel.encode();
    }
    EXPECT_EQ(elsewhere.events("savePanel").size(), 2u);
    for (const JSON& capture : chosenCaptures) {
        EXPECT_TRUE(capture["failure"].isNull()) << capture.encode();
        EXPECT_EQ(capture["path"].string(), other.string());
        EXPECT_EQ(capture["notice"].string(), "Saved pane.png to " + other.parent_path().string());
    }
    EXPECT_TRUE(readPicture(other)) << "the picture was kept and saved";
    ASSERT_EQ(cancelled.process.exitCode, 0) << cancelled.diagnostics();
    auto notSaved = cancelled.events("capture");
    ASSERT_EQ(notSaved.size(), 1u) << cancelled.diagnostics();
    EXPECT_EQ(notSaved[0]["notice"].string(), "The capture was not saved.");
    EXPECT_FALSE(fs::exists(m_pictures / "Lumora"));
}

// Panes whose pages failed (a refused port, a missing page) are captured at once, each with the
// error panel its card shows. Waiting for a first paint that never comes took 15 s a pane: the
// bound below lies well under the 60 s that four such waits took.
TEST_F(CaptureHostTest, FailedPagesShowTheirErrorPanelWithoutWaiting)
{
    FixtureServer server;
    ASSERT_TRUE(server.running());
    const std::string refused = "http://127.0.0.1:9/";
    std::vector<Pane> panes { paneOf("iphone-17", refused), paneOf("pixel-9", refused), paneOf("iphone-se-3", refused),
        paneOf("pixel-9", server.baseURL() + "/capture/missing.html") };
    saveBoards({ boardOf(panes, refused) });
    auto run = host(R"([{"after":200,"do":"wait","loaded":"settled","timeout":60000},{"after":300,"do":"session","op":"state"},)"
                    R"({"after":0,"do":"action","name":"win.capture-board"},{"after":0,"do":"wait","captures":1,"timeout":20000},)"
                    R"({"after":0,"do":"quit"}])");
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    EXPECT_TRUE(run.events("step").empty()) << "the capture ended within 20 s: " << run.diagnostics();
    auto captures = run.events("capture");
    ASSERT_EQ(captures.size(), 1u) << run.diagnostics();
    JSON board = captures[0];
    EXPECT_TRUE(board["failure"].isNull()) << board.encode();
    EXPECT_LT(board["milliseconds"].number(), 20000);
    auto sheet = readPicture(board["path"].string());
    ASSERT_TRUE(sheet);
    // Inside each pane's panel, the panel's text: its title and reason in the panel's ink.
    Color ink = LoadFailurePanel::ink(false);
    Color paper = LoadFailurePanel::background(false);
    int expected = int(std::lround((ink.red * ink.alpha + paper.red * (1 - ink.alpha)) * 255));
    double x = 24;
    for (const Pane& pane : panes) {
        ResolvedPane resolved = *Resolver::resolve(pane, shippedCatalogue(), 0);
        Dimensions screen = resolved.screen();
        double top = 48 + (sheet->height() / 2.0 - 72) - screen.h;
        Rect panel = LoadFailurePanel::frame({ 0, 0, screen.w, screen.h }, "");
        int inked = 0, paperPixels = 0;
        for (int py = int((top + panel.y + 40) * 2); py < int((top + panel.y + panel.height - 50) * 2); ++py) {
            for (int px = int((x + panel.x + 20) * 2); px < int((x + panel.x + panel.width - 20) * 2); px += 2) {
                std::string at = sheet->at(px, py);
                if (at == "FFFFFF")
                    ++paperPixels;
                else if (at != "transparent" && std::abs(sheet->red(px, py) - expected) <= 12)
                    ++inked;
            }
        }
        EXPECT_GT(inked, 40) << pane.url << " on " << pane.deviceId;
        EXPECT_GT(paperPixels, inked) << pane.url << " on " << pane.deviceId;
        x += screen.w + 24;
    }
}

// Nine full-HD desktop panes make a sheet wider than the largest picture: it is drawn at the
// largest scale that fits, and the notes say so.
TEST_F(CaptureHostTest, WideBoardIsDrawnAsLargeAsFits)
{
    FixtureServer server;
    ASSERT_TRUE(server.running());
    const std::string page = server.baseURL() + "/capture/blue.html";
    std::vector<Pane> panes;
    for (int i = 0; i < 9; ++i)
        panes.push_back(paneOf("linux-desktop-fhd", page));
    saveBoards({ boardOf(panes, page) });
    auto run = host(captureSteps({ "win.capture-board" }, 120000));
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    auto captures = run.events("capture");
    ASSERT_EQ(captures.size(), 1u) << run.diagnostics();
    JSON board = captures[0];
    EXPECT_TRUE(board["failure"].isNull()) << board.encode();
    ResolvedPane resolved = *Resolver::resolve(panes[0], shippedCatalogue(), 0);
    double points = 24 + 9 * (resolved.screen().w + 24);
    EXPECT_GT(points * 2, 32767) << "the sheet at 2 would not fit";
    EXPECT_LE(board["width"].number(), 32767);
    EXPECT_GT(board["width"].number(), 32767 - 40) << "as large as fits";
    const std::string note = "The sheet was drawn at " + CaptureRules::scaleText(CaptureRules::fittingScale(points, 0, 2))
        + " instead of 2× to stay within the largest picture of 32,767 pixels a side.";
    EXPECT_EQ(board["notes"], JSON::array({ JSON(note) }));
    fs::path notes = board["path"].string();
    notes.replace_extension(".json");
    auto document = JSON::decode(readFile(notes));
    ASSERT_TRUE(document);
    EXPECT_EQ((*document)["capture_notes"], JSON::array({ JSON(note) }));
    auto sheet = readPicture(board["path"].string());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->width(), board["width"].number());
    // The last pane's page, at the fitted scale.
    double scale = CaptureRules::fittingScale(points, 0, 2);
    Viewport current = resolved.current();
    double lastX = 24 + 8 * (resolved.screen().w + 24);
    double top = sheet->height() / scale - 24 - resolved.screen().h;
    EXPECT_EQ(sheet->at(int((lastX + current.x + current.w / 2) * scale), int((top + current.y + current.h / 2) * scale)), "336699");
}

// The clipboard offers the picture in the formats it serves, and serves each of them at once to
// another program, for a board of twelve panes.
TEST_F(CaptureHostTest, ClipboardOffersOnlyWhatItServes)
{
    FixtureServer server;
    ASSERT_TRUE(server.running());
    const std::string page = server.baseURL() + "/capture/blue.html";
    std::vector<Pane> panes;
    for (int i = 0; i < 12; ++i)
        panes.push_back(paneOf(i % 2 ? "pixel-9" : "iphone-17", page));
    saveBoards({ boardOf(panes, page) });
    auto run = host(captureSteps({ R"({"after":0,"do":"capture","kind":"board","toClipboard":true},{"after":0,"do":"wait","captures":1,"timeout":120000},)"
                                   R"({"after":0,"do":"readClipboard","timeout":20000})" },
        120000));
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    auto captures = run.events("capture");
    ASSERT_EQ(captures.size(), 1u) << run.diagnostics();
    EXPECT_TRUE(captures[0]["failure"].isNull()) << captures[0].encode();
    EXPECT_EQ(captures[0]["notice"].string(), "Capture copied to clipboard");
    auto formats = run.events("clipboardFormats");
    ASSERT_EQ(formats.size(), 1u) << run.diagnostics();
    EXPECT_EQ(formats[0]["mimeTypes"], JSON::array({ JSON("image/png") }));
    auto reads = run.events("clipboardRead");
    ASSERT_EQ(reads.size(), formats[0]["mimeTypes"].array().size());
    for (const JSON& read : reads) {
        EXPECT_TRUE(read["error"].isNull()) << read.encode();
        EXPECT_GT(read["bytes"].number(), 1000) << read.encode();
        EXPECT_LT(read["milliseconds"].number(), 5000) << read.encode();
    }
    // What came is the sheet.
    auto clipboard = run.events("clipboard");
    ASSERT_FALSE(clipboard.empty());
    EXPECT_EQ(clipboard.back()["texture"], (JSON { { "width", captures[0]["width"] }, { "height", captures[0]["height"] } }));
}

// A Safari pane's picture looks the same whether it reuses the pane's live underlay (sampled for
// the state the pane shows) or takes the strips under its bars itself.
TEST_F(CaptureHostTest, LiveUnderlayReusedLooksAsStripsTaken)
{
    FixtureServer server;
    ASSERT_TRUE(server.running());
    const std::string page = server.baseURL() + "/board.html";
    Pane pane = paneOf("iphone-17", page);
    pane.linked = false;
    saveBoards({ boardOf({ pane }, page) });
    const std::string steps = captureSteps({ R"x({"after":0,"do":"evaluate","pane":0,"script":"scrollTo(0, 300); true"},{"after":1500,"do":"session","op":"state"})x",
        "win.capture-pane" });
    auto reused = host(steps);
    fs::path first = m_home + "/reused.png";
    ASSERT_EQ(reused.events("capture").size(), 1u) << reused.diagnostics();
    fs::copy_file(reused.events("capture")[0]["path"].string(), first);
    auto taken = host(steps, { "--fresh-underlay" });
    ASSERT_EQ(taken.events("capture").size(), 1u) << taken.diagnostics();
    auto a = readPicture(first);
    auto b = readPicture(taken.events("capture")[0]["path"].string());
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->width(), b->width());
    ASSERT_EQ(a->height(), b->height());
    // Channel by channel: the same picture, but for the odd pixel at an edge.
    long differing = 0, total = 0;
    for (int y = 0; y < a->height(); y += 2) {
        for (int x = 0; x < a->width(); x += 2) {
            ++total;
            std::uint32_t p, q;
            std::memcpy(&p, cairo_image_surface_get_data(a->surface.get()) + y * cairo_image_surface_get_stride(a->surface.get()) + 4 * x, 4);
            std::memcpy(&q, cairo_image_surface_get_data(b->surface.get()) + y * cairo_image_surface_get_stride(b->surface.get()) + 4 * x, 4);
            for (int shift = 0; shift < 32; shift += 8) {
                if (std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)) > 24) {
                    ++differing;
                    break;
                }
            }
        }
    }
    EXPECT_LT(double(differing) / double(total), 0.005) << differing << " of " << total << " pixels differ";
}

// A page that spins in a script never gives a snapshot: the capture gives up with the pane's
// sentence within its limits, and lets go of the pane; another pane captures afterwards.
TEST_F(CaptureHostTest, APageThatStopsAnsweringFailsInTimeAndFreesTheBoard)
{
    FixtureServer server;
    ASSERT_TRUE(server.running());
    saveBoards({ boardOf({ paneOf("iphone-17", server.baseURL() + "/capture/spin.html"),
        paneOf("iphone-17", server.baseURL() + "/capture/blue.html") }) });
    auto run = host(R"([{"after":200,"do":"wait","loaded":true,"timeout":60000},)"
                    R"x({"after":500,"do":"evaluate","pane":0,"script":"window.__spin()"},)x"
                    R"({"after":0,"do":"action","name":"win.capture-pane"},{"after":0,"do":"wait","captures":1,"timeout":12000},)"
                    R"({"after":0,"do":"session","op":"select","args":{"pane":1}},)"
                    R"({"after":0,"do":"action","name":"win.capture-pane"},{"after":0,"do":"wait","captures":2,"timeout":30000},)"
                    R"({"after":0,"do":"quit"}])");
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    EXPECT_TRUE(run.events("step").empty()) << "every capture ended in time: " << run.diagnostics();
    auto spinning = run.events("evaluated");
    ASSERT_EQ(spinning.size(), 1u);
    EXPECT_EQ(spinning[0]["result"], JSON(true)) << spinning[0].encode();
    auto captures = run.events("capture");
    ASSERT_EQ(captures.size(), 2u) << run.diagnostics();
    EXPECT_EQ(captures[0]["notice"].string(), "Couldn't capture this pane. Try again, or use Page Only.");
    EXPECT_TRUE(captures[0]["failure"].string().starts_with("timedOut(")) << captures[0].encode();
    EXPECT_TRUE(captures[1]["failure"].isNull()) << captures[1].encode();
    EXPECT_EQ(captures[1]["height"].number(), 2838);
}

// Thirteen panes: the canvas has built only its first rows (whose pages have loaded), yet the sheet
// shows every pane.
TEST_F(CaptureHostTest, BoardWhoseLaterRowsWereNeverBuilt)
{
    FixtureServer server;
    ASSERT_TRUE(server.running());
    const std::string page = server.baseURL() + "/capture/blue.html";
    std::vector<Pane> panes;
    for (const char* device : { "iphone-17", "pixel-9", "iphone-se-3", "iphone-16", "iphone-17", "pixel-9", "iphone-17", "iphone-16",
             "iphone-17", "iphone-se-3", "iphone-17", "pixel-9", "iphone-17" })
        panes.push_back(paneOf(device, page));
    saveBoards({ boardOf(panes, page) });
    // Thirteen web processes starting at once on a loaded machine may keep a page from answering
    // within a capture's limits, or from loading within its first-paint wait (its strip capture is
    // then cut short by the load): such an attempt is run again from the start, with unbuilt rows
    // again. Rows that were never built fail the snapshot itself, which no attempt excuses.
    auto loadSymptom = [](const std::string& failure) {
        return failure.starts_with("timedOut(") || failure.find("did not answer within") != std::string::npos
            || failure.find("did not come within") != std::string::npos || failure == "underlay(The underlay capture was cancelled)";
    };
    JSON board;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        auto run = host(R"([{"after":200,"do":"wait","loaded":"built","timeout":60000},{"after":0,"do":"dump"},)"
                        R"({"after":0,"do":"action","name":"win.capture-board"},)"
                        R"({"after":0,"do":"wait","captures":1,"timeout":180000},{"after":0,"do":"quit"}])");
        ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
        JSON canvas = run.events("canvas").front();
        ASSERT_LT(canvas["eagerRows"].number(), double(canvas["rows"].array().size())) << "some rows are built later";
        auto captures = run.events("capture");
        ASSERT_EQ(captures.size(), 1u) << run.diagnostics();
        board = captures[0];
        if (board["failure"].isNull() || !loadSymptom(board["failure"].string()))
            break;
        std::cerr << "attempt " << attempt << ": " << board["failure"].string() << "\n";
    }
    EXPECT_TRUE(board["failure"].isNull()) << board.encode();
    EXPECT_EQ(board["captions"].array().size(), 13u);
    auto sheet = readPicture(board["path"].string());
    ASSERT_TRUE(sheet);
    // Every pane shows its page: a point in the middle of each picture is the page's blue.
    double x = 24;
    for (const Pane& pane : panes) {
        ResolvedPane resolved = *Resolver::resolve(pane, shippedCatalogue(), 0);
        EXPECT_EQ(sheet->at(int((x + resolved.screen().w / 2) * 2), sheet->height() - int((24 + resolved.screen().h / 2) * 2)), "336699")
            << pane.deviceId << " at " << x;
        x += resolved.screen().w + 24;
    }
}

namespace {

// Watches the display for windows titled "Lumora capture" while the host runs (xdotool, every
// 50 ms): the ids it saw, and those still there at the end, of one process (other tests may show
// theirs on the same display); and which windows held the X input focus meanwhile.
class CaptureWindowWatch {
public:
    explicit CaptureWindowWatch(const std::string& folder)
        : m_log(folder + "/capture-windows.txt")
    {
        std::string loop = "while :; do for w in $(xdotool search --name '^Lumora capture$' 2>/dev/null); do"
                           " echo \"$w $(xdotool getwindowpid $w 2>/dev/null)\"; done >> '"
            + m_log + "'; echo \"focus $(xdotool getwindowfocus 2>/dev/null)\" >> '" + m_log + "'; sleep 0.05; done";
        const char* argv[] = { "/bin/sh", "-c", loop.c_str(), nullptr };
        GError* error = nullptr;
        if (!g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &m_pid, &error)) {
            g_clear_error(&error);
            m_pid = 0;
        }
    }
    ~CaptureWindowWatch() { stop(JSON()); }

    bool running() const { return m_pid > 0; }
    // The distinct windows of process `pid` seen.
    std::set<std::string> stop(const JSON& pid)
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            g_spawn_close_pid(m_pid);
            m_pid = 0;
        }
        std::set<std::string> seen;
        std::ifstream log(m_log);
        std::string owner = " " + std::to_string(std::int64_t(pid.number()));
        for (std::string line; std::getline(log, line);) {
            if (line.starts_with("focus "))
                m_focused.insert(line.substr(6));
            else if (line.ends_with(owner))
                seen.insert(line.substr(0, line.find(' ')));
        }
        return seen;
    }
    // The windows that held the focus while the watch ran (after `stop`).
    const std::set<std::string>& focused() const { return m_focused; }
    static std::string remaining(const JSON& pid)
    {
        return runProcess("/bin/sh",
            { "-c", "xdotool search --all --pid " + std::to_string(std::int64_t(pid.number())) + " --name '^Lumora capture$'; true" })
            .out;
    }

private:
    std::string m_log;
    GPid m_pid = 0;
    std::set<std::string> m_focused;
};

constexpr std::string_view CaptureWindowTitle = "Lumora capture";

JSON hostPid(const HostRun& run)
{
    auto start = run.events("start");
    return start.empty() ? JSON() : start.front()["pid"];
}

std::string readBoards(const fs::path& store)
{
    return readFile(store / "boards.json");
}

}

// A light pane without a twin: its dark half comes from a copy shown for the capture in a window
// of its own, which goes again; the board, its file, its link bus and the keyboard focus stay as
// they were.
TEST_F(CaptureHostTest, PairFromTheLivePaneAndAnOffscreenCopy)
{
    if (findOnPath("xdotool").empty())
        GTEST_SKIP() << "xdotool is missing";
    FixtureServer server;
    ASSERT_TRUE(server.running());
    const std::string page = server.baseURL() + "/capture/theme.html";
    saveBoards({ boardOf({ paneOf("iphone-17", page) }, page) });
    std::string before = readBoards(m_store);

    CaptureWindowWatch watch(m_home);
    ASSERT_TRUE(watch.running());
    auto run = hostUntilCopyPaints(captureSteps({ R"({"after":300,"do":"focus"},{"after":0,"do":"session","op":"state"})", "win.capture-pair",
        R"({"after":300,"do":"focus"},{"after":0,"do":"session","op":"state"})" }, 60000));
    auto seen = watch.stop(hostPid(run));
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    auto captures = run.events("capture");
    ASSERT_EQ(captures.size(), 1u) << run.diagnostics();
    JSON pair = captures[0];
    EXPECT_TRUE(pair["failure"].isNull()) << pair.encode();
    EXPECT_EQ(pair["width"].number(), 1752);
    EXPECT_EQ(pair["height"].number(), 1892);
    ASSERT_EQ(pair["captions"].array().size(), 2u);
    EXPECT_TRUE(pair["captions"][0].string().ends_with("· Light"));
    EXPECT_TRUE(pair["captions"][1].string().ends_with("· Dark"));
    auto sheet = readPicture(pair["path"].string());
    ASSERT_TRUE(sheet);
    // Middle of each page: light left, dark right.
    EXPECT_EQ(sheet->at((24 + 201) * 2, (48 + 437) * 2), "FFFFFF");
    EXPECT_EQ(sheet->at((24 + 402 + 24 + 201) * 2, (48 + 437) * 2), "202020");

    EXPECT_EQ(seen.size(), 1u) << "one capture window appeared";
    EXPECT_FALSE(watch.focused().empty()) << "the focus was read";
    EXPECT_TRUE(CaptureWindowWatch::remaining(hostPid(run)).empty()) << "and went";
    auto focus = run.events("focus");
    ASSERT_EQ(focus.size(), 2u);
    // The capture window never held the focus. (Where the display is the test's own, the focus
    // stays on the board window throughout; other tests on a shared display move it about.)
    for (const std::string& window : seen)
        EXPECT_FALSE(watch.focused().contains(window)) << "the capture window " << window << " held the focus";
    EXPECT_NE(focus[1]["name"], JSON(std::string(CaptureWindowTitle)));
    auto sessions = run.events("session");
    ASSERT_GE(sessions.size(), 3u);
    JSON earlier = sessions[sessions.size() - 2];
    JSON later = sessions.back();
    EXPECT_EQ(later["linkBus"], earlier["linkBus"]);
    EXPECT_EQ(later["selected"], earlier["selected"]);
    EXPECT_EQ(later["panes"], earlier["panes"]);
    EXPECT_EQ(readBoards(m_store), before) << "the board file is as it was";
}

// With a twin from Dual theme, both halves are live: no window appears.
TEST_F(CaptureHostTest, PairWithATwinNeedsNoCopy)
{
    if (findOnPath("xdotool").empty())
        GTEST_SKIP() << "xdotool is missing";
    FixtureServer server;
    ASSERT_TRUE(server.running());
    const std::string page = server.baseURL() + "/capture/theme.html";
    saveBoards({ boardOf({ paneOf("iphone-17", page) }, page) });
    CaptureWindowWatch watch(m_home);
    auto run = host(captureSteps({ R"({"after":0,"do":"action","name":"win.dual-theme"},{"after":0,"do":"wait","panes":2},)"
                                   R"({"after":0,"do":"wait","loaded":true,"timeout":60000},{"after":0,"do":"session","op":"select","args":{"pane":0}})",
                                   "win.capture-pair" },
        60000));
    auto seen = watch.stop(hostPid(run));
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    auto captures = run.events("capture");
    ASSERT_EQ(captures.size(), 1u) << run.diagnostics();
    EXPECT_TRUE(captures[0]["failure"].isNull()) << captures[0].encode();
    auto sheet = readPicture(captures[0]["path"].string());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->at((24 + 201) * 2, (48 + 437) * 2), "FFFFFF");
    EXPECT_EQ(sheet->at((24 + 402 + 24 + 201) * 2, (48 + 437) * 2), "202020");
    EXPECT_TRUE(seen.empty()) << "no capture window";
}

// A copy shows the late content the live page shows: a block the page adds two seconds after
// its load is in the dark half of a pair taken three seconds after the live pane loaded.
TEST_F(CaptureHostTest, PairCopyWaitsForLateContent)
{
    FixtureServer server;
    ASSERT_TRUE(server.running());
    const std::string page = server.baseURL() + "/capture/late-block.html";
    saveBoards({ boardOf({ paneOf("iphone-17", page) }, page) });
    auto run = hostUntilCopyPaints(captureSteps({ R"x({"after":3000,"do":"evaluate","pane":0,"script":"!!document.getElementById('block')"})x",
        "win.capture-pair" }, 60000));
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    auto captures = run.events("capture");
    ASSERT_EQ(captures.size(), 1u) << run.diagnostics();
    EXPECT_TRUE(captures[0]["failure"].isNull()) << captures[0].encode();
    EXPECT_EQ(run.events("evaluated").front()["result"], JSON(true)) << "the live page shows the block";
    auto sheet = readPicture(captures[0]["path"].string());
    ASSERT_TRUE(sheet);
    // The block at CSS (50…250, 200…400) of the page, below the status bar; the viewport starts
    // at the screen's top in this layout. Its middle, in each half:
    Viewport current = Resolver::resolve(paneOf("iphone-17", page), shippedCatalogue(), 0)->current();
    int y = int((48 + current.y + 300) * 2);
    EXPECT_EQ(sheet->at(int((24 + current.x + 150) * 2), y), "FF0000") << "light half";
    EXPECT_EQ(sheet->at(int((24 + 402 + 24 + current.x + 150) * 2), y), "FF0000") << "dark half";
}

// A picture that loads for thirty seconds: the copy never settles, and its half carries the note,
// in the notes file and in the clipboard notice.
TEST_F(CaptureHostTest, PairOfAPageStillChangingCarriesANote)
{
    FixtureServer server;
    ASSERT_TRUE(server.running());
    const std::string page = server.baseURL() + "/capture/slow-picture.html";
    saveBoards({ boardOf({ paneOf("iphone-17", page) }, page) });
    const std::string note = "The dark half was captured while the page was still changing; press Dual theme first for late content.";
    // The picture holds the load event back, so the pair starts once the page answers a script:
    // a web process still starting on a loaded machine would time the pair out instead.
    auto run = hostUntilCopyPaints(R"([{"after":2500,"do":"evaluate","pane":0,"script":"document.readyState"},)"
                    R"({"after":0,"do":"action","name":"win.capture-pair"},{"after":0,"do":"wait","captures":1,"timeout":60000},)"
                    R"({"after":0,"do":"capture","kind":"pair","toClipboard":true},{"after":0,"do":"wait","captures":2,"timeout":60000},)"
                    R"({"after":0,"do":"quit"}])");
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    auto answered = run.events("evaluated");
    ASSERT_EQ(answered.size(), 1u) << run.diagnostics();
    EXPECT_TRUE(answered[0]["error"].isNull()) << answered[0].encode();
    auto captures = run.events("capture");
    ASSERT_EQ(captures.size(), 2u) << run.diagnostics();
    EXPECT_EQ(captures[0]["notes"], JSON::array({ JSON(note) })) << captures[0].encode();
    fs::path notes = captures[0]["path"].string();
    notes.replace_extension(".json");
    auto document = JSON::decode(readFile(notes));
    ASSERT_TRUE(document);
    EXPECT_EQ((*document)["capture_notes"], JSON::array({ JSON(note) }));
    EXPECT_EQ(captures[1]["notice"].string(), "Capture copied to clipboard · " + note);
}

// A copy whose page never comes (the server answers the live pane once and then holds every
// request open) fails the pair in time and leaves no window behind. The copy gives up 15 s after
// it was made (about 17 s after the command on a quiet machine); the wait allows for a loaded
// one, and stays well short of the 60 s after which the server lets the copy's request fail.
TEST_F(CaptureHostTest, PairWhoseCopyNeverPaintsFailsInTime)
{
    FixtureServer server;
    ASSERT_TRUE(server.running());
    const std::string page = server.baseURL() + "/once/" + UUID::random().string() + "/capture/theme.html";
    saveBoards({ boardOf({ paneOf("iphone-17", page) }, page) });
    auto run = host(captureSteps({ R"({"after":0,"do":"action","name":"win.capture-pair"},{"after":0,"do":"wait","captures":1,"timeout":30000})" }));
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    EXPECT_TRUE(run.events("step").empty()) << "the pair ended within 30 s: " << run.diagnostics();
    auto captures = run.events("capture");
    ASSERT_EQ(captures.size(), 1u) << run.diagnostics();
    EXPECT_EQ(captures[0]["notice"].string(), "Couldn't capture this pair. Press Dual theme first, then try again, or use Page Only.");
    EXPECT_EQ(captures[0]["failure"].string(), "pageNotReady");
    if (!findOnPath("xdotool").empty()) {
        EXPECT_TRUE(CaptureWindowWatch::remaining(hostPid(run)).empty());
    }
}

// The live page navigates 200 ms into the pair: the pair waits for the load and succeeds on its
// one retry. A page that reloads itself every 300 ms navigates again: the pair fails.
TEST_F(CaptureHostTest, PairRetriesOnceWhenTheLivePageNavigates)
{
    FixtureServer server;
    ASSERT_TRUE(server.running());
    const std::string page = server.baseURL() + "/capture/theme.html";
    const std::string other = server.baseURL() + "/capture/blue.html";
    saveBoards({ boardOf({ paneOf("iphone-17", page) }, page), boardOf({ paneOf("iphone-17", server.baseURL() + "/capture/reload.html") }) });
    auto run = hostUntilCopyPaints(captureSteps({ R"({"after":0,"do":"action","name":"win.capture-pair"},)"
                                   R"({"after":200,"do":"session","op":"address","args":{"address":")" + other + R"("}},)"
                                   R"({"after":0,"do":"wait","captures":1,"timeout":60000})",
        R"({"after":0,"do":"session","op":"open","args":{"board":1}},{"after":1500,"do":"action","name":"win.capture-pair"},)"
        R"({"after":0,"do":"wait","captures":2,"timeout":60000})" }));
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    auto captures = run.events("capture");
    ASSERT_EQ(captures.size(), 2u) << run.diagnostics();
    EXPECT_TRUE(captures[0]["failure"].isNull()) << captures[0].encode();
    auto sheet = readPicture(captures[0]["path"].string());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->at((24 + 201) * 2, (48 + 437) * 2), "336699") << "the page loaded meanwhile";
    // Whatever the second attempt met (the moved page, or the strip capture the reload cut
    // short), the pair fails with its sentence.
    EXPECT_EQ(captures[1]["notice"].string(), "Couldn't capture this pair. Press Dual theme first, then try again, or use Page Only.");
    EXPECT_FALSE(captures[1]["failure"].isNull());
}
