// lumora-session: the application's Library and board sessions without a window, with fake pane
// runtimes and a manual clock, driven by operations read as JSON lines from standard input. Each
// operation prints one line of JSON: the runtime calls it caused, the saves of the library, the
// board folder, the session's fields and board. For tests and for people inspecting the board
// workspace.

#include "app/workspace/Address.h"
#include "app/workspace/BoardFolder.h"
#include "app/workspace/Library.h"
#include "tools/common/Arguments.h"
#include "tools/common/CatalogueOptions.h"
#include "tools/lumora-session/Harness.h"

#include <charconv>
#include <iostream>
#include <string>

namespace {

// Printed to standard output for help, and to standard error after each usage error.
constexpr const char* usage = R"(usage: lumora-session (--boards DIR | --default-store) [--sessions N] [--catalogue FILE]
                      [--resources DIR] [--env K=V]...
       lumora-session normalize TEXT

Makes the library on the board folder DIR, or on the folder the application would choose for
the environment given by --env (only those values form the environment), and N board sessions
(default 1) with fake pane runtimes. Reads one operation a line from standard input, as JSON
{"op": NAME, "session": N, ...}, and prints one JSON line for each (see the operations in
tools/lumora-session/Harness.h). `normalize` prints the address the address field makes of TEXT.

Exit codes: 0 ok; 1 an operation failed, or the catalogue or board folder could not be had;
64 usage error.
)";

int usageError(const std::string& message)
{
    std::cerr << "lumora-session: " << message << "\n" << usage;
    // 64 is the usage-error exit code named in the usage text.
    return 64;
}

}

int main(int argc, char** argv)
{
    using namespace lumora;
    // Unsynced streams are faster; the loop flushes standard output after each line, so a driving
    // process sees each report as soon as it is written.
    std::ios::sync_with_stdio(false);
    std::vector<std::string> words(argv + 1, argv + argc);
    // Help and normalize are handled before argument parsing, so they take no other options.
    if (!words.empty() && (words[0] == "--help" || words[0] == "-h" || words[0] == "help")) {
        std::cout << usage;
        return 0;
    }
    if (!words.empty() && words[0] == "normalize") {
        if (words.size() != 2)
            return usageError("normalize takes one TEXT");
        std::cout << normalizedAddress(words[1]) << "\n";
        return 0;
    }

    cli::Arguments args(std::move(words), "lumora-session");
    auto boards = args.option("--boards");
    bool defaultStore = args.flag("--default-store");
    // Exactly one of the two is required; both or neither is a usage error.
    if (boards.has_value() == defaultStore)
        return usageError("give either --boards DIR or --default-store");
    int sessions = 1;
    if (auto count = args.option("--sessions")) {
        // from_chars must consume the whole text, so "2x" or " 2" fails, and the count must be
        // between 1 and 64.
        auto [end, error] = std::from_chars(count->data(), count->data() + count->size(), sessions);
        if (error != std::errc() || end != count->data() + count->size() || sessions < 1 || sessions > 64)
            return usageError("--sessions takes a number from 1 to 64");
    }
    ProcessEnvironment environment;
    // --env may repeat; each value splits at its first '=', so "A=b=c" sets A to "b=c", an empty
    // key is refused, and a later pair for the same key replaces an earlier one.
    while (auto pair = args.option("--env")) {
        std::size_t equals = pair->find('=');
        if (equals == std::string::npos || equals == 0)
            return usageError("--env takes K=V");
        environment[pair->substr(0, equals)] = pair->substr(equals + 1);
    }
    // The launch arguments the application would see: none that mark a test or QA run.
    const std::vector<std::string> arguments { "lumora" };

    cli::applyResourceOption(args);
    auto catalogueFile = args.option("--catalogue");
    // Any argument not taken above ends the run with the code rejectRest returns.
    if (int code = args.rejectRest(std::cerr))
        return code;

    std::filesystem::path folder;
    if (boards) {
        folder = *boards;
    } else {
        // The folder is chosen only from the --env values and the fixed arguments, not from this
        // process's own environment.
        auto chosen = boardFolder(environment, arguments);
        if (!chosen) {
            std::cerr << "lumora-session: no board folder: " << chosen.error().describe() << "\n";
            return 1;
        }
        folder = *chosen;
    }

    // The catalogue is passed to Library::create as a callable rather than loaded here; a failure
    // to read the file becomes its error value.
    auto catalogue = [&]() -> Expected<Catalogue, FileError> {
        if (!catalogueFile)
            return Catalogue::bundled();
        auto bytes = readFileBytes(*catalogueFile);
        if (!bytes)
            return Unexpected(bytes.error());
        return Catalogue::fromData(*bytes);
    };
    auto library = Library::create(BoardStore(folder), environment, arguments, catalogue);
    if (!library) {
        std::cerr << "lumora-session: " << CatalogueFailure::message << ": " << library.error().informativeText() << "\n";
        return 1;
    }

    fake::Harness harness(*library, sessions);
    // One start report per session comes before any input, showing the initial state and any calls
    // made while the sessions were created.
    for (int i = 0; i < sessions; ++i)
        std::cout << harness.report("start", i).encode() << "\n";
    std::cout.flush();

    bool failed = false;
    for (std::string line; std::getline(std::cin, line);) {
        // Blank lines, trimmed the way the address field trims, are skipped and print nothing.
        if (trimmedAddress(line).empty())
            continue;
        auto operation = JSON::decode(line);
        // A line that is not JSON gets an error line with no op or session, and no session is
        // touched.
        JSON out = operation ? harness.run(*operation) : JSON { { "error", "not JSON: " + operation.error().describe() } };
        // Any error line makes the exit code 1, but reading goes on to the end of input.
        failed = failed || out["error"].exists();
        std::cout << out.encode() << "\n";
        std::cout.flush();
    }
    return failed ? 1 : 0;
}
