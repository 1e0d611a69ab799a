#pragma once

// TrackedWebView: the web view of every pane. Beyond a plain web view it reports the user's
// physical input (mouse press, key press, wheel and touchpad scrolling) to its runtime through
// hooks, before the page sees it, so that the pane can take the lead of linked scrolling and
// navigation; it holds wheel events back while the runtime puts the page's scroll position back
// after a capture took it over, and replays them once the page is in place; and it keeps the
// simulated device's safe area.
//
// GTK delivers input to the web view through its ancestors first: the click, key and scroll
// controllers sit in the capture phase on a container that holds the web view, and only the
// scroll controller ever stops an event. GTK cannot inject an event again, so held wheel events
// replay as one scrollBy of their summed distance. The engine has no safe-area insets to set:
// the page learns the safe area from the emulation scripts, and `simulatedSafeArea` is kept for
// the device host and the readouts.

#include "app/panes/MainLoopTask.h"
#include "core/resolver/Geometry.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <vector>

namespace lumora {

// One wheel or touchpad event as the pane handles it.
//
// GDK has no momentum phase (the engine's own kinetic scrolling never reaches the pane), so every
// event is the user's own: a wheel notch or touchpad motion is `Changed`, the touchpad's stop
// event `Ended`.
struct ScrollEvent {
    enum class Phase { None, Began, Changed, Ended, Cancelled };
    double dx = 0;
    double dy = 0;
    bool wheelSteps = false;            // deltas count wheel notches, not pixels
    Phase phase = Phase::None;          // the user's own gesture
    Phase momentumPhase = Phase::None;  // inertia after the gesture

    // A gesture or its inertia is under way (begun or changing, not ended or cancelled).
    bool active() const;
};

class TrackedWebView {
public:
    // Takes `view`, newly made and not yet in any widget, into a container of its own.
    explicit TrackedWebView(WebKitWebView* view);
    ~TrackedWebView();
    TrackedWebView(const TrackedWebView&) = delete;
    TrackedWebView& operator=(const TrackedWebView&) = delete;

    WebKitWebView* view() const { return m_view; }
    // The widget a host places: the container that holds the web view and its input controllers.
    GtkWidget* widget() const { return m_container; }

    // Hooks; each may be empty.
    std::function<void()> onInteraction;
    std::function<void()> onNavigationIntent;
    std::function<void(bool)> onScrollActivity;
    // Asked before held wheel events reach the page: true means the hook calls the completion
    // later and the events wait for it.
    std::function<bool(std::function<void()>)> prepareForScroll;
    // The runtime's wheel routing, asked first about every wheel and touchpad event that reaches
    // the view (so every event it sees lies inside the view): true lets the event on to the page,
    // false swallows it. Without it the view runs its scroll queue by itself.
    std::function<bool(const ScrollEvent&)> routeScroll;

    bool waitingForScrollRestore() const { return m_waitingForScrollRestore; }
    const std::vector<ScrollEvent>& pendingScrollEvents() const { return m_pendingScrollEvents; }

    // The safe area the pane's device has; what the view reports as its safe-area insets.
    Insets simulatedSafeArea;
    const Insets& safeAreaInsets() const { return simulatedSafeArea; }

    // The scroll queue: true when the event is held back (the page must not see it now), false
    // when its hooks have run and it may reach the page at once.
    bool holdScrollEvent(const ScrollEvent& event);
    // Replays what is held: the hooks of each event in arrival order, then one scroll of the
    // summed distance.
    void replayScrollEvents();
    // Replays what is held now, if anything is: the runtime gives up waiting when a new page
    // starts loading or the web process ended.
    void releaseHeldScrollEvents();
    // Tells `onScrollActivity` whether the event's scrolling goes on. Wheel notches have no end
    // of their own: their activity ends `wheelActivityMilliseconds` after the last notch.
    void reportScrollActivity(const ScrollEvent& event);

    // A page that never answers the restore must not keep the pane from scrolling: held events
    // replay after this long at the latest.
    static constexpr unsigned restoreWaitLimitMilliseconds = 500;
    static constexpr unsigned wheelActivityMilliseconds = 150;

    // The distance one wheel notch scrolls in the engine, as in GTK's own scrolled views: the
    // visible length to the power 2/3.
    static double wheelStep(double visibleLength);

private:
    void runHooks(const ScrollEvent& event);
    // An event from the view's controller, through the routing when there is one: true when it
    // may reach the page now.
    bool take(const ScrollEvent& event);

    static void pressed(GtkGestureClick*, int, double, double, gpointer);
    static gboolean keyPressed(GtkEventControllerKey*, guint, guint, GdkModifierType, gpointer);
    static gboolean scrolled(GtkEventControllerScroll*, double, double, gpointer);
    static void scrollBegan(GtkEventControllerScroll*, gpointer);
    static void scrollEnded(GtkEventControllerScroll*, gpointer);

    WebKitWebView* m_view = nullptr;
    GtkWidget* m_container = nullptr;
    bool m_waitingForScrollRestore = false;
    std::vector<ScrollEvent> m_pendingScrollEvents;
    MainLoopTask m_restoreWaitLimit;
    MainLoopTask m_wheelActivityEnd;
    // Replay completions handed out earlier find the view gone through this.
    std::shared_ptr<TrackedWebView*> m_self;
};

}
