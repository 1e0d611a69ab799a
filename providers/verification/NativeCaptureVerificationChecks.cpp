// The checks of a simulator screenshot: the compact and the anchored toolbar checks, the page
// check against the fetched page's words, and the error-page reference checks.

#include "providers/verification/NativeCaptureVerificationChecks.h"

#include "core/base/URLComponents.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace lumora::NativeCaptureVerification {

namespace {

// Matched as lowercase substrings of the page's text, in this order.
constexpr std::array<std::string_view, 5> kStartOrErrorPhrases {
    "start page", "privacy report", "safari cannot open", "server cannot be found", "not connected to the internet",
};

// Where the pill is searched (normalized).
constexpr Rect kTopPillBand { 0.1, 0.78, 0.8, 0.21 };
// Heights in these rectangles count from the bottom of the screen, as the conversion rowY = (1 −
// midY) × H in addressPillTexts shows, so the top band covers 0.78 to 0.99 and this bottom band
// 0.015 to 0.185, both spanning x from 0.1 to 0.9.
constexpr Rect kBottomPillBand { 0.1, 0.015, 0.8, 0.17 };

// Reads below 0.5 never count as a host in the pill or as an error line; the fallback in
// addressPillTexts applies it to the reads of the crop, not to the combined text whose first piece
// names the host.
constexpr float kConfidenceFloor = 0.5f;
// The page-pixel comparison's limit on the root-mean-square difference of a colour byte.
constexpr std::uint64_t kPagePixelRMSLimit = 8;
// The compact check reads the page between these heights (normalized, from the bottom).
constexpr double kPageLow = 0.14, kPageHigh = 0.91;

// The three controls searched along the pill's row, in this order, at their size in points.
struct ControlBox {
    const GlyphTemplate& glyph;
    // Width and height are in points; findControl multiplies them by the pixels-per-point scale
    // and by each search scale.
    double width;
    double height;
};

// The order matters: verifyAnchoredToolbar searches the boxes in turn and adds each found
// rectangle to the avoid list, so the squares and the arrow can never be matched on the bars'
// pixels.
std::array<ControlBox, 3> anchoredControlBoxes()
{
    return { {
        { barsGlyph(), 62.0 / 3, 21 },
        { squaresGlyph(), 28, 28 },
        { arrowGlyph(), 21, 24 },
    } };
}

// The nominal size is tried first, then 15% smaller, then 15% larger; findControl returns the
// first match, so the nominal size wins whenever it matches anywhere on the row.
constexpr std::array<double, 3> kSearchScales { 1, 0.85, 1.15 };

// The fixed sentence stored in Evidence::note when the compact check passes.
std::string compactNote(const std::string& host)
{
    return "Native address pixels verified: nonempty page, frontmost compact Safari toolbar, and address-pill host " + host
        + ". OCR verifies the displayed host only; final URL, DOM and navigation completion remain unavailable.";
}

// The fixed sentence stored in Evidence::note when the anchored check passes.
std::string anchoredNote(const std::string& host)
{
    return "Native address pixels verified: nonempty page, three native Safari controls, and address-pill host " + host
        + ". OCR verifies the displayed host only; final URL, DOM and navigation completion remain unavailable.";
}

// Compares the char directly, so no locale is consulted and negative char values simply fail.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The length of a clock time "H:MM" or "HH:MM" at the start of `value`, or 0.
std::size_t clockPrefix(std::string_view value)
{
    std::size_t hours = 0;
    // At most two leading digits are taken as the hour, so "123:45" stops with hours = 2 and fails
    // on the '3' where the colon must be.
    while (hours < value.size() && hours < 2 && isDigit(value[hours]))
        ++hours;
    // "^[0-9]{1,2}:" may take one digit of two when the second is no colon; neither length
    // works then, because a digit stands where the colon must be.
    if (hours == 0 || hours + 3 > value.size() || value[hours] != ':')
        return 0;
    if (!isDigit(value[hours + 1]) || !isDigit(value[hours + 2]))
        return 0;
    // Worked cases: "9:41" gives hours = 1, a colon at 1, digits at 2 and 3, length 4; "12:05pm"
    // gives 5; "9:4" fails the size test (1 + 3 > 3) and yields 0.
    return hours + 3;
}

// "^[0-9]{1,2}:[0-9]{2}$": the whole text is the time (a final line break may follow).
bool isWholeClock(std::string_view value)
{
    std::size_t length = clockPrefix(value);
    if (length == 0)
        return false;
    std::string_view rest = value.substr(length);
    // "9:41" and "9:41\n" pass; "9:41 AM" fails because " AM" is left over.
    return rest.empty() || rest == "\n" || rest == "\r\n" || rest == "\r";
}

// "^[0-9]{1,2}:[0-9]{2}": the text begins with the time.
bool beginsWithClock(std::string_view value)
{
    // Unlike isWholeClock, trailing text such as " AM" or icons read into the same text is
    // allowed.
    return clockPrefix(value) > 0;
}

bool containsStartOrErrorPhrase(const std::string& lowercaseText)
{
    // The phrases are lowercase, so the text must already be lowercased; callers pass
    // joinedBetween's output. any_of only answers whether some phrase occurs, so the list's order
    // does not change the result.
    return std::any_of(kStartOrErrorPhrases.begin(), kStartOrErrorPhrases.end(),
        [&](std::string_view phrase) { return lowercaseText.find(phrase) != std::string::npos; });
}

std::string decimal(std::size_t value)
{
    // Twenty digits cover any 64-bit size_t, so 24 chars always hold the result.
    char text[24];
    auto written = std::to_chars(std::begin(text), std::end(text), value);
    // to_chars writes no terminating null; the string is built from the buffer's start up to the
    // returned end pointer.
    return std::string(text, written.ptr);
}

std::vector<std::string> whitespacePieces(std::string_view text)
{
    std::vector<std::string> pieces;
    std::size_t i = 0;
    // Only these six ASCII blanks split; runs of them collapse, so "  a \t b " gives {"a", "b"}
    // and an empty or all-blank text gives no pieces.
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (i < text.size()) {
        while (i < text.size() && blank(text[i]))
            ++i;
        std::size_t start = i;
        while (i < text.size() && !blank(text[i]))
            ++i;
        if (i > start)
            pieces.emplace_back(text.substr(start, i - start));
    }
    return pieces;
}

template<typename T>
Unexpected<VerificationError> refuse(T reason)
{
    // Templated so both the string_view reason constants and the std::string built in verifyPage
    // can be passed; rejection converts the reason to a string_view.
    return Unexpected(VerificationError(rejection(reason)));
}

Expected<Image, VerificationError> decoded(std::string_view png)
{
    // A decoding failure is passed on as a VerificationError so callers can return it unchanged.
    auto image = decodeScreen(png);
    if (!image)
        return Unexpected(VerificationError(image.error()));
    return *image;
}

Expected<std::vector<Text>, VerificationError> recognized(const Image& image)
{
    // A recognition failure is passed on as a VerificationError carrying the recognition error,
    // not as a rejection.
    auto texts = recognizeText(image);
    if (!texts)
        return Unexpected(VerificationError(texts.error()));
    return *texts;
}

// The values of the texts whose middle lies strictly between `low` and `high`, lowercased and
// joined with `separator`.
std::string joinedBetween(const std::vector<Text>& texts, double low, double high, std::string_view separator)
{
    std::string joined;
    bool first = true;
    for (const Text& text : texts) {
        double middle = text.bounds.midY();
        // Bounds are strict, so a text whose middle lies exactly on low or high is left out.
        if (!(low < middle && middle < high))
            continue;
        if (!first)
            joined += separator;
        joined += text.value;
        first = false;
    }
    // Lowercasing after joining lets containsStartOrErrorPhrase match the lowercase phrases.
    return NativePagePreflight::lowercased(joined);
}

}

