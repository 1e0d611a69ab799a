#pragma once

// The tool's stand-in for a pane's device host: it shows the runtime's web view at the pane's
// layout size, scaled into the pane's current viewport (and by the window's display scale), and
// configures the runtime as a device host does: with the resolved pane adapted to the live page
// first, then a layout of the web view (which keeps the page's scroll place across a size
// change). No chrome is drawn.

#include "app/panes/DeviceHostInterface.h"
#include "app/panes/PaneRuntime.h"

#include <gtk/gtk.h>

#include <memory>

namespace lumora::panehost {

class HostStandIn final : public DeviceHostInterface, public std::enable_shared_from_this<HostStandIn> {
public:
    // Configures the runtime once, outside any window, as a new host does.
    static std::shared_ptr<HostStandIn> create(std::shared_ptr<PaneRuntime> runtime, const Pane& pane,
        const ResolvedPane& resolved, double displayScale);
    ~HostStandIn() override;

    GtkWidget* widget() const { return m_viewport; }
    PaneRuntime& runtime() const { return *m_runtime; }
    // The size the stand-in takes in the window at its display scale.
    static std::pair<int, int> displaySize(const ResolvedPane& resolved, double displayScale);

    void configure(const Pane& pane, const ResolvedPane& resolved) override;
    const Pane& pane() const override { return m_pane; }
    const ResolvedPane& resolved() const override { return m_resolved; }
    void setNeedsLayout() override;
    void layoutNow() override { setNeedsLayout(); }
    void clearUnderlay() override { }
    bool inWindow() const override;

    struct Private { };
    HostStandIn(Private, std::shared_ptr<PaneRuntime> runtime, const Pane& pane, const ResolvedPane& resolved, double displayScale);

private:
    void enteredWindow();

    std::shared_ptr<PaneRuntime> m_runtime;
    Pane m_pane;
    ResolvedPane m_resolved;
    double m_displayScale = 1;
    GtkWidget* m_viewport = nullptr;
    gulong m_mapHandler = 0;
};

}
