// The pane inspector driven through its controls, on a real board session.
#include "tests/inspector/InspectorFixture.h"
#include "tests/support/Process.h"

#include <gtkmm/adjustment.h>

namespace lumora::test {

namespace {

// Starts from the fixture's pane for the device id and lets the test adjust it before the
// inspector is built. With no change given, the pane comes back as paneOf made it.
Pane paneWith(const std::string& device, const std::function<void(Pane&)>& change = {})
{
    Pane pane = paneOf(device);
    if (change)
        change(pane);
    return pane;
}

// Builds a lens finding as a JSON object whose members keep the order given, each value a string.
// A test leaves a member out, such as title, to see how the row copes without it.
JSON finding(std::initializer_list<std::pair<const char*, const char*>> members)
{
    JSON::Object object;
    for (auto [key, value] : members)
        object.emplace_back(key, value);
    return JSON(std::move(object));
}

}

// One choice in the Device picker must give exactly one save. The stored pane must equal what
// lumora-core's pane edit makes of the same pane with the device changed, so the inspector's edit
// and the command line's agree field for field.
TEST(PaneInspector, ChoosingADeviceSavesOnceTheEditedPaneAndShowsIt)
{
    InspectorFixture fixture(paneOf("iphone-17"));
    Pane before = fixture.workspace.pane(0);
    // The fixture's setup, including its first layout pump, must not have saved anything, or the
    // count below would not show a single save from the choice.
    ASSERT_EQ(fixture.workspace.saves, 0);

    fixture.choose("Device", "Pixel 9");
    // The edit runs from an idle after the picker's signal has finished, so the main loop must
    // turn before saves is read.
    pump();
    EXPECT_EQ(fixture.workspace.saves, 1);

    // The same edit as the command line makes it.
    auto edited = runLumoraCore({ "pane", "edit", "--pane", "-", "device=pixel-9" }, before.encode().value().encode());
    ASSERT_EQ(edited.exitCode, 0) << edited.err;
    auto stored = fixture.workspace.stored();
    ASSERT_EQ(stored.size(), 1u);
    ASSERT_EQ(stored[0].panes.size(), 1u);
    EXPECT_EQ(stored[0].panes[0].encode().value(), parseJSON(edited.out));

    // After the save, the session's changed signal makes the fixture hand the stored pane back.
    // The pickers now show the new device and the browser, version and layout that came with it.
    EXPECT_EQ(fixture.value("combo", "Device"), "Pixel 9");
    EXPECT_EQ(fixture.value("combo", "Browser"), "Chrome");
    EXPECT_EQ(fixture.value("combo", "Version"), "160");
    EXPECT_EQ(fixture.value("combo", "Layout"), "toolbar-top");
    // Redrawing the controls from the handed-back pane must not fire their own edits and save a
    // second time.
    EXPECT_EQ(fixture.workspace.saves, 1);
}

TEST(PaneInspector, RefreshesSaveNothingAndKeepTheOptionModels)
{
    InspectorFixture fixture(paneOf("iphone-17"));
    GtkWidget* device = fixture.widget("combo", "Device");
    GListModel* model = adw_combo_row_get_model(ADW_COMBO_ROW(device));

    // The page probes, the window hands the same pane over again, the board changes elsewhere.
    fixture.runtime->setMetrics(parseJSON(R"({"width":402,"height":716,"ua":"<b>x</b>"})"));
    // Handing the same pane over again, freshly resolved against the shipped catalogue, is what
    // the window does after each change. It must not rebuild the pickers' option models.
    fixture.inspector->setPane(fixture.workspace.pane(0), *Resolver::resolve(fixture.workspace.pane(0), shippedCatalogue(), 0));
    fixture.runtime->setLayoutWidth(402);
    fixture.workspace.session().changed().emit();
    pump();

    // None of these refreshes is a user edit, so no save may follow.
    EXPECT_EQ(fixture.workspace.saves, 0);
    // The same GListModel pointer shows that the Device picker kept its option list rather than
    // getting a new one.
    EXPECT_EQ(adw_combo_row_get_model(ADW_COMBO_ROW(device)), model);
    auto labels = fixture.labels();
    EXPECT_NE(std::find(labels.begin(), labels.end(), "402 × 716"), labels.end());
    // Page text is plain text.
    EXPECT_NE(std::find(labels.begin(), labels.end(), "UA: <b>x</b>"), labels.end());
    // The layout width set on the runtime reaches the viewport meta readout.
    EXPECT_NE(std::find(labels.begin(), labels.end(), "viewport meta: applied by Lumora (layout width 402)"), labels.end());
}

TEST(PaneInspector, OrientationFollowsThePostureAndRefusesWhatItDoesNotAllow)
{
    InspectorFixture flip(paneWith("galaxy-z-flip7", [](Pane& pane) { pane.postureId = "folded"; }));
    GtkWidget* landscape = flip.widget("toggle", "Landscape");
    ASSERT_TRUE(landscape);
    // The folded posture allows portrait only, so Landscape is drawn insensitive and Portrait
    // starts active.
    EXPECT_FALSE(gtk_widget_get_sensitive(landscape));
    EXPECT_EQ(flip.value("toggle", "Portrait"), "active");

    // A toolkit call reaches even an insensitive button; the rule still refuses.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(landscape), TRUE);
    pump();
    // The refused toggle neither saves nor stays active: the buttons show the pane's portrait
    // again.
    EXPECT_EQ(flip.workspace.saves, 0);
    EXPECT_EQ(flip.value("toggle", "Portrait"), "active");
    EXPECT_EQ(flip.value("toggle", "Landscape"), "inactive");

    // A pane of iphone-17 with no posture set accepts the same toggle: one save, the stored
    // orientation is landscape, and the button reflects it.
    InspectorFixture phone(paneOf("iphone-17"));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(phone.widget("toggle", "Landscape")), TRUE);
    pump();
    EXPECT_EQ(phone.workspace.saves, 1);
    EXPECT_EQ(phone.workspace.stored()[0].panes[0].orientation, "landscape");
    EXPECT_EQ(phone.value("toggle", "Landscape"), "active");
}

