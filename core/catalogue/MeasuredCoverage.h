#pragma once

// MeasuredCoverage: what the "What's measured" settings page lists — every browser profile of
// the catalogue whose chrome was measured, grouped by browser and the browser version it was
// measured with, each with its device, layout, orientation, runtime, navigation mode, the bar
// states that were measured and the provenance sentence of the pane it resolves to.
//
// A value computed once from a catalogue: sorting needs every row's summary, and the summary
// holds the provenance of the resolved profile, so computing it resolves every measured profile.
// Texts are compared with an ICU collator that reads digit runs as numbers (version 9 before
// version 10); rows that compare equal keep their catalogue order. Nothing here fails: a device
// or browser the catalogue does not hold gives empty names, a profile that does not resolve
// reads "Not yet verified".

#include "core/base/JSON.h"
#include "core/boards/Pane.h"
#include "core/catalogue/Catalogue.h"
#include "core/resolver/ResolvedPane.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

// One measured profile as the page shows it: three lines and the summary that labels the
// block for assistive technologies and orders it within its section.
struct CoverageRow {
    JSON profile;
    // Device name, " · ", browser name and measured-on browser version.
    std::string firstLine;
    // Layout, orientation and runtime, then the navigation mode when the profile names one.
    std::string secondLine;
    // The measured states and the provenance text.
    std::string thirdLine;
    std::string summary;

    bool operator==(const CoverageRow&) const = default;
};

struct CoverageSection {
    std::string title;
    std::vector<CoverageRow> rows;

    bool operator==(const CoverageSection&) const = default;
};

class MeasuredCoverage {
public:
    static constexpr std::string_view title = "What's measured";
    static constexpr std::string_view explanation
        = "Browser bar rectangles, paint and glyph identities are measured only for these configurations. System "
          "status glyphs and OS keyboard artwork remain approximate. Other selections are Not yet verified.";
    static constexpr std::string_view notVerified = "Not yet verified";

    // The page of a catalogue. `localeName` picks the collation ("en_US", "de_DE"); empty takes
    // ICU's default locale, which follows the process's environment.
    explicit MeasuredCoverage(const Catalogue& catalogue, std::string_view localeName = {});

    // "<count> scoped browser profiles · catalogue <version>".
    const std::string& summaryLine() const { return m_summaryLine; }
    const std::vector<CoverageSection>& sections() const { return m_sections; }
    std::size_t profileCount() const { return m_profileCount; }

    // MARK: Building blocks, each a function of the catalogue and one profile

    // The browser's name, a space and the measured-on browser version.
    static std::string sectionTitle(const Catalogue& catalogue, const JSON& profile);
    // The label of the profile's layout under its browser version; the capitalised layout id
    // when there is no such layout or it has no label.
    static std::string layoutLabel(const Catalogue& catalogue, const JSON& profile);
    // "Window" for laptops and desktops, else the capitalised orientation.
    static std::string orientationLabel(const Catalogue& catalogue, const JSON& profile);
    // "Single browser window", or "Expanded + collapsed" with " + keyboard" when the keyboard
    // geometry was measured.
    static std::string statesLabel(const Catalogue& catalogue, const JSON& profile);
    // The pane the profile describes, before resolution.
    static Pane profilePane(const JSON& profile);
    // That pane resolved at scroll offset 0; nothing when the resolver refuses it.
    static std::optional<ResolvedPane> resolvedProfile(const Catalogue& catalogue, const JSON& profile);
    // The provenance sentence of the resolved profile, or "Not yet verified".
    static std::string provenanceText(const Catalogue& catalogue, const JSON& profile);
    static CoverageRow row(const Catalogue& catalogue, const JSON& profile);

    // Every word's first letter upper case and the rest lower case; words are separated by
    // white space, which is kept as it is ("top" → "Top", "3-button" → "3-button").
    static std::string capitalised(std::string_view text);

private:
    std::string m_summaryLine;
    std::vector<CoverageSection> m_sections;
    std::size_t m_profileCount = 0;
};

}
