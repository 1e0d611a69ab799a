/*
 * Builds and refreshes one pane card: a header, the device area and the caption lines below it.
 * `update` takes the pane, resolved pane, runtime and sizing from the board. A new runtime tears
 * down the old surface and subscribes to the new runtime's state; bursts of state changes fold
 * into one deferred `refreshRuntimeState`. `refresh` sizes the device, places its content (a saved
 * picture or the live surface in an overlay), then refreshes every caption from
 * `PaneCaptions::make`. Actions go through the shared BoardSession, and reordering passes the
 * dragged pane's ID through the session between drag start and drop.
 */
#include "app/workspace/PaneView.h"

#include "app/capture/Capture.h"
#include "app/capture/CaptureRules.h"
#include "app/inspector/InspectorStyle.h"
#include "app/workspace/BoardControls.h"
#include "app/workspace/FileManager.h"
#include "app/workspace/WorkspaceStyle.h"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/image.h>
#include <gtkmm/picture.h>
#include <gtkmm/window.h>

#include <charconv>
#include <cmath>

namespace lumora {

namespace {

constexpr int cardSpacing = 9;
constexpr int dotSize = 5;

void setText(Gtk::Label& label, const std::string& text)
{
    // Text is set only when it differs, so a refresh that changes nothing leaves the label alone.
    if (label.get_text().raw() != text)
        label.set_text(text);
}

void setTooltip(Gtk::Widget& widget, const std::string& text)
{
    if (widget.get_tooltip_text().raw() != text)
        widget.set_tooltip_text(text);
}

Gtk::Label* makeLabel(const char* styleClass, bool dim = false)
{
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_xalign(0);
    label->add_css_class(styleClass);
    if (dim)
        label->add_css_class("dim-label");
    return label;
}

// A download's address is a file path or a file URI.
std::optional<std::filesystem::path> downloadPath(const std::string& address)
{
    // A file URI is converted with GLib; a URI it cannot convert gives no path.
    if (address.starts_with("file:")) {
        char* path = g_filename_from_uri(address.c_str(), nullptr, nullptr);
        if (!path)
            return std::nullopt;
        std::filesystem::path result(path);
        g_free(path);
        return result;
    }
    // Any other address gives no path, so `showDownload` then does nothing.
    if (address.starts_with('/'))
        return std::filesystem::path(address);
    return std::nullopt;
}

}

PaneView::PaneView(std::shared_ptr<BoardSession> session, const UUID& paneID)
    : Gtk::Box(Gtk::Orientation::VERTICAL, cardSpacing)
    , m_session(std::move(session))
    , m_paneID(paneID)
{
    WorkspaceStyle::install();
    set_name("pane-card-" + paneID.string());
    add_css_class(WorkspaceStyle::card);
    build();
}

PaneView::~PaneView()
{
    // The runtime is shared and can outlive the card. Its slot captures `this`, so that slot is
    // disconnected before anything else is torn down.
    if (m_runtime)
        m_runtime->stateChanged.disconnect(m_runtimeSubscription);
    // The host's widget is not ours to destroy: take it out of the overlay before the surface
    // goes. The card holds the overlay, which the toolkit may have taken out of the card by now.
    if (m_overlay && m_surface && gtk_overlay_get_child(m_overlay->gobj()))
        m_overlay->unset_child();
    // The surface goes only after the overlay's child was unset. Then the extra reference taken on
    // the overlay in `build` is released.
    m_surface.reset();
    if (m_overlay)
        g_object_unref(m_overlay->gobj());
}

// MARK: Building

void PaneView::build()
{
    // Header.
    m_header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    m_header->set_name("pane-header");
    m_download = Gtk::make_managed<Gtk::Button>("Show download");
    m_download->add_css_class("flat");
    m_download->signal_clicked().connect([this] { showDownload(); });
    m_header->append(*m_download);

    auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
    titles->set_hexpand(true);
    titles->set_valign(Gtk::Align::CENTER);
    m_name = makeLabel("lumora-device-name");
    m_name->set_ellipsize(Pango::EllipsizeMode::END);
    m_name->set_single_line_mode(true);
    m_browserLine = makeLabel("lumora-browser-line", true);
    m_browserLine->set_ellipsize(Pango::EllipsizeMode::END);
    m_browserLine->set_hexpand(true);
    titles->append(*m_name);
    // "not in sync · Sync" sits beside the browser line, not beside the device name: on a
    // narrow card it takes its room from the browser line, and the device name stays readable.
    auto* browserRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    browserRow->add_css_class("lumora-browser-row");
    browserRow->append(*m_browserLine);
    m_sync = Gtk::make_managed<Gtk::Button>("not in sync · Sync");
    m_sync->set_name("pane-sync");
    m_sync->add_css_class("flat");
    m_sync->add_css_class("lumora-caption2");
    m_sync->add_css_class("lumora-sync");
    m_sync->set_valign(Gtk::Align::CENTER);
    // Sync acts on this card's pane ID, whether or not the card is selected.
    m_sync->signal_clicked().connect([this] { m_session->sync(m_paneID); });
    browserRow->append(*m_sync);
    titles->append(*browserRow);
    m_header->append(*titles);

    m_spinner = Gtk::make_managed<Gtk::Spinner>();
    m_spinner->set_size_request(12, 12);
    m_spinner->set_valign(Gtk::Align::CENTER);
    m_header->append(*m_spinner);
    m_badge = makeLabel(WorkspaceStyle::badge);
    m_badge->set_name("pane-http-status");
    m_badge->set_valign(Gtk::Align::CENTER);
    m_header->append(*m_badge);
    m_menu = Gtk::make_managed<Gtk::MenuButton>();
    m_menu->set_name("pane-menu");
    m_menu->set_icon_name(WorkspaceStyle::ellipsis);
    m_menu->add_css_class("flat");
    m_menu->set_valign(Gtk::Align::CENTER);
    InspectorStyle::setAccessibleLabel(GTK_WIDGET(m_menu->gobj()), "Pane menu");
    m_header->append(*m_menu);
    append(*m_header);
    // `buildMenu` runs after the menu button exists, because it sets the button's model.
    buildMenu();

    // Device.
    m_device = Gtk::make_managed<PaneDeviceView>();
    m_overlay = Gtk::make_managed<Gtk::Overlay>();
    // The card holds its own reference on the overlay, because `setContent` unparents it whenever
    // a saved picture takes its place, and the overlay must survive that.
    g_object_ref(m_overlay->gobj());
    // The device's screen: the live page (or the error panel over it).
    m_overlay->set_name("pane-preview-" + m_paneID.string());
    m_errorPanel = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    m_errorPanel->set_name("pane-error-panel");
    m_errorPanel->add_css_class(WorkspaceStyle::errorPanel);
    m_errorPanel->set_valign(Gtk::Align::CENTER);
    m_errorPanel->set_halign(Gtk::Align::FILL);
    auto* warning = Gtk::make_managed<Gtk::Image>();
    warning->set_from_icon_name(WorkspaceStyle::exclamationTriangle);
    warning->set_pixel_size(22);
    m_errorPanel->append(*warning);
    auto* title = Gtk::make_managed<Gtk::Label>(std::string(loadFailedTitle));
    title->add_css_class("lumora-error-title");
    title->set_wrap(true);
    title->set_justify(Gtk::Justification::CENTER);
    m_errorPanel->append(*title);
    m_errorText = Gtk::make_managed<Gtk::Label>();
    m_errorText->add_css_class("lumora-error-text");
    m_errorText->set_selectable(true);
    m_errorText->set_wrap(true);
    m_errorText->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    m_errorText->set_justify(Gtk::Justification::CENTER);
    m_errorPanel->append(*m_errorText);
    auto* retry = Gtk::make_managed<Gtk::Button>("Retry");
    retry->add_css_class("suggested-action");
    retry->add_css_class("pill");
    retry->set_halign(Gtk::Align::CENTER);
    retry->signal_clicked().connect([this] { reload(); });
    m_errorPanel->append(*retry);
    // The error panel lies over the page and is shown only while the runtime reports an error.
    m_overlay->add_overlay(*m_errorPanel);
    append(*m_device);

    // Status line.
    auto* status = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    status->add_css_class("lumora-status-line");
    auto* dot = Gtk::make_managed<Gtk::DrawingArea>();
    dot->set_content_width(dotSize);
    dot->set_content_height(dotSize);
    dot->set_valign(Gtk::Align::CENTER);
    // The dot reads the last captions on each draw, so `refreshRuntimeState` queues a redraw after
    // computing them.
    dot->set_draw_func([this](const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) {
        const Color& color = m_captions.engineIsReal ? WorkspaceStyle::green : WorkspaceStyle::orange;
        cr->set_source_rgba(color.red, color.green, color.blue, color.alpha);
        cr->arc(width / 2.0, height / 2.0, std::min(width, height) / 2.0, 0, 2 * M_PI);
        cr->fill();
    });
    m_dot = dot;
    status->append(*dot);
    m_engineCaption = makeLabel("lumora-engine-caption");
    m_engineCaption->set_ellipsize(Pango::EllipsizeMode::END);
    m_engineCaption->set_hexpand(true);
    status->append(*m_engineCaption);
    m_screenSize = makeLabel("lumora-status-size");
    status->append(*m_screenSize);
    append(*status);

    // Provenance note.
    m_detail = makeLabel("lumora-detail-line", true);
    m_detail->set_wrap(true);
    m_detail->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    append(*m_detail);

    // Page readout and the browser-bars button.
    auto* toolbarRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    m_pageReadout = makeLabel("lumora-page-readout", true);
    m_pageReadout->set_wrap(true);
    m_pageReadout->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    m_pageReadout->set_hexpand(true);
    m_pageReadout->set_valign(Gtk::Align::START);
    toolbarRow->append(*m_pageReadout);
    m_toolbarButton = Gtk::make_managed<Gtk::Button>();
    m_toolbarButton->set_name("pane-toolbar-toggle");
    m_toolbarButton->add_css_class("flat");
    m_toolbarButton->add_css_class("lumora-plain");
    m_toolbarButton->set_valign(Gtk::Align::START);
    m_toolbarButton->set_tooltip_text(std::string(toolbarButtonHelp));
    m_toolbarButton->signal_clicked().connect([this] { toggleToolbar(); });
    toolbarRow->append(*m_toolbarButton);
    append(*toolbarRow);

    m_viewportReadout = makeLabel(WorkspaceStyle::readoutCapsule);
    m_viewportReadout->set_name("pane-viewport-readout");
    m_viewportReadout->set_halign(Gtk::Align::START);
    m_viewportReadout->set_wrap(true);
    m_viewportReadout->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    append(*m_viewportReadout);

    m_errorLine = makeLabel(WorkspaceStyle::errorLine);
    m_errorLine->set_name("pane-error-line");
    m_errorLine->set_wrap(true);
    m_errorLine->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    m_errorLine->set_lines(2);
    m_errorLine->set_ellipsize(Pango::EllipsizeMode::END);
    append(*m_errorLine);

    // A click anywhere selects; watched before the page sees it and never claimed. A click on
    // the card's frame (not on the page) also takes the keyboard focus out of any text field, so
    // that the board's shortcuts act on the card again.
    set_focusable(true);
    auto click = Gtk::GestureClick::create();
    // With the capture phase and button 0, every button press reaches this handler before the page
    // does. The handler never claims the sequence, so the page still gets the click.
    click->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    click->set_button(0);
    click->signal_pressed().connect([this](int, double x, double y) {
        select();
        // The web view type is looked up by name only once. If the type is not registered, the
        // lookup gives 0 and every click takes the focus.
        static GType webView = g_type_from_name("WebKitWebView");
        // The walk goes from the widget under the press up through its parents. A press inside a
        // web view leaves the focus where it is.
        for (GtkWidget* widget = gtk_widget_pick(GTK_WIDGET(gobj()), x, y, GTK_PICK_DEFAULT); widget;
             widget = gtk_widget_get_parent(widget)) {
            if (webView && g_type_is_a(G_OBJECT_TYPE(widget), webView))
                return;
        }
        grab_focus();
    });
    add_controller(click);

    // Reordering: the header is the drag source, the whole card the drop target.
    GtkDragSource* source = gtk_drag_source_new();
    // The header offers only a move. The target accepts move and copy, so a drop offered as a copy
    // still reaches `onDrop`, which checks what it carries.
    gtk_drag_source_set_actions(source, GDK_ACTION_MOVE);
    g_signal_connect(source, "prepare", G_CALLBACK(onDragPrepare), this);
    // The drag-end handler clears the session's drag ID, whatever the outcome of the drag.
    g_signal_connect(source, "drag-end", G_CALLBACK(onDragEnd), this);
    gtk_widget_add_controller(GTK_WIDGET(m_header->gobj()), GTK_EVENT_CONTROLLER(source));
    GtkDropTarget* target = gtk_drop_target_new(G_TYPE_STRING, GdkDragAction(GDK_ACTION_MOVE | GDK_ACTION_COPY));
    g_signal_connect(target, "drop", G_CALLBACK(onDrop), this);
    // Before the page under it: the web view would otherwise take a drop of text itself.
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(target), GTK_PHASE_CAPTURE);
    gtk_widget_add_controller(GTK_WIDGET(gobj()), GTK_EVENT_CONTROLLER(target));
}

