/*
 * Builds a fresh temp folder, adds a default scale, --regions and -o to the caller's arguments,
 * runs the render tool, and collects its exit code, stderr, the JSON decoded from stdout and the
 * PNG it wrote into a RenderedPane. The folder is removed before returning, so the picture lives
 * on only in the cairo surface that the RenderedPane holds. Tests then query that value: pixel
 * reads the surface, and items and item search the report. A failed run still yields a
 * RenderedPane: regions stay null when stdout is not JSON, and without a readable PNG the picture
 * is null, width and height read 0 and every pixel reads "outside".
 */
#pragma once

// Runs lumora-chrome-render in its pane mode and reads back what it drew: the picture's pixels
// and the --regions report.

#include "core/base/JSON.h"
#include "tests/support/Process.h"

#include <cairo.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace lumora::test {

struct RenderedPane {
    int exitCode = -1;
    std::string err;
    JSON regions;
    // Shared with cairo_surface_destroy as deleter, so copies of a RenderedPane use one surface
    // and it is freed with the last copy.
    std::shared_ptr<cairo_surface_t> picture;

    int width() const { return picture ? cairo_image_surface_get_width(picture.get()) : 0; }
    int height() const { return picture ? cairo_image_surface_get_height(picture.get()) : 0; }

    // The pixel as "RRGGBB" when opaque, "transparent" when fully clear, else "RRGGBB@alpha"
    // (components un-premultiplied).
    std::string pixel(int x, int y) const
    {
        // Probes off the image or without a picture read "outside" instead of reading past the
        // buffer.
        if (!picture || x < 0 || y < 0 || x >= width() || y >= height())
            return "outside";
        const unsigned char* data = cairo_image_surface_get_data(picture.get());
        int stride = cairo_image_surface_get_stride(picture.get());
        std::uint32_t p = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
        // ARGB32 keeps alpha in the top byte; cairo stores the colour channels premultiplied by
        // it.
        int a = int(p >> 24);
        if (a == 0)
            return "transparent";
        // Un-premultiplies with rounding: a stored 64 at alpha 128 gives (64 × 255 + 64) / 128 =
        // 128, printed as "80".
        auto channel = [&](int shift) { return (int((p >> shift) & 255) * 255 + a / 2) / a; };
        char text[16];
        std::snprintf(text, sizeof text, "%02X%02X%02X", channel(16), channel(8), channel(0));
        std::string result = text;
        if (a != 255)
            result += "@" + std::to_string(a);
        return result;
    }

    // The items of the regions report whose `key` ("text" or "name") is `value`.
    std::vector<JSON> items(const std::string& key, const std::string& value) const
    {
        // Scans the report's items in their listed order, so the first match is the first listed.
        std::vector<JSON> found;
        for (const JSON& item : regions["items"].array()) {
            if (item[key].string() == value)
                found.push_back(item);
        }
        return found;
    }
    JSON item(const std::string& key, const std::string& value) const
    {
        auto found = items(key, value);
        // A default JSON when nothing matches, which tests check with isNull.
        return found.empty() ? JSON() : found.front();
    }
};

// Renders with `args` plus "--regions" and "-o" into a temporary file, at scale 1 unless the
// arguments name a scale.
inline RenderedPane renderPane(std::vector<std::string> args, const std::string& input = {})
{
    // mkdtemp rewrites the X's in the pattern's own buffer and returns it, giving a folder no
    // other run shares.
    std::string pattern = (std::filesystem::temp_directory_path() / "lumora-pane-XXXXXX").string();
    std::filesystem::path folder = mkdtemp(pattern.data());
    std::string file = (folder / "pane.png").string();
    // Both "--scale 2" and "--scale=2" count. Without either, scale 1 is added so that pixel
    // coordinates equal points.
    bool scaled = false;
    for (const auto& a : args)
        scaled = scaled || a == "--scale" || a.starts_with("--scale=");
    if (!scaled) {
        args.push_back("--scale");
        args.push_back("1");
    }
    args.push_back("--regions");
    args.push_back("-o");
    args.push_back(file);
    // `input` is fed to the tool's stdin, for arguments that read a document from "-".
    auto result = runProcess(binaryPath("lumora-chrome-render"), args, input);

    RenderedPane rendered;
    rendered.exitCode = result.exitCode;
    rendered.err = result.err;
    // Decoding fails for output that is not JSON, leaving regions null so that lookups return
    // empty values.
    if (auto json = JSON::decode(result.out))
        rendered.regions = *json;
    if (std::filesystem::exists(file)) {
        // Cairo returns an error surface rather than null when a PNG cannot be read, so the status
        // is checked and a bad surface destroyed, not kept.
        cairo_surface_t* surface = cairo_image_surface_create_from_png(file.c_str());
        if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS)
            rendered.picture.reset(surface, cairo_surface_destroy);
        else
            cairo_surface_destroy(surface);
    }
    // Safe to remove: the pixels are already held in memory.
    std::filesystem::remove_all(folder);
    return rendered;
}

// Joins the arguments, each followed by a space, for failure messages.
inline std::string describe(const std::vector<std::string>& args)
{
    std::string line;
    for (const auto& a : args)
        line += a + " ";
    return line;
}

}
