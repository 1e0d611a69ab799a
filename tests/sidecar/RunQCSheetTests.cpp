// The Run QC sheet in a window over a Sidecar on a small library: what it shows for a board
// window and without one, the engine picker's choices, "Run" and the install row of a missing
// engine, the progress rows, its height against its content and the window it belongs to, and
// closing it.

#include "app/sidecar/RunQCSheet.h"
#include "app/sidecar/Sidecar.h"
#include "tests/support/FixtureServer.h"
#include "tools/lumora-view-shot/WidgetTree.h"

#include <adwaita.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <list>

using namespace lumora;
namespace fs = std::filesystem;

namespace {

// Two devices on different platforms, so choosing a device can be seen to narrow the browser list
// (iOS gives Safari, desktop gives Chrome).
const Catalogue& catalogue()
{
    static const Catalogue made = *Catalogue::fromDocument(*JSON::decode(R"({"schemaVersion":1,
        "devices":[{"id":"iphone-17","name":"iPhone 17","os":"ios"},{"id":"macbook","name":"MacBook","os":"macos"}],
        "browsers":[{"id":"safari-ios","name":"Safari","platform":"ios"},{"id":"chrome","name":"Chrome","platform":"desktop"}]})"));
    return made;
}

// A session over a board of `panes` identical panes; its fixed address is what the URL entry
// starts with, and it never has a selected pane.
class Session final : public SidecarSession {
public:
    explicit Session(std::size_t panes)
        : m_board("Board", std::vector<Pane>(panes, Pane("iphone-17", "default", "27", "safari-ios", "27", "compact")))
    {
    }
    UUID boardID() const override { return m_board.id; }
    std::string address() const override { return "http://127.0.0.1:9/a"; }
    Board board() const override { return m_board; }
    std::optional<Pane> selectedPane() const override { return std::nullopt; }
    void openLatestQCBoard(const std::string&, const std::string&, const std::string&) override { }

private:
    Board m_board;
};

// A library whose only content is the catalogue: no boards, no store folder and no active session.
class Library final : public SidecarLibrary {
public:
    const Catalogue& catalogue() const override { return ::catalogue(); }
    std::vector<Board> boards() const override { return {}; }
    std::filesystem::path storeFolder() const override { return {}; }
    std::shared_ptr<SidecarSession> activeSession() const override { return nullptr; }
};

void settle(int turns = 40)
{
    // Each turn drains every pending event, then sleeps 5 ms so timers and window mapping can
    // progress; 40 turns sleep at least 200 ms in all.
    for (int i = 0; i < turns; ++i) {
        while (g_main_context_iteration(nullptr, FALSE)) { }
        g_usleep(5000);
    }
}

// Turns the main loop until `done` holds or ten seconds have passed (a loaded machine maps and
// lays out windows slowly).
bool settleUntil(const std::function<bool()>& done)
{
    gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (!done() && g_get_monotonic_time() < deadline) {
        while (g_main_context_iteration(nullptr, FALSE)) { }
        g_usleep(5000);
    }
    // done() is asked again, so the result reflects the final state even when the deadline ends
    // the loop.
    return done();
}

std::vector<std::string> choices(GtkWidget* dropDown)
{
    std::vector<std::string> labels;
    GListModel* model = gtk_drop_down_get_model(GTK_DROP_DOWN(dropDown));
    // The cast assumes the drop-down's model is a GtkStringList; with no model the list comes back
    // empty.
    for (guint i = 0; model && i < g_list_model_get_n_items(model); ++i)
        labels.emplace_back(gtk_string_list_get_string(GTK_STRING_LIST(model), i));
    return labels;
}

std::vector<GtkWidget*> children(GtkWidget* widget)
{
    std::vector<GtkWidget*> found;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        found.push_back(child);
    return found;
}

std::string text(GtkWidget* label)
{
    return gtk_label_get_text(GTK_LABEL(label));
}

class RunQCSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gtk_init_check());
        adw_init();
        m_folder = test::privateFolder("lumora-sheet");
        Sidecar::Options options;
        options.folder = m_folder;
        // No engine list is asked for: the tests set it.
        options.runtimeRoot = m_folder / "no-runtime";
        m_sidecar = Sidecar::create(std::make_shared<Library>(), options);
    }
    void TearDown() override
    {
        // Windows already destroyed have had their slot nulled by the weak pointer and are
        // skipped.
        for (GtkWindow*& window : m_windows) {
            if (window)
                gtk_window_destroy(window);
        }
        // A few turns let the destroyed windows finish before the folder under them is removed.
        settle(5);
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    // A board window stand-in: a header bar over a content area `contentHeight` high.
    GtkWindow* owner(int contentHeight)
    {
        GtkWidget* window = adw_window_new();
        GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_box_append(GTK_BOX(column), adw_header_bar_new());
        GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        // Fixes the content at 900 wide and `contentHeight` high; the sheet's height is capped by
        // this content height less 32.
        gtk_widget_set_size_request(content, 900, contentHeight);
        gtk_box_append(GTK_BOX(column), content);
        adw_window_set_content(ADW_WINDOW(window), column);
        // Non-resizable, so the owner stays the size of its content and the height cap stays
        // predictable.
        gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
        gtk_window_present(GTK_WINDOW(window));
        keep(GTK_WINDOW(window));
        return GTK_WINDOW(window);
    }

    GtkWindow* sheet(GtkWindow* owner)
    {
        // `owner` may be null; the sheet is then presented without a board window.
        GtkWindow* shown = RunQCSheet::present(m_sidecar, owner);
        keep(shown);
        // Waits for the map, then settles further so layout and size requests have been applied
        // before any reading.
        EXPECT_TRUE(settleUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(shown)); }));
        settle();
        return shown;
    }

    GtkWidget* named(GtkWindow* window, const char* name)
    {
        GtkWidget* found = viewshot::namedWidget(GTK_WIDGET(window), name);
        // A missing widget fails the test under its name instead of as a bare null.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Every call hands the Sidecar a fresh session, so a later prepare() replaces the board the
    // sheet describes.
    void prepare(std::size_t panes) { m_sidecar->prepareRunQC(std::make_shared<Session>(panes)); }

    // A report of `targets` targets, each with 2 checks of 3 items: 90 + 2 × (30 + 3 × 42) = 402
    // points estimated a card.
    static JSON report(std::size_t targets)
    {
        JSON::Array items(3, JSON { { "label", "x" }, { "detail", "y" } });
        JSON check { { "id", "overflow" }, { "status", "fail" }, { "items", JSON(items) } };
        // Each target carries an empty "collected" object, so it counts as checked and is
        // estimated as a full card.
        JSON::Array list(targets, JSON { { "status", "fail" }, { "collected", JSON::emptyObject() }, { "checks", JSON::array({ check, check }) } });
        return JSON { { "run_id", "r" }, { "targets", JSON(list) } };
    }

    // Destroyed when the test ends, unless gone by then.
    void keep(GtkWindow* window)
    {
        // A std::list keeps each slot's address fixed as more windows are added; the weak pointer
        // writes into that slot when the window is finalized, and a growing vector would move it.
        GtkWindow*& slot = m_windows.emplace_back(window);
        g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&slot));
    }

    fs::path m_folder;
    std::shared_ptr<Sidecar> m_sidecar;
    std::list<GtkWindow*> m_windows;
};

}

