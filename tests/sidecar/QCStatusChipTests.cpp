// The status chip drawn in a window: its text, its tone by exact status, and the pill's colour,
// the theme's colour at 12 % over the window, read from the drawn pixels.

#include "app/sidecar/QCStatusChip.h"
#include "tests/support/FixtureServer.h"
#include "tools/lumora-view-shot/WidgetShot.h"

#include <adwaita.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using namespace lumora;

namespace {

// Polls the default context without blocking for 400 ms, so the window is mapped and drawn before
// the label and pixels are read.
void settle()
{
    gint64 end = g_get_monotonic_time() + 400 * 1000;
    while (g_get_monotonic_time() < end)
        g_main_context_iteration(nullptr, FALSE);
}

}

TEST(QCStatusChip, TonesByExactStatus)
{
    // Matching is exact and case-sensitive: only pass, warn, fail and error get a tone, so "PASS",
    // "ok" and the empty status fall to dim.
    const std::pair<const char*, const char*> cases[] = { { "pass", "success" }, { "warn", "warning" }, { "fail", "error" },
        { "error", "error" }, { "ok", "dim" }, { "PASS", "dim" }, { "n/a", "dim" }, { "", "dim" } };
    for (const auto& [status, tone] : cases)
        EXPECT_EQ(QCStatusChip::tone(status), tone) << status;
}

TEST(QCStatusChip, APillOfItsColourAtTwelvePercent)
{
    // Without a display gtk_init_check fails, and the test fails with it rather than being
    // skipped.
    ASSERT_TRUE(gtk_init_check());
    adw_init();
    GtkWidget* window = gtk_window_new();
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    GtkWidget* fail = QCStatusChip::create("fail");
    GtkWidget* labelled = QCStatusChip::create("error", std::string("Captured · not checked"));
    gtk_box_append(GTK_BOX(box), fail);
    gtk_box_append(GTK_BOX(box), labelled);
    gtk_window_set_child(GTK_WINDOW(window), box);
    gtk_window_present(GTK_WINDOW(window));
    settle();
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(fail)), "fail");
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(labelled)), "Captured · not checked");
    EXPECT_TRUE(gtk_widget_has_css_class(labelled, "error")) << "the label keeps the status's colour";

    std::string folder = test::privateFolder("lumora-chip");
    std::string png = folder + "/chip.png";
    // An empty string from writeWidgetPNG means the file was written.
    ASSERT_EQ(viewshot::writeWidgetPNG(fail, png), "") << png;
    cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
    int height = cairo_image_surface_get_height(image);
    // Points at the middle row of the image. Each pixel is read as one 32-bit word, red in bits
    // 16–23, green in 8–15 and blue in 0–7, as the shifts below take them.
    auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(image)
        + std::ptrdiff_t(height / 2) * cairo_image_surface_get_stride(image));
    std::uint32_t pixel = row[2]; // in the left padding, inside the pill, clear of the text
    cairo_surface_destroy(image);
    // Clean-up errors are ignored so they cannot fail the colour check.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);

    GdkRGBA error {};
    GdkRGBA background {};
    // The style-context lookups are deprecated in GTK 4, hence the warnings are silenced around
    // them.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkStyleContext* style = gtk_widget_get_style_context(fail);
    ASSERT_TRUE(gtk_style_context_lookup_color(style, "error_color", &error));
    ASSERT_TRUE(gtk_style_context_lookup_color(style, "window_bg_color", &background));
    G_GNUC_END_IGNORE_DEPRECATIONS
    auto expected = [&](float part, float under) { return (0.12 * part + 0.88 * under) * 255; };
    EXPECT_NEAR((pixel >> 16) & 0xFF, expected(error.red, background.red), 3);
    EXPECT_NEAR((pixel >> 8) & 0xFF, expected(error.green, background.green), 3);
    EXPECT_NEAR(pixel & 0xFF, expected(error.blue, background.blue), 3);
    gtk_window_destroy(GTK_WINDOW(window));
}
