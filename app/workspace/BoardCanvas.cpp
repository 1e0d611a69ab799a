#include "app/workspace/BoardCanvas.h"

#include "app/workspace/PaneView.h"
#include "app/workspace/WorkspaceStyle.h"
#include "chrome/mobile/Bezel.h"
#include "core/resolver/Resolver.h"

#include <adwaita.h>

#include <algorithm>
#include <cmath>

namespace lumora {

namespace {

using namespace BoardCanvasLayout;

// What a card adds to its device's height (header, captions, padding), until a built card says.
constexpr double defaultCardChrome = 150;
// A row not yet built reserves at least this much.
constexpr double minimumReservedHeight = 40;

int pixels(double length)
{
    if (!std::isfinite(length) || length <= 0)
        return 0;
    return length >= 1e6 ? 1000000 : static_cast<int>(std::lround(length));
}

int heightFor(const Gtk::Widget& widget, int width)
{
    int minimum = 0;
    int natural = 0;
    int ignored = 0;
    widget.measure(Gtk::Orientation::VERTICAL, width, minimum, natural, ignored, ignored);
    return std::max(minimum, natural);
}

}

// The scrolled content: every cell of the board as a direct child, placed by the plan.
class BoardCanvasContent final : public Gtk::Widget {
public:
    explicit BoardCanvasContent(BoardCanvas& canvas)
        : m_canvas(canvas)
    {
        set_name("board-canvas-content");
        set_overflow(Gtk::Overflow::HIDDEN);
        // The toolkit disposes a widget before its wrapper goes: the cells leave then.
        g_signal_connect_swapped(gobj(), "destroy", G_CALLBACK(+[](BoardCanvasContent* content) { content->release(); }), this);
    }
    ~BoardCanvasContent() override
    {
        release();
        if (m_held)
            g_clear_pointer(&m_held, gsk_render_node_unref);
    }

    void release()
    {
        while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(gobj())))
            gtk_widget_unparent(child);
    }

    struct Placement {
        Gtk::Widget* widget = nullptr;
        Gtk::Allocation allocation;
    };
    struct Geometry {
        std::vector<Placement> placed;
        // The rows built later: their panes and their top and height.
        struct Row {
            std::vector<UUID> panes;
            double y = 0;
            double height = 0;
        };
        std::vector<Row> laterRows;
        // Every pane's rectangle, built or not (a card not yet built at its reserved height).
        std::map<UUID, Gtk::Allocation> bounds;
        int width = 0;
        int height = 0;
    };

    Geometry geometry() const;
    const Geometry& lastGeometry() const { return m_last; }

    // The held picture goes: the next frame takes a new one, or the live cards once no hold is left.
    void dropHeldPicture()
    {
        if (m_held)
            g_clear_pointer(&m_held, gsk_render_node_unref);
        queue_draw();
    }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SizeRequestMode::CONSTANT_SIZE; }

    void measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override
    {
        Geometry shape = geometry();
        minimumBaseline = naturalBaseline = -1;
        minimum = natural = orientation == Gtk::Orientation::HORIZONTAL ? shape.width : shape.height;
    }

    void size_allocate_vfunc(int width, int height, int) override
    {
        if (m_held && (width != m_heldSize.first || height != m_heldSize.second))
            dropHeldPicture();
        m_heldSize = { width, height };
        m_last = geometry();
        for (const Placement& placement : m_last.placed)
            placement.widget->size_allocate(placement.allocation, -1);
        m_canvas.revealVisibleRows();
        m_canvas.scheduleScrollToTarget();
    }

    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override
    {
        GtkSnapshot* onScreen = snapshot->gobj();
        if (!m_canvas.pictureHeld()) {
            if (m_held)
                g_clear_pointer(&m_held, gsk_render_node_unref);
            for (GtkWidget* child = gtk_widget_get_first_child(gobj()); child; child = gtk_widget_get_next_sibling(child))
                gtk_widget_snapshot_child(gobj(), child, onScreen);
            return;
        }
        // The cards are drawn off screen: a web view hands its page's frame back only once drawn.
        GtkSnapshot* offScreen = gtk_snapshot_new();
        for (GtkWidget* child = gtk_widget_get_first_child(gobj()); child; child = gtk_widget_get_next_sibling(child))
            gtk_widget_snapshot_child(gobj(), child, offScreen);
        GskRenderNode* cards = gtk_snapshot_free_to_node(offScreen);
        // The same drawing as the last frame's: the renderer finds nothing new to draw here.
        if (!m_held)
            m_held = cards;
        else if (cards)
            gsk_render_node_unref(cards);
        if (m_held)
            gtk_snapshot_append_node(onScreen, m_held);
    }

