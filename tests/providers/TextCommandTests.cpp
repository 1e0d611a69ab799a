/*
 * Tests the text provider. TextCommand::run takes a JSON job and returns a ProviderAnswer, and the
 * tests check its status and record. The PNG it writes is read back through PNGImage to check its
 * size, permissions, colour and where the ink sits. fitText, characterCount and TextImage::render
 * are also tested directly. Each test works in its own TempFolder, so written files never outlive
 * the test.
 */
#include "chrome/kit/PNGFile.h"
#include "core/base/Characters.h"
#include "providers/base/ProviderOutput.h"
#include "providers/text/TextCommand.h"
#include "providers/text/TextImage.h"
#include "tests/providers/PNGImage.h"
#include "tests/providers/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>

using namespace lumora;
using lumora::test::PNGImage;
using lumora::test::TempFolder;

namespace {

// Extra members arrive as raw JSON text, so a test can send values the encoder would never make,
// such as a string font size. They are spliced in before the last character of the encoded object,
// its closing brace. For example, `"fontSize":2` turns `{"outPath":…,"text":…}` into
// `{…,"fontSize":2}`. The text must not begin with a comma.
std::string job(const std::string& text, const std::string& outPath, const std::string& extra = {})
{
    JSON members = JSON { { "text", text }, { "outPath", outPath } };
    std::string encoded = members.encode();
    if (!extra.empty())
        encoded.insert(encoded.size() - 1, "," + extra);
    return encoded;
}

// Reads the whole file as raw bytes so two renders can be compared byte for byte; a file that
// cannot be opened yields an empty string.
std::string fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string repeated(const std::string& piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

// The pixel box that holds any ink.
struct InkBox {
    // The box starts inverted, so it grows from the first ink pixel found; right still at -1
    // afterwards means the image has no ink at all.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};
InkBox inkBox(const PNGImage& image)
{
    InkBox box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Any nonzero alpha counts, so antialiased edge pixels widen the box too.
            if (image.at(x, y).alpha > 0) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x);
                box.bottom = std::max(box.bottom, y);
            }
        }
    }
    return box;
}

}

TEST(TextCommand, WritesAPrivatePNGOfTheMeasuredText)
{
    TempFolder folder;
    auto out = folder / "a.png";
    ProviderAnswer answer = TextCommand::run(job("Hello", out.string()));
    ASSERT_EQ(answer.status, 0) << answer.record.encode();
    EXPECT_EQ(answer.record["path"].string(), out.string());
    int width = int(answer.record["width"].number());
    int height = int(answer.record["height"].number());
    // The record holds exactly three members, of which path, width and height are checked.
    EXPECT_EQ(answer.record.object().size(), 3u);

    PNGImage image(out);
    ASSERT_TRUE(image.valid());
    EXPECT_EQ(image.width(), width);
    EXPECT_EQ(image.height(), height);
    struct stat info {};
    ASSERT_EQ(::stat(out.c_str(), &info), 0);
    // Only the owner may read or write the image.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Only the image is left in the folder: no temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);

    // Opposite corners lie in the margins, so they stay fully transparent.
    EXPECT_EQ(image.at(0, 0).alpha, 0);
    EXPECT_EQ(image.at(width - 1, height - 1).alpha, 0);
    // Fully covered pixels carry the ink, sRGB 0.08 (20 of 255).
    int solid = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            auto pixel = image.at(x, y);
            if (pixel.alpha == 255) {
                ++solid;
                EXPECT_NEAR(pixel.red, 20, 2);
                EXPECT_NEAR(pixel.green, 20, 2);
                EXPECT_NEAR(pixel.blue, 20, 2);
            }
        }
    }
    // Requiring more than 50 opaque pixels keeps the colour check above from passing on an image
    // with no solid ink.
    EXPECT_GT(solid, 50);
    // The ink stays inside the 2-point margin on the left.
    EXPECT_GE(inkBox(image).left, 2);
}

TEST(TextCommand, FontSizeIsClampedAndDefaults)
{
    TempFolder folder;
    auto render = [&](const std::string& name, const std::string& extra) {
        auto out = folder / name;
        ProviderAnswer answer = TextCommand::run(job("Ag", out.string(), extra));
        EXPECT_EQ(answer.status, 0) << answer.record.encode();
        return fileBytes(out);
    };
    // Sizes below 4 act as 4 and sizes above 128 act as 128. The string "12" is no number, so it
    // gets the default 28, like a job with no size. The 12-against-28 check shows that the byte
    // comparison can see a change of size.
    EXPECT_EQ(render("2.png", R"("fontSize":2)"), render("4.png", R"("fontSize":4)"));
    EXPECT_EQ(render("500.png", R"("fontSize":500)"), render("128.png", R"("fontSize":128)"));
    EXPECT_EQ(render("string.png", R"("fontSize":"12")"), render("28.png", R"("fontSize":28)"));
    EXPECT_EQ(render("default.png", ""), render("28b.png", R"("fontSize":28)"));
    EXPECT_NE(render("12.png", R"("fontSize":12)"), render("28c.png", R"("fontSize":28)"));
}

