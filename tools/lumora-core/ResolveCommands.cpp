// lumora-core resolve: one pane through the resolver.
#include "core/Resolver.h"
#include "tools/lumora-core/CatalogueSource.h"
#include "tools/lumora-core/Command.h"

#include <charconv>
#include <cmath>
#include <ostream>

namespace lumora::cli {

namespace {

constexpr std::string_view usage =
    "usage: lumora-core resolve [--pane FILE|-] [--device D] [--browser B] [--version V] [--layout L]\n"
    "         [--posture P] [--orientation O] [--os V] [--theme T] [--navigation M] [--keyboard] [--collapsed]\n"
    "         [--tab-count N] [--keyboard-height N] [--viewport-fit V] [--interactive-widget V]\n"
    "         [--scroll-y N] [--adapt-fit cover|auto] [--accessors] [--catalogue FILE] [--resources DIR]\n";

std::optional<double> parseNumber(const std::string& text)
{
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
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

JSON optionalJSON(const std::optional<std::string>& text)
{
    return text ? JSON(*text) : JSON();
}

JSON radiiJSON(const CornerRadii& r)
{
    return JSON { { "topLeft", r.topLeft }, { "topRight", r.topRight }, { "bottomRight", r.bottomRight },
        { "bottomLeft", r.bottomLeft } };
}

JSON circleJSON(const std::optional<BodyGeometry::Circle>& circle)
{
    if (!circle)
        return JSON();
    return JSON { { "cx", circle->cx }, { "cy", circle->cy }, { "d", circle->d } };
}

// Every accessor of a resolved pane, for people and tests to compare with the document.
JSON accessors(const ResolvedPane& pane)
{
    BodyGeometry body = pane.body();
    JSON::Array bars;
    for (auto& bar : pane.bars())
        bars.push_back(JSON { { "id", bar.id }, { "kind", bar.kind }, { "edge", bar.edge }, { "height", bar.height },
            { "y", bar.y }, { "overlay", bar.overlay }, { "visualHeight", bar.visualHeight() }, { "visualY", bar.visualY() } });
    JSON::Array warnings;
    for (auto& warning : pane.warnings())
        warnings.emplace_back(warning);
    return JSON {
        { "screen", JSON { { "w", pane.screen().w }, { "h", pane.screen().h } } },
        { "dpr", pane.dpr() },
        { "cornerRadius", pane.cornerRadius() },
        { "screenCorners", radiiJSON(pane.screenCorners()) },
        { "body", JSON { { "style", body.style }, { "bezel", body.bezel.toJSON() }, { "hingeEdge", optionalJSON(body.hingeEdge) },
                      { "cornerRadii", body.cornerRadii ? radiiJSON(*body.cornerRadii) : JSON() },
                      { "homeButton", circleJSON(body.homeButton) }, { "camera", circleJSON(body.camera) } } },
        { "bezelCorners", radiiJSON(pane.bezelCorners(body.bezel.left)) },
        { "selection", pane.selection() },
        { "safeArea", pane.safeArea().toJSON() },
        { "cutout", pane.cutout() },
        { "fold", pane.fold() },
        { "bars", JSON(std::move(bars)) },
        { "small", pane.small().toJSON() },
        { "large", pane.large().toJSON() },
        { "current", pane.current().toJSON() },
        { "layout", pane.layout().toJSON() },
        { "visual", pane.visual().toJSON() },
        { "cssUnits", JSON { { "vh", pane.cssUnit("vh") }, { "svh", pane.cssUnit("svh") }, { "lvh", pane.cssUnit("lvh") },
                          { "dvh", pane.cssUnit("dvh") } } },
        { "keyboard", pane.keyboard() },
        { "keyboardHeight", pane.keyboardHeight() },
        { "accessoryHeight", pane.accessoryHeight() },
        { "ua", pane.ua() },
        { "behaviour", pane.behaviour() },
        { "source", pane.source() },
        { "sources", JSON(pane.sources()) },
        { "warnings", JSON(std::move(warnings)) },
        { "deviceName", pane.deviceName },
        { "browserName", pane.browserName },
        { "desktopChrome", pane.desktopChrome },
        { "artworkChromeSource", pane.artworkChromeSource.value_or(JSON()) },
        { "realEngine", pane.realEngine() },
        { "engineBadge", pane.engineBadge() },
        { "engineDetail", pane.engineDetail() },
        { "browserVersionLabel", pane.browserVersionLabel() },
    };
}

int run(Context& c)
{
    auto catalogue = loadCatalogue(c);
    if (!catalogue)
        return ExitFailure;

    auto paneFile = c.args.option("--pane");
    auto device = c.args.option("--device");
    auto browser = c.args.option("--browser");
    std::optional<Pane> pane;
    if (paneFile) {
        std::optional<std::string> text = *paneFile == "-" ? std::optional(readAll(c.in)) : readFile(*paneFile, c.err);
        if (!text)
            return ExitFailure;
        auto value = JSON::decode(*text);
        if (!value) {
            c.err << "lumora-core: invalid JSON: " << value.error().describe() << "\n";
            return ExitFailure;
        }
        auto decoded = Pane::decode(*value);
        if (!decoded) {
            c.err << "lumora-core: not a pane: " << decoded.error().describe() << "\n";
            return ExitFailure;
        }
        pane = std::move(*decoded);
        if (device)
            pane->deviceId = *device;
        if (browser)
            pane->browserId = *browser;
    } else {
        // Start from the device's default pane, so that naming a device (or a browser) alone
        // gives a pane that fits it; the other flags then change single fields.
        std::optional<std::string_view> d, b;
        if (device)
            d = *device;
        if (browser)
            b = *browser;
        pane = catalogue->defaultPane(d, b);
        if (device)
            pane->deviceId = *device;
        if (browser)
            pane->browserId = *browser;
    }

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
    if (auto value = c.args.option("--tab-count")) {
        auto count = parseInteger(*value);
        if (!count) {
            c.err << "lumora-core: --tab-count wants an integer\n";
            return ExitUsage;
        }
        pane->tabCount = *count;
    }
    if (auto value = c.args.option("--keyboard-height")) {
        auto height = parseNumber(*value);
        if (!height) {
            c.err << "lumora-core: --keyboard-height wants a number\n";
            return ExitUsage;
        }
        pane->keyboardHeightOverride = *height;
    }
    double scrollY = 0;
    if (auto value = c.args.option("--scroll-y")) {
        auto parsed = parseNumber(*value);
        if (!parsed) {
            c.err << "lumora-core: --scroll-y wants a number\n";
            return ExitUsage;
        }
        scrollY = *parsed;
    }
    auto adaptFit = c.args.option("--adapt-fit");
    if (adaptFit && *adaptFit != "cover" && *adaptFit != "auto") {
        c.err << usage;
        return ExitUsage;
    }
    bool showAccessors = c.args.flag("--accessors");
    if (!c.args.rest().empty()) {
        c.args.rejectRest(c.err);
        c.err << usage;
        return ExitUsage;
    }

    auto resolved = Resolver::resolve(*pane, *catalogue, scrollY);
    if (!resolved) {
        c.out << JSON { { "error", resolved.error().toJSON() } }.encode() << "\n";
        c.err << "lumora-core: the resolver refused the pane: " << resolved.error().code << "\n";
        return ExitResolver;
    }
    ResolvedPane result = adaptFit ? resolved->adaptingViewportFit(*adaptFit == "cover") : *resolved;
    c.out << (showAccessors ? accessors(result) : result.raw).encode() << "\n";
    return ExitOK;
}

}

}

LUMORA_COMMAND_GROUP("resolve",
    "resolve [--pane FILE|-] [--device D] [--browser B] [...] [--accessors]   resolve a pane, print the document "
    "(exit 2 with the error code)",
    lumora::cli::run)
