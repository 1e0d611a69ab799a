#include "tools/lumora-core/PaneFlags.h"

#include <charconv>
#include <cmath>
#include <ostream>

namespace lumora::cli {

std::optional<double> parseNumber(const std::string& text)
{
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> parseInteger(const std::string& text)
{
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<Pane> readPane(Context& c, const std::string& file)
{
    std::optional<std::string> text = file == "-" ? std::optional(readAll(c.in)) : readFile(file, c.err);
    if (!text)
        return std::nullopt;
    auto value = JSON::decode(*text);
    if (!value) {
        c.err << "lumora-core: invalid JSON: " << value.error().describe() << "\n";
        return std::nullopt;
    }
    auto pane = Pane::decode(*value);
    if (!pane) {
        c.err << "lumora-core: not a pane: " << pane.error().describe() << "\n";
        return std::nullopt;
    }
    return std::move(*pane);
}

std::optional<PaneFlags> readPaneFlags(Context& c, const Catalogue& catalogue, int& exitCode)
{
    auto paneFile = c.args.option("--pane");
    auto device = c.args.option("--device");
    auto browser = c.args.option("--browser");
    std::optional<Pane> pane;
    if (paneFile) {
        pane = readPane(c, *paneFile);
        if (!pane) {
            exitCode = ExitFailure;
            return std::nullopt;
        }
    } else {
        // Start from the device's default pane, so that naming a device (or a browser) alone
        // gives a pane that fits it; the other flags then change single fields.
        std::optional<std::string_view> d, b;
        if (device)
            d = *device;
        if (browser)
            b = *browser;
        pane = catalogue.defaultPane(d, b);
    }
    if (device)
        pane->deviceId = *device;
    if (browser)
        pane->browserId = *browser;

    struct TextFlag {
        const char* name;
        std::string Pane::*field;
    };
    for (auto [name, field] : { TextFlag { "--version", &Pane::browserVersion }, TextFlag { "--layout", &Pane::layoutId },
             TextFlag { "--posture", &Pane::postureId }, TextFlag { "--orientation", &Pane::orientation },
             TextFlag { "--os", &Pane::osVersion }, TextFlag { "--theme", &Pane::theme },
             TextFlag { "--navigation", &Pane::navigationMode } }) {
        if (auto value = c.args.option(name))
            (*pane).*field = *value;
    }
    if (auto value = c.args.option("--viewport-fit"))
        pane->viewportFit = *value;
    if (auto value = c.args.option("--interactive-widget"))
        pane->interactiveWidget = *value;
    if (c.args.flag("--keyboard"))
        pane->keyboardOpen = true;
    if (c.args.flag("--collapsed"))
        pane->setCollapsed(true);

    PaneFlags flags { std::move(*pane), 0, std::nullopt };
    exitCode = ExitUsage;
    if (auto value = c.args.option("--tab-count")) {
        auto count = parseInteger(*value);
        if (!count) {
            c.err << "lumora-core: --tab-count wants an integer\n";
            return std::nullopt;
        }
        flags.pane.tabCount = *count;
    }
    if (auto value = c.args.option("--keyboard-height")) {
        auto height = parseNumber(*value);
        if (!height) {
            c.err << "lumora-core: --keyboard-height wants a number\n";
            return std::nullopt;
        }
        flags.pane.keyboardHeightOverride = *height;
    }
    if (auto value = c.args.option("--scroll-y")) {
        auto parsed = parseNumber(*value);
        if (!parsed) {
            c.err << "lumora-core: --scroll-y wants a number\n";
            return std::nullopt;
        }
        flags.scrollY = *parsed;
    }
    if (auto value = c.args.option("--adapt-fit")) {
        if (*value != "cover" && *value != "auto") {
            c.err << "lumora-core: --adapt-fit wants cover or auto\n";
            return std::nullopt;
        }
        flags.adaptCover = *value == "cover";
    }
    exitCode = ExitOK;
    return flags;
}

}
