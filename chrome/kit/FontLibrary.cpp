/*
 * Loads the fonts the chrome ships with into a private fontconfig configuration and builds one
 * Pango font map on it, shared by the whole process through `shared()`. The constructor looks up
 * each bundled file in the resource bundle. The map takes the private configuration only when
 * every file registers; otherwise `problem()` names the files that were missing. `config()`,
 * `files()` and `families()` all read whichever configuration the map ended up with, and fonts
 * added to it later show only after `fontsChanged()`.
 */
#include "chrome/kit/FontLibrary.h"

#include "chrome/desktop/DesktopFont.h"
#include "core/base/ResourceBundle.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <filesystem>

namespace lumora {

namespace {

struct FontFile {
    std::string_view stem;
    std::string_view extension;
};

// Fonts are registered in this order, which is the order `files()` reports. Each stem plus its
// extension is the file name sought in the `fonts` folder.
constexpr FontFile kBundled[] = {
    { "Inter-Regular", "otf" },
    { "Inter-Medium", "otf" },
    { "Inter-SemiBold", "otf" },
    { "Inter-Bold", "otf" },
    { "Roboto-Regular", "ttf" },
    { "Roboto-Medium", "ttf" },
    { "Roboto-Bold", "ttf" },
    { "DejaVuSans", "ttf" },
};

}

const std::vector<std::string_view>& FontLibrary::bundledFiles()
{
    static const std::vector<std::string_view> files = [] {
        std::vector<std::string_view> names;
        for (const FontFile& file : kBundled)
            names.push_back(file.stem);
        return names;
    }();
    return files;
}

std::string_view FontLibrary::familyName(FontFamily family)
{
    switch (family) {
    case FontFamily::System:
        return "Inter";
    case FontFamily::Android:
        return "Roboto";
    case FontFamily::Desktop:
        return desktopFontName();
    }
    // Reached only by a value outside the three named families.
    return "Inter";
}

std::string_view FontLibrary::fallbackFamilyName()
{
    return "DejaVu Sans";
}

FontLibrary& FontLibrary::shared()
{
    // Never destroyed: Pango and fontconfig keep caches tied to the map for the life of the
    // process, and tearing them down at exit gains nothing.
    static FontLibrary* library = new FontLibrary;
    return *library;
}

FontLibrary::FontLibrary()
{
    FcConfig* config = FcConfigCreate();
    std::vector<std::string> missing;
    auto bundle = ResourceBundle::library();
    for (const FontFile& file : kBundled) {
        auto path = bundle.find(file.stem, file.extension, "fonts");
        // A file that is found but refused by fontconfig also counts as missing, so one bad file
        // sends the whole map to the machine's fonts.
        if (!path || !FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path->c_str())))
            missing.push_back(std::string(file.stem) + "." + std::string(file.extension));
    }

    m_fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    if (missing.empty()) {
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(m_fontMap), config);
    } else {
        // Without the bundled fonts the machine's fonts draw the text, rather than none at all.
        m_problem = "bundled fonts not found in the fonts resource folder:";
        for (auto& name : missing)
            m_problem += " " + name;
    }
    FcConfigDestroy(config);
}

FcConfig* FontLibrary::config() const
{
    FcConfig* config = pango_fc_font_map_get_config(PANGO_FC_FONT_MAP(m_fontMap));
    // When no configuration was set on the map, as after a missing font, fontconfig's current one
    // is used instead.
    return config ? config : FcConfigGetCurrent();
}

void FontLibrary::fontsChanged()
{
    pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(m_fontMap));
}

std::vector<std::string> FontLibrary::files() const
{
    std::vector<std::string> paths;
    // Fonts added by file live in the application set; the loop also allows for a null set.
    FcFontSet* fonts = FcConfigGetFonts(config(), FcSetApplication);
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
            paths.emplace_back(reinterpret_cast<const char*>(file));
    }
    return paths;
}

std::vector<std::string> FontLibrary::families() const
{
    // Asked of fontconfig rather than Pango, which adds its generic aliases (Sans, Serif ...).
    std::vector<std::string> names;
    FcConfig* config = this->config();
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    // An empty pattern matches every font, and the object set keeps only each font's family.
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
    std::sort(names.begin(), names.end());
    // A family appears once per style, so sorting first lets `unique` drop the repeats.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

}
