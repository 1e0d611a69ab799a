// The tracked web view with real input: XTest presses, keys and wheel notches sent to its own
// X window reach the hooks before the page, and held wheel events reach the page only when the
// runtime lets them go.
#include "app/panes/TrackedWebView.h"
#include "web/ScriptValue.h"

#include <gtest/gtest.h>

namespace {
// Named before Xlib's headers take the word None for themselves.
constexpr lumora::ScrollEvent::Phase noPhase = lumora::ScrollEvent::Phase::None;
}

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/x11/gdkx.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace lumora;

namespace {

// Waits for what a test expects; the bound only ends a wait that would otherwise hang, so it
// leaves a loaded machine all the time it needs.
bool spinUntil(const std::function<bool()>& done, int milliseconds = 60000)
{
    gint64 until = g_get_monotonic_time() + milliseconds * 1000;
    while (!done() && g_get_monotonic_time() < until)
        g_main_context_iteration(nullptr, FALSE), g_usleep(1000);
    return done();
}

void spinFor(int milliseconds)
{
    spinUntil([] { return false; }, milliseconds);
}

class TrackedWebViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_setenv("GDK_BACKEND", "x11", TRUE);
        ASSERT_TRUE(gtk_init_check()) << "no display";
        m_view = std::make_unique<TrackedWebView>(WEBKIT_WEB_VIEW(webkit_web_view_new()));
        m_view->onInteraction = [this] { m_hooks.push_back("interaction"); };
        m_view->onNavigationIntent = [this] { m_hooks.push_back("intent"); };
        m_view->onScrollActivity = [this](bool active) { m_hooks.push_back(active ? "active" : "idle"); };
        m_window = gtk_window_new();
        gtk_window_set_decorated(GTK_WINDOW(m_window), FALSE);
        gtk_window_set_default_size(GTK_WINDOW(m_window), 400, 400);
        gtk_window_set_child(GTK_WINDOW(m_window), m_view->widget());
        gtk_window_present(GTK_WINDOW(m_window));
        bool loaded = false;
        g_signal_connect(m_view->view(), "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
            if (event == WEBKIT_LOAD_FINISHED)
                *static_cast<bool*>(data) = true;
        }), &loaded);
        webkit_web_view_load_html(m_view->view(),
            "<!doctype html><body style='margin:0;height:5000px'><input id=field style='width:300px;height:40px'></body>",
            "http://127.0.0.1/");
        ASSERT_TRUE(spinUntil([&] { return loaded; }));
        m_display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
        ASSERT_TRUE(spinUntil([&] { return gtk_widget_get_mapped(m_window) && scrollY() == 0; }));
        // The engine takes wheel events once the page has been drawn.
        bool drawn = false;
        webkit_web_view_call_async_javascript_function(m_view->view(),
            "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true", -1, nullptr, nullptr,
            nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
                if (v)
                    g_object_unref(v);
                *static_cast<bool*>(data) = true;
            },
            &drawn);
        ASSERT_TRUE(spinUntil([&] { return drawn; }));
    }
    void TearDown() override
    {
        if (m_window)
            gtk_window_destroy(GTK_WINDOW(m_window));
        m_view.reset();
    }

    double scrollY()
    {
        std::optional<double> value;
        webkit_web_view_evaluate_javascript(m_view->view(), "scrollY", -1, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
                *static_cast<std::optional<double>*>(data) = v ? jsonFromScriptValue(v).number() : -1;
                if (v)
                    g_object_unref(v);
            },
            &value);
        spinUntil([&] { return value.has_value(); });
        return value.value_or(-1);
    }

    // Moves the pointer into the window (at x, y of the window) and presses `button` once.
    void press(unsigned button, int x = 200, int y = 200)
    {
        Window xid = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(m_window)));
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates(m_display, xid, DefaultRootWindow(m_display), x, y, &rootX, &rootY, &child);
        // Through another point first, so that the pointer always moves into the window.
        XTestFakeMotionEvent(m_display, -1, rootX + 1, rootY + 1, CurrentTime);
        XTestFakeMotionEvent(m_display, -1, rootX, rootY, CurrentTime);
        XTestFakeButtonEvent(m_display, button, True, CurrentTime);
        XTestFakeButtonEvent(m_display, button, False, CurrentTime);
        XFlush(m_display);
    }
    void key(KeySym symbol)
    {
        KeyCode code = XKeysymToKeycode(m_display, symbol);
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, False, CurrentTime);
        XFlush(m_display);
    }

    std::unique_ptr<TrackedWebView> m_view;
    GtkWidget* m_window = nullptr;
    Display* m_display = nullptr;
    std::vector<std::string> m_hooks;
};

}

