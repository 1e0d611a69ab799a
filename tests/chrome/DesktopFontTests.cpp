// The desktop interface font: which family is chosen, what joins the chrome's private font map,
// and that the choice is made and registered once per process.

#include "chrome/desktop/DesktopChrome.h"
#include "chrome/desktop/DesktopFont.h"
#include "chrome/kit/FontLibrary.h"
#include "core/base/ResourceBundle.h"
#include "tests/chrome/ChromeFixture.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using namespace lumora;
namespace fs = std::filesystem;

namespace {

// Lets a unique_ptr release each fontconfig configuration when the test's scope ends.
struct ConfigDeleter {
    void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};
using Config = std::unique_ptr<FcConfig, ConfigDeleter>;

// A freshly created configuration has no fonts, so a test's outcome does not depend on the
// machine's installed fonts.
Config emptyConfig()
{
    return Config(FcConfigCreate());
}

// A font that is not staged records a non-fatal failure and returns an empty path, so the test
// keeps running.
fs::path stagedFont(std::string_view stem, std::string_view extension)
{
    auto path = ResourceBundle::library().find(stem, extension, "fonts");
    EXPECT_TRUE(path) << stem << " is not staged";
    return path.value_or(fs::path());
}

// Takes the first family string of each listed pattern; an empty configuration gives an empty
// list.
std::vector<std::string> familiesOf(FcConfig* config)
{
    std::vector<std::string> names;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(config, pattern, objects);
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcChar8* family = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch)
            names.emplace_back(reinterpret_cast<const char*>(family));
    }
    if (fonts)
        FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return names;
}

// mkdtemp replaces the XXXXXX with a unique suffix and creates the folder. The folder and
// everything written into it are removed when the object goes out of scope.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "lumora-font-XXXXXX").string();
        m_path = mkdtemp(pattern.data());
    }
    ~TemporaryFolder() { fs::remove_all(m_path); }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

// The family of the face the chrome's font map actually loads for `family`.
std::string loadedFamily(const std::string& family)
{
    PangoFontMap* map = FontLibrary::shared().fontMap();
    PangoContext* context = pango_font_map_create_context(map);
    PangoFontDescription* description = pango_font_description_from_string(family.c_str());
    pango_font_description_set_absolute_size(description, 14 * PANGO_SCALE);
    // Loading at an absolute size of 14 asks the map for a real face. If the map has no face to
    // give, the result stays an empty string.
    PangoFont* font = pango_font_map_load_font(map, context, description);
    std::string loaded;
    if (font) {
        PangoFontDescription* described = pango_font_describe(font);
        loaded = pango_font_description_get_family(described);
        pango_font_description_free(described);
        g_object_unref(font);
    }
    pango_font_description_free(description);
    g_object_unref(context);
    return loaded;
}

}

// The embedded file replaces Inter only when it loads as a font whose family is Open Sans.
// Garbage, a truncated copy, a font of another family, a missing file or no file all keep Inter
// and register nothing.
TEST(DesktopFont, TheEmbeddedFaceStandsInOnlyWhenItIsAFontOfItsFamily)
{
    TemporaryFolder folder;
    fs::path openSans = stagedFont("OpenSans-Regular", "ttf");
    fs::path garbage = folder.path() / "garbage.ttf";
    std::ofstream(garbage) << "not a font at all";
    // A font file cut off after its first kilobyte: the header is there, the tables are not.
    fs::path truncated = folder.path() / "truncated.ttf";
    {
        std::ifstream in(openSans, std::ios::binary);
        std::string head(1024, '\0');
        in.read(head.data(), std::streamsize(head.size()));
        std::ofstream(truncated, std::ios::binary) << head;
    }

    struct Case {
        std::string what;
        std::optional<fs::path> embedded;
        std::string family;
    } cases[] = {
        { "the shipped file", openSans, "Open Sans" },
        { "garbage", garbage, "Inter" },
        { "a truncated copy", truncated, "Inter" },
        { "a font of another family", stagedFont("Inter-Regular", "otf"), "Inter" },
        { "a missing file", folder.path() / "missing.ttf", "Inter" },
        { "no file", std::nullopt, "Inter" },
    };
    for (const Case& c : cases) {
        // Both configurations start empty, so the system never offers Segoe UI and only the
        // embedded file can change the choice.
        auto system = emptyConfig();
        auto target = emptyConfig();
        auto choice = desktopfont::choose(system.get(), target.get(), c.embedded);
        EXPECT_EQ(choice.family, c.family) << c.what;
        if (c.family == "Open Sans") {
            // When accepted, exactly the shipped file is registered, and it joins the target
            // configuration as the family Open Sans.
            EXPECT_EQ(choice.registered, std::vector<fs::path> { openSans }) << c.what;
            EXPECT_EQ(familiesOf(target.get()), std::vector<std::string> { "Open Sans" }) << c.what;
        } else {
            // The system face is already in the map: nothing joins it.
            EXPECT_TRUE(choice.registered.empty()) << c.what;
            EXPECT_TRUE(familiesOf(target.get()).empty()) << c.what;
        }
    }
}

