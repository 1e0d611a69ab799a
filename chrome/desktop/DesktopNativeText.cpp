// The live texts of recorded desktop chrome: the address field, the active tab's title, Chrome's
// profile label and the VPN label, set as the descriptor's "textPresentation" says.

#include "chrome/desktop/DesktopNative.h"

#include "chrome/kit/Layout.h"
#include "core/base/URLComponents.h"

#include <algorithm>

namespace lumora {

namespace {

constexpr double kDefaultAddressSize = 14;
constexpr double kAddressTrailingInset = 12;
constexpr double kTabTextSize = 13;
constexpr double kTabTrailingInset = 16;
constexpr double kProfileLeadingInset = 22;
// The room a text keeps from a glyph drawn beside it inside the same control.
constexpr double kGlyphTextGap = 8;

bool isASCIILetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The address without a leading scheme and its "://" (letter, then letters, digits, "+", "." or
// "-"); unchanged when it does not start with one.
std::string withoutScheme(const std::string& address)
{
    if (address.empty() || !isASCIILetter(address.front()))
        return address;
    std::size_t i = 1;
    while (i < address.size()
        && (isASCIILetter(address[i]) || (address[i] >= '0' && address[i] <= '9') || address[i] == '+' || address[i] == '.' || address[i] == '-'))
        ++i;
    if (address.compare(i, 3, "://") != 0)
        return address;
    return address.substr(i + 3);
}

// The host of an address that parses as a URL, in lower case as URL parsing reports it; nothing
// when it does not parse or has no host.
std::optional<std::string> hostOf(const std::string& address)
{
    auto url = URLComponents::parse(address);
    if (!url || !url->host || url->host->empty())
        return std::nullopt;
    std::string host = *url->host;
    std::transform(host.begin(), host.end(), host.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return host;
}

}

DesktopGlyphRoom DesktopNative::glyphRoom(const Rect& rect) const
{
    DesktopGlyphRoom room;
    for (const JSON& control : descriptor["controls"].array()) {
        if (control["role"].string() != "glyph" || isHidden(control))
            continue;
        Rect glyph = placedRect(control);
        bool inside = glyph.width > 0 && glyph.minX() >= rect.minX() - 0.5 && glyph.maxX() <= rect.maxX() + 0.5
            && glyph.maxY() > rect.minY() && glyph.minY() < rect.maxY();
        if (!inside)
            continue;
        if (glyph.midX() < rect.midX())
            room.leading = std::max(room.leading, glyph.maxX() - rect.minX() + kGlyphTextGap);
        else
            room.trailing = std::max(room.trailing, rect.maxX() - glyph.minX() + kGlyphTextGap);
    }
    return room;
}

std::string DesktopNative::addressText() const
{
    const JSON& format = descriptor["textPresentation"]["address"]["format"];
    std::string_view kind = format.isString() ? std::string_view(format.string()) : std::string_view();
    if (kind == "full")
        return pane.url;
    if (kind == "host")
        return hostOf(pane.url).value_or(pane.url);
    return withoutScheme(pane.url);
}

Text DesktopNative::addressAttributedText() const
{
    const JSON& address = descriptor["textPresentation"]["address"];
    double size = address["fontSize"].number() > 0 ? address["fontSize"].number() : kDefaultAddressSize;
    Text text(addressText(), isWindows() ? Font::desktop(size) : Font::system(size));

    bool dark = darkAppearance();
    Color paletteInk = paletteColor("ink");
    Color base = dark ? paletteInk : color(address["ink"], paletteInk);
    const std::string& shown = text.text();
    std::vector<TextColorRun> runs = { { 0, shown.size(), base } };
    if (auto host = hostOf(pane.url)) {
        std::size_t at = shown.find(*host);
        if (at != std::string::npos) {
            Color hostInk = dark ? paletteInk : color(address["hostInk"], paletteInk);
            runs = { { 0, at, base }, { at, host->size(), hostInk }, { at + host->size(), shown.size() - at - host->size(), base } };
        }
    }
    std::erase_if(runs, [](const TextColorRun& run) { return run.length == 0; });
    text.setColorRuns(std::move(runs));
    return text;
}

std::optional<DesktopControlText> DesktopNative::controlText(bool isAddress, bool isTab, bool isChromeProfile, bool isVPN,
    const Rect& rect) const
{
    const JSON& presentation = descriptor["textPresentation"];
    auto insetFrame = [&](double leading, double trailing) {
        return Rect { rect.x + leading, rect.y, std::max(rect.width - leading - trailing, 0.0), rect.height };
    };

    // The address and the tab title never run under a glyph drawn in their control (the site
    // information, the favicon, the close and reload buttons): their insets grow to clear them.
    DesktopGlyphRoom room = glyphRoom(rect);
    if (isAddress) {
        const JSON& address = presentation["address"];
        Text text = addressAttributedText();
        Color base = darkAppearance() ? paletteColor("ink") : color(address["ink"], paletteColor("ink"));
        // Safari centres the address in its field unless the descriptor says otherwise.
        const JSON& alignmentKey = address["alignment"];
        bool centred = alignmentKey.exists() ? alignmentKey.string() == "center" : family() == "safari";
        double leading = std::max(address["leftInset"].number(), room.leading);
        double trailing = std::max(kAddressTrailingInset, room.trailing);
        return DesktopControlText { std::move(text), base, insetFrame(leading, trailing),
            centred ? TextAlignment::Centre : TextAlignment::Leading, true };
    }
    if (isTab) {
        std::string_view family = this->family();
        double leading = std::max(family == "firefox" || family == "edge" ? 12.0 : 32.0, room.leading);
        Text text(title, isWindows() ? Font::desktop(kTabTextSize) : Font::system(kTabTextSize));
        return DesktopControlText { std::move(text), contrastingInk(paletteColor("toolbar")),
            insetFrame(leading, std::max(kTabTrailingInset, room.trailing)), TextAlignment::Leading, true };
    }
    if (isChromeProfile) {
        const JSON& profile = presentation["profile"];
        Text text(profile["label"].string(), Font::system(13));
        Color ink = darkAppearance() ? Color::hex("E3E3E3") : color(profile["ink"], paletteColor("ink"));
        // At its natural size, with the inset before it, the two centred in the control.
        Size ideal = text.idealSize();
        Rect padded = centred({ ideal.width + kProfileLeadingInset, ideal.height }, rect);
        return DesktopControlText { std::move(text), ink, { padded.x + kProfileLeadingInset, padded.y, ideal.width, ideal.height },
            TextAlignment::Leading, false };
    }
    if (isVPN) {
        const JSON& vpn = presentation["vpn"];
        Text text(vpn["label"].string(), Font::system(14, FontWeight::Medium));
        return DesktopControlText { std::move(text), paletteColor("ink"), insetFrame(vpn["leftInset"].number(), 0), TextAlignment::Leading,
            false };
    }
    return std::nullopt;
}

}
