#pragma once

// PaneView: the card of one pane on the board canvas. A rounded panel, top to bottom: the header
// (device name, and under it the browser line with "not in sync · Sync" at its end; load
// indicator, HTTP status badge, the pane menu), the device with the live page in its device host (or a saved screenshot), the status
// line with its coloured dot, the provenance note, the page readout with the browser-bars
// button, and when they apply the orange viewport readout and the orange error line. While the
// page failed to load, an error panel with "Retry" covers the page.
//
// The card keeps no state of its own: everything it shows is computed on each refresh from its
// pane, the resolved pane, the pane's runtime and the window's session (the canvas hands it a new
// copy of all of them whenever the session changes; the runtime's published changes refresh it
// too, once the main loop comes round). Every user action goes to the session or the runtime.
//
// The canvas makes one card per pane id and keeps it, never rebuilding or moving it to another
// parent: a web view taken out of its window reloads its page. The device surface belongs to the
// runtime object: a new runtime for the pane gets a new surface and device host.
//
// Clicks anywhere on the card select its pane (watched in the capture phase and never claimed,
// so the page still gets them). The header is the drag source for reordering and the whole card
// the drop target; only drags of this application whose text is the session's dragged pane are
// taken. Main thread only.

#include "app/panes/DeviceHost.h"
#include "app/panes/MainLoopTask.h"
#include "app/panes/PaneDialogSheet.h"
#include "app/panes/PaneRuntime.h"
#include "app/workspace/BoardCanvasLayout.h"
#include "app/workspace/BoardSession.h"
#include "app/workspace/PaneCaptions.h"
#include "app/workspace/PaneDeviceView.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/overlay.h>
#include <gtkmm/spinner.h>

#include <memory>
#include <optional>

namespace lumora {

class PaneView final : public Gtk::Box {
public:
    static constexpr std::string_view loadFailedTitle = "This page could not be loaded";
    static constexpr std::string_view toolbarButtonHelp = "Toggle expanded browser bars";

    // The sizes the canvas gives a card.
    struct Sizing {
        double maxHeight = 0;
        double cardWidth = 0;
        double fitWidth = 0;
        double zoom = BoardSession::initialZoom;

        bool operator==(const Sizing&) const = default;
    };

    PaneView(std::shared_ptr<BoardSession> session, const UUID& paneID);
    ~PaneView() override;
    PaneView(const PaneView&) = delete;
    PaneView& operator=(const PaneView&) = delete;

    // The pane as the board now has it, resolved, its runtime and the card's sizes.
    void update(const Pane& pane, const ResolvedPane& resolved, std::shared_ptr<PaneRuntime> runtime, const Sizing& sizing);

    const UUID& paneID() const { return m_paneID; }
    const Sizing& sizing() const { return m_sizing; }
    const PaneCaptions& captions() const { return m_captions; }
    const std::shared_ptr<PaneRuntime>& runtime() const { return m_runtime; }
    DeviceSurface* surface() const { return m_surface.get(); }
    PaneDeviceView& deviceView() { return *m_device; }
    // The card's device scale, when its device can be drawn.
    std::optional<double> deviceScale() const { return m_device->scale(); }

protected:
    void on_map() override;
    void on_unmap() override;

private:
    void build();
    void buildMenu();
    void refresh();
    void refreshRuntimeState();
    void placeContent();
    void select();
    void toggleToolbar();
    void reload();
    void showDownload();
    void copyURL();
    // The sheet of a page dialog the runtime waits on.
    void presentDialog();

    static gboolean onDrop(GtkDropTarget* target, const GValue* value, double x, double y, gpointer data);
    static GdkContentProvider* onDragPrepare(GtkDragSource* source, double x, double y, gpointer data);
    static void onDragEnd(GtkDragSource* source, GdkDrag* drag, gboolean deleteData, gpointer data);

    std::shared_ptr<BoardSession> m_session;
    UUID m_paneID;
    std::optional<Pane> m_pane;
    std::optional<ResolvedPane> m_resolved;
    std::shared_ptr<PaneRuntime> m_runtime;
    Sizing m_sizing;
    PaneCaptions m_captions;
    bool m_visibleReported = false;

    // What the device surface was last given, so that a refresh that changes none of it does
    // not configure the host again.
    std::optional<Pane> m_surfacePane;
    std::optional<ResolvedPane> m_surfaceResolved;
    std::optional<double> m_surfaceScale;
    std::unique_ptr<DeviceSurface> m_surface;
    std::string m_pictureFile;

    // Runtime changes, gathered into one refresh per turn of the main loop.
    std::size_t m_runtimeSubscription = 0;
    MainLoopTask m_runtimeRefresh;

    // The sheet of the runtime's pending page dialog, while there is one.
    std::unique_ptr<PaneDialogSheet> m_dialogSheet;

    Gtk::Box* m_header = nullptr;
    Gtk::Button* m_download = nullptr;
    Gtk::Label* m_name = nullptr;
    Gtk::Label* m_browserLine = nullptr;
    Gtk::Spinner* m_spinner = nullptr;
    Gtk::Label* m_badge = nullptr;
    Gtk::Button* m_sync = nullptr;
    Gtk::MenuButton* m_menu = nullptr;
    PaneDeviceView* m_device = nullptr;
    Gtk::Overlay* m_overlay = nullptr;
    Gtk::Widget* m_picture = nullptr;
    Gtk::Box* m_errorPanel = nullptr;
    Gtk::Label* m_errorText = nullptr;
    Gtk::Widget* m_dot = nullptr;
    Gtk::Label* m_engineCaption = nullptr;
    Gtk::Label* m_screenSize = nullptr;
    Gtk::Label* m_detail = nullptr;
    Gtk::Label* m_pageReadout = nullptr;
    Gtk::Button* m_toolbarButton = nullptr;
    Gtk::Label* m_viewportReadout = nullptr;
    Gtk::Label* m_errorLine = nullptr;
};

}