TEST(PaneInspector, PlainFieldsWriteTheBoardsPane)
{
    InspectorFixture fixture(paneWith("iphone-17", [](Pane& pane) { pane.tabCount = 2; }));
    // A tabCount of 2 shows as "2 tabs". Choosing Default clears the field to nullopt rather than
    // storing a count.
    EXPECT_EQ(fixture.value("combo", "Tab context"), "2 tabs");

    fixture.choose("Tab context", "Default");
    pump();
    EXPECT_EQ(fixture.workspace.stored()[0].panes[0].tabCount, std::nullopt);
    EXPECT_EQ(fixture.value("combo", "Tab context"), "Default");

    // The Keyboard row's switch is its activatable widget; setting it active takes the same path
    // as a user's flip.
    gtk_switch_set_active(GTK_SWITCH(adw_action_row_get_activatable_widget(ADW_ACTION_ROW(fixture.widget("switch", "Keyboard")))), TRUE);
    fixture.choose("Theme", "Dark");
    pump();
    // Three saves, one for each edit: the tab context, the keyboard switch and the theme.
    EXPECT_EQ(fixture.workspace.saves, 3);
    const Pane stored = fixture.workspace.stored()[0].panes[0];
    EXPECT_TRUE(stored.keyboardOpen);
    EXPECT_EQ(stored.theme, "dark");
    EXPECT_EQ(fixture.value("switch", "Keyboard"), "on");
}

TEST(PaneInspector, DesktopPanesHaveNoMobileControls)
{
    InspectorFixture desktop(paneWith("mb-air-13", [](Pane& pane) {
        pane = shippedCatalogue().defaultPane("mb-air-13", "safari-desktop");
    }));
    // None of the four mobile rows may appear for a desktop pane, while its Standalone switch
    // does. The pixel-9 pane below shows all four, so their absence here is not a failed lookup.
    for (auto [kind, title] : { std::pair { "row", "Orientation" }, std::pair { "combo", "Tab context" },
             std::pair { "switch", "Keyboard" }, std::pair { "combo", "Navigation mode" } })
        EXPECT_FALSE(desktop.shows(kind, title)) << title;
    EXPECT_TRUE(desktop.shows("switch", "Standalone"));

    InspectorFixture phone(paneOf("pixel-9"));
    for (auto [kind, title] : { std::pair { "row", "Orientation" }, std::pair { "combo", "Tab context" },
             std::pair { "switch", "Keyboard" }, std::pair { "combo", "Navigation mode" } })
        EXPECT_TRUE(phone.shows(kind, title)) << title;
    EXPECT_TRUE(phone.shows("label", "Layout match · drawn by WebKit"));
}