void PaneView::buildMenu()
{
    auto actions = Gio::SimpleActionGroup::create();
    actions->add_action("select", [this] { select(); });
    // Every menu action except Copy URL and Reload selects the card first. Duplicate, Light + Dark
    // Pair, Capture and Remove take no pane ID, so the selection decides which pane they act on.
    actions->add_action("duplicate", [this] {
        select();
        m_session->duplicatePane();
    });
    actions->add_action("dual-theme", [this] {
        select();
        m_session->toggleDualTheme();
    });
    actions->add_action("capture", [this] {
        select();
        GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(gobj()));
        CaptureContext context;
        // The capture gets the card's root as its window when that root is a window, otherwise no
        // window.
        context.window = GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
        capture(m_session, std::string(CaptureRules::pane), false, false, context);
    });
    actions->add_action("copy-url", [this] { copyURL(); });
    actions->add_action("reload", [this] { reload(); });
    actions->add_action("remove", [this] {
        select();
        m_session->removePane();
    });
    insert_action_group("pane", actions);

    auto menu = Gio::Menu::create();
    menu->append("Select", "pane.select");
    menu->append("Duplicate", "pane.duplicate");
    menu->append("Light + Dark Pair", "pane.dual-theme");
    menu->append("Capture", "pane.capture");
    menu->append("Copy URL", "pane.copy-url");
    menu->append("Reload", "pane.reload");
    auto remove = Gio::MenuItem::create("Remove", "pane.remove");
    remove->set_attribute_value("destructive", Glib::Variant<bool>::create(true));
    menu->append_item(remove);
    m_menu->set_menu_model(menu);
}

