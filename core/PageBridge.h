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
//   readiness tracker + script   document start, main frame (one user script, tracker first)
//   viewportMetaScript   document end, main frame
//   editableFocusScript  document start, all frames
//   orientation / colour-scheme / emulation / mobile-scroll-bar scripts as the pane needs them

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
};

}