TEST(PaneInspector, FindingsListInOrderAndAClickHighlightsOnlyWithASelector)
{
    InspectorFixture fixture(paneOf("iphone-17"));
    // Before any lens run, the list shows the placeholder text.
    EXPECT_TRUE(fixture.shows("label", PaneInspector::noFindings));

    // The four findings cover these cases: a full one; one with no title and an empty selector;
    // one with markup in its title and a selector that cannot parse; and one whose selector holds
    // quotes.
    fixture.runtime->lensFindings = JSON::array({
        finding({ { "title", "Hero" }, { "detail", "Too tall" }, { "label", "A, B" }, { "selector", "#target" } }),
        finding({ { "detail", "No title" }, { "selector", "" } }),
        finding({ { "title", "<b>x</b>" }, { "label", "" }, { "selector", "#a[" } }),
        finding({ { "title", "Quoted" }, { "selector", "'); document.title='x'; ('" } }),
    });
    g_signal_emit_by_name(fixture.widget("button", "Run"), "clicked");
    pump();
    EXPECT_EQ(fixture.runtime->lensRuns(), 1);
    EXPECT_FALSE(fixture.shows("label", PaneInspector::noFindings));

    std::vector<GtkWidget*> rows;
    std::vector<std::string> texts;
    for (const auto& entry : fixture.tree()) {
        // Finding rows are buttons with no title of their own. Labels at depth two or deeper are
        // the texts inside those rows.
        if (entry.kind == "button" && entry.title.empty())
            rows.push_back(entry.widget);
        if (entry.depth >= 2 && entry.kind == "label")
            texts.push_back(entry.title);
    }
    ASSERT_EQ(rows.size(), 4u);
    // The untitled finding is captioned "Finding", and markup stays literal text. The third and
    // fourth rows each end in an empty label.
    EXPECT_EQ(texts, (std::vector<std::string> { "Hero", "Too tall", "A, B", "Finding", "No title", "<b>x</b>", "", "Quoted", "" }));

    // All four rows are clicked, but only three highlights are expected, because the row with the
    // empty selector sends nothing.
    for (GtkWidget* row : rows)
        g_signal_emit_by_name(row, "clicked");
    pump();
    // Selectors and titles go to the runtime as they are; the empty selector asks nothing.
    EXPECT_EQ(fixture.runtime->highlights(), (std::vector<std::pair<std::string, std::string>> {
                                                 { "#target", "Hero" },
                                                 { "#a[", "<b>x</b>" },
                                                 { "'); document.title='x'; ('", "Quoted" },
                                             }));

    // A row whose finding has left the list since it was drawn does nothing.
    fixture.runtime->setFindings(JSON::array({ finding({ { "title", "One" }, { "selector", "#one" } }) }), false);
    // rows[3] was drawn for a fourth finding that the new one-item list lacks, so its click is
    // dropped. rows[0] maps by position to the new list's first finding, so the one new highlight
    // carries #one rather than #target.
    g_signal_emit_by_name(rows[3], "clicked");
    g_signal_emit_by_name(rows[0], "clicked");
    pump();
    ASSERT_EQ(fixture.runtime->highlights().size(), 4u);
    EXPECT_EQ(fixture.runtime->highlights().back(), (std::pair<std::string, std::string> { "#one", "One" }));
}

TEST(PaneInspector, FindingRowsSetTheTitleSemiboldOverARegularDetail)
{
    // The rows are buttons, whose bold weight their labels would take: the weight each label is
    // drawn with, as the toolkit resolves its style.
    InspectorFixture fixture(paneOf("iphone-17"));
    fixture.runtime->setFindings(JSON::array({ finding({ { "title", "Hero" }, { "detail", "Too tall" }, { "label", "A, B" } }) }));
    pump();
    // Reads the font description of each label's Pango context, which holds the style the toolkit
    // resolved for it. A missing label or description gives weight 0, so the check fails instead
    // of crashing.
    auto weight = [&](std::string_view text) {
        GtkWidget* label = fixture.widget("label", text);
        if (!label)
            return PangoWeight(0);
        const PangoFontDescription* font = pango_context_get_font_description(gtk_widget_get_pango_context(label));
        return font ? pango_font_description_get_weight(font) : PangoWeight(0);
    };
    // Only the title is semibold; the detail and label stay normal even though their row is a
    // button.
    EXPECT_EQ(weight("Hero"), PANGO_WEIGHT_SEMIBOLD);
    EXPECT_EQ(weight("Too tall"), PANGO_WEIGHT_NORMAL);
    EXPECT_EQ(weight("A, B"), PANGO_WEIGHT_NORMAL);
}

