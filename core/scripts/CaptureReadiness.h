#pragma once

// CaptureReadiness: the page scripts that tell a capture when a page has finished drawing.
//
// `bootstrap` (instrumented: also counts the page's timers, fetches and requests) or
// `passiveBootstrap` (touches no page function) is injected at document start into the main frame,
// in the same user script as and directly before the page bridge; it keeps
// `window.__lmCaptureReady` up to date. `status` and `content` are evaluated for their values: the
// readiness report (settled, changing, elapsed, loadingResources, pendingURLs, pendingNetwork,
// pendingTimers, then the content fields) and the content report alone (height, elements, text,
// textValue, textNodes, gainedText, gainedElements, pictureRequests).
//
// The texts are assembled once, on first use, and are the same on every later read.

#include <string_view>

namespace lumora {

class CaptureReadiness {
public:
    CaptureReadiness() = delete;

    static std::string_view bootstrap();
    static std::string_view passiveBootstrap();
    static std::string_view status();
    static std::string_view content();
};

}
