// The pure half of the quirk lens: which rule results become findings and how each reads, the
// context handed to the lens, and the script that runs it.
#include "app/panes/QuirkLens.h"

#include "core/readouts/QuirkWording.h"
#include "core/resolver/Resolver.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace lumora;

namespace {

Catalogue bundled()
{
    std::ifstream in(std::string(LUMORA_SOURCE_DIR) + "/resources/catalogue/lumora-catalogue.json");
    std::ostringstream text;
    text << in.rdbuf();
    auto catalogue = Catalogue::fromData(text.str());
    EXPECT_TRUE(catalogue.has_value());
    return std::move(*catalogue);
}

class QuirkLensTest : public testing::Test {
protected:
    QuirkLensTest()
        : m_catalogue(bundled())
        , m_pane(m_catalogue.defaultPane("iphone-17"))
        , m_resolved(*Resolver::resolve(m_pane, m_catalogue, 0))
    {
    }
    std::optional<JSON::Array> findings(const JSON& rules)
    {
        // Encodes the rules and passes the text wrapped in a JSON string, the form in which the
        // lens receives a page's answer.
        return QuirkLens::findings(JSON(rules.encode()), m_catalogue, m_resolved);
    }
    Catalogue m_catalogue;
    Pane m_pane;
    ResolvedPane m_resolved;
};

// Decodes test text, recording a failure and falling back to an empty JSON so the test can go on
// to its own checks.
JSON decoded(std::string_view text)
{
    auto value = JSON::decode(text);
    EXPECT_TRUE(value.has_value());
    return value ? *value : JSON();
}

}

// Only "warn" and "fail" become findings, matched exactly, so "WARN" is dropped along with "pass"
// and "skip".
TEST_F(QuirkLensTest, WarningsAndFailuresBecomeFindingsInResultOrder)
{
    JSON rules = decoded(R"J([
      {"id":"a-rule","status":"pass"},
      {"id":"b-rule","status":"warn","finding":"B found","items":[{"label":"A"},{"label":""},{"label":7},{"label":"B"}],"selectors":["#b",".x"]},
      {"id":"c-rule","status":"skip"},
      {"id":"d-rule","status":"fail","finding":"D found","selectors":[42]},
      {"status":"warn"},
      {"id":"e-rule","status":"WARN"}])J");
    auto found = findings(rules);
    ASSERT_TRUE(found.has_value());
    ASSERT_EQ(found->size(), 3u);
    // Labels keep only non-empty strings, joined by ", " ("A", "", 7, "B" gives "A, B"). The
    // selector shown is "#b" from ["#b", ".x"], and d-rule's lone number 42 leaves it empty.
    EXPECT_EQ((*found)[0], (JSON { { "id", "b-rule" }, { "title", "B Rule" }, { "detail", "B found" }, { "label", "A, B" }, { "selector", "#b" } }));
    EXPECT_EQ((*found)[1], (JSON { { "id", "d-rule" }, { "title", "D Rule" }, { "detail", "D found" }, { "label", "" }, { "selector", "" } }));
    // A result without a string id still counts, with every member a string.
    EXPECT_EQ((*found)[2], (JSON { { "id", "" }, { "title", "" }, { "detail", "" }, { "label", "" }, { "selector", "" } }));
}

TEST_F(QuirkLensTest, AnswersThatAreNotRuleListsGiveNothingOrNoFindings)
{
    // An answer that is not a string, or a string that does not decode, gives no result at all.
    // Text that decodes to something other than a rule array gives an empty list, and entries that
    // are not objects are skipped.
    for (const JSON& answer : { JSON(), JSON(3), JSON("not json"), JSON::array({ "[]" }) })
        EXPECT_FALSE(QuirkLens::findings(answer, m_catalogue, m_resolved).has_value()) << answer.encode();
    for (const char* text : { "{}", "[]", "7", "[1, \"x\", null]" }) {
        auto found = QuirkLens::findings(JSON(text), m_catalogue, m_resolved);
        ASSERT_TRUE(found.has_value()) << text;
        EXPECT_TRUE(found->empty()) << text;
    }
}

TEST_F(QuirkLensTest, TitlesComeFromTheCatalogueOrTheCapitalisedId)
{
    struct Case {
        const char* id;
        const char* title;
    };
    // Ids the catalogue lacks are split on '-', and each piece is capitalised with the rest
    // lower-cased. So "a--b" keeps its empty piece and reads "A  B", while "" stays "".
    for (auto c : { Case { "three-word-rule", "Three Word Rule" }, Case { "MIXED-case", "Mixed Case" }, Case { "x", "X" },
             Case { "a--b", "A  B" }, Case { "", "" } })
        EXPECT_EQ(QuirkLens::title(JSON(c.id), m_catalogue), c.title) << c.id;
    // A quirk the catalogue knows is named as the catalogue names it.
    for (const JSON& quirk : m_catalogue.raw()["quirks"].array()) {
        // Only quirks with both a string id and a string title are checked here.
        if (quirk["id"].isString() && quirk["title"].isString()) {
            EXPECT_EQ(QuirkLens::title(quirk["id"], m_catalogue), quirk["title"].string());
        }
    }
}