TEST_F(RunQCSheetTest, ShowsTheBoardsScopeAndTheTargetPickersOnlyWithoutABoardWindow)
{
    prepare(3);
    // A 700-high owner leaves room for the sheet without a report.
    GtkWindow* shown = sheet(owner(700));
    EXPECT_STREQ(gtk_window_get_title(shown), "Run QC");
    EXPECT_TRUE(gtk_window_get_modal(shown));
    EXPECT_EQ(gtk_button_get_label(GTK_BUTTON(named(shown, "run-qc-done"))), std::string("Done"));
    EXPECT_STREQ(gtk_entry_get_placeholder_text(GTK_ENTRY(named(shown, "run-qc-url"))), "URL");
    EXPECT_EQ(std::string(gtk_editable_get_text(GTK_EDITABLE(named(shown, "run-qc-url")))), "http://127.0.0.1:9/a");
    EXPECT_EQ(gtk_check_button_get_label(GTK_CHECK_BUTTON(named(shown, "run-qc-selected-only"))), std::string("Run only the selected pane"));
    EXPECT_EQ(text(named(shown, "run-qc-scope")), "Checks all 3 panes on the current board.");
    // With a board window the device, browser and theme pickers stay hidden; the board's panes are
    // the targets.
    EXPECT_FALSE(gtk_widget_get_visible(named(shown, "run-qc-targets")));
    // The scroller is expected 820 wide inside a 900-wide owner.
    EXPECT_EQ(gtk_widget_get_width(named(shown, "run-qc-scroller")), 820);

    // The toggle writes the option, and the sentence follows it.
    gtk_check_button_set_active(GTK_CHECK_BUTTON(named(shown, "run-qc-selected-only")), TRUE);
    EXPECT_TRUE(m_sidecar->qcSelectedOnly().get());
    EXPECT_EQ(text(named(shown, "run-qc-scope")), "Checks the selected pane.");
    // Typing writes the address.
    gtk_editable_set_text(GTK_EDITABLE(named(shown, "run-qc-url")), "http://127.0.0.1:9/b");
    EXPECT_EQ(m_sidecar->qcURL().get(), "http://127.0.0.1:9/b");

    // Prepared without a board window: one target from the pickers.
    gtk_window_destroy(shown);
    // A null session means no board window, so the pickers decide the target.
    m_sidecar->prepareRunQC(nullptr);
    shown = sheet(nullptr);
    // The defaults are the first device, a browser fitting its platform, and the light theme.
    EXPECT_EQ(text(named(shown, "run-qc-scope")), "Checks 1 target: iPhone 17 · Safari · Light.");
    EXPECT_TRUE(gtk_widget_get_visible(named(shown, "run-qc-targets")));
    EXPECT_EQ(choices(named(shown, "run-qc-device")), (std::vector<std::string> { "iPhone 17", "MacBook" }));
    // Only Safari is offered, since Chrome's desktop platform does not fit the iOS device.
    EXPECT_EQ(choices(named(shown, "run-qc-browser")), (std::vector<std::string> { "Safari" }));
    EXPECT_EQ(choices(named(shown, "run-qc-theme")), (std::vector<std::string> { "Light", "Dark", "Light + Dark" }));
    // Picking a desktop device keeps the browser fitting it.
    gtk_drop_down_set_selected(GTK_DROP_DOWN(named(shown, "run-qc-device")), 1);
    EXPECT_EQ(m_sidecar->qcDevice().get(), "macbook");
    EXPECT_EQ(m_sidecar->qcBrowser().get(), "chrome");
    EXPECT_EQ(choices(named(shown, "run-qc-browser")), (std::vector<std::string> { "Chrome" }));
    // Index 2 is "Light + Dark", stored as "both", which doubles the count of targets in the
    // sentence.
    gtk_drop_down_set_selected(GTK_DROP_DOWN(named(shown, "run-qc-theme")), 2);
    EXPECT_EQ(m_sidecar->qcTheme().get(), "both");
    EXPECT_EQ(text(named(shown, "run-qc-scope")), "Checks 2 targets: MacBook · Chrome · Light and Dark.");
}