TEST_F(TrackedWebViewTest, InputReachesTheHooksBeforeThePage)
{
    // A wheel notch with nothing held: the hooks run and the page scrolls on its own. A notch
    // has no end of its own: its scrolling counts as going on until a moment after it.
    press(5);
    ASSERT_TRUE(spinUntil([&] { return m_hooks.size() >= 2; }));
    EXPECT_EQ(m_hooks, (std::vector<std::string> { "interaction", "active" }));
    gint64 notchAt = g_get_monotonic_time();
    ASSERT_TRUE(spinUntil([&] { return m_hooks.size() >= 3; }));
    EXPECT_GE((g_get_monotonic_time() - notchAt) / 1000, TrackedWebView::wheelActivityMilliseconds - 30);
    EXPECT_EQ(m_hooks.back(), "idle");
    EXPECT_TRUE(spinUntil([&] { return scrollY() > 0; })) << "the page did not scroll";

    EXPECT_FALSE(m_view->waitingForScrollRestore());

    // A press reports input only; a key press input and then a navigation intent.
    m_hooks.clear();
    press(1, 100, 20);
    ASSERT_TRUE(spinUntil([&] { return !m_hooks.empty(); }));
    spinFor(100);
    EXPECT_EQ(m_hooks, std::vector<std::string> { "interaction" });
    m_hooks.clear();
    key(XK_a);
    ASSERT_TRUE(spinUntil([&] { return m_hooks.size() >= 2; }));
    EXPECT_EQ(m_hooks, (std::vector<std::string> { "interaction", "intent" }));
}

TEST_F(TrackedWebViewTest, HeldWheelEventsWaitForTheRestore)
{
    std::function<void()> release;
    int asked = 0;
    m_view->prepareForScroll = [&](std::function<void()> continuation) {
        ++asked;
        release = std::move(continuation);
        return true;
    };
    double before = scrollY();
    press(5);
    press(5);
    ASSERT_TRUE(spinUntil([&] { return m_view->pendingScrollEvents().size() == 2; }));
    spinFor(200);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(m_view->waitingForScrollRestore());
    EXPECT_TRUE(m_hooks.empty());
    EXPECT_EQ(scrollY(), before) << "a held event reached the page";

    // Released: each held event's hooks in order, then one scroll by their summed distance.
    release();
    EXPECT_FALSE(m_view->waitingForScrollRestore());
    EXPECT_TRUE(m_view->pendingScrollEvents().empty());
    EXPECT_EQ(m_hooks, (std::vector<std::string> { "interaction", "active", "interaction", "active" }));
    // One end of activity after the last of them.
    spinFor(TrackedWebView::wheelActivityMilliseconds + 100);
    EXPECT_EQ(m_hooks, (std::vector<std::string> { "interaction", "active", "interaction", "active", "idle" }));
    // As far as two notches scroll in the engine: each the visible height to the power 2/3.
    double notches = 2 * std::pow(gtk_widget_get_height(GTK_WIDGET(m_view->view())), 2.0 / 3.0);
    EXPECT_TRUE(spinUntil([&] { return std::fabs(scrollY() - (before + notches)) < 1; })) << scrollY() << " " << notches;
}

TEST(ScrollEventPhases, ActiveWhileAGestureOrItsInertiaGoesOn)
{
    using Phase = ScrollEvent::Phase;
    struct Case {
        Phase phase;
        Phase momentum;
        bool active;
    };
    for (auto c : { Case { noPhase, noPhase, false }, Case { Phase::Began, noPhase, true },
             Case { Phase::Changed, noPhase, true }, Case { Phase::Ended, noPhase, false },
             Case { Phase::Cancelled, noPhase, false }, Case { noPhase, Phase::Changed, true },
             Case { Phase::Ended, Phase::Ended, false } }) {
        ScrollEvent event;
        event.phase = c.phase;
        event.momentumPhase = c.momentum;
        EXPECT_EQ(event.active(), c.active) << int(c.phase) << "/" << int(c.momentum);
    }
}

TEST_F(TrackedWebViewTest, APageThatNeverAnswersDoesNotKeepTheWheelForever)
{
    int asked = 0;
    m_view->prepareForScroll = [&](std::function<void()>) {
        ++asked;
        return true; // and never calls back
    };
    double before = scrollY();
    press(5);
    ASSERT_TRUE(spinUntil([&] { return m_view->waitingForScrollRestore(); }));
    gint64 heldAt = g_get_monotonic_time();
    // The fault is a wheel held for ever; the limit itself is checked below.
    ASSERT_TRUE(spinUntil([&] { return !m_view->waitingForScrollRestore(); }, 30000));
    EXPECT_GE((g_get_monotonic_time() - heldAt) / 1000, TrackedWebView::restoreWaitLimitMilliseconds - 50);
    EXPECT_EQ(m_hooks, (std::vector<std::string> { "interaction", "active" }));
    EXPECT_TRUE(spinUntil([&] { return scrollY() > before; }));
    EXPECT_EQ(asked, 1);
}