std::string VerificationError::describe() const
{
    // A Rejection's own description takes precedence; only a recognition failure falls back to the
    // recognition message.
    if (const Rejection* refused = rejection())
        return refused->errorDescription();
    return m_recognition.message;
}

Rejection rejection(std::string_view reason)
{
    return Rejection { std::string(reason) };
}

// MARK: Layout

Rect compactPillRect(const Image& image)
{
    // a is width over height; with a zero height it becomes 0 and the rectangle has zero height at
    // y 0.
    double a = image.height() > 0 ? double(image.width()) / image.height() : 0;
    // The y and height are scaled by a so that in pixels they are fixed fractions of the width:
    // 0.105 × a × H = 0.105 × W. For 1179 × 2556 pixels, a ≈ 0.461 and the rectangle is {0.32,
    // 0.048, 0.37, 0.035}.
    return { 0.32, 0.105 * a, 0.37, 0.075 * a };
}

Rect pillBand(const LayoutHint& layout)
{
    return layout.pillAtTop() ? kTopPillBand : kBottomPillBand;
}

bool aspectMatches(const Image& image, const LayoutHint& layout)
{
    // The !(x > 0) form also fails on NaN, so a zero, negative or NaN screen size is a mismatch,
    // never a division by zero.
    if (image.height() <= 0 || !(layout.screenHeight > 0) || !(layout.screenWidth > 0))
        return false;
    double imageRatio = double(image.width()) / image.height();
    double screenRatio = layout.screenWidth / layout.screenHeight;
    // Example: 1179 / 2556 ≈ 0.4613 and 393 / 852 ≈ 0.4613 match; the same image against a
    // landscape hint of 852 × 393 (2.17) does not.
    return std::fabs(imageRatio - screenRatio) < 0.02;
}

