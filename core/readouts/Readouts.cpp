/*
 * Assembles the numbered readout list for one pane by comparing the page's probe metrics with the
 * resolved pane it should match. items builds the rows in a fixed order. Each measured row goes
 * through readoutRow, which collects the metric values, and then measuredBlock, which formats them
 * and compares them with the expected values within 0.01. Notes come from small helpers that
 * describe WebKitGTK limits; layoutNote reuses toolbarCollapseReadout. Every method is const and
 * reads only the members set by the constructor.
 */
#include "core/readouts/Readouts.h"

#include "core/linking/PageMetrics.h"
#include "core/readouts/PaneReadouts.h"
#include "core/resolver/ScreenOrientation.h"

#include <charconv>
#include <cmath>

namespace lumora {

namespace {

// Shown in place of a measured value whose metric has not arrived yet.
constexpr std::string_view waiting = "Waiting…";
constexpr std::string_view times = " × ";

ReadoutItem textItem(int number, std::string text)
{
    ReadoutItem item;
    item.item = number;
    item.text = std::move(text);
    return item;
}

ReadoutItem lineItem(int number, std::string label, MeasuredBlock block, std::optional<std::string> note)
{
    ReadoutItem item;
    item.item = number;
    item.label = std::move(label);
    item.measured = std::move(block.measured);
    item.expected = std::move(block.expected);
    item.differs = block.differs;
    item.note = std::move(note);
    return item;
}

// The tolerance is inclusive: a difference of exactly 0.01 still counts as near.
bool near(double a, double b, double tolerance)
{
    return std::abs(a - b) <= tolerance;
}

}

Readouts::Readouts(JSON metrics, Pane pane, ResolvedPane resolved, std::optional<double> layoutWidth,
    ReadoutNumberFormat format)
    : m_metrics(std::move(metrics))
    , m_pane(std::move(pane))
    , m_resolved(std::move(resolved))
    , m_layoutWidth(layoutWidth)
    , m_format(std::move(format))
{
}

std::vector<ReadoutItem> Readouts::items() const
{
    std::vector<ReadoutItem> items;
    // Only this device id gets two extra lines, and both carry item number 1.
    if (m_pane.deviceId == "pixel-9") {
        Dimensions screen = m_resolved.screen();
        items.push_back(textItem(1, "Device screen: " + joined({ screen.w, screen.h }) + "."));
        items.push_back(textItem(1,
            "Android Emulator density and browser CSS rounding can differ from the device preset. "
            "The page viewport below excludes browser bars."));
    }

    Viewport current = m_resolved.current(), layout = m_resolved.layout(), visual = m_resolved.visual();
    // innerWidth and innerHeight are whole numbers, so the expected size is rounded: 390×844.5
    // expects 390×845.
    items.push_back(readoutRow(2, "innerWidth × innerHeight", { "width", "height" },
        { std::round(current.w), std::round(current.h) }, fractionalViewportNote(), std::nullopt));
    items.push_back(readoutRow(3, "layout viewport", { "clientWidth", "clientHeight" }, { layout.w, layout.h }, layoutNote(),
        desktopScrollbarWidth()));
    // The keys are used exactly as named; an open keyboard adds the not-settable note.
    items.push_back(readoutRow(4, "visualViewport", { "visualWidth", "visual" }, { visual.w, visual.h },
        m_pane.keyboardOpen ? std::optional<std::string>("not settable on WebKitGTK") : std::nullopt, visualScrollbarWidth()));
    // The four units take items 5 to 8 in this order, and the safe-area row follows as item 9.
    int number = 5;
    for (std::string_view unit : { "vh", "svh", "lvh", "dvh" })
        items.push_back(readoutRow(number++, "100" + std::string(unit), { unit }, { m_resolved.cssUnit(unit) },
            cssUnitNote(unit), std::nullopt));
    items.push_back(safeAreaRow());
    // The page's ratio is the host display's, so this line mostly shows how far that is from
    // the device's.
    items.push_back(readoutRow(10, "devicePixelRatio", { "dpr" }, { m_resolved.raw["screen"]["dpr"].number() },
        "host display", std::nullopt));

    ScreenOrientation orientation = screenOrientation(m_resolved);
    // Twelve bytes hold any int angle, including its sign.
    char angle[12];
    auto angleEnd = std::to_chars(angle, angle + sizeof angle, orientation.angle).ptr;
    items.push_back(textItem(11,
        "screen.orientation: " + orientation.type + " · " + std::string(angle, angleEnd) + "° · emulated per pane"));
    items.push_back(colorSchemeRow());

    // A layout width that is absent or not finite is shown as "—".
    std::string width = m_layoutWidth && std::isfinite(*m_layoutWidth) ? readoutNumber(*m_layoutWidth) : "—";
    items.push_back(textItem(13, "viewport meta: applied by Lumora (layout width " + width + ")"));
    const JSON& ua = m_metrics["ua"];
    // A ua metric that is not a string shows the waiting text.
    items.push_back(textItem(14, "UA: " + (ua.isString() ? ua.string() : std::string(waiting))));
    return items;
}

std::optional<double> Readouts::desktopScrollbarWidth() const
{
    // Only browsers whose id contains "desktop" can report a scroll bar.
    if (m_pane.browserId.find("desktop") == std::string::npos)
        return std::nullopt;
    auto width = metricNumber(m_metrics, "width");
    auto clientWidth = metricNumber(m_metrics, "clientWidth");
    auto scrollbar = metricNumber(m_metrics, "scrollbarWidth");
    if (!width || !clientWidth || !scrollbar || !(*scrollbar > 0))
        return std::nullopt;
    double layoutWidth = m_resolved.layout().w;
    // The scroll bar counts only if both widths agree with the layout width. With layout 1280,
    // width 1280, clientWidth 1265 and scrollbarWidth 15, it returns 15.
    if (!(std::abs(*width - layoutWidth) < 0.01) || !(std::abs(*clientWidth + *scrollbar - layoutWidth) < 0.01))
        return std::nullopt;
    return scrollbar;
}

std::optional<double> Readouts::visualScrollbarWidth() const
{
    auto scrollbar = desktopScrollbarWidth();
    auto visualWidth = metricNumber(m_metrics, "visualWidth");
    // The same check is applied to the visual viewport: visualWidth plus the scroll bar must equal
    // the expected visual width.
    if (!scrollbar || !visualWidth || !(std::abs(*visualWidth + *scrollbar - m_resolved.visual().w) < 0.01))
        return std::nullopt;
    return scrollbar;
}

std::optional<std::string> Readouts::cssUnitNote(std::string_view unit) const
{
    auto measured = metricNumber(m_metrics, unit);
    // A missing metric, or one within 0.01 of the expected value, gives no note.
    if (!measured || near(*measured, m_resolved.cssUnit(unit), 0.01))
        return std::nullopt;
    // With the toolbars expanded the large viewport is taller than the page; WebKitGTK sizes
    // these units from the page it has.
    if ((unit == "vh" || unit == "lvh") && m_resolved.large().h > m_resolved.current().h)
        return "not settable while expanded on WebKitGTK";
    return "WebKitGTK CSS viewport differs from the native measurement";
}

MeasuredBlock Readouts::measuredBlock(const std::vector<double>& values, const std::vector<double>& expected,
    std::optional<double> scrollbarWidth) const
{
    MeasuredBlock block;
    // With no values the row shows waiting text but still lists the expected values, and it is
    // marked differing whenever something is expected.
    if (values.empty()) {
        block.measured = waiting;
    } else {
        block.measured = readoutNumber(values.front());
        if (scrollbarWidth)
            block.measured += " (scroll bar " + readoutNumber(*scrollbarWidth) + ")";
        for (std::size_t i = 1; i < values.size(); ++i)
            block.measured += std::string(times) + readoutNumber(values[i]);
    }
    block.expected = expectedLine(expected);

    // Fewer values than expected means the row differs. The scroll bar is added back to the first
    // value, so clientWidth 1265 plus 15 matches an expected 1280.
    block.differs = values.size() != expected.size();
    for (std::size_t i = 0; !block.differs && i < values.size(); ++i) {
        double value = values[i] + (i == 0 && scrollbarWidth ? *scrollbarWidth : 0);
        block.differs = !near(value, expected[i], 0.01);
    }
    return block;
}

std::string Readouts::expectedLine(const std::vector<double>& expected) const
{
    return "Expected " + joined(expected);
}

ReadoutItem Readouts::readoutRow(int item, std::string label, std::initializer_list<std::string_view> keys,
    const std::vector<double>& expected, std::optional<std::string> note, std::optional<double> scrollbarWidth) const
{
    // Absent values are skipped, so a line can show fewer values than it has keys.
    std::vector<double> values;
    // When a key is missing, the value count falls short of the expected count, so measuredBlock
    // marks the row as differing.
    for (std::string_view key : keys) {
        if (auto value = metricNumber(m_metrics, key))
            values.push_back(*value);
    }
    return lineItem(item, std::move(label), measuredBlock(values, expected, scrollbarWidth), std::move(note));
}

ReadoutItem Readouts::safeAreaRow() const
{
    std::vector<double> values;
    // Follows the same rule as seenInsets in PaneReadouts: a single bad element empties the list.
    for (auto& element : m_metrics["safe"].array()) {
        if (!element.isNumber() || !std::isfinite(element.number())) {
            values.clear(); // only a whole list of numbers counts
            break;
        }
        values.push_back(element.number());
    }
    Insets expected = m_resolved.safeArea();
    return lineItem(9, "env(safe-area-inset-*) · T / R / B / L",
        measuredBlock(values, { expected.top, expected.right, expected.bottom, expected.left }, std::nullopt),
        "not settable on WebKitGTK");
}

ReadoutItem Readouts::colorSchemeRow() const
{
    const JSON& dark = m_metrics["dark"];
    std::string scheme = dark.isBool() && dark.boolean() ? "dark" : "light";
    // The scheme is "dark" only for a boolean true metric. A pane theme of "system" never counts
    // as differing.
    bool differs = scheme != m_pane.theme && m_pane.theme != "system";
    ReadoutItem item = textItem(12, scheme);
    item.label = "prefers-color-scheme";
    item.differs = differs;
    return item;
}

std::optional<std::string> Readouts::fractionalViewportNote() const
{
    double height = m_resolved.current().h;
    auto measured = metricNumber(m_metrics, "height");
    // No note when the expected height is whole, or when the page measured its rounded value.
    // Expected 844.67 with a measured 844 gives the note; a measured 845 does not.
    if (height == std::round(height) || !measured || near(*measured, std::round(height), 0.01))
        return std::nullopt;
    return "fractional viewport rounded down by WebKitGTK";
}

std::optional<std::string> Readouts::layoutNote() const
{
    // The toolbar-collapse explanation takes priority over the plain clientHeight mismatch note.
    if (toolbarCollapseReadout(m_resolved, m_metrics))
        return "WebKitGTK cannot keep the expanded layout viewport while growing innerHeight and the visual viewport "
               "with the measured CSS viewport units. Toolbar-collapse parity is unsupported in this preview.";
    auto clientHeight = metricNumber(m_metrics, "clientHeight");
    if (clientHeight && !near(*clientHeight, m_resolved.layout().h, 0.01))
        return "not settable on WebKitGTK; layout size already applied";
    return std::nullopt;
}

// Values are joined with " × ", so {390, 844} becomes "390 × 844" in the chosen locale.
std::string Readouts::joined(const std::vector<double>& values) const
{
    std::string text;
    for (double value : values) {
        if (!text.empty())
            text += times;
        text += readoutNumber(value);
    }
    return text;
}

}
