/*
 * Builds and drives the Run QC window over a Sidecar. `make` allocates a Sheet that the window
 * owns through object data, builds the widgets in `build`, and connects `observe` so that a change
 * to any watched Sidecar property redraws everything through `refresh`. `refresh` copies the
 * Sidecar's state into the controls under the `writing` flag; the control handlers and `picked`
 * copy the user's changes back only while that flag is clear. Result cards are made lazily by the
 * list factory from the shown report and kept until the report changes. The window's height is
 * recomputed from an estimate and a measurement.
 */
#include "app/sidecar/RunQCSheet.h"

#include "app/common/MonitorWorkArea.h"
#include "app/common/URIOpener.h"
#include "app/sidecar/DisplayStyle.h"
#include "app/sidecar/EngineInstallRow.h"
#include "app/sidecar/RunQCCard.h"
#include "app/sidecar/RunQCSheetText.h"
#include "app/sidecar/SheetOwnerHeight.h"
#include "app/sidecar/Sidecar.h"

#include <adwaita.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace lumora::RunQCSheet {

namespace {

// The scroller's requested width, and the width `refreshHeight` measures the content at.
constexpr int sheetWidth = 820;
// Margin on every side of the content column.
constexpr int padding = 22;
constexpr int spacing = 16;
// Gap below each result card except the last.
constexpr int cardSpacing = 18;
// Before the Sidecar's first layout report: the monitor's work area, else this.
constexpr double ownerHeightWithoutMonitor = 900;
// How much shorter than its owner's content the sheet stays.
constexpr double ownerMargin = 32;

constexpr const char* selectedPaneSentence = "Checks the selected pane.";
constexpr const char* webkitNoteText = "Uses built-in Safari (System WebKit). No engine download is needed.";
constexpr const char* mobileNoteText = "Adds a real iOS Simulator or Android Emulator picture. Checks always use a desktop engine; "
                                       "the first real-mobile call can take about a minute.";

// A drop-down entry: the label shown, and the value written back to the Sidecar. Equality lets
// `offer` keep an unchanged model.
struct Choice {
    std::string label;
    std::string value;
    bool operator==(const Choice&) const = default;
};

const std::vector<Choice> themeChoices { { "Light", "light" }, { "Dark", "dark" }, { "Light + Dark", "both" } };
// Always the first three engine entries, ahead of those taken from the engine list.
const std::vector<Choice> fixedEngineChoices {
    { "Automatic", "auto" },
    { "Real mobile picture + desktop checks", "real-mobile" },
    { "Safari (System WebKit)", "system-webkit" },
};

// Engines of the list that the picker leaves out: System WebKit is a fixed choice, and the
// simulator's and emulator's pictures come with "real-mobile".
bool offeredFromList(const std::string& id)
{
    return id != "system-webkit" && id != "ios-simulator" && id != "android-emulator";
}

// Whether the install row may offer `id`: only engines in the Sidecar's installable list qualify.
bool downloadable(const std::string& id)
{
    const auto& ids = Sidecar::installableEngineIDs;
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Per-window state, heap-allocated in `make` and deleted when the window's object data is
// released. Signal handlers receive raw pointers to it.
struct Sheet {
    // Weak, so after the Sidecar is gone every handler's failed lock turns it into a no-op.
    std::weak_ptr<Sidecar> sidecar;
    Options options;
    // The window that owns this Sheet. The widget pointers below are held without references of
    // their own.
    GtkWindow* window = nullptr;
    GtkWidget* scroller = nullptr;
    GtkWidget* url = nullptr;
    GtkWidget* selectedOnly = nullptr;
    GtkWidget* scope = nullptr;
    GtkWidget* targets = nullptr;
    GtkWidget* device = nullptr;
    GtkWidget* browser = nullptr;
    GtkWidget* theme = nullptr;
    GtkWidget* engine = nullptr;
    GtkWidget* run = nullptr;
    GtkWidget* webkitNote = nullptr;
    GtkWidget* mobileNote = nullptr;
    GtkWidget* installSlot = nullptr;
    GtkWidget* progress = nullptr;
    GtkWidget* busy = nullptr;
    GtkWidget* progressRows = nullptr;
    GtkWidget* reportText = nullptr;
    GtkWidget* results = nullptr;
    GtkWidget* latest = nullptr;

    // What the pickers offer now, in order.
    std::vector<Choice> deviceChoices;
    std::vector<Choice> browserChoices;
    std::vector<Choice> themeShown;
    std::vector<Choice> engineChoices;
    // The engine whose install row shows; empty: none.
    std::string installEngine;
    // The progress rows shown, and whether the run belongs to another board then.
    std::optional<std::pair<std::map<std::string, std::string>, bool>> shownProgress;
    // The report the cards are made from; each card is made when the list first shows it and
    // kept (with its loaded picture) until the report changes.
    JSON shownReport;
    // Not owned here: the no-selection model holds it. Its items are the position strings "0",
    // "1", and so on.
    GtkStringList* cardModel = nullptr;
    // One slot per target. Each non-null slot holds a reference taken in `bindCard` and released
    // by `dropCards`.
    std::vector<GtkWidget*> cards;

    // Height of the owner's content that the sheet fits under. It is replaced by the monitor's
    // work area, an explicit height, or the heights SheetOwnerHeight reports.
    double ownerHeight = ownerHeightWithoutMonitor;
    // Empty when no monitor work area could be read.
    std::optional<double> screenHeight;
    // Set while the sheet writes its controls from the Sidecar, so that their change signals
    // are not taken for the user's.
    bool writing = false;
    // Whether the map handler registered an engine observer, so it is registered once and removed
    // only if it was added.
    bool observing = false;
    std::vector<sigc::connection> observers;

    // Disconnects any observers still connected (the destroy handler normally did it already) and
    // releases the cards' references.
    ~Sheet()
    {
        for (auto& observer : observers)
            observer.disconnect();
        dropCards();
    }

    // Releases the references taken for built cards. Slots never bound are null and are skipped.
    void dropCards()
    {
        for (GtkWidget*& card : cards) {
            if (card)
                g_object_unref(card);
            card = nullptr;
        }
        cards.clear();
    }
};

void installStyle(GdkDisplay* display)
{
    // The cards' list is a plain column: no row highlight, no background of its own.
    DisplayStyle::installOnce(display, "lumora-run-qc-sheet-style",
        "listview.qc-results, listview.qc-results > row, listview.qc-results > row:hover,"
        " listview.qc-results > row:selected { background: none; padding: 0; }");
}

// A left-aligned wrapping label with a widget name and the given style classes.
GtkWidget* label(const char* name, const char* text, std::initializer_list<const char*> classes)
{
    GtkWidget* widget = gtk_label_new(text);
    gtk_widget_set_name(widget, name);
    gtk_label_set_xalign(GTK_LABEL(widget), 0);
    gtk_label_set_wrap(GTK_LABEL(widget), TRUE);
    for (const char* one : classes)
        gtk_widget_add_css_class(widget, one);
    return widget;
}

GtkWidget* row()
{
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
    return box;
}

GtkWidget* spacer()
{
    GtkWidget* space = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_hexpand(space, TRUE);
    return space;
}

// Writes only on a difference, so repeated refreshes leave an unchanged label alone.
void setText(GtkWidget* widget, const std::string& text)
{
    if (text != gtk_label_get_text(GTK_LABEL(widget)))
        gtk_label_set_text(GTK_LABEL(widget), text.c_str());
}

// A picker titled `title` in `box`: the title's label, then the drop-down.
GtkWidget* picker(GtkWidget* box, const char* title, const char* name)
{
    GtkWidget* caption = gtk_label_new(title);
    gtk_box_append(GTK_BOX(box), caption);
    // Starts with an empty model; `offer` fills it on the first refresh.
    GtkWidget* dropDown = gtk_drop_down_new(G_LIST_MODEL(gtk_string_list_new(nullptr)), nullptr);
    gtk_widget_set_name(dropDown, name);
    gtk_accessible_update_property(GTK_ACCESSIBLE(dropDown), GTK_ACCESSIBLE_PROPERTY_LABEL, title, -1);
    gtk_box_append(GTK_BOX(box), dropDown);
    return dropDown;
}

// Offers `choices` (a new model only when they changed) and selects the first whose value is
// `value`; none when no choice has it.
void offer(GtkWidget* dropDown, std::vector<Choice>& shown, std::vector<Choice> choices, const std::string& value)
{
    // Comparing with the shown list keeps an unchanged model, and the drop-down's current one, in
    // place across refreshes.
    if (choices != shown) {
        shown = std::move(choices);
        GtkStringList* labels = gtk_string_list_new(nullptr);
        for (const Choice& choice : shown)
            gtk_string_list_append(labels, choice.label.c_str());
        gtk_drop_down_set_model(GTK_DROP_DOWN(dropDown), G_LIST_MODEL(labels));
        g_object_unref(labels);
    }
    auto found = std::find_if(shown.begin(), shown.end(), [&](const Choice& choice) { return choice.value == value; });
    // With Light, Dark and Light + Dark shown and value "dark", the position is 1. An unknown
    // value gives GTK_INVALID_LIST_POSITION, which clears the selection and which `picked`
    // ignores.
    guint position = found == shown.end() ? GTK_INVALID_LIST_POSITION : guint(found - shown.begin());
    if (gtk_drop_down_get_selected(GTK_DROP_DOWN(dropDown)) != position)
        gtk_drop_down_set_selected(GTK_DROP_DOWN(dropDown), position);
}

// Maps catalogue entries to choices labelled by `name` with value `id`, in catalogue order.
std::vector<Choice> catalogueChoices(const JSON::Array& entries)
{
    std::vector<Choice> choices;
    for (const JSON& entry : entries)
        choices.push_back({ entry["name"].string(), entry["id"].string() });
    return choices;
}

// Destroying the window runs its destroy handler, which disconnects the observers and clears
// presentRunQC.
void close(Sheet& sheet)
{
    gtk_window_destroy(sheet.window);
}

// MARK: Redrawing from the Sidecar

void refreshHeight(Sheet& sheet, Sidecar& sidecar)
{
    // Pictures count toward the estimate only where the Sidecar accepts them, as with the cards'
    // own hook.
    auto loads = [&sidecar](const std::string& path) { return sidecar.isRunPicture(path); };
    const JSON& report = sidecar.report().get();
    double estimate = RunQCSheetText::sheetHeight(report, loads, sheet.screenHeight, sidecar.qcEngineUnavailable(), sidecar.running().get(),
        sheet.ownerHeight);
    // The results list gets an explicit height only when there are targets. Otherwise
    // `refreshResults` hides it and it keeps its last request.
    if (!report["targets"].array().empty()) {
        double results = RunQCSheetText::resultsHeight(report, loads, sheet.screenHeight);
        gtk_widget_set_size_request(sheet.results, -1, int(std::lround(results)));
    }
    // The estimate counts in another system's text and control sizes; what the content needs
    // here, at the sheet's width, is measured, so that nothing opens behind a scroll bar while the
    // owner has room for it.
    int natural = 0;
    GtkWidget* content = gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(sheet.scroller));
    // The scrolled window may wrap a non-scrollable child in a viewport. Measuring the column
    // itself gives its natural height at the fixed width.
    if (GTK_IS_VIEWPORT(content))
        content = gtk_viewport_get_child(GTK_VIEWPORT(content));
    gtk_widget_measure(content, GTK_ORIENTATION_VERTICAL, sheetWidth, nullptr, &natural, nullptr, nullptr);
    // The final height combines the estimate, the measured natural height and the owner's height.
    // The scroller then asks for that height at the sheet's fixed width.
    double height = RunQCSheetText::openingHeight(estimate, natural, sheet.ownerHeight);
    gtk_widget_set_size_request(sheet.scroller, sheetWidth, int(std::lround(height)));
}

void refreshProgress(Sheet& sheet, Sidecar& sidecar)
{
    // The section is hidden while idle and its rows stay as they were. `shownProgress` is compared
    // again when the next run starts.
    bool running = sidecar.running().get();
    gtk_widget_set_visible(sheet.progress, running);
    if (!running)
        return;
    // The busy caption is written on every refresh while running; only the rows are skipped when
    // unchanged.
    setText(sheet.busy, sidecar.qcBusyText());
    bool otherBoard = sidecar.qcRunningOnOtherBoard();
    auto wanted = std::pair(sidecar.targetProgress().get(), otherBoard);
    // Rows are rebuilt only when the per-target map or the other-board flag changed, so spinners
    // are not recreated on unrelated refreshes.
    if (sheet.shownProgress == wanted)
        return;
    sheet.shownProgress = wanted;
    while (GtkWidget* child = gtk_widget_get_first_child(sheet.progressRows))
        gtk_box_remove(GTK_BOX(sheet.progressRows), child);
    // A run of another board shows only its caption.
    if (otherBoard)
        return;
    // The map's order is the keys' byte order, so "10:b" comes before "2:c".
    for (const auto& [key, value] : wanted.first) {
        GtkWidget* line = row();
        // Each row is named after its key: key "2:c" gives "run-qc-progress-2:c". The caption
        // comes from the Sidecar for that key, and the map's value is the state text.
        gtk_widget_set_name(line, ("run-qc-progress-" + key).c_str());
        GtkWidget* spinner = gtk_spinner_new();
        gtk_spinner_start(GTK_SPINNER(spinner));
        gtk_widget_set_size_request(spinner, 12, 12);
        gtk_box_append(GTK_BOX(line), spinner);
        gtk_box_append(GTK_BOX(line), label("run-qc-progress-caption", sidecar.targetCaption(key).c_str(), { "caption" }));
        gtk_box_append(GTK_BOX(line), spacer());
        gtk_box_append(GTK_BOX(line), label("run-qc-progress-state", value.c_str(), { "caption" }));
        gtk_box_append(GTK_BOX(sheet.progressRows), line);
    }
}

void refreshResults(Sheet& sheet, Sidecar& sidecar)
{
    const JSON& report = sidecar.report().get();
    const JSON::Array& targets = report["targets"].array();
    // Visibility is set before the equality check, so it follows the report even when no rebuild
    // is needed. `latest` shows for any non-null report, even one with no targets.
    gtk_widget_set_visible(sheet.results, !targets.empty());
    gtk_widget_set_visible(sheet.latest, !report.isNull());
    if (report == sheet.shownReport)
        return;
    // The copied report is what `bindCard` builds cards from, however long after this refresh.
    sheet.shownReport = report;
    sheet.dropCards();
    // Slots start null; `bindCard` builds each card when its row is first bound.
    sheet.cards.resize(targets.size(), nullptr);
    // Three targets give the items "0", "1" and "2". `items` points into `positions`, which must
    // stay alive until the splice below.
    std::vector<std::string> positions;
    for (std::size_t i = 0; i < targets.size(); ++i)
        positions.push_back(std::to_string(i));
    std::vector<const char*> items;
    for (const std::string& position : positions)
        items.push_back(position.c_str());
    guint shown = g_list_model_get_n_items(G_LIST_MODEL(sheet.cardModel));
    // Every position is replaced, so that the list binds each card anew from the new report.
    gtk_string_list_splice(sheet.cardModel, 0, shown, nullptr);
    // gtk_string_list_splice takes a null-terminated array of additions.
    items.push_back(nullptr);
    gtk_string_list_splice(sheet.cardModel, 0, 0, items.data());
}

void refreshInstallRow(Sheet& sheet, const std::shared_ptr<Sidecar>& sidecar)
{
    const std::string& engine = sidecar->qcEngine().get();
    // An install row is wanted only for an unavailable, downloadable engine. Otherwise the slot is
    // emptied and hidden.
    std::string wanted = sidecar->qcEngineUnavailable() && downloadable(engine) ? engine : std::string();
    if (wanted == sheet.installEngine)
        return;
    sheet.installEngine = wanted;
    while (GtkWidget* child = gtk_widget_get_first_child(sheet.installSlot))
        gtk_box_remove(GTK_BOX(sheet.installSlot), child);
    if (!wanted.empty())
        gtk_box_append(GTK_BOX(sheet.installSlot), EngineInstallRow::create(sidecar, wanted, { .showCommand = true, .allowsRemoval = true }));
    gtk_widget_set_visible(sheet.installSlot, !wanted.empty());
}

void refresh(Sheet& sheet)
{
    // Nothing is redrawn once the Sidecar is gone.
    auto sidecar = sheet.sidecar.lock();
    if (!sidecar)
        return;
    // Controls written below emit their change signals, and the flag makes those handlers return
    // without writing back.
    sheet.writing = true;

    const std::string& address = sidecar->qcURL().get();
    if (address != gtk_editable_get_text(GTK_EDITABLE(sheet.url)))
        gtk_editable_set_text(GTK_EDITABLE(sheet.url), address.c_str());
    bool selectedOnly = sidecar->qcSelectedOnly().get();
    if (bool(gtk_check_button_get_active(GTK_CHECK_BUTTON(sheet.selectedOnly))) != selectedOnly)
        gtk_check_button_set_active(GTK_CHECK_BUTTON(sheet.selectedOnly), selectedOnly);
    const auto& session = sidecar->qcSession();
    std::optional<std::size_t> panes = session ? std::optional(session->board().panes.size()) : std::nullopt;
    // The selected-pane sentence takes precedence. With a session, or without a library, the text
    // counts the board's panes (no count without a session). Otherwise it names the picked device,
    // browser and theme.
    std::string scope;
    if (selectedOnly)
        scope = selectedPaneSentence;
    else if (session || !sidecar->library())
        scope = RunQCSheetText::scopeText(panes);
    else
        scope = RunQCSheetText::pickedScopeText(sidecar->library()->catalogue().device(sidecar->qcDevice().get())["name"].string(),
            sidecar->library()->catalogue().browser(sidecar->qcBrowser().get())["name"].string(), sidecar->qcTheme().get());
    setText(sheet.scope, scope);

    // Without a board window, the one target is made from these pickers.
    gtk_widget_set_visible(sheet.targets, !session);
    if (!session) {
        // Without a library the device picker offers nothing, and its selection is cleared.
        JSON::Array devices = sidecar->library() ? sidecar->library()->catalogue().devices() : JSON::Array {};
        offer(sheet.device, sheet.deviceChoices, catalogueChoices(devices), sidecar->qcDevice().get());
        offer(sheet.browser, sheet.browserChoices, catalogueChoices(sidecar->qcBrowsers()), sidecar->qcBrowser().get());
        offer(sheet.theme, sheet.themeShown, themeChoices, sidecar->qcTheme().get());
    }

    // An engine list of chromium, webkit and system-webkit gives the three fixed entries, then
    // chromium and webkit labelled by Sidecar::engineDisplayName. The listed system-webkit is
    // skipped because the fixed entry covers it.
    std::vector<Choice> engines = fixedEngineChoices;
    for (const JSON& entry : sidecar->engines().get()["engines"].array()) {
        const std::string& id = entry["id"].string();
        if (offeredFromList(id))
            engines.push_back({ Sidecar::engineDisplayName(id), id });
    }
    const std::string& engine = sidecar->qcEngine().get();
    offer(sheet.engine, sheet.engineChoices, std::move(engines), engine);

    bool running = sidecar->running().get();
    bool unavailable = sidecar->qcEngineUnavailable();
    // Run is enabled only when no run is going, the engine is available, and that engine is not
    // being installed.
    gtk_widget_set_sensitive(sheet.run, !running && !unavailable && !sidecar->installing().get().contains(engine));
    // The note explains an automatic choice that resolved to system-webkit. Picking system-webkit
    // directly shows no note.
    gtk_widget_set_visible(sheet.webkitNote, engine == "auto" && sidecar->resolvedQCEngine() == "system-webkit");
    gtk_widget_set_visible(sheet.mobileNote, engine == "real-mobile");
    refreshInstallRow(sheet, sidecar);
    refreshProgress(sheet, *sidecar);

    const std::string& text = sidecar->reportText().get();
    setText(sheet.reportText, text);
    // The line is cut off when longer, so the tooltip carries the whole text. Null removes the
    // tooltip when the text is empty.
    gtk_widget_set_tooltip_text(sheet.reportText, text.empty() ? nullptr : text.c_str());
    gtk_widget_set_visible(sheet.reportText, !text.empty());
    refreshResults(sheet, *sidecar);
    // Runs after everything that changes text and visibility, since `refreshHeight` measures the
    // content as it now stands.
    refreshHeight(sheet, *sidecar);
    sheet.writing = false;
}

// MARK: The user's changes

void picked(GtkDropDown* dropDown, GParamSpec*, Sheet* sheet)
{
    // Ignores selections written by `refresh`, and any made after the Sidecar is gone.
    auto sidecar = sheet->sidecar.lock();
    if (!sidecar || sheet->writing)
        return;
    guint position = gtk_drop_down_get_selected(dropDown);
    GtkWidget* widget = GTK_WIDGET(dropDown);
    // The drop-down is identified by pointer; any other drop-down is taken to be the engine
    // picker.
    const std::vector<Choice>& choices = widget == sheet->device ? sheet->deviceChoices
        : widget == sheet->browser                              ? sheet->browserChoices
        : widget == sheet->theme                                ? sheet->themeShown
                                                                : sheet->engineChoices;
    // A cleared selection (GTK_INVALID_LIST_POSITION) or any position past the choices writes
    // nothing.
    if (position >= choices.size())
        return;
    const std::string& value = choices[position].value;
    // The device goes through `selectQCDevice`, while the other pickers set their property
    // directly.
    if (widget == sheet->device)
        sidecar->selectQCDevice(value);
    else if (widget == sheet->browser)
        sidecar->qcBrowser().set(value);
    else if (widget == sheet->theme)
        sidecar->qcTheme().set(value);
    else
        sidecar->qcEngine().set(value);
}

// MARK: The result cards

void bindCard(GtkSignalListItemFactory*, GtkListItem* item, Sheet* sheet)
{
    auto sidecar = sheet->sidecar.lock();
    guint position = gtk_list_item_get_position(item);
    // Without a library no card can be built, so the row stays empty. Positions beyond the slots
    // are ignored.
    if (!sidecar || !sidecar->library() || position >= sheet->cards.size())
        return;
    GtkWidget*& card = sheet->cards[position];
    // Built once per report position and kept, so rebinding the same position reuses the card and
    // its loaded picture.
    if (!card) {
        RunQCCard::Hooks hooks;
        std::weak_ptr<Sidecar> weak = sidecar;
        // The hook holds the Sidecar weakly, so a card kept after the Sidecar is gone accepts no
        // picture.
        hooks.isRunPicture = [weak](const std::string& path) {
            auto sidecar = weak.lock();
            return sidecar && sidecar->isRunPicture(path);
        };
        hooks.open = sheet->options.open;
        card = RunQCCard::create(sheet->shownReport["targets"][position], sidecar->library()->catalogue(), std::move(hooks));
        // With three cards, positions 0 and 1 get an 18-pixel bottom margin and position 2 gets
        // none, so the list ends flush.
        gtk_widget_set_margin_bottom(card, position + 1 < sheet->cards.size() ? cardSpacing : 0);
        // The sheet's own reference keeps the card alive while no row shows it; `dropCards`
        // releases it.
        g_object_ref_sink(card);
    }
    // A card still parented to another row is not moved, and this row stays empty.
    if (gtk_widget_get_parent(card))
        return;
    gtk_list_item_set_child(item, card);
}

void unbindCard(GtkSignalListItemFactory*, GtkListItem* item, Sheet*)
{
    // Detaches the card from the row; the sheet's reference keeps it for the next bind.
    gtk_list_item_set_child(item, nullptr);
}

GtkWidget* resultsList(Sheet& sheet)
{
    // The sheet keeps a borrowed pointer to the string list so `refreshResults` can splice it.
    sheet.cardModel = gtk_string_list_new(nullptr);
    GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
    // Both handlers get the Sheet by address.
    g_signal_connect(factory, "bind", G_CALLBACK(bindCard), &sheet);
    g_signal_connect(factory, "unbind", G_CALLBACK(unbindCard), &sheet);
    // The selection model takes the string list; the list view takes both.
    GtkWidget* list = gtk_list_view_new(GTK_SELECTION_MODEL(gtk_no_selection_new(G_LIST_MODEL(sheet.cardModel))), factory);
    gtk_widget_add_css_class(list, "qc-results");
    gtk_widget_set_name(list, "run-qc-cards");
    GtkWidget* scroller = gtk_scrolled_window_new();
    gtk_widget_set_name(scroller, "run-qc-results");
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scroller), FALSE);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), list);
    return scroller;
}

