#pragma once

// Where captures go and the one capture file format of the application: a PNG file with a notes
// file beside it (the same name with ".json"), or an image on the clipboard.
//
// The PNG is 8-bit RGBA (colour type 6) marked sRGB and nothing else, written with the fast
// encoder (zlib's fastest level, the Up filter): a board's sheet is tens of megapixels, and the
// command encodes and writes on a worker thread so that the window stays responsive meanwhile.
//
// Files are written atomically (a temporary file in the same folder, renamed over the target), so
// a reader never sees half a picture and an existing file or link at the target is replaced, never
// written through. Pictures are for sharing: both files get the usual mode of a new file, 0666
// less the umask. The default folder is "Lumora" in the user's Pictures folder, created with the
// usual modes when missing.
//
// The clipboard gets the PNG bytes and nothing else: each format offered there must be answered,
// and a big sheet in the formats the toolkit would derive from a texture (BMP among them) is not.
//
// Main thread only, but for the work the background calls hand to a worker.

#include "app/capture/CaptureImage.h"
#include "core/base/Expected.h"

#include <gdk/gdk.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace lumora {

// The PNG bytes of a picture; NoImage when it cannot be encoded.
Expected<std::string, CaptureFailure> capturePNGData(const CaptureImage& image);

// Writes the PNG, then the notes file. A notes file that fails leaves the PNG in place.
Expected<void, CaptureFailure> writeCapture(const CaptureImage& image, const std::filesystem::path& file);

using CapturePNG = std::shared_ptr<const std::string>;
// The PNG bytes made on a worker thread; `done` on the main loop.
void encodeCaptureInBackground(const CaptureImage& image, std::function<void(Expected<CapturePNG, CaptureFailure>)> done);
// `writeCapture` with bytes already encoded, on a worker thread; `done` on the main loop.
void writeCaptureInBackground(CapturePNG png, const CaptureImage& image, std::filesystem::path file,
    std::function<void(Expected<void, CaptureFailure>)> done);
// The notes file's text for the picture.
std::string captureNotesText(const CaptureImage& image);

// The mode new files get here: 0666 less the process's umask.
unsigned defaultFileMode();

namespace CaptureOutput {

// "Lumora" in the Pictures folder: the tools' folder when one is set, else the desktop's
// Pictures folder, else "Pictures" in the home folder.
std::filesystem::path defaultFolder();
// Tools and tests put the Pictures folder elsewhere (nothing: the desktop's again).
void setPicturesFolder(std::optional<std::filesystem::path> folder);

// Creates the default folder (and missing folders above it) when it is not there.
Expected<void, CaptureFailure> ensureDefaultFolder();

// A default file name in `folder` that no file, notes file or capture in flight has: the name
// itself or the first of "…-2.png", "…-3.png", …; the capture holds it until `release`.
std::filesystem::path reserveFreeFile(const std::filesystem::path& folder, const std::string& name);
void release(const std::filesystem::path& file);

// The picture as a texture (premultiplied ARGB32 bytes, as Cairo keeps them).
GdkTexture* texture(const CaptureImage& image);
// What the clipboard holds for a picture: its PNG bytes as "image/png" only (a new reference).
GdkContentProvider* clipboardContent(const CapturePNG& png);

}

}