private:
    double cardChrome() const;

    BoardCanvas& m_canvas;
    Geometry m_last;
    // The drawing shown while the canvas holds its picture.
    GskRenderNode* m_held = nullptr;
    std::pair<int, int> m_heldSize { 0, 0 };
};

double BoardCanvasContent::cardChrome() const
{
    for (const auto& [id, cell] : m_canvas.m_cells) {
        if (!cell.card)
            continue;
        int width = pixels(cell.card->sizing().cardWidth);
        double device = cell.card->deviceView().deviceSize().height;
        return std::max(0.0, double(heightFor(*cell.card, width)) - device);
    }
    return defaultCardChrome;
}

BoardCanvasContent::Geometry BoardCanvasContent::geometry() const
{
    Geometry result;
    const Plan& plan = m_canvas.m_plan;
    const double offeredWidth = m_canvas.m_offered.width;
    const auto& ids = m_canvas.m_paneIDs;

    if (ids.empty()) {
        if (Gtk::Widget* empty = m_canvas.m_emptyState) {
            int width = pixels(std::max(offeredWidth, emptyStateMinimumWidth));
            int height = pixels(plan.metrics.maxHeight);
            result.placed.push_back({ empty, Gtk::Allocation(0, 0, width, height) });
            result.width = width;
            result.height = height;
        }
        return result;
    }

    const double chrome = cardChrome();
    auto cellOf = [&](std::size_t index) -> Gtk::Widget* {
        auto found = m_canvas.m_cells.find(ids[index]);
        return found == m_canvas.m_cells.end() ? nullptr : found->second.widget();
    };
    auto sizeOf = [&](std::size_t index, Gtk::Widget* widget) -> Size {
        // Rows are arranged with the exact widths (rounding each up could push the last card of a
        // full row over the available width); only the allocation is in whole pixels.
        double width = index < plan.cardWidths.size() ? plan.cardWidths[index] : plan.metrics.cardWidth;
        if (widget)
            return { width, double(heightFor(*widget, pixels(width))) };
        double reserved = index < m_canvas.m_reservedDeviceHeights.size() ? m_canvas.m_reservedDeviceHeights[index] : 0;
        return { width, std::max(reserved + chrome, minimumReservedHeight) };
    };

    // The first rows, in the wrapping layout.
    std::vector<std::size_t> eager;
    for (std::size_t r = 0; r < plan.eagerRows && r < plan.rows.size(); ++r)
        eager.insert(eager.end(), plan.rows[r].begin(), plan.rows[r].end());
    std::vector<Size> sizes;
    std::vector<Gtk::Widget*> widgets;
    for (std::size_t index : eager) {
        Gtk::Widget* widget = cellOf(index);
        widgets.push_back(widget);
        sizes.push_back(sizeOf(index, widget));
    }
    PaneRowsLayout layout { plan.metrics.columns, columnGap, rowGap };
    auto arrangement = layout.arrange(sizes, plan.metrics.availableWidth);
    for (std::size_t i = 0; i < eager.size(); ++i) {
        const Point& at = arrangement.offsets[i];
        Gtk::Allocation bounds(pixels(contentPadding + at.x), pixels(contentPadding + at.y), pixels(sizes[i].width), pixels(sizes[i].height));
        result.bounds[ids[eager[i]]] = bounds;
        if (widgets[i])
            result.placed.push_back({ widgets[i], bounds });
    }
    double widest = arrangement.width;
    double y = contentPadding + arrangement.height;

    // The later rows, one below the other.
    for (std::size_t r = plan.eagerRows; r < plan.rows.size(); ++r) {
        y += rowGap;
        double x = 0;
        Geometry::Row row;
        row.y = y;
        for (std::size_t index : plan.rows[r]) {
            Gtk::Widget* widget = cellOf(index);
            Size size = sizeOf(index, widget);
            Gtk::Allocation bounds(pixels(contentPadding + x), pixels(y), pixels(size.width), pixels(size.height));
            result.bounds[ids[index]] = bounds;
            if (widget)
                result.placed.push_back({ widget, bounds });
            row.panes.push_back(ids[index]);
            row.height = std::max(row.height, size.height);
            x += size.width + columnGap;
        }
        widest = std::max(widest, x - columnGap);
        y += row.height;
        result.laterRows.push_back(std::move(row));
    }

    double minimumWidth = std::max(offeredWidth, contentMinimumWidth) - 2 * contentPadding;
    result.width = pixels(std::max(widest, minimumWidth) + 2 * contentPadding);
    result.height = pixels(y + contentPadding);
    return result;
}

