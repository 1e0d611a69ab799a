// lumora: the application. Guards the attended update test, readies the QA evidence run when
// launched with --qa-evidence, then runs LumoraApp until its last window closes.

#include "app/evidence/EvidenceRun.h"
#include "app/workspace/AppIdentity.h"
#include "app/workspace/LumoraApp.h"
#include "core/base/TestOrQARun.h"

#include <gdk/gdk.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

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
    // The capture driver photographs the board window by its X window number.
    if (std::find(options.arguments.begin(), options.arguments.end(), LumoraApp::qaEvidenceArgument) != options.arguments.end()) {
        gdk_set_allowed_backends("x11");
        options.qaEvidenceRun = startQAEvidence;
    }
    auto app = LumoraApp::create(std::move(options));
    return app->runApplication();
}