TEST_F(RunQCSheetTest, OpensTallEnoughForItsContent)
{
    // Without a board window (the pickers and the System WebKit note show) and without a report,
    // over owners with room for it and without: the content shows whole, or the sheet is as tall
    // as the owner allows and scrolls.
    struct Case {
        int ownerContent;
        bool fits;
    };
    // A 900-high owner leaves room for the whole content; one 300 high does not.
    for (const Case& c : { Case { 900, true }, Case { 300, false } }) {
        SCOPED_TRACE(c.ownerContent);
        m_sidecar->prepareRunQC(nullptr);
        GtkWindow* shown = sheet(owner(c.ownerContent));
        GtkWidget* scroller = named(shown, "run-qc-scroller");
        GtkAdjustment* scroll = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller));
        ASSERT_TRUE(gtk_widget_get_visible(named(shown, "run-qc-webkit-note")));
        if (c.fits) {
            EXPECT_TRUE(settleUntil([&] {
                // An adjustment upper no greater than its page size means the content fits and
                // there is nothing to scroll.
                return gtk_widget_get_height(scroller) > 250 && gtk_adjustment_get_upper(scroll) <= gtk_adjustment_get_page_size(scroll);
            })) << gtk_widget_get_height(scroller) << " for " << gtk_adjustment_get_upper(scroll);
            graphene_rect_t note {};
            // The note's bounds are taken in the scroller's coordinates, so its bottom edge can be
            // compared with the scroller's height.
            ASSERT_TRUE(gtk_widget_compute_bounds(named(shown, "run-qc-webkit-note"), scroller, &note));
            EXPECT_LE(note.origin.y + note.size.height, gtk_widget_get_height(scroller)) << "the note is not cut off";
        } else {
            // 300 − 32 = 268: the sheet takes all the height the owner allows.
            EXPECT_TRUE(settleUntil([&] { return gtk_widget_get_height(scroller) == c.ownerContent - 32; })) << gtk_widget_get_height(scroller);
            EXPECT_GT(gtk_adjustment_get_upper(scroll), gtk_adjustment_get_page_size(scroll));
        }
        gtk_window_destroy(shown);
        // Lets the sheet be destroyed before the next case presents a new one.
        settle(3);
    }
}

