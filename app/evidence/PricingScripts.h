#pragma once

// The page scripts and the tests of the linked dual-theme pricing scenario (B21): it primes both
// panes of a light and dark board by scrolling every page down screen by screen and back, jumps
// the light (leader) pane to the "pricing" section after claiming scroll leadership, waits until
// the dark (follower) pane has followed through linked scrolling, and probes both. Pure texts and
// arithmetic; the scenario itself is PricingScenario.

#include "app/evidence/QAError.h"

#include <optional>
#include <string>
#include <string_view>

namespace lumora::PricingScripts {

constexpr std::string_view sitePath = "/site/";
constexpr std::string_view fallbackPath = "/ruler.html";
constexpr int primingPasses = 20;
constexpr double linkTolerance = 0.005;
constexpr std::string_view fixtureURLRefusal = "The fixture URL must be a loopback http URL";
constexpr std::string_view notVisibleText = "Pricing is not visible in both linked panes";

// The site page's address for a fixture base URL (appended as text), or the refusal when that
// is not an http URL on a loopback host.
QAExpected<std::string> sitePageURL(const std::string& fixtureBaseURL);

// Pass `pass` (1 to 20): every page to the smaller of its height and `pass` screens.
std::string primingScroll(int pass);
std::string_view returnToTop();
// The document top of #pricing; else 70 % of the page's scroll range.
std::string_view pricingTarget();
// Claims scroll leadership, then jumps to `target` (written with ".0" when whole).
std::string leaderJump(double target);
// {theme, scrollY, progress, pricingTop, pricingBottom, heading, visible, bodyBackground}.
std::string_view pricingProbe();

// The follower has followed: both progresses known, the leader's above 0, within the tolerance.
bool linked(std::optional<double> leader, std::optional<double> follower);

}