// MARK: Refreshing

void PaneView::update(const Pane& pane, const ResolvedPane& resolved, std::shared_ptr<PaneRuntime> runtime, const Sizing& sizing)
{
    m_pane = pane;
    m_resolved = resolved;
    m_sizing = sizing;
    // With the same runtime, only the stored values change before the refresh below.
    if (runtime != m_runtime) {
        // A new runtime: the old surface and its device host go with the old runtime.
        if (m_runtime) {
            m_runtime->stateChanged.disconnect(m_runtimeSubscription);
            // Visibility reported for the old runtime is withdrawn before that runtime is dropped,
            // so each true report is matched by a false one.
            if (m_visibleReported)
                m_session->setPaneVisible(m_paneID, m_runtime, false);
        }
        // Clearing the surface together with its remembered pane, resolved pane and scale makes
        // `placeContent` build a fresh surface for the new runtime.
        if (m_surface) {
            m_overlay->unset_child();
            m_surface.reset();
        }
        m_surfacePane.reset();
        m_surfaceResolved.reset();
        m_surfaceScale.reset();
        // A refresh still pending for the old runtime is cancelled, so it cannot run against the
        // new one.
        m_runtimeRefresh.cancel();
        m_runtime = std::move(runtime);
        m_visibleReported = false;
        if (m_runtime) {
            // Published values are announced before they take effect: refresh once they are in.
            m_runtimeSubscription = m_runtime->stateChanged.connect([this](std::string_view, const JSON&) {
                // Several state changes in one main-loop turn fold into a single
                // `refreshRuntimeState`, run on the next turn.
                if (!m_runtimeRefresh.active())
                    m_runtimeRefresh = MainLoopTask::after(0, [this] { refreshRuntimeState(); });
            });
            // A card already on screen reports its visibility now; otherwise `on_map` reports it
            // later.
            if (get_mapped()) {
                m_session->setPaneVisible(m_paneID, m_runtime, true);
                m_visibleReported = true;
            }
        }
    }
    // `refresh` runs on every update, even when the runtime is unchanged.
    refresh();
}

