#include "chrome/PNGFile.h"

#include <cairo.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <random>
#include <fcntl.h>
#include <unistd.h>

namespace lumora {

namespace {

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

std::string failure(const std::string& what, const std::filesystem::path& path)
{
    return "cannot " + what + " " + path.string() + ": " + std::strerror(errno);
}

}

Expected<std::string, std::string> encodePNG(cairo_surface_t* surface)
{
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        return Unexpected(std::string("the picture is not a usable surface"));
    std::string bytes;
    cairo_status_t status = cairo_surface_write_to_png_stream(surface, appendBytes, &bytes);
    if (status != CAIRO_STATUS_SUCCESS)
        return Unexpected(std::string("cannot encode PNG: ") + cairo_status_to_string(status));
    return bytes;
}

Expected<void, std::string> writePNG(cairo_surface_t* surface, const std::filesystem::path& path)
{
    auto bytes = encodePNG(surface);
    if (!bytes)
        return Unexpected(bytes.error());

    // The temporary file is created with the picture's final mode (0644 less the umask).
    std::filesystem::path folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    std::string temporary;
    int fd = -1;
    std::random_device random;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        char suffix[16];
        auto [end, error] = std::to_chars(suffix, suffix + sizeof suffix, random(), 16);
        (void)error;
        temporary = (folder / ("." + path.filename().string() + "." + std::string(suffix, end) + ".tmp")).string();
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return Unexpected(failure("create a temporary file for", path));
    const char* data = bytes->data();
    std::size_t left = bytes->size();
    while (left > 0) {
        ssize_t written = write(fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            std::string message = failure("write", path);
            close(fd);
            unlink(temporary.c_str());
            return Unexpected(message);
        }
        data += written;
        left -= std::size_t(written);
    }
    bool synced = fsync(fd) == 0;
    if (close(fd) != 0 || !synced) {
        std::string message = failure("write", path);
        unlink(temporary.c_str());
        return Unexpected(message);
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        std::string message = failure("replace", path);
        unlink(temporary.c_str());
        return Unexpected(message);
    }
    return {};
}

}
