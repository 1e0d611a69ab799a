/*
 * Builds a catalogue with one device, posture, browser, version and layout from JSON members a
 * test can replace before use, then resolves panes against it. catalogue() nests the posture into
 * the device, and the layout into the version and the version into the browser. It then adds the
 * current profiles and nativeProfiles, so each call sees the latest edits. profile() and pane()
 * build a viewport profile and a pane that name those same ids. resolve() and refuse() each record
 * one gtest expectation and return a fallback when the outcome is the other one.
 */
#pragma once

// A one-device, one-browser catalogue whose records tests change piece by piece, so that each
// resolver rule can be shown on the smallest document that exercises it.

#include "core/resolver/Resolver.h"

#include "tests/core/CatalogueFixture.h"

#include <gtest/gtest.h>

namespace lumora::test {

struct MiniCatalogue {
    JSON device = parseJSON(R"({"id":"phone","name":"Phone","os":"ios","family":"phone","osVersions":["17"]})");
    // Only the portrait safe area is given. The layout's status heights name "safeArea.top" as
    // text rather than a number.
    JSON posture = parseJSON(R"({"id":"p","screen":{"w":393,"h":852,"dpr":3},
        "safeArea":{"portrait":{"top":59,"right":0,"bottom":34,"left":0}}})");
    JSON browser = parseJSON(R"({"id":"mob","name":"Mobile","platform":"ios","engine":"webkit"})");
    JSON version = parseJSON(R"({"id":"1","osVersions":["17"]})");
    // The collapsed state drops the 50 px bottom toolbar and keeps the status bar.
    JSON layout = parseJSON(R"({"id":"l","portrait":{
        "expanded":{"top":[{"kind":"status","height":"safeArea.top"}],"bottom":[{"kind":"toolbar","height":50}]},
        "collapsed":{"top":[{"kind":"status","height":"safeArea.top"}],"bottom":[]}}})");
    // Both lists start empty, and tests push entries into them before calling catalogue(). For
    // example, they push profile() results into profiles.
    JSON::Array profiles;
    JSON::Array nativeProfiles;

    // A profile for this device, posture, browser, version and layout in portrait on OS 17.
    static JSON profile(std::string_view members = {})
    {
        std::string text = R"({"device":"phone","posture":"p","orientation":"portrait","osVersions":["17"],"browser":"mob","version":"1","layout":"l")";
        // members is spliced in after a comma, so it must be bare key/value pairs without braces.
        // For example, "\"x\":1" yields ...,"layout":"l","x":1}.
        if (!members.empty())
            text += "," + std::string(members);
        return parseJSON(text + "}");
    }

    Catalogue catalogue() const
    {
        // The catalogue is rebuilt from the members on every call, which is why a test can change
        // device or layout after construction.
        JSON fullDevice = device.with("postures", JSON::array({ posture }));
        JSON fullBrowser = browser.with("versions", JSON::array({ version.with("layouts", JSON::array({ layout })) }));
        return catalogueFrom(JSON { { "schemaVersion", 1 }, { "devices", JSON::array({ fullDevice }) },
            { "browsers", JSON::array({ fullBrowser }) }, { "viewportProfiles", JSON(profiles) },
            { "nativeSafeAreaProfiles", JSON(nativeProfiles) } });
    }

    static Pane pane(const char* orientation = "portrait")
    {
        Pane pane("phone", "p", "17", "mob", "1", "l");
        pane.orientation = orientation;
        return pane;
    }

    // The resolved document; fails the test when resolution fails.
    JSON resolve(const Pane& input, double scrollY = 0) const
    {
        auto resolved = Resolver::resolve(input, catalogue(), scrollY);
        EXPECT_TRUE(resolved) << (resolved ? "" : resolved.error().toJSON().encode());
        // On failure a default JSON is returned, so the test continues after the failed
        // expectation.
        return resolved ? resolved->raw : JSON();
    }
    ResolverError refuse(const Pane& input) const
    {
        auto resolved = Resolver::resolve(input, catalogue(), 0);
        EXPECT_FALSE(resolved);
        // An unexpected success yields a default-constructed ResolverError, so callers reading its
        // reason still get a value.
        return resolved ? ResolverError() : resolved.error();
    }
};

// Copies each entry of the document's "warnings" array as a string, keeping the document's order.
inline std::vector<std::string> warningsOf(const JSON& document)
{
    std::vector<std::string> result;
    for (auto& warning : document["warnings"].array())
        result.push_back(warning.string());
    return result;
}

}