std::optional<std::string> requestedHost(std::string_view url)
{
    auto parts = URLComponents::parse(url);
    if (!parts || !parts->host || parts->host->empty())
        return std::nullopt;
    std::string host = NativePagePreflight::lowercased(*parts->host);
    // Brackets are stripped so "[::1]" compares as "::1" against hostFromAddressText; the size
    // test leaves a bare "[]" as it is.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    return host;
}

// MARK: Controls

bool compactControlsMatchTemplates(const Image& image)
{
    for (const ControlRegion& region : compactControlRegions()) {
        // Each region is turned into pixels at this image's size; the first region whose ink
        // differs from its glyph fails the whole check.
        if (!matches(inkMask(image, region.pixelRect(image.width(), image.height())), *region.glyph))
            return false;
    }
    return true;
}

bool compactControlsMatchReference(const Image& image, const Image& reference)
{
    // Different sizes fail at once, before any region is compared.
    if (image.width() != reference.width() || image.height() != reference.height())
        return false;
    for (const ControlRegion& region : compactControlRegions()) {
        Rect rect = region.pixelRect(image.width(), image.height());
        // The reference's own ink in the same rectangle serves as the glyph, so this passes where
        // the screenshot draws its controls as the reference does.
        GlyphTemplate drawn = templateOf(inkMask(reference, rect));
        if (!matches(inkMask(image, rect), drawn))
            return false;
    }
    return true;
}

