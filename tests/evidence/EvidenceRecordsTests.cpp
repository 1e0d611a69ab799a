// The pane evidence and failure records, and when a pane shows the fixture page.
#include "app/evidence/EvidenceRecords.h"

#include <gtest/gtest.h>

using namespace lumora;

namespace {

// A pane with a non-default theme, keyboard and toolbar, whose `toolbar` ("expanded") and
// `toolbarState` ("collapsed") differ so that the tests can tell which of the two a record uses.
Pane darkPane()
{
    Pane pane("iphone-duo", "closed", "27", "safari-ios", "27", "compact");
    pane.url = "http://127.0.0.1:9/qa/ruler.html";
    pane.theme = "dark";
    pane.toolbar = "expanded";
    pane.toolbarState = "collapsed";
    pane.keyboardOpen = true;
    return pane;
}

}

TEST(EvidenceRecords, PaneEvidenceTellsTheLiveToolbarState)
{
    PaneRuntimeReading runtime;
    runtime.metrics = JSON { { "url", JSON("u") }, { "width", JSON(402.0) } };
    runtime.findings = JSON::array({ JSON { { "title", JSON("t") } } });
    // The record takes `page` from the runtime's metrics and `findings` from its findings. From
    // the pane it takes device, browser, posture, keyboard and the live `toolbarState`, not
    // `toolbar`. Neither the pane's theme nor its url appears, and orientation reads "portrait"
    // though the pane was never given one.
    JSON record = EvidenceRecords::paneEvidence(darkPane(), runtime);
    // Keys come out in alphabetical order, and the whole number 402.0 is written as 402.
    EXPECT_EQ(record.encode(),
        "{\"browser\":\"safari-ios\",\"device\":\"iphone-duo\",\"findings\":[{\"title\":\"t\"}],\"keyboardOpen\":true,"
        "\"orientation\":\"portrait\",\"page\":{\"url\":\"u\",\"width\":402},\"posture\":\"closed\",\"shadeSafeAreas\":false,"
        "\"toolbar\":\"collapsed\"}");
}

TEST(EvidenceRecords, FailureRecordsNeverNeedARuntime)
{
    Pane pane = darkPane();
    // With no runtime, error and currentURL are empty strings and metrics is an empty object, so
    // the record keeps one shape. Turning off escapeSlashes keeps the url's slashes literal in the
    // expected text.
    EXPECT_EQ(EvidenceRecords::failureRecord(pane, std::nullopt).encode({ .escapeSlashes = false }),
        "{\"currentURL\":\"\",\"device\":\"iphone-duo\",\"error\":\"\",\"metrics\":{},\"url\":\"http://127.0.0.1:9/qa/ruler.html\"}");
    PaneRuntimeReading runtime;
    runtime.error = "Could not connect: Connection refused";
    runtime.currentURL = "http://127.0.0.1:1/ruler.html";
    JSON record = EvidenceRecords::failureRecord(pane, runtime);
    EXPECT_EQ(record["error"].string(), "Could not connect: Connection refused");
    EXPECT_EQ(record["currentURL"].string(), "http://127.0.0.1:1/ruler.html");
    // Metrics stays an object even when the reading never set any.
    EXPECT_TRUE(record["metrics"].isObject());
}

TEST(EvidenceRecords, APaneIsReadyWhenItsProbeReportsTheExactAddress)
{
    const std::string url = "http://127.0.0.1:9/qa/ruler.html";
    // Builds a present reading with only its loading flag and metrics filled in.
    auto reading = [](bool loading, JSON metrics) {
        PaneRuntimeReading runtime;
        runtime.loading = loading;
        runtime.metrics = std::move(metrics);
        return std::optional<PaneRuntimeReading>(runtime);
    };
    struct Case {
        const char* label;
        std::optional<PaneRuntimeReading> runtime;
        bool ready;
    };
    // Ready needs all of these: a runtime, not loading, a metrics url equal to the fixture address
    // byte for byte (so a trailing slash or upper-case scheme fails), and a "width" key. The
    // width's value can be anything, even null.
    const Case cases[] = {
        { "ready", reading(false, JSON { { "url", JSON(url) }, { "width", JSON(402.0) } }), true },
        { "a width of any value", reading(false, JSON { { "url", JSON(url) }, { "width", JSON::null() } }), true },
        { "no runtime", std::nullopt, false },
        { "still loading", reading(true, JSON { { "url", JSON(url) }, { "width", JSON(402.0) } }), false },
        { "no width", reading(false, JSON { { "url", JSON(url) } }), false },
        { "trailing slash", reading(false, JSON { { "url", JSON(url + "/") }, { "width", JSON(1.0) } }), false },
        { "case", reading(false, JSON { { "url", JSON("HTTP://127.0.0.1:9/qa/ruler.html") }, { "width", JSON(1.0) } }), false },
        { "no probe", reading(false, JSON::emptyObject()), false },
    };
    for (const Case& test : cases)
        EXPECT_EQ(EvidenceRecords::isFixturePaneReady(test.runtime, url), test.ready) << test.label;
}
