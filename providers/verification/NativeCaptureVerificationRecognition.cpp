// Text recognition of screenshots with Tesseract (English, LSTM engine). Tesseract reads words
// grouped into lines; a line is cut where two words stand further apart than the line is high,
// so that the status clock and the status icons, or the address pill and a toolbar button,
// come out as separate texts, one for each thing drawn on the screen.

#include "providers/verification/NativeCaptureVerification.h"

#include <cairo.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <omp.h>

#include <algorithm>
#include <array>
#include <deque>
#include <mutex>
#include <tuple>

namespace lumora::NativeCaptureVerification {

namespace {

// The recogniser's fixed settings. Sparse text finds the scattered labels of a phone screen
// (clock, pill, page lines, buttons) without assuming columns of prose; automatic page
// segmentation read the painted screens worse (it lost the clock and merged the pill with its
// controls). The word lists are off: addresses and clock times are no dictionary words, and
// correcting them towards words only does harm. Messages go nowhere: this is no console program.
constexpr tesseract::PageSegMode kPageSegmentation = tesseract::PSM_SPARSE_TEXT;

struct PixelBox {
    int left = 0, top = 0, right = 0, bottom = 0; // right and bottom exclusive
};

struct Word {
    std::string text;
    PixelBox box;
    float confidence = 0; // 0…100
};

// One engine per thread, set up on first use and kept: loading the language model costs far
// more than reading a screen.
class Engine {
public:
    Engine()
    {
        std::vector<std::string> names { "load_system_dawg", "load_freq_dawg", "debug_file" };
        std::vector<std::string> values { "0", "0", "/dev/null" };
        if (m_api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0) {
            m_problem = "text recognition is unavailable: the English language data of Tesseract could not be loaded";
            return;
        }
        m_api.SetPageSegMode(kPageSegmentation);
        m_ready = true;
    }
    ~Engine() { m_api.End(); }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    bool ready() const { return m_ready; }
    const std::string& problem() const { return m_problem; }

    Expected<std::vector<Text>, RecognitionError> recognize(const Image& image);

private:
    tesseract::TessBaseAPI m_api;
    bool m_ready = false;
    std::string m_problem;
};

// The image as 8-bit gray rows with dark ink on a white ground everywhere. The recogniser reads
// dark text on white paper best and thresholds the whole screen at one level, while a screen
// mixes grounds of both polarities and many levels (a dark toolbar over a light page, a dark
// theme, a page dimmed behind a sheet, a coloured button). So each pixel is inverted where its
// ground is dark and then divided by the level of its ground, which turns every ground white.
// The ground is the median gray of the 5 × 5 tiles of 32 pixels around the pixel's tile: an area
// larger than a line of large text, and a median, so that even bold text covers too little of it
// to pass for the ground.
std::vector<unsigned char> inkOnWhiteGray(const Image& image)
{
    constexpr int tile = 32;
    constexpr int reach = 2; // tiles on each side
    using Histogram = std::array<std::uint32_t, 256>;
    int width = image.width(), height = image.height();
    cairo_surface_flush(image.surface());
    const unsigned char* data = cairo_image_surface_get_data(image.surface());
    int stride = cairo_image_surface_get_stride(image.surface());
    int columns = (width + tile - 1) / tile, rows = (height + tile - 1) / tile;

    std::vector<unsigned char> gray(std::size_t(width) * height);
    std::vector<Histogram> histograms(std::size_t(columns) * rows, Histogram {});
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride);
        unsigned char* out = gray.data() + std::size_t(y) * width;
        Histogram* tiles = histograms.data() + std::size_t(y / tile) * columns;
        for (int x = 0; x < width; ++x) {
            std::uint32_t word = row[x];
            unsigned level = (54 * ((word >> 16) & 0xff) + 183 * ((word >> 8) & 0xff) + 19 * (word & 0xff)) >> 8;
            out[x] = static_cast<unsigned char>(level);
            ++tiles[x / tile][level];
        }
    }