void PaneView::refresh()
{
    // Before the first `update`, there is nothing to show.
    if (!m_pane || !m_resolved)
        return;
    const Pane& pane = *m_pane;
    const ResolvedPane& resolved = *m_resolved;
    const bool selected = m_session->selectedID() && *m_session->selectedID() == m_paneID;
    if (selected)
        add_css_class(WorkspaceStyle::selected);
    else
        remove_css_class(WorkspaceStyle::selected);

    // The card is exactly as wide as the canvas says; its device follows the fit width.
    BoardCanvasLayout::PaneShape shape;
    shape.resolves = true;
    // A browser id containing "desktop" anywhere counts as a desktop pane for the layout's scale.
    shape.desktop = pane.browserId.find("desktop") != std::string::npos;
    shape.frame = deviceFrameSize(resolved, pane.showBezel);
    // The scale may be empty; the device area then draws nothing and takes no height.
    m_device->setDevice(pane, resolved, BoardCanvasLayout::deviceScale(shape, m_sizing.fitWidth, m_sizing.maxHeight, m_sizing.zoom), selected);
    // `placeContent` runs after `setDevice`, because it reads the scale that `setDevice` has just
    // stored.
    placeContent();

    setText(*m_name, resolved.deviceName);
    bool collapsed = pane.toolbarState == "collapsed";
    // The icon and the accessible label name what a click does: expand when the bars are
    // collapsed, collapse otherwise.
    m_toolbarButton->set_icon_name(collapsed ? WorkspaceStyle::expandVertical : WorkspaceStyle::compressVertical);
    InspectorStyle::setAccessibleLabel(GTK_WIDGET(m_toolbarButton->gobj()), collapsed ? "Expand browser bars" : "Collapse browser bars");
    refreshRuntimeState();
}

