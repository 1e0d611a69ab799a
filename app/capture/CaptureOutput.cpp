/*
 * Encodes capture pictures to PNG, writes them with their notes file, picks and holds default file
 * names, and hands the PNG bytes to the clipboard. The background calls flush the Cairo surface on
 * the main thread, then let CaptureWorker encode or write, and the notes text is built before the
 * write is queued. Default names are checked against a process-wide set of reserved paths as well
 * as the disk, so each reserveFreeFile is paired with a release once its capture has written or
 * given up.
 */
#include "app/capture/CaptureOutput.h"

#include "app/capture/CaptureRules.h"
#include "app/capture/CaptureWorker.h"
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

// The tools' Pictures folder is kept in a function-local static, so it exists before its first
// use; setPicturesFolder sets it.
std::optional<std::filesystem::path>& picturesOverride()
{
    static std::optional<std::filesystem::path> folder;
    return folder;
}

// Names held by captures that have not written yet.
std::set<std::filesystem::path>& reservedFiles()
{
    // Each reservation holds both the .png path and the .json path, so either name counts as
    // taken.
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
    // When the file cannot be read or has no Umask line, the usual 022 stays, which gives 0644.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (!line.starts_with("Umask:"))
            continue;
        std::size_t start = line.find_first_of("01234567");
        if (start != std::string::npos) {
            unsigned value = 0;
            // The field is octal: for "Umask:\t0027", from_chars reads 027, and the mode is 0666 &
            // ~027 = 0640.
            auto [end, error] = std::from_chars(line.data() + start, line.data() + line.size(), value, 8);
            if (error == std::errc())
                mask = value & 0777;
        }
        break;
    }
    return 0666 & ~mask;
}

namespace {

// The encoder reads the pixels as they are: the surface is flushed on the thread that drew it.
Expected<std::string, CaptureFailure> encodeFlushed(cairo_surface_t* surface)
{
    // An empty result counts as a failed encoding, just like a missing one.
    auto bytes = encodePNG(surface, PNGEncoding::Fast);
    if (!bytes || bytes->empty())
        return Unexpected(CaptureFailure::of(CaptureError::NoImage));
    return std::move(*bytes);
}

Expected<void, CaptureFailure> writeFiles(const std::string& png, const std::string& notesText, const std::filesystem::path& file)
{
    mode_t mode = defaultFileMode();
    // The PNG goes first, so when the notes write fails afterwards, the PNG stays written and the
    // failure is still reported.
    if (auto written = writeFileAtomically(file, png, mode); !written)
        return Unexpected(writeFailure(written.error().describe()));
    std::filesystem::path notes = file;
    notes.replace_extension(".json");
    if (auto written = writeFileAtomically(notes, notesText, mode); !written)
        return Unexpected(writeFailure(written.error().describe()));
    return {};
}

}

Expected<std::string, CaptureFailure> capturePNGData(const CaptureImage& image)
{
    cairo_surface_t* surface = image.picture.surface.get();
    if (!surface)
        return Unexpected(CaptureFailure::of(CaptureError::NoImage));
    // Flushes pending drawing into the pixel buffer, because encodeFlushed reads the pixels
    // without flushing.
    cairo_surface_flush(surface);
    return encodeFlushed(surface);
}

std::string captureNotesText(const CaptureImage& image)
{
    // A picture with no known scale passes 0, and pageScaleNote then sees no scaling up, so no
    // page-scale note is added.
    return CaptureRules::notesDocument(image.notes, image.pageScale, image.picture.scale().value_or(0)).encode({ .pretty = true }) + "\n";
}

Expected<void, CaptureFailure> writeCapture(const CaptureImage& image, const std::filesystem::path& file)
{
    auto bytes = capturePNGData(image);
    if (!bytes)
        return Unexpected(bytes.error());
    return writeFiles(*bytes, captureNotesText(image), file);
}

void encodeCaptureInBackground(const CaptureImage& image, std::function<void(Expected<CapturePNG, CaptureFailure>)> done)
{
    using Result = Expected<CapturePNG, CaptureFailure>;
    // The shared_ptr copy captured by the worker keeps the surface alive even if the image goes
    // away before encoding ends.
    std::shared_ptr<cairo_surface_t> surface = image.picture.surface;
    if (!surface)
        return done(Unexpected(CaptureFailure::of(CaptureError::NoImage)));
    // Nothing draws into a finished picture: the worker only reads it.
    cairo_surface_flush(surface.get());
    CaptureWorker::run<Result>(
        [surface]() -> Result {
            auto bytes = encodeFlushed(surface.get());
            if (!bytes)
                return Unexpected(bytes.error());
            return std::make_shared<const std::string>(std::move(*bytes));
        },
        std::move(done));
}

void writeCaptureInBackground(CapturePNG png, const CaptureImage& image, std::filesystem::path file,
    std::function<void(Expected<void, CaptureFailure>)> done)
{
    using Result = Expected<void, CaptureFailure>;
    if (!png)
        return done(Unexpected(CaptureFailure::of(CaptureError::NoImage)));
    CaptureWorker::run<Result>(
        [png, notes = captureNotesText(image), file = std::move(file)]() -> Result { return writeFiles(*png, notes, file); }, std::move(done));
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
    // Even when creation reported no error, the path must be a folder before files go into it.
    if (!std::filesystem::is_directory(folder, error))
        return Unexpected(writeFailure(folder.string() + " is not a folder"));
    return {};
}

std::filesystem::path reserveFreeFile(const std::filesystem::path& folder, const std::string& name)
{
    // A candidate is taken when another capture holds it or lstat finds anything at that path, so
    // the search goes "x.png", then "x-2.png", and so on.
    std::string free = CaptureRules::firstFreeFileName(name, [&](const std::string& candidate) {
        std::filesystem::path path = folder / candidate;
        struct stat info {};
        // A dangling link holds its name too.
        return reservedFiles().contains(path) || ::lstat(path.c_str(), &info) == 0;
    });
    std::filesystem::path file = folder / free;
    // Both names are held, because firstFreeFileName checks the .json sibling too, and a later
    // capture must pick neither.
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

GdkContentProvider* clipboardContent(const CapturePNG& png)
{
    if (!png)
        return nullptr;
    // The bytes are shared with the capture, which keeps them until the provider lets go.
    auto* held = new CapturePNG(png);
    // The heap copy of the shared_ptr keeps the string alive as long as the GBytes lives; the free
    // function deletes it when the last reference goes.
    GBytes* bytes = g_bytes_new_with_free_func(png->data(), png->size(), [](gpointer data) { delete static_cast<CapturePNG*>(data); }, held);
    GdkContentProvider* provider = gdk_content_provider_new_for_bytes("image/png", bytes);
    // The provider keeps its own reference to the bytes, so this one is dropped; the caller owns
    // the returned provider.
    g_bytes_unref(bytes);
    return provider;
}

}

}