std::optional<Rect> findControl(const Image& image, double rowY, double scale, double width, double height,
    const GlyphTemplate& glyph, const std::vector<Rect>& avoid)
{
    double imageWidth = image.width();
    // A zero scale would keep x at 0 and the step loop below would never reach its break; the
    // guard also turns away NaN and infinite values before they reach the loop bounds.
    if (!(scale > 0) || !std::isfinite(scale) || !std::isfinite(rowY))
        return std::nullopt;
    for (double f : kSearchScales) {
        double boxWidth = width * scale * f, boxHeight = height * scale * f;
        for (int dy = -8; dy <= 8; dy += 2) {
            // y is the box's top in pixels: centred on rowY, then shifted dy points. With scale 3,
            // height 21 and f = 1: boxHeight 63, and at dy = −8, y = 2400 − 31.5 − 24 = 2344.5 for
            // rowY 2400.
            double y = rowY - boxHeight / 2 + dy * scale;
            for (long step = 0;; ++step) {
                // Positions advance 2 points at a time, so at scale 3 every 6 pixels; the loop
                // ends once the box would pass the right edge.
                double x = double(step) * 2 * scale;
                if (x > imageWidth - boxWidth)
                    break;
                Rect candidate { x, y, boxWidth, boxHeight };
                if (std::any_of(avoid.begin(), avoid.end(), [&](const Rect& r) { return r.overlaps(candidate); }))
                    continue;
                if (matches(inkMask(image, candidate), glyph))
                    return candidate;
            }
        }
    }
    return std::nullopt;
}

// MARK: The address pill

std::vector<Text> addressPillTexts(const Image& image, const std::vector<Text>& texts, std::string_view host,
    const LayoutHint& layout)
{
    Rect band = pillBand(layout);
    std::vector<Text> direct;
    for (const Text& text : texts) {
        // Every read meeting all three tests is kept; callers require exactly one, so two direct
        // reads of the host end in a refusal there.
        if (text.confidence >= kConfidenceFloor && band.contains(text.bounds) && hostFromAddressText(text.value) == host)
            direct.push_back(text);
    }
    if (!direct.empty())
        return direct;

    // The pill text was read together with its neighbours: find the bars and the arrow along
    // its row and read the pill again from between them.
    double W = image.width(), H = image.height();
    // m is pixels per point from the widths, for example 1179 / 393 = 3.
    double m = layout.screenWidth > 0 ? W / layout.screenWidth : 0;
    if (!(m > 0) || !std::isfinite(m))
        return {};
    for (const Text& text : texts) {
        if (!band.contains(text.bounds))
            continue;
        std::vector<std::string> pieces = whitespacePieces(text.value);
        // Only the first whitespace piece must name the host, so a read that ran the host together
        // with neighbouring text still qualifies for the search below.
        if (pieces.empty() || hostFromAddressText(pieces.front()) != host)
            continue;
        // Text bounds are normalized from the bottom; rowY is pixels from the top, as findControl
        // expects.
        double rowY = (1 - text.bounds.midY()) * H;
        auto bars = findControl(image, rowY, m, 62.0 / 3, 21, barsGlyph(), {});
        if (!bars)
            continue;
        auto arrow = findControl(image, rowY, m, 21, 24, arrowGlyph(), { *bars });
        // The arrow search avoids the bars' rectangle, and the arrow must start more than 20
        // points to the right of the bars, leaving room for the pill.
        if (!arrow || !(bars->maxX() + 20 * m < arrow->minX()))
            continue;
        // The crop runs from 1 point right of the bars to 1 point left of the arrow, 32 points
        // tall and centred on the row. With m = 3, bars ending at 150 and the arrow starting at
        // 900: x 153, width 744, y rowY − 48, height 96.
        Rect between { bars->maxX() + m, rowY - 16 * m, (arrow->minX() - bars->maxX()) - 2 * m, 32 * m };
        auto area = cropRect(image, between);
        // area is the pixel rectangle the crop covers; it maps the crop's normalized bounds back
        // to the whole image below.
        auto pill = crop(image, between);
        if (!area || !pill)
            continue;
        auto read = recognizeText(*pill);
        if (!read)
            continue;
        std::vector<Text> found;
        for (const Text& inner : *read) {
            if (inner.confidence < kConfidenceFloor || hostFromAddressText(inner.value) != host)
                continue;
            Text mapped = inner;
            const Rect& b = inner.bounds;
            // The crop's bounds are normalized within the crop and count from its bottom, which
            // lies H − maxY pixels above the image's bottom; adding that offset and dividing by W
            // and H yields bounds normalized to the whole image.
            mapped.bounds = { (area->minX() + b.x * area->width) / W, ((H - area->maxY()) + b.y * area->height) / H,
                b.width * area->width / W, b.height * area->height / H };
            found.push_back(std::move(mapped));
        }
        // Only a single host read in the crop is accepted; otherwise the next qualifying text is
        // tried.
        if (found.size() == 1)
            return found;
    }
    return {};
}