// MARK: BoardCanvas

Gtk::Widget* BoardCanvas::Cell::widget() const
{
    if (card)
        return card;
    return unavailable;
}

BoardCanvas::BoardCanvas(std::shared_ptr<BoardSession> session)
    : m_session(std::move(session))
    , m_self(std::make_shared<BoardCanvas*>(this))
{
    WorkspaceStyle::install();
    set_name("board-canvas");
    set_hexpand(true);
    set_vexpand(true);
    m_scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    m_scroller->set_name("board-canvas-scroller");
    m_scroller->add_css_class("lumora-canvas");
    m_scroller->set_policy(Gtk::PolicyType::AUTOMATIC, Gtk::PolicyType::AUTOMATIC);
    m_scroller->set_parent(*this);
    // The toolkit disposes a widget before its wrapper goes: everything held is let go then.
    g_signal_connect_swapped(gobj(), "destroy", G_CALLBACK(+[](BoardCanvas* canvas) { canvas->release(); }), this);
    m_content = Gtk::make_managed<BoardCanvasContent>(*this);
    m_scroller->set_child(*m_content);

    // The empty state of a board without panes.
    GtkWidget* status = adw_status_page_new();
    adw_status_page_set_title(ADW_STATUS_PAGE(status), "Add a device");
    adw_status_page_set_icon_name(ADW_STATUS_PAGE(status), WorkspaceStyle::plus);
    adw_status_page_set_description(ADW_STATUS_PAGE(status), "Choose a starter board or add a device.");
    gtk_widget_set_name(status, "board-empty-state");
    m_emptyActions = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_widget_set_halign(m_emptyActions, GTK_ALIGN_CENTER);
    adw_status_page_set_child(ADW_STATUS_PAGE(status), m_emptyActions);
    // Held by the canvas, so that it outlives being taken in and out of the content.
    g_object_ref_sink(status);
    m_emptyState = Glib::wrap(status);

    for (GtkAdjustment* adjustment : { gtk_scrolled_window_get_hadjustment(m_scroller->gobj()),
             gtk_scrolled_window_get_vadjustment(m_scroller->gobj()) }) {
        g_signal_connect_swapped(adjustment, "value-changed", G_CALLBACK(+[](BoardCanvas* canvas) {
            canvas->revealVisibleRows();
            // Cards built as their row comes into view are not in a held picture: it is taken again.
            if (canvas->pictureHeld())
                canvas->m_content->dropHeldPicture();
        }), this);
    }

    auto refresh = [this] { reconcile(); };
    m_connections.push_back(m_session->changed().connect(refresh));
    m_connections.push_back(m_session->boardIDChanged().connect([this](const UUID&) { reconcile(); }));
    m_connections.push_back(m_session->selectedIDChanged().connect([this](const std::optional<UUID>& selected) {
        // A pane this window just added (a sidebar entry, "Add Pane", "Duplicate") is selected
        // right after it lands: its card is brought into view, wherever on the board it went.
        m_scrollTarget = selected && m_lastAdded.contains(*selected) ? selected : std::nullopt;
        m_lastAdded.clear();
        reconcile();
    }));
    m_connections.push_back(m_session->zoomChanged().connect([this](const double&) { reconcile(); }));
    m_connections.push_back(m_session->library().boardsChanged().connect(refresh));
    m_shownBoard = m_session->boardID();
}

BoardCanvas::~BoardCanvas()
{
    release();
}

