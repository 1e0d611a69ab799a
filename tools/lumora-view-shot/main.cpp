// lumora-view-shot: the pane inspector or the measured-coverage page shown in a window, written
// as a PNG and listed as its visible labels and controls.
//
//   lumora-view-shot inspector (--pane FILE | --device D [--browser B] [...pane flags])
//                    [--url URL [--lens] [--click-finding N]... | --findings JSON] [--png FILE]
//                    [--tree] [--resources DIR] [--catalogue FILE]
//   lumora-view-shot coverage [--png FILE] [--tree] [--resources DIR] [--catalogue FILE]
//
// inspector: the pane is the one pane of a board in a temporary board folder, with a real
// board session, and the inspector column (280 px wide, as tall as its content) is shown for it.
// Without --url the pane's runtime is a stand-in whose page has reported nothing yet and whose
// findings are the array --findings gives (none without it); with --url the pane gets a real
// runtime in a window beside the column, loads the address and the tool waits (at most 20 s)
// for the page's first probe. --lens runs the runtime's quirk lens first and
// waits (at most 5 s) for its findings. --click-finding N clicks the inspector's Nth finding row
// (from 0), lets the page draw for 300 ms and prints one line
//   page {"click": N, "title": document title, "highlight": the highlight's text or null}
// ("missing": true when there is no such row), before the tree.
// coverage: the "What's measured" page of the catalogue, 560 × 600.
//   lumora-view-shot row ENGINE --data DIR [--qc-root DIR] [--provider PATH] [--timeout KIND=MS]...
//                    [--click TITLE]... [--copy-command] [--until TEXT] [--png FILE] [--tree]
// row: the engine row of ENGINE (500 wide) over a real Sidecar on the data folder DIR, counted as
// an engine observer as the row's hosts are (the engine list is fetched when there is none).
// Every change of the row prints one line
//   row {"ms": …, "widgets": [{"name", "text", "sensitive", "classes", "fraction"}…]}
// listing its visible named widgets; each --click waits (at most 30 s) until the action button
// reads TITLE and is sensitive, then clicks it; --copy-command clicks "Copy command" and prints
//   clipboard {"text": …}
// --until waits (at most 30 s) for a status line that begins with TEXT.
//
// --tree prints one line per visible label and control (see WidgetTree.h); the coverage list is
// scrolled through so that every entry is listed once. --png writes the inspector column or the
// page as drawn. Exit codes: 0 ok, 1 failure, 64 usage.

#include "app/inspector/InspectorStyle.h"
#include "app/inspector/MeasuredCoverageView.h"
#include "app/inspector/PaneInspector.h"
#include "app/inspector/PaneRuntimeAdapter.h"
#include "app/panes/AnalyticsBlocking.h"
#include "app/panes/DeviceHost.h"
#include "app/panes/PaneRuntime.h"
#include "app/sidecar/EngineInstallRow.h"
#include "app/sidecar/Sidecar.h"
#include "app/workspace/BoardSession.h"
#include "app/common/Clock.h"
#include "app/workspace/Library.h"
#include "core/boards/BoardStore.h"
#include "core/resolver/Resolver.h"
#include "tools/common/Arguments.h"
#include "tools/common/CatalogueOptions.h"
#include "tools/common/PaneOptions.h"
#include "tools/lumora-session/FakeRuntime.h"
#include "tools/lumora-view-shot/FakeInspectorRuntime.h"
#include "tools/lumora-view-shot/WidgetShot.h"
#include "tools/lumora-view-shot/WidgetTree.h"
#include "web/ScriptValue.h"

#include <adwaita.h>
#include <gtkmm/window.h>

#include <charconv>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>

