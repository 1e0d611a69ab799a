/*
 * Builds the pane inspector column as a scrolled window of preference groups: device, browser,
 * state, readout and quirk findings. It keeps the column in step with the session and the live
 * runtime. refreshControls fills the pickers, orientation buttons and switches from the
 * inspector's pane copy and the board, with m_filling raised so the widgets' own signals are not
 * taken as choices. refreshLive fills readouts and findings from the runtime. A user choice goes
 * through queueEdit to an idle callback and then to edit, which asks PaneEditing for a change and
 * hands it to the session's updatePane. Section notifications scroll the readout or findings group
 * to the top, placing it again on each allocation until a settle time has passed.
 */
#include "app/inspector/PaneInspector.h"

#include "app/inspector/InspectorStyle.h"
#include "app/inspector/ReadoutView.h"
#include "core/base/Truncate.h"
#include "core/catalogue/Provenance.h"
#include "core/readouts/Readouts.h"

#include <glibmm/main.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/separator.h>

#include <adwaita.h>

#include <algorithm>

namespace lumora {

namespace {

// Holds the inspector's filling flag for one scope; nests.
class Filling {
public:
    // A count rather than a flag: in nested fills it falls back to zero only when the outermost
    // scope ends, and any non-zero value means filling.
    explicit Filling(int& count)
        : m_count(count)
    {
        ++m_count;
    }
    ~Filling() { --m_count; }
    Filling(const Filling&) = delete;
    Filling& operator=(const Filling&) = delete;

private:
    int& m_count;
};

Gtk::Label* plainLabel(const std::string& text, std::initializer_list<const char*> classes = {})
{
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_use_markup(false);
    label->set_text(text);
    label->set_xalign(0);
    label->set_halign(Gtk::Align::START);
    for (const char* name : classes)
        label->add_css_class(name);
    return label;
}

Gtk::Label* wrapping(Gtk::Label* label)
{
    label->set_wrap(true);
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    return label;
}

// A finding's value under `key`, if it is text.
std::optional<std::string> findingText(const JSON& finding, std::string_view key)
{
    const JSON& value = finding[key];
    if (!value.isString())
        return std::nullopt;
    return value.string();
}

JSON countValue(const std::optional<std::int64_t>& count)
{
    // No count becomes JSON null, so it matches an option whose value is null.
    return count ? JSON(*count) : JSON();
}

JSON plainJSON(const PlainValue& value)
{
    if (auto* text = std::get_if<std::string>(&value))
        return JSON(*text);
    if (auto* flag = std::get_if<bool>(&value))
        return JSON(*flag);
    // What is neither text nor a flag is the optional count, mapped by countValue.
    return countValue(std::get<std::optional<std::int64_t>>(value));
}

}

PaneInspector::PaneInspector(std::shared_ptr<InspectorSession> session, Pane pane, ResolvedPane resolved,
    std::shared_ptr<InspectorRuntime> runtime)
    : m_session(std::move(session))
    , m_pane(std::move(pane))
    , m_resolved(std::move(resolved))
    , m_runtime(std::move(runtime))
{
    InspectorStyle::install();
    set_name("inspector");
    // The column is painted with the window's own background.
    add_css_class("background");
    set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    // Bars always show, as the column's scroll indicators.
    set_overlay_scrolling(false);
    build();

    // Session changes refresh only the controls; runtime changes only the readouts and findings.
    m_connections.push_back(m_session->changed().connect([this] { refreshControls(); }));
    m_connections.push_back(m_runtime->changed().connect([this] { refreshLive(); }));
    refreshControls();
    // Both run once here, so the column shows the pane before either signal is sent.
    refreshLive();
}

PaneInspector::~PaneInspector()
{
    // These slots capture this; cutting them stops callbacks into an inspector that is gone.
    for (auto& connection : m_connections)
        connection.disconnect();
    for (auto& [object, handler] : m_handlers) {
        // Disconnected before the reference from connect is dropped, so the object still exists
        // when its handler is removed.
        g_signal_handler_disconnect(object, handler);
        g_object_unref(object);
    }
    // The idle callbacks capture this as well, so any still pending are cancelled.
    m_pendingScrollIdle.disconnect();
    m_editIdle.disconnect();
}

// MARK: Building

void PaneInspector::connect(GObject* object, const char* signal, GCallback callback, gpointer data)
{
    // The reference keeps the object until the handler is gone: the toolkit may dispose the
    // column's widgets before or after this inspector's destructor runs.
    g_object_ref(object);
    m_handlers.emplace_back(object, g_signal_connect(object, signal, callback, data));
}

GtkWidget* PaneInspector::group(const char* title)
{
    GtkWidget* made = adw_preferences_group_new();
    adw_preferences_group_set_title(ADW_PREFERENCES_GROUP(made), title);
    // Groups are appended in call order, so the order of the calls in build is the order on
    // screen.
    m_content->append(*Glib::wrap(made));
    return made;
}

PaneInspector::Picker& PaneInspector::addPicker(GtkWidget* group, const char* name, const char* title, const char* identifier)
{
    auto picker = std::make_unique<Picker>();
    // The C callbacks get only this struct as data, so it carries its inspector. Each one is kept
    // on the heap in m_pickers, so the pointer given to the signal stays valid as the vector
    // grows.
    picker->owner = this;
    picker->name = name;
    picker->row = adw_combo_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(picker->row), title);
    adw_preferences_row_set_use_markup(ADW_PREFERENCES_ROW(picker->row), false);
    // The choice shows under the title, which fits a narrow column.
    adw_combo_row_set_use_subtitle(ADW_COMBO_ROW(picker->row), true);
    if (identifier)
        gtk_widget_set_name(picker->row, identifier);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), picker->row);
    connect(G_OBJECT(picker->row), "notify::selected", G_CALLBACK(onPickerSelected), picker.get());
    m_pickers.push_back(std::move(picker));
    return *m_pickers.back();
}

