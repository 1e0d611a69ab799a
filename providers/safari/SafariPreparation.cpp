/*
 * Makes Safari ready on a given simulator by running a bundled XCTest test-run file through
 * xcodebuild. `prepareSafari` reads the bundled test-run property list and passes it through
 * `testRunCopy`, which puts the orientation into each test entry's environment and, through
 * `replacingTestRoot`, swaps the root placeholder for the bundled test products folder. It writes
 * that copy into the job's directory and runs `preparationArguments` against the simulator's UDID.
 * A run that times out is tried once more.
 */
#include "providers/safari/SafariPreparation.h"

#include "providers/simulator/SimulatorCommandRunner.h"

#include "core/base/AtomicFile.h"
#include "core/base/FileError.h"
#include "core/base/ResourceBundle.h"
#include "core/base/UUID.h"

namespace lumora::IOSSimulatorProvider {

namespace {

// The search resumes after the inserted text, so a replacement that contains `from` is not
// rescanned. Example: replacing "a" with "aa" in "a" gives "aa", not an endless loop.
std::string replacedAll(std::string text, std::string_view from, std::string_view to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// `variables` (a dictionary of texts, or anything else, which counts as empty) with the
// orientation set.
PropertyList withOrientation(const PropertyList* variables, const std::string& orientation)
{
    // A missing or non-dictionary value starts from an empty dictionary; other variables in a
    // dictionary are kept, and `orientationVariable` is set or overwritten.
    PropertyList base = variables && variables->isDictionary() ? *variables : PropertyList::dictionary();
    return base.with(orientationVariable, PropertyList::string(orientation));
}

}

std::optional<std::filesystem::path> shippedTestRun()
{
    return ResourceBundle::application().find("Pelliq", "xctestrun", "Pelliq");
}

std::optional<std::filesystem::path> shippedTestProducts()
{
    // Made absolute and lexically normal, so the root written into the test-run copy carries no
    // "." or ".." parts.
    const std::optional<std::filesystem::path> root = ResourceBundle::application().root();
    if (!root)
        return std::nullopt;
    return std::filesystem::absolute(*root / "Pelliq" / "TestProducts").lexically_normal();
}

PropertyList replacingTestRoot(const PropertyList& value, const std::filesystem::path& testRoot)
{
    // Walks the whole tree, replacing the placeholder in every string. Dictionary keys and values
    // of other kinds are left unchanged.
    switch (value.kind()) {
    case PropertyList::Kind::String:
        return PropertyList::string(replacedAll(value.text(), testRootPlaceholder, testRoot.string()));
    case PropertyList::Kind::Array: {
        PropertyList::Array elements;
        elements.reserve(value.elements().size());
        for (const PropertyList& element : value.elements())
            elements.push_back(replacingTestRoot(element, testRoot));
        return PropertyList::array(std::move(elements));
    }
    case PropertyList::Kind::Dictionary: {
        PropertyList::Dictionary members;
        members.reserve(value.members().size());
        for (const auto& [key, member] : value.members())
            members.emplace_back(key, replacingTestRoot(member, testRoot));
        return PropertyList::dictionary(std::move(members));
    }
    default:
        return value;
    }
}

PropertyList testRunCopy(const PropertyList& testRun, const std::optional<std::string>& orientation,
    const std::filesystem::path& testRoot)
{
    PropertyList copy = testRun;
    // Without an orientation only the root placeholder is replaced. With one, the metadata entry
    // and any non-dictionary entry are copied unchanged, and every other entry gets the
    // orientation in both of its environment dictionaries.
    if (orientation) {
        PropertyList::Dictionary members;
        for (const auto& [key, entry] : testRun.members()) {
            if (key == "__xctestrun_metadata__" || !entry.isDictionary()) {
                members.emplace_back(key, entry);
                continue;
            }
            PropertyList edited = entry.with("EnvironmentVariables", withOrientation(entry.find("EnvironmentVariables"), *orientation))
                                      .with("TestingEnvironmentVariables",
                                          withOrientation(entry.find("TestingEnvironmentVariables"), *orientation));
            members.emplace_back(key, std::move(edited));
        }
        copy = PropertyList::dictionary(std::move(members));
    }
    // The replacement runs after the orientation is added, so it also covers the newly set
    // variables.
    return replacingTestRoot(copy, testRoot);
}

std::vector<std::string> preparationArguments(const std::filesystem::path& testRunCopy, const std::string& udid,
    const std::filesystem::path& resultBundle)
{
    // The test's own timeouts are turned off, which leaves the timeout given to `runChecked` as
    // the limit on the run.
    return {
        "xcodebuild",
        "test-without-building",
        "-xctestrun",
        testRunCopy.string(),
        "-destination",
        "platform=iOS Simulator,id=" + udid,
        "-parallel-testing-enabled",
        "NO",
        "-test-timeouts-enabled",
        "NO",
        "-collect-test-diagnostics",
        "never",
        "-jobs",
        "6",
        "-resultBundlePath",
        resultBundle.string(),
        "COMPILER_INDEX_STORE_ENABLE=NO",
    };
}

Expected<void, ProviderError> prepareSafari(const std::string& udid, const std::optional<std::string>& orientation,
    const std::filesystem::path& directory, const JobDependencies& dependencies)
{
    auto shipped = shippedTestRun();
    auto testRoot = shippedTestProducts();
    // Either resource missing gives the same runner-missing error, before any file is read.
    if (!shipped || !testRoot)
        return Unexpected(ProviderError(SimulatorProviderError { std::string(runnerMissingMessage) }));
    auto bytes = readFileBytes(*shipped);
    if (!bytes)
        return Unexpected(ProviderError(bytes.error()));
    auto testRun = PropertyList::parse(*bytes);
    // A parse failure is reported as a corrupt-file error carrying the parser's message.
    if (!testRun)
        return Unexpected(ProviderError(FileError::file(FileError::corruptFile, testRun.error().message)));
    if (!testRun->isDictionary())
        return Unexpected(ProviderError(SimulatorProviderError { "Bundled native Safari preparation runner is not a test-run file" }));

    // A random name, so repeated preparations in one directory never overwrite each other's copy.
    const std::filesystem::path copyPath = directory / ("native-prepare-" + UUID::random().string() + ".xctestrun");
    if (auto written = writeFileAtomically(copyPath, testRunCopy(*testRun, orientation, *testRoot).xml(), 0600); !written)
        return Unexpected(ProviderError(written.error()));

    // A lambda, so each call makes a new random bundle path.
    auto resultBundle = [&] { return directory / ("native-safari-prepare-" + UUID::random().string() + ".xcresult"); };
    auto ran = runChecked(preparationArguments(copyPath, udid, resultBundle()), dependencies, false, preparationTimeout);
    // A run that timed out gets one more, with a bundle of its own: xcodebuild refuses to write
    // into an existing one.
    if (!ran && ran.error().isTimeout())
        ran = runChecked(preparationArguments(copyPath, udid, resultBundle()), dependencies, false, preparationTimeout);
    // An error other than a timeout is returned without a second try, and so is a second failure
    // of any kind.
    if (!ran)
        return Unexpected(ran.error());
    return {};
}

}
