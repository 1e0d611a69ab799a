// The agent-access and Run QC harness on a real main loop, with the stand-in QC engine, the
// provider program, the fixture site and the stand-in capture driver: a full pass leaves its
// evidence, and both a pass and a failure leave access off, no endpoint file, no window and no
// process of the engine behind.
#include "app/evidence/AgentAccessEvidence.h"
#include "app/evidence/AgentAccessChecks.h"
#include "app/sidecar/SidecarLibrary.h"
#include "core/base/FileError.h"
#include "tests/support/FixtureServer.h"

#include <adwaita.h>
#include <gtest/gtest.h>

#include <cairo.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace lumora;
namespace fs = std::filesystem;
namespace Checks = AgentAccessChecks;

namespace {

class TestLibrary final : public SidecarLibrary {
public:
    const Catalogue& catalogue() const override
    {
        static const Catalogue bundled = *Catalogue::sharedBundled();
        return bundled;
    }
    std::vector<Board> boards() const override { return {}; }
    fs::path storeFolder() const override { return {}; }
    std::shared_ptr<SidecarSession> activeSession() const override { return nullptr; }
};

// The run's folders, named in the environment before the evidence settings are first read.
struct Folders {
    fs::path root;
    fs::path evidence;
    fs::path store;
};

const Folders& folders()
{
    static const Folders made = [] {
        Folders folders;
        folders.root = test::privateFolder("lumora-agent-evidence");
        folders.evidence = folders.root / "evidence";
        folders.store = folders.root / "store";
        fs::create_directories(folders.evidence);
        fs::create_directories(folders.store);
        ::setenv("LUMORA_EVIDENCE_DIR", folders.evidence.c_str(), 1);
        ::setenv("LUMORA_QA_STORE", folders.store.c_str(), 1);
        return folders;
    }();
    return made;
}

void initToolkit()
{
    static bool ready = [] {
        gtk_init();
        adw_init();
        return true;
    }();
    (void)ready;
}

std::optional<QAResult> run(AgentAccessEvidenceOptions options, std::chrono::seconds limit)
{
    std::optional<QAResult> result;
    startQATask(runAgentAccessEvidence(std::move(options)), [&result](QAResult outcome) { result = std::move(outcome); });
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!result && std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(nullptr, TRUE);
    return result;
}

std::string readText(const fs::path& file)
{
    auto bytes = readFileBytes(file);
    return bytes ? *bytes : std::string();
}

// The share of the rectangle's pixels in the accent colour of a switch that is on (Adwaita's
// blue, #3584e4): the agent-access switch sits in the first row of the window's first group.
double switchAccentShare(const fs::path& image)
{
    cairo_surface_t* surface = cairo_image_surface_create_from_png(image.c_str());
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return -1;
    }
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int x0 = 400, y0 = 40, x1 = std::min(680, width), y1 = std::min(140, height);
    int accent = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            std::uint32_t pixel = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
            if ((pixel & 0xFFFFFF) == 0x3584E4)
                ++accent;
        }
    }
    cairo_surface_destroy(surface);
    return double(accent) / double(std::max(1, (x1 - x0) * (y1 - y0)));
}

// Toplevel windows that still exist: the harness's own, and any sheet its panes opened.
int toplevelWindows()
{
    return int(g_list_model_get_n_items(gtk_window_get_toplevels()));
}

// Processes started for this process by a Sidecar: they carry its id as their parent's.
std::vector<int> enginesOfThisProcess()
{
    std::vector<int> found;
    const std::string mark = "LUMORA_PARENT_PID=" + std::to_string(::getpid());
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream environ(entry.path() / "environ", std::ios::binary);
        std::string variable;
        while (std::getline(environ, variable, '\0')) {
            if (variable == mark) {
                found.push_back(std::stoi(name));
                break;
            }
        }
    }
    return found;
}

// Left as the teardown leaves it: access off in the settings, no endpoint file, no window and
// no engine process.
void expectTornDown(const fs::path& folder)
{
    auto settings = JSON::decode(readText(folder / "settings.json"));
    ASSERT_TRUE(settings);
    EXPECT_TRUE((*settings)["agentAccess"]["enabled"].isBool());
    EXPECT_FALSE((*settings)["agentAccess"]["enabled"].boolean());
    EXPECT_FALSE(fs::exists(folder / "agent-access.json"));
    EXPECT_EQ(toplevelWindows(), 0);
    EXPECT_EQ(enginesOfThisProcess(), std::vector<int> {});
}

