#pragma once

// Colours of the drawn chrome: sRGB with gamma-encoded components (byte value / 255) and an
// opacity. Catalogue colour literals, ink choice and page-reported CSS colours all meet here.

#include <optional>
#include <string_view>

typedef struct _cairo cairo_t;

namespace lumora {

struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    // A colour from six hexadecimal digits without "#" ("1C1C1E"). Only the last six digits of
    // a longer literal count and a shorter one reads as if padded with leading zeros; anything
    // unreadable ("#1C1C1E", " 1C1C1E", "0x1C1C1E", "") gives opaque black. Never fails.
    static Color hex(std::string_view digits);
    static Color rgb(double red, double green, double blue, double alpha = 1) { return { red, green, blue, alpha }; }
    // Components given as bytes 0–255.
    static Color bytes(double red, double green, double blue, double alpha = 1)
    {
        return { red / 255, green / 255, blue / 255, alpha };
    }

    static Color black() { return { 0, 0, 0, 1 }; }
    static Color white() { return { 1, 1, 1, 1 }; }
    static Color clear() { return { 0, 0, 0, 0 }; }
    // The toolkit's neutral grey, used for secondary marks such as the address-field lock.
    static Color gray() { return bytes(142, 142, 147); }

    // The same colour with its opacity multiplied by `factor`.
    Color opacity(double factor) const { return { red, green, blue, alpha * factor }; }

    // Sets this colour as the source of `cr`. Components outside 0–1 are clamped by Cairo;
    // a non-finite component counts as 0 so that the context never sees one.
    void setSource(cairo_t* cr) const;

    // sRGB relative luminance (WCAG) of the linearised components; opacity is ignored.
    double luminance() const;

    bool operator==(const Color&) const = default;
};

// Black ink on a background whose relative luminance exceeds 0.5, white ink otherwise. The
// background's opacity plays no part: clear black still gets white ink.
Color contrastingInk(const Color& background);

namespace NativeChromeCapture {

// A colour from the CSS notation the page reports, rgb(r, g, b) or rgba(r, g, b, a): the
// components are divided by 255, the fourth number is the opacity as written (1 when absent),
// and nothing is clamped. Pieces that are not numbers are skipped; fewer than three numbers
// give no colour. Numbers are read without regard to the process locale.
std::optional<Color> color(std::string_view css);

}

}
