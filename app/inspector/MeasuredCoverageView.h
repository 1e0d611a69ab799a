#pragma once

// MeasuredCoverageView: the "What's measured" tab of the settings window. A fixed 560 × 600
// page: its title, the count of measured browser profiles and the catalogue version, a sentence
// on what measured means, and a scrolling list of the profiles grouped by browser and measured
// browser version (MeasuredCoverage, computed once when the view is made). The list is one flat
// model of section titles and rows, and its widgets are made as rows scroll into view. It only
// reads the catalogue.

#include "core/catalogue/Catalogue.h"
#include "core/catalogue/MeasuredCoverage.h"

#include <gtkmm/box.h>

#include <optional>
#include <string>
#include <vector>

namespace lumora {

class MeasuredCoverageView final : public Gtk::Box {
public:
    static constexpr int width = 560;
    static constexpr int height = 600;

    explicit MeasuredCoverageView(const Catalogue& catalogue);

    const MeasuredCoverage& coverage() const { return m_coverage; }

    // One entry of the flat list: a section title, or a row of a section.
    struct Entry {
        const CoverageSection* section = nullptr;
        const CoverageRow* row = nullptr; // null for a title
    };
    const std::vector<Entry>& entries() const { return m_entries; }
    // The position in `entries` that a list item's widget shows now, for tools that read the
    // list as it scrolls.
    static std::optional<std::size_t> shownEntry(GtkWidget* itemWidget);

private:
    MeasuredCoverage m_coverage;
    std::vector<Entry> m_entries;
};

}