    // Per tile: whether its ground is dark, and the ground's gray level once dark grounds are
    // inverted (a light level either way). The histograms of the 5 × 5 tiles around each tile
    // are summed as sliding windows, first down the columns, then along each row.
    std::vector<bool> darkGround(std::size_t(columns) * rows);
    std::vector<float> groundLevel(std::size_t(columns) * rows);
    auto add = [](Histogram& into, const Histogram& from, int sign) {
        for (int level = 0; level < 256; ++level)
            into[level] += std::uint32_t(sign) * from[level];
    };
    std::vector<Histogram> vertical(std::size_t(columns), Histogram {});
    for (int ty = 0; ty < std::min(reach, rows); ++ty) {
        for (int tx = 0; tx < columns; ++tx)
            add(vertical[tx], histograms[std::size_t(ty) * columns + tx], 1);
    }
    for (int ty = 0; ty < rows; ++ty) {
        int entering = ty + reach, leaving = ty - reach - 1;
        for (int tx = 0; tx < columns; ++tx) {
            if (entering < rows)
                add(vertical[tx], histograms[std::size_t(entering) * columns + tx], 1);
            if (leaving >= 0)
                add(vertical[tx], histograms[std::size_t(leaving) * columns + tx], -1);
        }
        Histogram around {};
        for (int tx = 0; tx < std::min(reach, columns); ++tx)
            add(around, vertical[tx], 1);
        for (int tx = 0; tx < columns; ++tx) {
            if (tx + reach < columns)
                add(around, vertical[tx + reach], 1);
            if (tx - reach - 1 >= 0)
                add(around, vertical[tx - reach - 1], -1);
            std::uint64_t count = 0;
            for (std::uint32_t n : around)
                count += n;
            int median = 0;
            for (std::uint64_t seen = 0; median < 255; ++median) {
                seen += around[median];
                if (2 * seen >= count)
                    break;
            }
            bool dark = median < 128;
            darkGround[std::size_t(ty) * columns + tx] = dark;
            groundLevel[std::size_t(ty) * columns + tx] = float(std::max(dark ? 255 - median : median, 32));
        }
    }

    // The polarity is the pixel's own tile's; the ground level is interpolated between tile
    // centres, so that no seam shows where neighbouring tiles differ.
    auto centre = [](int position, int tiles) {
        float f = std::clamp((float(position) + 0.5f) / tile - 0.5f, 0.0f, float(tiles - 1));
        int first = int(f);
        return std::tuple { first, std::min(first + 1, tiles - 1), f - float(first) };
    };
    std::vector<int> left(width), right(width);
    std::vector<float> towardsRight(width);
    for (int x = 0; x < width; ++x)
        std::tie(left[x], right[x], towardsRight[x]) = centre(x, columns);
    std::vector<float> rowGround(columns);
    for (int y = 0; y < height; ++y) {
        auto [above, below, towardsBelow] = centre(y, rows);
        for (int tx = 0; tx < columns; ++tx)
            rowGround[tx] = groundLevel[std::size_t(above) * columns + tx] * (1 - towardsBelow) + groundLevel[std::size_t(below) * columns + tx] * towardsBelow;
        unsigned char* row = gray.data() + std::size_t(y) * width;
        auto dark = darkGround.begin() + std::ptrdiff_t(y / tile) * columns;
        for (int x = 0; x < width; ++x) {
            float ground = rowGround[left[x]] * (1 - towardsRight[x]) + rowGround[right[x]] * towardsRight[x];
            float level = dark[x / tile] ? float(255 - row[x]) : float(row[x]);
            row[x] = static_cast<unsigned char>(std::min(255.0f, level * 255.0f / ground));
        }
    }
    return gray;
}

// True when a line whose box is `next` carries on the row of `line`: it starts to the right of
// the last word, no further away than `height`, and the two overlap vertically by at least half
// the lower of their heights.
bool continuesRow(const std::vector<Word>& line, const PixelBox& next, int height)
{
    if (line.empty())
        return false;
    const PixelBox& last = line.back().box;
    int gap = next.left - last.right;
    if (gap < 0 || gap > height)
        return false;
    int overlap = std::min(last.bottom, next.bottom) - std::max(last.top, next.top);
    int lower = std::min(last.bottom - last.top, next.bottom - next.top);
    return lower > 0 && 2 * overlap >= lower;
}

// Splits one line's words where the gap between neighbours is wider than the line is high.
void appendLine(const std::vector<Word>& words, int lineHeight, const Image& image, std::vector<Text>& texts)
{
    double width = image.width(), height = image.height();
    std::size_t start = 0;
    while (start < words.size()) {
        std::size_t end = start + 1;
        while (end < words.size() && words[end].box.left - words[end - 1].box.right <= lineHeight)
            ++end;
        Text text;
        PixelBox box = words[start].box;
        float confidence = 0;
        for (std::size_t i = start; i < end; ++i) {
            if (i > start)
                text.value += ' ';
            text.value += words[i].text;
            box.left = std::min(box.left, words[i].box.left);
            box.top = std::min(box.top, words[i].box.top);
            box.right = std::max(box.right, words[i].box.right);
            box.bottom = std::max(box.bottom, words[i].box.bottom);
            confidence += words[i].confidence;
        }
        text.confidence = std::clamp(confidence / float(end - start) / 100.0f, 0.0f, 1.0f);
        text.bounds = { box.left / width, (height - box.bottom) / height, (box.right - box.left) / width, (box.bottom - box.top) / height };
        texts.push_back(std::move(text));
        start = end;
    }
}

