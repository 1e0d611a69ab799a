#pragma once

// QuirkLens: the pure half of the pane's quirk lens. The checks are the QC engine's page scripts
// (a collector that gathers facts in the page, a lens that turns the facts and the pane's resolved
// geometry into rule results); this composes the script that runs them, the context it hands the
// lens, and turns the lens's answer into findings: records of exactly five strings, "id",
// "title", "detail", "label" and "selector". No toolkit and no web engine; PaneRuntime runs the
// script and publishes the findings.

#include "core/base/JSON.h"
#include "core/boards/Pane.h"
#include "core/catalogue/Catalogue.h"
#include "core/resolver/ResolvedPane.h"

#include <optional>
#include <string>
#include <string_view>

namespace lumora::QuirkLens {

// The context object of the lens: {"resolved": the resolved pane's raw JSON, "target": {"browser",
// "browser_version", "browser_version_label", "os", "device", "navigationMode"}}, "os" being the
// catalogue device's "os" value as stored.
JSON context(const Pane& pane, const ResolvedPane& resolved, const Catalogue& catalogue);

// The script that runs the collector and the lens over the page and evaluates to the JSON text of
// the lens's rule results. `emulatedSelectors` are the page's selectors of rules the viewport
// emulation rewrote (the collector reads them as `window.__lmVhSelectors`), because the script
// runs in the application's own script world, where the page's globals are out of sight.
std::string script(std::string_view collector, std::string_view lens, const JSON& context, const JSON& emulatedSelectors);

// The title of a rule id: the catalogue quirk's "title" when a quirk has that id, else the id
// with each "-" read as a space and every word capitalised.
std::string title(const JSON& id, const Catalogue& catalogue);
std::string capitalisedWords(std::string_view id);

// One rule result as a finding.
JSON finding(const JSON& rule, const Catalogue& catalogue, const ResolvedPane& resolved);

// The findings of the lens's answer (the JSON text the script returned), in result order: the
// results whose "status" is "warn" or "fail". Nothing when the answer is not a string of JSON.
std::optional<JSON::Array> findings(const JSON& answer, const Catalogue& catalogue, const ResolvedPane& resolved);

// `list` with each of `found` appended unless `list` already holds a finding of the same "id".
JSON appendingNew(const JSON& list, const JSON::Array& found);

}
