#pragma once

// PaneInspector: the inspector column of a board window for the selected pane. One scrolling
// column of five sections — Device, Browser, State, Readout and Zariz Ozod — whose pickers and
// switches edit the pane, whose captions say how the pane's page is drawn and how its chrome was
// measured, whose readouts set the live page beside the resolved geometry, and whose quirk-lens
// findings highlight their element in the page when clicked.
//
// One inspector per selected pane id: the window makes a new one when the selection moves to
// another pane and hands this one every new copy of its pane and resolved pane (`setPane`).
// Every edit goes through the pane editing rules to the session's `updatePane`, once the
// control's own signal is over, and only when the choice differs from what the control showed;
// the inspector never writes the board itself. Filling the controls never runs a rule: a flag
// is held while the inspector fills them, so a refresh saves nothing. Option lists are rebuilt from the
// catalogue at every refresh, but a picker's model is replaced only when its options changed,
// so an open list survives the page's probes. A change of the runtime refreshes only the
// readouts and the findings. Texts from the page and the catalogue are shown as plain text.
//
// The QA evidence run scrolls the column to its Readout or Zariz Ozod section through the
// application's notifications; the bus calls `handleNotification`.
//
// Main thread only.

#include "app/inspector/InspectorRuntime.h"
#include "app/inspector/InspectorSession.h"
#include "core/readouts/PaneEditing.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/switch.h>
#include <gtkmm/togglebutton.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

class ReadoutView;

class PaneInspector final : public Gtk::ScrolledWindow {
public:
    static constexpr std::string_view readoutNotification = "Lumora.QA.readout";
    static constexpr std::string_view quirksNotification = "Lumora.QA.quirks";
    static constexpr std::string_view noFindings = "No findings in the checks that ran.";
    static constexpr int spacing = 18;

    // The sections a notification can scroll to.
    enum class Anchor { Readout, Quirks };

    PaneInspector(std::shared_ptr<InspectorSession> session, Pane pane, ResolvedPane resolved,
        std::shared_ptr<InspectorRuntime> runtime);
    ~PaneInspector() override;
    PaneInspector(const PaneInspector&) = delete;
    PaneInspector& operator=(const PaneInspector&) = delete;

    // The selected pane (same id) as the window now has it, resolved against the catalogue.
    void setPane(Pane pane, ResolvedPane resolved);
    const Pane& pane() const { return m_pane; }
    const ResolvedPane& resolved() const { return m_resolved; }
    InspectorRuntime& runtime() const { return *m_runtime; }

    // Answers `Lumora.QA.readout` and `Lumora.QA.quirks` by scrolling to that section; false
    // (and nothing done) for any other name.
    bool handleNotification(std::string_view name);
    // Scrolls at once, without animation, so that the section's header is at the top of the
    // visible area, or as near as the end of the column allows. Before the column has its size
    // the scroll waits for its allocation; after it, the section is placed again at every
    // allocation for `settleTime`, since rows made a moment ago (new findings, wrapping text)
    // take their height over the next layouts.
    static constexpr std::chrono::milliseconds settleTime { 1500 };
    void scrollTo(Anchor anchor);
    // The section widget whose top is the anchor.
    Gtk::Widget& anchorWidget(Anchor anchor) const;

protected:
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    struct Picker {
        PaneInspector* owner = nullptr;
        std::string name;
        GtkWidget* row = nullptr;
        GtkStringList* model = nullptr;
        std::vector<PickerOption> options;
    };
    struct Toggle {
        PaneInspector* owner = nullptr;
        PlainField field;
        GtkWidget* row = nullptr;
        Gtk::Switch* control = nullptr;
    };

    void build();
    GtkWidget* group(const char* title);
    Picker& addPicker(GtkWidget* group, const char* name, const char* title, const char* identifier);
    Toggle& addToggle(GtkWidget* group, PlainField field, const char* title, const char* identifier);
    void buildOrientation(GtkWidget* group);
    void connect(GObject* object, const char* signal, GCallback callback, gpointer data);

    // Filling, with rules held off.
    void refreshControls();
    void refreshLive();
    void refreshFindings();
    void fillPicker(Picker& picker, const std::vector<PickerOption>& options, const JSON& value);
    JSON pickerValue(const std::string& name) const;

    // Edits.
    void pickerChosen(Picker& picker);
    void orientationChosen(const std::string& orientation);
    void toggleChanged(Toggle& toggle);
    // An edit of one control ("device", …, "tabContext", or a plain field's name) to `value`.
    void queueEdit(std::string control, JSON value);
    void edit(const std::string& control, const JSON& value);
    void findingClicked(std::size_t index);
    // Scrolls the anchor to the top now; false when the column is not laid out yet.
    bool placeAtTop(Anchor anchor);

    static void onPickerSelected(GObject* row, GParamSpec*, gpointer data);
    static void onToggleActive(GObject* control, GParamSpec*, gpointer data);

    std::shared_ptr<InspectorSession> m_session;
    Pane m_pane;
    ResolvedPane m_resolved;
    std::shared_ptr<InspectorRuntime> m_runtime;

    Gtk::Box* m_content = nullptr;
    GtkWidget* m_readoutGroup = nullptr;
    GtkWidget* m_quirksGroup = nullptr;
    std::vector<std::unique_ptr<Picker>> m_pickers;
    std::vector<std::unique_ptr<Toggle>> m_toggles;
    GtkWidget* m_orientationRow = nullptr;
    Gtk::ToggleButton* m_portrait = nullptr;
    Gtk::ToggleButton* m_landscape = nullptr;
    Gtk::Label* m_engineCaption = nullptr;
    Gtk::Label* m_provenance = nullptr;
    ReadoutView* m_readouts = nullptr;
    Gtk::Box* m_findingsBox = nullptr;
    // The findings the rows show now; null before the first fill.
    JSON m_shownFindings;

    // Held while the controls are filled: their change signals then run no rule.
    int m_filling = 0;
    // Choices waiting for their control's signal to end, by control.
    std::vector<std::pair<std::string, JSON>> m_pendingEdits;
    sigc::connection m_editIdle;
    // A scroll asked for before the column had its size.
    // The section a scroll asked for, placed again after each allocation: until it could be
    // placed once, then for `settleTime` more, while rows laid out late move it.
    std::optional<Anchor> m_pendingScroll;
    std::optional<std::chrono::steady_clock::time_point> m_pendingScrollSettled;
    sigc::connection m_pendingScrollIdle;

    std::vector<std::pair<GObject*, gulong>> m_handlers;
    std::vector<sigc::connection> m_connections;
};

}
