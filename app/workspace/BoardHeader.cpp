/*
 * Builds the board header row into `slot` and keeps it in step with the session. The row holds the
 * board name with a rename pencil, a hidden entry that replaces them while renaming, a subtitle,
 * and zoom buttons around a zoom label. Session and library signals all lead to refresh(), which
 * rewrites the three labels from the session. A rename runs beginRename(), then fitFieldToText()
 * on each edit, and ends in commitRename() on Enter, on focus loss or when the board changes.
 * m_draftBoard records which board the draft belongs to and is also the sign that a rename is
 * under way. release() disconnects the signals and drops any draft, and the destructor calls it.
 */
#include "app/workspace/BoardHeader.h"

#include "app/workspace/BoardControls.h"

#include <algorithm>

namespace lumora {

namespace {

// The button shows only an icon, so the accessible label is what gives it a readable name.
GtkWidget* symbolButton(const char* symbol, const char* name, const char* label)
{
    std::string icon = std::string("lumora-") + symbol + "-symbolic";
    GtkWidget* button = gtk_button_new_from_icon_name(icon.c_str());
    gtk_widget_set_name(button, name);
    gtk_widget_add_css_class(button, "flat");
    gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
    gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, label, -1);
    return button;
}

}

BoardHeader::BoardHeader(std::shared_ptr<BoardSession> session, GtkWidget* slot)
    : m_session(std::move(session))
{
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_add_css_class(row, "lumora-board-header");

    GtkWidget* texts = gtk_box_new(GTK_ORIENTATION_VERTICAL, 5);
    gtk_widget_set_hexpand(texts, true);
    GtkWidget* title = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    m_name = gtk_label_new("");
    gtk_widget_set_name(m_name, "board-name");
    gtk_widget_add_css_class(m_name, "lumora-board-title");
    gtk_label_set_xalign(GTK_LABEL(m_name), 0);
    gtk_box_append(GTK_BOX(title), m_name);
    m_pencil = symbolButton("pencil", "rename-board", "Rename board");
    gtk_box_append(GTK_BOX(title), m_pencil);
    m_field = gtk_entry_new();
    gtk_widget_set_name(m_field, "board-name-field");
    gtk_entry_set_placeholder_text(GTK_ENTRY(m_field), "Board name");
    gtk_entry_set_has_frame(GTK_ENTRY(m_field), false);
    gtk_widget_add_css_class(m_field, "lumora-board-title");
    gtk_widget_set_visible(m_field, false);
    gtk_box_append(GTK_BOX(title), m_field);
    gtk_box_append(GTK_BOX(texts), title);
    m_subtitle = gtk_label_new("");
    gtk_widget_set_name(m_subtitle, "board-subtitle");
    gtk_widget_add_css_class(m_subtitle, "lumora-board-subtitle");
    gtk_widget_add_css_class(m_subtitle, "dim-label");
    gtk_label_set_xalign(GTK_LABEL(m_subtitle), 0);
    gtk_box_append(GTK_BOX(texts), m_subtitle);
    gtk_box_append(GTK_BOX(row), texts);

    GtkWidget* zoom = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_widget_set_valign(zoom, GTK_ALIGN_CENTER);
    GtkWidget* out = symbolButton("minus", "zoom-out", "Zoom out");
    gtk_box_append(GTK_BOX(zoom), out);
    m_zoom = gtk_label_new("");
    gtk_widget_set_name(m_zoom, "zoom-label");
    gtk_widget_add_css_class(m_zoom, "lumora-zoom-label");
    // The fixed width request keeps the zoom buttons from shifting as the percentage changes in
    // length.
    gtk_widget_set_size_request(m_zoom, 64, -1);
    gtk_box_append(GTK_BOX(zoom), m_zoom);
    GtkWidget* in = symbolButton("plus", "zoom-in", "Zoom in");
    gtk_box_append(GTK_BOX(zoom), in);
    gtk_box_append(GTK_BOX(row), zoom);

    gtk_box_append(GTK_BOX(slot), row);
    gtk_widget_set_visible(slot, true);

    // The unary plus turns each captureless lambda into the plain function pointer G_CALLBACK
    // needs, and the swapped connection passes this header as its argument.
    g_signal_connect_swapped(m_pencil, "clicked", G_CALLBACK(+[](BoardHeader* header) { header->beginRename(); }), this);
    g_signal_connect_swapped(m_field, "activate", G_CALLBACK(+[](BoardHeader* header) { header->commitRename(); }), this);
    g_signal_connect_swapped(m_field, "changed", G_CALLBACK(+[](BoardHeader* header) { header->fitFieldToText(); }), this);
    GtkEventController* focus = gtk_event_controller_focus_new();
    // Focus leaving the field commits the draft, so clicking elsewhere keeps the typed name.
    g_signal_connect_swapped(focus, "leave", G_CALLBACK(+[](BoardHeader* header) { header->commitRename(); }), this);
    gtk_widget_add_controller(m_field, focus);
    g_signal_connect_swapped(out, "clicked", G_CALLBACK(+[](BoardHeader* header) {
        // The header's zoom-in button stops at 1.5, lower than the View menu's limit.
        header->m_session->setZoom(BoardControls::zoomedOut(header->m_session->zoom()));
    }), this);
    g_signal_connect_swapped(in, "clicked", G_CALLBACK(+[](BoardHeader* header) {
        header->m_session->setZoom(BoardControls::headerZoomedIn(header->m_session->zoom()));
    }), this);

    m_connections.push_back(m_session->changed().connect([this] { refresh(); }));
    m_connections.push_back(m_session->zoomChanged().connect([this](const auto&) { refresh(); }));
    m_connections.push_back(m_session->boardIDChanged().connect([this](const auto&) {
        // commitRename() compares the board it recorded with the session's current one, so a draft
        // left open across a board switch goes to the board it was started on.
        commitRename();
        refresh();
    }));
    m_connections.push_back(m_session->library().boardsChanged().connect([this] { refresh(); }));
    // Fills the labels at once instead of waiting for the first signal.
    refresh();
}

