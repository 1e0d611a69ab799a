/*
 * Builds the JSON records of one pane from its Pane settings and, where given, a reading of its
 * runtime, and tests whether the pane shows the fixture page; nothing here reads a runtime itself.
 */
#include "app/evidence/EvidenceRecords.h"

namespace lumora::EvidenceRecords {

JSON paneEvidence(const Pane& pane, const PaneRuntimeReading& runtime)
{
    // Metrics that are not an object become {} and findings that are not an array become [], so
    // the record keeps its shape whatever the probe returned.
    return JSON {
        { "device", JSON(pane.deviceId) },
        { "browser", JSON(pane.browserId) },
        { "posture", JSON(pane.postureId) },
        { "orientation", JSON(pane.orientation) },
        { "keyboardOpen", JSON(pane.keyboardOpen) },
        { "shadeSafeAreas", JSON(pane.shadeSafeAreas) },
        { "toolbar", JSON(pane.toolbarState) },
        { "page", runtime.metrics.isObject() ? runtime.metrics : JSON::emptyObject() },
        { "findings", runtime.findings.isArray() ? runtime.findings : JSON(JSON::Array {}) },
    };
}

JSON failureRecord(const Pane& pane, const std::optional<PaneRuntimeReading>& runtime)
{
    // A runtime with no error also writes an empty string for "error", the same as a pane without
    // a runtime.
    return JSON {
        { "device", JSON(pane.deviceId) },
        { "url", JSON(pane.url) },
        { "metrics", runtime && runtime->metrics.isObject() ? runtime->metrics : JSON::emptyObject() },
        { "error", JSON(runtime ? runtime->error.value_or(std::string()) : std::string()) },
        { "currentURL", JSON(runtime ? runtime->currentURL : std::string()) },
    };
}

bool isFixturePaneReady(const std::optional<PaneRuntimeReading>& runtime, const std::string& url)
{
    // A loading pane is never ready, even if its last metrics match. "width" only has to be
    // present; its value is not checked.
    if (!runtime || runtime->loading)
        return false;
    const JSON& reported = runtime->metrics["url"];
    if (!reported.isString() || reported.string() != url)
        return false;
    return runtime->metrics.isObject() && runtime->metrics.object().contains("width");
}

}
