#include "core/Resolver.h"

#include "core/Resolution.h"

namespace lumora {

Expected<ResolvedPane, ResolverError> Resolver::resolve(const Pane& pane, const Catalogue& catalogue, double scrollY)
{
    Resolution resolution(pane, catalogue, scrollY);
    if (auto selected = resolution.select(); !selected)
        return Unexpected(selected.error());
    resolution.chooseProfiles();
    return presentation(resolution.document(), resolution.pane(), catalogue);
}

}
