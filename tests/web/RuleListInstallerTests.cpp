// Installing content-rule lists: identifiers, the process-wide cache, look-up before compiling,
// the one retry, and which store entries go afterwards. A stand-in store records every call and
// answers on the main loop, as the engine's store does.
#include "core/scripts/AnalyticsRules.h"
#include "web/RuleListInstaller.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <deque>
#include <regex>

using namespace lumora;

namespace {

// ScriptedStore plays the filter store. It records each request as "verb identifier" in calls and
// keeps its contents in stored. Every answer goes through later(), so a callback runs on a later
// main-loop iteration and never inside the call that asked for it.
class ScriptedStore final : public RuleListStore {
public:
    std::vector<std::string> calls;
    std::vector<std::string> stored;                 // identifiers in the store
    // Each compile takes one kind from the front. While the queue is non-empty, the compile fails
    // and stores nothing; once it is empty, compiles succeed.
    std::deque<RuleListError::Kind> compileFailures; // the next compilations fail like this
    // This kind is reported only when the identifier is absent, and NotFound is used if it is
    // unset. An identifier that is in stored is always found.
    std::optional<RuleListError::Kind> lookUpFailure;

    void lookUp(const std::string& identifier, std::function<void(RuleListResult)> done) override
    {
        calls.push_back("lookUp " + identifier);
        bool found = std::find(stored.begin(), stored.end(), identifier) != stored.end();
        // The answer is fixed when the call is made, so changing stored afterwards does not alter
        // a pending result.
        RuleListResult result = found ? RuleListResult(list(identifier))
                                      : RuleListResult(Unexpected(RuleListError { lookUpFailure.value_or(RuleListError::Kind::NotFound), "lookup failed" }));
        later([done, result] { done(result); });
    }
    void compile(const std::string& identifier, const std::string&, std::function<void(RuleListResult)> done) override
    {
        calls.push_back("compile " + identifier);
        if (!compileFailures.empty()) {
            auto kind = compileFailures.front();
            compileFailures.pop_front();
            // The message carries the number of calls recorded so far, this one included. After
            // lookUp and compile it is "compile failed 2"; the retry's compile, after a second
            // look-up, gives "compile failed 4". The retry test matches these exact texts.
            std::string message = "compile failed " + std::to_string(calls.size());
            later([done, kind, message] { done(Unexpected(RuleListError { kind, message })); });
            return;
        }
        // The identifier is appended before the answer is queued, so an identifiers request made
        // after success already lists it, at the end.
        stored.push_back(identifier);
        later([done, identifier] { done(list(identifier)); });
    }
    void identifiers(std::function<void(std::vector<std::string>)> done) override
    {
        calls.push_back("identifiers");
        // The list is copied when asked for, so removals requested afterwards do not change this
        // answer.
        later([done, ids = stored] { done(ids); });
    }
    void remove(const std::string& identifier, std::function<void(bool)> done) override
    {
        calls.push_back("remove " + identifier);
        // Every equal entry is erased, and an absent identifier still answers true.
        std::erase(stored, identifier);
        later([done] { done(true); });
    }

private:
    static std::shared_ptr<const RuleList> list(const std::string& identifier)
    {
        // The list holds a default-constructed filter handle. The tests read only its identifier.
        return std::make_shared<const RuleList>(identifier, GRef<WebKitUserContentFilter>());
    }
    static void later(std::function<void()> work)
    {
        // The idle source owns this heap copy. Returning G_SOURCE_REMOVE runs it once, and the
        // destroy notify then deletes it.
        auto* pending = new std::function<void()>(std::move(work));
        g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        }, pending, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }
};

// Outcome collects the identifiers handed to the added callback and the final error. Only the
// completion callback sets done, which is what wait() polls.
struct Outcome {
    std::vector<std::string> added;
    bool done = false;
    std::optional<std::string> error;
};

// Runs the main loop until every outcome is done (or five seconds passed).
void wait(std::initializer_list<Outcome*> outcomes)
{
    // The deadline makes a missing completion fail the expectations instead of hanging the test.
    gint64 until = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
    auto finished = [&] { return std::all_of(outcomes.begin(), outcomes.end(), [](Outcome* o) { return o->done; }); };
    while (!finished() && g_get_monotonic_time() < until)
        g_main_context_iteration(nullptr, TRUE);
}

// The callbacks capture outcome by reference, so each test waits before its Outcome goes out of
// scope.
void install(const std::optional<std::vector<std::string>>& filters, std::shared_ptr<ScriptedStore> store, Outcome& outcome)
{
    RuleListInstaller::installAnalytics(filters, store,
        [&outcome](const std::shared_ptr<const RuleList>& list) { outcome.added.push_back(list->identifier()); },
        [&outcome](std::optional<std::string> error) {
            outcome.error = std::move(error);
            outcome.done = true;
        });
}

