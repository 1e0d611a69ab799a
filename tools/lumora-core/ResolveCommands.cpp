// lumora-core resolve: one pane through the resolver.
#include "core/resolver/Resolver.h"
#include "tools/common/PaneOptions.h"
#include "tools/lumora-core/CatalogueSource.h"
#include "tools/lumora-core/Command.h"

#include <ostream>

namespace lumora::cli {

namespace {

constexpr std::string_view usage =
    "usage: lumora-core resolve [--pane JSON|@FILE|-] [--device D] [--browser B] [--version V] [--layout L]\n"
    "         [--posture P] [--orientation O] [--os V] [--theme T] [--navigation M] [--keyboard] [--collapsed]\n"
    "         [--tab-count N] [--keyboard-height N] [--viewport-fit V] [--interactive-widget V]\n"
    "         [--scroll-y N] [--adapt-fit cover|auto] [--accessors] [--catalogue FILE] [--resources DIR]\n";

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
    auto request = readPaneOptions(c.args, *catalogue, c.in);
    if (!request) {
        c.err << request.error().message << "\n";
        if (request.error().exitCode == ExitUsage)
            c.err << usage;
        return request.error().exitCode;
    }
    const Pane& pane = request->pane;
    bool showAccessors = c.args.flag("--accessors");
    if (!c.args.rest().empty()) {
        c.args.rejectRest(c.err);
        c.err << usage;
        return ExitUsage;
    }

    auto resolved = Resolver::resolve(pane, *catalogue, request->scrollY);
    if (!resolved) {
        c.out << JSON { { "error", resolved.error().toJSON() } }.encode() << "\n";
        c.err << "lumora-core: the resolver refused the pane: " << resolved.error().code << "\n";
        return ExitResolver;
    }
    ResolvedPane result = request->adaptFitCover ? resolved->adaptingViewportFit(*request->adaptFitCover) : *resolved;
    c.out << (showAccessors ? accessors(result) : result.raw).encode() << "\n";
    return ExitOK;
}

}

}

LUMORA_COMMAND_GROUP("resolve",
    "resolve [--pane FILE|-] [--device D] [--browser B] [...] [--accessors]   resolve a pane, print the document "
    "(exit 2 with the error code)",
    lumora::cli::run)