TEST_F(QuirkLensTest, TheViewportHeightRuleSaysHowMuchTheToolbarHides)
{
    // The expected detail is rebuilt from the same parts the lens uses: browser and version label,
    // small and large heights, subject, and the caveat for the viewport kind.
    std::string browser = m_resolved.browserName + " " + m_resolved.browserVersionLabel();
    std::string caveat = QuirkWording::toolbarModelCaveat(m_resolved.source()["viewport"]["kind"].string());
    struct Case {
        const char* selectors;
        const char* subject;
    };
    for (auto c : { Case { R"(["main", "section.hero-banner"])", "hero" }, Case { R"([".intro"])", "element" }, Case { "[]", "element" },
             Case { R"([7, "#hero"])", "hero" } }) {
        // The rule's own "finding" text is replaced. The subject is "hero" when a string selector
        // names a hero and "element" otherwise, and the number 7 is passed over.
        JSON rule = decoded(std::string(R"({"id":"100vh-under-toolbar","status":"warn","finding":"ignored","selectors":)") + c.selectors + "}");
        JSON finding = QuirkLens::finding(rule, m_catalogue, m_resolved);
        EXPECT_EQ(finding["detail"].string(),
            QuirkWording::page100vhFinding(browser, m_resolved.small().h, m_resolved.large().h, c.subject) + " " + caveat)
            << c.selectors;
    }
    // Status and finding may be absent. For the default iphone-17 pane the small and large heights
    // differ by 32 px, and the browser reads Safari 27.
    JSON hero = QuirkLens::finding(decoded(R"({"id":"100vh-under-toolbar","selectors":[".hero"]})"), m_catalogue, m_resolved);
    EXPECT_EQ(hero["detail"].string().rfind("On Safari 27 this 100vh hero is 32 px taller than the visible area", 0), 0u)
        << hero["detail"].string();
}

TEST_F(QuirkLensTest, LaterFindingsAddOnlyIdsNotYetListed)
{
    JSON first { { "id", "a" }, { "title", "1" } };
    JSON again { { "id", "a" }, { "title", "2" } };
    JSON other { { "id", "b" }, { "title", "3" } };
    // Entries are keyed by id in order, so the second "a" is dropped even though its title
    // differs.
    JSON list = QuirkLens::appendingNew(JSON(JSON::Array {}), { first, again, other });
    EXPECT_EQ(list, JSON::array({ first, other }));
    // Appending only ids already listed returns the list unchanged.
    EXPECT_EQ(QuirkLens::appendingNew(list, { again }), list);
}

TEST_F(QuirkLensTest, TheContextDescribesThePaneAndTheScriptCarriesItAsData)
{
    // The target is built from the pane's browser, version and navigation mode, the device's os
    // from the catalogue, and the device id. The resolved data is passed through as is.
    JSON context = QuirkLens::context(m_pane, m_resolved, m_catalogue);
    EXPECT_EQ(context["resolved"], m_resolved.raw);
    EXPECT_EQ(context["target"],
        (JSON { { "browser", m_pane.browserId }, { "browser_version", m_pane.browserVersion },
            { "browser_version_label", m_resolved.browserVersionLabel() }, { "os", m_catalogue.device("iphone-17")["os"] },
            { "device", "iphone-17" }, { "navigationMode", m_pane.navigationMode } }));

    // Selectors from the page are strings in an array literal, whatever they hold.
    JSON selectors = JSON::array({ "</script><b>", "a\"b", 5, "x\u2028y" });
    std::string script = QuirkLens::script("/*C*/", "/*L*/", context, selectors);
    // Only string selectors reach the array literal, so 5 is dropped. Each is written as an
    // escaped JSON string, and the array is set before the collector and lens sources run.
    EXPECT_EQ(script.rfind("(()=>{window.__lmVhSelectors=[\"</script><b>\",\"a\\\"b\",\"x\u2028y\"];", 0), 0u) << script.substr(0, 120);
    EXPECT_NE(script.find(";/*C*/;/*L*/;const context={"), std::string::npos);
    // The script ends by collecting into the context and returning the stringified rule results,
    // which is the text that findings later reads.
    EXPECT_TRUE(script.ends_with(";context.collected=LumoraCollector.collect();return JSON.stringify(LumoraLens.quirkRules(context));})()"));
}