namespace lumora::viewshot {

namespace {

constexpr int exitOK = 0;
constexpr int exitFailure = 1;
constexpr int exitUsage = 64;
constexpr int columnWidth = 280;
constexpr int tallestColumn = 2100;
constexpr gint64 probeLimitMicroseconds = 20 * G_USEC_PER_SEC;
constexpr gint64 lensLimitMicroseconds = 5 * G_USEC_PER_SEC;
constexpr gint64 highlightDrawMicroseconds = 300 * 1000;


constexpr const char* usage
    = "usage: lumora-view-shot inspector (--pane FILE | --device D [--browser B] [...pane flags])\n"
      "                        [--url URL [--lens] [--click-finding N]... | --findings JSON] [--png FILE]\n"
      "                        [--tree] [--resources DIR] [--catalogue FILE]\n"
      "       lumora-view-shot coverage [--png FILE] [--tree] [--resources DIR] [--catalogue FILE]\n"
      "       lumora-view-shot row ENGINE --data DIR [--qc-root DIR] [--provider PATH] [--timeout KIND=MS]...\n"
      "                        [--click TITLE]... [--copy-command] [--until TEXT] [--png FILE] [--tree]\n"
      "exit codes: 0 ok, 1 failure, 64 usage\n";

int fail(const std::string& message)
{
    std::cerr << "lumora-view-shot: " << message << "\n";
    return exitFailure;
}

int usageError(const std::string& message)
{
    std::cerr << "lumora-view-shot: " << message << "\n" << usage;
    return exitUsage;
}

// Runs the main loop until `done` holds, checking every 20 ms, or until `limit` passed.
bool runUntil(const std::function<bool()>& done, gint64 limitMicroseconds)
{
    gint64 end = g_get_monotonic_time() + limitMicroseconds;
    while (!done()) {
        if (g_get_monotonic_time() >= end)
            return false;
        bool woken = false;
        guint timer = g_timeout_add(20, [](gpointer data) -> gboolean {
            *static_cast<bool*>(data) = true;
            return G_SOURCE_REMOVE;
        }, &woken);
        while (!woken)
            g_main_context_iteration(nullptr, TRUE);
        (void)timer;
    }
    return true;
}

// What the page shows after a finding was clicked: its title and the highlight's text.
JSON pageAfterClick(PaneRuntime& runtime)
{
    std::optional<JSON> answer;
    const char* script = "(() => { const h = document.getElementById('__lumora-highlight');"
                         " return { title: document.title, highlight: h ? h.textContent : null }; })()";
    webkit_web_view_evaluate_javascript(runtime.webView().view(), script, -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            *static_cast<std::optional<JSON>*>(data) = value ? jsonFromScriptValue(value) : JSON();
            if (value)
                g_object_unref(value);
        },
        &answer);
    runUntil([&] { return answer.has_value(); }, probeLimitMicroseconds);
    return answer.value_or(JSON());
}

// Lets the window lay out and draw a few frames.
void settle()
{
    runUntil([] { return false; }, 300 * 1000);
}

// The outputs both modes share.
struct Outputs {
    std::optional<std::string> png;
    bool tree = false;

