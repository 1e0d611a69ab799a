#include "app/panes/PageAdaptation.h"

#include "core/resolver/Resolver.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace lumora;

namespace {

JSON catalogueDocument(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    auto document = JSON::decode(text.str());
    EXPECT_TRUE(document.has_value()) << path;
    return document ? *document : JSON();
}

JSON bundledDocument()
{
    return catalogueDocument(std::string(LUMORA_SOURCE_DIR) + "/resources/catalogue/lumora-catalogue.json");
}

Catalogue catalogueOf(const JSON& document)
{
    auto catalogue = Catalogue::fromDocument(document);
    EXPECT_TRUE(catalogue.has_value());
    return std::move(*catalogue);
}

ResolvedPane resolve(const Pane& pane, const Catalogue& catalogue, double scrollY = 0)
{
    auto resolved = Resolver::resolve(pane, catalogue, scrollY);
    EXPECT_TRUE(resolved.has_value()) << (resolved ? "" : resolved.error().code);
    return std::move(*resolved);
}

PageAdaptation::Page page(std::optional<std::string> meta, double scrollY = 0)
{
    return { scrollY, std::move(meta), true };
}

// An iPad whose "separate" layout knows its keyboard only as a shortcut bar.
JSON shortcutBarCatalogue(double compactKeyboard)
{
    JSON document = bundledDocument();
    JSON::Array profiles = document["viewportProfiles"].array();
    JSON profile {
        { "device", "ipad-air-11" }, { "posture", "default" }, { "orientation", "portrait" },
        { "osVersions", JSON::array({ "27" }) }, { "browser", "safari-ipados" }, { "version", "27" },
        { "keyboardPresentation", "hardware-keyboard-attached" }, { "source", JSON { { "kind", "measured" } } },
    };
    profiles.push_back(profile.with("layout", "separate").with("keyboardHeight", 60));
    profiles.push_back(profile.with("layout", "compact").with("keyboardHeight", compactKeyboard).without("keyboardPresentation"));
    return document.with("viewportProfiles", JSON(std::move(profiles)));
}

}

TEST(PageAdaptation, ViewportFitFollowsThePageOnceItReported)
{
    Catalogue catalogue = catalogueOf(bundledDocument());
    Pane landscape = catalogue.defaultPane("iphone-17");
    landscape.orientation = "landscape";
    ResolvedPane resolved = resolve(landscape, catalogue);
    ASSERT_EQ(resolved.current().w, 874);

    struct Case {
        std::optional<std::string> meta;
        bool reported;
        double width;
    };
    const Case cases[] = {
        { "width=device-width, viewport-fit = COVER", true, 874 },
        { "Viewport-Fit\t=\ncover,width=device-width", true, 874 },
        { "width=device-width, initial-scale=1", true, 750 },
        { "viewport-fit=contain", true, 750 },
        { "viewport-fit cover", true, 750 },
        { std::nullopt, true, 750 },
        // Before the page says anything the pane keeps the whole width.
        { std::nullopt, false, 874 },
    };
    for (const auto& c : cases) {
        PageAdaptation::Page state { 0, c.meta, c.reported };
        ResolvedPane adapted = PageAdaptation::adapt(landscape, resolved, &catalogue, state);
        EXPECT_EQ(adapted.current().w, c.width) << c.meta.value_or("(none)") << " reported " << c.reported;
        if (c.width == 750)
            EXPECT_EQ(adapted.safeArea(), (Insets { 0, 0, 21, 0 })) << c.meta.value_or("(none)");
        else
            EXPECT_EQ(adapted.safeArea(), (Insets { 0, 62, 21, 62 }));
    }

    // A pane that sets its own fit ignores the page.
    Pane own = landscape;
    own.viewportFit = "cover";
    ResolvedPane ownResolved = resolve(own, catalogue);
    ResolvedPane adapted = PageAdaptation::adapt(own, ownResolved, &catalogue, page("viewport-fit=contain"));
    EXPECT_EQ(adapted, PageAdaptation::adapt(own, ownResolved, &catalogue, page("viewport-fit=cover")));

    // Without a session only the fit adapts.
    EXPECT_EQ(PageAdaptation::adapt(landscape, resolved, nullptr, page(std::nullopt)).current().w, 750);
}