Expected<Rect, VerificationError> referencePillBand(const Image& reference, const LayoutHint& layout)
{
    auto texts = recognized(reference);
    if (!texts)
        return Unexpected(texts.error());
    std::vector<Text> pill = addressPillTexts(reference, *texts, kControlledReferenceHost, layout);
    if (pill.size() != 1)
        return refuse(kReferenceUnreadable);
    const Rect& b = pill.front().bounds;
    // The band spans x from 0.1 to 0.9 and pads the pill text by 0.01 above and below: a text at
    // minY 0.05 and height 0.02 gives {0.1, 0.04, 0.8, 0.04}.
    return Rect { 0.1, b.minY() - 0.01, 0.8, b.height + 0.02 };
}

// MARK: Screen checks

Expected<Evidence, VerificationError> verifyCompactToolbar(const Image& image, const std::vector<Text>& texts,
    std::string_view url, std::optional<std::string_view> reference)
{
    // The page text is joined with line breaks, so a phrase split across two reads does not match
    // here, unlike the space-joined text in the anchored check.
    if (containsStartOrErrorPhrase(joinedBetween(texts, kPageLow, kPageHigh, "\n")))
        return refuse(kStartOrError);

    const Text* clock = nullptr;
    for (const Text& text : texts) {
        // The clock must sit wholly in the top 7% (its lower edge above 0.93) and end left of 0.3;
        // the first such text is taken.
        if (text.bounds.minY() > 0.93 && text.bounds.maxX() < 0.3 && isWholeClock(text.value)) {
            clock = &text;
            break;
        }
    }
    // Without a reference a missing clock refuses at once; with one the reference is decoded
    // first, so a decoding error is reported ahead of the missing clock.
    if (!clock && !reference)
        return refuse(kNoToolbar);
    bool referenceMatch = false;
    if (reference) {
        auto referenceImage = decoded(*reference);
        if (!referenceImage)
            return Unexpected(referenceImage.error());
        referenceMatch = compactControlsMatchReference(image, *referenceImage);
        if (!clock)
            return refuse(kNoToolbar);
    }
    // Either the built-in glyphs or the reference's controls suffice; a reference is never
    // required to match.
    if (!compactControlsMatchTemplates(image) && !referenceMatch)
        return refuse(kNoToolbar);

    auto host = requestedHost(url);
    if (!host)
        return refuse(kNoHost);
    Rect pill = compactPillRect(image);
    std::size_t candidates = 0;
    for (const Text& text : texts) {
        if (text.confidence >= kConfidenceFloor && pill.contains(text.bounds) && hostFromAddressText(text.value) == *host)
            ++candidates;
    }
    // Zero or several host reads in the pill both refuse.
    if (candidates != 1)
        return refuse(kHostNotInPill);
    return Evidence { *host, compactNote(*host) };
}

