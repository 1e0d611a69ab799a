#pragma once

// What lumora-sidecar prints: one JSON object a line on standard output (sorted keys, "event"
// naming it), written at once. The agent token is never printed: the field "token" shows as
// "[token]" with its length. Every other value is printed as the Sidecar holds it, so that a
// test sees whether the Sidecar itself kept the token out.

#include "app/sidecar/Sidecar.h"
#include "core/base/JSON.h"

#include <string_view>

namespace lumora::sidecartool {

void print(std::string_view event, JSON fields);

// {"event": "published", "name": …, "value": …} for one field of the Sidecar.
void printField(const Sidecar::Field& field);

}
