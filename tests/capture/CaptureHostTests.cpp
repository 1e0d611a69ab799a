// Captures in the application (lumora-workspace-host) on live loopback pages: the files and what
// they show, the clipboard, failures and their notices, a page that stops answering, and boards
// whose later rows were never built.
#include "chrome/kit/PNGFile.h"
#include "core/boards/BoardStore.h"
#include "tests/support/FixtureServer.h"
#include "tests/support/Process.h"
#include "tests/workspace/WorkspaceFixture.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

using namespace lumora;
using namespace lumora::test;
namespace fs = std::filesystem;

namespace {

struct HostRun {
    ProcessResult process;
    std::vector<JSON> lines;

    std::vector<JSON> events(std::string_view name) const
    {
        std::vector<JSON> found;
        for (const JSON& line : lines) {
            if (line["event"].string() == name)
                found.push_back(line);
        }
        return found;
    }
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
    std::string steps = R"([{"after":200,"do":"wait","loaded":true,"timeout":60000},{"after":500,"do":"state"})";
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
        R"("Form controls use GTK styling; iOS Safari draws them differently."]})");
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
        // The same second: the later one takes "-2".
        EXPECT_EQ(secondName, firstName.substr(0, firstName.size() - 4) + "-2.png") << firstName;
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
