#pragma once

// In-process drawing of chrome views for tests: shipped panes resolved against the bundled
// catalogue, documents changed member by member, and a recorder of what a view drew.

#include "chrome/kit/DrawContext.h"
#include "chrome/kit/ItemRecorder.h"
#include "core/catalogue/Catalogue.h"
#include "core/resolver/Resolver.h"
#include "tests/chrome/Raster.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

namespace lumora {

inline void PrintTo(const Rect& r, std::ostream* out)
{
    *out << "{" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << "}";
}

}

namespace lumora::test {

inline const Catalogue& shippedCatalogue()
{
    static const Catalogue catalogue = [] {
        auto loaded = Catalogue::sharedBundled();
        if (!loaded) {
            std::fprintf(stderr, "the bundled catalogue did not load: %s\n", loaded.error().describe().c_str());
            std::abort();
        }
        return *loaded;
    }();
    return catalogue;
}

// The default pane of a shipped device, changed by `edit`.
inline Pane shippedPane(const std::string& device, const std::function<void(Pane&)>& edit = {})
{
    Pane pane = shippedCatalogue().defaultPane(device);
    pane.deviceId = device;
    if (edit)
        edit(pane);
    return pane;
}

inline ResolvedPane resolve(const Pane& pane)
{
    auto resolved = Resolver::resolve(pane, shippedCatalogue());
    if (!resolved) {
        ADD_FAILURE() << "the resolver refused " << pane.deviceId << ": " << resolved.error().code;
        return ResolvedPane(JSON::emptyObject(), "", "", JSON());
    }
    return *resolved;
}

// A copy whose document has `overlay` merged into it (objects merged, other values replaced).
inline ResolvedPane withDocument(const ResolvedPane& resolved, const JSON& overlay)
{
    ResolvedPane copy = resolved;
    copy.raw = resolved.raw.merged(overlay);
    return copy;
}

inline JSON parse(const std::string& text)
{
    auto value = JSON::decode(text);
    if (!value)
        ADD_FAILURE() << "bad JSON in a test: " << value.error().describe();
    return value ? *value : JSON();
}

// What a view drew: the items it recorded and whether the context stayed usable.
struct Recording {
    std::vector<DrawnItem> items;
    bool healthy = false;
    Surface surface;

    std::vector<DrawnItem> named(const std::string& name) const
    {
        std::vector<DrawnItem> found;
        for (const auto& item : items) {
            if (item.name == name)
                found.push_back(item);
        }
        return found;
    }
    std::optional<DrawnItem> first(const std::string& name) const
    {
        auto found = named(name);
        return found.empty() ? std::nullopt : std::optional(found.front());
    }
};

// Runs `draw` on a transparent ARGB surface of `width` × `height` CSS pixels at scale 1.
inline Recording record(int width, int height, const std::function<void(const DrawContext&)>& draw,
    ColorScheme scheme = ColorScheme::Light)
{
    Recording recording;
    recording.surface = makeSurface(width, height, CAIRO_FORMAT_ARGB32);
    cairo_t* cr = cairo_create(recording.surface.get());
    ItemRecorder recorder(cr);
    draw(DrawContext { cr, scheme, &recorder });
    recording.healthy = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_flush(recording.surface.get());
    recording.items = recorder.items();
    return recording;
}

}
