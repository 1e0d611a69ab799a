// The engine row in a window (lumora-view-shot row) over a real Sidecar and the stand-in QC
// engine: what it shows before, during and after a scripted install, and the command it copies.

#include "tests/sidecar/SidecarTool.h"

#include <sstream>

using namespace lumora;
using namespace lumora::test;

namespace {

// The fake provider script in the source tree that the tool runs as the QC engine.
std::string fakeProvider()
{
    return std::string(LUMORA_SOURCE_DIR) + "/tests/fakes/fake-provider";
}

// rows holds the widget array of every "row" line in order; clipboard holds every "clipboard"
// line. Both come from the tool's stdout.
struct RowView {
    ProcessResult process;
    std::vector<JSON> rows; // the widgets of each "row" line
    std::vector<JSON> clipboard;

    // The widget of that name in the last row line (null when it was not shown).
    JSON widget(const std::string& name) const
    {
        // With no row line printed, every widget lookup is null.
        if (rows.empty())
            return JSON();
        // Only the last row line is searched, which is the state in which the tool stopped.
        for (const JSON& entry : rows.back().array()) {
            if (entry["name"].string() == name)
                return entry;
        }
        return JSON();
    }
    // Looks the widget up by name through widget(), then checks its "classes" array for the class.
    bool hasClass(const std::string& name, const std::string& cssClass) const
    {
        for (const JSON& one : widget(name)["classes"].array()) {
            if (one.string() == cssClass)
                return true;
        }
        return false;
    }
};

class EngineRowViewTest : public SidecarToolTest {
protected:
    // The arguments always start with "row chromium", the fixture's data directory and the fake
    // provider. The test's words come after them, and environment entries are passed to the child
    // process.
    RowView view(std::vector<std::string> arguments, std::vector<std::string> environment = {})
    {
        std::vector<std::string> words { "row", "chromium", "--data", m_data.string(), "--provider", fakeProvider() };
        words.insert(words.end(), arguments.begin(), arguments.end());
        RowView seen;
        seen.process = runProcess(binaryPath("lumora-view-shot"), words, {}, environment);
        std::istringstream lines(seen.process.out);
        for (std::string line; std::getline(lines, line);) {
            // The prefix is cut off (4 characters for "row ", 10 for "clipboard ") and the rest is
            // decoded and dereferenced, so each such line must be valid JSON; other lines are
            // ignored.
            if (line.starts_with("row "))
                seen.rows.push_back((*JSON::decode(line.substr(4)))["widgets"]);
            else if (line.starts_with("clipboard "))
                seen.clipboard.push_back(*JSON::decode(line.substr(10)));
        }
        return seen;
    }
};

}

TEST_F(EngineRowViewTest, NotInstalledAndTheCommandItCopies)
{
    // --copy-command copies the install command, and --until stops the tool once the row shows
    // that text.
    RowView seen = view({ "--copy-command", "--until", "Not installed" });
    ASSERT_EQ(seen.process.exitCode, 0) << seen.process.err;
    EXPECT_EQ(seen.widget("engine-chromium-title")["text"], JSON("Chromium"));
    EXPECT_EQ(seen.widget("engine-chromium-status")["text"], JSON("Not installed"));
    EXPECT_EQ(seen.widget("engine-chromium-size")["text"], JSON("Download size unavailable from the engine manifest."));
    EXPECT_EQ(seen.widget("engine-chromium-action")["text"], JSON("Install"));
    // No progress widget is shown while nothing installs.
    EXPECT_FALSE(seen.widget("engine-chromium-progress").exists());
    ASSERT_EQ(seen.clipboard.size(), 1u);
    // The expected launcher is the directory above "/bin/" of the view-shot binary plus
    // "/share/lumora/qc/lumora-qc", quoted as installCommand quotes it.
    EXPECT_EQ(seen.clipboard[0]["text"], JSON("'" + binaryPath("lumora-view-shot").substr(0, binaryPath("lumora-view-shot").rfind("/bin/"))
                                              + "/share/lumora/qc/lumora-qc' engines install chromium"));
}

TEST_F(EngineRowViewTest, AnInstallShowsItsProgressThenItsFailure)
{
    std::string lines;
    // 30 lines with received 52428800 + i of 157286400 are each about 33.3%, so "Installing 33%"
    // appears from the first line. The 300 ms delay keeps the install running when the tool stops.
    for (int i = 0; i < 30; ++i)
        lines += std::string(i ? "," : "") + R"({"phase":"download","received":)" + std::to_string(52428800 + i) + R"(,"total":157286400})";
    RowView installing = view({ "--click", "Install", "--until", "Installing 33%" },
        { scenario(R"([{"match":"^engines install chromium","stdout":[)" + lines + R"(],"lineDelayMs":300}])") });
    ASSERT_EQ(installing.process.exitCode, 0) << installing.process.err;
    // 52428800 / 157286400 = 0.333, within 0.005 of 0.33.
    EXPECT_NEAR(installing.widget("engine-chromium-progress")["fraction"].number(), 0.33, 0.005);
    EXPECT_EQ(installing.widget("engine-chromium-action")["text"], JSON("Cancel"));
    // The size line is hidden while an install runs.
    EXPECT_FALSE(installing.widget("engine-chromium-size").exists());

    // The first install was ended unfinished, which the engine lists as a failure: a new folder.
    fs::remove_all(m_data);
    RowView failed = view({ "--click", "Install", "--until", "Failed" },
        { scenario(R"([{"match":"^engines install chromium","stderr":["{\"error\":{\"message\":\"The download was refused.\"}}"],"exit":1}])") });
    ASSERT_EQ(failed.process.exitCode, 0) << failed.process.err;
    EXPECT_EQ(failed.widget("engine-chromium-status")["text"], JSON("Failed · The download was refused."));
    // The failure is drawn with the error class instead of dim-label.
    EXPECT_TRUE(failed.hasClass("engine-chromium-status", "error")) << "in the error colour";
    EXPECT_FALSE(failed.hasClass("engine-chromium-status", "dim-label"));
    EXPECT_EQ(failed.widget("engine-chromium-action")["text"], JSON("Retry"));
}
