// What an engine row shows, as a table over the engine's entry and install fields, and the
// install command it copies.

#include "app/sidecar/EngineRowState.h"

#include <gtest/gtest.h>

using namespace lumora;
using Action = EngineRowState::Action;

namespace {

// A literal that fails to decode gives a default JSON rather than dereferencing an empty result.
JSON entry(const char* text)
{
    auto value = JSON::decode(text);
    return value ? *value : JSON();
}

}

// Each case builds a row from its inputs with make and checks status, size line, button title,
// action and whether the button is enabled.
TEST(EngineRowState, StatusSizeAndAction)
{
    // sizeLine is nullopt when the row shows no size line at all, which differs from showing the
    // "unavailable" text.
    struct Case {
        const char* what;
        EngineRowState::Inputs in;
        std::string status;
        std::optional<std::string> sizeLine;
        std::string title;
        Action action;
        bool enabled;
    };
    const JSON listed = entry(R"({"id":"chromium","available":false,"status":"not_installed"})");
    // 157286400 bytes divided by one million is 157.29, shown as "Approx. 157 MB download".
    const JSON sized = entry(R"({"id":"chromium","available":false,"download_size_bytes":157286400})");
    // 412000000 bytes gives "412 MB on disk", and the version sits between "Installed" and the
    // size.
    const JSON installed = entry(R"({"id":"chromium","available":true,"status":"installed","version":"139.0","installed_size_bytes":412000000})");
    const JSON damaged = entry(R"({"id":"chromium","available":true,"status":"damaged"})");
    // Shown for an engine that is not installed and has no download_size_bytes.
    const std::string unavailable = "Download size unavailable from the engine manifest.";
    // Taken together: with no entry the Install button is disabled; engineAction disables Cancel
    // or Remove while it runs; an error gives "Failed · " plus its text with Retry, but an empty
    // error keeps "Not installed" and still gives Retry. A failed removal keeps the Remove action
    // under the Retry title. A damaged engine is offered Install as Reinstall. system-webkit
    // counts as installed although its entry says available is false.
    const Case cases[] = {
        { "not installed", { .id = "chromium", .entry = listed }, "Not installed", unavailable, "Install", Action::Install, true },
        { "unlisted", { .id = "chromium" }, "Not installed", unavailable, "Install", Action::Install, false },
        { "sized", { .id = "chromium", .entry = sized }, "Not installed", "Approx. 157 MB download", "Install", Action::Install, true },
        { "installing", { .id = "chromium", .entry = sized, .installing = true, .progress = "Installing 33% · 52 of 157 MB", .percent = 33.3 },
            "Installing 33% · 52 of 157 MB", std::nullopt, "Cancel", Action::Cancel, true },
        { "installing, no text yet", { .id = "chromium", .entry = listed, .installing = true }, "Preparing installation…", std::nullopt, "Cancel",
            Action::Cancel, true },
        { "cancelling", { .id = "chromium", .entry = listed, .installing = true, .engineAction = true, .progress = "x" }, "x", std::nullopt,
            "Cancel", Action::Cancel, false },
        { "failed", { .id = "chromium", .entry = listed, .progress = "boom", .error = "boom" }, "Failed · boom", unavailable, "Retry",
            Action::Install, true },
        { "failed with an empty error", { .id = "chromium", .entry = listed, .progress = "", .error = "" }, "Not installed", unavailable, "Retry",
            Action::Install, true },
        { "cancelled", { .id = "chromium", .entry = listed, .progress = "Cancelled · no partial engine kept" }, "Cancelled · no partial engine kept",
            unavailable, "Install", Action::Install, true },
        { "installed", { .id = "chromium", .entry = installed }, "Installed · 139.0 · 412 MB on disk", std::nullopt, "Remove", Action::Remove, true },
        { "removing", { .id = "chromium", .entry = installed, .engineAction = true, .progress = "Removing…" }, "Removing…", std::nullopt,
            "Removing…", Action::Remove, false },
        { "removal failed", { .id = "chromium", .entry = installed, .error = "The engine could not be removed. Please try again." },
            "Failed · The engine could not be removed. Please try again.", std::nullopt, "Retry", Action::Remove, true },
        { "damaged", { .id = "chromium", .entry = damaged }, "Damaged · Reinstall", unavailable, "Reinstall", Action::Install, true },
        { "built in", { .id = "system-webkit", .entry = entry(R"({"id":"system-webkit","available":false})") }, "Installed · built in",
            std::nullopt, "Remove", Action::Remove, true },
    };
    for (const Case& c : cases) {
        EngineRowState row = EngineRowState::make(c.in);
        EXPECT_EQ(row.status, c.status) << c.what;
        EXPECT_EQ(row.sizeLine, c.sizeLine) << c.what;
        EXPECT_EQ(row.actionTitle, c.title) << c.what;
        EXPECT_EQ(row.action, c.action) << c.what;
        EXPECT_EQ(row.actionEnabled, c.enabled) << c.what;
        // failed follows whether an error is present at all, so the empty-error case is failed
        // too.
        EXPECT_EQ(row.failed, c.in.error.has_value()) << c.what;
    }

    // The percent is passed through unchanged, and the name comes from the id alone.
    EngineRowState installing = EngineRowState::make({ .id = "webkit", .entry = listed, .installing = true, .percent = 40 });
    EXPECT_EQ(installing.percent, 40);
    EXPECT_EQ(installing.name, "WebKit");
    // The built-in engine has no entry, yet it shows neither a button nor a command.
    EngineRowState builtIn = EngineRowState::make({ .id = "system-webkit" });
    EXPECT_EQ(builtIn.name, "System WebKit");
    EXPECT_EQ(builtIn.summary, "Built in to Linux. Always available for Safari panes and QC.");
    EXPECT_FALSE(builtIn.showsAction);
    EXPECT_FALSE(builtIn.showsCommand);
    // With removal not allowed and the command hidden, an installed engine shows no Remove button
    // and no command.
    EngineRowState sheet = EngineRowState::make({ .id = "chromium", .entry = installed, .showCommand = false, .allowsRemoval = false });
    EXPECT_FALSE(sheet.showsAction) << "the setup sheet keeps no button on an installed engine";
    EXPECT_FALSE(sheet.showsCommand);
    // Not allowing removal still leaves the Install button on an engine that is not installed.
    EXPECT_TRUE(EngineRowState::make({ .id = "chromium", .entry = listed, .allowsRemoval = false }).showsAction);
}

// The launcher path is wrapped in single quotes. An embedded single quote closes the quoting, is
// written as a double-quoted quote and reopens it, so a shell reads the path as one word.
TEST(EngineRowState, InstallCommandQuotesTheLauncher)
{
    EXPECT_EQ(EngineRowState::installCommand("/opt/lumora/qc/lumora-qc", "chromium"), "'/opt/lumora/qc/lumora-qc' engines install chromium");
    EXPECT_EQ(EngineRowState::installCommand("/home/o'neil/qc/lumora-qc", "webkit"), "'/home/o'\"'\"'neil/qc/lumora-qc' engines install webkit");
}
