// The screenshot primitives without text recognition: decoding, the content test, the host of
// address text, ink masks and template matching.

#include "tests/providers/ScreenFixtures.h"

#include <gmock/gmock.h>

#include <array>
#include <cstring>

namespace lumora::test {
namespace {

// A picture whose every pixel differs from its neighbours, so that any misplaced pixel shows.
fake::Surface noisePicture(int width, int height)
{
    // ARGB32 holds premultiplied colour; with alpha always 0xFF the stored colour is the colour
    // itself.
    fake::Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    // A row can be longer than width times four bytes, so each row starts at y times the stride.
    int stride = cairo_image_surface_get_stride(surface.get());
    std::uint32_t state = 12345;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * stride);
        for (int x = 0; x < width; ++x) {
            // A linear congruential step; unsigned overflow wraps modulo 2^32, so every run
            // produces the same picture.
            state = state * 1664525u + 1013904223u;
            // The upper 24 of the 32 state bits become red, green and blue, and the top byte makes
            // the pixel opaque.
            row[x] = 0xFF000000u | (state >> 8);
        }
    }
    // Cairo must be told that its pixels were written directly.
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

// Gray levels only, and fewer than 256 of them, so that gray and palette files hold it exactly.
fake::Surface grayPicture(int width, int height)
{
    fake::Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * stride);
        for (int x = 0; x < width; ++x) {
            // At most 251 levels, 0 to 250; x 10 and y 20 give 330 mod 251 = 79.
            std::uint32_t level = std::uint32_t(x * 7 + y * 13) % 251;
            row[x] = 0xFF000000u | level << 16 | level << 8 | level;
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

std::uint32_t crc32(const unsigned char* data, std::size_t length)
{
    // Bitwise CRC-32 as PNG chunks carry it: start from all ones and invert at the end.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A valid PNG whose header claims another size (with a correct checksum).
std::string withClaimedSize(std::string png, std::uint32_t width, std::uint32_t height)
{
    // Writes value big-endian at offset at, as PNG stores numbers; 16000 becomes the bytes 00 00
    // 3E 80.
    auto put = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = char((value >> (24 - 8 * i)) & 0xff);
    };
    // Signature (8), IHDR length (4), "IHDR" (4), then width and height; the CRC covers the
    // type and the 13 data bytes.
    put(16, width);
    put(20, height);
    // The CRC follows the 13 data bytes at 8 + 4 + 4 + 13 = 29; the 17 bytes from offset 12 are
    // the chunk type and its data.
    put(29, crc32(reinterpret_cast<const unsigned char*>(png.data()) + 12, 17));
    return png;
}

TEST(ScreenDecoding, RefusesWhatIsNoScreenPNG)
{
    // 319 is one below the smallest side accepted; the 320 by 320 screen at the end passes.
    std::string smallPage = encode(filledSurface(319, 2000, 255, 255, 255).get());
    // The GIF signature followed by a few header bytes and zeros, so only the format is wrong.
    std::string gif = std::string("GIF89a") + std::string("\x40\x01\x40\x01\x00\x00\x00", 7) + std::string(400, '\0');
    // A valid 400 by 400 PNG, cut short or relabelled by the cases.
    std::string screen = encode(filledSurface(400, 400, 10, 20, 30).get());
    struct Case {
        const char* name;
        std::string data;
    } cases[] = {
        { "narrower than 320", smallPage },
        { "lower than 320", encode(filledSurface(2000, 319, 255, 255, 255).get()) },
        { "a GIF", gif },
        { "no data", "" },
        { "the signature alone", screen.substr(0, 8) },
        { "cut off inside the image data", screen.substr(0, screen.size() / 2) },
        { "a size too large to hold", withClaimedSize(screen, 16000, 16000) },
    };
    // Each refusal has the same description, whatever its cause.
    for (const Case& c : cases) {
        auto decoded = NCV::decodeScreen(c.data);
        ASSERT_FALSE(decoded) << c.name;
        EXPECT_EQ(decoded.error().errorDescription(), "Native Safari verification failed: screenshot is not a decodable screen PNG") << c.name;
    }
    // The smallest screen passes.
    EXPECT_TRUE(NCV::decodeScreen(encode(filledSurface(320, 320, 0, 0, 0).get())));
}

TEST(ScreenDecoding, EveryExifOrientationTurnsThePictureUpright)
{
    // 320 by 410 is not square, so a missed turn shows in the width and height as well as in the
    // pixels.
    fake::Surface upright = noisePicture(320, 410);
    std::vector<std::uint32_t> expected = pixels(upright.get());
    // All eight orientations, including 1, which is upright already.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        std::string png = encode(upright.get(), { .color = fake::PNGOptions::Color::RGB, .exifOrientation = orientation });
        auto decoded = NCV::decodeScreen(png);
        ASSERT_TRUE(decoded) << orientation;
        EXPECT_EQ(decoded->width(), 320) << orientation;
        EXPECT_EQ(decoded->height(), 410) << orientation;
        // Pixel-exact: with noise every pixel differs from its neighbours, so a mirror or a
        // one-pixel shift fails.
        EXPECT_TRUE(pixels(decoded->surface()) == expected) << "orientation " << orientation;
    }
}

TEST(ScreenDecoding, APhoneScreenStoredTurnedComesOutUpright)
{
    fake::PaintedScreen painted = paint(rulerPage());
    // Orientation 6 stores the portrait screen turned, as the next lines check.
    std::string png = encode(painted.surface.get(), { .exifOrientation = 6 });
    // Stored as a landscape picture...
    auto stored = fake::storedForOrientation(painted.surface.get(), 6);
    // The stored width is the screen's height, 2622.
    EXPECT_EQ(cairo_image_surface_get_width(stored), 2622);
    // The test releases the surface storedForOrientation returned.
    cairo_surface_destroy(stored);
    // ...decoded as the portrait screen it shows, clock at the top left.
    auto decoded = NCV::decodeScreen(png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width(), 1206);
    EXPECT_EQ(decoded->height(), 2622);
    // Decoding undoes the turn exactly.
    EXPECT_TRUE(pixels(decoded->surface()) == pixels(painted.surface.get()));
    ASSERT_TRUE(painted.clock);
    // Pixel y grows downward here, so the top 7% means maxY below 0.07 × 2622 ≈ 183.5.
    EXPECT_LT(painted.clock->maxX(), 0.3 * 1206);
    EXPECT_LT(painted.clock->maxY(), 0.07 * 2622);
}

TEST(ScreenDecoding, AnOrientationOutsideTheEightIsRefused)
{
    // rawExifOrientation writes a value outside 1 to 8.
    std::string png = encode(filledSurface(400, 400, 1, 2, 3).get(), { .rawExifOrientation = 9 });
    auto decoded = NCV::decodeScreen(png);
    ASSERT_FALSE(decoded);
    // This refusal has its own reason, unlike the shared one for undecodable data.
    EXPECT_EQ(decoded.error().reason, "screen orientation could not be decoded");
}

TEST(ScreenDecoding, EveryKindOfPNGBecomesTheSamePixels)
{
    using Color = fake::PNGOptions::Color;
    // Neither side is a multiple of 8, the block size of interlaced PNG, so partial blocks are
    // decoded too.
    fake::Surface picture = grayPicture(333, 347);
    std::vector<std::uint32_t> expected = pixels(picture.get());
    struct Case {
        const char* name;
        fake::PNGOptions options;
    } cases[] = {
        { "RGBA", { .color = Color::RGBA } },
        { "RGB", { .color = Color::RGB } },
        { "gray", { .color = Color::Gray } },
        { "palette", { .color = Color::Palette } },
        { "16-bit RGB", { .color = Color::RGB, .bitDepth = 16 } },
        { "16-bit gray", { .color = Color::Gray, .bitDepth = 16 } },
        { "16-bit RGBA, interlaced", { .color = Color::RGBA, .bitDepth = 16, .interlaced = true } },
        { "palette, interlaced", { .color = Color::Palette, .interlaced = true } },
        { "gray, interlaced", { .color = Color::Gray, .interlaced = true } },
    };
    // Each colour type, bit depth and interlacing decodes to the same pixels; fewer than 251 gray
    // levels keep gray and palette files exact.
    for (const Case& c : cases) {
        auto decoded = NCV::decodeScreen(encode(picture.get(), c.options));
        ASSERT_TRUE(decoded) << c.name;
        EXPECT_TRUE(pixels(decoded->surface()) == expected) << c.name;
    }
}

TEST(ContentTest, EmptyUniformOrTransparentScreensShowNothing)
{
    NCV::Image page = decodedScreen(rulerPage());
    // Both themes of the painted page count as content.
    EXPECT_TRUE(NCV::hasPageContent(page));
    EXPECT_TRUE(NCV::hasPageContent(decodedScreen(rulerPage("dark"))));

    // A decoded 400 by 800 picture of one colour.
    auto flat = [](double r, double g, double b) {
        return *NCV::decodeScreen(encode(filledSurface(400, 800, r, g, b).get()));
    };
    EXPECT_FALSE(NCV::hasPageContent(flat(0, 0, 0))) << "black";
    EXPECT_FALSE(NCV::hasPageContent(flat(255, 255, 255))) << "white";
    EXPECT_FALSE(NCV::hasPageContent(flat(51, 102, 204))) << "one colour";
    for (const char* screen : { "black", "white" }) {
        fake::PaintedScreen painted = paint(rulerPage().with("screen", screen));
        // cairo_surface_reference adds a reference for the image to take, so painted.surface keeps
        // its own.
        EXPECT_FALSE(NCV::hasPageContent(NCV::Image::adopt(cairo_surface_reference(painted.surface.get())))) << screen;
    }

    // The painted page with a clear stripe over 2 % of the page area's width (and its full
    // height): everything else still shows.
    fake::PaintedScreen painted = paint(rulerPage());
    cairo_t* cr = cairo_create(painted.surface.get());
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    // In pixels: x 603, y about 314.6, width 0.02 × 0.92 × 1206 ≈ 22.2, height about 1783; the
    // CLEAR operator makes them fully transparent.
    cairo_rectangle(cr, 0.5 * 1206, 0.12 * 2622, 0.02 * 0.92 * 1206, 0.68 * 2622);
    cairo_fill(cr);
    cairo_destroy(cr);
    auto holed = NCV::decodeScreen(encode(painted.surface.get()));
    ASSERT_TRUE(holed);
    // A transparent stripe of that width is enough to refuse the whole screen.
    EXPECT_FALSE(NCV::hasPageContent(*holed));
}

TEST(AddressText, HostOfWhatThePillShows)
{
    struct Case {
        const char* text;
        std::optional<std::string> host;
    } cases[] = {
        { " Example.COM ", "example.com" },
        { "https://a.b:8080/x", "a.b" },
        { "127.0.0.1", "127.0.0.1" },
        { "HTTP://Example.com/Path", "example.com" },
        { "\texample.com/page?q=1\n", "example.com" },
        { "\xC2\xA0" "example.com", "example.com" }, // a no-break space is trimmed too
        { "http://[::1]:8080/", "::1" },
        { "a b", std::nullopt },
        { "u@a.b", std::nullopt },
        { "https://u:p@a.b", std::nullopt },
        { "ftp://a.b", std::nullopt },
        { "Https://a.b", "a.b" },
        { "https://", std::nullopt },
        { "", std::nullopt },
        { "   ", std::nullopt },
        { "a.b:port", std::nullopt },
        { "b\xC3\xBC" "cher.de", std::nullopt }, // not yet an encoded address
    };
    // Expected hosts are trimmed (a no-break space included) and lowercased; the scheme may be
    // http or https in any case, and port and path are dropped, as are IPv6 brackets. Spaces, user
    // info, other schemes, a non-numeric port and non-ASCII names give no host.
    for (const Case& c : cases)
        EXPECT_EQ(NCV::hostFromAddressText(c.text), c.host) << '"' << c.text << '"';
}

// MARK: Masks and templates

NCV::Mask maskOf(const NCV::GlyphTemplate& glyph, int dx = 0, int dy = 0)
{
    // 24 by 24 cells, row by row, cell (r, c) at r × 24 + c.
    NCV::Mask mask(NCV::kMaskCells);
    for (int r = 0; r < 24; ++r) {
        for (int c = 0; c < 24; ++c) {
            // Shifts the glyph dx right and dy down; template cells pushed outside the grid are
            // lost.
            int tr = r - dy, tc = c - dx;
            if (tr >= 0 && tr < 24 && tc >= 0 && tc < 24 && glyph[tr][tc] == '#')
                mask[r * 24 + c] = true;
        }
    }
    return mask;
}

int inkCells(const NCV::Mask& mask)
{
    // Ink is the number of set cells.
    return int(std::count(mask.begin(), mask.end(), true));
}

TEST(GlyphTemplates, HaveTheirShapeAndInk)
{
    struct Case {
        const char* name;
        const NCV::GlyphTemplate& glyph;
        int ink;
    } cases[] = {
        { "bars", NCV::barsGlyph(), 136 },
        { "arrow", NCV::arrowGlyph(), 100 },
        { "squares", NCV::squaresGlyph(), 164 },
    };
    for (const Case& c : cases) {
        // Templates are 24 strings of 24 characters, with '#' marking ink.
        ASSERT_EQ(c.glyph.size(), 24u) << c.name;
        for (const std::string& row : c.glyph)
            EXPECT_EQ(row.size(), 24u) << c.name;
        EXPECT_EQ(inkCells(maskOf(c.glyph)), c.ink) << c.name;
        // Converting the mask back gives the template again, so templateOf and maskOf agree on the
        // ink character.
        EXPECT_EQ(NCV::templateOf(maskOf(c.glyph)), c.glyph) << c.name;
    }
}

TEST(GlyphTemplates, MatchNeedsSimilarInkAndOverlap)
{
    const NCV::GlyphTemplate& bars = NCV::barsGlyph(); // 136 ink cells
    NCV::Mask full = maskOf(bars);
    // Only part of the glyph (the first n of its ink cells), or the glyph with n − 136 extra
    // cells: the overlap alone would match, the amount of ink decides.
    auto part = [&](int n) {
        NCV::Mask mask(NCV::kMaskCells);
        // Keeps the first n ink cells in row order.
        for (int i = 0, kept = 0; i < NCV::kMaskCells && kept < n; ++i) {
            if (full[i]) {
                mask[i] = true;
                ++kept;
            }
        }
        return mask;
    };
    auto more = [&](int n) {
        NCV::Mask mask = full;
        // Counting starts at the 136 ink cells, then empty cells from the last one backward are
        // set until n are ink.
        for (int i = NCV::kMaskCells - 1, added = inkCells(full); i >= 0 && added < n; --i) {
            if (!mask[i]) {
                mask[i] = true;
                ++added;
            }
        }
        return mask;
    };
    // Against 136 cells: 88 is 0.647 and 89 is 0.654 of the ink, either side of 0.65; 203 is 1.49
    // and 204 exactly 1.5 times it, so 1.5 itself is refused.
    struct Case {
        const char* name;
        NCV::Mask mask;
        bool matches;
    } cases[] = {
        { "the glyph", full, true },
        { "88 of its cells (at most 0.65 of the ink)", part(88), false },
        { "89 of its cells", part(89), true },
        { "203 cells holding it", more(203), true },
        { "204 cells holding it (at least 1.5 times the ink)", more(204), false },
        { "one cell right and down", maskOf(bars, 1, 1), true },
        { "one cell left and up", maskOf(bars, -1, -1), true },
        { "three cells down", maskOf(bars, 0, 3), false },
        { "another glyph", maskOf(NCV::squaresGlyph()), false },
        { "no mask (a failed crop)", NCV::Mask {}, false },
        { "575 cells", NCV::Mask(575, true), false },
    };
    // A one-cell shift still matches, three cells down does not; an empty mask and one of 575
    // cells instead of 576 never match.
    for (const Case& c : cases)
        EXPECT_EQ(NCV::matches(c.mask, bars), c.matches) << c.name;

    // A template of the wrong size never matches, not even the glyph's own mask.
    NCV::GlyphTemplate shortTemplate(bars.begin(), bars.end() - 1);
    EXPECT_FALSE(NCV::matches(full, shortTemplate)) << "a template of 23 rows";
}

// Draws `glyph` from its template over `box` of a `ground`-coloured picture in `ink`.
NCV::Image glyphPicture(const NCV::GlyphTemplate& glyph, const NCV::Rect& box, double ground, double ink)
{
    // 400 by 400, as decoding needs at least 320 on each side.
    fake::Surface surface = filledSurface(400, 400, ground, ground, ground);
    cairo_t* cr = cairo_create(surface.get());
    // Levels 0 to 255 become Cairo's 0 to 1.
    cairo_set_source_rgb(cr, ink / 255, ink / 255, ink / 255);
    for (int r = 0; r < 24; ++r) {
        for (int c = 0; c < 24; ++c) {
            if (glyph[r][c] == '#')
                cairo_rectangle(cr, box.x + c * box.width / 24, box.y + r * box.height / 24, box.width / 24, box.height / 24);
        }
    }
    // One fill draws every rectangle added.
    cairo_fill(cr);
    cairo_destroy(cr);
    // Goes through PNG, so masks are made from decoded pixels.
    return *NCV::decodeScreen(encode(surface.get()));
}

TEST(InkMasks, MarkTheGlyphWhicheverItsPolarity)
{
    // 63 by 72 gives cells of 2.625 by 3 pixels, starting at a half and a quarter pixel.
    NCV::Rect box { 101.5, 77.25, 63, 72 };
    struct Case {
        const char* name;
        double ground, ink;
    } cases[] = {
        { "dark on light", 242, 28 },
        { "light on dark", 28, 242 },
        { "grey on white, low contrast", 255, 150 },
    };
    for (const Case& c : cases) {
        NCV::Image image = glyphPicture(NCV::arrowGlyph(), box, c.ground, c.ink);
        // The mask is taken over the same box the glyph was drawn in.
        NCV::Mask mask = NCV::inkMask(image, box);
        ASSERT_EQ(mask.size(), 576u) << c.name;
        EXPECT_TRUE(NCV::matches(mask, NCV::arrowGlyph())) << c.name << "\n"
                                                          << testing::PrintToString(NCV::templateOf(mask));
        EXPECT_FALSE(NCV::matches(mask, NCV::barsGlyph())) << c.name;
        // The arrow's head is ink, its empty middle is not.
        EXPECT_TRUE(mask[5 * 24 + 14]) << c.name;
        EXPECT_FALSE(mask[12 * 24 + 12]) << c.name;
    }
}

TEST(InkMasks, CropsOutsideTheImageGiveNoMask)
{
    NCV::Image image = glyphPicture(NCV::barsGlyph(), { 10, 10, 62, 63 }, 255, 0);
    // x 400 is the image's right edge, so the crop holds no pixel.
    EXPECT_TRUE(NCV::inkMask(image, { 400, 0, 30, 30 }).empty()) << "right of the image";
    EXPECT_TRUE(NCV::inkMask(image, { -50, -50, 40, 40 }).empty()) << "above and left of it";
    EXPECT_TRUE(NCV::inkMask(image, { 10, 10, 0, 30 }).empty()) << "no width";
    EXPECT_TRUE(NCV::inkMask(image, { std::nan(""), 10, 30, 30 }).empty()) << "not a number";
    // Partly outside: the part inside is stretched over the mask.
    EXPECT_EQ(NCV::inkMask(image, { 380, 380, 40, 40 }).size(), 576u);
    // 380.5 goes down to 380 and the right edge 420.5 stops at 400, giving width 20; the top -3
    // stops at 0 and the bottom 7.2 goes up to 8.
    EXPECT_EQ(NCV::cropRect(image, { 380.5, -3, 40, 10.2 }), (NCV::Rect { 380, 0, 20, 8 }));
}

TEST(ScreenRectangles, InsideAndOverlapping)
{
    // Its right edge is 0.9 and its top 0.015 + 0.17 = 0.185.
    NCV::Rect band { 0.1, 0.015, 0.8, 0.17 };
    EXPECT_TRUE(band.contains({ 0.1, 0.015, 0.8, 0.17 })) << "itself";
    EXPECT_TRUE(band.contains({ 0.4, 0.05, 0.2, 0.02 }));
    // 0.17 + 0.02 = 0.19 passes the top at 0.185.
    EXPECT_FALSE(band.contains({ 0.4, 0.17, 0.2, 0.02 })) << "crossing the top edge";
    EXPECT_TRUE(band.overlaps({ 0.85, 0.1, 0.3, 0.3 }));
    // 0.9 is the band's own right edge, and sharing an edge is not overlap.
    EXPECT_FALSE(band.overlaps({ 0.9, 0.1, 0.3, 0.3 })) << "touching only";
    // An empty Rect adds nothing to a union.
    EXPECT_EQ(NCV::Rect().united({ 1, 2, 3, 4 }), (NCV::Rect { 1, 2, 3, 4 }));
}

}
}
