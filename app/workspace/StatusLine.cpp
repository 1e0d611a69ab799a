/*
 * Builds a status bar row into the slot: a link symbol, the linking label, and a right-aligned,
 * single-line, ellipsized status text. All three are redrawn from the session whenever any of five
 * signals fires. Nothing is cached: refresh reads the board's linking flag, the capture URL and
 * the notice each time.
 */
#include "app/workspace/StatusLine.h"

#include "app/workspace/BoardControls.h"

namespace lumora {

StatusLine::StatusLine(std::shared_ptr<BoardSession> session, GtkWidget* slot)
    : m_session(std::move(session))
{
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_add_css_class(row, "lumora-status-bar");
    gtk_widget_set_hexpand(row, true);
    m_symbol = gtk_image_new();
    gtk_widget_set_name(m_symbol, "status-linking-symbol");
    gtk_widget_add_css_class(m_symbol, "lumora-indigo");
    gtk_box_append(GTK_BOX(row), m_symbol);
    m_linking = gtk_label_new("");
    gtk_widget_set_name(m_linking, "status-linking");
    gtk_box_append(GTK_BOX(row), m_linking);
    m_status = gtk_label_new("");
    gtk_widget_set_name(m_status, "status-text");
    gtk_widget_set_hexpand(m_status, true);
    gtk_label_set_xalign(GTK_LABEL(m_status), 1);
    gtk_label_set_single_line_mode(GTK_LABEL(m_status), true);
    gtk_label_set_ellipsize(GTK_LABEL(m_status), PANGO_ELLIPSIZE_END);
    gtk_box_append(GTK_BOX(row), m_status);
    gtk_box_append(GTK_BOX(slot), row);
    gtk_widget_set_visible(slot, true);

    // These slots capture this; release disconnects them, and the destructor calls release.
    m_connections.push_back(m_session->changed().connect([this] { refresh(); }));
    m_connections.push_back(m_session->boardIDChanged().connect([this](const auto&) { refresh(); }));
    m_connections.push_back(m_session->noticeChanged().connect([this](const auto&) { refresh(); }));
    m_connections.push_back(m_session->captureURLChanged().connect([this](const auto&) { refresh(); }));
    m_connections.push_back(m_session->library().boardsChanged().connect([this] { refresh(); }));
    // Filled once here so the bar is not blank until the first change.
    refresh();
}

StatusLine::~StatusLine()
{
    release();
}

void StatusLine::release()
{
    for (auto& connection : m_connections)
        connection.disconnect();
    m_connections.clear();
}

void StatusLine::refresh()
{
    bool linking = m_session->board().linking;
    // The linking flag picks both the icon and, through BoardControls, the label's text.
    gtk_image_set_from_icon_name(GTK_IMAGE(m_symbol), linking ? "lumora-link-symbolic" : "lumora-link-badge-plus-symbolic");
    gtk_label_set_text(GTK_LABEL(m_linking), std::string(BoardControls::linkingText(linking)).c_str());
    // The status text is BoardControls::statusText of the capture URL and the notice together.
    gtk_label_set_text(GTK_LABEL(m_status), BoardControls::statusText(m_session->captureURL(), m_session->notice()).c_str());
}

}
