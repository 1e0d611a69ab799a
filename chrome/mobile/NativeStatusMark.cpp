/*
 * Builds the pixel-run tables of the three marks, caches them in a static map on first lookup, and
 * scales a mark's runs into rectangles of a target rect. runsOf flattens rows into [x, row,
 * length] triples in row order, then segment order. signal and battery generate their rows from
 * short tables, while wifi lists each row.
 */
#include "chrome/mobile/NativeStatusMark.h"

#include <map>

namespace lumora {

namespace {

using Run = std::array<double, 3>;

// Row y: a list of (x, length) pairs.
struct Row {
    double y;
    std::vector<std::pair<double, double>> segments;
};

std::vector<Run> runsOf(const std::vector<Row>& rows)
{
    std::vector<Run> runs;
    for (const Row& row : rows) {
        for (auto [x, length] : row.segments)
            runs.push_back({ x, row.y, length });
    }
    return runs;
}

NativeStatusMark::Geometry signal()
{
    // One round dot, 10 pixels across; the mark is four of them at a pitch of 16 pixels.
    const std::pair<double, double> dot[] = {
        { 2, 5 }, { 3, 3 }, { 4, 3 }, { 5, 2 }, { 6, 2 }, { 7, 2 }, { 8, 2 }, { 9, 3 }, { 10, 3 }, { 11, 5 },
    };
    std::vector<Row> rows;
    for (auto [y, x] : dot) {
        // length = 14 − 2x centres every row on x 7: row 2 with x 5 covers 5 to 9. The copies at
        // +16, +32 and +48 make four identical dots.
        double length = 14 - 2 * x;
        rows.push_back({ y, { { x, length }, { x + 16, length }, { x + 32, length }, { x + 48, length } } });
    }
    // The last dot's widest row ends at 48 + 12 = 60, inside the table width of 62.
    return { 62, 14, runsOf(rows) };
}

NativeStatusMark::Geometry wifi()
{
    // Rows run top to bottom as y and its (x, length) segments; a y that is not listed holds no
    // pixels.
    const std::vector<Row> rows = {
        { 2, { { 23, 13 } } },
        { 3, { { 19, 22 } } },
        { 4, { { 16, 28 } } },
        { 5, { { 13, 33 } } },
        { 6, { { 11, 37 } } },
        { 7, { { 10, 40 } } },
        { 8, { { 8, 43 } } },
        { 9, { { 7, 46 } } },
        { 10, { { 5, 21 }, { 34, 20 } } },
        { 11, { { 4, 17 }, { 39, 16 } } },
        { 12, { { 3, 15 }, { 41, 15 } } },
        { 13, { { 3, 13 }, { 44, 13 } } },
        { 14, { { 2, 12 }, { 46, 11 } } },
        { 15, { { 2, 10 }, { 47, 10 } } },
        { 16, { { 2, 9 }, { 26, 8 }, { 48, 9 } } },
        { 17, { { 3, 7 }, { 21, 17 }, { 50, 6 } } },
        { 18, { { 4, 4 }, { 19, 21 }, { 51, 5 } } },
        { 19, { { 17, 25 } } },
        { 20, { { 15, 29 } } },
        { 21, { { 14, 31 } } },
        { 22, { { 13, 34 } } },
        { 23, { { 12, 35 } } },
        { 24, { { 12, 16 }, { 31, 16 } } },
        { 25, { { 12, 12 }, { 35, 12 } } },
        { 26, { { 12, 10 }, { 38, 9 } } },
        { 27, { { 13, 7 }, { 39, 8 } } },
        { 28, { { 14, 5 }, { 41, 5 } } },
        // Row 29 is the gap between the lower arc and the dot.
        { 30, { { 28, 3 } } },
        { 31, { { 25, 9 } } },
        { 32, { { 23, 13 } } },
        { 33, { { 22, 15 } } },
        { 34, { { 22, 16 } } },
        { 35, { { 21, 17 } } },
        { 36, { { 22, 16 } } },
        { 37, { { 23, 14 } } },
        { 38, { { 24, 12 } } },
        { 39, { { 25, 10 } } },
        { 40, { { 26, 8 } } },
        { 41, { { 27, 5 } } },
    };
    return { 59, 44, runsOf(rows) };
}

NativeStatusMark::Geometry battery()
{
    // The body narrows towards its rounded top and bottom; rows 14 to 28 also hold the cap.
    const std::pair<double, double> rounded[] = {
        { 10, 59 }, { 8, 63 }, { 6, 67 }, { 5, 69 }, { 4, 71 }, { 4, 71 }, { 3, 73 }, { 3, 73 },
    };
    const double cap[] = { 3, 4, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 5, 4, 3 };
    std::vector<Row> rows;
    for (int i = 0; i < 8; ++i)
        rows.push_back({ double(2 + i), { rounded[i] } });
    for (int y = 10; y <= 32; ++y) {
        // Rows 10 to 32 hold the full body span, x 2 to 77.
        Row row { double(y), { { 2, 75 } } };
        if (y >= 14 && y <= 28)
            row.segments.push_back({ 79, cap[y - 14] });
        rows.push_back(row);
    }
    for (int i = 7; i >= 0; --i)
        rows.push_back({ double(40 - i), { rounded[i] } });
    return { 87, 43, runsOf(rows) };
}

}

const std::vector<std::string_view>& NativeStatusMark::names()
{
    static const std::vector<std::string_view> all = { "signal", "wifi", "battery" };
    return all;
}

const NativeStatusMark::Geometry* NativeStatusMark::geometry(std::string_view name)
{
    static const std::map<std::string_view, Geometry> table = {
        { "signal", signal() },
        { "wifi", wifi() },
        { "battery", battery() },
    };
    auto it = table.find(name);
    // The pointer refers into the static map and stays valid for the rest of the process.
    return it == table.end() ? nullptr : &it->second;
}

Path NativeStatusMark::path(const Rect& rect) const
{
    const Geometry* g = geometry(name);
    if (!g)
        return {};
    double sx = rect.width / g->width;
    double sy = rect.height / g->height;
    Path p;
    for (const Run& run : g->runs)
        p.addRect({ rect.x + run[0] * sx, rect.y + run[1] * sy, run[2] * sx, sy });
    return p;
}

}
