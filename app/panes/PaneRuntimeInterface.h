#pragma once

// What a board session asks of one pane's live runtime. The runtime itself is a toolkit and web
// engine object (PaneRuntime); the session sees it only through this interface, so that the
// session is built and tested without either.

#include "core/base/UUID.h"
#include "core/boards/Pane.h"
#include "core/linking/ToolbarMachine.h"
#include "core/resolver/ResolvedPane.h"

#include <memory>
#include <optional>
#include <string>

namespace lumora {

class DeviceHostInterface;

class PaneRuntimeInterface {
public:
    virtual ~PaneRuntimeInterface() = default;

    virtual const UUID& id() const = 0;

    // Brings the web view and its page in line with the pane and its resolved geometry; loads the
    // pane's address when it differs from the current one.
    virtual void configure(const Pane& pane, const ResolvedPane& resolved) = 0;
    // The one way to ask the pane to show an address; refusals end in the pane's error.
    virtual void load(const std::string& address) = 0;
    virtual void reload() = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    // Teardown; terminal and idempotent.
    virtual void stop() = 0;

    // Tells the page whether the pane takes part in linked scrolling.
    virtual void applyLinking() = 0;
    // Applies another pane's scroll progress (each 0…1) to the page.
    virtual void applyScroll(double progressY, double progressX, std::optional<double> leaderEventAt, bool preserveProgress) = 0;
    // Animates the drawn toolbar towards the machine's pending state.
    virtual void beginToolbarTransition(bool recordState) = 0;

    // The address the pane shows or loads.
    virtual const std::string& currentURL() const = 0;
    virtual bool notInSync() const = 0;
    virtual void setNotInSync(bool notInSync) = 0;
    // The pane's toolbar machine, once a configuration with a user agent made one.
    virtual ToolbarMachine* toolbarMachine() = 0;
    // Whether the pane as last configured has its software keyboard open.
    virtual bool keyboardOpen() const = 0;

    // The device host that shows the web view, while there is one.
    virtual std::shared_ptr<DeviceHostInterface> deviceHost() const = 0;
    // Sizes the web view before any host shows it (runtimes created up front).
    virtual void setViewSize(double width, double height) = 0;
};

}
