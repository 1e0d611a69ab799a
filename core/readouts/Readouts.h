#pragma once

// Readouts: the live page metrics of one pane set beside what its resolved catalogue geometry
// predicts, line by line, with every mismatch marked "differs" and the mismatches this preview
// cannot avoid explained in a note. The inspector's readout section draws these items; the view
// only lays them out.
//
// A value computed afresh from its inputs: the page's last probe metrics (a JSON object read
// through PageMetrics.h; a missing or mistyped value is absent), the pane, the resolved pane
// (the inspector passes the one adapted to the live page), the runtime's layout width and the
// number format. Nothing here fails: absent metrics read "Waiting…" against their expectation.

#include "core/base/JSON.h"
#include "core/boards/Pane.h"
#include "core/readouts/ReadoutNumberFormat.h"
#include "core/resolver/ResolvedPane.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

// One item of the readout section, numbered in display order:
//   1 the Android density sample (pixel-9 only; two items, each a `text`),
//   2 innerWidth × innerHeight, 3 layout viewport, 4 visualViewport, 5–8 100vh, 100svh,
//   100lvh, 100dvh (readout lines: `label`, `measured`, `expected`, `differs`, `note`),
//   9 the safe-area block (the same members), 10 devicePixelRatio (a readout line),
//   11 the orientation line, 12 the colour-scheme line (`label`, `text`, `differs`),
//   13 the viewport-meta line, 14 the user-agent line (each a `text`).
struct ReadoutItem {
    int item = 0;
    std::optional<std::string> label;
    std::optional<std::string> measured;
    // The expectation line, "Expected " and the expected values.
    std::optional<std::string> expected;
    bool differs = false;
    std::optional<std::string> note;
    std::optional<std::string> text;

    bool operator==(const ReadoutItem&) const = default;
};

// The measured text, the expectation line and whether they differ.
struct MeasuredBlock {
    std::string measured;
    std::string expected;
    bool differs = false;

    bool operator==(const MeasuredBlock&) const = default;
};

class Readouts {
public:
    Readouts(JSON metrics, Pane pane, ResolvedPane resolved, std::optional<double> layoutWidth,
        ReadoutNumberFormat format = ReadoutNumberFormat::process());

    // Every item, in display order.
    std::vector<ReadoutItem> items() const;

    // MARK: Building blocks

    std::string readoutNumber(double value) const { return m_format.format(value); }
    // The width of a classic scroll bar that a desktop page's layout viewport lost: present
    // when the page's width is the layout width and its client width plus the scroll bar's
    // makes it up again.
    std::optional<double> desktopScrollbarWidth() const;
    // The same width, when it also explains the visual viewport's width.
    std::optional<double> visualScrollbarWidth() const;
    // Why a measured viewport unit ("vh", "svh", "lvh", "dvh") misses its prediction, if it does.
    std::optional<std::string> cssUnitNote(std::string_view unit) const;
    // The measured values against the expected ones; a scroll-bar width is shown beside the
    // first value and added to it before comparing. Values further apart than 0.01, or a
    // different number of values, differ.
    MeasuredBlock measuredBlock(const std::vector<double>& values, const std::vector<double>& expected,
        std::optional<double> scrollbarWidth) const;
    std::string expectedLine(const std::vector<double>& expected) const;

private:
    ReadoutItem readoutRow(int item, std::string label, std::initializer_list<std::string_view> keys,
        const std::vector<double>& expected, std::optional<std::string> note, std::optional<double> scrollbarWidth) const;
    ReadoutItem safeAreaRow() const;
    ReadoutItem colorSchemeRow() const;
    std::optional<std::string> fractionalViewportNote() const;
    std::optional<std::string> layoutNote() const;
    std::string joined(const std::vector<double>& values) const;

    JSON m_metrics;
    Pane m_pane;
    ResolvedPane m_resolved;
    std::optional<double> m_layoutWidth;
    ReadoutNumberFormat m_format;
};

}