PaneInspector::Toggle& PaneInspector::addToggle(GtkWidget* group, PlainField field, const char* title, const char* identifier)
{
    auto toggle = std::make_unique<Toggle>();
    // As with pickers, the owner lets onToggleActive find its inspector.
    toggle->owner = this;
    toggle->field = field;
    toggle->row = adw_action_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(toggle->row), title);
    adw_preferences_row_set_use_markup(ADW_PREFERENCES_ROW(toggle->row), false);
    if (identifier)
        gtk_widget_set_name(toggle->row, identifier);
    toggle->control = Gtk::make_managed<Gtk::Switch>();
    toggle->control->set_valign(Gtk::Align::CENTER);
    adw_action_row_add_suffix(ADW_ACTION_ROW(toggle->row), GTK_WIDGET(toggle->control->gobj()));
    adw_action_row_set_activatable_widget(ADW_ACTION_ROW(toggle->row), GTK_WIDGET(toggle->control->gobj()));
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), toggle->row);
    connect(G_OBJECT(toggle->control->gobj()), "notify::active", G_CALLBACK(onToggleActive), toggle.get());
    m_toggles.push_back(std::move(toggle));
    return *m_toggles.back();
}

void PaneInspector::buildOrientation(GtkWidget* group)
{
    // A drop-down cannot disable single items, so the two orientations are linked toggle
    // buttons, each insensitive where the posture does not allow it.
    m_orientationRow = adw_action_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(m_orientationRow), "Orientation");
    adw_preferences_row_set_use_markup(ADW_PREFERENCES_ROW(m_orientationRow), false);
    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    buttons->add_css_class("linked");
    buttons->add_css_class(InspectorStyle::orientation);
    buttons->set_valign(Gtk::Align::CENTER);
    m_portrait = Gtk::make_managed<Gtk::ToggleButton>("Portrait");
    m_landscape = Gtk::make_managed<Gtk::ToggleButton>("Landscape");
    // Grouped buttons exclude each other: activating one releases the other, and both then emit
    // toggled.
    m_landscape->set_group(*m_portrait);
    buttons->append(*m_portrait);
    buttons->append(*m_landscape);
    adw_action_row_add_suffix(ADW_ACTION_ROW(m_orientationRow), GTK_WIDGET(buttons->gobj()));
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), m_orientationRow);
    for (auto [button, value] : { std::pair { m_portrait, "portrait" }, std::pair { m_landscape, "landscape" } }) {
        m_connections.push_back(button->signal_toggled().connect([this, button, value = std::string(value)] {
            // Only the button that became active speaks; its partner's release is the same edit.
            if (!m_filling && button->get_active())
                orientationChosen(value);
        }));
    }
}

