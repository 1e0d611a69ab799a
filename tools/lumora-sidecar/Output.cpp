/*
 * Each event becomes one JSON line flushed to standard output at once. printField stamps every
 * published field with the run's elapsed milliseconds and replaces the token's value with a marker
 * and its character count.
 */
#include "tools/lumora-sidecar/Output.h"

#include "core/base/Characters.h"
#include "tools/lumora-sidecar/SidecarSteps.h"

#include <cstdio>

namespace lumora::sidecartool {

void print(std::string_view event, JSON fields)
{
    // With escapeSlashes off, paths are printed with their slashes as written.
    std::string line = fields.with("event", event).encode({ .escapeSlashes = false });
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

void printField(const Sidecar::Field& field)
{
    JSON value = field.value();
    if (field.name == "token") {
        print("published", JSON { { "name", field.name }, { "value", "[token]" }, { "length", characterCount(value.string()) },
            { "ms", elapsedMilliseconds() } });
        return;
    }
    print("published", JSON { { "name", field.name }, { "value", value }, { "ms", elapsedMilliseconds() } });
}

}
