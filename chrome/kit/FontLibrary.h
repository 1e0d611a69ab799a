#pragma once

// The fonts the chrome draws its text with. They ship with Lumora (staged into
// share/lumora/fonts) and are registered with a private fontconfig configuration that holds
// nothing else, so a picture of the chrome looks the same whatever fonts the machine has.

#include <string>
#include <string_view>
#include <vector>

typedef struct _PangoFontMap PangoFontMap;
typedef struct _FcConfig FcConfig;

namespace lumora {

enum class FontFamily {
    System,  // the system face of iOS and macOS chrome (Inter)
    Android, // the system face of Android chrome (Roboto)
    Desktop, // the interface face of Windows desktop chrome (see DesktopFont.h)
};

// Like all chrome drawing, it is used from one thread (the main thread, or a renderer's).
class FontLibrary {
public:
    // The process-wide library, set up on first use.
    static FontLibrary& shared();

    // The font map every chrome text is laid out with. Never null.
    PangoFontMap* fontMap() const { return m_fontMap; }
    // Empty when every bundled font was registered; otherwise why the system's fonts stand in.
    const std::string& problem() const { return m_problem; }
    // The families the font map offers, sorted.
    std::vector<std::string> families() const;
    // The font files added to the map's configuration, in the order they were added.
    std::vector<std::string> files() const;

    // The fontconfig configuration the map looks faces up in (the private one, or the machine's
    // when the bundled fonts were missing). Fonts added to it show once `fontsChanged` is called.
    FcConfig* config() const;
    // Drops the map's cached lookups after fonts were added to `config()`.
    void fontsChanged();

    // The family name of a face; for Desktop, the one decided on first use (DesktopFont.h).
    static std::string_view familyName(FontFamily);
    // The face that draws the characters the family lacks (arrows, symbols such as ⇧ ⌫ ☺ ↵).
    static std::string_view fallbackFamilyName();
    // The bundled font files, by file name, looked up in the `fonts` resource folder.
    static const std::vector<std::string_view>& bundledFiles();

    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

private:
    FontLibrary();

    PangoFontMap* m_fontMap = nullptr;
    std::string m_problem;
};

}
