/*
 * Wraps a WebKit view in a GTK box whose capture-phase click, key and scroll controllers report
 * the user's input through the hook members before the page handles it. Each scroll event goes
 * through take(): it is handed to routeScroll when that hook is set, and otherwise to
 * holdScrollEvent(). holdScrollEvent() queues events while prepareForScroll's restore is pending,
 * then replayScrollEvents() runs their hooks and sends one scrollBy of the summed distance.
 * Delayed timers and completions capture a weak pointer to the m_self cell, which the destructor
 * sets to null, so a callback that fires late does nothing.
 */
#include "app/panes/TrackedWebView.h"

#include "core/linking/PageBridge.h"

#include <cmath>

namespace lumora {

double TrackedWebView::wheelStep(double visibleLength)
{
    // For example, a visible length of 1000 gives a step of 100; a zero or negative length gives
    // 0.
    return visibleLength > 0 ? std::pow(visibleLength, 2.0 / 3.0) : 0;
}

bool ScrollEvent::active() const
{
    auto going = [](Phase phase) { return phase == Phase::Began || phase == Phase::Changed; };
    return going(phase) || going(momentumPhase);
}

TrackedWebView::TrackedWebView(WebKitWebView* view)
    : m_view(view)
    , m_self(std::make_shared<TrackedWebView*>(this))
{
    // The sunk reference means this object owns the container even after a host removes it from
    // its parent; the destructor releases it.
    m_container = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    g_object_ref_sink(m_container);
    gtk_widget_set_hexpand(GTK_WIDGET(m_view), TRUE);
    gtk_widget_set_vexpand(GTK_WIDGET(m_view), TRUE);
    gtk_box_append(GTK_BOX(m_container), GTK_WIDGET(m_view));

    GtkGesture* click = gtk_gesture_click_new();
    // Button 0 makes the gesture react to presses of any mouse button.
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), 0);
    // Capture phase lets the container see each event before the web view inside it does.
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(click), GTK_PHASE_CAPTURE);
    g_signal_connect(click, "pressed", G_CALLBACK(pressed), this);
    gtk_widget_add_controller(m_container, GTK_EVENT_CONTROLLER(click));

    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect(keys, "key-pressed", G_CALLBACK(keyPressed), this);
    gtk_widget_add_controller(m_container, keys);

    GtkEventController* wheel = gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_BOTH_AXES);
    gtk_event_controller_set_propagation_phase(wheel, GTK_PHASE_CAPTURE);
    g_signal_connect(wheel, "scroll", G_CALLBACK(scrolled), this);
    g_signal_connect(wheel, "scroll-begin", G_CALLBACK(scrollBegan), this);
    g_signal_connect(wheel, "scroll-end", G_CALLBACK(scrollEnded), this);
    gtk_widget_add_controller(m_container, wheel);
}

TrackedWebView::~TrackedWebView()
{
    *m_self = nullptr;
    // The controllers call back into this object: they go with it, even while a host still
    // shows the container.
    GListModel* controllers = gtk_widget_observe_controllers(m_container);
    std::vector<GtkEventController*> owned;
    // The controllers are copied out first, because the observed list model is live and removing
    // controllers while walking it would shift its indices; each item returned here holds a
    // reference, which is released after removal.
    for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
        auto* controller = GTK_EVENT_CONTROLLER(g_list_model_get_item(controllers, i));
        owned.push_back(controller);
    }
    g_object_unref(controllers);
    for (auto* controller : owned) {
        gtk_widget_remove_controller(m_container, controller);
        g_object_unref(controller);
    }
    g_object_unref(m_container);
}

void TrackedWebView::runHooks(const ScrollEvent& event)
{
    // Events carrying an inertia phase do not count as user interaction.
    if (event.momentumPhase == ScrollEvent::Phase::None && onInteraction)
        onInteraction();
    reportScrollActivity(event);
}

void TrackedWebView::reportScrollActivity(const ScrollEvent& event)
{
    bool active = event.active();
    // Each event cancels the pending end; a wheel notch starts a new one. Notches at 0 and 100 ms
    // report false at 250 ms, while a touchpad Ended event reports false at once through active().
    m_wheelActivityEnd.cancel();
    if (active && event.wheelSteps) {
        std::weak_ptr<TrackedWebView*> self = m_self;
        m_wheelActivityEnd = MainLoopTask::after(wheelActivityMilliseconds, [self] {
            if (auto alive = self.lock(); alive && *alive && (*alive)->onScrollActivity)
                (*alive)->onScrollActivity(false);
        });
    }
    if (onScrollActivity)
        onScrollActivity(active);
}