void PaneInspector::build()
{
    m_content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, spacing);
    m_content->set_margin(spacing);
    m_content->add_css_class(InspectorStyle::column);
    set_child(*m_content);

    GtkWidget* device = group("Device");
    // A picker's name must match a list name from PaneEditing::pickerOptions: refreshControls
    // fills a picker only when the names agree, and edit dispatches on the same names.
    addPicker(device, "device", "Device", "inspector-device");
    addPicker(device, "posture", "Posture", nullptr);
    buildOrientation(device);
    // tabContext has no field of its own; pickerValue reads it from TabCount and edit writes it
    // there.
    addPicker(device, "tabContext", "Tab context", "inspector-tab-context");
    m_content->append(*Gtk::make_managed<Gtk::Separator>());

    GtkWidget* browser = group("Browser");
    addPicker(browser, "os", "OS version", "inspector-os");
    addPicker(browser, "browser", "Browser", "inspector-browser");
    addPicker(browser, "version", "Version", "inspector-version");
    addPicker(browser, "layout", "Layout", "inspector-layout");
    m_engineCaption = plainLabel("", { InspectorStyle::size10, InspectorStyle::medium });
    m_engineCaption->set_margin_top(6);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(browser), GTK_WIDGET(m_engineCaption->gobj()));
    // The provenance sentence wraps onto as many lines as it needs.
    m_provenance = wrapping(plainLabel("", { InspectorStyle::size10 }));
    m_provenance->set_margin_top(2);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(browser), GTK_WIDGET(m_provenance->gobj()));
    m_content->append(*Gtk::make_managed<Gtk::Separator>());

    GtkWidget* state = group("State");
    addPicker(state, "theme", "Theme", nullptr);
    addPicker(state, "toolbar", "Toolbar", "inspector-toolbar");
    // Each toggle reads and writes its field through PaneEditing::bindingValue and bindingChange.
    addToggle(state, PlainField::KeyboardOpen, "Keyboard", "inspector-keyboard");
    addPicker(state, "navigationMode", "Navigation mode", nullptr);
    addToggle(state, PlainField::Standalone, "Standalone", nullptr);
    addToggle(state, PlainField::ShowBezel, "Bezel", nullptr);
    addToggle(state, PlainField::ShadeSafeAreas, "Safe-area shading", nullptr);
    addToggle(state, PlainField::Linked, "Linked", nullptr);
    m_content->append(*Gtk::make_managed<Gtk::Separator>());

    m_readoutGroup = group("Readout");
    m_readouts = Gtk::make_managed<ReadoutView>();
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(m_readoutGroup), GTK_WIDGET(m_readouts->gobj()));
    m_content->append(*Gtk::make_managed<Gtk::Separator>());

    m_quirksGroup = group("Zariz Ozod");
    auto* run = Gtk::make_managed<Gtk::Button>("Run");
    run->set_valign(Gtk::Align::CENTER);
    // The lens's findings come back through the runtime's changed signal, which reaches
    // refreshFindings by way of refreshLive.
    m_connections.push_back(run->signal_clicked().connect([this] { m_runtime->runQuirkLens(); }));
    adw_preferences_group_set_header_suffix(ADW_PREFERENCES_GROUP(m_quirksGroup), GTK_WIDGET(run->gobj()));
    m_findingsBox = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(m_quirksGroup), GTK_WIDGET(m_findingsBox->gobj()));
}

// MARK: Filling

void PaneInspector::setPane(Pane pane, ResolvedPane resolved)
{
    // Replaces the pane copy that the controls, the readouts and edit all work from.
    m_pane = std::move(pane);
    m_resolved = std::move(resolved);
    refreshControls();
    refreshLive();
}

JSON PaneInspector::pickerValue(const std::string& name) const
{
    // The rule-driven pickers show the inspector's own copy; the orientation the resolver's
    // choice; the plain fields the board's pane with this id.
    if (name == "device")
        return JSON(m_pane.deviceId);
    if (name == "posture")
        return JSON(m_pane.postureId);
    if (name == "os")
        return JSON(m_pane.osVersion);
    if (name == "browser")
        return JSON(m_pane.browserId);
    if (name == "version")
        return JSON(m_pane.browserVersion);
    if (name == "orientation")
        return m_resolved.selection()["orientation"];
    // tabContext maps to TabCount; any other name goes through PaneEditing::plainField, and one
    // naming no field gives null.
    auto field = name == "tabContext" ? std::optional(PlainField::TabCount) : PaneEditing::plainField(name);
    if (!field)
        return JSON();
    return plainJSON(PaneEditing::bindingValue(m_session->board(), m_pane, *field));
}

