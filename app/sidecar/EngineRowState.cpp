/*
 * Turns one engine's list entry and install state into the text and controls of its row. inputs
 * gathers that state from the Sidecar, and make chooses the status, action, title and size line
 * from it. installCommand builds the shell line that the row offers to copy. make reads nothing
 * but its inputs, so equal inputs give equal rows.
 */
#include "app/sidecar/EngineRowState.h"

#include "app/sidecar/EngineInstalls.h"
#include "app/sidecar/Sidecar.h"

namespace lumora {

namespace {

// Any id other than chromium, firefox and webkit gets the built-in engine's text.
std::string summaryOf(const std::string& id)
{
    if (id == "chromium")
        return "Real Blink rendering for Chrome/Edge panes and QC.";
    if (id == "firefox")
        return "Real Gecko rendering for Firefox panes and QC.";
    if (id == "webkit")
        return "Playwright WebKit rendering for Safari panes and QC.";
    return "Built in to Linux. Always available for Safari panes and QC.";
}

}

EngineRowState EngineRowState::make(const Inputs& in)
{
    // The built-in engine counts as installed whatever its entry says. A damaged entry never
    // counts as installed, even when it is marked available.
    const bool builtIn = in.id == "system-webkit";
    const bool damaged = in.entry["status"].string() == "damaged";
    const bool installed = builtIn || (in.entry["available"].boolean() && !damaged);

    EngineRowState row;
    row.id = in.id;
    row.name = builtIn ? "System WebKit" : EngineTexts::shortName(in.id);
    row.summary = summaryOf(in.id);
    row.failed = in.error.has_value();
    row.installing = in.installing;

    // The status cases are tried in priority order: a removal in progress, then an install, then
    // an error, then damage, then the installed forms. For example, an installed entry with
    // version 1.2 and a positive installed size reads "Installed · 1.2 · N MB on disk".
    if (in.engineAction && installed) {
        row.status = "Removing…";
    } else if (in.installing) {
        row.status = in.progress.value_or("Preparing installation…");
    } else if (in.error && !in.error->empty()) {
        row.status = "Failed · " + *in.error;
    } else if (damaged) {
        row.status = "Damaged · Reinstall";
    } else if (builtIn) {
        row.status = "Installed · built in";
    } else if (installed) {
        row.status = "Installed";
        if (const std::string& version = in.entry["version"].string(); !version.empty())
            row.status += " · " + version;
        if (const JSON& size = in.entry["installed_size_bytes"]; size.isNumber() && size.number() > 0)
            row.status += " · " + EngineTexts::megabytes(size.number()) + " MB on disk";
    } else if (in.progress && in.progress->starts_with("Cancelled")) {
        // A cancelled install leaves its progress text behind, and that text is shown instead of
        // "Not installed".
        row.status = *in.progress;
    } else {
        row.status = "Not installed";
    }

    if (in.engineAction && installed) {
        row.actionTitle = "Removing…";
        row.action = Action::Remove;
    } else if (in.installing) {
        row.actionTitle = "Cancel";
        row.action = Action::Cancel;
    } else {
        // An error makes the title "Retry" even on an installed engine, while the action of that
        // engine stays Remove.
        row.actionTitle = in.error ? "Retry" : damaged ? "Reinstall" : installed ? "Remove" : "Install";
        row.action = installed ? Action::Remove : Action::Install;
    }

    if (!builtIn && !installed && !in.installing) {
        const JSON& size = in.entry["download_size_bytes"];
        row.sizeLine = size.isNumber() && size.number() > 0 ? "Approx. " + EngineTexts::megabytes(size.number()) + " MB download"
                                                             : "Download size unavailable from the engine manifest.";
    }
    if (in.installing)
        row.percent = in.percent;
    row.showsCommand = !builtIn && in.showCommand;
    row.showsAction = !builtIn && (!installed || in.allowsRemoval);
    // A missing entry (null JSON) disables the button even when the button is still shown.
    row.actionEnabled = !in.engineAction && in.entry.exists();
    return row;
}

EngineRowState::Inputs EngineRowState::inputs(Sidecar& sidecar, const std::string& id, bool showCommand, bool allowsRemoval)
{
    Inputs in;
    in.id = id;
    in.entry = sidecar.engine(id);
    in.installing = sidecar.installing().get().contains(id);
    in.engineAction = sidecar.engineActions().get().contains(id);
    if (auto found = sidecar.installProgress().get().find(id); found != sidecar.installProgress().get().end())
        in.progress = found->second;
    if (auto found = sidecar.installPercent().get().find(id); found != sidecar.installPercent().get().end())
        in.percent = found->second;
    if (auto found = sidecar.installErrors().get().find(id); found != sidecar.installErrors().get().end())
        in.error = found->second;
    in.showCommand = showCommand;
    in.allowsRemoval = allowsRemoval;
    return in;
}

std::string EngineRowState::installCommand(const std::filesystem::path& launcher, const std::string& id)
{
    std::string quoted;
    // Each single quote in the launcher path closes the quoted string, adds a double-quoted quote
    // and reopens it. So the path /a'b gives '/a'"'"'b' engines install chromium. The id is
    // appended without quotes.
    for (char c : launcher.string()) {
        if (c == '\'')
            quoted += "'\"'\"'";
        else
            quoted += c;
    }
    return "'" + quoted + "' engines install " + id;
}

}
