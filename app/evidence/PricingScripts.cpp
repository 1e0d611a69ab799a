/*
 * Builds the JavaScript texts B21 runs in its panes and the tests applied to their answers; every
 * result depends only on the arguments.
 */
#include "app/evidence/PricingScripts.h"

#include "core/base/URLComponents.h"
#include "core/linking/PageBridge.h"
#include "core/scripts/AnalyticsRules.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace lumora::PricingScripts {

QAExpected<std::string> sitePageURL(const std::string& fixtureBaseURL)
{
    std::string url = fixtureBaseURL + std::string(sitePath);
    auto parts = URLComponents::parse(url);
    std::string scheme = parts && parts->scheme ? *parts->scheme : std::string();
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    bool http = scheme == "http";
    if (!http || !parts->host || !AnalyticsRules::isLoopback(url))
        return Unexpected(QAError::run(21, std::string(fixtureURLRefusal)));
    return url;
}

std::string primingScroll(int pass)
{
    // On a 900-pixel-tall viewport, pass 3 gives top:min(scrollHeight,2700).
    return "scrollTo({top:Math.min(document.scrollingElement.scrollHeight,innerHeight*" + std::to_string(pass)
        + "),behavior:'instant'});true";
}

std::string_view returnToTop()
{
    return "scrollTo({top:0,behavior:'instant'});true";
}

std::string_view pricingTarget()
{
    // With no #pricing, scrollHeight 5000 and innerHeight 1000, the target is max(0,4000)*0.7 =
    // 2800.
    return "(()=>{const e=document.querySelector('#pricing');return e?e.getBoundingClientRect().top+scrollY:"
           "Math.max(0,document.scrollingElement.scrollHeight-innerHeight)*0.7})()";
}

std::string leaderJump(double target)
{
    // claim() runs before the scroll in the same script, so the jump is made as leader;
    // scriptNumber writes the double as script text.
    return "window.__lmNative.claim();scrollTo({top:" + PageBridge::scriptNumber(target) + ",behavior:'instant'});true";
}

std::string_view pricingProbe()
{
    // progress divides by at least 1, so a page that cannot scroll gives 0 rather than NaN. The
    // heading falls back to a fixed text when there is no h2. visible is true when any part of the
    // element overlaps the viewport.
    return "(()=>{const e=document.querySelector('#pricing')||document.body,r=e.getBoundingClientRect(),"
           "h=e.querySelector('h2');return {theme:matchMedia('(prefers-color-scheme: dark)').matches?'dark':'light',"
           "scrollY,progress:scrollY/Math.max(1,document.scrollingElement.scrollHeight-document.scrollingElement.clientHeight),"
           "pricingTop:r.top,pricingBottom:r.bottom,heading:h?.textContent||'Local ruler fallback',"
           "visible:r.bottom>0&&r.top<innerHeight,bodyBackground:getComputedStyle(document.body).backgroundColor}})()";
}

bool linked(std::optional<double> leader, std::optional<double> follower)
{
    // The leader must be above 0, so two unscrolled pages both at 0 never count as linked. For
    // example, 0.400 and 0.404 pass, while 0.40 and 0.41 fail.
    return leader && follower && *leader > 0 && std::fabs(*leader - *follower) <= linkTolerance;
}

}
