/*
 * Runs one pane through a Resolution in a fixed order: selection, profile choice, geometry and
 * keyboard, which can fail, then the steps that cannot. The assembled document goes to
 * presentation, and the first failing step's error is returned unchanged.
 */
#include "core/resolver/Resolver.h"

#include "core/resolver/Resolution.h"

namespace lumora {

Expected<ResolvedPane, ResolverError> Resolver::resolve(const Pane& pane, const Catalogue& catalogue, double scrollY)
{
    Resolution resolution(pane, catalogue, scrollY);
    if (auto step = resolution.select(); !step)
        return Unexpected(step.error());
    resolution.chooseProfiles();
    if (auto step = resolution.computeGeometry(); !step)
        return Unexpected(step.error());
    if (auto step = resolution.computeKeyboard(); !step)
        return Unexpected(step.error());
    resolution.certify();
    resolution.computeProvenance();
    resolution.finishViewports();
    resolution.computeBody();
    return presentation(resolution.document(), resolution.pane(), catalogue);
}

}
