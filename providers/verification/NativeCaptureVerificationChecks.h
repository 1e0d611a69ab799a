#pragma once

// The proof of a simulator screenshot. Safari cannot be asked what it shows, so a screenshot is
// accepted as a capture only when its pixels and its text show: a page that is not empty, Safari
// in front with its address pill displaying the requested host, none of Safari's Start Page,
// onboarding or error pages, the status clock and three native toolbar controls where real
// Safari draws them, and in the page area the words of the page fetched on this machine and not
// the runtime's error page. The same checks accept and compare the runtime's error-page
// reference images.
//
// Two screen layouts are told apart. Without a layout hint the screenshot must show the fixed
// compact toolbar of a phone in portrait (controls in fixed regions of the bottom toolbar, the
// host in a fixed pill rectangle). With a hint (the expected screen in points) the pill is
// searched in the top band (tablets and landscape screens) or the bottom band, and the controls
// are searched along the pill's row; a phone in portrait tries the compact check first.
//
// Every check that fails answers with a Rejection carrying a fixed reason, or passes on a
// recognition error where text recognition could not run at all. Nothing is kept between calls
// but the recognised text of recent screens (see `recognizeText`).

#include "providers/preflight/NativePagePreflight.h"
#include "providers/verification/NativeCaptureVerification.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::NativeCaptureVerification {

// The proof of a screenshot that passed: the lowercased host read in the pill, and a sentence
// for the capture's fidelity notes.
struct Evidence {
    std::string host;
    std::string note;

    bool operator==(const Evidence&) const = default;
};

// What the screen should look like, from the resolved pane.
struct LayoutHint {
    bool tablet = false;
    // The resolved screen in points, as resolved (landscape when wider than high).
    double screenWidth = 0;
    double screenHeight = 0;
    // A full-height column (normalized) beside a cutout at the left or right edge, where the
    // status clock may also stand.
    std::optional<Rect> statusColumn;

    bool landscape() const { return screenWidth > screenHeight; }
    // Tablets and landscape screens show the pill at the top; a phone in portrait at the bottom.
    bool pillAtTop() const { return tablet || landscape(); }

    bool operator==(const LayoutHint&) const = default;
};

// Why a check did not pass: the screenshot was refused, or text recognition could not run.
class VerificationError {
public:
    VerificationError() = default;
    VerificationError(Rejection rejection)
        : m_rejection(std::move(rejection))
    {
    }
    VerificationError(RecognitionError error)
        : m_recognition(std::move(error))
        , m_recognitionFailed(true)
    {
    }

    // The rejection, or nullptr when recognition failed.
    const Rejection* rejection() const { return m_recognitionFailed ? nullptr : &m_rejection; }
    const RecognitionError* recognition() const { return m_recognitionFailed ? &m_recognition : nullptr; }
    // "Native Safari verification failed: <reason>", or the recognition error's message.
    std::string describe() const;

    bool operator==(const VerificationError&) const = default;

private:
    Rejection m_rejection;
    RecognitionError m_recognition;
    bool m_recognitionFailed = false;
};

inline constexpr std::string_view kControlledReferenceHost = "127.0.0.1";

inline constexpr std::string_view kEmptyScreen = "screen content is empty or uniform (including black screens)";
inline constexpr std::string_view kUnreadable = "Safari address and page text could not be read by OCR";
inline constexpr std::string_view kWrongDimensions = "native screen dimensions do not match the requested device/orientation";
inline constexpr std::string_view kNoHost = "requested URL has no host";
inline constexpr std::string_view kHostNotInPill = "requested host was not readable in Safari's address pill";
inline constexpr std::string_view kStartOrError = "Safari Start Page, onboarding, or navigation error is still visible";
inline constexpr std::string_view kNoToolbar = "frontmost Safari address pill and native toolbar signature were not recognised";
inline constexpr std::string_view kNoClock = "native status clock is not visible at its runtime reference position";
inline constexpr std::string_view kReferenceSize = "runtime reference has different native screen dimensions";
inline constexpr std::string_view kReferenceUnreadable = "controlled reference address is not readable in native chrome";
inline constexpr std::string_view kPagePixelsUnavailable = "Page pixels unavailable";
inline constexpr std::string_view kMatchesErrorPage = "page pixels match this runtime's Safari error-page reference";

