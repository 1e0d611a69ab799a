// The pane mode of lumora-chrome-render: command line, picture size, exit codes and the regions
// report. What the pieces draw is tested beside each piece.

#include "tests/chrome/PaneRender.h"

#include <gtest/gtest.h>

using lumora::JSON;
using lumora::test::describe;
using lumora::test::renderPane;

// Bezel and scale trace through the iPhone rows: without a bezel the picture is 402 × 874 with
// radius 62; the bezel adds 12 a side (426 × 898, radius 74); at scale 2 the picture doubles to
// 852 × 1796 while the radii stay 74, so the report is in points. The pixel-9 row at 0.5 is 382 ×
// 830 points halved and rounded down.
TEST(PaneRenderTool, SizesThePictureByScreenBezelAndScale)
{
    struct Case {
        std::vector<std::string> args;
        int width, height;
        std::vector<double> radii;
    } cases[] = {
        { { "--device", "iphone-17" }, 426, 898, { 74, 74, 74, 74 } },
        { { "--device", "iphone-17", "--no-bezel" }, 402, 874, { 62, 62, 62, 62 } },
        { { "--device", "iphone-17", "--only", "status" }, 402, 874, { 62, 62, 62, 62 } },
        { { "--device", "iphone-17", "--scale", "2" }, 852, 1796, { 74, 74, 74, 74 } },
        // The hinge corners of the closed dual-screen device do not grow with the bezel.
        { { "--device", "iphone-duo", "--posture", "closed" }, 498, 716, { 44, 54, 54, 44 } },
        { { "--device", "pixel-9", "--scale", "0.5" }, 191, 415, { 49, 49, 49, 49 } },
    };
    for (const auto& c : cases) {
        auto r = renderPane(c.args);
        ASSERT_EQ(r.exitCode, 0) << describe(c.args) << r.err;
        EXPECT_EQ(r.width(), c.width) << describe(c.args);
        EXPECT_EQ(r.height(), c.height) << describe(c.args);
        // The report's image width matches the pixel width of the PNG.
        EXPECT_EQ(r.regions["image"]["w"].number(), c.width) << describe(c.args);
        const JSON& radii = r.regions["outline"]["radii"];
        ASSERT_EQ(radii.array().size(), 4u) << describe(c.args);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(radii[i].number(), c.radii[i]) << describe(c.args) << i;
        EXPECT_TRUE(r.regions["controls"].isObject());
    }

    auto pixel = renderPane({ "--device", "pixel-9" });
    EXPECT_EQ(pixel.regions["outline"]["cornerStyle"].string(), "circular");
    // 360 + 2 × 11 = 382 and 808 + 2 × 11 = 830: the outline frame is the screen grown by 11 on
    // each side, and its origin is negative because it is measured from the screen.
    EXPECT_EQ(pixel.regions["screen"].encode(), R"({"h":808,"w":360,"x":11,"y":11})");
    EXPECT_EQ(pixel.regions["outline"]["frame"].encode(), R"({"h":830,"w":382,"x":-11,"y":-11})");
    EXPECT_EQ(renderPane({ "--device", "iphone-17" }).regions["outline"]["cornerStyle"].string(), "continuous");
}

TEST(PaneRenderTool, ExitCodes)
{
    // The codes the cases expect: 0 for success, 2 for an unknown device or a browser the device
    // does not take, 64 for a bad option or value, and 1 for a failed render or an unreadable
    // document.
    struct Case {
        std::vector<std::string> args;
        int exit;
    } cases[] = {
        { { "--device", "iphone-17" }, 0 },
        { { "--device", "no-such-phone" }, 2 },
        { { "--device", "iphone-17", "--browser", "chrome-android" }, 2 },
        { { "--device", "iphone-17", "--scale", "19" }, 1 },        // 426 × 19 is more than 16384 pixels
        { { "--device", "iphone-17", "--scale", "0" }, 64 },
        { { "--device", "iphone-17", "--scale", "nan" }, 64 },
        { { "--device", "iphone-17", "--only", "status,nothing" }, 64 },
        { { "--device", "iphone-17", "--page", "#FFFFFF" }, 64 },
        { { "--device", "iphone-17", "--tint", "FFF" }, 64 },
        { { "--device", "iphone-17", "--scheme", "dim" }, 64 },
        { { "--device", "iphone-17", "--toolbar", "hidden" }, 64 },
        { { "--device", "iphone-17", "--tab-count", "two" }, 64 },
        { { "--device", "iphone-17", "--frobnicate" }, 64 },
        { { "--pane", "{\"not\":\"a pane\"}" }, 1 },
        { { "--pane", "@/no/such/pane.json" }, 1 },
        { { "--resolved", "/no/such/resolved.json" }, 1 },
    };
    for (const auto& c : cases) {
        auto r = renderPane(c.args);
        EXPECT_EQ(r.exitCode, c.exit) << describe(c.args) << r.err;
        // A failing run must explain itself on stderr and leave no PNG behind.
        if (c.exit != 0) {
            EXPECT_NE(r.err, "") << describe(c.args);
            EXPECT_FALSE(r.picture) << describe(c.args);
        }
    }
}

TEST(PaneRenderTool, ResolvedDocumentsAndPaneDocumentsDrawThePaneTheyDescribe)
{
    // The core tool's resolve output is piped in through "-".
    auto resolved = lumora::test::runLumoraCore({ "resolve", "--device", "iphone-duo", "--posture", "closed" });
    ASSERT_EQ(resolved.exitCode, 0) << resolved.err;
    // The pane comes from the document's selection: the closed dual-screen device.
    auto r = renderPane({ "--resolved", "-" }, resolved.out);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // 498 is the closed dual-screen width from the sizing test, so the document's own device was
    // used.
    EXPECT_EQ(r.width(), 498);

    auto pane = lumora::test::runLumoraCore({ "default-pane", "--device", "pixel-9" });
    ASSERT_EQ(pane.exitCode, 0) << pane.err;
    auto fromStdin = renderPane({ "--pane", "-" }, pane.out);
    // The pane document is passed as the argument text itself; it must give the same report as the
    // stdin form.
    auto inline_ = renderPane({ "--pane", pane.out });
    ASSERT_EQ(fromStdin.exitCode, 0) << fromStdin.err;
    ASSERT_EQ(inline_.exitCode, 0) << inline_.err;
    EXPECT_EQ(fromStdin.width(), 382);
    EXPECT_EQ(inline_.regions, fromStdin.regions);

    // Naming two documents is a usage error, whichever is read from stdin.
    auto both = renderPane({ "--resolved", "-", "--pane", "-" }, resolved.out);
    EXPECT_EQ(both.exitCode, 64);

    // A screen without area gives no picture, and says so.
    auto document = JSON::decode(resolved.out);
    ASSERT_TRUE(document);
    // Only the screen's width is zeroed; the error names the 16384 pixel limit, as for sizes that
    // are too large.
    JSON flat = document->with("screen", (*document)["screen"].with("w", 0));
    auto empty = renderPane({ "--resolved", "-" }, flat.encode());
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_NE(empty.err.find("16384"), std::string::npos) << empty.err;
}
