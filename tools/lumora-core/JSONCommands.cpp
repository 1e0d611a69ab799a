/*
 * Reads one JSON text from standard input and writes it back through the project's own encoder,
 * compact by default or laid out with --pretty; bad input gives exit 1 and a message on stderr.
 */
#include "core/base/JSON.h"
#include "tools/lumora-core/Command.h"

#include <iostream>

namespace lumora::cli {

namespace {

int run(Context& c)
{
    auto sub = c.args.next();
    // Any subcommand other than "fmt", including none at all, is a usage error.
    if (sub != "fmt") {
        c.err << "usage: lumora-core json fmt [--pretty] < input.json\n";
        return ExitUsage;
    }
    bool pretty = c.args.flag("--pretty");
    if (int code = c.args.rejectRest(c.err))
        return code;
    auto value = JSON::decode(readAll(c.in));
    if (!value) {
        c.err << "lumora-core: invalid JSON: " << value.error().describe() << "\n";
        return ExitFailure;
    }
    c.out << value->encode({ .pretty = pretty }) << "\n";
    return ExitOK;
}

}

}

LUMORA_COMMAND_GROUP("json", "json fmt [--pretty]   read one JSON text on stdin, write it back in our encoding", lumora::cli::run)