// MARK: Entry points

// Proves that `screenshot` (PNG) shows Safari with the host of `url` in its address pill.
// `reference` is this runtime's error-page PNG, `layout` the expected screen.
Expected<Evidence, VerificationError> verify(std::string_view screenshot, std::string_view url,
    std::optional<std::string_view> reference, const std::optional<LayoutHint>& layout);

// Proves that the page area of `screenshot` shows `page` and not the error page `reference`:
// at least three of the page's marker words are read there, and its pixels differ from the
// reference's.
Expected<void, VerificationError> verifyPage(std::string_view screenshot, const NativePagePreflight::Page& page,
    std::string_view reference, const std::optional<LayoutHint>& layout);

// Whether `image` (PNG) shows Safari's page for a server that cannot be reached at the
// controlled reference host. An image that is not such a page is false, never a rejection.
Expected<bool, VerificationError> isErrorPageReference(std::string_view image, const std::optional<LayoutHint>& layout);

// Whether the page areas of two PNGs are the same picture: an RMS difference of at most 8 over
// the red, green and blue of their 96 × 128 renderings.
Expected<bool, Rejection> pagePixelsMatch(std::string_view first, std::string_view second);

// MARK: Building blocks

// "Native Safari verification failed: " passes on the reason alone.
Rejection rejection(std::string_view reason);

// The compact pill rectangle of an image (normalized): where the compact toolbar shows the host.
Rect compactPillRect(const Image& image);
// The band the pill is searched in: the top band for tablets and landscape, else the bottom one.
Rect pillBand(const LayoutHint& layout);
// Whether the image's pixel aspect ratio is that of the hint's screen (within 0.02).
bool aspectMatches(const Image& image, const LayoutHint& layout);

// True when each compact control region shows its glyph.
bool compactControlsMatchTemplates(const Image& image);
// True when both images have one size and each compact control region of `image` shows what
// the same region of `reference` shows.
bool compactControlsMatchReference(const Image& image, const Image& reference);

// The texts that prove the host in the pill band: those that read it directly, or one read
// again from the crop between the bars and the arrow control found along a text's row. Empty
// when none does.
std::vector<Text> addressPillTexts(const Image& image, const std::vector<Text>& texts, std::string_view host,
    const LayoutHint& layout);

// The band around the controlled reference host's pill text in a reference image.
Expected<Rect, VerificationError> referencePillBand(const Image& reference, const LayoutHint& layout);

// The check of the compact toolbar (no layout hint).
Expected<Evidence, VerificationError> verifyCompactToolbar(const Image& image, const std::vector<Text>& texts,
    std::string_view url, std::optional<std::string_view> reference);
// The check of a screen whose controls are searched along the pill's row.
Expected<Evidence, VerificationError> verifyAnchoredToolbar(const Image& image, const std::vector<Text>& texts,
    std::string_view url, std::optional<std::string_view> reference, const LayoutHint& layout);

// The first pixel rectangle along the row at `rowY` (pixels from the top) whose ink mask in
// `image` matches `glyph`, for a control of `width` × `height` points at `scale` pixels a point:
// each search scale in turn, then vertical offsets of −8 to 8 points in steps of 2, then
// positions every 2 points from the left edge; rectangles overlapping any of `avoid` are
// skipped.
std::optional<Rect> findControl(const Image& image, double rowY, double scale, double width, double height,
    const GlyphTemplate& glyph, const std::vector<Rect>& avoid);

// The requested URL's host, lowercased (an IPv6 literal without its brackets); nothing when the
// URL has none.
std::optional<std::string> requestedHost(std::string_view url);

}
