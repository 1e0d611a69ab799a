// lumora-sidecar: the QC engine manager (Sidecar) without a window, on a real main loop, driven by
// timed steps and printing its published state as JSON lines, for tests and for people checking
// the data folder, the engine commands and their ends.

#include "app/sidecar/Sidecar.h"
#include "app/workspace/BoardSession.h"
#include "app/workspace/Library.h"
#include "app/common/ManualClock.h"
#include "app/workspace/SidecarBridge.h"
#include "core/base/FileError.h"
#include "tools/common/Arguments.h"
#include "tools/lumora-sidecar/Output.h"
#include "tools/lumora-sidecar/SidecarSteps.h"
#include "tools/lumora-session/FakeRuntime.h"

#include <glib-unix.h>
#include <glib.h>
#include <unistd.h>

#include <charconv>
#include <iostream>

namespace {

// The whole text is printed for help and after every usage error.
constexpr const char* usage = R"(usage: lumora-sidecar --data DIR [--qc-root DIR] [--provider PATH] [--boards DIR [--board N]]
                      [--services] [--timeout KIND=MS]... [--steps FILE] [--run MS]

Makes a Sidecar on the data folder DIR and runs its main loop. Without --data (only with
--boards) the data folder is the application's for that board folder and this environment.
  --qc-root DIR     the QC runtime root (default: LUMORA_QC_ROOT, else share/lumora/qc)
  --provider PATH   the provider program named in providers.json and started for simulator
                    maintenance (default: lumora-mac-providers beside this program)
  --boards DIR      a library on the board folder DIR and one board session showing board N
                    (an index, default 0), with fake pane runtimes
  --services        starts the services (simulator sweep, engine refresh, 2-second timer)
  --timeout KIND=MS replaces one time limit (list, install, cancel, remove, run, projects,
                    presets, mcp, announce)
  --steps FILE      a JSON array of steps {"after": ms, "do": operation, "args": {…}}
                    (tools/lumora-sidecar/SidecarSteps.h lists the operations)
  --run MS          keeps running MS milliseconds after the last step (default 0)

Prints one JSON line per event: "start", "published" (every field once, then every change, with
the milliseconds since the start; the token only as "[token]" and its length), "call" per step, "line", "statusText" and "completion"
for engine commands, "wait" per wait, and "done". SIGTERM and SIGINT end the run early; every
run ends with the Sidecar's shutdown.

Exit codes: 0 ok; 1 a wait ran out of time or a file could not be read; 64 usage error.
)";

// 64 is the usage-error exit code the help text lists. The message comes first, then the full
// usage.
int usageError(const std::string& message)
{
    std::cerr << "lumora-sidecar: " << message << "\n" << usage;
    return 64;
}

// Accepts a non-negative number that uses every character, such as "1500" or "2.5". "-1", "5ms"
// and "nan" give nullopt, the last because NaN fails value >= 0.
std::optional<double> milliseconds(const std::string& text)
{
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !(value >= 0))
        return std::nullopt;
    return value;
}

}