void PaneInspector::fillPicker(Picker& picker, const std::vector<PickerOption>& options, const JSON& value)
{
    // The model is rebuilt only when the option list differs, so a refresh with the same options
    // keeps the row's model. The texts list ends in null as gtk_string_list_new expects.
    if (!picker.model || options != picker.options) {
        std::vector<const char*> texts;
        for (const auto& option : options)
            texts.push_back(option.text.c_str());
        texts.push_back(nullptr);
        picker.model = gtk_string_list_new(texts.data());
        adw_combo_row_set_model(ADW_COMBO_ROW(picker.row), G_LIST_MODEL(picker.model));
        // The combo row now holds the model; picker.model is only tested for null on later fills.
        g_object_unref(picker.model);
        picker.options = options;
    }
    auto found = std::find_if(options.begin(), options.end(), [&](const PickerOption& option) { return option.value == value; });
    // Example: options a, b, c with value b select position 1; a value among none of them clears
    // the selection.
    guint position = found == options.end() ? GTK_INVALID_LIST_POSITION : static_cast<guint>(found - options.begin());
    // Setting only on a difference spares a notify::selected when the shown choice is already
    // right.
    if (adw_combo_row_get_selected(ADW_COMBO_ROW(picker.row)) != position)
        adw_combo_row_set_selected(ADW_COMBO_ROW(picker.row), position);
}

void PaneInspector::refreshControls()
{
    // Raised for the whole refresh, so the selections and switch states set below are not taken as
    // edits by onPickerSelected, onToggleActive or the orientation buttons.
    Filling filling(m_filling);
    const Catalogue& catalogue = m_session->catalogue();
    bool desktop = PaneEditing::isDesktop(catalogue, m_pane);

    std::vector<PickerList> lists = PaneEditing::pickerOptions(catalogue, m_pane);
    for (const auto& list : lists) {
        if (list.name == "orientation") {
            JSON shown = pickerValue("orientation");
            for (auto [button, index] : { std::pair { m_portrait, 0 }, std::pair { m_landscape, 1 } }) {
                // The orientation list's first option drives Portrait and its second Landscape; a
                // disabled option makes its button insensitive, and the button matching the
                // resolver's orientation is active.
                const PickerOption& option = list.options.at(static_cast<std::size_t>(index));
                button->set_sensitive(option.enabled);
                button->set_active(option.value == shown);
            }
            continue;
        }
        for (auto& picker : m_pickers) {
            if (picker->name == list.name)
                fillPicker(*picker, list.options, pickerValue(list.name));
        }
    }
    for (auto& toggle : m_toggles) {
        PlainValue value = PaneEditing::bindingValue(m_session->board(), m_pane, toggle->field);
        // Every toggle's field is read as a flag.
        toggle->control->set_active(std::get<bool>(value));
    }

    // The mobile-only controls come and go in pairs.
    gtk_widget_set_visible(m_orientationRow, !desktop);
    for (auto& picker : m_pickers) {
        if (picker->name == "tabContext" || picker->name == "navigationMode")
            gtk_widget_set_visible(picker->row, !desktop);
    }
    for (auto& toggle : m_toggles) {
        if (toggle->field == PlainField::KeyboardOpen)
            gtk_widget_set_visible(toggle->row, !desktop);
    }

    m_engineCaption->set_text(m_resolved.realEngine() ? "Real engine · WebKit" : "Layout match · drawn by WebKit");
    m_engineCaption->set_tooltip_text(m_resolved.engineDetail());
    std::string provenance = Provenance::line(m_resolved);
    m_provenance->set_text(provenance);
    m_provenance->set_tooltip_text(provenance);
}

void PaneInspector::refreshLive()
{
    // The readouts are computed from the runtime's metrics and layout width, over the resolved
    // pane adapted to what the page declared.
    ResolvedPane adapted = m_runtime->pageAdaptedResolved(m_pane, m_resolved);
    Readouts readouts(m_runtime->metrics(), m_pane, std::move(adapted), m_runtime->layoutWidth());
    m_readouts->setItems(readouts.items());
    refreshFindings();
}