Expected<std::vector<Text>, RecognitionError> Engine::recognize(const Image& image)
{
    int width = image.width(), height = image.height();
    if (image.isNull() || width <= 0 || height <= 0)
        return Unexpected(RecognitionError { "text recognition needs an image" });
    std::vector<unsigned char> gray = inkOnWhiteGray(image);
    m_api.SetImage(gray.data(), width, height, 1, width);
    if (m_api.Recognize(nullptr) != 0) {
        m_api.Clear();
        return Unexpected(RecognitionError { "text recognition failed on the screenshot" });
    }

    std::vector<Text> texts;
    std::unique_ptr<tesseract::ResultIterator> it(m_api.GetIterator());
    if (it) {
        std::vector<Word> line;
        int lineHeight = 0;
        do {
            if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
                PixelBox box;
                int boxHeight = it->BoundingBox(tesseract::RIL_TEXTLINE, &box.left, &box.top, &box.right, &box.bottom)
                    ? box.bottom - box.top
                    : 0;
                // Sparse text reading cuts a row of words into several lines where the gaps
                // are merely wide; a line that goes on along the same row within a line's
                // height of the last word is read as the same line.
                if (!continuesRow(line, box, std::max(lineHeight, boxHeight))) {
                    appendLine(line, lineHeight, image, texts);
                    line.clear();
                    lineHeight = boxHeight;
                } else {
                    lineHeight = std::max(lineHeight, boxHeight);
                }
            }
            if (it->Empty(tesseract::RIL_WORD))
                continue;
            Word word;
            std::unique_ptr<char[]> utf8(it->GetUTF8Text(tesseract::RIL_WORD));
            if (!utf8 || !*utf8.get())
                continue;
            word.text = utf8.get();
            word.confidence = it->Confidence(tesseract::RIL_WORD);
            if (!it->BoundingBox(tesseract::RIL_WORD, &word.box.left, &word.box.top, &word.box.right, &word.box.bottom))
                continue;
            line.push_back(std::move(word));
        } while (it->Next(tesseract::RIL_WORD));
        appendLine(line, lineHeight, image, texts);
    }
    m_api.Clear();
    return texts;
}

// MARK: Memory of recognised screens

using ContentKey = std::array<std::uint64_t, 3>;

// A digest of the image's size and pixels. Two independent 64-bit hashes make an accidental
// match of two different screenshots practically impossible.
ContentKey contentKey(const Image& image)
{
    int width = image.width(), height = image.height();
    cairo_surface_flush(image.surface());
    const unsigned char* data = cairo_image_surface_get_data(image.surface());
    int stride = cairo_image_surface_get_stride(image.surface());
    std::uint64_t a = 0x9E3779B97F4A7C15ull, b = 0xC2B2AE3D27D4EB4Full;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride);
        for (int x = 0; x < width; ++x) {
            std::uint64_t word = row[x];
            a = (a ^ word) * 0x100000001B3ull;
            a ^= a >> 29;
            b = (b + word) * 0xFF51AFD7ED558CCDull;
            b ^= b >> 32;
        }
    }
    return { (std::uint64_t(width) << 32) | std::uint32_t(height), a, b };
}

struct Remembered {
    ContentKey key;
    std::vector<Text> texts;
};

// A few recent screens are enough: the checks of one screenshot read it again right away.
constexpr std::size_t kRememberedScreens = 8;

std::mutex& memoryLock()
{
    static std::mutex lock;
    return lock;
}

std::deque<Remembered>& memory()
{
    static std::deque<Remembered> remembered;
    return remembered;
}

}

Expected<std::vector<Text>, RecognitionError> recognizeTextUncached(const Image& image)
{
    // Recognition runs on the caller's thread alone. Tesseract would otherwise spread each screen
    // over OpenMP teams on every core, for no gain in time on these screens and twice the work
    // on a machine that others share. No parallel region may become active in this process.
    static std::once_flag singleThreaded;
    std::call_once(singleThreaded, [] { omp_set_max_active_levels(0); });

    thread_local std::unique_ptr<Engine> engine;
    if (!engine || !engine->ready()) {
        engine = std::make_unique<Engine>();
        if (!engine->ready())
            return Unexpected(RecognitionError { engine->problem() });
    }
    return engine->recognize(image);
}

Expected<std::vector<Text>, RecognitionError> recognizeText(const Image& image)
{
    if (image.isNull())
        return Unexpected(RecognitionError { "text recognition needs an image" });
    ContentKey key = contentKey(image);
    {
        std::lock_guard guard(memoryLock());
        for (const Remembered& entry : memory()) {
            if (entry.key == key)
                return entry.texts;
        }
    }
    auto texts = recognizeTextUncached(image);
    if (!texts)
        return texts;
    std::lock_guard guard(memoryLock());
    memory().push_front({ key, *texts });
    if (memory().size() > kRememberedScreens)
        memory().pop_back();
    return texts;
}

}