TEST(TextCommand, TextsTooLargeForOneImageStillMakeOne)
{
    // 1000 "W" at 128 points measure some 120,000 points across, beyond Cairo's 32767 pixels: the
    // lines wrap at that width and keep their size.
    TempFolder folder;
    auto out = folder / "wide.png";
    ProviderAnswer answer = TextCommand::run(job(repeated("W", 1000), out.string(), R"("fontSize":128)"));
    ASSERT_EQ(answer.status, 0) << answer.record.encode();
    PNGImage image(out);
    ASSERT_TRUE(image.valid());
    EXPECT_EQ(answer.record["width"].number(), image.width());
    EXPECT_EQ(answer.record["height"].number(), image.height());
    EXPECT_LE(image.width(), 32767);
    // The height of one 128-point line; at least four of them shows the text was wrapped at the
    // same size rather than shrunk.
    double oneLine = Text("W", Font::system(128, FontWeight::Semibold)).idealSize().height;
    EXPECT_GE(image.height(), 4 * oneLine) << "at least four lines of 128-point text";

    // 500 lines of one letter are too tall even so: the text is drawn at the largest size that
    // fits, not smaller.
    auto tall = fitText(repeated("x\n", 499) + "y", 128);
    ASSERT_TRUE(tall);
    // The size is below 128, yet the height is within 10% of the 32767 limit, so the size was
    // lowered only as far as needed.
    EXPECT_LT(tall->fontSize, 128);
    EXPECT_LE(tall->size.height, 32767);
    EXPECT_GT(tall->size.height, 0.9 * 32767);
    // A text that fits is left as it is: one line, its own size.
    auto word = fitText("Hello", 128);
    ASSERT_TRUE(word);
    EXPECT_EQ(word->fontSize, 128);
    // No wrap width is set when the text already fits on one line.
    EXPECT_FALSE(word->wrapWidth);
}

TEST(TextCommand, EmptyTextIsFourPixelsWide)
{
    TempFolder folder;
    ProviderAnswer answer = TextCommand::run(job("", (folder / "empty.png").string()));
    ASSERT_EQ(answer.status, 0);
    // An empty text has no ink, so only the 4 points of margin are left across. The height still
    // exceeds 4, so an empty line keeps a line height.
    EXPECT_EQ(answer.record["width"].number(), 4);
    EXPECT_GT(answer.record["height"].number(), 4);
}