TEST_F(RunQCSheetTest, EngineChoicesRunButtonNotesAndInstallRow)
{
    prepare(1);
    // Two engines are available and three missing; "lynx" is an id the sheet has no name for and
    // is listed as it stands.
    m_sidecar->engines().set(*JSON::decode(R"({"engines":[{"id":"chromium","available":true},{"id":"system-webkit","available":true},
        {"id":"ios-simulator","available":false},{"id":"firefox","available":false},{"id":"lynx","available":false}]})"));
    GtkWindow* shown = sheet(owner(900));
    GtkWidget* engine = named(shown, "run-qc-engine");
    // By index: 0 Automatic, 1 the mobile picture mode, 2 System WebKit, 3 Chromium, 4 Firefox, 5
    // lynx.
    EXPECT_EQ(choices(engine), (std::vector<std::string> { "Automatic", "Real mobile picture + desktop checks", "Safari (System WebKit)",
                                   "Chrome (Chromium)", "Firefox", "lynx" }));
    GtkWidget* run = named(shown, "run-qc-run");
    GtkWidget* scroller = named(shown, "run-qc-scroller");
    int requested = 0;
    gtk_widget_get_size_request(scroller, nullptr, &requested);
    // 250 points is the request with no note, install row, progress or report showing.
    EXPECT_GE(requested, 250);

    struct Case {
        guint choice;
        bool runs;
        bool installRow;
        bool webkitNote;
        bool mobileNote;
        int height;
    };
    // Automatic with Chromium available needs no note; a missing Firefox gets its install row
    // and 115 points (or what the row measures, when more); a missing engine the sheet cannot
    // install disables Run only. Whatever shows, the owner has room for it and nothing scrolls.
    const Case cases[] = {
        { 0, true, false, false, false, 250 },
        { 1, true, false, false, true, 250 },
        { 2, true, false, false, false, 250 },
        { 4, false, true, false, false, 365 },
        { 5, false, false, false, false, 365 },
        { 3, true, false, false, false, 250 },
    };
    for (const Case& expected : cases) {
        gtk_drop_down_set_selected(GTK_DROP_DOWN(engine), expected.choice);
        settle(3);
        // The trace names the stored engine id, so a failing case shows which choice it was.
        SCOPED_TRACE(m_sidecar->qcEngine().get());
        EXPECT_EQ(bool(gtk_widget_get_sensitive(run)), expected.runs);
        EXPECT_EQ(bool(gtk_widget_get_visible(named(shown, "run-qc-install"))), expected.installRow);
        EXPECT_EQ(bool(gtk_widget_get_visible(named(shown, "run-qc-webkit-note"))), expected.webkitNote);
        EXPECT_EQ(bool(gtk_widget_get_visible(named(shown, "run-qc-mobile-note"))), expected.mobileNote);
        gtk_widget_get_size_request(scroller, nullptr, &requested);
        EXPECT_GE(requested, expected.height);
        GtkAdjustment* scroll = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller));
        EXPECT_TRUE(settleUntil([&] {
            // Waits until the scroller is laid out at its request and its content fits without
            // scrolling.
            return gtk_widget_get_height(scroller) == requested && gtk_adjustment_get_upper(scroll) <= gtk_adjustment_get_page_size(scroll);
        })) << gtk_widget_get_height(scroller) << " of " << requested << ", content " << gtk_adjustment_get_upper(scroll);
    }
    gtk_drop_down_set_selected(GTK_DROP_DOWN(engine), 4);
    settle(3);
    // The install row holds an action named after the missing engine.
    EXPECT_NE(viewshot::namedWidget(named(shown, "run-qc-install"), "engine-firefox-action"), nullptr);

    // Nothing downloadable available: Automatic means System WebKit, and says so.
    m_sidecar->qcEngine().set("auto");
    m_sidecar->engines().set(*JSON::decode(R"({"engines":[{"id":"chromium","available":false}]})"));
    // Read right after set(), with no settling, so the sheet must react to the value change as it
    // happens.
    EXPECT_TRUE(gtk_widget_get_visible(named(shown, "run-qc-webkit-note")));
    EXPECT_EQ(text(named(shown, "run-qc-webkit-note")), "Uses built-in Safari (System WebKit). No engine download is needed.");
    // An engine being installed cannot run yet, even when the list has it.
    m_sidecar->engines().set(*JSON::decode(R"({"engines":[{"id":"chromium","available":true}]})"));
    m_sidecar->qcEngine().set("chromium");
    EXPECT_TRUE(gtk_widget_get_sensitive(run));
    // Only the installing list changes here; the engine list still reports Chromium as available.
    m_sidecar->installing().set({ "chromium" });
    EXPECT_FALSE(gtk_widget_get_sensitive(run));
}

