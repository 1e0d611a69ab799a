// A result card in a window over a real data folder: its texts, its checks, and the thumbnail,
// shown and opened only for a picture a run wrote.

#include "app/sidecar/RunQCCard.h"
#include "app/sidecar/Sidecar.h"
#include "tests/support/FixtureServer.h"
#include "tools/lumora-view-shot/WidgetTree.h"

#include <adwaita.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>

using namespace lumora;
namespace fs = std::filesystem;

namespace {

// Built once, on the first call, as a function-local static and shared by every test in this file;
// its names "iPhone 17" and "Safari" are what the expected card title is made of.
const Catalogue& catalogue()
{
    static const Catalogue made = *Catalogue::fromDocument(*JSON::decode(R"({"schemaVersion":1,
        "devices":[{"id":"iphone-17","name":"iPhone 17","os":"ios"}],
        "browsers":[{"id":"safari-ios","name":"Safari","platform":"ios"}]})"));
    return made;
}


// Walks the subtree depth first, the widget itself before its children and children in sibling
// order, and gathers the text of every GtkLabel it meets.
std::vector<std::string> labels(GtkWidget* widget)
{
    std::vector<std::string> found;
    if (GTK_IS_LABEL(widget))
        found.push_back(gtk_label_get_text(GTK_LABEL(widget)));
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        auto more = labels(child);
        found.insert(found.end(), more.begin(), more.end());
    }
    return found;
}

class RunQCCardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a display gtk_init_check returns false, so the test fails here instead of
        // crashing in a later GTK call.
        ASSERT_TRUE(gtk_init_check());
        adw_init();
        m_folder = test::privateFolder("lumora-card");
        // The run folder is named like a run id; the first test expects the opened URI to end in
        // this exact path.
        fs::create_directories(m_folder / "runs" / "20260301-090507-ab12");
        m_shot = m_folder / "runs" / "20260301-090507-ab12" / "shot.png";
        // A tall, narrow 40×600 picture, so the thumbnail's scaling shows: capped at 260 high, its
        // width becomes 40 × 260 / 600 = 17.33, which is 17.
        cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 600);
        cairo_t* cr = cairo_create(image);
        cairo_set_source_rgb(cr, 0.2, 0.4, 0.6);
        cairo_paint(cr);
        cairo_destroy(cr);
        ASSERT_EQ(cairo_surface_write_to_png(image, m_shot.c_str()), CAIRO_STATUS_SUCCESS);
        cairo_surface_destroy(image);
        Sidecar::Options options;
        options.folder = m_folder;
        // The Sidecar is made over the test folder with no library; the card asks it, through the
        // hook, which paths are run pictures.
        m_sidecar = Sidecar::create(nullptr, options);
    }
    void TearDown() override
    {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        fs::remove_all(m_folder, ignored);
    }
    // The card of `target` in a window; what it opened goes to `opened`.
    GtkWidget* show(const JSON& target)
    {
        RunQCCard::Hooks hooks;
        // The lambda holds its own copy of the shared pointer, so the Sidecar outlives any card
        // that still calls the hook.
        hooks.isRunPicture = [sidecar = m_sidecar](const std::string& path) { return sidecar->isRunPicture(path); };
        // Opening only records the URI, so the tests can check what would have been launched; the
        // list grows across every show() in a test.
        hooks.open = [this](const std::string& uri) { m_opened.push_back(uri); };
        GtkWidget* card = RunQCCard::create(target, catalogue(), hooks);
        GtkWidget* window = gtk_window_new();
        gtk_window_set_child(GTK_WINDOW(window), card);
        gtk_window_present(GTK_WINDOW(window));
        // Twenty non-blocking turns let the window map and lay out before sizes are read; FALSE
        // means a turn returns at once when nothing is pending.
        for (int i = 0; i < 20; ++i)
            g_main_context_iteration(nullptr, FALSE);
        return card;
    }

    fs::path m_folder;
    fs::path m_shot;
    std::shared_ptr<Sidecar> m_sidecar;
    std::vector<std::string> m_opened;
};

}

TEST_F(RunQCCardTest, TextsChecksAndAThumbnailThatOpensTheImage)
{
    // The screenshot path is spliced in through JSON(...).encode(), so it arrives quoted and
    // escaped as a JSON string.
    JSON target = *JSON::decode(R"({"device":"iphone-17","browser":"safari-ios","browser_version_label":"27","theme":"light",
        "status":"fail","collected":{},"engine":"system-webkit","engine_fidelity":"real-engine","fidelity_notes":["No backdrop blur."],
        "checks":[{"id":"overflow","status":"fail","finding":"2 elements","items":[{"label":"div.hero","detail":"12px"}]}],
        "screenshot":)" + JSON(m_shot.string()).encode() + "}");
    GtkWidget* card = show(target);
    auto texts = labels(card);
    for (const char* wanted : { "fail", "iPhone 17 · Safari 27 · light", "Real engine · WebKit", "Horizontal overflow: 2 elements",
             "div.hero — 12px", "Engine limitations" })
        EXPECT_NE(std::find(texts.begin(), texts.end(), wanted), texts.end()) << wanted;
    // The target has a "collected" object, so it counts as checked and the not-checked label must
    // be absent.
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "Captured · not checked"), texts.end());

    GtkWidget* thumbnail = viewshot::namedWidget(card, "qc-card-thumbnail");
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_STREQ(gtk_widget_get_tooltip_text(thumbnail), "Open full image");
    int width = 0;
    int height = 0;
    // The size request is read from the button's child, the picture itself, not from the button
    // around it.
    gtk_widget_get_size_request(gtk_button_get_child(GTK_BUTTON(thumbnail)), &width, &height);
    EXPECT_EQ(height, 260) << "at most 260 high";
    EXPECT_EQ(width, 17) << "in proportion";
    // Emitting "clicked" directly runs the handler without any pointer input.
    g_signal_emit_by_name(thumbnail, "clicked");
    ASSERT_EQ(m_opened.size(), 1u);
    EXPECT_TRUE(m_opened[0].starts_with("file://")) << m_opened[0];
    EXPECT_TRUE(m_opened[0].ends_with("/runs/20260301-090507-ab12/shot.png")) << m_opened[0];
}

TEST_F(RunQCCardTest, PicturesARunDidNotWriteAreNeitherShownNorOpened)
{
    fs::path link = m_folder / "runs" / "20260301-090507-ab12" / "outside.png";
    // A symlink inside the run folder that points outside it; being under runs/ must not be
    // enough.
    fs::create_symlink("/etc/hostname", link);
    fs::path copyOutside = m_folder / "elsewhere.png";
    // A real PNG with valid bytes, but outside runs/, so image content alone must not be enough
    // either.
    fs::copy_file(m_shot, copyOutside);
    for (const fs::path& path : { fs::path("/etc/hostname"), link, copyOutside }) {
        JSON target = JSON { { "status", "pass" }, { "screenshot", path.string() } };
        GtkWidget* card = show(target);
        EXPECT_EQ(viewshot::namedWidget(card, "qc-card-thumbnail"), nullptr) << path;
        auto texts = labels(card);
        EXPECT_NE(std::find(texts.begin(), texts.end(), "Captured · not checked"), texts.end());
    }
    // Checked once after all three cases, since m_opened accumulates over every card shown in this
    // test.
    EXPECT_TRUE(m_opened.empty());
}
