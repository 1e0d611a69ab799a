// The chrome bars of one toolbar state and the page area they leave.
#include "core/resolver/Resolver.h"

#include <cmath>

namespace lumora {

namespace {

// Every refusal in bar resolution uses this single error kind.
ResolverError invalid()
{
    return ResolverError(ResolverError::invalidCombination);
}

// Anything that is not an object becomes {}, so that with() can be chained on the result without a
// type check.
JSON objectOrEmpty(const JSON& value)
{
    return value.isObject() ? value : JSON::emptyObject();
}

// A bar record under construction: the members of its description, then the ones set here.
class BarBuilder {
public:
    // Copies the description's members in their order. set() replaces a value where it stands, so
    // recorded keys keep their position and new keys are added at the end.
    explicit BarBuilder(const JSON& description)
    {
        for (auto& [key, value] : description.object())
            m_members.emplace_back(key, value);
    }

    // A linear search. A missing key yields the shared null JSON, so callers test exists() instead
    // of handling absence.
    const JSON& operator[](std::string_view key) const
    {
        for (auto& [name, value] : m_members) {
            if (name == key)
                return value;
        }
        return JSON::null();
    }
    void set(std::string_view key, JSON value)
    {
        for (auto& [name, existing] : m_members) {
            if (name == key) {
                existing = std::move(value);
                return;
            }
        }
        m_members.emplace_back(std::string(key), std::move(value));
    }
    void remove(std::string_view key)
    {
        // Erases every entry with that key, not just the first.
        std::erase_if(m_members, [&](auto& entry) { return entry.first == key; });
    }
    // Moves the members out, so the builder is empty afterwards and must not be built twice.
    JSON build() { return JSON(std::move(m_members)); }

private:
    JSON::Object m_members;
};

// Desktop menu bars and taskbars are always opaque and carry the desktop system record's source.
JSON menuOrTaskbar(const char* kind, const JSON& height, const JSON& desktopSystem)
{
    return JSON { { "kind", kind }, { "height", height }, { "opaque", true }, { "source", desktopSystem["source"] } };
}

// Android draws its status and navigation bars with the page's colours; glyphs get a
// contrasting paint instead of the colour captured from one screenshot.
JSON contrastArtwork(const JSON& artwork)
{
    // Shapes that are not objects or have no glyphPaint pass through untouched. For example,
    // glyphPaint {fillRGB:[255,255,255]} becomes {fillRGB:[0,0,0], capturedFillRGB:[255,255,255],
    // colourPolicy:"contrast"}.
    JSON::Array shapes;
    for (auto& shape : artwork["shapes"].array()) {
        if (!shape.isObject() || !shape["glyphPaint"].exists()) {
            shapes.push_back(shape);
            continue;
        }
        const JSON& old = shape["glyphPaint"];
        JSON paint = objectOrEmpty(old);
        if (old["fillRGB"].exists())
            paint = paint.with("capturedFillRGB", old["fillRGB"]);
        paint = paint.with("fillRGB", JSON::array({ 0, 0, 0 })).with("colourPolicy", "contrast");
        shapes.push_back(shape.with("glyphPaint", paint));
    }
    return objectOrEmpty(artwork).with("shapes", JSON(std::move(shapes)));
}

}

// Numbers are taken as they are: 44 passes, while -1, NaN and infinity are refused. For
// "systemBars.nav", navigation mode "3-button" reads nav3Button and any other mode reads
// navGesture.
Expected<double, ResolverError> Resolver::barHeight(const JSON& height, const Insets& safeArea, const JSON& systemBars,
    const Pane& pane)
{
    if (height.isNumber()) {
        double value = height.number();
        if (!std::isfinite(value) || value < 0)
            return Unexpected(invalid());
        return value;
    }
    const std::string& reference = height.string();
    if (height.isString()) {
        if (reference == "safeArea.top")
            return safeArea.top;
        if (reference == "safeArea.right")
            return safeArea.right;
        if (reference == "safeArea.bottom")
            return safeArea.bottom;
        if (reference == "safeArea.left")
            return safeArea.left;
        if (reference == "systemBars.status")
            return systemBars["status"].number();
        if (reference == "systemBars.nav")
            return systemBars[pane.navigationMode == "3-button" ? "nav3Button" : "navGesture"].number();
    }
    return Unexpected(invalid());
}

Expected<JSON::Array, ResolverError> Resolver::barsForState(const BarRequest& request)
{
    const Pane& pane = *request.pane;
    const JSON& keyboardSource = request.profile["keyboardGeometry"];
    // Keyboard geometry replaces the state geometry only when the keyboard is open, has been
    // measured and has a record for this state. Otherwise the state geometry is used, and a state
    // missing from it refuses the whole request.
    bool useKeyboardGeometry = request.keyboardOpen && !request.keyboardUnmeasured && keyboardSource[request.state].exists();
    const JSON& stateRecord = (useKeyboardGeometry ? keyboardSource : request.stateGeometry)[request.state];
    if (!stateRecord.exists())
        return Unexpected(invalid());

    bool android = request.device["os"].string() == "android";
    const JSON& navigation = request.systemNavigation;
    bool rightHandNavigation = navigation["placement"].string() == "right";
    const JSON& desktop = request.desktopSystem;
    double screenHeight = request.screen["h"].number();

    JSON::Array result;
    // Top is handled before bottom, so the result lists every top bar and then every bottom bar.
    for (std::string_view edge : { "top", "bottom" }) {
        JSON::Array descriptions = stateRecord[edge].array();
        // The menu bar is put first so that it sits at y 0, and the taskbar last so that it ends
        // at the screen's bottom. Each is added only when its height is a positive number.
        if (edge == "top" && desktop["menuBarHeight"].isNumber() && desktop["menuBarHeight"].number() > 0)
            descriptions.insert(descriptions.begin(), menuOrTaskbar("menu-bar", desktop["menuBarHeight"], desktop));
        if (edge == "bottom" && desktop["taskbarHeight"].isNumber() && desktop["taskbarHeight"].number() > 0)
            descriptions.push_back(menuOrTaskbar("taskbar", desktop["taskbarHeight"], desktop));

        std::vector<BarBuilder> bars;
        for (auto& description : descriptions) {
            BarBuilder bar(description);
            bar.set("edge", edge);
            // One unresolvable height refuses the whole state rather than dropping that bar.
            auto height = barHeight(bar["height"], request.safeArea, request.systemBars, pane);
            if (!height)
                return Unexpected(height.error());
            bar.set("height", *height);
            bar.set("tint", bar["tint"].exists() ? bar["tint"] : JSON("default"));
            const JSON& overlay = bar["overlay"];
            // "edge-to-edge" overlays only in gesture navigation. Any other overlay value is read
            // as a boolean.
            bool overlays = overlay.isString() && overlay.string() == "edge-to-edge"
                ? pane.navigationMode == "gesture"
                : overlay.boolean();
            bar.set("overlay", overlays);

            const std::string& kind = description["kind"].string();
            // Any kind containing "floating" gets insets that default to 0 unless they are
            // numbers. Its radius is half of visualHeight, or else half the resolved height: a
            // 56-high bar with no visualHeight gets radius 28. insetTop is copied only when the
            // description has one.
            if (kind.find("floating") != std::string::npos) {
                JSON floating = objectOrEmpty(description["floating"]);
                const JSON& inset = description["inset"];
                if (!floating["insetSide"].exists())
                    floating = floating.with("insetSide", inset["side"].isNumber() ? inset["side"] : JSON(0));
                if (!floating["insetBottom"].exists())
                    floating = floating.with("insetBottom", inset["bottom"].isNumber() ? inset["bottom"] : JSON(0));
                const JSON& visualHeight = description["visualHeight"];
                floating = floating.with("radius", (visualHeight.exists() ? visualHeight.number() : *height) / 2);
                if (!floating["insetTop"].exists() && inset["top"].exists())
                    floating = floating.with("insetTop", inset["top"]);
                bar.set("floating", floating);
            }

            // On Android the status and navigation bars drop their captured fill and take the
            // browser's default paint. For the nav bar, paintPolicy is then overwritten by the
            // navigation paint's fillPolicy.
            if (android) {
                if (kind == "status" || kind == "nav") {
                    bar.remove("fillRGB");
                    bar.remove("fillRGBSource");
                    bar.set("tint", "default");
                    bar.set("paintPolicy", "browser-default");
                    if (kind == "status")
                        bar.set("defaultFill", "toolbar");
                    if (kind == "nav") {
                        bar.set("paintPolicy", request.navigationPaint["fillPolicy"]);
                        bar.set("navigationPaint", request.navigationPaint);
                    }
                }
                // On Android, artwork on any bar gets contrasting glyphs, not only the artwork on
                // status or nav bars.
                if (bar["artwork"].exists())
                    bar.set("artwork", contrastArtwork(bar["artwork"]));
                if (kind == "status" && request.systemBars["style"].exists())
                    bar.set("statusStyle", request.systemBars["style"]);
            }
            bars.push_back(std::move(bar));
        }

        // With a system navigation record, the bottom edge always has a nav bar. If none was
        // described, a 0-high one is added, and the loop below then sizes it.
        if (navigation.exists()) {
            if (edge == "bottom") {
                bool hasNavigationBar = false;
                for (auto& bar : bars)
                    hasNavigationBar = hasNavigationBar || bar["kind"].string() == "nav";
                if (!hasNavigationBar)
                    bars.emplace_back(JSON { { "kind", "nav" }, { "height", 0 }, { "edge", "bottom" }, { "overlay", false },
                        { "opaque", true }, { "tint", "default" }, { "y", 0 } });
                for (auto& bar : bars) {
                    if (bar["kind"].string() != "nav")
                        continue;
                    // A navigation bar beside the page takes no height; below the page it is as
                    // thick as the record says, and like every other bar height that must be
                    // known: a record without one is refused rather than drawn 0 high.
                    double thickness = 0;
                    if (!rightHandNavigation) {
                        auto resolved = barHeight(navigation["thickness"], request.safeArea, request.systemBars, pane);
                        if (!resolved)
                            return Unexpected(resolved.error());
                        thickness = *resolved;
                    }
                    bar.set("height", thickness);
                    bar.set("overlay", false);
                    bar.set("opaque", true);
                    bar.set("navigation", navigation);
                    bar.set("paintPolicy", navigation["fillPolicy"]);
                }
            }
            // With right-hand navigation, every bar other than nav takes the first element of the
            // navigation rect as its width, or 0 when the rect is empty.
            if (rightHandNavigation) {
                const JSON::Array& rect = navigation["rect"].array();
                JSON width = rect.empty() ? JSON(0) : rect.front();
                for (auto& bar : bars) {
                    if (bar["kind"].string() != "nav")
                        bar.set("width", width);
                }
            }
        }

        // Top bars stack downward from 0, and bottom bars stack so that the last one ends at the
        // screen height. With screen h 800 and bottom bars 50 and 34, the total is 84, so their ys
        // are 716 and 766. Overlay bars count in this stacking.
        double y = 0;
        if (edge == "bottom") {
            double total = 0;
            for (auto& bar : bars)
                total += bar["height"].number();
            y = screenHeight - total;
        }
        for (auto& bar : bars) {
            bar.set("y", y);
            y += bar["height"].number();
            result.push_back(bar.build());
        }
    }
    return result;
}

// Only an overlay that is the boolean true gives up its room; any other overlay value subtracts
// the bar's height. With h 800, a 47 non-overlay top bar and a 34 overlay bottom bar, h is 753.
// Negative results are clamped to 0.
JSON Resolver::pageViewportForBars(const JSON::Array& bars, double width, const JSON& screen)
{
    double height = screen["h"].number();
    for (auto& bar : bars) {
        if (!(bar["overlay"].isBool() && bar["overlay"].boolean()))
            height -= bar["height"].number();
    }
    return JSON { { "w", width }, { "h", height < 0 ? 0 : height } };
}

}