TEST(PaneInspector, QANotificationsScrollTheirSectionToTheTop)
{
    // A 600-pixel window makes the column taller than its view, which the assertion below requires
    // before any scroll can be measured.
    InspectorFixture fixture(paneOf("iphone-17"), 600);
    auto adjustment = fixture.inspector->get_vadjustment();
    ASSERT_GT(adjustment->get_upper(), adjustment->get_page_size());

    // Maps the anchor widget's origin into the inspector's coordinates; a y of 0 means the header
    // sits at the top of the visible column.
    auto headerTop = [&](PaneInspector::Anchor anchor) {
        graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0), point;
        EXPECT_TRUE(gtk_widget_compute_point(fixture.inspector->anchorWidget(anchor).gobj(),
            GTK_WIDGET(fixture.inspector->gobj()), &origin, &point));
        return point.y;
    };
    // The largest scroll value. Once the column is scrolled this far it cannot move further, so a
    // header near the end may stay below the top.
    double end = adjustment->get_upper() - adjustment->get_page_size();

    EXPECT_TRUE(fixture.inspector->handleNotification("Lumora.QA.quirks"));
    pump();
    // The Zariz Ozod header is near the end: it comes to the top, or the column ends.
    double quirks = headerTop(PaneInspector::Anchor::Quirks);
    // A tolerance of 1 pixel absorbs rounding in the layout and scroll values.
    EXPECT_TRUE(std::abs(quirks) <= 1 || std::abs(adjustment->get_value() - end) <= 1)
        << "header at " << quirks << ", scrolled to " << adjustment->get_value() << " of " << end;

    EXPECT_TRUE(fixture.inspector->handleNotification("Lumora.QA.readout"));
    pump();
    EXPECT_NEAR(headerTop(PaneInspector::Anchor::Readout), 0, 1);
    EXPECT_GT(adjustment->get_value(), 0);

    // A notification name outside the QA scroll ones is not handled, and handleNotification
    // reports false.
    EXPECT_FALSE(fixture.inspector->handleNotification("Lumora.runQC"));
}

TEST(PaneInspector, AScrollRightAfterNewFindingsReachesTheirSection)
{
    // The findings arrive and the notification follows before the column was laid out again:
    // the rows' height counts once they are laid out, so the header still comes to the top.
    InspectorFixture fixture(paneOf("iphone-17"), 600);
    const char* detail = "A detail long enough to wrap over several lines of the narrow inspector column, so that the "
                         "rows of the list add up to more than the column shows at once.";
    JSON::Array findings;
    // Eight findings with long, wrapping details make the list taller than the column, so the
    // scroll has to count the rows' heights.
    for (int index = 0; index < 8; ++index)
        findings.push_back(finding({ { "title", "Finding" }, { "detail", detail } }));
    fixture.runtime->setFindings(JSON(std::move(findings)));
    // The notification comes straight after setFindings, with no pump between, so the new rows
    // have not been laid out yet.
    EXPECT_TRUE(fixture.inspector->handleNotification("Lumora.QA.quirks"));
    auto headerTop = [&] {
        graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0), point;
        EXPECT_TRUE(gtk_widget_compute_point(fixture.inspector->anchorWidget(PaneInspector::Anchor::Quirks).gobj(),
            GTK_WIDGET(fixture.inspector->gobj()), &origin, &point));
        return point.y;
    };
    // Layout takes its frames on a busy machine; a column that never gets there fails after 5 s.
    for (int i = 0; i < 50 && std::abs(headerTop()) > 1; ++i)
        pump();
    auto adjustment = fixture.inspector->get_vadjustment();
    EXPECT_NEAR(headerTop(), 0, 1) << "scrolled to " << adjustment->get_value() << " of " << adjustment->get_upper() - adjustment->get_page_size();
}

TEST(PaneInspector, AScrollAskedBeforeTheFirstLayoutWaitsForIt)
{
    ToolkitReady toolkit;
    Workspace workspace({ boardOf({ paneOf("iphone-17") }) });
    auto resolved = Resolver::resolve(workspace.pane(0), shippedCatalogue(), 0);
    auto* inspector = Gtk::make_managed<PaneInspector>(workspace.sessions.front(), workspace.pane(0), *resolved,
        std::make_shared<fake::FakeInspectorRuntime>());
    Gtk::Window window;
    window.set_default_size(280, 600);
    window.set_child(*inspector);
    // The scroll is asked for before present, while the inspector has no size yet, so the request
    // has to survive until the first layout.
    inspector->scrollTo(PaneInspector::Anchor::Readout);
    window.present();
    // Pumps in 20 ms steps for up to 2 s until the inspector has a height, then once more so the
    // deferred scroll can take effect.
    for (int i = 0; i < 100 && inspector->get_height() == 0; ++i)
        pump(20);
    pump();
    graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0), point;
    ASSERT_TRUE(gtk_widget_compute_point(inspector->anchorWidget(PaneInspector::Anchor::Readout).gobj(),
        GTK_WIDGET(inspector->gobj()), &origin, &point));
    EXPECT_NEAR(point.y, 0, 1);
    // This window belongs to no fixture, so the test destroys it itself.
    window.destroy();
}

}
