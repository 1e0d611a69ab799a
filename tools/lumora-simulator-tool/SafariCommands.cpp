// Safari inside a simulator as a render job prepares it: `prepare` runs Pelliq's test through
// xcodebuild, `reference` makes or copies this runtime's error-page reference. Both work in an
// existing folder and leave their files there, as a job does in its own folder; neither takes
// the provider lock.

#include "tools/lumora-simulator-tool/Command.h"
#include "tools/lumora-simulator-tool/LayoutHintOption.h"
#include "tools/lumora-simulator-tool/ToolAnswers.h"

#include "providers/safari/ErrorPageReference.h"
#include "providers/safari/SafariPreparation.h"

#include <filesystem>

namespace lumora::simcli {

namespace {

namespace provider = IOSSimulatorProvider;

// The --dir option: an existing folder, made absolute.
std::optional<std::filesystem::path> folderOption(Context& c, int& code)
{
    // A missing --dir and a path that is not a folder get the same usage message.
    auto dir = c.args.option("--dir");
    // The error_code overload keeps a filesystem error from throwing; such a path simply counts as
    // not a folder.
    std::error_code error;
    if (!dir || !std::filesystem::is_directory(*dir, error)) {
        code = fail(c.err, "--dir must name an existing folder", ExitUsage);
        return std::nullopt;
    }
    // A relative path is made absolute against the current working directory, so later tools
    // receive a full path.
    return std::filesystem::absolute(*dir);
}

int prepareTool(Context& c)
{
    // Both options are removed before next() is called, so their values are never taken for the
    // UDID.
    auto orientation = c.args.option("--orientation");
    // `code` is only written when folderOption fails.
    int code = ExitOK;
    auto folder = folderOption(c, code);
    if (!folder)
        return code;
    auto udid = c.args.next();
    if (!udid)
        return fail(c.err, "prepare needs UDID --dir FOLDER [--orientation O]", ExitUsage);
    if (int rest = c.args.rejectRest(c.err))
        return rest;
    provider::JobDependencies dependencies = provider::defaultJobDependencies();
    // With --orientation, the orient member runs instead of prepare. Both are members of
    // `dependencies` and receive it again as their last argument.
    auto prepared = orientation ? dependencies.orient(*udid, *orientation, *folder, dependencies)
                                : dependencies.prepare(*udid, *folder, dependencies);
    if (!prepared)
        return printProviderError(c, prepared.error());
    printAnswer(c, JSON { { "prepared", true } });
    return ExitOK;
}

int referenceTool(Context& c)
{
    int code = ExitOK;
    // An absent --hint is not an error: `hint` is then empty while `code` stays ExitOK, so the
    // check is on `code`.
    auto hint = hintOption(c, code);
    if (code != ExitOK)
        return code;
    auto folder = folderOption(c, code);
    if (!folder)
        return code;
    auto udid = c.args.next();
    auto key = c.args.next();
    // Only KEY is checked, since it can only exist after the UDID.
    if (!key)
        return fail(c.err, "reference needs UDID KEY --dir FOLDER [--hint JSON]", ExitUsage);
    if (int rest = c.args.rejectRest(c.err))
        return rest;
    provider::JobDependencies dependencies = provider::defaultJobDependencies();
    // The hint is placed on the dependencies before the call, so that reference can see it.
    dependencies.layoutHint = hint;
    auto reference = dependencies.reference(*udid, *key, *folder, dependencies);
    if (!reference)
        return printProviderError(c, reference.error());
    // The path is composed here from the key: KEY "abc" gives FOLDER/safari-error-ios-abc.png.
    // "bytes" is the size of the data reference returned.
    printAnswer(c, JSON { { "bytes", static_cast<double>(reference->size()) },
                         { "reference", (*folder / ("safari-error-ios-" + *key + ".png")).string() } });
    return ExitOK;
}

}

LUMORA_SIMULATOR_COMMAND("prepare",
    "prepare UDID --dir FOLDER [--orientation O]  run Pelliq's test in the simulator through xcodebuild: {\"prepared\":true}",
    prepareTool)
LUMORA_SIMULATOR_COMMAND("reference",
    "reference UDID KEY --dir FOLDER [--hint JSON]  this runtime's error-page reference, shipped or captured: {\"bytes\",\"reference\"}",
    referenceTool)

}
