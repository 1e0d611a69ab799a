#include "app/capture/CaptureOutput.h"

#include "app/capture/CaptureRules.h"
#include "chrome/kit/PNGFile.h"
#include "core/base/AtomicFile.h"
#include "web/ViewSnapshot.h"

#include <glib.h>
#include <sys/stat.h>

#include <cairo.h>

#include <charconv>
#include <fstream>
#include <sstream>

namespace lumora {

namespace {

std::optional<std::filesystem::path>& picturesOverride()
{
    static std::optional<std::filesystem::path> folder;
    return folder;
}

// Names held by captures that have not written yet.
std::set<std::filesystem::path>& reservedFiles()
{
    static std::set<std::filesystem::path> files;
    return files;
}

CaptureFailure writeFailure(std::string message)
{
    return CaptureFailure::because(CaptureFailure::Kind::Write, std::move(message));
}

}

unsigned defaultFileMode()
{
    // The kernel reports the umask in /proc; setting it to read it back would race with the
    // engine's threads, which create files too.
    unsigned mask = 022;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (!line.starts_with("Umask:"))
            continue;
        std::size_t start = line.find_first_of("01234567");
        if (start != std::string::npos) {
            unsigned value = 0;
            auto [end, error] = std::from_chars(line.data() + start, line.data() + line.size(), value, 8);
            if (error == std::errc())
                mask = value & 0777;
        }
        break;
    }
    return 0666 & ~mask;
}

Expected<std::string, CaptureFailure> capturePNGData(const CaptureImage& image)
{
    auto bytes = encodePNG(image.picture.surface.get());
    if (!bytes)
        return Unexpected(CaptureFailure::of(CaptureError::NoImage));
    return std::move(*bytes);
}

Expected<void, CaptureFailure> writeCapture(const CaptureImage& image, const std::filesystem::path& file)
{
    auto bytes = capturePNGData(image);
    if (!bytes)
        return Unexpected(bytes.error());
    mode_t mode = defaultFileMode();
    if (auto written = writeFileAtomically(file, *bytes, mode); !written)
        return Unexpected(writeFailure(written.error().describe()));
    std::filesystem::path notes = file;
    notes.replace_extension(".json");
    std::string document = CaptureRules::notesDocument(image.notes).encode({ .pretty = true }) + "\n";
    if (auto written = writeFileAtomically(notes, document, mode); !written)
        return Unexpected(writeFailure(written.error().describe()));
    return {};
}

namespace CaptureOutput {

std::filesystem::path defaultFolder()
{
    if (picturesOverride())
        return *picturesOverride() / "Lumora";
    if (const char* pictures = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES); pictures && *pictures)
        return std::filesystem::path(pictures) / "Lumora";
    return std::filesystem::path(g_get_home_dir()) / "Pictures" / "Lumora";
}

void setPicturesFolder(std::optional<std::filesystem::path> folder)
{
    picturesOverride() = std::move(folder);
}

Expected<void, CaptureFailure> ensureDefaultFolder()
{
    std::error_code error;
    std::filesystem::path folder = defaultFolder();
    std::filesystem::create_directories(folder, error);
    if (error)
        return Unexpected(writeFailure("Cannot create " + folder.string() + ": " + error.message()));
    if (!std::filesystem::is_directory(folder, error))
        return Unexpected(writeFailure(folder.string() + " is not a folder"));
    return {};
}

std::filesystem::path reserveFreeFile(const std::filesystem::path& folder, const std::string& name)
{
    std::string free = CaptureRules::firstFreeFileName(name, [&](const std::string& candidate) {
        std::filesystem::path path = folder / candidate;
        struct stat info {};
        // A dangling link holds its name too.
        return reservedFiles().contains(path) || ::lstat(path.c_str(), &info) == 0;
    });
    std::filesystem::path file = folder / free;
    reservedFiles().insert(file);
    std::filesystem::path notes = file;
    reservedFiles().insert(notes.replace_extension(".json"));
    return file;
}

void release(const std::filesystem::path& file)
{
    std::filesystem::path notes = file;
    reservedFiles().erase(file);
    reservedFiles().erase(notes.replace_extension(".json"));
}

GdkTexture* texture(const CaptureImage& image)
{
    return textureFromSurface(image.picture.surface.get());
}

}

}