void BoardCanvas::release()
{
    if (m_released)
        return;
    m_released = true;
    *m_self = nullptr;
    m_pendingReconcile.cancel();
    m_pendingScroll.cancel();
    m_scrollTarget.reset();
    for (auto& connection : m_connections)
        connection.disconnect();
    for (GtkAdjustment* adjustment : { gtk_scrolled_window_get_hadjustment(m_scroller->gobj()),
             gtk_scrolled_window_get_vadjustment(m_scroller->gobj()) }) {
        g_signal_handlers_disconnect_by_data(adjustment, this);
    }
    GtkWidget* empty = GTK_WIDGET(m_emptyState->gobj());
    if (gtk_widget_get_parent(empty))
        gtk_widget_unparent(empty);
    g_object_unref(empty);
    m_scroller->unparent();
}

PaneView* BoardCanvas::card(const UUID& pane) const
{
    auto found = m_cells.find(pane);
    return found == m_cells.end() ? nullptr : found->second.card;
}

std::vector<PaneView*> BoardCanvas::cards() const
{
    std::vector<PaneView*> result;
    for (const UUID& id : m_paneIDs) {
        if (PaneView* found = card(id))
            result.push_back(found);
    }
    return result;
}

void BoardCanvas::reconcile()
{
    reconcileCells(m_allocated);
}

void BoardCanvas::buildEveryRow()
{
    // Cards already built are left as they are: reconciling would lay out and draw every card
    // again, for nothing, as a board capture starts.
    bool missing = !m_allocated;
    for (std::size_t r = 0; r < m_plan.rows.size(); ++r) {
        for (std::size_t index : m_plan.rows[r]) {
            if (r >= m_plan.eagerRows)
                m_revealed.insert(m_paneIDs[index]);
            missing |= !m_cells.contains(m_paneIDs[index]);
        }
    }
    if (missing)
        reconcileCells(m_allocated);
}

std::shared_ptr<void> BoardCanvas::holdPicture()
{
    if (m_released)
        return nullptr;
    if (m_holds++ == 0)
        m_content->queue_draw();
    std::weak_ptr<BoardCanvas*> self = m_self;
    return std::shared_ptr<void>(new char(0), [self](void* token) {
        delete static_cast<char*>(token);
        if (auto canvas = self.lock(); canvas && *canvas)
            (*canvas)->releaseHold();
    });
}

void BoardCanvas::releaseHold()
{
    if (m_holds > 0 && --m_holds == 0)
        m_content->dropHeldPicture();
}

void BoardCanvas::scheduleReconcile()
{
    if (m_pendingReconcile.active())
        return;
    m_pendingReconcile = MainLoopTask::after(0, [this] { reconcileCells(true); });
}

