#pragma once

// The desktop interface font: the one family that the text of Windows desktop chrome is set in
// (tab titles, the host in the address field, the taskbar clock). "Segoe UI" when the machine has
// it; otherwise Open Sans Regular, which ships with Lumora in share/lumora/fonts (Windows' own
// open stand-in for Segoe UI is not packaged for Debian, and Open Sans is a humanist sans of the
// same kind, though not metric-compatible); otherwise, when that file is missing or damaged, the
// chrome's system face.
//
// Decided once per process, the first time any text asks for it, under a once-only guard. The
// chosen font's files join the chrome's private font map (FontLibrary), so a font the machine
// has is used without letting the machine's other fonts in; nothing is ever registered twice.
// Failures fall back silently: nothing is reported.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _FcConfig FcConfig;

namespace lumora {

// The family name in use ("Segoe UI", "Open Sans" or the system face's family), kept for the life
// of the process. Pango looks faces up by family, so callers make their fonts with this name.
const std::string& desktopFontName();

namespace desktopfont {

// The family looked for on the machine.
inline constexpr std::string_view installedFamily = "Segoe UI";
// The font that ships with Lumora: its family and its file in the `fonts` resource folder.
inline constexpr std::string_view embeddedFamily = "Open Sans";
inline constexpr std::string_view embeddedFile = "OpenSans-Regular";
inline constexpr std::string_view embeddedExtension = "ttf";

// The files of every face in `config` whose family is exactly `family`, sorted. Fontconfig's
// own matching always answers with some font; this answers only for that family.
std::vector<std::filesystem::path> installedFiles(FcConfig* config, std::string_view family);

struct Choice {
    std::string family;
    // The files added to the target configuration: none when the system face was chosen.
    std::vector<std::filesystem::path> registered;

    bool operator==(const Choice&) const = default;
};

// The decision, made against the machine's configuration `system`: `installedFamily` when
// `system` has it, its files then added to `target`; otherwise `embedded` added to `target` when
// that file is a font of `embeddedFamily`; otherwise the system face with nothing added.
Choice choose(FcConfig* system, FcConfig* target, const std::optional<std::filesystem::path>& embedded);

}

}