void PaneView::placeContent()
{
    const Pane& pane = *m_pane;
    // A saved screenshot shows its picture when the file reads as an image; else the live page.
    std::string file = pane.capturePath.value_or("");
    // The file is read again only when the capture path changes. An unchanged path keeps the same
    // picture, or the same failure to load one.
    if (file != m_pictureFile) {
        m_pictureFile = file;
        m_picture = nullptr;
        if (!file.empty()) {
            GError* error = nullptr;
            GdkTexture* texture = gdk_texture_new_from_filename(file.c_str(), &error);
            // A file that cannot be read as a texture leaves `m_picture` empty, so the live page
            // is shown instead.
            if (texture) {
                auto* picture = Gtk::make_managed<Gtk::Picture>();
                gtk_picture_set_paintable(picture->gobj(), GDK_PAINTABLE(texture));
                // The picture keeps its own reference on the paintable, so the texture's creation
                // reference is dropped here.
                g_object_unref(texture);
                picture->set_content_fit(Gtk::ContentFit::CONTAIN);
                picture->set_can_shrink(true);
                picture->set_name("pane-capture");
                m_picture = picture;
            }
            g_clear_error(&error);
        }
    }
    if (m_picture) {
        if (m_device->content() != m_picture)
            m_device->setContent(m_picture);
        return;
    }

    if (!m_runtime) {
        // With no picture and no runtime, the screen stays empty.
        m_device->setContent(nullptr);
        return;
    }
    auto scale = m_device->scale();
    if (!m_surface) {
        // Without a scale, the surface is built at scale 1.
        m_surface = std::make_unique<DeviceSurface>(m_runtime, pane, *m_resolved, scale.value_or(1));
        m_overlay->set_child(m_surface->widget());
        m_surfacePane = pane;
        m_surfaceResolved = *m_resolved;
        m_surfaceScale = scale;
    } else if (m_surfacePane != pane || m_surfaceResolved != *m_resolved || m_surfaceScale != scale) {
        m_surface->update(pane, *m_resolved, scale.value_or(1));
        m_surfacePane = pane;
        m_surfaceResolved = *m_resolved;
        m_surfaceScale = scale;
    }
    // The overlay, holding the page and the error panel, becomes the device content and replaces a
    // previous picture.
    if (m_device->content() != m_overlay)
        m_device->setContent(m_overlay);
}

