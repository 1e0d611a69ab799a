#pragma once

// The strip capture's page, as a live web view: scripts run in the main frame's default world,
// snapshots of the visible viewport come as ARGB32 surfaces, and sleeps are GLib timeouts on
// the main loop. A scroll settles on the page's next animation frame rather than on a fixed
// wait (a page that draws no frames, hidden, settles after 100 ms). The panes' live underlay and
// the provider program both use it.

#include "chrome/composition/ChromeUnderlayCapture.h"
#include "web/GRef.h"

#include <webkit/webkit.h>

namespace lumora {

class WebViewUnderlayPage final : public UnderlayPage {
public:
    explicit WebViewUnderlayPage(WebKitWebView* view)
        : m_view(view)
    {
    }

    void evaluate(const std::string& script, std::function<void(Expected<JSON, std::string>)> done) override;
    void snapshot(double width, double scale, std::function<void(Expected<NativeChromeCapture::Image, std::string>)> done) override;
    // A cancellation shows at the end of the wait: the waits are 40 ms.
    void sleep(unsigned milliseconds, std::shared_ptr<const bool> cancelled, std::function<void()> done) override;
    void settle(std::shared_ptr<const bool> cancelled, std::function<void()> done) override;

    static constexpr unsigned settleLimitMilliseconds = 100;

private:
    GRef<WebKitWebView> m_view;
};

}