Expected<Evidence, VerificationError> verifyAnchoredToolbar(const Image& image, const std::vector<Text>& texts,
    std::string_view url, std::optional<std::string_view> reference, const LayoutHint& layout)
{
    // The aspect check comes before the host so a wrong screen refuses with kWrongDimensions even
    // for a URL without a host.
    if (!aspectMatches(image, layout))
        return refuse(kWrongDimensions);
    auto host = requestedHost(url);
    if (!host)
        return refuse(kNoHost);

    std::optional<Image> referenceImage;
    Rect band = pillBand(layout);
    if (reference) {
        auto decodedReference = decoded(*reference);
        if (!decodedReference)
            return Unexpected(decodedReference.error());
        referenceImage = *decodedReference;
        // The reference must have the screenshot's exact pixel size, because its band and its
        // control positions are reused on the screenshot below.
        if (referenceImage->width() != image.width() || referenceImage->height() != image.height())
            return refuse(kReferenceSize);
        auto referenceBand = referencePillBand(*referenceImage, layout);
        if (!referenceBand)
            return Unexpected(referenceBand.error());
        // A readable reference pill narrows the band to the row the runtime actually draws the
        // pill on.
        band = *referenceBand;
    }

    std::vector<Text> pills;
    for (const Text& text : addressPillTexts(image, texts, *host, layout)) {
        // addressPillTexts searched the default band; this keeps only reads that also fall in the
        // band chosen above.
        if (band.contains(text.bounds))
            pills.push_back(text);
    }
    if (pills.size() != 1)
        return refuse(kHostNotInPill);
    const Rect& pill = pills.front().bounds;

    // A top pill leaves the page from 0.03 up to 0.03 below the pill; a bottom pill from 0.03
    // above it up to 0.91.
    std::string pageText = layout.pillAtTop() ? joinedBetween(texts, 0.03, pill.minY() - 0.03, " ")
                                              : joinedBetween(texts, pill.maxY() + 0.03, kPageHigh, " ");
    if (containsStartOrErrorPhrase(pageText))
        return refuse(kStartOrError);

    // The clock check applies only to a phone in portrait; it is located on the reference when
    // there is one, else on the screenshot itself.
    if (!layout.tablet && !layout.landscape()) {
        const Image& source = referenceImage ? *referenceImage : image;
        auto sourceTexts = recognized(source);
        if (!sourceTexts)
            return Unexpected(sourceTexts.error());
        auto isClock = [&](const Text& text) {
            // A clock counts in the top 7% or inside the status column beside a cutout, and may be
            // followed by other text.
            bool placed = text.bounds.minY() > 0.93 || (layout.statusColumn && layout.statusColumn->contains(text.bounds));
            return placed && beginsWithClock(text.value);
        };
        auto referenceClock = std::find_if(sourceTexts->begin(), sourceTexts->end(), isClock);
        if (referenceClock == sourceTexts->end())
            return refuse(kNoClock);
        // The screenshot must show a clock-like text within 0.02 of both centre coordinates of the
        // first clock found in the source.
        bool shown = std::any_of(texts.begin(), texts.end(), [&](const Text& text) {
            return isClock(text) && std::fabs(text.bounds.midX() - referenceClock->bounds.midX()) < 0.02
                && std::fabs(text.bounds.midY() - referenceClock->bounds.midY()) < 0.02;
        });
        if (!shown)
            return refuse(kNoClock);
    }

    const Image& scan = referenceImage ? *referenceImage : image;
    // With a reference the row comes from its band, else from the pill read; the screenshot's
    // height is used, which equals the reference's after the size check.
    double rowY = (1 - (referenceImage ? band.midY() : pill.midY())) * image.height();
    // screenWidth is positive here, since aspectMatches passed above.
    double s = scan.width() / layout.screenWidth;
    std::vector<Rect> found;
    for (const ControlBox& box : anchoredControlBoxes()) {
        auto control = findControl(scan, rowY, s, box.width, box.height, box.glyph, found);
        // A control is located on the reference when there is one, then confirmed on the
        // screenshot's pixels at the same rectangle.
        if (!control || !matches(inkMask(image, *control), box.glyph))
            return refuse(kNoToolbar);
        found.push_back(*control);
    }
    return Evidence { *host, anchoredNote(*host) };
}

// MARK: Entry points