TEST(TextCommand, CountsUserPerceivedCharacters)
{
    // x + U+0301 has no precomposed form, so it stays two code points and one character.
    const std::string xAcute = "x\xCC\x81";
    // The count is of grapheme clusters: a combining accent, CR LF and a pair of regional
    // indicators each make one. With 5000 "a" and a limit of 1000 the result is 1001, so counting
    // stops one past the limit, enough to tell that the text is too long.
    EXPECT_EQ(characterCount("e\xCC\x81", 10), 1u);
    EXPECT_EQ(characterCount(xAcute + xAcute, 10), 2u);
    EXPECT_EQ(characterCount("\r\n", 10), 1u);
    EXPECT_EQ(characterCount("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 10), 1u); // a flag
    EXPECT_EQ(characterCount(repeated("a", 5000), 1000), 1001u);

    TempFolder folder;
    // 1000 accented x are 2000 code points and are accepted, while 1001 are refused, so the limit
    // counts characters, not code points.
    EXPECT_EQ(TextCommand::run(job(repeated(xAcute, 1000), (folder / "a.png").string())).status, 0);
    ProviderAnswer tooLong = TextCommand::run(job(repeated(xAcute, 1001), (folder / "b.png").string()));
    EXPECT_EQ(tooLong.status, 2);
    EXPECT_EQ(tooLong.record, failureRecord(TextCommand::refusal, "provider_failed"));
}

TEST(TextCommand, RefusesJobsAndPathsItMustNotWrite)
{
    TempFolder folder;
    auto target = folder / "target.txt";
    { std::ofstream(target) << "keep me"; }
    std::filesystem::create_symlink(target, folder / "link.png");
    std::filesystem::create_directory(folder / "folder.png");
    auto dir = folder.path().string();

    // Each input is refused for its own reason. In order: not an object; no text; text not a
    // string; no outPath; outPath not a string; a relative path; not a .png; a missing parent; a
    // symlink; a directory; a trailing slash; a parent that is a file; and an embedded NUL, kept
    // by building the string with an explicit length of 7.
    const std::string inputs[] = {
        "[]",
        R"({"outPath":")" + dir + R"(/a.png"})",
        R"({"text":5,"outPath":")" + dir + R"(/a.png"})",
        R"({"text":"Hi"})",
        R"({"text":"Hi","outPath":7})",
        job("Hi", "a.png"),
        job("Hi", dir + "/a.txt"),
        job("Hi", dir + "/missing/a.png"),
        job("Hi", dir + "/link.png"),
        job("Hi", dir + "/folder.png"),
        job("Hi", dir + "/"),
        job("Hi", dir + "/target.txt/a.png"),
        job("Hi", dir + std::string("/b\0.png", 7)),
    };
    for (const std::string& input : inputs) {
        ProviderAnswer answer = TextCommand::run(input);
        EXPECT_EQ(answer.status, 2) << input;
        EXPECT_EQ(answer.record, failureRecord(TextCommand::refusal, "provider_failed")) << input;
    }
    // Nothing was written, and the link's target is untouched.
    EXPECT_EQ(fileBytes(target), "keep me");
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.png"));
    // Only target.txt, link.png and folder.png remain, so no refused job left a file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 3);
    EXPECT_TRUE(std::filesystem::is_empty(folder / "folder.png"));
}

TEST(TextCommand, ReplacesAnExistingImageAndTakesAnyCaseOfPNG)
{
    TempFolder folder;
    // An upper-case extension is accepted, and the old three-byte file is replaced by a valid
    // image.
    auto out = folder / "Shot.PNG";
    { std::ofstream(out) << "old"; }
    ProviderAnswer answer = TextCommand::run(job("New", out.string()));
    ASSERT_EQ(answer.status, 0) << answer.record.encode();
    EXPECT_TRUE(PNGImage(out).valid());
}

TEST(TextCommand, BrokenJSONIsReportedWithTheParseError)
{
    ProviderAnswer empty = TextCommand::run("");
    EXPECT_EQ(empty.status, 2);
    // Unparsable input is reported with the parser's own message rather than the generic refusal.
    EXPECT_EQ(empty.record, failureRecord("unexpected end of input at byte 0", "provider_failed"));
}

TEST(TextImage, PixelSizeIsPointsTimesScaleRounded)
{
    Text text("x", Font::system(2));
    struct Case {
        Size size;
        double scale;
        int width, height;
    };
    // Pixels are points times scale, rounded. 10.5×2 gives 21 and 3.5×2 gives 7. At scale 1, 10.5
    // rounds to 11 and 3.5 to 4. 3×3 gives 9 and 2×3 gives 6. size() still reports points.
    for (Case c : { Case { { 10.5, 3.5 }, 2, 21, 7 }, Case { { 10.5, 3.5 }, 1, 11, 4 }, Case { { 3, 2 }, 3, 9, 6 } }) {
        auto image = TextImage::render(text, Color::black(), c.size, c.scale);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), c.width);
        EXPECT_EQ(image->pixelHeight(), c.height);
        EXPECT_EQ(image->size(), c.size);
    }
    // No image for a zero scale, a negative width, a width far beyond any surface, or a NaN width.
    EXPECT_FALSE(TextImage::render(text, Color::black(), { 10, 10 }, 0));
    EXPECT_FALSE(TextImage::render(text, Color::black(), { -1, 10 }, 1));
    EXPECT_FALSE(TextImage::render(text, Color::black(), { 1e9, 10 }, 1));
    EXPECT_FALSE(TextImage::render(text, Color::black(), { std::nan(""), 10 }, 1));
}

TEST(TextImage, TextSitsOnTheBottomEdge)
{
    // Measured y-up, the line box is 2 points above the bottom edge: in a taller image the ink
    // moves down by the extra height and keeps its distance from the bottom.
    Text text("Hg", Font::system(28, FontWeight::Semibold));
    Size measured = text.idealSize();
    // The measured size, rounded up, plus 4 points for the 2-point margins on each side.
    Size exact { std::ceil(measured.width) + 4, std::ceil(measured.height) + 4 };
    auto tight = TextImage::render(text, Color::black(), exact, 1);
    auto tall = TextImage::render(text, Color::black(), { exact.width, exact.height + 20 }, 1);
    ASSERT_TRUE(tight && tall);
    // The surface is encoded and decoded again to read its pixels; a failed encode gives empty
    // bytes and so an invalid image.
    auto pixels = [](const TextImage& image) { return PNGImage::fromBytes(encodePNG(image.surface()).value_or("")); };
    PNGImage tightPixels = pixels(*tight), tallPixels = pixels(*tall);
    InkBox a = inkBox(tightPixels), b = inkBox(tallPixels);
    ASSERT_GE(a.right, 0);
    // At scale 1 the extra 20 points are 20 pixels, and all of the ink moves down by exactly that
    // much.
    EXPECT_EQ(b.top, a.top + 20);
    EXPECT_EQ(b.bottom, a.bottom + 20);
    EXPECT_EQ(b.left, a.left);
    // The descender of "g" stays inside the image.
    EXPECT_LT(a.bottom, tightPixels.height() - 1);
}