BoardHeader::~BoardHeader()
{
    release();
}

void BoardHeader::release()
{
    for (auto& connection : m_connections)
        connection.disconnect();
    m_connections.clear();
    // Drops an open draft without saving it.
    m_draftBoard.reset();
}

void BoardHeader::refresh()
{
    const Board& board = m_session->board();
    gtk_label_set_text(GTK_LABEL(m_name), board.name.c_str());
    gtk_label_set_text(GTK_LABEL(m_subtitle), BoardControls::subtitle(board).c_str());
    gtk_label_set_text(GTK_LABEL(m_zoom), BoardControls::zoomLabel(m_session->zoom()).c_str());
}

void BoardHeader::beginRename()
{
    // A second start while editing is ignored, so the draft keeps the board it was first opened
    // on.
    if (m_draftBoard)
        return;
    m_draftBoard = m_session->boardID();
    gtk_editable_set_text(GTK_EDITABLE(m_field), m_session->board().name.c_str());
    fitFieldToText();
    gtk_widget_set_visible(m_name, false);
    gtk_widget_set_visible(m_pencil, false);
    gtk_widget_set_visible(m_field, true);
    gtk_widget_grab_focus(m_field);
}

void BoardHeader::fitFieldToText()
{
    // The field asks for the width of its text as its natural width (in the character widths
    // it measures with, one spare for the cursor) and for next to nothing as its minimum, so the
    // header gives it the title's width while there is room and scrolls the text when there is
    // not. Without this the field keeps its fixed default width and clips a long title.
    PangoContext* context = gtk_widget_get_pango_context(m_field);
    PangoFontMetrics* metrics = pango_context_get_metrics(context, nullptr, nullptr);
    int charWidth = std::max(pango_font_metrics_get_approximate_char_width(metrics),
        pango_font_metrics_get_approximate_digit_width(metrics));
    pango_font_metrics_unref(metrics);
    PangoLayout* layout = gtk_widget_create_pango_layout(m_field, gtk_editable_get_text(GTK_EDITABLE(m_field)));
    int textWidth = 0;
    pango_layout_get_size(layout, &textWidth, nullptr);
    g_object_unref(layout);
    // Both widths are in Pango units: text 9000 wide with a character width of 1000 gives ceil(9)
    // + 1 = 10 characters; when the metrics report no width, the field falls back to 20.
    int chars = charWidth > 0 ? (textWidth + charWidth - 1) / charWidth + 1 : 20;
    // A width of one character makes the minimum width next to nothing, while the maximum below
    // sets the natural width.
    gtk_editable_set_width_chars(GTK_EDITABLE(m_field), 1);
    // The field is never narrower than 8 characters, even for a short or empty name.
    gtk_editable_set_max_width_chars(GTK_EDITABLE(m_field), std::max(chars, 8));
}

void BoardHeader::commitRename()
{
    if (!m_draftBoard)
        return;
    // The draft is cleared before the field is hidden, because hiding the focused field can
    // trigger the focus-leave handler; that re-entry then returns at once.
    UUID boardID = *std::exchange(m_draftBoard, std::nullopt);
    std::string draft = gtk_editable_get_text(GTK_EDITABLE(m_field));
    gtk_widget_set_visible(m_field, false);
    gtk_widget_set_visible(m_name, true);
    gtk_widget_set_visible(m_pencil, true);
    if (boardID == m_session->boardID()) {
        // Renaming through the session only happens when the text actually differs from the
        // current name.
        if (draft != m_session->board().name)
            m_session->renameBoard(draft);
        return;
    }
    // The window moved on to another board: the draft still belongs to the one it was opened on.
    Library& library = m_session->library();
    bool renamed = false;
    // Every board with the recorded id is renamed, and only when its name differs from the draft.
    library.changeBoards([&](std::vector<Board>& boards) {
        for (Board& board : boards) {
            if (board.id == boardID && board.name != draft) {
                board.name = draft;
                renamed = true;
            }
        }
    });
    // The library is written only when some name actually changed.
    if (renamed)
        library.save();
}

}
