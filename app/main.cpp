// lumora: the application. Guards the attended update test, readies the QA evidence run when
// launched with --qa-evidence, then runs LumoraApp until its last window closes (a QA run without
// a QA store then removes the private folders it made).

#include "app/evidence/AgentAccessEvidence.h"
#include "app/evidence/EvidenceRun.h"
#include "app/workspace/AppIdentity.h"
#include "app/workspace/LumoraApp.h"
#include "core/base/TestOrQARun.h"

#include <gdk/gdk.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

// preferences.ini in the QA store, else in a private folder of this run (added to `made`).
std::optional<std::filesystem::path> qaPreferencesFile(const lumora::ProcessEnvironment& environment,
    std::vector<std::filesystem::path>& made)
{
    if (auto store = environment.find("LUMORA_QA_STORE"); store != environment.end() && !store->second.empty())
        return std::filesystem::path(store->second) / "preferences.ini";
    if (char* folder = g_dir_make_tmp("lumora-qa-XXXXXX", nullptr)) {
        made.emplace_back(folder);
        std::filesystem::path file = std::filesystem::path(folder) / "preferences.ini";
        g_free(folder);
        return file;
    }
    // Nowhere private to keep it: a file that cannot be written leaves the user's untouched.
    return std::filesystem::path("/nonexistent/lumora-qa/preferences.ini");
}

// The private folder of the temporary folder that holds a run's board folder (its boards, and
// beside them its website data and settings), when the run made one rather than use a store.
std::optional<std::filesystem::path> privateRunFolder(const std::filesystem::path& boardFolder)
{
    std::filesystem::path folder = boardFolder.parent_path();
    std::error_code error;
    if (!folder.filename().string().starts_with("lumora-run-")
        || !std::filesystem::equivalent(folder.parent_path(), g_get_tmp_dir(), error))
        return std::nullopt;
    return folder;
}

}

int main(int argc, char** argv)
{
    using namespace lumora;
    const ProcessEnvironment environment = processEnvironment();
    const std::string applicationID = LUMORA_APP_ID;

    // A build made for the attended update test starts only when its home, board store and data
    // folders all lie, by those names, inside its one test root; otherwise it ends at once,
    // before any window and without any clean-up.
    if (LUMORA_ATTENDED_UPDATE_TEST) {
        std::optional<std::string> root;
        if (std::string configured = LUMORA_ATTENDED_UPDATE_TEST_ROOT; !configured.empty())
            root = configured;
        if (!AppIdentity::attendedTestLayoutIsValid(environment, root, applicationID))
            std::_Exit(AppIdentity::attendedTestExitStatus);
    }

    LumoraApp::Options options;
    options.applicationID = applicationID;
    options.environment = environment;
    options.arguments.assign(argv, argv + argc);
    options.attendedUpdateTest = LUMORA_ATTENDED_UPDATE_TEST;
    // Private folders this run made for itself, removed when it ends.
    std::vector<std::filesystem::path> made;
    // The capture driver photographs the board window by its X window number.
    if (std::find(options.arguments.begin(), options.arguments.end(), LumoraApp::qaEvidenceArgument) != options.arguments.end()) {
        gdk_set_allowed_backends("x11");
        options.qaEvidenceRun = startQAEvidence;
        // Phase two proves agent access and Run QC after B15 with Sidecars of its own.
        installAgentAccessEvidenceHook();
        // The run switches the appearance preference back and forth: it keeps it in a file of
        // its own, so that the user's preference is never read or written by it.
        options.preferencesFile = qaPreferencesFile(environment, made);
    }
    const bool qaEvidence = bool(options.qaEvidenceRun);
    auto app = LumoraApp::create(std::move(options));
    int status = app->runApplication();
    // A QA run without a QA store leaves nothing behind in the temporary folder: its private
    // folders go once its windows, and with them its web views, are gone.
    if (qaEvidence && !environment.contains("LUMORA_QA_STORE")) {
        if (auto folder = privateRunFolder(app->boardFolder()))
            made.push_back(*folder);
        app.reset();
        for (const auto& folder : made) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    }
    return status;
}