bool TrackedWebView::holdScrollEvent(const ScrollEvent& event)
{
    // The event is queued even when it is about to be released at once, so that every path runs
    // hooks from the same queue.
    m_pendingScrollEvents.push_back(event);
    // While a restore is under way, later events only join the queue.
    if (m_waitingForScrollRestore)
        return true;
    m_waitingForScrollRestore = true;
    if (prepareForScroll) {
        std::weak_ptr<TrackedWebView*> self = m_self;
        bool later = prepareForScroll([self] {
            if (auto alive = self.lock(); alive && *alive)
                (*alive)->replayScrollEvents();
        });
        if (later) {
            // When the hook answers later, the timer replays the held events after 500 ms even if
            // the completion never comes.
            m_restoreWaitLimit = MainLoopTask::after(restoreWaitLimitMilliseconds, [self] {
                if (auto alive = self.lock(); alive && *alive)
                    (*alive)->releaseHeldScrollEvents();
            });
            return true;
        }
    }
    // Nothing to wait for: the event's hooks run now and the event itself goes on to the page.
    m_waitingForScrollRestore = false;
    // On this path the queue holds only the event just pushed; returning false lets it reach the
    // page.
    auto events = std::exchange(m_pendingScrollEvents, {});
    for (const auto& held : events)
        runHooks(held);
    return false;
}

void TrackedWebView::releaseHeldScrollEvents()
{
    if (m_waitingForScrollRestore)
        replayScrollEvents();
}

void TrackedWebView::replayScrollEvents()
{
    // Cancelling the limit stops the timer from replaying a queue that a later restore may be
    // filling.
    m_restoreWaitLimit.cancel();
    m_waitingForScrollRestore = false;
    auto events = std::exchange(m_pendingScrollEvents, {});
    double dx = 0;
    double dy = 0;
    double stepX = wheelStep(gtk_widget_get_width(GTK_WIDGET(m_view)));
    double stepY = wheelStep(gtk_widget_get_height(GTK_WIDGET(m_view)));
    for (const auto& event : events) {
        runHooks(event);
        // Wheel deltas count notches and are scaled by the current view size, while touchpad
        // deltas are already pixels. For example, two notches of dy 1 on a view 1000 high give dy
        // 200.
        dx += event.dx * (event.wheelSteps ? stepX : 1);
        dy += event.dy * (event.wheelSteps ? stepY : 1);
    }
    // Began and Ended events carry no distance, so a queue made only of them runs hooks but
    // scrolls nothing.
    if (dx == 0 && dy == 0)
        return;
    std::string script = "window.scrollBy(" + PageBridge::scriptNumber(dx) + "," + PageBridge::scriptNumber(dy) + ")";
    webkit_web_view_evaluate_javascript(m_view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void TrackedWebView::pressed(GtkGestureClick*, int, double, double, gpointer data)
{
    auto* self = static_cast<TrackedWebView*>(data);
    if (self->onInteraction)
        self->onInteraction();
}

gboolean TrackedWebView::keyPressed(GtkEventControllerKey*, guint, guint, GdkModifierType, gpointer data)
{
    auto* self = static_cast<TrackedWebView*>(data);
    if (self->onInteraction)
        self->onInteraction();
    if (self->onNavigationIntent)
        self->onNavigationIntent();
    // Returning FALSE lets the key go on to the page.
    return FALSE;
}

bool TrackedWebView::take(const ScrollEvent& event)
{
    if (routeScroll)
        return routeScroll(event);
    // holdScrollEvent answers true for "held", so the result is inverted to give take()'s meaning
    // of "may reach the page".
    return !holdScrollEvent(event);
}

gboolean TrackedWebView::scrolled(GtkEventControllerScroll* controller, double dx, double dy, gpointer data)
{
    ScrollEvent event;
    event.dx = dx;
    event.dy = dy;
    event.wheelSteps = gtk_event_controller_scroll_get_unit(controller) == GDK_SCROLL_UNIT_WHEEL;
    // Every event but the touchpad's stop event (which comes as scroll-end) keeps scrolling.
    event.phase = ScrollEvent::Phase::Changed;
    // A GTK scroll handler returns TRUE to stop the event, so an event that may not reach the page
    // is stopped here.
    return static_cast<TrackedWebView*>(data)->take(event) ? FALSE : TRUE;
}

void TrackedWebView::scrollBegan(GtkEventControllerScroll*, gpointer data)
{
    ScrollEvent event;
    event.phase = ScrollEvent::Phase::Began;
    // scroll-begin and scroll-end cannot stop anything, so take()'s answer is not used.
    static_cast<TrackedWebView*>(data)->take(event);
}

void TrackedWebView::scrollEnded(GtkEventControllerScroll*, gpointer data)
{
    ScrollEvent event;
    event.phase = ScrollEvent::Phase::Ended;
    static_cast<TrackedWebView*>(data)->take(event);
}

}