void PaneInspector::refreshFindings()
{
    const JSON& findings = m_runtime->findings();
    // Unchanged findings keep the rows already shown; while m_shownFindings is null the list is
    // always built.
    if (!m_shownFindings.isNull() && findings == m_shownFindings)
        return;
    // A value that is not an array is shown as an empty list.
    m_shownFindings = findings.isArray() ? findings : JSON(JSON::Array {});
    while (Gtk::Widget* child = m_findingsBox->get_first_child())
        m_findingsBox->remove(*child);

    const auto& list = m_shownFindings.array();
    if (list.empty()) {
        m_findingsBox->append(*wrapping(plainLabel(std::string(noFindings), { "dim-label" })));
        return;
    }
    // Each row keeps its index, not the finding, and findingClicked looks the finding up again.
    for (std::size_t index = 0; index < list.size(); ++index) {
        const JSON& finding = list[index];
        auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
        // The row is a button, whose bold label weight every text in it would take: each sets
        // its own, the title semibold over a regular detail.
        column->append(*wrapping(plainLabel(findingText(finding, "title").value_or("Finding"), { InspectorStyle::semibold })));
        std::string detail = findingText(finding, "detail").value_or("");
        auto* detailLabel = wrapping(plainLabel(detail, { "dim-label", InspectorStyle::regular }));
        detailLabel->set_tooltip_text(detail);
        column->append(*detailLabel);
        if (auto label = findingText(finding, "label"); label && !label->empty())
            column->append(*wrapping(plainLabel(*label, { "caption", InspectorStyle::regular })));
        auto* row = Gtk::make_managed<Gtk::Button>();
        row->add_css_class("flat");
        row->set_child(*column);
        // The row reads the finding afresh when clicked; the list may have changed since.
        row->signal_clicked().connect([this, index] { findingClicked(index); });
        m_findingsBox->append(*row);
    }
}

// MARK: Edits

void PaneInspector::onPickerSelected(GObject*, GParamSpec*, gpointer data)
{
    // data is the Picker given in addPicker; selections made while filling are ignored.
    auto* picker = static_cast<Picker*>(data);
    if (!picker->owner->m_filling)
        picker->owner->pickerChosen(*picker);
}

void PaneInspector::onToggleActive(GObject*, GParamSpec*, gpointer data)
{
    auto* toggle = static_cast<Toggle*>(data);
    if (!toggle->owner->m_filling)
        toggle->owner->toggleChanged(*toggle);
}

void PaneInspector::pickerChosen(Picker& picker)
{
    guint position = adw_combo_row_get_selected(ADW_COMBO_ROW(picker.row));
    // No selection, or a position past the options the picker was filled with, is no choice.
    if (position == GTK_INVALID_LIST_POSITION || position >= picker.options.size())
        return;
    queueEdit(picker.name, picker.options[position].value);
}

void PaneInspector::orientationChosen(const std::string& orientation)
{
    queueEdit("orientation", JSON(orientation));
}

void PaneInspector::toggleChanged(Toggle& toggle)
{
    queueEdit(std::string(PaneEditing::plainFieldName(toggle.field)), JSON(toggle.control->get_active()));
}

void PaneInspector::queueEdit(std::string control, JSON value)
{
    // A control announces one choice more than once at times; the latest stands.
    std::erase_if(m_pendingEdits, [&](const auto& edit) { return edit.first == control; });
    m_pendingEdits.emplace_back(std::move(control), std::move(value));
    // One idle callback serves every edit queued before it runs.
    if (m_editIdle.connected())
        return;
    // The edit runs once the control's own signal is over: the refresh that follows it may give
    // that very control a new option model.
    m_editIdle = Glib::signal_idle().connect([this] {
        // The queue is taken whole before the edits run, so it is empty for any edit queued
        // meanwhile.
        auto edits = std::exchange(m_pendingEdits, {});
        for (auto& [control, value] : edits)
            edit(control, value);
        return false;
    });
}

void PaneInspector::edit(const std::string& control, const JSON& value)
{
    // Choosing what the control already shows is no edit.
    if (value == pickerValue(control))
        return;
    const Catalogue& catalogue = m_session->catalogue();
    // A control name matched below replaces this refusal; an unmatched one keeps it and is handled
    // like any refusal.
    EditResult result = Unexpected(EditRefusal { "unknown control " + control });
    if (control == "device")
        result = PaneEditing::selectDevice(catalogue, m_pane, value.string());
    else if (control == "posture")
        result = PaneEditing::selectPosture(catalogue, m_pane, value.string());
    else if (control == "orientation")
        result = PaneEditing::selectOrientation(catalogue, m_pane, value.string());
    else if (control == "os")
        result = PaneEditing::selectOSVersion(catalogue, m_pane, value.string());
    else if (control == "browser")
        result = PaneEditing::selectBrowser(catalogue, m_pane, value.string());
    else if (control == "version")
        result = PaneEditing::selectVersion(catalogue, m_pane, value.string());
    else if (control == "tabContext")
        result = PaneEditing::bindingChange(catalogue, m_pane, PlainField::TabCount,
            value.isNumber() ? truncatedInt64(value.number()) : std::optional<std::int64_t>());
    else if (auto field = PaneEditing::plainField(control))
        result = PaneEditing::bindingChange(catalogue, m_pane, *field,
            value.isBool() ? PlainValue(value.boolean()) : PlainValue(value.string()));

    if (!result) {
        // Nothing changes; the control goes back to what the pane holds.
        refreshControls();
        return;
    }
    // The session applies the change to the board's pane with this id; its changed signal then
    // runs refreshControls.
    m_session->updatePane(m_pane.id, *result);
}