const std::vector<std::string> filtersA { "^https?://tracker\\.example/" };

// Builds the expected identifier the same way the installer does. It dereferences the encoded
// rules, so only valid filters may be passed. std::nullopt gives the identifier used as builtIn
// below.
std::string analyticsIdentifier(const std::optional<std::vector<std::string>>& filters)
{
    return RuleListInstaller::identifier(RuleListInstaller::analyticsPrefix, *AnalyticsRules::encodedRules(filters));
}

class RuleListInstallerTest : public testing::Test {
protected:
    // Clears the installer's process-wide cache and counters, so no list or count carries over
    // from another test.
    void SetUp() override { RuleListInstaller::resetForTesting(); }
};

}

TEST(RuleListIdentifiers, DigestOfTheTextAndOwnedEntries)
{
    // The form is the prefix, a hyphen and 64 lowercase hex digits, and it holds for every text,
    // including the empty one.
    static const std::regex form("lumora-analytics-r27-[0-9a-f]{64}");
    for (std::string text : { "", "[]", "[{\"trigger\":{}}]" })
        EXPECT_TRUE(std::regex_match(RuleListInstaller::identifier(RuleListInstaller::analyticsPrefix, text), form)) << text;
    EXPECT_EQ(RuleListInstaller::identifier("p", ""), "p-e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    struct Case {
        const char* identifier;
        bool owned;
    };
    // Owned means the exact prefix, or the prefix followed by a hyphen and anything. A longer
    // revision ("r270"), another revision, another prefix or different letter case is not owned.
    for (auto c : { Case { "lumora-analytics-r27", true }, Case { "lumora-analytics-r27-", true }, Case { "lumora-analytics-r27-abc", true },
             Case { "lumora-analytics-r270", false }, Case { "lumora-analytics-r26-abc", false }, Case { "lumora-loopback-only-abc", false },
             Case { "Lumora-analytics-r27", false } })
        EXPECT_EQ(RuleListInstaller::isOwnedAnalyticsIdentifier(c.identifier), c.owned) << c.identifier;
}

TEST_F(RuleListInstallerTest, CompilesOnceAndClearsOnlyItsOwnStaleLists)
{
    auto store = std::make_shared<ScriptedStore>();
    std::string id = analyticsIdentifier(filtersA);
    std::string builtIn = analyticsIdentifier(std::nullopt);
    std::string otherText = RuleListInstaller::identifier(RuleListInstaller::analyticsPrefix, "old rules");
    // Seeded with the bare prefix and an identifier for other text, which are the two entries
    // expected to go. Also seeded with builtIn, which is kept even though it carries the prefix,
    // and with entries the installer does not own.
    store->stored = { "lumora-analytics-r27", otherText, builtIn, "lumora-analytics-r270", "lumora-analytics-r26-x", "someone-else" };

    // Two web views ask at once: one preparation serves both.
    Outcome first, second;
    // Both requests start before any store answer runs. The second joins the first's preparation,
    // so the store sees one look-up and one compile.
    install(filtersA, store, first);
    install(filtersA, store, second);
    wait({ &first, &second });
    EXPECT_EQ(first.error, std::nullopt);
    EXPECT_EQ(second.error, std::nullopt);
    EXPECT_EQ(first.added, std::vector<std::string> { id });
    EXPECT_EQ(second.added, std::vector<std::string> { id });
    // Stale entries are listed and removed only after the compile succeeds.
    EXPECT_EQ(store->calls, (std::vector<std::string> { "lookUp " + id, "compile " + id, "identifiers",
                                "remove lumora-analytics-r27", "remove " + otherText }));
    // Survivors keep their order, and the compiled identifier is at the end because compile
    // appends it.
    EXPECT_EQ(store->stored, (std::vector<std::string> { builtIn, "lumora-analytics-r270", "lumora-analytics-r26-x", "someone-else", id }));

    // Later web views take it from the cache and leave the store alone.
    store->calls.clear();
    Outcome third;
    install(filtersA, store, third);
    wait({ &third });
    EXPECT_EQ(third.added, std::vector<std::string> { id });
    EXPECT_TRUE(store->calls.empty());
    // These counts start from zero because SetUp reset them.
    EXPECT_EQ(RuleListInstaller::counters(), (RuleListInstaller::Counters { 1, 1, 2, 1 }));
}