int main(int argc, char** argv)
{
    using namespace lumora;
    using namespace lumora::sidecartool;
    std::vector<std::string> words(argv + 1, argv + argc);
    // Help is recognised only as the first word.
    if (!words.empty() && (words[0] == "--help" || words[0] == "-h" || words[0] == "help")) {
        std::cout << usage;
        return 0;
    }
    cli::Arguments args(std::move(words), "lumora-sidecar");
    auto data = args.option("--data");
    auto qcRoot = args.option("--qc-root");
    auto provider = args.option("--provider");
    auto boards = args.option("--boards");
    auto board = args.option("--board");
    bool services = args.flag("--services");
    auto stepsFile = args.option("--steps");
    auto run = args.option("--run");
    Sidecar::Options options;
    // --timeout may repeat, and each occurrence is taken in turn until none is left. A missing
    // value, or one that override rejects, ends with a usage error.
    while (args.has("--timeout")) {
        auto assignment = args.option("--timeout");
        if (!assignment || !options.timeouts.override(*assignment))
            return usageError("--timeout takes KIND=MS");
    }
    // Anything not consumed above is refused here, and rejectRest's status becomes the exit code.
    if (int status = args.rejectRest(std::cerr))
        return status;
    if (!data && !boards)
        return usageError("--data DIR is required without --boards");
    if (board && !boards)
        return usageError("--board needs --boards");
    // Without --run the loop stops as soon as the last step finishes.
    std::optional<double> runFor = run ? milliseconds(*run) : std::optional<double>(0);
    if (!runFor)
        return usageError("--run takes milliseconds");
    std::size_t boardIndex = 0;
    if (board) {
        // The whole text must be a decimal index. An index past the library's boards is not an
        // error: it simply opens no board.
        auto [end, error] = std::from_chars(board->data(), board->data() + board->size(), boardIndex);
        if (error != std::errc() || end != board->data() + board->size())
            return usageError("--board takes an index");
    }

    // Without --steps the sequence is empty, so run finishes at once and only the --run delay
    // keeps the loop alive.
    JSON stepsDocument = JSON::Array {};
    if (stepsFile) {
        auto bytes = readFileBytes(*stepsFile);
        if (!bytes) {
            std::cerr << "lumora-sidecar: cannot read " << *stepsFile << ": " << bytes.error().describe() << "\n";
            return 1;
        }
        auto decoded = JSON::decode(*bytes);
        if (!decoded) {
            std::cerr << "lumora-sidecar: cannot read " << *stepsFile << ": " << decoded.error().describe() << "\n";
            return 1;
        }
        stepsDocument = *decoded;
    }

    // The board workspace, as the application has it.
    std::shared_ptr<Library> library;
    std::shared_ptr<BoardSession> session;
    std::shared_ptr<SidecarLibrary> sidecarLibrary;
    if (boards) {
        auto made = Library::create(BoardStore(std::filesystem::path(*boards)), processEnvironment(), processArguments());
        if (!made) {
            std::cerr << "lumora-sidecar: " << made.error().informativeText() << "\n";
            return 1;
        }
        library = *made;
        auto clock = std::make_shared<ManualClock>();
        // Panes use fake runtimes with their own call log, and one clock object serves as both of
        // the session's clock arguments.
        session = BoardSession::create(library, fake::FakeRuntime::factory(std::make_shared<fake::CallLog>(), 0), clock, clock);
        if (boardIndex < library->boards().size())
            session->open(library->boards()[boardIndex].id);
        // Without --boards, sidecarLibrary stays null and the Sidecar is made without a library.
        sidecarLibrary = std::make_shared<SidecarLibraryAdapter>(library);
    }

    if (data)
        options.folder = *data;
    if (qcRoot)
        options.runtimeRoot = *qcRoot;
    if (provider)
        options.providerProgram = *provider;
    options.startServices = services;
    // Fixes the origin of every later "ms" value just before the Sidecar exists, so its first
    // publications are measured from here.
    elapsedMilliseconds();
    auto sidecar = Sidecar::create(sidecarLibrary, std::move(options));

    print("start", JSON { { "folder", sidecar->folder().string() }, { "runtimeRoot", sidecar->runtimeRoot().string() },
        { "providerProgram", sidecar->providerProgram().string() }, { "pid", int(::getpid()) } });
    std::vector<sigc::connection> connections;
    // Each field prints its current value once and then again on every change. The connections are
    // kept so they can be cut at the very end.
    for (const Sidecar::Field& field : sidecar->fields()) {
        printField(field);
        connections.push_back(field.observe([&field] { printField(field); }));
    }

    SidecarSteps steps(sidecar);
    // library and session are captured by reference, and both locals outlive the main loop. An
    // index past the boards returns false, which openBoard reports as ok false.
    steps.setBoardOpener([&library, &session](std::size_t index) {
        if (!library || !session || index >= library->boards().size())
            return false;
        session->open(library->boards()[index].id);
        return true;
    });
    // A bad steps document is a usage error (64), not a read failure (1).
    if (auto loaded = steps.load(stepsDocument); !loaded)
        return usageError(loaded.error());

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    for (int signal : { SIGTERM, SIGINT }) {
        // Either signal quits the loop, and the source then removes itself, so the normal shutdown
        // below still runs.
        g_unix_signal_add(signal, [](gpointer loop) {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        }, loop);
    }
    MainContextTimer ending;
    // When the last step finishes, the loop gets runFor more milliseconds before it quits.
    steps.run([&] {
        ending.start(*runFor, [loop] { g_main_loop_quit(loop); });
    });
    g_main_loop_run(loop);
    // Runs once the loop has ended, whether through the steps or through a signal, and before the
    // final status is printed.
    sidecar->shutdown();
    // Only a wait that ran out of time makes the status 1, because read failures return before the
    // loop.
    int status = steps.waitFailed() ? 1 : 0;
    print("done", JSON { { "status", status } });
    for (auto& connection : connections)
        connection.disconnect();
    g_main_loop_unref(loop);
    return status;
}
