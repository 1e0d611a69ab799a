// lumora-simulator-tool's screenshot commands, run as a child process on painted screens.

#include "tests/providers/ScreenFixtures.h"
#include "tests/support/Process.h"

#include "core/base/AtomicFile.h"

#include <gmock/gmock.h>

namespace lumora::test {
namespace {

class SimulatorScreenCommands : public testing::Test {
protected:
    // Writes `png` into the test's folder and returns its path.
    std::string file(const std::string& name, const std::string& png)
    {
        // A failed write only marks the test failed; the path is still returned, so the command
        // that follows sees a missing or partial file.
        std::filesystem::path path = m_folder.path() / name;
        EXPECT_TRUE(writeFileAtomically(path, png, 0644));
        return path.string();
    }
    // Paints `description`, encodes it with `options` and stores it under `name`. paint and encode
    // record their own failures.
    std::string painted(const std::string& name, const JSON& description, const fake::PNGOptions& options = {})
    {
        fake::PaintedScreen screen = paint(description);
        return file(name, encode(screen.surface.get(), options));
    }
    static ProcessResult tool(const std::vector<std::string>& args)
    {
        return runProcess(binaryPath("lumora-simulator-tool"), args);
    }
    // A successful command must exit 0 and print JSON. If decoding fails, an empty JSON is
    // returned, so the comparison that follows fails instead of the test stopping.
    static JSON answer(const ProcessResult& result)
    {
        EXPECT_EQ(result.exitCode, 0) << result.err;
        auto json = JSON::decode(result.out);
        EXPECT_TRUE(json) << result.out;
        return json ? *json : JSON();
    }

    TemporaryFolder m_folder;
};

TEST_F(SimulatorScreenCommands, DecodeRefusesWhatIsNoScreenAndTurnsStoredScreensUpright)
{
    // A 319 × 2000 white PNG and a file that is not PNG at all are both refused the same way: exit
    // status 1, this message on standard error and nothing on standard output.
    for (const std::string& path : { file("narrow.png", encode(filledSurface(319, 2000, 255, 255, 255).get())),
             file("picture.gif", std::string("GIF89a\x40\x01\x40\x01", 10) + std::string(600, '\0')) }) {
        ProcessResult result = tool({ "decode", path });
        EXPECT_EQ(result.exitCode, 1) << path;
        EXPECT_EQ(result.err, "lumora-simulator-tool: Native Safari verification failed: screenshot is not a decodable screen PNG\n");
        EXPECT_EQ(result.out, "");
    }

    // The screen is stored with EXIF orientation 6. decode reports the page's upright 1206 × 2622,
    // and --out writes that upright picture.
    std::string turned = painted("turned.png", rulerPage(), { .exifOrientation = 6 });
    std::string upright = (m_folder.path() / "upright.png").string();
    EXPECT_EQ(answer(tool({ "decode", turned, "--out", upright })), (JSON { { "width", 1206 }, { "height", 2622 } }));
    // What --out wrote is the upright screen itself.
    EXPECT_EQ(answer(tool({ "decode", upright })), (JSON { { "width", 1206 }, { "height", 2622 } }));
    // All three masks are found in the rewritten file, so --out turned the pixels and not only the
    // reported sizes.
    EXPECT_EQ(answer(tool({ "masks", upright })), (JSON { { "arrow", true }, { "bars", true }, { "squares", true } }));
}

TEST_F(SimulatorScreenCommands, ContentAndMasks)
{
    EXPECT_EQ(answer(tool({ "content", painted("page.png", rulerPage()) })), (JSON { { "content", true } }));
    EXPECT_EQ(answer(tool({ "content", painted("black.png", rulerPage().with("screen", "black")) })), (JSON { { "content", false } }));

    JSON all { { "arrow", true }, { "bars", true }, { "squares", true } };
    JSON none { { "arrow", false }, { "bars", false }, { "squares", false } };
    EXPECT_EQ(answer(tool({ "masks", painted("light.png", rulerPage()) })), all);
    EXPECT_EQ(answer(tool({ "masks", painted("dark.png", rulerPage("dark")) })), all);
    // Light and dark pages show every mask; the home screen shows none.
    EXPECT_EQ(answer(tool({ "masks", painted("home.png", rulerPage().with("screen", "home")) })), none);

    // --grid adds a "grids" object keyed by mask name. The bars grid has 24 rows of 24 characters,
    // and its third row sets only the middle 18.
    JSON grids = answer(tool({ "masks", "--grid", painted("page.png", rulerPage()) }))["grids"];
    EXPECT_EQ(grids["bars"].array().size(), 24u);
    EXPECT_EQ(grids["bars"][2].string(), "...##################...");
}

TEST_F(SimulatorScreenCommands, OCRListsTextsWithNormalizedBounds)
{
    // Bounds are fractions of the screen. The clock must lie above 0.93 and end before 0.3 across.
    // The host must start at 0.32 or further right, with confidence of at least 0.5.
    JSON texts = answer(tool({ "ocr", painted("page.png", rulerPage()) }))["texts"];
    ASSERT_FALSE(texts.array().empty());
    bool clock = false, host = false;
    for (const JSON& text : texts.array()) {
        const JSON& b = text["bounds"];
        double minY = b["y"].number(), maxX = b["x"].number() + b["width"].number();
        if (text["value"].string() == "9:41" && minY > 0.93 && maxX < 0.3)
            clock = true;
        if (text["value"].string() == "127.0.0.1" && text["confidence"].number() >= 0.5 && b["x"].number() >= 0.32)
            host = true;
    }
    EXPECT_TRUE(clock) << texts.encode();
    EXPECT_TRUE(host) << texts.encode();
}

TEST_F(SimulatorScreenCommands, HostOfAddressText)
{
    // The text is trimmed and lowercased, and scheme, port and path are dropped. An ftp address
    // yields a null host.
    EXPECT_EQ(answer(tool({ "host", " Example.COM " })), (JSON { { "host", "example.com" } }));
    EXPECT_EQ(answer(tool({ "host", "https://a.b:8080/x" })), (JSON { { "host", "a.b" } }));
    EXPECT_EQ(answer(tool({ "host", "ftp://a.b" })), (JSON { { "host", nullptr } }));
}

TEST_F(SimulatorScreenCommands, UsageErrors)
{
    // Exit status 64 marks wrong use: missing arguments or one argument too many. A file that
    // cannot be read is an ordinary failure with status 1.
    EXPECT_EQ(tool({ "paint" }).exitCode, 64);
    EXPECT_EQ(tool({ "decode" }).exitCode, 64);
    EXPECT_EQ(tool({ "host" }).exitCode, 64);
    EXPECT_EQ(tool({ "content", painted("page.png", rulerPage()), "extra" }).exitCode, 64);
    ProcessResult missing = tool({ "ocr", (m_folder.path() / "missing.png").string() });
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_THAT(missing.err, testing::HasSubstr("cannot read"));
    ProcessResult help = tool({ "help" });
    EXPECT_EQ(help.exitCode, 0);
    for (const char* command : { "decode", "content", "ocr", "masks", "host" })
        EXPECT_THAT(help.out, testing::HasSubstr(std::string("  ") + command + " "));
}

}
}
