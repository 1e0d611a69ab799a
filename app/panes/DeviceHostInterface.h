#pragma once

// What a pane's runtime and its board session need of the view that shows the pane: the device
// host, which hosts the runtime's web view in the drawn device. Kept free of the toolkit, so that
// the board session is built and tested without a display.

#include "core/boards/Pane.h"
#include "core/resolver/ResolvedPane.h"

namespace lumora {

class DeviceHostInterface {
public:
    virtual ~DeviceHostInterface() = default;

    // Applies a pane and its resolved geometry to the host, its chrome and its runtime.
    virtual void configure(const Pane& pane, const ResolvedPane& resolved) = 0;
    // The pane and the (page-adapted) resolved pane of the last configuration.
    virtual const Pane& pane() const = 0;
    virtual const ResolvedPane& resolved() const = 0;

    // Marks the host as needing layout; `layoutNow` lays its subtree out at once.
    virtual void setNeedsLayout() = 0;
    virtual void layoutNow() = 0;
    // The page image drawn over the page under the chrome shows nothing.
    virtual void clearUnderlay() = 0;
    // Whether the host is shown in a window.
    virtual bool inWindow() const = 0;
};

}
