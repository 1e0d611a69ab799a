/*
 * Writes a widget as it is drawn now to a PNG file. A snapshot is first filled with the window
 * background colour, then the widget's paintable is drawn over it, and the window's renderer turns
 * the resulting node into a texture that GDK saves. The result is an empty string on success,
 * otherwise the reason the file could not be written.
 */
#include "tools/lumora-view-shot/WidgetShot.h"

namespace lumora::viewshot {

std::string writeWidgetPNG(GtkWidget* widget, const std::string& path)
{
    int width = gtk_widget_get_width(widget);
    int height = gtk_widget_get_height(widget);
    GtkNative* native = gtk_widget_get_native(widget);
    // A zero-sized, unparented or unmapped widget has nothing to render.
    if (width <= 0 || height <= 0 || !native || !gtk_widget_get_mapped(widget))
        return "the widget is not shown";
    GskRenderer* renderer = gtk_native_get_renderer(native);
    if (!renderer)
        return "the widget's window has no renderer";

    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    GtkSnapshot* snapshot = gtk_snapshot_new();
    // Pages sit on the window's background; their own widgets draw none.
    GdkRGBA background { 0.98f, 0.98f, 0.98f, 1 };
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_style_context_lookup_color(gtk_widget_get_style_context(GTK_WIDGET(native)), "window_bg_color", &background);
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_snapshot_append_color(snapshot, &background, &bounds);
    GdkPaintable* paintable = gtk_widget_paintable_new(widget);
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    g_object_unref(paintable);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    if (!node)
        return "the widget drew nothing";
    // The bounds limit the texture to the widget's own area, from 0,0 to its width and height.
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &bounds);
    gsk_render_node_unref(node);
    // Both a failed render and a failed save are reported as a failure to write.
    bool saved = texture && gdk_texture_save_to_png(texture, path.c_str());
    if (texture)
        g_object_unref(texture);
    return saved ? std::string() : "cannot write " + path;
}

}