void PaneView::refreshRuntimeState()
{
    // Runtime state has nothing to describe before the first `update`.
    if (!m_pane || !m_resolved)
        return;
    const Pane& pane = *m_pane;
    // Without a runtime, the captions read an empty metrics object, so a live pane shows the
    // loading readout.
    static const JSON noMetrics = JSON::emptyObject();
    const JSON& metrics = m_runtime ? m_runtime->metrics() : noMetrics;
    // The resolved pane adapted to what the live page declared.
    const ResolvedPane adapted = m_runtime ? m_runtime->pageAdaptedResolved(pane, *m_resolved) : *m_resolved;
    m_captions = PaneCaptions::make(pane, *m_resolved, adapted, metrics, m_session->board().name);

    setText(*m_browserLine, m_captions.browserLine);
    setText(*m_engineCaption, m_captions.engineCaption);
    setText(*m_screenSize, m_captions.screenSize);
    setText(*m_detail, m_captions.detailLine);
    setTooltip(*m_detail, m_captions.detailLine);
    setText(*m_pageReadout, m_captions.pageReadout);
    // A hidden readout keeps its old text and tooltip until it is shown again.
    m_viewportReadout->set_visible(m_captions.viewportReadout.has_value());
    if (m_captions.viewportReadout) {
        setText(*m_viewportReadout, *m_captions.viewportReadout);
        setTooltip(*m_viewportReadout, m_captions.viewportReadoutHelp);
    }
    m_dot->queue_draw();

    // The spinner is visible and spinning only while the runtime is loading.
    const bool loading = m_runtime && m_runtime->loading();
    m_spinner->set_visible(loading);
    if (loading)
        m_spinner->start();
    else
        m_spinner->stop();
    const std::optional<int> status = m_runtime ? m_runtime->httpStatus() : std::nullopt;
    m_badge->set_visible(status.has_value());
    if (status) {
        // 16 bytes hold any int in decimal, with its sign.
        char digits[16];
        auto end = std::to_chars(digits, digits + sizeof digits, *status).ptr;
        setText(*m_badge, std::string(digits, end));
    }
    m_sync->set_visible(m_runtime && m_runtime->notInSync());
    // The download button shows only while the runtime has a download address.
    m_download->set_visible(m_runtime && m_runtime->downloadURL());

    const std::optional<std::string> error = m_runtime ? m_runtime->error() : std::nullopt;
    m_errorPanel->set_visible(error.has_value());
    m_errorLine->set_visible(error.has_value());
    if (error) {
        setText(*m_errorText, *error);
        setText(*m_errorLine, *error);
    }
    // `presentDialog` runs with every state refresh, so a new or cleared page dialog is picked up
    // along with the rest.
    presentDialog();
}

void PaneView::presentDialog()
{
    // While the runtime waits on a page dialog, its sheet is presented over the window, bound to
    // the runtime's dialog state: dismissing it clears that state, a newer dialog replaces it.
    const std::shared_ptr<PaneDialog>* dialog = m_runtime ? &m_runtime->dialog() : nullptr;
    // With no runtime or no pending dialog, any open sheet is closed.
    if (!dialog || !*dialog) {
        m_dialogSheet.reset();
        return;
    }
    // Comparing the dialog pointers keeps one sheet open across many refreshes for the same
    // dialog.
    if (m_dialogSheet && m_dialogSheet->dialog() == *dialog)
        return;
    // The old sheet is closed before the new one is made, so two sheets are never up at once.
    m_dialogSheet.reset();
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    // Without a window as root, the sheet is made with no parent window.
    m_dialogSheet = std::make_unique<PaneDialogSheet>(m_runtime, *dialog, window ? window->gobj() : nullptr);
}

// MARK: Visibility