void PaneInspector::findingClicked(std::size_t index)
{
    // The current findings, not the ones shown when the row was made.
    const auto& findings = m_runtime->findings().array();
    if (index >= findings.size())
        return;
    const JSON& finding = findings[index];
    // A finding without an element to point at has no selector (or an empty one).
    std::string selector = findingText(finding, "selector").value_or("");
    // Nothing to highlight for a finding without a selector.
    if (selector.empty())
        return;
    m_runtime->highlight(selector, findingText(finding, "title").value_or("Finding"));
}

// MARK: Scrolling to a section

bool PaneInspector::handleNotification(std::string_view name)
{
    // A name that is not one of the two section notifications is left to the caller, which false
    // reports.
    if (name == readoutNotification)
        scrollTo(Anchor::Readout);
    else if (name == quirksNotification)
        scrollTo(Anchor::Quirks);
    else
        return false;
    return true;
}

Gtk::Widget& PaneInspector::anchorWidget(Anchor anchor) const
{
    return *Glib::wrap(anchor == Anchor::Readout ? m_readoutGroup : m_quirksGroup);
}

void PaneInspector::scrollTo(Anchor anchor)
{
    // The settle time is cleared, so each call restarts the wait.
    m_pendingScroll = anchor;
    m_pendingScrollSettled.reset();
    // The settle clock starts only after a placement succeeds; an unmapped or empty column waits
    // for the next allocation.
    if (placeAtTop(anchor))
        m_pendingScrollSettled = std::chrono::steady_clock::now() + settleTime;
    queue_allocate();
}

void PaneInspector::size_allocate_vfunc(int width, int height, int baseline)
{
    Gtk::ScrolledWindow::size_allocate_vfunc(width, height, baseline);
    // Nothing to do when no scroll is pending or a placement is already queued.
    if (!m_pendingScroll || m_pendingScrollIdle.connected())
        return;
    // Once the settle time has passed, later allocations leave the position alone and the pending
    // scroll is dropped. Example: placed at t, allocations before t + settleTime place it again,
    // and the first one after drops it.
    if (m_pendingScrollSettled && std::chrono::steady_clock::now() >= *m_pendingScrollSettled) {
        m_pendingScroll.reset();
        return;
    }
    // Placed once the allocation is over, so that the new scroll position is laid out anew.
    m_pendingScrollIdle = Glib::signal_idle().connect([this] {
        // The clock is started only on this scroll's first successful placement.
        if (m_pendingScroll && placeAtTop(*m_pendingScroll) && !m_pendingScrollSettled)
            m_pendingScrollSettled = std::chrono::steady_clock::now() + settleTime;
        return false;
    });
}

bool PaneInspector::placeAtTop(Anchor anchor)
{
    graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
    graphene_point_t point;
    // Placement fails while the column is unmapped, while the content has no height yet, or when
    // the anchor's point cannot be mapped into the content box.
    if (!get_mapped() || m_content->get_height() <= 0
        || !gtk_widget_compute_point(anchorWidget(anchor).gobj(), GTK_WIDGET(m_content->gobj()), &origin, &point))
        return false;
    auto adjustment = get_vadjustment();
    // The point is relative to the content box, whose top margin lies above it in the scrolled
    // area.
    double top = point.y + m_content->get_margin_top();
    // Example: lower 0, upper 1200 and page 400 give a highest value of 800, so a group at 1000
    // scrolls to 800; content shorter than the page gives lower.
    double highest = std::max(adjustment->get_lower(), adjustment->get_upper() - adjustment->get_page_size());
    adjustment->set_value(std::clamp(top, adjustment->get_lower(), highest));
    return true;
}

}
