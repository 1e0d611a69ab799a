#pragma once

// QCRun: the rules of a QC run that need no process and no window: the browsers that fit a
// device, the engine a run passes, whether the chosen engine can run, the busy caption, the
// caption of one target, whether an address may be checked, one target's command line and
// profile, and the report, progress keys and summary made from the targets' results. Pure
// functions over the catalogue, the engine list and the panes; the Sidecar runs them.

#include "core/base/JSON.h"
#include "core/boards/Board.h"
#include "core/boards/Pane.h"
#include "core/catalogue/Catalogue.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::QCRun {

inline constexpr std::string_view credentialsText = "URLs containing credentials are not accepted. Use the website's sign-in flow.";
inline constexpr std::string_view notWebAddressText = "Enter an http or https URL.";

// MARK: Options

// The catalogue's browsers for the device's operating system, in catalogue order; desktop
// browsers too unless the device runs iOS, iPadOS or Android.
JSON::Array browsersFor(const Catalogue& catalogue, std::string_view device);
// The browser kept after choosing `device`: `current` when it fits, else the first that fits
// (empty when none does).
std::string browserAfterChoosing(const Catalogue& catalogue, std::string_view device, const std::string& current);
// "auto" stays "auto" only while the engine list has a downloadable engine available; otherwise
// "system-webkit". Any other choice is passed as it is.
std::string resolvedEngine(const std::string& chosen, const JSON& engines);
// A named engine that the list does not report available (the built-in choices never are).
bool engineUnavailable(const std::string& chosen, const JSON& engines);
// "Checking the board's devices and browsers…", or "QC is running on NAME" (or "another board")
// while the run belongs to a board other than the one shown.
std::string busyText(bool runningOnOtherBoard, const std::vector<Board>& boards, const std::optional<UUID>& runOrigin);

struct Choice {
    std::string device;
    std::string browser;
    std::string theme;
};
// "iPhone 17 · Safari 27 · Light" for the progress key `key`: from the report's target whose id
// ends the key, else the first pane whose device and browser the key names, else the options.
std::string targetCaption(std::string_view key, const JSON& report, const std::vector<Pane>& panes, const Choice& options,
    const Catalogue& catalogue);

// MARK: One target

// Why `address` cannot be checked: credentials in it, or no absolute http or https URL. Nothing
// when it can.
std::optional<std::string> addressRefusal(std::string_view address);

struct Context {
    std::string url;
    std::string originalURL;
    Choice options;
    std::string engine;
    std::string systemTheme; // "dark" or "light"
};
// The address a target checks: the pane's own (unless it is a local page) while the prepared
// address was left as it was, else the address given.
std::string targetAddress(const Pane* pane, const Context& context);
// The arguments after the launcher: run ADDRESS --devices … --json [--profile JSON].
std::vector<std::string> targetArguments(const Pane* pane, const std::string& address, const Context& context);
// {"os", "version", "layout", "posture", "navigationMode"[, "tabCount"]} of a pane.
JSON profile(const Pane& pane);

// MARK: Results

// The first "error"."message" of a standard-error line that is one JSON value (empty when the
// message is not a string); nothing otherwise.
std::optional<std::string> errorMessage(std::string_view line);
// The message of a failed target: that of the last line carrying one, else the whole text
// trimmed.
std::string failureMessage(std::string_view errorText);
// Progress keys "I:ID" of the targets, each with its status.
std::map<std::string, std::string> progress(const JSON::Array& targets);
// "3 targets · 2 fail · 1 pass[ · error messages]".
std::string summary(const JSON::Array& targets);

}