Expected<Evidence, VerificationError> verify(std::string_view screenshot, std::string_view url,
    std::optional<std::string_view> reference, const std::optional<LayoutHint>& layout)
{
    auto image = decoded(screenshot);
    if (!image)
        return Unexpected(image.error());
    // A blank or uniform screen refuses before any text recognition runs.
    if (!hasPageContent(*image))
        return refuse(kEmptyScreen);
    auto texts = recognizeText(*image);
    // Here a recognition failure becomes the kUnreadable rejection instead of being passed on as a
    // recognition error.
    if (!texts)
        return refuse(kUnreadable);
    if (!layout)
        return verifyCompactToolbar(*image, *texts, url, reference);
    // Zero or NaN screen sizes refuse here before the compact fallback runs.
    if (!(layout->screenWidth > 0) || !(layout->screenHeight > 0) || !aspectMatches(*image, *layout))
        return refuse(kWrongDimensions);
    if (!layout->tablet && !layout->landscape()) {
        // A phone in portrait usually shows the compact toolbar; when it does not, the search
        // along the pill's row decides, and the compact check's reason is not kept.
        auto compact = verifyCompactToolbar(*image, *texts, url, reference);
        // Only a success is returned; any failure of the compact check, a decoding error included,
        // is dropped and the anchored check decides.
        if (compact)
            return compact;
    }
    return verifyAnchoredToolbar(*image, *texts, url, reference, *layout);
}

Expected<bool, Rejection> pagePixelsMatch(std::string_view first, std::string_view second)
{
    auto a = decodeScreen(first);
    if (!a)
        return Unexpected(a.error());
    auto b = decodeScreen(second);
    if (!b)
        return Unexpected(b.error());
    // Both page areas are drawn at kContentWidth × kContentHeight, so the two buffers compare
    // pixel by pixel.
    auto pixelsA = drawCrop(*a, pageArea(*a), kContentWidth, kContentHeight);
    auto pixelsB = drawCrop(*b, pageArea(*b), kContentWidth, kContentHeight);
    if (!pixelsA || !pixelsB)
        return Unexpected(rejection(kPagePixelsUnavailable));
    // RMS ≤ 8 over the 3 × 12,288 colour bytes, compared without a square root: the sum of
    // squared differences is at most 8² × 36,864.
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < pixelsA->size(); ++i) {
        std::uint32_t p = (*pixelsA)[i], q = (*pixelsB)[i];
        for (int shift : { 16, 8, 0 }) {
            // The bytes at shifts 16, 8 and 0 are compared; the top byte is ignored.
            std::int64_t d = std::int64_t((p >> shift) & 0xff) - std::int64_t((q >> shift) & 0xff);
            sum += std::uint64_t(d * d);
        }
    }
    std::uint64_t samples = std::uint64_t(kContentWidth) * kContentHeight * 3;
    // The limit is 64 × 36,864 = 2,359,296; the largest possible sum, 255² × 36,864 ≈ 2.4 billion,
    // fits easily in 64 bits.
    return sum <= kPagePixelRMSLimit * kPagePixelRMSLimit * samples;
}

