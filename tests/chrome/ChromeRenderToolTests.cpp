#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using lumora::test::binaryPath;
using lumora::test::runProcess;

namespace {

struct TemporaryFolder {
    std::filesystem::path path;
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "lumora-chrome-render-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TemporaryFolder() { std::filesystem::remove_all(path); }
};

std::string renderer()
{
    return binaryPath("lumora-chrome-render");
}

}

TEST(ChromeRenderTool, DrawsTheGlyphSheetWithoutADisplay)
{
    TemporaryFolder folder;
    auto sheet = folder.path / "sheet.png";
    auto twice = folder.path / "sheet-1x.png";
    auto result = runProcess(renderer(), { "--glyphs", "-o", sheet.string() }, {}, { "DISPLAY=", "WAYLAND_DISPLAY=" });
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    ASSERT_EQ(runProcess(renderer(), { "--glyphs", "--output=" + twice.string(), "--scale", "1" }).exitCode, 0);

    cairo_surface_t* picture = cairo_image_surface_create_from_png(sheet.c_str());
    cairo_surface_t* small = cairo_image_surface_create_from_png(twice.c_str());
    ASSERT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS);
    ASSERT_EQ(cairo_surface_status(small), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(picture), 2 * cairo_image_surface_get_width(small));
    EXPECT_GT(cairo_image_surface_get_height(small), 400);
    cairo_surface_destroy(picture);
    cairo_surface_destroy(small);

    // Only the picture is left in the folder, readable by others like any file the user makes.
    std::size_t files = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(folder.path))
        ++files;
    EXPECT_EQ(files, 2u);
    struct stat info {};
    ASSERT_EQ(stat(sheet.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777 & ~0022u, 0644u & ~0022u);
}

TEST(ChromeRenderTool, RefusesBadCommandLinesAndReportsWriteFailures)
{
    TemporaryFolder folder;
    std::string out = (folder.path / "x.png").string();
    struct Case {
        std::vector<std::string> args;
        int exit;
    } cases[] = {
        { {}, 64 },
        { { "--glyphs" }, 64 },
        { { "-o", out }, 64 },
        { { "--glyphs", "-o" }, 64 },
        { { "--glyphs", "-o", out, "--scale", "0" }, 64 },
        { { "--glyphs", "-o", out, "--scale", "nan" }, 64 },
        { { "--glyphs", "-o", out, "--scale=9" }, 64 },
        { { "--glyphs", "-o", out, "--pane" }, 64 },
        { { "--glyphs", "-o", (folder.path / "missing" / "x.png").string() }, 1 },
        { { "--help" }, 0 },
    };
    for (const auto& c : cases) {
        auto result = runProcess(renderer(), c.args);
        std::string line;
        for (auto& a : c.args)
            line += a + " ";
        EXPECT_EQ(result.exitCode, c.exit) << line << result.err;
        if (c.exit != 0) {
            EXPECT_NE(result.err, "") << line;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(ChromeRenderTool, WithoutItsFontsItWarnsAndStillDraws)
{
    // A copy of the tool with no share/lumora beside it finds no bundled fonts.
    TemporaryFolder folder;
    std::filesystem::create_directories(folder.path / "bin");
    auto copy = folder.path / "bin" / "lumora-chrome-render";
    std::filesystem::copy_file(renderer(), copy);
    auto sheet = folder.path / "sheet.png";
    auto result = runProcess(copy.string(), { "--glyphs", "-o", sheet.string(), "--scale", "1" });
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("warning: bundled fonts not found"), std::string::npos) << result.err;
    EXPECT_TRUE(std::filesystem::exists(sheet));
}