TEST_F(RuleListInstallerTest, AListFoundInTheStoreLeavesItUntouched)
{
    auto store = std::make_shared<ScriptedStore>();
    std::string id = analyticsIdentifier(filtersA);
    // The list is found on look-up, so nothing is compiled and no clean-up runs. The stale
    // bare-prefix entry stays.
    store->stored = { id, "lumora-analytics-r27" };
    Outcome outcome;
    install(filtersA, store, outcome);
    wait({ &outcome });
    EXPECT_EQ(outcome.error, std::nullopt);
    EXPECT_EQ(outcome.added, std::vector<std::string> { id });
    EXPECT_EQ(store->calls, std::vector<std::string> { "lookUp " + id });
}

TEST_F(RuleListInstallerTest, ARefusedCompilationIsRetriedOnce)
{
    using Kind = RuleListError::Kind;
    std::string id = analyticsIdentifier(filtersA);
    struct Case {
        std::deque<Kind> failures;
        std::optional<std::string> error;
        std::vector<std::string> calls;
        std::size_t retryLines;
    };
    // A CompileFailed refusal leads to one more look-up and one more compile. Other kinds end at
    // once. In the first case, clean-up lists an empty store and removes nothing.
    const std::vector<Case> cases {
        // Refused, then compiled: looked up again in between.
        { { Kind::CompileFailed }, std::nullopt, { "lookUp " + id, "compile " + id, "lookUp " + id, "compile " + id, "identifiers" }, 1 },
        // Refused twice: the second failure is the answer, with no second line.
        { { Kind::CompileFailed, Kind::CompileFailed }, "compile failed 4", { "lookUp " + id, "compile " + id, "lookUp " + id, "compile " + id }, 1 },
        // Any other failure is not retried.
        { { Kind::Other }, "compile failed 2", { "lookUp " + id, "compile " + id }, 0 },
    };
    for (const auto& c : cases) {
        // Resetting per case keeps the cache from serving later cases without touching the store.
        RuleListInstaller::resetForTesting();
        auto store = std::make_shared<ScriptedStore>();
        store->compileFailures = c.failures;
        Outcome outcome;
        testing::internal::CaptureStderr();
        install(filtersA, store, outcome);
        wait({ &outcome });
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(store->calls, c.calls);
        std::size_t lines = 0;
        // The first match must be the full retry line with the first failure's message. Each later
        // match counts any line with that opening, so a second warning of any kind pushes the
        // count above the expected one.
        for (std::size_t at = err.find("Analytics rule compilation failed (" + id + "): compile failed 2; retrying once.\n");
             at != std::string::npos; at = err.find("Analytics rule compilation failed", at + 1))
            ++lines;
        EXPECT_EQ(lines, c.retryLines) << err;
        // A list is added exactly when no error is expected.
        EXPECT_EQ(outcome.added.empty(), c.error.has_value());
    }
}

TEST_F(RuleListInstallerTest, FailuresBeforeCompiling)
{
    // A look-up failure other than "not found" ends the installation.
    auto store = std::make_shared<ScriptedStore>();
    // The identifier is absent, so look-up fails with Other. That is not "not found", so the
    // install ends after one call with the store's message.
    store->lookUpFailure = RuleListError::Kind::Other;
    Outcome unreadable;
    install(filtersA, store, unreadable);
    wait({ &unreadable });
    EXPECT_EQ(unreadable.error, std::string("lookup failed"));
    EXPECT_EQ(store->calls.size(), 1u);

    // Filters that are no regular expression never reach the store.
    auto untouched = std::make_shared<ScriptedStore>();
    Outcome invalid;
    // "(" is not a valid regular expression. done is checked without running the main loop, so the
    // error is reported during the install call itself.
    install(std::vector<std::string> { "(" }, untouched, invalid);
    EXPECT_TRUE(invalid.done);
    EXPECT_TRUE(invalid.error.has_value());
    EXPECT_TRUE(untouched->calls.empty());
}

TEST_F(RuleListInstallerTest, LoopbackListIsKeptApartFromTheAnalyticsLists)
{
    auto store = std::make_shared<ScriptedStore>();
    Outcome outcome;
    RuleListInstaller::installLoopbackOnly(store,
        [&](const std::shared_ptr<const RuleList>& list) { outcome.added.push_back(list->identifier()); },
        [&](std::optional<std::string> error) {
            outcome.error = error;
            outcome.done = true;
        });
    wait({ &outcome });
    std::string id = RuleListInstaller::identifier(RuleListInstaller::loopbackPrefix, AnalyticsRules::loopbackOnlyRules());
    EXPECT_EQ(outcome.added, std::vector<std::string> { id });
    // Compiled, and nothing else in the store is looked at.
    EXPECT_EQ(store->calls, (std::vector<std::string> { "lookUp " + id, "compile " + id }));
}
