/*
 * Supplies WebKit content rule lists to web views: each distinct rule text gets an identifier from
 * a prefix and the text's SHA-256, is looked up in a RuleListStore, and is compiled when absent. A
 * process-wide State caches finished lists by rule text, and a Job in `preparing` collects later
 * requests for the same text, so the store runs one chain per text. The chain is lookUp, then
 * compile, and after a first CompileFailed a delayed lookUp and one more compile. Analytics jobs
 * then sweep out other owned analytics lists not in `keep` before reporting done.
 */
#include "web/RuleListInstaller.h"

#include "core/scripts/AnalyticsRules.h"

#include <glib.h>
#include <unistd.h>

#include <map>
#include <set>
#include <utility>

namespace lumora {

namespace {

// One request's callbacks: `add` gets the list, `done` gets nullopt on success or an error
// message.
struct Waiter {
    RuleListInstaller::Add add;
    RuleListInstaller::Done done;
};

// One preparation of one rule text, shared by every web view that waits for it.
struct Job {
    std::string rules;
    std::string identifier;
    std::string label; // "Analytics", "Loopback-only": names the list in the retry line
    std::set<std::string> keep; // with removeStale: the analytics identifiers that stay
    bool removeStale = false;
    std::shared_ptr<RuleListStore> store;
    std::vector<Waiter> waiters;
};

struct State {
    // Keyed by the full rule text, not the identifier.
    std::map<std::string, std::shared_ptr<const RuleList>, std::less<>> compiledLists;
    // Holds a Job from its first install until finish; the key always equals that Job's `rules`.
    std::map<std::string, std::shared_ptr<Job>, std::less<>> preparing;
    RuleListInstaller::Counters counters;
};

State& state()
{
    static State shared;
    return shared;
}

// The entry is erased before any `done` runs, so a `done` that calls install again hits the cache
// or starts a new job instead of joining this finished one.
void finish(const std::shared_ptr<Job>& job, std::optional<std::string> error)
{
    state().preparing.erase(job->rules);
    for (auto& waiter : job->waiters)
        waiter.done(error);
}

// Caching before `add` means an install made from inside `add` is served from the cache.
void deliver(const std::shared_ptr<Job>& job, const std::shared_ptr<const RuleList>& list)
{
    state().compiledLists[job->rules] = list;
    for (auto& waiter : job->waiters)
        waiter.add(list);
}

// Removals run one at a time: the list and the next index move into each callback. For example,
// with identifiers [kept, owned-other, loopback] the kept one and the non-analytics one are
// skipped, owned-other is removed, then finish runs.
void removeStale(const std::shared_ptr<Job>& job, std::vector<std::string> identifiers, std::size_t next)
{
    while (next < identifiers.size()) {
        const std::string& identifier = identifiers[next++];
        if (!RuleListInstaller::isOwnedAnalyticsIdentifier(identifier) || job->keep.contains(identifier))
            continue;
        ++state().counters.removals;
        // A failed removal is left for a later compilation to retry.
        job->store->remove(identifier, [job, identifiers = std::move(identifiers), next](bool) mutable {
            removeStale(job, std::move(identifiers), next);
        });
        return;
    }
    finish(job, std::nullopt);
}

// Views get the list first; `done` waits until any stale removal ends.
void stored(const std::shared_ptr<Job>& job, const std::shared_ptr<const RuleList>& list)
{
    deliver(job, list);
    if (!job->removeStale) {
        finish(job, std::nullopt);
        return;
    }
    job->store->identifiers([job](std::vector<std::string> identifiers) { removeStale(job, std::move(identifiers), 0); });
}

void compile(const std::shared_ptr<Job>& job, bool firstAttempt);

// Looking up again before compiling uses a list stored during the delay; the compile here passes
// false, so a second failure ends the job.
void lookUpAgain(const std::shared_ptr<Job>& job)
{
    ++state().counters.lookUps;
    job->store->lookUp(job->identifier, [job](RuleListResult result) {
        if (result) {
            stored(job, *result);
            return;
        }
        if (result.error().kind != RuleListError::Kind::NotFound) {
            finish(job, result.error().message);
            return;
        }
        compile(job, false);
    });
}

void compile(const std::shared_ptr<Job>& job, bool firstAttempt)
{
    ++state().counters.compilations;
    job->store->compile(job->identifier, job->rules, [job, firstAttempt](RuleListResult result) {
        if (result) {
            stored(job, *result);
            return;
        }
        // Only a CompileFailed on the first attempt is retried; any other error ends the job with
        // its message.
        if (!firstAttempt || result.error().kind != RuleListError::Kind::CompileFailed) {
            finish(job, result.error().message);
            return;
        }
        std::string line = job->label + " rule compilation failed (" + job->identifier + "): " + result.error().message + "; retrying once.\n";
        (void)!::write(STDERR_FILENO, line.data(), line.size());
        // The heap copy keeps the Job alive until the timeout fires; the destroy callback deletes
        // it once the source is removed.
        auto* pending = new std::shared_ptr<Job>(job);
        g_timeout_add_full(G_PRIORITY_DEFAULT, RuleListInstaller::retryDelayMilliseconds,
            [](gpointer data) -> gboolean {
                lookUpAgain(*static_cast<std::shared_ptr<Job>*>(data));
                return G_SOURCE_REMOVE;
            },
            pending, [](gpointer data) { delete static_cast<std::shared_ptr<Job>*>(data); });
    });
}

void install(std::string rules, std::string prefix, std::string label, bool removeStaleLists,
    std::shared_ptr<RuleListStore> store, RuleListInstaller::Add add, RuleListInstaller::Done done)
{
    State& shared = state();
    // On a cache hit `add` and `done` both run before install returns.
    if (auto cached = shared.compiledLists.find(rules); cached != shared.compiledLists.end()) {
        ++shared.counters.cacheHits;
        auto list = cached->second;
        add(list);
        done(std::nullopt);
        return;
    }
    // A joining request adds only its callbacks; the first request's store, label and flags stay
    // in use.
    if (auto running = shared.preparing.find(rules); running != shared.preparing.end()) {
        running->second->waiters.push_back({ std::move(add), std::move(done) });
        return;
    }
    auto job = std::make_shared<Job>();
    job->identifier = RuleListInstaller::identifier(prefix, rules);
    job->rules = std::move(rules);
    job->label = std::move(label);
    job->removeStale = removeStaleLists;
    job->store = std::move(store);
    job->waiters.push_back({ std::move(add), std::move(done) });
    if (removeStaleLists) {
        job->keep.insert(job->identifier);
        // The shipped blocklist's list stays too, so that a pane with other filters does not
        // throw away what every other pane uses.
        if (auto builtIn = AnalyticsRules::encodedRules())
            job->keep.insert(RuleListInstaller::identifier(prefix, *builtIn));
    }
    shared.preparing[job->rules] = job;

    ++shared.counters.lookUps;
    job->store->lookUp(job->identifier, [job](RuleListResult result) {
        if (result) {
            // Found: the store is left as it is.
            deliver(job, *result);
            finish(job, std::nullopt);
            return;
        }
        if (result.error().kind != RuleListError::Kind::NotFound) {
            finish(job, result.error().message);
            return;
        }
        compile(job, true);
    });
}

}

// Gives prefix, a dash and the 64 hex digits of the digest, so the same text always maps to the
// same identifier.
std::string RuleListInstaller::identifier(std::string_view prefix, std::string_view rules)
{
    g_autofree gchar* digest = g_compute_checksum_for_data(G_CHECKSUM_SHA256,
        reinterpret_cast<const guchar*>(rules.data()), rules.size());
    return std::string(prefix) + "-" + digest;
}

// With prefix "p", both "p" and "p-x" are owned, but "px" is not.
bool RuleListInstaller::isOwnedAnalyticsIdentifier(std::string_view identifier)
{
    if (!identifier.starts_with(analyticsPrefix))
        return false;
    std::string_view rest = identifier.substr(analyticsPrefix.size());
    return rest.empty() || rest.front() == '-';
}

void RuleListInstaller::installAnalytics(const std::optional<std::vector<std::string>>& filters,
    std::shared_ptr<RuleListStore> store, Add add, Done done)
{
    auto rules = AnalyticsRules::encodedRules(filters);
    // If encoding fails, only `done` is called, with no list.
    if (!rules) {
        done(rules.error().message);
        return;
    }
    install(std::move(*rules), std::string(analyticsPrefix), "Analytics", true, std::move(store), std::move(add), std::move(done));
}

void RuleListInstaller::installLoopbackOnly(std::shared_ptr<RuleListStore> store, Add add, Done done)
{
    install(std::string(AnalyticsRules::loopbackOnlyRules()), std::string(loopbackPrefix), "Loopback-only", false,
        std::move(store), std::move(add), std::move(done));
}

RuleListInstaller::Counters RuleListInstaller::counters()
{
    return state().counters;
}

// Jobs still in `preparing` are left untouched.
void RuleListInstaller::resetForTesting()
{
    state().compiledLists.clear();
    state().counters = {};
}

}