    int write(GtkWidget* widget, bool printTree = true) const
    {
        if (tree && printTree) {
            for (const auto& entry : widgetTree(widget))
                std::cout << entry.line() << "\n";
        }
        if (png) {
            std::string error = writeWidgetPNG(widget, *png);
            if (!error.empty())
                return fail(error);
        }
        return exitOK;
    }
};

class TemporaryFolder {
public:
    TemporaryFolder()
    {
        GError* error = nullptr;
        char* made = g_dir_make_tmp("lumora-view-shot-XXXXXX", &error);
        if (made) {
            m_path = made;
            g_free(made);
        } else {
            g_error_free(error);
        }
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

GtkWidget* named(GtkWidget* widget, std::string_view name)
{
    return namedWidget(widget, name);
}

// The page's tree with every entry of its list: the list makes widgets only for the entries in
// view, so it is scrolled through page by page and each entry is listed once, in list order.
void printCoverageTree(MeasuredCoverageView& view)
{
    GtkWidget* list = named(GTK_WIDGET(view.gobj()), "measured-coverage-list");
    GtkWidget* scroller = list ? gtk_widget_get_parent(list) : nullptr;
    for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(view.gobj())); child; child = gtk_widget_get_next_sibling(child)) {
        if (child == scroller)
            break;
        for (const auto& entry : widgetTree(child))
            std::cout << entry.line() << "\n";
    }
    if (!scroller)
        return;
    GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller));
    std::map<std::size_t, std::vector<TreeEntry>> seen;
    for (;;) {
        for (GtkWidget* item = gtk_widget_get_first_child(list); item; item = gtk_widget_get_next_sibling(item)) {
            GtkWidget* box = gtk_widget_get_first_child(item);
            auto position = box && gtk_widget_get_child_visible(item) ? MeasuredCoverageView::shownEntry(box) : std::nullopt;
            if (position && !seen.contains(*position))
                seen[*position] = widgetTree(box);
        }
        double value = gtk_adjustment_get_value(adjustment);
        double end = gtk_adjustment_get_upper(adjustment) - gtk_adjustment_get_page_size(adjustment);
        if (value >= end)
            break;
        gtk_adjustment_set_value(adjustment, std::min(end, value + gtk_adjustment_get_page_size(adjustment) / 2));
        settle();
    }
    for (const auto& [position, entries] : seen) {
        for (const auto& entry : entries)
            std::cout << entry.line() << "\n";
    }
    if (seen.size() != view.entries().size())
        std::cerr << "lumora-view-shot: " << view.entries().size() - seen.size() << " list entries were never shown\n";
}

// The visible named widgets of an engine row, as the row line lists them.
void listRowWidgets(GtkWidget* widget, JSON::Array& into)
{
    if (!gtk_widget_get_visible(widget))
        return;
    std::string_view name = gtk_widget_get_name(widget);
    if (name.starts_with("engine-") && name.find('-', 7) != std::string_view::npos) {
        JSON entry { { "name", name }, { "sensitive", bool(gtk_widget_is_sensitive(widget)) } };
        if (GTK_IS_LABEL(widget))
            entry = entry.with("text", gtk_label_get_text(GTK_LABEL(widget)));
        else if (GTK_IS_BUTTON(widget) && gtk_button_get_label(GTK_BUTTON(widget)))
            entry = entry.with("text", gtk_button_get_label(GTK_BUTTON(widget)));
        if (GTK_IS_PROGRESS_BAR(widget))
            entry = entry.with("fraction", gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(widget)));
        JSON::Array classes;
        char** names = gtk_widget_get_css_classes(widget);
        for (char** one = names; one && *one; ++one)
            classes.emplace_back(*one);
        g_strfreev(names);
        into.push_back(entry.with("classes", JSON(std::move(classes))));
    }
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        listRowWidgets(child, into);
}

