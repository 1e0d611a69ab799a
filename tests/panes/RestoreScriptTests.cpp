// The page script that gives a page its scroll position back after a capture took it over, run
// by node against a stand-in window.
#include "core/base/JSON.h"
#include "tests/support/FixtureServer.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace lumora;
using namespace lumora::test;

namespace {

// Each case: the window's scroll position and record; printed: the script's value, the scrolls
// it made, whether the record is gone, and each anchor element's style afterwards.
constexpr const char* driver = R"JS(
const vm = require("vm");
const source = require("fs").readFileSync(process.argv[2], "utf8");
const element = (props, attribute) => {
  const e = { props: new Map(Object.entries(props)), attribute };
  e.style = {
    setProperty: (name, value, priority) => { e.props.set(name, { value, priority }); e.attribute = ""; },
    removeProperty: (name) => { e.props.delete(name); },
  };
  e.getAttribute = (name) => (name === "style" && e.attribute !== null ? [...e.props].map(([k, v]) => k + ":" + v.value + (v.priority ? "!" + v.priority : "")).join(";") : null);
  e.removeAttribute = () => { e.attribute = null; };
  return e;
};
const run = (x, y, record) => {
  const scrolls = [];
  const window = { scrollX: x, scrollY: y, scrollTo: (o) => scrolls.push(o) };
  if (record) window.__lumoraChromeCapture = record;
  const value = vm.runInNewContext(source, { window });
  const anchors = (record && record.anchors || []).map((a) => (Array.isArray(a) ? a[0] : a.element).getAttribute("style"));
  return { value, scrolls, gone: !("__lumoraChromeCapture" in window), anchors };
};
const kept = () => element({ "overflow-anchor": { value: "none", priority: "important" } }, "");
const added = () => element({ "overflow-anchor": { value: "none", priority: "" } }, "");
const record = (anchors) => ({ expectedX: 0, expectedY: 900, x: 0, y: 120, anchors });
console.log(JSON.stringify([
  run(0, 0, null),
  run(0, 900.3, record([{ element: kept(), value: "auto", priority: "important", hadStyle: true }, { element: added(), value: "", priority: "", hadStyle: false }])),
  run(0, 400, record([{ element: added(), value: "", priority: "", hadStyle: true }])),
  run(0.5, 899.5, record([[kept(), "auto", "important", true], [added(), "", "", false]])),
]));
)JS";

}

TEST(RestoreScript, GivesThePageItsPositionBackOnlyWhileTheTakeOverOwnsIt)
{
    std::string node = findOnPath("node");
    ASSERT_FALSE(node.empty()) << "node is needed to run the page script";
    std::string folder = privateFolder("lumora-restore");
    std::string file = folder + "/driver.js";
    std::ofstream(file) << driver;
    auto result = runProcess(node, { file, std::string(LUMORA_SOURCE_DIR) + "/app/panes/scripts/restore_chrome_capture.js" });
    std::filesystem::remove_all(folder);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    auto cases = JSON::decode(result.out);
    ASSERT_TRUE(cases.has_value()) << result.out;

    // Nothing taken over: nothing to do.
    EXPECT_EQ((*cases)[0], (JSON { { "value", false }, { "scrolls", JSON(JSON::Array {}) }, { "gone", true }, { "anchors", JSON(JSON::Array {}) } }));
    // Still where the take-over left it: back to the user's position, anchors as they were.
    EXPECT_EQ((*cases)[1]["value"], JSON(true));
    EXPECT_EQ((*cases)[1]["scrolls"], JSON::array({ JSON { { "left", 0 }, { "top", 120 }, { "behavior", "instant" } } }));
    EXPECT_EQ((*cases)[1]["gone"], JSON(true));
    EXPECT_EQ((*cases)[1]["anchors"], JSON::array({ "overflow-anchor:auto!important", nullptr }));
    // The user scrolled since: the position stays, the anchors still come back.
    EXPECT_EQ((*cases)[2]["value"], JSON(false));
    EXPECT_EQ((*cases)[2]["scrolls"], JSON(JSON::Array {}));
    EXPECT_EQ((*cases)[2]["anchors"], JSON::array({ "" }));
    // The strip capture's own record (anchors as lists), half a point away: still owned.
    EXPECT_EQ((*cases)[3]["value"], JSON(true));
    EXPECT_EQ((*cases)[3]["anchors"], JSON::array({ "overflow-anchor:auto!important", nullptr }));
}