void BoardCanvas::reconcileCells(bool build)
{
    const Board& board = m_session->board();
    const Catalogue& catalogue = m_session->catalogue();

    // Another board: every cell goes and the view starts at its top-left corner again.
    bool switched = board.id != m_shownBoard;
    m_shownBoard = board.id;

    std::vector<PaneShape> shapes;
    std::vector<std::optional<ResolvedPane>> resolved;
    m_paneIDs.clear();
    m_reservedDeviceHeights.clear();
    std::set<UUID> onBoard;
    for (const Pane& pane : board.panes) {
        m_paneIDs.push_back(pane.id);
        onBoard.insert(pane.id);
        PaneShape shape;
        const std::string& family = catalogue.device(pane.deviceId)["family"].string();
        shape.phoneLike = family == "phone" || family == "foldable";
        shape.desktop = pane.browserId.find("desktop") != std::string::npos;
        auto result = Resolver::resolve(pane, catalogue, 0);
        if (result) {
            shape.resolves = true;
            shape.landscape = result->selection()["orientation"].string() == "landscape";
            shape.frame = deviceFrameSize(*result, pane.showBezel);
            resolved.emplace_back(std::move(*result));
        } else {
            resolved.emplace_back(std::nullopt);
        }
        shapes.push_back(shape);
    }
    m_plan = BoardCanvasLayout::plan(m_offered.width, m_offered.height, m_session->zoom(), shapes);
    m_shapes = shapes;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        auto scale = deviceScale(shapes[i], m_plan.fitWidths[i], m_plan.metrics.maxHeight, m_session->zoom());
        m_reservedDeviceHeights.push_back(scale ? shapes[i].frame.height * *scale : 0);
    }

    // Panes that came onto the shown board since the last reconcile.
    if (switched) {
        m_lastAdded.clear();
        m_scrollTarget.reset();
    } else {
        std::set<UUID> added;
        for (const UUID& id : onBoard) {
            if (!m_knownPanes.contains(id))
                added.insert(id);
        }
        if (!added.empty())
            m_lastAdded = std::move(added);
    }
    m_knownPanes = onBoard;

    // Cells of panes that left the board go.
    for (auto it = m_cells.begin(); it != m_cells.end();) {
        if (onBoard.contains(it->first) && !switched) {
            ++it;
            continue;
        }
        if (Gtk::Widget* widget = it->second.widget())
            widget->unparent();
        m_revealed.erase(it->first);
        it = m_cells.erase(it);
    }
    if (switched)
        m_revealed.clear();

    // Which panes have a cell: those of the first rows, and those of later rows once in view.
    std::set<UUID> wanted;
    for (std::size_t r = 0; r < m_plan.rows.size(); ++r) {
        for (std::size_t index : m_plan.rows[r]) {
            if (r < m_plan.eagerRows || m_revealed.contains(m_paneIDs[index]))
                wanted.insert(m_paneIDs[index]);
        }
    }

    bool missing = false;
    for (std::size_t i = 0; i < board.panes.size(); ++i) {
        const Pane& pane = board.panes[i];
        auto found = m_cells.find(pane.id);
        if (found == m_cells.end()) {
            if (!wanted.contains(pane.id))
                continue;
            if (!build) {
                missing = true;
                continue;
            }
            found = m_cells.emplace(pane.id, Cell {}).first;
        }
        Cell& cell = found->second;
        if (!resolved[i]) {
            // A pane the catalogue cannot resolve asks for no runtime.
            if (cell.card) {
                cell.card->unparent();
                cell.card = nullptr;
            }
            if (!cell.unavailable) {
                cell.unavailable = Gtk::make_managed<Gtk::Label>(std::string(unavailableText));
                cell.unavailable->add_css_class("dim-label");
                cell.unavailable->set_wrap(true);
                cell.unavailable->set_xalign(0);
                cell.unavailable->set_valign(Gtk::Align::START);
                cell.unavailable->set_parent(*m_content);
            }
            continue;
        }
        if (cell.unavailable) {
            cell.unavailable->unparent();
            cell.unavailable = nullptr;
        }
        if (!cell.card) {
            cell.card = Gtk::make_managed<PaneView>(m_session, pane.id);
            cell.card->set_parent(*m_content);
        }
        auto runtime = std::dynamic_pointer_cast<PaneRuntime>(m_session->runtime(pane));
        PaneView::Sizing sizing { m_plan.metrics.maxHeight, m_plan.cardWidths[i], m_plan.fitWidths[i], m_session->zoom() };
        cell.card->update(pane, *resolved[i], std::move(runtime), sizing);
    }
    if (missing)
        scheduleReconcile();

    refreshEmptyState();
    m_content->queue_resize();
    if (switched) {
        gtk_adjustment_set_value(gtk_scrolled_window_get_hadjustment(m_scroller->gobj()), 0);
        gtk_adjustment_set_value(gtk_scrolled_window_get_vadjustment(m_scroller->gobj()), 0);
    }
}