// The lookup compares family names exactly and with case, so there is no prefix match and no fuzzy
// match.
TEST(DesktopFont, AnInstalledFaceIsFoundByItsExactFamilyOnly)
{
    auto config = emptyConfig();
    fs::path inter = stagedFont("Inter-Regular", "otf");
    fs::path roboto = stagedFont("Roboto-Regular", "ttf");
    ASSERT_TRUE(FcConfigAppFontAddFile(config.get(), reinterpret_cast<const FcChar8*>(inter.c_str())));
    ASSERT_TRUE(FcConfigAppFontAddFile(config.get(), reinterpret_cast<const FcChar8*>(roboto.c_str())));

    EXPECT_EQ(desktopfont::installedFiles(config.get(), "Inter"), std::vector<fs::path> { inter });
    EXPECT_EQ(desktopfont::installedFiles(config.get(), "Roboto"), std::vector<fs::path> { roboto });
    // Fontconfig's matching would answer these with Inter or Roboto; the lookup must not.
    for (std::string_view family : { "Segoe UI", "inter", "Inte", "Roboto Condensed" })
        EXPECT_TRUE(desktopfont::installedFiles(config.get(), family).empty()) << family;

    // A machine with neither Segoe UI nor a usable embedded face: nothing is registered.
    auto target = emptyConfig();
    // With neither Segoe UI installed nor an embedded file, the choice is Inter and no files are
    // registered.
    EXPECT_EQ(desktopfont::choose(config.get(), target.get(), std::nullopt), (desktopfont::Choice { "Inter", {} }));
}

TEST(DesktopFont, ChosenOnceAndRegisteredOnceForEveryWindowsPane)
{
    // FcConfigReference(nullptr) returns the current default configuration with an extra
    // reference, which the deleter drops again at scope end.
    auto system = Config(FcConfigReference(nullptr));
    bool segoeInstalled = !desktopfont::installedFiles(system.get(), "Segoe UI").empty();
    const std::string& name = desktopFontName();
    EXPECT_EQ(name, segoeInstalled ? "Segoe UI" : "Open Sans");
    EXPECT_EQ(FontLibrary::familyName(FontFamily::Desktop), name);
    // Repeated calls return the same string object, so the name is worked out once per process.
    EXPECT_EQ(&desktopFontName(), &name);

    auto files = FontLibrary::shared().files();
    auto openSansFiles = [](const std::vector<std::string>& list) {
        return std::count_if(list.begin(), list.end(), [](const std::string& f) { return f.ends_with("OpenSans-Regular.ttf"); });
    };
    // The Open Sans file is in the library exactly once, and only when Segoe UI is absent.
    EXPECT_EQ(openSansFiles(files), segoeInstalled ? 0 : 1);

    // Two Windows panes set their tab titles and hosts in the face; neither adds a file.
    for (const char* device : { "windows-laptop-fhd", "surface-pro" }) {
        Pane pane = test::shippedPane(device, [](Pane& p) {
            p.browserId = "desktop-chrome";
            p.tabCount = 2;
        });
        ResolvedPane resolved = test::resolve(pane);
        for (const ChromeBar& bar : resolved.bars()) {
            auto drawn = test::record(1600, 200, [&](const DrawContext& ctx) {
                DesktopChrome { pane, resolved, bar, "example.com", "", false, false }.draw(ctx, { 0, 0, 1536, bar.height });
            });
            for (const auto& item : drawn.items) {
                if (item.kind == ItemKind::Text && (item.name == "New tab" || item.name == "example.com")) {
                    EXPECT_EQ(item.font->family, name) << device << " " << item.name;
                }
            }
        }
    }
    // Drawing the Windows panes' bars leaves the library's file list unchanged, so drawing
    // registers no fonts.
    EXPECT_EQ(FontLibrary::shared().files(), files);
}

// The private map serves the desktop face, Inter and Roboto by name.
TEST(DesktopFont, TheFaceJoinsThePrivateMapWithoutLettingTheMachinesFontsIn)
{
    const std::string& name = desktopFontName();
    EXPECT_EQ(loadedFamily(name), name);
    EXPECT_EQ(loadedFamily("Inter"), "Inter");
    EXPECT_EQ(loadedFamily("Roboto"), "Roboto");
    // A family the machine may have but the map does not: a face of the map stands in.
    auto families = FontLibrary::shared().families();
    // Whatever face comes back for DejaVu Serif must be one of the map's own families, which shows
    // the map does not reach the machine's installed fonts.
    std::string standIn = loadedFamily("DejaVu Serif");
    EXPECT_NE(std::find(families.begin(), families.end(), standIn), families.end()) << standIn;
}