// MARK: Building

GtkWidget* build(Sheet& sheet)
{
    // The content column, in order: header, URL, selected-only check and scope, target pickers,
    // engine row with Run, notes, install slot, progress, report line, results, and the
    // latest-capture button.
    GtkWidget* stack = gtk_box_new(GTK_ORIENTATION_VERTICAL, spacing);
    gtk_widget_set_margin_start(stack, padding);
    gtk_widget_set_margin_end(stack, padding);
    gtk_widget_set_margin_top(stack, padding);
    gtk_widget_set_margin_bottom(stack, padding);

    GtkWidget* header = row();
    GtkWidget* title = label("run-qc-title", "Run QC", { "title-2" });
    gtk_box_append(GTK_BOX(header), title);
    gtk_box_append(GTK_BOX(header), spacer());
    GtkWidget* done = gtk_button_new_with_label("Done");
    gtk_widget_set_name(done, "run-qc-done");
    g_signal_connect_swapped(done, "clicked", G_CALLBACK(+[](Sheet* sheet) { close(*sheet); }), &sheet);
    gtk_box_append(GTK_BOX(header), done);
    gtk_box_append(GTK_BOX(stack), header);

    sheet.url = gtk_entry_new();
    gtk_widget_set_name(sheet.url, "run-qc-url");
    gtk_entry_set_placeholder_text(GTK_ENTRY(sheet.url), "URL");
    // Enter in the URL field activates the window's default widget, which `make` sets to Run.
    gtk_entry_set_activates_default(GTK_ENTRY(sheet.url), TRUE);
    // Every edit writes the whole text back to the Sidecar, unless `refresh` is the one writing
    // it.
    g_signal_connect(sheet.url, "changed", G_CALLBACK(+[](GtkEditable* entry, Sheet* sheet) {
        if (auto sidecar = sheet->sidecar.lock(); sidecar && !sheet->writing)
            sidecar->qcURL().set(gtk_editable_get_text(entry));
    }), &sheet);
    gtk_box_append(GTK_BOX(stack), sheet.url);

    sheet.selectedOnly = gtk_check_button_new_with_label("Run only the selected pane");
    gtk_widget_set_name(sheet.selectedOnly, "run-qc-selected-only");
    g_signal_connect(sheet.selectedOnly, "toggled", G_CALLBACK(+[](GtkCheckButton* check, Sheet* sheet) {
        if (auto sidecar = sheet->sidecar.lock(); sidecar && !sheet->writing)
            sidecar->qcSelectedOnly().set(gtk_check_button_get_active(check));
    }), &sheet);
    gtk_box_append(GTK_BOX(stack), sheet.selectedOnly);
    sheet.scope = label("run-qc-scope", "", { "caption", "dim-label" });
    gtk_box_append(GTK_BOX(stack), sheet.scope);

    sheet.targets = row();
    gtk_widget_set_name(sheet.targets, "run-qc-targets");
    sheet.device = picker(sheet.targets, "Device", "run-qc-device");
    sheet.browser = picker(sheet.targets, "Browser", "run-qc-browser");
    sheet.theme = picker(sheet.targets, "Theme", "run-qc-theme");
    gtk_box_append(GTK_BOX(stack), sheet.targets);

    GtkWidget* engineRow = row();
    sheet.engine = picker(engineRow, "Engine", "run-qc-engine");
    gtk_box_append(GTK_BOX(engineRow), spacer());
    sheet.run = gtk_button_new_with_label("Run");
    gtk_widget_set_name(sheet.run, "run-qc-run");
    gtk_widget_add_css_class(sheet.run, "suggested-action");
    // Run is not guarded by `writing`; `refresh` disables it during a run, while its engine is
    // unavailable, and while that engine installs.
    g_signal_connect_swapped(sheet.run, "clicked", G_CALLBACK(+[](Sheet* sheet) {
        if (auto sidecar = sheet->sidecar.lock())
            sidecar->runQC();
    }), &sheet);
    gtk_box_append(GTK_BOX(engineRow), sheet.run);
    gtk_box_append(GTK_BOX(stack), engineRow);
    // One handler serves all four drop-downs; `picked` tells them apart by pointer.
    for (GtkWidget* dropDown : { sheet.device, sheet.browser, sheet.theme, sheet.engine })
        g_signal_connect(dropDown, "notify::selected", G_CALLBACK(picked), &sheet);

    sheet.webkitNote = label("run-qc-webkit-note", webkitNoteText, { "caption", "dim-label" });
    sheet.mobileNote = label("run-qc-mobile-note", mobileNoteText, { "caption", "dim-label" });
    gtk_box_append(GTK_BOX(stack), sheet.webkitNote);
    gtk_box_append(GTK_BOX(stack), sheet.mobileNote);
    sheet.installSlot = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_name(sheet.installSlot, "run-qc-install");
    // Hidden until `refreshInstallRow` puts a row in it.
    gtk_widget_set_visible(sheet.installSlot, FALSE);
    gtk_box_append(GTK_BOX(stack), sheet.installSlot);

    sheet.progress = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_widget_set_name(sheet.progress, "run-qc-progress");
    GtkWidget* busyRow = row();
    GtkWidget* spinner = gtk_spinner_new();
    gtk_spinner_start(GTK_SPINNER(spinner));
    gtk_box_append(GTK_BOX(busyRow), spinner);
    sheet.busy = label("run-qc-busy", "", {});
    gtk_box_append(GTK_BOX(busyRow), sheet.busy);
    gtk_box_append(GTK_BOX(sheet.progress), busyRow);
    sheet.progressRows = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_widget_set_name(sheet.progressRows, "run-qc-progress-rows");
    gtk_box_append(GTK_BOX(sheet.progress), sheet.progressRows);
    gtk_box_append(GTK_BOX(stack), sheet.progress);

    // One line, cut off when longer; the whole text is its tooltip and can be selected.
    sheet.reportText = label("run-qc-report-text", "", {});
    gtk_label_set_wrap(GTK_LABEL(sheet.reportText), FALSE);
    gtk_label_set_single_line_mode(GTK_LABEL(sheet.reportText), TRUE);
    gtk_label_set_ellipsize(GTK_LABEL(sheet.reportText), PANGO_ELLIPSIZE_END);
    gtk_label_set_selectable(GTK_LABEL(sheet.reportText), TRUE);
    gtk_box_append(GTK_BOX(stack), sheet.reportText);

    sheet.results = resultsList(sheet);
    gtk_box_append(GTK_BOX(stack), sheet.results);

    sheet.latest = gtk_button_new_with_label("Show latest capture in a pane");
    gtk_widget_set_name(sheet.latest, "run-qc-latest");
    gtk_widget_set_halign(sheet.latest, GTK_ALIGN_START);
    // The window closes even when the Sidecar is gone.
    g_signal_connect_swapped(sheet.latest, "clicked", G_CALLBACK(+[](Sheet* sheet) {
        if (auto sidecar = sheet->sidecar.lock())
            sidecar->showLatestCapture();
        close(*sheet);
    }), &sheet);
    gtk_box_append(GTK_BOX(stack), sheet.latest);

    // The whole column scrolls vertically only; `refreshHeight` sizes this scroller.
    sheet.scroller = gtk_scrolled_window_new();
    gtk_widget_set_name(sheet.scroller, "run-qc-scroller");
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(sheet.scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(sheet.scroller), FALSE);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(sheet.scroller), stack);
    return sheet.scroller;
}