// The stand-in capture driver, answering this process's requests until it is dropped.
class CaptureDriver {
public:
    CaptureDriver()
    {
        const std::string driver = std::string(LUMORA_SOURCE_DIR) + "/tests/fakes/capture-driver/capture-driver";
        GError* error = nullptr;
        m_process = g_subprocess_new(G_SUBPROCESS_FLAGS_STDIN_PIPE, &error, "python3", driver.c_str(), "--store", folders().store.c_str(),
            "--evidence", folders().evidence.c_str(), nullptr);
        if (error)
            g_error_free(error);
    }
    ~CaptureDriver()
    {
        if (!m_process)
            return;
        g_subprocess_force_exit(m_process);
        g_subprocess_wait(m_process, nullptr, nullptr);
        g_object_unref(m_process);
    }
    bool running() const { return m_process; }

private:
    GSubprocess* m_process = nullptr;
};

}

TEST(AgentAccessEvidence, MissingEngineRuntimeFailsWithTheSidecarsTextBeforeAnyImage)
{
    initToolkit();
    const fs::path store = folders().root / "missing-store";
    const fs::path emptyRoot = folders().root / "empty-runtime";
    fs::create_directories(emptyRoot);
    auto result = run({ std::make_shared<TestLibrary>(), store, "http://127.0.0.1:9/ruler.html", emptyRoot }, std::chrono::seconds(60));
    ASSERT_TRUE(result);
    ASSERT_FALSE(*result);
    EXPECT_EQ(result->error().domain, "Lumora.QA.Agent");
    EXPECT_EQ(result->error().describe(), "Bundled Node runtime or QC engine is missing at " + emptyRoot.string());
    EXPECT_FALSE(fs::exists(folders().evidence / "B16-agent-access-off.png"));
    expectTornDown(store / "agent-access-evidence");
}

TEST(AgentAccessEvidence, FullPassLeavesItsEvidenceAndTearsDown)
{
    initToolkit();
    test::FixtureServer server;
    ASSERT_TRUE(server.running());
    CaptureDriver driver;
    ASSERT_TRUE(driver.running());
    const fs::path store = folders().store;
    auto result = run({ std::make_shared<TestLibrary>(), store, server.baseURL() + "/qa/ruler.html", std::nullopt }, std::chrono::seconds(400));
    ASSERT_TRUE(result);
    ASSERT_TRUE(*result) << result->error().describe();

    const fs::path& evidence = folders().evidence;
    for (const char* image : { "B16-agent-access-off.png", "B16-agent-access-on.png", "B16-run-qc-report.png", "B19-sidecar-failed.png" })
        EXPECT_GT(fs::exists(evidence / image) ? fs::file_size(evidence / image) : 0, 1000u) << image;
    // The pictures show the switch off, then on.
    EXPECT_LT(switchAccentShare(evidence / "B16-agent-access-off.png"), 0.001);
    EXPECT_GT(switchAccentShare(evidence / "B16-agent-access-on.png"), 0.01);
    EXPECT_EQ(readText(evidence / "B16-agent-access-checks.txt"), Checks::checksText);
    auto report = JSON::decode(readText(evidence / "B16-run-qc-report.json"));
    ASSERT_TRUE(report);
    const JSON& first = (*report)["targets"][0];
    EXPECT_EQ(first["engine"].string(), "system-webkit");
    EXPECT_TRUE(fs::is_regular_file(first["screenshot"].string())) << first["screenshot"].string();
    EXPECT_TRUE(server.served("/qa/faults.html"));

    const fs::path folder = store / "agent-access-evidence";
    expectTornDown(folder);
    EXPECT_TRUE(fs::is_directory(folder / "failed"));
    EXPECT_TRUE(fs::is_directory(folder / "missing-runtime"));
    EXPECT_TRUE(fs::is_empty(folder / "missing-runtime"));
    // The Sidecar without a runtime was switched on and off in a folder of its own.
    EXPECT_TRUE(fs::exists(folder / "failed" / "settings.json"));
}
