// Commands over the screenshot primitives: decode, content, ocr, masks and host.

#include "tools/lumora-simulator-tool/Command.h"

#include "core/base/AtomicFile.h"
#include "core/base/JSON.h"
#include "providers/verification/NativeCaptureVerification.h"

#include <cairo.h>

#include <charconv>
#include <ostream>

namespace lumora::simcli {

namespace {

namespace NCV = NativeCaptureVerification;

// The one PNG argument every screen command takes, decoded upright.
std::optional<NCV::Image> screenArgument(Context& context, int& code)
{
    // The PNG path is the first plain word. Callers remove their options before this, so an option
    // value is not mistaken for it.
    auto path = context.args.next();
    if (!path) {
        code = fail(context.err, "a PNG file is needed (see lumora-simulator-tool help)", ExitUsage);
        return std::nullopt;
    }
    // readFile has already printed the reason, so only the exit code is set.
    auto data = readFile(*path, context.err);
    if (!data) {
        code = ExitFailure;
        return std::nullopt;
    }
    auto image = NCV::decodeScreen(*data);
    if (!image) {
        // A PNG that cannot be decoded is ExitFailure, not a usage error.
        code = fail(context.err, image.error().errorDescription());
        return std::nullopt;
    }
    return *image;
}

// A single-precision confidence as the short decimal it stands for (0.96, not 0.9599999785).
double shortDecimal(float value)
{
    // to_chars on a float writes the shortest text that reads back as the same float. For example,
    // 0.96f is written as "0.96", and reading that as a double gives 0.96 rather than
    // 0.9599999785. If the read fails, `result` keeps the widened float.
    char text[32];
    auto written = std::to_chars(std::begin(text), std::end(text), value);
    double result = value;
    std::from_chars(text, written.ptr, result);
    return result;
}

JSON rectJSON(const NCV::Rect& r)
{
    return JSON { { "x", r.x }, { "y", r.y }, { "width", r.width }, { "height", r.height } };
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length)
{
    // cairo's write callback: `closure` is the std::string passed to
    // cairo_surface_write_to_png_stream, and each chunk is appended to it.
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

int runDecode(Context& context)
{
    // --out is removed before the PNG argument is taken, so its value cannot be read as the input
    // path.
    auto out = context.args.option("--out");
    int code = ExitOK;
    auto image = screenArgument(context, code);
    if (!image)
        return code;
    if (int rest = context.args.rejectRest(context.err))
        return rest;
    if (out) {
        std::string png;
        // The upright surface is encoded to PNG in memory, then written to the file atomically
        // with mode 0644.
        if (cairo_surface_write_to_png_stream(image->surface(), appendBytes, &png) != CAIRO_STATUS_SUCCESS)
            return fail(context.err, "cannot encode the upright picture");
        if (auto written = writeFileAtomically(*out, png, 0644); !written)
            return fail(context.err, "cannot write " + written.error().describe());
    }
    // The size is printed with or without --out, but only after any write has succeeded.
    context.out << JSON { { "width", image->width() }, { "height", image->height() } }.encode() << "\n";
    return ExitOK;
}

int runContent(Context& context)
{
    int code = ExitOK;
    auto image = screenArgument(context, code);
    if (!image)
        return code;
    if (int rest = context.args.rejectRest(context.err))
        return rest;
    context.out << JSON { { "content", NCV::hasPageContent(*image) } }.encode() << "\n";
    return ExitOK;
}

int runOCR(Context& context)
{
    int code = ExitOK;
    auto image = screenArgument(context, code);
    if (!image)
        return code;
    if (int rest = context.args.rejectRest(context.err))
        return rest;
    auto texts = NCV::recognizeText(*image);
    // A recognition failure ends with ExitFailure and the recogniser's message.
    if (!texts)
        return fail(context.err, texts.error().message);
    JSON::Array list;
    for (const NCV::Text& text : *texts) {
        // Confidences are floats, and shortDecimal keeps them from printing with spurious digits.
        list.push_back(JSON { { "value", text.value }, { "confidence", shortDecimal(text.confidence) },
            { "bounds", rectJSON(text.bounds) } });
    }
    context.out << JSON { { "texts", JSON(std::move(list)) } }.encode() << "\n";
    return ExitOK;
}

int runMasks(Context& context)
{
    // The flag is removed first so that "--grid" is not taken for the PNG path.
    bool grid = context.args.flag("--grid");
    int code = ExitOK;
    auto image = screenArgument(context, code);
    if (!image)
        return code;
    if (int rest = context.args.rejectRest(context.err))
        return rest;
    JSON::Object result;
    JSON::Object grids;
    for (const NCV::ControlRegion& region : NCV::compactControlRegions()) {
        // Each region's rectangle is scaled to this image's pixel size, so screenshots of any size
        // are checked.
        NCV::Mask mask = NCV::inkMask(*image, region.pixelRect(image->width(), image->height()));
        result.emplace_back(std::string(region.name), NCV::matches(mask, *region.glyph));
        JSON::Array rows;
        for (const std::string& row : NCV::templateOf(mask))
            rows.push_back(row);
        // The text grid of each mask is always built, but it is added to the answer only under
        // --grid.
        grids.emplace_back(std::string(region.name), JSON(std::move(rows)));
    }
    if (grid)
        result.emplace_back("grids", JSON(std::move(grids)));
    context.out << JSON(std::move(result)).encode() << "\n";
    return ExitOK;
}

int runHost(Context& context)
{
    auto text = context.args.next();
    if (!text)
        return fail(context.err, "host needs the address text (see lumora-simulator-tool help)", ExitUsage);
    if (int rest = context.args.rejectRest(context.err))
        return rest;
    auto host = NCV::hostFromAddressText(*text);
    // No image is read. Text naming no host answers "host": null and still exits with 0.
    context.out << JSON { { "host", host ? JSON(*host) : JSON() } }.encode() << "\n";
    return ExitOK;
}

}

}

// These registrations sit outside the namespace, so the run functions are named with their full
// qualification.
LUMORA_SIMULATOR_COMMAND("decode",
    "decode PNG [--out PNG]  size of the upright screenshot {\"width\",\"height\"}; --out writes it",
    lumora::simcli::runDecode)
LUMORA_SIMULATOR_COMMAND("content",
    "content PNG  {\"content\":BOOL}: whether the page area is neither empty nor uniform",
    lumora::simcli::runContent)
LUMORA_SIMULATOR_COMMAND("ocr",
    "ocr PNG  recognised texts {\"texts\":[{value, confidence, bounds}]}, bounds normalized from the bottom-left",
    lumora::simcli::runOCR)
LUMORA_SIMULATOR_COMMAND("masks",
    "masks PNG [--grid]  {\"arrow\",\"bars\",\"squares\"}: whether the compact toolbar regions match their glyphs",
    lumora::simcli::runMasks)
LUMORA_SIMULATOR_COMMAND("host",
    "host TEXT  {\"host\":HOST|null}: the host that address text names",
    lumora::simcli::runHost)
