#pragma once

// PageBridge: the page scripts every pane injects and the protocol they speak with the
// application, plus two readers of the viewport meta content.
//
// Protocol in short. Page scripts post plain objects with a text `type` ("leader",
// "navigationIntent", "scroll", "probe", "error", "editableFocus", "viewportMeta") to the
// script-message handler `messageHandlerName`. That handler is registered in the script world
// `scriptWorldName`, out of reach of the page's own scripts: the page scripts (which run in the
// page's world, where they must see and adjust what the page sees) hand each message over as a
// "__lmMessage" event carrying its JSON text, and `relayScript`, running in the application's
// world of every frame, posts it with the member `mainFrame` (true in the top frame) set where the
// page cannot forge it. The application accepts "editableFocus" from any frame and every other
// type only when `mainFrame` is true; the members of a message are still the page's word and are
// checked for type and range by the receiver. The application drives the page through
// `window.__lmNative` (scroll, preserveProgress, viewportSettled, releaseProgress, setLinked,
// probe, claim, motion), `window.__lmApplyEmulation`, `window.__lmSetOrientation` and
// `window.__lmSetColorScheme`, evaluated in the page's own world.
//
// Injection (what the application installs in a pane's user content manager):
//   relayScript          document start, all frames, world scriptWorldName
//   permissionScript     document start, all frames
//   colorSchemeScript    document start, all frames (before the bridge, whose probe reads it)
//   CaptureReadiness tracker + script   document start, main frame (one user script, tracker first)
//   viewportMetaScript   document end, main frame
//   editableFocusScript  document start, all frames
//   orientationScript    document start, all frames
//   emulationScript      document start, main frame (mobile panes)
//   mobileScrollbarScript document start, main frame (mobile panes)

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace lumora {

class PageBridge {
public:
    PageBridge() = delete;

    static constexpr std::string_view messageHandlerName = "lumora";
    static constexpr std::string_view scriptWorldName = "lumora";

    // The bridge with its probe; one immediately invoked function that does nothing when
    // `window.__lmNative` already exists.
    static std::string_view script();
    // The relay of page messages to the handler (see above).
    static std::string_view relayScript();

    static std::string_view editableFocusScript();
    static std::string_view viewportMetaScript();
    static std::string_view mobileScrollbarScript();
    static std::string_view permissionScript();

    // The interactive-widget value of a viewport meta content ("resizes-visual",
    // "resizes-content" or "overlays-content"), or nothing.
    static std::optional<std::string> interactiveWidget(std::optional<std::string_view> meta);
    // The layout width a mobile browser gives a page with this viewport meta content.
    static double mobileLayoutWidth(std::optional<std::string_view> meta, double deviceWidth, double fallback);

    // The lowest HTTP status that counts as an error response.
    static constexpr int httpErrorStatusMinimum = 400;

    // ---- Emulation, orientation and colour scheme ----

    // Insets by "top", "right", "bottom", "left"; units by "vh", "svh", "lvh", "dvh" (the length of
    // 100 of the unit), all in CSS pixels.
    using Values = std::map<std::string, double, std::less<>>;

    // {"insets":{"top":…,"right":…,"bottom":…,"left":…},"units":{…}} with numbers in their
    // shortest round-trip form and a ".0" on integral values, without white space.
    static std::string emulationArgument(const Values& insets, const Values& units);
    static std::string emulationScript(const Values& insets, const Values& units);
    // Changes the emulated values of a page where the emulation script runs; a no-op elsewhere.
    static std::string emulationCall(const Values& insets, const Values& units);

    // Makes `screen.orientation` report `type` and `angle`; installs `window.__lmSetOrientation`.
    static std::string orientationScript(std::string_view type, int angle);

    // The pane's colour scheme as the page sees it: `prefers-color-scheme` in media rules and
    // `matchMedia`, and the root's used `color-scheme`. A theme of "system" follows the engine;
    // "dark" is dark; anything else is light. Installs `window.__lmSetColorScheme`.
    static std::string colorSchemeScript(std::string_view theme);
    static std::string colorSchemeCall(std::string_view theme);

    // Text of a number as the page scripts get it: shortest round-trip form, ".0" on integral
    // values, 0.0 for values that are not finite.
    static std::string scriptNumber(double value);
    // A double-quoted script string literal of `text`.
    static std::string scriptString(std::string_view text);
};

}
