/*
 * Maps a resolved pane to the orientation type and angle its page sees. The decision uses the
 * selection's orientation, device, posture and browser id, together with the platform and the
 * device name. Tablets are decided first, then portrait, then the opened dual-screen phone, then
 * desktop browser ids; any other landscape pane falls back to 90°.
 */
#include "core/resolver/ScreenOrientation.h"

namespace lumora {

ScreenOrientation screenOrientation(const ResolvedPane& resolved)
{
    const JSON& selection = resolved.selection();
    const std::string& orientation = selection["orientation"].string();
    const bool tablet = resolved.behaviour()["platform"].string() == "ipados"
        || resolved.deviceName.starts_with("iPad");
    if (tablet)
        return orientation == "portrait" ? ScreenOrientation { "portrait-primary", 90 }
                                         : ScreenOrientation { "landscape-primary", 0 };
    if (orientation == "portrait")
        return { "portrait-primary", 0 };
    // This is reached only in landscape, and it comes ahead of the desktop-browser test.
    if (selection["device"].string() == "iphone-duo" && selection["posture"].string() != "closed")
        return { "landscape-secondary", 270 };
    if (selection["browser"].string().find("desktop") != std::string::npos)
        return { "landscape-primary", 0 };
    return { "landscape-primary", 90 };
}

}
