// lumora-core pane new | decode | edit | options.
#include "core/boards/Pane.h"
#include "core/readouts/PaneEditing.h"
#include "tools/common/PaneOptions.h"
#include "tools/lumora-core/CatalogueSource.h"
#include "tools/lumora-core/Command.h"

#include <algorithm>
#include <ostream>

namespace lumora::cli {

namespace {

// The pane document --pane names; nullopt after printing why (the command then fails).
std::optional<Pane> readPane(Context& c, const std::string& value)
{
    auto pane = readPaneDocument(value, c.in, "lumora-core");
    if (!pane) {
        c.err << pane.error().message << "\n";
        return std::nullopt;
    }
    return std::move(*pane);
}

constexpr std::string_view newUsage =
    "usage: lumora-core pane new --device D [--posture P] [--os V] [--browser B] [--version V] [--layout L]\n"
    "         [--catalogue FILE] [--resources DIR]\n";

// A new pane as the application makes one: the catalogue's default pane of the device and the
// browser (the device's own browser when none is named), with the browser's own version and
// layout; the other flags then choose as the tools' pane flags do.
int paneNew(Context& c)
{
    auto catalogue = loadCatalogue(c);
    if (!catalogue)
        return ExitFailure;
    static constexpr std::string_view accepted[] = { "--device", "--posture", "--os", "--browser", "--version", "--layout" };
    for (const std::string& word : c.args.rest()) {
        std::string_view name = std::string_view(word).substr(0, word.find('='));
        if (name.starts_with("--") && std::find(std::begin(accepted), std::end(accepted), name) == std::end(accepted)) {
            c.err << "lumora-core: unknown option '" << word << "'\n" << newUsage;
            return ExitUsage;
        }
    }
    if (!c.args.has("--device")) {
        c.err << newUsage;
        return ExitUsage;
    }
    auto request = readPaneOptions(c.args, *catalogue, c.in);
    if (!request) {
        c.err << request.error().message << "\n";
        return request.error().exitCode;
    }
    if (int code = c.args.rejectRest(c.err)) {
        c.err << newUsage;
        return code;
    }
    c.out << request->pane.encode().value().encode() << "\n";
    return ExitOK;
}

int paneDecode(Context& c)
{
    if (int code = c.args.rejectRest(c.err))
        return code;
    auto value = JSON::decode(readAll(c.in));
    if (!value) {
        c.err << "lumora-core: invalid JSON: " << value.error().describe() << "\n";
        return ExitFailure;
    }
    auto pane = Pane::decode(*value);
    if (!pane) {
        c.err << "lumora-core: not a pane: " << pane.error().describe() << "\n";
        return ExitFailure;
    }
    c.out << pane->encode().value().encode() << "\n";
    return ExitOK;
}

constexpr std::string_view editUsage =
    "usage: lumora-core pane edit [--pane FILE|-] [--catalogue FILE] [--resources DIR] EDIT...\n"
    "  EDIT: device=D posture=P orientation=O os=V browser=B version=V (rules), or a plain field:\n"
    "  layout=L theme=T toolbar=M navigationMode=M keyboardOpen|standalone|showBezel|shadeSafeAreas|linked=true|false\n"
    "  tabCount=N|none\n";

// The inspector's pane: the one given, else the catalogue's default pane.
std::optional<Pane> inspectedPane(Context& c, const Catalogue& catalogue)
{
    if (auto file = c.args.option("--pane"))
        return readPane(c, *file);
    return catalogue.defaultPane();
}

// A plain field's value from its text: the text itself, "true" or "false", a count or "none".
Expected<PlainValue, EditRefusal> plainValueFromText(PlainField field, const std::string& text)
{
    PlainValue kind = PaneEditing::plainValue(Pane("", "", "", "", "", ""), field);
    std::string name(PaneEditing::plainFieldName(field));
    if (std::holds_alternative<std::string>(kind))
        return PlainValue(text);
    if (std::holds_alternative<bool>(kind)) {
        if (text == "true" || text == "false")
            return PlainValue(text == "true");
        return Unexpected(EditRefusal { name + " takes true or false" });
    }
    if (text == "none")
        return PlainValue(std::optional<std::int64_t>());
    if (auto count = parseInteger(text))
        return PlainValue(std::optional<std::int64_t>(*count));
    return Unexpected(EditRefusal { name + " takes a count or none" });
}

using Rule = EditResult (*)(const Catalogue&, const Pane&, std::string_view);

std::optional<Rule> ruleNamed(std::string_view name)
{
    static constexpr std::pair<std::string_view, Rule> rules[] = {
        { "device", &PaneEditing::selectDevice },
        { "posture", &PaneEditing::selectPosture },
        { "orientation", &PaneEditing::selectOrientation },
        { "os", &PaneEditing::selectOSVersion },
        { "browser", &PaneEditing::selectBrowser },
        { "version", &PaneEditing::selectVersion },
    };
    for (auto& [ruleName, rule] : rules) {
        if (ruleName == name)
            return rule;
    }
    return std::nullopt;
}

// Each edit in order, as the inspector would make it on the pane the previous edits left.
// A refused edit changes nothing and is reported; the others still apply.
int paneEdit(Context& c)
{
    auto catalogue = loadCatalogue(c);
    if (!catalogue)
        return ExitFailure;
    std::optional<std::string> paneFile = c.args.option("--pane");
    std::vector<std::string> edits = c.args.rest();
    for (auto& edit : edits) {
        auto equals = edit.find('=');
        std::string name = edit.substr(0, equals);
        if (edit.starts_with("--") || equals == std::string::npos
            || (!ruleNamed(name) && !PaneEditing::plainField(name))) {
            c.err << "lumora-core: unknown edit '" << edit << "'\n" << editUsage;
            return ExitUsage;
        }
    }
    if (edits.empty()) {
        c.err << editUsage;
        return ExitUsage;
    }
    std::optional<Pane> pane = paneFile ? readPane(c, *paneFile) : std::optional(catalogue->defaultPane());
    // Edits are applied one after another to this pane, as the session applies them to the
    // board's pane; the next edit sees the result.
    if (!pane)
        return ExitFailure;

    for (auto& edit : edits) {
        auto equals = edit.find('=');
        std::string name = edit.substr(0, equals), value = edit.substr(equals + 1);
        EditResult result = [&]() -> EditResult {
            if (auto rule = ruleNamed(name))
                return (*rule)(*catalogue, *pane, value);
            PlainField field = *PaneEditing::plainField(name);
            auto parsed = plainValueFromText(field, value);
            if (!parsed)
                return Unexpected(parsed.error());
            return PaneEditing::bindingChange(*catalogue, *pane, field, *parsed);
        }();
        if (result)
            (*result)(*pane);
        else
            c.err << "lumora-core: edit refused: " << edit << " (" << result.error().reason << ")\n";
    }
    // A decoded or catalogue-made pane holds only finite numbers, so encoding cannot fail.
    c.out << pane->encode().value().encode() << "\n";
    return ExitOK;
}

int paneOptions(Context& c)
{
    auto catalogue = loadCatalogue(c);
    if (!catalogue)
        return ExitFailure;
    std::optional<Pane> pane = inspectedPane(c, *catalogue);
    if (int code = c.args.rejectRest(c.err))
        return code;
    if (!pane)
        return ExitFailure;
    JSON::Object lists;
    for (auto& list : PaneEditing::pickerOptions(*catalogue, *pane)) {
        JSON::Array options;
        for (auto& option : list.options)
            options.push_back(JSON { { "text", option.text }, { "value", option.value }, { "enabled", option.enabled } });
        lists.emplace_back(list.name, JSON(std::move(options)));
    }
    c.out << JSON { { "isDesktop", PaneEditing::isDesktop(*catalogue, *pane) }, { "lists", JSON(std::move(lists)) } }.encode()
          << "\n";
    return ExitOK;
}

int run(Context& c)
{
    auto sub = c.args.next();
    if (sub == "new")
        return paneNew(c);
    if (sub == "decode")
        return paneDecode(c);
    if (sub == "edit")
        return paneEdit(c);
    if (sub == "options")
        return paneOptions(c);
    c.err << "usage: lumora-core pane new --device D [...] | pane decode < pane.json | pane edit [--pane FILE|-] EDIT... | "
             "pane options [--pane FILE|-]\n";
    return ExitUsage;
}

}

}

LUMORA_COMMAND_GROUP("pane",
    "pane new --device D [--posture P] [--os V] [--browser B] [--version V] [--layout L]   a new pane as JSON: the\n"
    "    default pane of the device and browser (the browser's own version and layout), then the flags as resolve reads them\n"
    "pane decode < pane.json   read a pane, write it back (exit 1 naming the first bad member)\n"
    "pane edit [--pane FILE|-] EDIT...   apply inspector edits (device=D, posture=P, orientation=O, os=V, browser=B,\n"
    "    version=V, or a plain field such as theme=dark or tabCount=none) in order; print the pane; a refused edit\n"
    "    keeps the pane and is named on stderr\n"
    "pane options [--pane FILE|-]   the inspector's picker options for a pane",
    lumora::cli::run)