void BoardCanvas::refreshEmptyState()
{
    const bool empty = m_paneIDs.empty();
    if (!empty) {
        if (m_emptyState->get_parent())
            m_emptyState->unparent();
        return;
    }
    if (!m_emptyState->get_parent())
        m_emptyState->set_parent(*m_content);

    // "Add a device", then the first three boards of the library.
    while (GtkWidget* child = gtk_widget_get_first_child(m_emptyActions))
        gtk_box_remove(GTK_BOX(m_emptyActions), child);
    GtkWidget* add = gtk_button_new_with_label("Add a device");
    gtk_widget_add_css_class(add, "suggested-action");
    gtk_widget_add_css_class(add, "pill");
    g_signal_connect_swapped(add, "clicked", G_CALLBACK(+[](BoardSession* session) { session->addPane(std::nullopt, std::nullopt); }),
        m_session.get());
    gtk_box_append(GTK_BOX(m_emptyActions), add);
    const auto& boards = m_session->library().boards();
    for (std::size_t i = 0; i < boards.size() && i < 3; ++i) {
        GtkWidget* button = gtk_button_new_with_label(boards[i].name.c_str());
        gtk_widget_add_css_class(button, "pill");
        auto* id = new UUID(boards[i].id);
        g_object_set_data_full(G_OBJECT(button), "lumora-board", id, [](gpointer data) { delete static_cast<UUID*>(data); });
        g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton* clicked, BoardSession* session) {
            session->open(*static_cast<UUID*>(g_object_get_data(G_OBJECT(clicked), "lumora-board")));
        }), m_session.get());
        gtk_box_append(GTK_BOX(m_emptyActions), button);
    }
}

void BoardCanvas::scheduleScrollToTarget()
{
    if (!m_scrollTarget || m_pendingScroll.active())
        return;
    // Adjustments are not moved inside the allocation that placed the card.
    m_pendingScroll = MainLoopTask::after(0, [this] { scrollToTarget(); });
}

void BoardCanvas::scrollToTarget()
{
    if (!m_scrollTarget)
        return;
    const auto& bounds = m_content->lastGeometry().bounds;
    auto found = bounds.find(*m_scrollTarget);
    m_scrollTarget.reset();
    if (found == bounds.end())
        return;
    const Gtk::Allocation& card = found->second;
    // The least movement that shows the whole card with the padding around it, or its top
    // corner when it is larger than the view.
    auto bringIntoView = [](GtkAdjustment* adjustment, double start, double length) {
        double value = gtk_adjustment_get_value(adjustment);
        double page = gtk_adjustment_get_page_size(adjustment);
        double first = start - contentPadding;
        double last = start + length + contentPadding;
        if (first < value)
            gtk_adjustment_set_value(adjustment, first);
        else if (last > value + page)
            gtk_adjustment_set_value(adjustment, std::min(first, last - page));
    };
    bringIntoView(gtk_scrolled_window_get_hadjustment(m_scroller->gobj()), card.get_x(), card.get_width());
    bringIntoView(gtk_scrolled_window_get_vadjustment(m_scroller->gobj()), card.get_y(), card.get_height());
}

void BoardCanvas::revealVisibleRows()
{
    const auto& rows = m_content->lastGeometry().laterRows;
    if (rows.empty())
        return;
    GtkAdjustment* vertical = gtk_scrolled_window_get_vadjustment(m_scroller->gobj());
    double top = gtk_adjustment_get_value(vertical);
    double bottom = top + gtk_adjustment_get_page_size(vertical);
    bool added = false;
    for (const auto& row : rows) {
        if (row.y > bottom || row.y + row.height < top)
            continue;
        for (const UUID& pane : row.panes)
            added |= m_revealed.insert(pane).second;
    }
    // Cells are made outside the allocation that found them in view.
    if (added)
        scheduleReconcile();
}

// MARK: Layout

Gtk::SizeRequestMode BoardCanvas::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void BoardCanvas::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline,
    int& naturalBaseline) const
{
    // The canvas takes what it is offered and scrolls the rest.
    int ignored = 0;
    int scrollerMinimum = 0;
    m_scroller->measure(orientation, -1, scrollerMinimum, ignored, ignored, ignored);
    minimum = scrollerMinimum;
    natural = std::max(scrollerMinimum, 1);
    minimumBaseline = naturalBaseline = -1;
}

void BoardCanvas::size_allocate_vfunc(int width, int height, int)
{
    Size offered { double(width), double(height) };
    if (!m_allocated || offered != m_offered) {
        bool first = !m_allocated;
        m_offered = offered;
        m_allocated = true;
        // New widths for the cards now; cells that the new rows call for are made right after.
        reconcileCells(false);
        if (first)
            scheduleReconcile();
    }
    m_scroller->size_allocate(Gtk::Allocation(0, 0, width, height), -1);
}

void BoardCanvas::on_map()
{
    Gtk::Widget::on_map();
    m_session->prewarmRuntimes();
}

}