int engineRow(cli::Arguments& args, const Outputs& outputs)
{
    auto id = args.next();
    auto data = args.option("--data");
    if (!id || !data)
        return usageError("row takes an engine and --data DIR");
    Sidecar::Options options;
    options.folder = *data;
    if (auto root = args.option("--qc-root"))
        options.runtimeRoot = *root;
    if (auto provider = args.option("--provider"))
        options.providerProgram = *provider;
    while (auto timeout = args.option("--timeout")) {
        if (!options.timeouts.override(*timeout))
            return usageError("--timeout takes KIND=MS");
    }
    std::vector<std::string> clicks;
    while (auto title = args.option("--click"))
        clicks.push_back(*title);
    bool copy = args.flag("--copy-command");
    auto until = args.option("--until");
    if (!args.rest().empty())
        return usageError("unknown argument " + args.rest().front());
    if (!gtk_init_check())
        return fail("no display to open a window on");
    adw_init();

    auto sidecar = Sidecar::create(nullptr, std::move(options));
    GtkWidget* window = gtk_window_new();
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window), 500, -1);
    GtkWidget* row = EngineInstallRow::create(sidecar, *id, {});
    gtk_widget_set_margin_start(row, 16);
    gtk_widget_set_margin_end(row, 16);
    gtk_window_set_child(GTK_WINDOW(window), row);
    gtk_window_present(GTK_WINDOW(window));
    // The status line is selectable: as the first focusable widget it would take the focus and
    // show its text selected.
    gtk_window_set_focus(GTK_WINDOW(window), nullptr);
    // As the row's hosts do while they show.
    sidecar->addEngineObserver();
    if (!sidecar->engines().get().exists())
        sidecar->refreshEngines(true);

    // One line per change, once the row has taken it (the row redraws on the same signals).
    gint64 started = g_get_monotonic_time();
    std::string lastLine;
    auto printRow = [&] {
        JSON::Array widgets;
        listRowWidgets(row, widgets);
        std::string line = JSON(std::move(widgets)).encode({ .escapeSlashes = false });
        if (line == lastLine)
            return;
        lastLine = line;
        std::cout << "row " << JSON { { "ms", double(g_get_monotonic_time() - started) / 1000 } }.with("widgets", *JSON::decode(line)).encode({ .escapeSlashes = false })
                  << std::endl;
    };
    auto widgetText = [&](const std::string& suffix) -> std::optional<std::string> {
        GtkWidget* found = named(row, "engine-" + *id + suffix);
        if (!found || !gtk_widget_get_visible(found))
            return std::nullopt;
        if (GTK_IS_LABEL(found))
            return std::string(gtk_label_get_text(GTK_LABEL(found)));
        const char* label = gtk_button_get_label(GTK_BUTTON(found));
        return std::string(label ? label : "");
    };
    constexpr gint64 waitLimit = 30 * G_USEC_PER_SEC;
    auto watch = [&](const std::function<bool()>& done) {
        return runUntil([&] {
            printRow();
            return done();
        }, waitLimit);
    };
    settle();
    printRow();
    int code = exitOK;
    for (const std::string& title : clicks) {
        GtkWidget* action = named(row, "engine-" + *id + "-action");
        if (!watch([&] { return widgetText("-action") == title && gtk_widget_is_sensitive(action); })) {
            std::cerr << "lumora-view-shot: the action never read " << title << "\n";
            code = exitFailure;
            break;
        }
        g_signal_emit_by_name(action, "clicked");
    }
    if (copy && code == exitOK) {
        g_signal_emit_by_name(named(row, "engine-" + *id + "-command"), "clicked");
        std::optional<std::string> text;
        gdk_clipboard_read_text_async(gtk_widget_get_clipboard(row), nullptr, [](GObject* source, GAsyncResult* result, gpointer data) {
            char* read = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr);
            *static_cast<std::optional<std::string>*>(data) = read ? read : "";
            g_free(read);
        }, &text);
        runUntil([&] { return text.has_value(); }, waitLimit);
        std::cout << "clipboard " << JSON { { "text", text.value_or("") } }.encode({ .escapeSlashes = false }) << std::endl;
    }
    if (until && code == exitOK && !watch([&] { return widgetText("-status").value_or("").starts_with(*until); })) {
        std::cerr << "lumora-view-shot: the status never began with " << *until << "\n";
        code = exitFailure;
    }
    settle();
    printRow();
    if (code == exitOK)
        code = outputs.write(row);
    sidecar->removeEngineObserver();
    gtk_window_destroy(GTK_WINDOW(window));
    sidecar->shutdown();
    return code;
}

