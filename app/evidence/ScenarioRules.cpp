/*
 * Implements the pure rules the board scenarios ask about: the scroll sweep's fractions and
 * scripts, the probe tests for scrolled panes and a collapsed toolbar, the planted-faults fixture
 * target and its sibling page address, the refused loopback address, stress readiness and the
 * stress readout. Each function reads only its arguments and the header's constants, so a scenario
 * may call them in any order and as often as a wait repeats.
 */
#include "app/evidence/ScenarioRules.h"

#include "core/base/URLComponents.h"

#include <charconv>
#include <cmath>

namespace lumora::ScenarioRules {

std::string stepFraction(int step)
{
    // Division first, then the offset: the sums are the doubles the sweep names, 0.21000000000000002
    // among them, written in the shortest form that reads back the same.
    double fraction = static_cast<double>(step) / 100 + 0.2;
    char buffer[32];
    // With no format argument, to_chars writes the shortest text that parses back to the same
    // double; 32 bytes hold any such form, and the text ends at `written.ptr`, not at a
    // terminator.
    auto written = std::to_chars(buffer, buffer + sizeof buffer, fraction);
    return std::string(buffer, written.ptr);
}

std::string stepScript(int step)
{
    // The same script as the fixed 40 % scroll except for the multiplier: step 0 gives "*0.2",
    // step 49 "*0.69"; the trailing `true` makes the script's value JSON true.
    return "window.__lmNative.claim();scrollTo(0,(document.scrollingElement.scrollHeight-innerHeight)*" + stepFraction(step) + ");true";
}

bool scrolledIntoPlace(const JSON& metrics)
{
    const JSON& progress = metrics["progress"];
    // A missing progress reads as 0, which is 0.4 from the target, so it fails the test rather
    // than passing it.
    double value = progress.isNumber() ? progress.number() : 0;
    // Strictly inside: 0.404 passes and 0.41 fails.
    return std::fabs(value - scrolledProgress) < progressTolerance;
}

std::optional<double> measuredHeight(const JSON& metrics)
{
    const JSON& height = metrics["height"];
    if (!height.isNumber())
        return std::nullopt;
    return height.number();
}

bool collapseHolds(std::optional<double> measured, std::optional<double> expected)
{
    // Optional equality: two nullopts agree, a nullopt against a number does not, and two numbers
    // must be exactly equal, with no tolerance.
    return measured == expected;
}

Pane FixtureTarget::pane() const
{
    // Entries 0, 1, 3, 4, 5 and 6 go to the constructor; orientation (2) and toolbar mode (7) are
    // set afterwards.
    Pane pane(resolve[0], resolve[1], resolve[3], resolve[4], resolve[5], resolve[6]);
    pane.orientation = resolve[2];
    pane.toolbar = resolve[7];
    return pane;
}

QAExpected<FixtureTarget> plantedFaultsTarget(const JSON& root)
{
    // Returns at the first element whose id matches; later elements with the same id are never
    // read.
    for (const JSON& element : root["targets"].array()) {
        const JSON& id = element["id"];
        if (!id.isString() || id.string() != plantedFaultsTargetID)
            continue;
        const auto& entries = element["resolve"].array();
        // Entries past the eighth are ignored.
        if (entries.size() < resolveEntries)
            return Unexpected(QAError::run(fixtureErrorCode, std::string(QAError::setUpText)));
        FixtureTarget target;
        for (std::size_t index = 0; index < resolveEntries; ++index)
            target.resolve[index] = entries[index].isString() ? entries[index].string() : std::string();
        const JSON& page = element["page"];
        target.page = page.isString() ? page.string() : std::string();
        return target;
    }
    // With no text, describe() gives "Lumora.QA error 14".
    return Unexpected(QAError::run(fixtureErrorCode));
}

QAExpected<std::string> siblingPageURL(std::string_view fixtureURL, std::string_view page)
{
    auto parts = URLComponents::parse(fixtureURL);
    if (!parts || !parts->scheme || !parts->host || parts->host->empty() || parts->path.empty())
        return Unexpected(QAError::run(fixtureErrorCode, std::string(QAError::setUpText)));
    // The folder keeps its closing slash; the page goes after it.
    parts->path.erase(parts->path.rfind('/') + 1);
    // For example "/fixtures/r8/index.html" with page "faults.html" becomes
    // "/fixtures/r8/faults.html".
    parts->path += page;
    // The fixture page's query and fragment are dropped so they do not carry over to the sibling
    // page.
    parts->query.reset();
    parts->fragment.reset();
    auto text = parts->string();
    if (!text)
        return Unexpected(QAError::run(fixtureErrorCode, std::string(QAError::setUpText)));
    return *text;
}

std::string closedAddress(std::uint16_t port)
{
    return "http://127.0.0.1:" + std::to_string(port) + "/ruler.html";
}

bool stressPaneReady(const JSON& metrics, std::string_view url)
{
    const JSON& reported = metrics["url"];
    // An exact comparison: a probe that reports a different form of the address (a redirect
    // target, an added slash) keeps the pane not ready.
    return reported.isString() && reported.string() == url;
}

JSON stressReadout(const StressCounts& counts, const std::vector<std::pair<UUID, JSON>>& panes)
{
    JSON::Array records;
    for (const auto& [id, page] : panes)
        records.push_back(JSON { { "id", JSON(id.string()) }, { "page", page.isObject() ? page : JSON::emptyObject() } });
    return JSON {
        { "alive", JSON(true) },
        { "hiddenRenderingCount", JSON(counts.hidden) },
        { "paneCount", JSON(counts.panes) },
        { "panes", JSON(std::move(records)) },
        { "runtimeCount", JSON(counts.runtimes) },
        { "visibleCount", JSON(counts.visible) },
    };
}

}
