/*
 * Builds the widget tree of one QC target's result card from its report JSON. `create` installs
 * the card's CSS once per display, then appends from top to bottom: the chip and title row, the
 * fidelity caption, the captured note, the collapsible notes, the error, and one group per check.
 * Last comes a thumbnail button, added only when the target's screenshot passes the `isRunPicture`
 * hook. Text comes from RunQCSheetText and chips from QCStatusChip. Each thumbnail button owns a
 * small heap record that its click handler reads.
 */
#include "app/sidecar/RunQCCard.h"

#include "app/common/URIOpener.h"
#include "app/sidecar/QCStatusChip.h"
#include "app/sidecar/RunQCSheetText.h"

#include <algorithm>

namespace lumora::RunQCCard {

namespace {

// The tallest height a thumbnail is loaded at. Shorter images keep their own height and are never
// scaled up.
constexpr int thumbnailHeight = 260;

// The display carries the provider under a key, so a second card on the same display returns
// early. The key's destroy notify drops the provider's reference along with the display's data. A
// null display installs nothing.
void installStyle(GdkDisplay* display)
{
    if (!display || g_object_get_data(G_OBJECT(display), "lumora-qc-card-style"))
        return;
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider,
        "box.qc-card { border-radius: 10px; padding: 10px; background-color: alpha(@window_fg_color, 0.05); }"
        "label.qc-captured { color: @warning_color; font-weight: 600; }",
        -1);
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_set_data_full(G_OBJECT(display), "lumora-qc-card-style", provider, g_object_unref);
}

// A left-aligned wrapping label with the given style classes. `selectable` lets the user copy
// notes, findings and item text.
GtkWidget* text(const std::string& content, std::initializer_list<const char*> classes, bool selectable = false)
{
    GtkWidget* label = gtk_label_new(content.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_selectable(GTK_LABEL(label), selectable);
    for (const char* one : classes)
        gtk_widget_add_css_class(label, one);
    return label;
}

// What a thumbnail's click handler needs. One is allocated per button and deleted by the signal's
// destroy notify when the handler is disconnected.
struct Thumbnail {
    std::string uri;
    std::function<void(const std::string&)> open;
};

}

GtkWidget* create(const JSON& target, const Catalogue& catalogue, Hooks hooks)
{
    installStyle(gdk_display_get_default());
    GtkWidget* card = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_widget_add_css_class(card, "qc-card");
    gtk_widget_set_name(card, "qc-card");

    GtkWidget* titleRow = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    // The same value both feeds the chip and decides whether the captured note is added below the
    // caption.
    auto label = RunQCSheetText::chipLabel(target);
    gtk_box_append(GTK_BOX(titleRow), QCStatusChip::create(RunQCSheetText::chipStatus(target), label));
    GtkWidget* title = text(RunQCSheetText::targetTitle(target, catalogue), { "heading" });
    gtk_widget_set_name(title, "qc-card-title");
    gtk_box_append(GTK_BOX(titleRow), title);
    gtk_box_append(GTK_BOX(card), titleRow);
    GtkWidget* caption = text(RunQCSheetText::fidelityCaption(target), { "caption", "dim-label" });
    gtk_widget_set_name(caption, "qc-card-fidelity");
    gtk_box_append(GTK_BOX(card), caption);
    if (label)
        gtk_box_append(GTK_BOX(card), text("Captured · not checked", { "caption", "qc-captured" }));

    const JSON::Array& notes = target["fidelity_notes"].array();
    if (!notes.empty()) {
        GtkWidget* expander = gtk_expander_new("Engine limitations");
        GtkWidget* list = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
        // Each note is selectable text inside the expander, so the limitations stay collapsed
        // until opened.
        for (const JSON& note : notes)
            gtk_box_append(GTK_BOX(list), text(note.string(), { "caption", "dim-label" }, true));
        gtk_expander_set_child(GTK_EXPANDER(expander), list);
        gtk_box_append(GTK_BOX(card), expander);
    }
    if (target["error"]["message"].exists())
        gtk_box_append(GTK_BOX(card), text(target["error"]["message"].string(), { "error" }));

    for (const JSON& check : target["checks"].array()) {
        GtkWidget* group = gtk_box_new(GTK_ORIENTATION_VERTICAL, 5);
        GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
        gtk_widget_set_valign(row, GTK_ALIGN_START);
        gtk_box_append(GTK_BOX(row), QCStatusChip::create(check["status"].string()));
        gtk_box_append(GTK_BOX(row), text(RunQCSheetText::checkTitle(check) + ": " + check["finding"].string(), {}, true));
        gtk_box_append(GTK_BOX(group), row);
        for (const JSON& item : check["items"].array())
            gtk_box_append(GTK_BOX(group), text(RunQCSheetText::itemText(item, catalogue), { "caption", "dim-label" }, true));
        gtk_box_append(GTK_BOX(card), group);
    }

    std::string path = RunQCSheetText::thumbnailPath(target);
    GdkTexture* texture = nullptr;
    // Nothing is loaded unless the path is non-empty and a hook exists and accepts it; without a
    // hook no thumbnail is shown.
    if (!path.empty() && hooks.isRunPicture && hooks.isRunPicture(path)) {
        GFile* file = g_file_new_for_path(path.c_str());
        // Loaded once, at the size it is shown: at most 260 high, in proportion.
        int width = 0;
        int height = 0;
        // The header is read first so the image can be decoded straight to its shown size. A
        // 1200×3000 screenshot gives shown = 260 and, with width −1 and the aspect kept, loads at
        // 104×260. A 400×150 one loads at 400×150.
        if (gdk_pixbuf_get_file_info(path.c_str(), &width, &height) && width > 0 && height > 0) {
            int shown = std::min(height, thumbnailHeight);
            if (GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file_at_scale(path.c_str(), -1, shown, TRUE, nullptr)) {
                G_GNUC_BEGIN_IGNORE_DEPRECATIONS
                texture = gdk_texture_new_for_pixbuf(pixbuf);
                G_GNUC_END_IGNORE_DEPRECATIONS
                g_object_unref(pixbuf);
            }
        }
        if (texture) {
            GtkWidget* picture = gtk_picture_new_for_paintable(GDK_PAINTABLE(texture));
            gtk_picture_set_can_shrink(GTK_PICTURE(picture), TRUE);
            gtk_picture_set_content_fit(GTK_PICTURE(picture), GTK_CONTENT_FIT_CONTAIN);
            // Asking for the texture's own size keeps the picture from being laid out smaller than
            // it was loaded.
            gtk_widget_set_size_request(picture, gdk_texture_get_width(texture), gdk_texture_get_height(texture));
            GtkWidget* button = gtk_button_new();
            gtk_widget_set_name(button, "qc-card-thumbnail");
            gtk_widget_add_css_class(button, "flat");
            gtk_widget_set_halign(button, GTK_ALIGN_START);
            gtk_widget_set_tooltip_text(button, "Open full image");
            gtk_button_set_child(GTK_BUTTON(button), picture);
            char* uri = g_file_get_uri(file);
            auto* thumbnail = new Thumbnail { uri, hooks.open };
            g_free(uri);
            // An `open` hook takes the URI. Without one, the default opener gets the button's root
            // window as parent.
            g_signal_connect_data(button, "clicked", G_CALLBACK(+[](GtkButton* button, Thumbnail* thumbnail) {
                if (thumbnail->open)
                    thumbnail->open(thumbnail->uri);
                else
                    URIOpener::open(GTK_WINDOW(gtk_widget_get_root(GTK_WIDGET(button))), thumbnail->uri);
            }),
                thumbnail, [](gpointer data, GClosure*) { delete static_cast<Thumbnail*>(data); }, GConnectFlags(0));
            // A row of its own: the card's column would measure the picture for its whole width
            // and scale it up; beside nothing it keeps its own size.
            GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
            gtk_box_append(GTK_BOX(row), button);
            gtk_box_append(GTK_BOX(card), row);
            // The picture holds its own reference to the texture, so this one can be dropped.
            // `file` is released below whether or not a texture was made.
            g_object_unref(texture);
        }
        g_object_unref(file);
    }
    return card;
}

}