int coverage(cli::Arguments& args, const Outputs& outputs)
{
    auto catalogue = cli::loadCatalogue(args);
    if (!catalogue)
        return fail("the catalogue cannot be used: " + catalogue.error().describe());
    if (!args.rest().empty())
        return usageError("unknown argument " + args.rest().front());
    if (!gtk_init_check())
        return fail("no display to open a window on");
    InspectorStyle::install();

    Gtk::Window window;
    window.set_title("What's measured");
    window.set_decorated(false);
    window.set_resizable(false);
    window.set_default_size(MeasuredCoverageView::width, MeasuredCoverageView::height);
    auto* view = Gtk::make_managed<MeasuredCoverageView>(*catalogue);
    window.set_child(*view);
    window.present();
    settle();
    if (outputs.tree)
        printCoverageTree(*view);
    int code = outputs.write(GTK_WIDGET(window.gobj()), false);
    window.destroy();
    return code;
}

int inspector(cli::Arguments& args, const Outputs& outputs)
{
    auto catalogue = cli::loadCatalogue(args);
    if (!catalogue)
        return fail("the catalogue cannot be used: " + catalogue.error().describe());
    auto url = args.option("--url");
    bool lens = args.flag("--lens");
    std::vector<int> clicks;
    while (auto click = args.option("--click-finding")) {
        int index = -1;
        auto parsed = std::from_chars(click->data(), click->data() + click->size(), index);
        if (parsed.ec != std::errc() || parsed.ptr != click->data() + click->size() || index < 0 || index > 1000)
            return usageError("--click-finding wants a row number from 0");
        clicks.push_back(index);
    }
    if (!url && (lens || !clicks.empty()))
        return usageError("--lens and --click-finding want --url");
    // The stand-in runtime's findings, to look at the rows without a page and a lens.
    std::optional<JSON> findings;
    if (auto text = args.option("--findings")) {
        if (url)
            return usageError("--findings is for the stand-in runtime, without --url");
        auto decoded = JSON::decode(*text);
        if (!decoded || !decoded->isArray())
            return usageError("--findings wants a JSON array of findings");
        findings = std::move(*decoded);
    }
    if (!cli::hasPaneOptions(args))
        return usageError("inspector wants --pane or --device");
    auto request = cli::readPaneOptions(args, *catalogue, std::cin);
    if (!request) {
        std::cerr << request.error().message << "\n";
        return request.error().exitCode;
    }
    if (!args.rest().empty())
        return usageError("unknown argument " + args.rest().front());
    Pane pane = request->pane;
    if (url)
        pane.url = *url;

    TemporaryFolder folder;
    if (folder.path().empty())
        return fail("cannot make a temporary folder");
    if (!gtk_init_check())
        return fail("no display to open a window on");
    InspectorStyle::install();
    AnalyticsBlocking::setDefaultStoreFolder(folder.path() / "filters");

    BoardStore store(folder.path() / "boards");
    Board board("lumora-view-shot", { pane });
    board.url = pane.url;
    if (auto saved = store.save({ board }); !saved)
        return fail("cannot save the board: " + saved.error().describe());
    Catalogue shared = *catalogue;
    auto library = Library::create(store, processEnvironment(), processArguments(),
        [shared]() -> Expected<Catalogue, FileError> { return shared; });
    if (!library)
        return fail(std::string(CatalogueFailure::message));

    BoardSession::RuntimeFactory factory = url ? BoardSession::RuntimeFactory(PaneRuntime::make)
                                               : fake::FakeRuntime::factory(std::make_shared<fake::CallLog>(), 0);
    auto session = BoardSession::create(*library, factory, std::make_shared<MonotonicClock>(), std::make_shared<MainLoopScheduler>());
    const Pane& selected = session->board().panes.front();
    auto resolved = Resolver::resolve(selected, session->catalogue(), 0);
    if (!resolved)
        return fail("the pane does not resolve: " + resolved.error().code);

    std::shared_ptr<InspectorRuntime> runtime;
    std::shared_ptr<PaneRuntime> live;
    std::shared_ptr<DeviceHost> host;
    if (url) {
        live = std::dynamic_pointer_cast<PaneRuntime>(session->runtime(selected));
        host = DeviceHost::create(live, selected, *resolved);
        runtime = std::make_shared<PaneRuntimeAdapter>(live);
    } else {
        auto standIn = std::make_shared<fake::FakeInspectorRuntime>();
        if (findings)
            standIn->setFindings(*findings);
        runtime = standIn;
    }

    auto* column = Gtk::make_managed<PaneInspector>(session, selected, *resolved, runtime);
    // The board window's part: hand the inspector the pane again after every change.
    session->changed().connect([&session, column, id = selected.id] {
        for (const Pane& candidate : session->board().panes) {
            if (candidate.id != id)
                continue;
            if (auto again = Resolver::resolve(candidate, session->catalogue(), 0))
                column->setPane(candidate, *again);
        }
    });

    Gtk::Window window;
    window.set_title("lumora-view-shot");
    window.set_decorated(false);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    if (host) {
        Gtk::Widget* page = &host->widget();
        page->set_valign(Gtk::Align::START);
        row->append(*page);
    }
    row->append(*column);
    column->set_size_request(columnWidth, -1);
    window.set_child(*row);
    window.present();
    settle();

    if (live) {
        bool probed = runUntil([&] { return !runtime->metrics().object().empty(); }, probeLimitMicroseconds);
        if (!probed)
            std::cerr << "lumora-view-shot: the page sent no probe within 20 s"
                      << (live->error() ? ": " + *live->error() : std::string()) << "\n";
    }
    if (lens && live) {
        // The lens asks the page for a fresh probe once its answer is on its way: the findings are
        // in when that probe is.
        int probes = 0;
        std::size_t counting = live->probeAccepted.connect([&probes](const JSON&) { ++probes; });
        runtime->runQuirkLens();
        if (!runUntil([&] { return probes > 0; }, lensLimitMicroseconds))
            std::cerr << "lumora-view-shot: the quirk lens did not answer within 5 s\n";
        live->probeAccepted.disconnect(counting);
        settle();
    }
    for (int index : clicks) {
        std::vector<GtkWidget*> rows;
        for (const auto& entry : widgetTree(GTK_WIDGET(column->gobj()))) {
            if (entry.kind == "button" && entry.title.empty())
                rows.push_back(entry.widget);
        }
        JSON line { { "click", index } };
        if (static_cast<std::size_t>(index) >= rows.size()) {
            line = line.with("missing", true);
        } else {
            g_signal_emit_by_name(rows[static_cast<std::size_t>(index)], "clicked");
            runUntil([] { return false; }, highlightDrawMicroseconds);
            line = line.merged(pageAfterClick(*live));
        }
        std::cout << "page " << line.encode({ .escapeSlashes = false }) << "\n";
    }

    // Show the whole column, so that the picture holds every section.
    int minimum = 0;
    int natural = 0;
    gtk_widget_measure(GTK_WIDGET(column->get_child()->gobj()), GTK_ORIENTATION_VERTICAL, columnWidth, &minimum, &natural,
        nullptr, nullptr);
    column->set_size_request(columnWidth, std::min(natural, tallestColumn));
    settle();

    int code = outputs.write(GTK_WIDGET(column->gobj()));
    window.destroy();
    if (live)
        live->stop();
    host.reset();
    return code;
}

}

}

int main(int argc, char** argv)
{
    using namespace lumora::viewshot;
    std::vector<std::string> words(argv + 1, argv + argc);
    lumora::cli::Arguments args(std::move(words), "lumora-view-shot");
    auto mode = args.next();
    if (!mode || (*mode != "inspector" && *mode != "coverage" && *mode != "row"))
        return usageError(mode ? "unknown mode " + *mode : "a mode is needed");
    Outputs outputs;
    outputs.png = args.option("--png");
    outputs.tree = args.flag("--tree");
    if (*mode == "row")
        return engineRow(args, outputs);
    return *mode == "inspector" ? inspector(args, outputs) : coverage(args, outputs);
}
