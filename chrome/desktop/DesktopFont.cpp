/*
 * Chooses and registers the desktop interface family. choose first adds every file of
 * installedFamily that the machine's fontconfig setup lists to the target configuration. Only when
 * none is accepted does it try the embedded file, and only if that file's first face carries
 * embeddedFamily. Otherwise it names the system family and registers nothing. desktopFontName runs
 * this once per process against the font library's configuration, and tells the library its fonts
 * changed only when some file was added.
 */
#include "chrome/desktop/DesktopFont.h"

#include "chrome/kit/FontLibrary.h"
#include "core/base/ResourceBundle.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <mutex>

namespace lumora {

namespace desktopfont {

namespace {

bool addFile(FcConfig* target, const std::filesystem::path& file)
{
    // A file that fontconfig refuses is simply left out by the callers.
    return FcConfigAppFontAddFile(target, reinterpret_cast<const FcChar8*>(file.c_str())) == FcTrue;
}

// Whether the first face of `file` is a font of `family`. A file that is no font at all, or a
// truncated one whose tables cannot be read, is none.
bool isFontOf(const std::filesystem::path& file, std::string_view family)
{
    int count = 0;
    FcPattern* face = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(file.c_str()), 0, nullptr, &count);
    if (!face)
        return false;
    bool matches = false;
    FcChar8* name = nullptr;
    // A face may list several family names, and any exact match counts.
    for (int i = 0; !matches && FcPatternGetString(face, FC_FAMILY, i, &name) == FcResultMatch; ++i)
        matches = std::string_view(reinterpret_cast<const char*>(name)) == family;
    FcPatternDestroy(face);
    return matches;
}

}

std::vector<std::filesystem::path> installedFiles(FcConfig* config, std::string_view family)
{
    std::vector<std::filesystem::path> files;
    std::string name(family);
    // The listing asks only for the family and file of each face whose family loosely matches.
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, nullptr);
    FcFontSet* fonts = FcFontList(config, pattern, objects);
    // A null listing leaves the result empty.
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        // Listing compares families loosely (case and blanks); the face must carry the exact name.
        bool exact = false;
        FcChar8* value = nullptr;
        for (int n = 0; !exact && FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &value) == FcResultMatch; ++n)
            exact = std::string_view(reinterpret_cast<const char*>(value)) == family;
        FcChar8* file = nullptr;
        if (exact && FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
            files.emplace_back(reinterpret_cast<const char*>(file));
    }
    if (fonts)
        FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    // Sorting and removing duplicates means a file holding several matching faces is registered
    // once, in a stable order.
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    return files;
}

Choice choose(FcConfig* system, FcConfig* target, const std::optional<std::filesystem::path>& embedded)
{
    Choice choice;
    auto installed = installedFiles(system, installedFamily);
    // Each file is added on its own. The installed family wins if at least one file is accepted,
    // even when others fail.
    for (const auto& file : installed) {
        if (addFile(target, file))
            choice.registered.push_back(file);
    }
    if (!choice.registered.empty()) {
        choice.family = installedFamily;
        return choice;
    }
    // The family check comes before the add, so an embedded file of another family never enters
    // the target configuration.
    if (embedded && isFontOf(*embedded, embeddedFamily) && addFile(target, *embedded)) {
        choice.family = embeddedFamily;
        choice.registered.push_back(*embedded);
        return choice;
    }
    // registered stays empty here, so the caller does not signal a change.
    choice.family = FontLibrary::familyName(FontFamily::System);
    return choice;
}

}

const std::string& desktopFontName()
{
    // Never destroyed, like the font library whose map it adds to.
    static std::once_flag once;
    static const std::string* name = nullptr;
    // call_once makes concurrent first callers wait until the name is set.
    std::call_once(once, [] {
        FontLibrary& library = FontLibrary::shared();
        // FcConfigReference raises the configuration's reference count, so FcConfigDestroy below
        // drops only that reference.
        FcConfig* system = FcConfigReference(nullptr); // the machine's configuration, loaded if need be
        auto embedded = ResourceBundle::library().find(desktopfont::embeddedFile, desktopfont::embeddedExtension, "fonts");
        auto choice = desktopfont::choose(system, library.config(), embedded);
        if (system)
            FcConfigDestroy(system);
        if (!choice.registered.empty())
            library.fontsChanged();
        // Allocated once and never freed, so the returned reference stays valid until the process
        // exits.
        name = new std::string(std::move(choice.family));
    });
    return *name;
}

}
