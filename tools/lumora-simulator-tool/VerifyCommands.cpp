// Commands over the page preflight and the screenshot checks: preflight, verify, verify-page,
// is-reference and pixels-match. Each answers with one JSON line (sorted keys); a refused page or
// screenshot is {"error": {"code", "isTimeout", "message"}} with exit status 1, as the render job
// would report it.
//
// A layout hint is given as JSON: {"tablet": BOOL, "screen": {"width": PT, "height": PT},
// "statusColumn": {"x", "y", "width", "height"}} (statusColumn optional, normalized).

#include "tools/lumora-simulator-tool/Command.h"
#include "tools/lumora-simulator-tool/LayoutHintOption.h"
#include "tools/lumora-simulator-tool/ToolAnswers.h"

#include "core/base/JSON.h"
#include "providers/preflight/NativePagePreflight.h"
#include "providers/verification/NativeCaptureVerificationChecks.h"

#include <cmath>
#include <ostream>

namespace lumora::simcli {

namespace {

namespace NCV = NativeCaptureVerification;

// A refused screenshot or a failed recognition, as the render job's failure record would carry
// it.
int printError(Context& c, const std::string& message)
{
    // Wraps the text as a SimulatorProviderError, so refused screenshots and failed recognitions
    // leave through the same error answer as fetch failures.
    return printProviderError(c, SimulatorProviderError { message });
}

// Gives back a rect only when value is an object and each of x, y, width and height is a finite
// number. An infinite or NaN field, or one that is not a number, makes the whole result nullopt,
// so a half-filled rect never comes back.
std::optional<NCV::Rect> rectFrom(const JSON& value)
{
    if (!value.isObject())
        return std::nullopt;
    NCV::Rect r;
    // fields[i] is filled from names[i], so the two arrays must keep the same order.
    double* fields[] = { &r.x, &r.y, &r.width, &r.height };
    const char* names[] = { "x", "y", "width", "height" };
    for (int i = 0; i < 4; ++i) {
        const JSON& field = value[names[i]];
        if (!field.isNumber() || !std::isfinite(field.number()))
            return std::nullopt;
        *fields[i] = field.number();
    }
    return r;
}

// Builds {"status", "words"} with the words in the page's own order. Both preflight and
// verify-page answer with it, so they report a page the same way.
JSON pageJSON(const NativePagePreflight::Page& page)
{
    JSON::Array words;
    for (const std::string& word : page.words)
        words.push_back(word);
    return JSON { { "status", page.status }, { "words", JSON(std::move(words)) } };
}

int preflightCommand(Context& c)
{
    auto url = c.args.next();
    if (!url)
        return fail(c.err, "preflight needs URL", ExitUsage);
    // Any word left after the URL is a usage error. next skips words beginning with "--", so in
    // "preflight --x URL" the URL is taken and then --x is refused.
    if (int code = c.args.rejectRest(c.err))
        return code;
    auto page = NativePagePreflight::fetch(*url);
    if (!page)
        return printProviderError(c, page.error());
    printAnswer(c, pageJSON(*page));
    return ExitOK;
}

int verifyCommand(Context& c)
{
    // Options are read before the positional PNG, because next would otherwise take an option's
    // value, such as the URL after --url, as the path.
    auto url = c.args.option("--url");
    auto referencePath = c.args.option("--reference");
    int code = ExitOK;
    // Failure comes back through code rather than the result, because nullopt also means that no
    // --hint was given.
    auto hint = hintOption(c, code);
    if (code != ExitOK)
        return code;
    auto path = c.args.next();
    if (!path || !url)
        return fail(c.err, "verify needs PNG --url URL [--reference PNG] [--hint JSON]", ExitUsage);
    if (int rest = c.args.rejectRest(c.err))
        return rest;
    auto screenshot = readFile(*path, c.err);
    if (!screenshot)
        return ExitFailure;
    std::optional<std::string> reference;
    if (referencePath) {
        reference = readFile(*referencePath, c.err);
        if (!reference)
            return ExitFailure;
    }
    // Without --reference, verify receives nullopt rather than an empty view.
    auto evidence = NCV::verify(*screenshot, *url, reference ? std::optional<std::string_view>(*reference) : std::nullopt, hint);
    if (!evidence)
        return printError(c, evidence.error().describe());
    // Only the evidence's host and note are reported.
    printAnswer(c, JSON { { "host", evidence->host }, { "note", evidence->note } });
    return ExitOK;
}

int verifyPageCommand(Context& c)
{
    auto url = c.args.option("--url");
    auto referencePath = c.args.option("--reference");
    int code = ExitOK;
    auto hint = hintOption(c, code);
    if (code != ExitOK)
        return code;
    auto path = c.args.next();
    // Unlike verify, verify-page requires a reference.
    if (!path || !url || !referencePath)
        return fail(c.err, "verify-page needs PNG --url URL --reference PNG [--hint JSON]", ExitUsage);
    if (int rest = c.args.rejectRest(c.err))
        return rest;
    auto screenshot = readFile(*path, c.err);
    // The reference is read only after the screenshot was read, so a missing screenshot yields one
    // error line instead of two.
    auto reference = screenshot ? readFile(*referencePath, c.err) : std::nullopt;
    if (!screenshot || !reference)
        return ExitFailure;
    // The page is fetched only after both files were read, so a file error is reported without any
    // fetch.
    auto page = NativePagePreflight::fetch(*url);
    if (!page)
        return printProviderError(c, page.error());
    auto verified = NCV::verifyPage(*screenshot, *page, *reference, hint);
    if (!verified)
        return printError(c, verified.error().describe());
    // Any failure returns before this line, so "verified" is only ever true.
    printAnswer(c, pageJSON(*page).with("verified", true));
    return ExitOK;
}

int isReferenceCommand(Context& c)
{
    int code = ExitOK;
    auto hint = hintOption(c, code);
    if (code != ExitOK)
        return code;
    auto path = c.args.next();
    if (!path)
        return fail(c.err, "is-reference needs PNG [--hint JSON]", ExitUsage);
    if (int rest = c.args.rejectRest(c.err))
        return rest;
    auto image = readFile(*path, c.err);
    if (!image)
        return ExitFailure;
    // A false answer is still a success that exits OK. Only a failed recognition becomes an error
    // answer.
    auto reference = NCV::isErrorPageReference(*image, hint);
    if (!reference)
        return printError(c, reference.error().describe());
    printAnswer(c, JSON { { "reference", *reference } });
    return ExitOK;
}

int pixelsMatchCommand(Context& c)
{
    // Both files are positional, and the first word taken is the first file.
    auto first = c.args.next();
    auto second = c.args.next();
    if (!first || !second)
        return fail(c.err, "pixels-match needs two PNG files", ExitUsage);
    if (int rest = c.args.rejectRest(c.err))
        return rest;
    auto a = readFile(*first, c.err);
    // The second file is read only when the first was, matching verify-page.
    auto b = a ? readFile(*second, c.err) : std::nullopt;
    if (!a || !b)
        return ExitFailure;
    auto same = NCV::pagePixelsMatch(*a, *b);
    if (!same)
        return printError(c, same.error().errorDescription());
    printAnswer(c, JSON { { "match", *same } });
    return ExitOK;
}

}

// With no --hint, returns nullopt and leaves code as it was. The checks run in order: the object
// itself, tablet (boolean if present), numeric screen width and height, then statusColumn. The
// first one that fails sets code through fail to ExitUsage and returns nullopt. For example,
// {"screen":{"width":390,"height":844}} gives tablet false and no statusColumn.
std::optional<NCV::LayoutHint> hintOption(Context& c, int& code)
{
    auto text = c.args.option("--hint");
    if (!text)
        return std::nullopt;
    auto json = JSON::decode(*text);
    const char* problem = nullptr;
    NCV::LayoutHint hint;
    if (!json || !json->isObject()) {
        problem = "--hint must be a JSON object";
    } else if ((*json)["tablet"].exists() && !(*json)["tablet"].isBool()) {
        problem = "--hint: tablet must be true or false";
    } else if (!(*json)["screen"]["width"].isNumber() || !(*json)["screen"]["height"].isNumber()) {
        problem = "--hint needs screen {\"width\", \"height\"} in points";
    } else {
        // A missing tablet means false.
        hint.tablet = (*json)["tablet"].exists() && (*json)["tablet"].boolean();
        hint.screenWidth = (*json)["screen"]["width"].number();
        hint.screenHeight = (*json)["screen"]["height"].number();
        if ((*json)["statusColumn"].exists()) {
            // A statusColumn that is present but malformed is refused, not ignored.
            hint.statusColumn = rectFrom((*json)["statusColumn"]);
            if (!hint.statusColumn)
                problem = "--hint: statusColumn must be {\"x\", \"y\", \"width\", \"height\"}";
        }
    }
    if (problem) {
        code = fail(c.err, problem, ExitUsage);
        return std::nullopt;
    }
    return hint;
}

}


LUMORA_SIMULATOR_COMMAND("preflight",
    "preflight URL  fetch the page as the render job does: {\"status\",\"words\"} (words sorted)",
    lumora::simcli::preflightCommand)
LUMORA_SIMULATOR_COMMAND("verify",
    "verify PNG --url URL [--reference PNG] [--hint JSON]  prove the screenshot shows Safari on the URL's host: {\"host\",\"note\"}",
    lumora::simcli::verifyCommand)
LUMORA_SIMULATOR_COMMAND("verify-page",
    "verify-page PNG --url URL --reference PNG [--hint JSON]  fetch the page, then prove the screenshot shows its words and not the error page",
    lumora::simcli::verifyPageCommand)
LUMORA_SIMULATOR_COMMAND("is-reference",
    "is-reference PNG [--hint JSON]  {\"reference\":BOOL}: whether the image is Safari's error page for 127.0.0.1",
    lumora::simcli::isReferenceCommand)
LUMORA_SIMULATOR_COMMAND("pixels-match",
    "pixels-match PNG PNG  {\"match\":BOOL}: whether the two page areas are the same picture",
    lumora::simcli::pixelsMatchCommand)
