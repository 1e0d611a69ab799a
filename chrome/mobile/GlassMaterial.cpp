#include "chrome/mobile/GlassMaterial.h"

#include "chrome/kit/CairoGuard.h"
#include "chrome/kit/Path.h"

namespace lumora {

Color GlassMaterial::color(ColorScheme scheme)
{
    return Color::hex(scheme == ColorScheme::Dark ? "1E1E1E" : "F2F2F2");
}

void GlassMaterial::draw(const DrawContext& ctx, const Path& shape, double opacity) const
{
    fill(ctx.cr, shape, color(ctx.scheme).opacity(opacity));
}

}