TEST_F(RunQCSheetTest, ProgressRowsInKeyOrderAndOnlyTheCaptionForAnotherBoardsRun)
{
    // Prepared without a board window while a run of no board goes on: the run is this sheet's.
    m_sidecar->prepareRunQC(nullptr);
    GtkWindow* shown = sheet(owner(900));
    EXPECT_FALSE(gtk_widget_get_visible(named(shown, "run-qc-progress")));
    m_sidecar->running().set(true);
    // Keys are handed over out of order; the sheet sorts them as strings, so "10:b" comes before
    // "2:c".
    m_sidecar->targetProgress().set({ { "2:c", "Running" }, { "0:a", "pass" }, { "10:b", "fail" } });
    EXPECT_TRUE(gtk_widget_get_visible(named(shown, "run-qc-progress")));
    EXPECT_EQ(text(named(shown, "run-qc-busy")), "Checking the board's devices and browsers…");
    auto keys = [&] {
        std::vector<std::string> found;
        for (GtkWidget* line : children(named(shown, "run-qc-progress-rows")))
            found.push_back(std::string(gtk_widget_get_name(line)).substr(std::string_view("run-qc-progress-").size()));
        return found;
    };
    EXPECT_EQ(keys(), (std::vector<std::string> { "0:a", "10:b", "2:c" }));
    int requested = 0;
    gtk_widget_get_size_request(named(shown, "run-qc-scroller"), nullptr, &requested);
    // 250 + 90 = 340 while a run shows progress.
    EXPECT_GE(requested, 340) << "90 more while running (or what the rows measure, when more)";

    // Prepared for a board while that run goes on: only the caption, naming the run's board.
    prepare(3);
    EXPECT_EQ(text(named(shown, "run-qc-busy")), "QC is running on another board");
    // Only the caption remains; the rows of the other run are removed.
    EXPECT_TRUE(keys().empty());

    m_sidecar->reportText().set("3 targets · 2 fail · 1 pass");
    GtkWidget* line = named(shown, "run-qc-report-text");
    EXPECT_TRUE(gtk_widget_get_visible(line));
    EXPECT_STREQ(gtk_widget_get_tooltip_text(line), "3 targets · 2 fail · 1 pass");
    // The summary can be selected and copied, and its tooltip carries the full text.
    EXPECT_TRUE(gtk_label_get_selectable(GTK_LABEL(line)));
    EXPECT_FALSE(gtk_widget_get_visible(named(shown, "run-qc-latest"))) << "no report yet";
    // A report with no targets is enough to show the latest-report control, but there are no
    // result cards to show.
    m_sidecar->report().set(JSON { { "run_id", "r" }, { "targets", JSON::Array {} } });
    EXPECT_TRUE(gtk_widget_get_visible(named(shown, "run-qc-latest")));
    EXPECT_FALSE(gtk_widget_get_visible(named(shown, "run-qc-results")));
}