void PaneView::on_map()
{
    // The base class maps first. Then visibility is reported at most once for the current runtime.
    Gtk::Box::on_map();
    if (m_runtime && !m_visibleReported) {
        m_session->setPaneVisible(m_paneID, m_runtime, true);
        m_visibleReported = true;
    }
}

void PaneView::on_unmap()
{
    // Visibility is withdrawn before the base class unmaps, the mirror of `on_map`.
    if (m_runtime && m_visibleReported) {
        m_session->setPaneVisible(m_paneID, m_runtime, false);
        m_visibleReported = false;
    }
    Gtk::Box::on_unmap();
}

// MARK: Actions

void PaneView::select()
{
    m_session->setSelectedID(m_paneID);
}

void PaneView::toggleToolbar()
{
    // Nothing happens before the first `update` gives the card its pane.
    if (!m_pane)
        return;
    std::string mode(BoardControls::toggledToolbarState(m_pane->toolbarState));
    m_session->updatePane(m_paneID, [&](Pane& pane) { pane.toolbar = mode; });
}

void PaneView::reload()
{
    // Reload asks the runtime to load the pane's stored URL again; without a runtime or a pane it
    // does nothing.
    if (m_runtime && m_pane)
        m_runtime->load(m_pane->url);
}

void PaneView::showDownload()
{
    if (!m_runtime || !m_runtime->downloadURL())
        return;
    // Only a local path or a file URI is shown in the file manager; other addresses are ignored.
    if (auto path = downloadPath(*m_runtime->downloadURL()))
        FileManager::showItem(*path, GTK_WINDOW(gtk_widget_get_root(GTK_WIDGET(gobj()))));
}

void PaneView::copyURL()
{
    if (!m_pane)
        return;
    GdkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(gobj()));
    // The pane's stored URL goes to the widget's clipboard as plain text.
    gdk_clipboard_set_text(clipboard, m_pane->url.c_str());
}

// MARK: Drag and drop

GdkContentProvider* PaneView::onDragPrepare(GtkDragSource*, double, double, gpointer data)
{
    auto* card = static_cast<PaneView*>(data);
    // The session records the dragged pane before the drag begins, and `onDrop` later compares the
    // dropped text with this ID.
    card->m_session->setDragID(card->m_paneID);
    std::string text = card->m_paneID.string();
    GValue value = G_VALUE_INIT;
    g_value_init(&value, G_TYPE_STRING);
    g_value_set_string(&value, text.c_str());
    // The provider keeps its own copy of the value, so the local GValue is unset right away.
    GdkContentProvider* provider = gdk_content_provider_new_for_value(&value);
    g_value_unset(&value);
    return provider;
}

void PaneView::onDragEnd(GtkDragSource*, GdkDrag*, gboolean, gpointer data)
{
    // However the drag ended (on a card, elsewhere, or cancelled), it carries nothing any more: a
    // later drop of some other text must not move a pane.
    static_cast<PaneView*>(data)->m_session->setDragID(std::nullopt);
}

gboolean PaneView::onDrop(GtkDropTarget* target, const GValue* value, double, double, gpointer data)
{
    auto* card = static_cast<PaneView*>(data);
    BoardSession& session = *card->m_session;
    const std::optional<UUID> dragged = session.dragID();
    // Only a drag that started in this application, carrying the pane the session is dragging.
    GdkDrop* drop = gtk_drop_target_get_current_drop(target);
    // A drop from another process has no local drag and is refused. A drop onto the dragged card
    // itself moves nothing.
    if (!drop || !gdk_drop_get_drag(drop) || !dragged || *dragged == card->m_paneID)
        return FALSE;
    const char* text = G_VALUE_HOLDS_STRING(value) ? g_value_get_string(value) : nullptr;
    // The dropped text must equal the dragged pane's ID string, so any other text dragged within
    // the application is refused.
    if (!text || dragged->string() != text)
        return FALSE;
    const UUID moved = *dragged;
    const UUID before = card->m_paneID;
    // The board changes in one session update, and the drag ID is then cleared so that a later
    // drop of the same text does nothing.
    session.updateBoard([&](Board& board) { BoardSession::movePane(board, moved, before); });
    session.setDragID(std::nullopt);
    return TRUE;
}

}