Expected<void, VerificationError> verifyPage(std::string_view screenshot, const NativePagePreflight::Page& page,
    std::string_view reference, const std::optional<LayoutHint>& layout)
{
    // A screenshot identical to the error page refuses before any text is read.
    auto same = pagePixelsMatch(screenshot, reference);
    if (!same)
        return Unexpected(VerificationError(same.error()));
    if (*same)
        return refuse(kMatchesErrorPage);

    auto image = decoded(screenshot);
    if (!image)
        return Unexpected(image.error());
    double lower = 0, upper = kPageHigh;
    if (!layout) {
        // Without a layout the page starts 0.03 above the compact pill: at a ≈ 0.461 the pill tops
        // out at 0.18 × a ≈ 0.083, so lower ≈ 0.113.
        lower = compactPillRect(*image).maxY() + 0.03;
    } else {
        auto referenceImage = decoded(reference);
        if (!referenceImage)
            return Unexpected(referenceImage.error());
        // With a layout the reference's pill band bounds the page, so the reference must show the
        // controlled host or the check fails.
        auto pill = referencePillBand(*referenceImage, *layout);
        if (!pill)
            return Unexpected(pill.error());
        if (layout->pillAtTop()) {
            upper = pill->minY() - 0.03;
        } else {
            lower = pill->maxY() + 0.03;
        }
    }
    auto texts = recognized(*image);
    if (!texts)
        return Unexpected(texts.error());
    std::string shown;
    bool first = true;
    for (const Text& text : *texts) {
        double middle = text.bounds.midY();
        if (!(lower < middle && middle < upper))
            continue;
        if (!first)
            shown += ' ';
        shown += text.value;
        first = false;
    }
    std::size_t matched = 0;
    // Each marker word read on screen that is also one of the fetched page's words adds one.
    for (const std::string& word : NativePagePreflight::markerWords(shown))
        matched += page.words.contains(word);
    if (matched < NativePagePreflight::minimumMarkerWords)
        return refuse("requested HTTP response markers are not visible in the page (" + decimal(matched) + "/3 words matched)");
    return {};
}

Expected<bool, VerificationError> isErrorPageReference(std::string_view png, const std::optional<LayoutHint>& layout)
{
    auto image = decoded(png);
    if (!image)
        return Unexpected(image.error());
    std::vector<Text> pill;
    std::vector<Text> texts;
    // Without a layout every read in the compact pill naming the controlled host counts, whatever
    // its confidence.
    if (!layout) {
        auto read = recognized(*image);
        if (!read)
            return Unexpected(read.error());
        texts = std::move(*read);
        Rect compact = compactPillRect(*image);
        for (const Text& text : texts) {
            if (compact.contains(text.bounds) && hostFromAddressText(text.value) == kControlledReferenceHost)
                pill.push_back(text);
        }
    } else {
        if (!aspectMatches(*image, *layout))
            return false;
        auto read = recognized(*image);
        if (!read)
            return Unexpected(read.error());
        texts = std::move(*read);
        pill = addressPillTexts(*image, texts, kControlledReferenceHost, *layout);
    }
    if (pill.empty())
        return false;
    // Bounds count from the bottom, so the smallest minY is the pill's lowest edge, which becomes
    // the page's upper limit when the pill is at the top.
    double pillBottom = pill.front().bounds.minY();
    for (const Text& text : pill)
        pillBottom = std::min(pillBottom, text.bounds.minY());

    double low = kPageLow, high = kPageHigh;
    if (layout && layout->pillAtTop()) {
        low = 0.03;
        high = pillBottom;
    }
    std::string pageText = joinedBetween(texts, low, high, " ");

    Rect errorBox;
    for (const Text& text : texts) {
        double middle = text.bounds.midY();
        // Only confident reads inside the page window can widen the error box.
        if (!(low < middle && middle < high) || text.confidence < kConfidenceFloor)
            continue;
        std::string value = NativePagePreflight::lowercased(text.value);
        if (value.find("safari") != std::string::npos || value.find("server") != std::string::npos)
            errorBox = errorBox.united(text.bounds);
    }

    // A screen that shows nothing in its page area is accepted only when the error lines
    // themselves stand on something.
    if (!hasPageContent(*image)) {
        if (errorBox.isEmpty())
            return false;
        // The error lines' box is grown by half its height on each side, and the crop must show
        // content.
        Rect box = image->pixelRect(errorBox);
        double grow = box.height / 2;
        auto lines = crop(*image, { box.x - grow, box.y - grow, box.width + 2 * grow, box.height + 2 * grow });
        if (!lines || !hasPageContent(*lines))
            return false;
    }
    // Both "safari" and "server" must appear in the page text, and neither "start page" nor "view
    // bookmarks" may.
    return pageText.find("safari") != std::string::npos && pageText.find("server") != std::string::npos
        && pageText.find("start page") == std::string::npos && pageText.find("view bookmarks") == std::string::npos;
}

}
