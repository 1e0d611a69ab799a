// lumora-core pane new | decode.
#include "core/Pane.h"
#include "tools/lumora-core/Command.h"

#include <ostream>

namespace lumora::cli {

namespace {

int paneNew(Context& c)
{
    auto device = c.args.option("--device");
    auto posture = c.args.option("--posture");
    auto os = c.args.option("--os");
    auto browser = c.args.option("--browser");
    auto version = c.args.option("--version");
    auto layout = c.args.option("--layout");
    if (int code = c.args.rejectRest(c.err))
        return code;
    if (!device) {
        c.err << "usage: lumora-core pane new --device D [--posture P] [--os V] [--browser B] [--version V] [--layout L]\n";
        return ExitUsage;
    }
    Pane pane(*device, posture.value_or("default"), os.value_or("27"), browser.value_or("safari-ios"),
        version.value_or("27"), layout.value_or("compact"));
    c.out << pane.encode().value().encode() << "\n";
    return ExitOK;
}

int paneDecode(Context& c)
{
    if (int code = c.args.rejectRest(c.err))
        return code;
    auto value = JSON::decode(readAll(c.in));
    if (!value) {
        c.err << "lumora-core: invalid JSON: " << value.error().describe() << "\n";
        return ExitFailure;
    }
    auto pane = Pane::decode(*value);
    if (!pane) {
        c.err << "lumora-core: not a pane: " << pane.error().describe() << "\n";
        return ExitFailure;
    }
    c.out << pane->encode().value().encode() << "\n";
    return ExitOK;
}

int run(Context& c)
{
    auto sub = c.args.next();
    if (sub == "new")
        return paneNew(c);
    if (sub == "decode")
        return paneDecode(c);
    c.err << "usage: lumora-core pane new --device D [...] | pane decode < pane.json\n";
    return ExitUsage;
}

}

}

LUMORA_COMMAND_GROUP("pane",
    "pane new --device D [--posture P] [--os V] [--browser B] [--version V] [--layout L]   a new pane as JSON\n"
    "pane decode < pane.json   read a pane, write it back (exit 1 naming the first bad member)",
    lumora::cli::run)
