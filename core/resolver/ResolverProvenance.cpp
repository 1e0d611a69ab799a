// How far the resolved values are verified: the provenance summary, the user agent and its
// client hints.
#include "core/resolver/Resolution.h"

#include <algorithm>

namespace lumora {

namespace {

int rank(const JSON& record)
{
    const std::string& kind = record["kind"].string();
    if (kind == "measured")
        return 4;
    if (kind == "doc")
        return 3;
    if (kind == "app-1.3")
        return 2;
    if (kind == "seed")
        return 1;
    return 0;
}

JSON seedRecord(std::string_view note)
{
    return JSON { { "kind", "seed" }, { "confidence", "seed" }, { "note", note } };
}

// The lowest-ranked record; ties keep the earlier one. The seed record stands in for none.
JSON weakest(const std::vector<JSON>& records)
{
    if (records.empty())
        return seedRecord("No provenance supplied.");
    const JSON* result = &records.front();
    for (auto& record : records) {
        if (rank(record) < rank(*result))
            result = &record;
    }
    return *result;
}

JSON objectOrEmpty(const JSON& value)
{
    return value.isObject() ? value : JSON::emptyObject();
}

// Marks a source as not verifying this state, keeping what it was made from under `layout`.
JSON seeded(const JSON& source, std::string_view note, const JSON& previous)
{
    return objectOrEmpty(source).with("kind", "seed").with("confidence", "seed").with("note", note).with("layout", previous);
}

}

void Resolution::computeProvenance()
{
    // 1. The records the document layers, and the weakest of them.
    std::vector<JSON> components;
    for (const JSON* record : { &m_device, &m_version, &m_layout, &m_posture }) {
        if ((*record)["source"].exists())
            components.push_back((*record)["source"]);
    }
    bool verified = std::all_of(components.begin(), components.end(), [](const JSON& c) {
        const std::string& kind = c["kind"].string();
        return kind == "measured" || kind == "doc";
    });

    // 2. Where the chrome geometry comes from. Keyboard bars are only certified by a keyboard
    // measurement taken in this very toolbar state without overrides.
    JSON chromeSource = m_profile["geometrySource"].exists() ? m_profile["geometrySource"]
        : m_layout["source"].exists()                         ? m_layout["source"]
                                                              : m_version["source"];
    if (m_pane.keyboardOpen) {
        const JSON& keyboardSource = m_profile["keyboardGeometrySource"];
        if (!m_keyboardUnmeasured && keyboardSource.exists() && observedKeyboardToolbar() == m_toolbarState
            && !m_pane.keyboardHeightOverride && !m_pane.interactiveWidget) {
            chromeSource = keyboardSource;
        } else if (chromeSource["kind"].string() == "measured") {
            chromeSource = JSON { { "kind", "seed" }, { "confidence", "seed" },
                { "note", "Keyboard chrome artwork is not modelled; measured normal-toolbar geometry does not certify this state." },
                { "layout", chromeSource } };
        }
    }

    // 3. The device's own values.
    std::vector<JSON> deviceRecords;
    for (const JSON* record : { &m_device["source"], &m_posture["source"] }) {
        if (record->exists())
            deviceRecords.push_back(*record);
    }
    JSON deviceSource = weakest(deviceRecords);

    // 4. The viewport values: the profile's own measurement when this state is certified.
    JSON viewportSource = objectOrEmpty(weakest({ deviceSource, chromeSource }));
    bool profileChosen = m_profile.exists();
    if (m_fullCertification && m_keyboardAgreement && m_fitAgreement && m_noOverride)
        viewportSource = objectOrEmpty(m_profile["source"]);
    else if (profileChosen)
        viewportSource = seeded(viewportSource, "The full viewport/safe-area value group is not measured for this state or override.",
            m_profile["source"]);

    // 5. The safe area values.
    JSON safeAreaSource;
    if (!m_fromNative)
        safeAreaSource = m_profile["safeAreaSourceByState"][m_stateKey];
    else if (m_fitAgreement)
        safeAreaSource = m_nativeProfile["source"];
    else
        safeAreaSource = JSON { { "kind", "seed" }, { "confidence", "seed" },
            { "note", "Explicit viewport-fit=auto changes the native cover-mode env() exposure." },
            { "layout", m_nativeProfile["source"] } };
    if (safeAreaSource["kind"].string() == "seed") {
        viewportSource = objectOrEmpty(viewportSource)
                             .with("kind", "seed")
                             .with("confidence", "seed")
                             .with("note",
                                 "State safe-area mapping is inferred from the retained behaviour sample; viewport frame values "
                                 "retain their own measurement.")
                             .with("safeArea", safeAreaSource);
    }

    // 7. Fidelity notes, first occurrence of each.
    JSON::Array notes;
    for (const JSON* list : { &deviceSource["fidelityNotes"], &m_posture["source"]["fidelityNotes"], &m_version["fidelityNotes"],
             &m_layout["source"]["fidelityNotes"] }) {
        for (auto& note : list->array()) {
            if (std::find(notes.begin(), notes.end(), note) == notes.end())
                notes.push_back(note);
        }
    }

    // 6. The summary: the weakest component's members, then the computed ones.
    JSON source = components.empty() ? JSON::emptyObject() : objectOrEmpty(weakest(components));
    if (safeAreaSource.exists())
        source = source.with("safeArea", safeAreaSource);
    source = source.with("components", JSON(JSON::Array(components.begin(), components.end())))
                 .with("verified", verified)
                 .with("viewport", viewportSource)
                 .with("chrome", chromeSource)
                 .with("device", deviceSource);
    if (profileChosen)
        source = source.with("chromeGeometry", chromeSource);
    if (!notes.empty())
        source = source.with("fidelityNotes", JSON(std::move(notes)));
    if (m_layout["source"]["copiedFrom"].exists())
        source = source.with("copiedFrom", m_layout["source"]["copiedFrom"]);
    if (m_device["display"]["source"].exists())
        source = source.with("deviceDisplay", m_device["display"]["source"]);
    const JSON& homeIndicatorSource = m_chromeGeometry[m_toolbarState]["homeIndicatorSource"];
    if (homeIndicatorSource.exists())
        source = source.with("homeIndicator", homeIndicatorSource);
    m_source = source;

    // 8. A component that is neither measured nor documented (seed, app-1.3, or of no known
    // kind at all) leaves the pane unverified.
    if (!verified)
        warn("Not yet verified: one or more device/chrome values are seed or app-1.3.");

    // 9. The profile's caveat.
    if (profileChosen) {
        if (m_profile["warning"].exists())
            warn(m_profile["warning"].string());
        else
            warn("Viewport measured on " + m_profile["source"]["browserVersion"].string() + " / "
                + m_profile["source"]["device"].string() + "; individual chrome sizes and bar split may remain inferred.");
    }

    // 10. The user agent.
    const std::string& os = m_device["os"].string();
    const JSON& ua = m_profile["ua"].exists() ? m_profile["ua"]
        : m_posture["ua"].exists()            ? m_posture["ua"]
        : m_version["uaByOs"][os].exists()    ? m_version["uaByOs"][os]
                                              : m_version["ua"];
    m_ua = ua.string();
    if (m_ua.empty())
        warn("Exact user agent not verified.");

    // 11. Client hints: a profile that names them (even as null) decides.
    if (m_profile.object().contains("uaCH")) {
        if (m_profile["uaCH"].exists())
            m_uaCH = m_profile["uaCH"];
    } else if (m_version["uaCHByOs"][os].exists()) {
        m_uaCH = m_version["uaCHByOs"][os];
    } else if (m_version["uaCH"].exists()) {
        m_uaCH = m_version["uaCH"];
    }
}

}