TEST(PageAdaptation, InteractiveWidgetOfTheMetaWhereTheBrowserHonoursIt)
{
    Catalogue catalogue = catalogueOf(bundledDocument());
    Pane phone = catalogue.defaultPane("pixel-9");
    phone.keyboardOpen = true;
    ResolvedPane resolved = resolve(phone, catalogue);
    ASSERT_EQ(resolved.current().h, 728);

    auto height = [&](const Pane& pane, std::optional<std::string> meta) {
        return PageAdaptation::adapt(pane, resolve(pane, catalogue), &catalogue, page(std::move(meta))).current().h;
    };
    EXPECT_EQ(height(phone, "width=device-width, interactive-widget=resizes-content"), 448);
    EXPECT_EQ(height(phone, "width=device-width, interactive-widget=overlays-content"), 728);
    EXPECT_EQ(height(phone, "width=device-width"), 728);
    EXPECT_EQ(height(phone, std::nullopt), 728);

    // The pane's own mode wins over the page's.
    Pane own = phone;
    own.interactiveWidget = "resizes-visual";
    EXPECT_EQ(height(own, "interactive-widget=resizes-content"), 728);

    // Without a session nothing is re-resolved.
    EXPECT_EQ(PageAdaptation::adapt(phone, resolved, nullptr, page("interactive-widget=resizes-content")).current().h, 728);
}

TEST(PageAdaptation, ShortcutBarKeyboardOfAnIPadIsShownAsTheCompactSoftwareKeyboard)
{
    Catalogue catalogue = catalogueOf(shortcutBarCatalogue(313));
    Pane ipad = catalogue.defaultPane("ipad-air-11");
    ipad.layoutId = "separate";
    ipad.keyboardOpen = true;
    ResolvedPane resolved = resolve(ipad, catalogue);
    ASSERT_EQ(resolved.keyboard()["height"], JSON(60));

    ResolvedPane adapted = PageAdaptation::adapt(ipad, resolved, &catalogue, page(std::nullopt));
    EXPECT_EQ(adapted.keyboard()["height"], JSON(313));
    EXPECT_EQ(adapted.keyboard()["presentation"], JSON("software-keyboard"));
    EXPECT_EQ(adapted.keyboard()["measurementStatus"], JSON("inferred"));
    EXPECT_EQ(adapted.keyboard()["open"], JSON(true));
    EXPECT_EQ(adapted.visual().h, resolved.current().h - 313);

    // The user's own keyboard height, a closed keyboard or a phone: nothing changes.
    Pane overridden = ipad;
    overridden.keyboardHeightOverride = 60;
    ResolvedPane overriddenResolved = resolve(overridden, catalogue);
    EXPECT_EQ(PageAdaptation::adapt(overridden, overriddenResolved, &catalogue, page(std::nullopt)).keyboard(),
        overriddenResolved.keyboard());
    Pane closed = ipad;
    closed.keyboardOpen = false;
    ResolvedPane closedResolved = resolve(closed, catalogue);
    EXPECT_EQ(PageAdaptation::adapt(closed, closedResolved, &catalogue, page(std::nullopt)), closedResolved);

    // A compact keyboard that is itself a bar: the pane keeps its bar, without annotations.
    Catalogue low = catalogueOf(shortcutBarCatalogue(80));
    ResolvedPane lowResolved = resolve(ipad, low);
    ResolvedPane kept = PageAdaptation::adapt(ipad, lowResolved, &low, page(std::nullopt));
    EXPECT_EQ(kept.keyboard(), lowResolved.keyboard());
}

TEST(PageAdaptation, SafeAreaOfTheScrollState)
{
    Catalogue catalogue = catalogueOf(catalogueDocument(std::string(LUMORA_FIXTURES_DIR) + "/resources/catalogue/lumora-catalogue.json"));
    Pane phone = catalogue.defaultPane("iphone-17");
    ResolvedPane resolved = resolve(phone, catalogue);
    ASSERT_TRUE(PageAdaptation::dependsOnScroll(resolved));
    EXPECT_EQ(resolved.safeArea(), (Insets { 62, 0, 34, 0 }));

    auto safeAt = [&](double y) { return PageAdaptation::adapt(phone, resolved, &catalogue, page(std::nullopt, y)).safeArea(); };
    EXPECT_EQ(safeAt(0), (Insets { 62, 0, 34, 0 }));
    EXPECT_EQ(safeAt(1), (Insets { 62, 0, 0, 0 }));
    EXPECT_EQ(safeAt(600), (Insets { 62, 0, 0, 0 }));

    // An adapted pane adapts again from the pane itself, so the way back to the top works too.
    ResolvedPane scrolled = PageAdaptation::adapt(phone, resolved, &catalogue, page(std::nullopt, 1));
    EXPECT_EQ(PageAdaptation::adapt(phone, scrolled, &catalogue, page(std::nullopt, 0)).safeArea(), (Insets { 62, 0, 34, 0 }));

    Catalogue bundled = catalogueOf(bundledDocument());
    EXPECT_FALSE(PageAdaptation::dependsOnScroll(resolve(bundled.defaultPane("iphone-17"), bundled)));

    struct Crossing {
        double from;
        double to;
        bool crosses;
    };
    for (auto c : { Crossing { 0, 1, true }, Crossing { 1, 500, false }, Crossing { 500, 0, true }, Crossing { 0, 0, false },
             Crossing { 0, -3, false }, Crossing { -3, 2, true } })
        EXPECT_EQ(PageAdaptation::crossesTop(c.from, c.to), c.crosses) << c.from << " → " << c.to;
}
