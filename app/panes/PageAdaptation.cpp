#include "app/panes/PageAdaptation.h"

#include "core/linking/PageBridge.h"
#include "core/resolver/Resolver.h"

#include <cmath>

namespace lumora {

namespace {

std::optional<ResolvedPane> resolved(const Pane& pane, const Catalogue& catalogue, double scrollY)
{
    auto result = Resolver::resolve(pane, catalogue, scrollY);
    if (!result)
        return std::nullopt;
    return std::move(*result);
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// `word` (lower case) at `at` in `text`, in any case.
bool wordAt(std::string_view text, std::size_t at, std::string_view word)
{
    if (text.size() - at < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (lower(text[at + i]) != word[i])
            return false;
    }
    return true;
}

// The catalogue's keyboard is a shortcut bar: a hardware keyboard is attached, or it is too low
// to be a software keyboard.
bool isShortcutBar(const JSON& keyboard)
{
    if (keyboard["presentation"].string() == "hardware-keyboard-attached")
        return true;
    const JSON& height = keyboard["height"];
    return height.isNumber() && height.number() > 0 && height.number() < PageAdaptation::softwareKeyboardMinimumHeight;
}

}

bool PageAdaptation::asksForCover(std::string_view meta)
{
    static constexpr std::string_view key = "viewport-fit";
    static constexpr std::string_view value = "cover";
    for (std::size_t start = 0; start < meta.size(); ++start) {
        if (!wordAt(meta, start, key))
            continue;
        std::size_t at = start + key.size();
        while (at < meta.size() && isBlank(meta[at]))
            ++at;
        if (at >= meta.size() || meta[at] != '=')
            continue;
        ++at;
        while (at < meta.size() && isBlank(meta[at]))
            ++at;
        if (wordAt(meta, at, value))
            return true;
    }
    return false;
}

bool PageAdaptation::dependsOnScroll(const ResolvedPane& resolved)
{
    return resolved.behaviour()["safeAreaByScrollState"].exists();
}

ResolvedPane PageAdaptation::adapt(const Pane& pane, const ResolvedPane& original, const Catalogue* catalogue, const Page& page)
{
    ResolvedPane working = original;
    double y = page.scrollY;

    if (catalogue) {
        // The safe area of the page's scroll state.
        if (dependsOnScroll(working)) {
            if (auto result = resolved(pane, *catalogue, y))
                working = std::move(*result);
        }

        // The interactive-widget mode the page's viewport meta asks for, where the browser
        // honours it and the pane does not set one itself.
        const JSON& honoured = working.behaviour()["viewportMeta"]["interactiveWidget"];
        if (!pane.interactiveWidget && honoured.isBool() && honoured.boolean()) {
            auto meta = page.viewportMeta ? std::optional<std::string_view>(*page.viewportMeta) : std::nullopt;
            if (auto mode = PageBridge::interactiveWidget(meta)) {
                Pane asked = pane;
                asked.interactiveWidget = *mode;
                if (auto result = resolved(asked, *catalogue, y))
                    working = std::move(*result);
            }
        }

        // An iPad keyboard known only as a shortcut bar is shown at the software keyboard height
        // of the compact layout, marked as inferred.
        if (pane.keyboardOpen && pane.deviceId.starts_with("ipad") && !pane.keyboardHeightOverride
            && isShortcutBar(working.keyboard())) {
            Pane compact = pane;
            compact.layoutId = "compact";
            compact.tabCount.reset();
            auto compactResult = resolved(compact, *catalogue, y);
            const JSON& height = compactResult ? compactResult->keyboard()["height"] : JSON::null();
            if (height.isNumber() && std::isfinite(height.number()) && height.number() >= softwareKeyboardMinimumHeight) {
                Pane overridden = pane;
                overridden.keyboardHeightOverride = height.number();
                if (auto result = resolved(overridden, *catalogue, y))
                    working = std::move(*result);
                JSON keyboard = working.keyboard().merged(JSON {
                    { "presentation", "software-keyboard" },
                    { "measurementStatus", "inferred" },
                });
                working.raw = working.raw.with("keyboard", std::move(keyboard));
            }
        }
    }

    // The page's viewport fit, once it has told it and unless the pane sets its own.
    if (page.hasViewportMetaReport && !pane.viewportFit) {
        bool cover = page.viewportMeta && asksForCover(*page.viewportMeta);
        return working.adaptingViewportFit(cover);
    }
    if (working.raw["viewport"]["insetX"].exists())
        return working.adaptingViewportFit(true);
    return working;
}

}
