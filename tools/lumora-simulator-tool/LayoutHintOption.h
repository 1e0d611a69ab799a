#pragma once

// The --hint option of the commands that check screenshots: a layout hint as JSON,
// {"tablet": BOOL, "screen": {"width": PT, "height": PT}, "statusColumn": {"x", "y", "width",
// "height"}} (statusColumn optional, normalized).

#include "tools/lumora-simulator-tool/Command.h"

#include "providers/verification/NativeCaptureVerificationChecks.h"

#include <optional>

namespace lumora::simcli {

// The --hint option read as a layout hint (removed from the arguments); nothing when it is
// absent. `code` is set to a usage error, with a message, when it is malformed.
std::optional<NativeCaptureVerification::LayoutHint> hintOption(Context& c, int& code);

}