TEST_F(RunQCSheetTest, HeightIsCappedByTheOwnersContentAndNeverBelow240)
{
    // Two cards of 402 points: 804 of results, 1124 asked for; the owner's content caps it.
    struct Case {
        int content;
        int height;
    };
    // 700 − 32 = 668 caps the 1124 asked for; 200 − 32 = 168 falls under the floor, so 240.
    for (const Case& expected : { Case { 700, 668 }, Case { 200, 240 } }) {
        prepare(2);
        // The report is set before the sheet opens, so its opening height already includes the two
        // cards.
        m_sidecar->report().set(report(2));
        GtkWindow* board = owner(expected.content);
        GtkWindow* shown = sheet(board);
        SCOPED_TRACE(expected.content);
        GtkWidget* scroller = named(shown, "run-qc-scroller");
        EXPECT_TRUE(settleUntil([&] { return gtk_widget_get_height(scroller) == expected.height; }))
            << gtk_widget_get_height(scroller);
        EXPECT_TRUE(gtk_widget_get_visible(named(shown, "run-qc-results")));
        gtk_window_destroy(shown);
        settle(3);
    }
}

TEST_F(RunQCSheetTest, ClosingEndsThePresentationAndTheEngineObservation)
{
    prepare(1);
    // Preparing the run sets the presentation flag before any sheet exists.
    EXPECT_TRUE(m_sidecar->presentRunQC().get());
    GtkWindow* shown = sheet(owner(900));
    // An open sheet observes the engine list once.
    EXPECT_EQ(m_sidecar->engineObservers(), 1);
    gtk_widget_activate(named(shown, "run-qc-done"));
    EXPECT_TRUE(settleUntil([&] { return !m_sidecar->presentRunQC().get(); }));
    // Closing the sheet gives up its engine observation.
    EXPECT_EQ(m_sidecar->engineObservers(), 0);
}