void observe(Sheet& sheet, Sidecar& sidecar)
{
    // Each change redraws the whole sheet; the lambda ignores the new value.
    auto redraw = [&sheet](const auto&) { refresh(sheet); };
    // The connections are kept so the destroy handler and the Sheet's destructor can disconnect
    // them.
    sheet.observers = {
        sidecar.qcURL().changed().connect(redraw),
        sidecar.qcSelectedOnly().changed().connect(redraw),
        sidecar.qcDevice().changed().connect(redraw),
        sidecar.qcBrowser().changed().connect(redraw),
        sidecar.qcTheme().changed().connect(redraw),
        sidecar.qcEngine().changed().connect(redraw),
        sidecar.engines().changed().connect(redraw),
        sidecar.installing().changed().connect(redraw),
        sidecar.running().changed().connect(redraw),
        sidecar.targetProgress().changed().connect(redraw),
        sidecar.reportText().changed().connect(redraw),
        sidecar.report().changed().connect(redraw),
    };
}

}

GtkWindow* make(const std::shared_ptr<Sidecar>& sidecar, GtkWindow* owner, Options options)
{
    // The results list's style is installed once per display.
    installStyle(gdk_display_get_default());
    // Deleted only when the window's object data is released.
    auto* sheet = new Sheet;
    sheet->sidecar = sidecar;
    sheet->options = std::move(options);
    // The default opener uses the system handler with this sheet's window as parent. It holds the
    // raw Sheet pointer, so it is valid only while the window lives.
    if (!sheet->options.open)
        sheet->options.open = [sheet](const std::string& uri) { URIOpener::open(sheet->window, uri); };

    sheet->window = GTK_WINDOW(adw_window_new());
    GtkWindow* window = sheet->window;
    gtk_widget_set_name(GTK_WIDGET(window), "run-qc-sheet");
    gtk_window_set_title(window, "Run QC");
    // Only with an owner is the sheet modal, transient, destroyed with its parent, and of fixed
    // size. Without an owner it is a plain window.
    if (owner) {
        gtk_window_set_transient_for(window, owner);
        gtk_window_set_modal(window, TRUE);
        gtk_window_set_destroy_with_parent(window, TRUE);
        // A sheet is as tall as its content asks.
        gtk_window_set_resizable(window, FALSE);
        if (GtkApplication* application = gtk_window_get_application(owner))
            gtk_window_set_application(window, application);
    }
    g_object_set_data_full(G_OBJECT(window), "lumora-run-qc-sheet", sheet, [](gpointer data) { delete static_cast<Sheet*>(data); });
    adw_window_set_content(ADW_WINDOW(window), build(*sheet));
    gtk_window_set_default_widget(window, sheet->run);

    // Escape destroys the window directly, taking the same destroy path as Done.
    GtkEventController* keys = gtk_shortcut_controller_new();
    gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(keys),
        gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_Escape, GdkModifierType(0)), gtk_callback_action_new(
            [](GtkWidget* widget, GVariant*, gpointer) -> gboolean {
                gtk_window_destroy(GTK_WINDOW(widget));
                return TRUE;
            }, nullptr, nullptr)));
    gtk_widget_add_controller(GTK_WIDGET(window), keys);

    // The work area of the owner's monitor, or of the sheet's own without an owner, serves as both
    // the screen height for estimates and the first owner height.
    sheet->screenHeight = MonitorWorkArea::height(owner ? owner : window);
    sheet->ownerHeight = sheet->screenHeight.value_or(ownerHeightWithoutMonitor);
    // With no owner but an explicit height, the owner height is fixed. Otherwise it follows what
    // SheetOwnerHeight reports.
    if (!owner && sheet->options.height) {
        // The sheet keeps the margin below it that it keeps to an owner.
        sheet->ownerHeight = *sheet->options.height + ownerMargin;
    } else {
        SheetOwnerHeight::follow(window, [sheet](double reported) {
            // The report is filtered through ownerHeightAfter, and an unchanged result skips the
            // relayout.
            double kept = RunQCSheetText::ownerHeightAfter(sheet->ownerHeight, reported);
            if (kept == sheet->ownerHeight)
                return;
            sheet->ownerHeight = kept;
            if (auto sidecar = sheet->sidecar.lock())
                refreshHeight(*sheet, *sidecar);
        });
    }

    // While it shows, the sheet keeps the engine list fresh; closing it ends the presentation.
    g_signal_connect(window, "map", G_CALLBACK(+[](GtkWidget*, Sheet* sheet) {
        // Runs on every map but registers the engine observer only once; an engine list not yet
        // loaded is fetched then.
        auto sidecar = sheet->sidecar.lock();
        if (!sidecar || sheet->observing)
            return;
        sheet->observing = true;
        sidecar->addEngineObserver();
        if (sidecar->engines().get().isNull())
            sidecar->refreshEngines(true);
    }), sheet);
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, Sheet* sheet) {
        // Disconnecting first stops Sidecar changes from refreshing widgets being torn down.
        for (auto& observer : sheet->observers)
            observer.disconnect();
        auto sidecar = sheet->sidecar.lock();
        if (!sidecar)
            return;
        // Removes the observer only if the map handler added it, so adds and removals stay paired.
        if (sheet->observing)
            sidecar->removeEngineObserver();
        sheet->observing = false;
        // Clears presentRunQC on every destruction, whether by Done, Escape, the latest-capture
        // button or the owner's destruction.
        sidecar->presentRunQC().set(false);
    }), sheet);

    // `sidecar` is dereferenced here without a check, so it must be non-null. The first refresh
    // fills every control before the window is returned.
    observe(*sheet, *sidecar);
    refresh(*sheet);
    return window;
}

// `make` leaves the window unshown; this also presents it.
GtkWindow* present(const std::shared_ptr<Sidecar>& sidecar, GtkWindow* owner, Options options)
{
    GtkWindow* window = make(sidecar, owner, std::move(options));
    gtk_window_present(window);
    return window;
}

}
