/*
 * Runs one named command from a registry that registerCommand fills. main removes the global
 * --stats and --resources words, picks the command by the first remaining word and hands the rest
 * over as Arguments. Commands take their words through option, flag and next, then call rejectRest
 * to refuse any word left over. readFile and fail give every command the same way to read a file
 * and to report a usage error.
 */
#include "tools/lumora-simulator-tool/Command.h"

#include "core/base/ResourceBundle.h"

#include <algorithm>
#include <filesystem>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>

#include <sys/resource.h>

namespace lumora::simcli {

namespace {

// A function-local static, so a registration that runs from another file's static initialiser
// finds the map already built, whatever order the files initialise in. The keys are views into
// command.name, so each name must stay alive for the whole run, as a string literal does.
std::map<std::string_view, Command>& commands()
{
    static std::map<std::string_view, Command> all;
    return all;
}

void printHelp(std::ostream& out)
{
    out << "usage: lumora-simulator-tool COMMAND [ARGS]\n\n"
           "The simulator side of the real-Safari provider, for tests and inspection.\n"
           "Exit codes: 0 ok, 1 file, screenshot or tool failure, 64 usage error.\n"
           "--stats with any command: {\"peakResidentKiB\":N} on standard error at exit.\n"
           "--resources DIR with any command: the application's resources from DIR instead of share/lumora.\n\ncommands:\n";
    // The map keeps names sorted, so help lists the commands alphabetically. A usage text that
    // spans several lines has each of its lines indented.
    for (auto& [name, command] : commands()) {
        std::istringstream lines { std::string(command.usage) };
        for (std::string line; std::getline(lines, line);)
            out << "  " << line << "\n";
    }
}

}

void registerCommand(const Command& command)
{
    // Registering a name a second time replaces the earlier command.
    commands()[command.name] = command;
}

std::optional<std::string> Arguments::next()
{
    // Takes the first word that does not begin with "--", or is exactly "--", and removes it. The
    // value after an option counts as such a word: with ["--url", "u", "a.png"] this returns "u".
    // That is why commands read their options before they call next.
    auto it = std::find_if(m_words.begin(), m_words.end(), [](const std::string& w) { return w.rfind("--", 0) != 0 || w == "--"; });
    if (it == m_words.end())
        return std::nullopt;
    std::string word = *it;
    m_words.erase(it);
    return word;
}

// Removes only the first exact match, so a repeated flag leaves its other copies for rejectRest to
// report.
bool Arguments::flag(std::string_view name)
{
    auto it = std::find(m_words.begin(), m_words.end(), name);
    if (it == m_words.end())
        return false;
    m_words.erase(it);
    return true;
}

// Accepts "--name value" or "--name=value", taking whichever comes first and removing its word or
// words. A trailing "--name" with no value after it is left in place, so rejectRest reports it
// later. Calling this again takes the next occurrence, which lets an option repeat.
std::optional<std::string> Arguments::option(std::string_view name)
{
    for (auto it = m_words.begin(); it != m_words.end(); ++it) {
        if (*it == name && std::next(it) != m_words.end()) {
            std::string value = *std::next(it);
            // The erase invalidates it, so the function returns at once.
            m_words.erase(it, std::next(it, 2));
            return value;
        }
        std::string prefix = std::string(name) + "=";
        if (it->rfind(prefix, 0) == 0) {
            std::string value = it->substr(prefix.size());
            m_words.erase(it);
            return value;
        }
    }
    return std::nullopt;
}

// Only the first leftover word is reported.
int Arguments::rejectRest(std::ostream& err) const
{
    if (m_words.empty())
        return ExitOK;
    err << "lumora-simulator-tool: unexpected argument '" << m_words.front() << "'\n";
    return ExitUsage;
}

// Reads the file whole, in binary mode. An empty file gives an empty string, not nullopt. The
// strerror text describes why opening failed.
std::optional<std::string> readFile(const std::string& path, std::ostream& err)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        err << "lumora-simulator-tool: cannot read " << path << ": " << std::strerror(errno) << "\n";
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Returns code, so a caller can write "return fail(...)".
int fail(std::ostream& err, std::string_view message, int code)
{
    err << "lumora-simulator-tool: " << message << "\n";
    return code;
}

}

int main(int argc, char** argv)
{
    using namespace lumora::simcli;
    std::ios::sync_with_stdio(false);
    std::vector<std::string> words(argv + 1, argv + argc);
    // --stats and --resources are removed before the command word is chosen, so they may stand
    // before or after it. Only the first occurrence of each is taken.
    auto stats = std::find(words.begin(), words.end(), "--stats");
    bool printStats = stats != words.end();
    if (printStats)
        words.erase(stats);
    auto resources = std::find(words.begin(), words.end(), "--resources");
    if (resources != words.end()) {
        if (std::next(resources) == words.end()) {
            std::cerr << "lumora-simulator-tool: --resources needs a folder\n";
            return ExitUsage;
        }
        // Made absolute now, so a relative folder is resolved against the current directory at
        // start.
        lumora::ResourceBundle::overrideApplicationRoot(std::filesystem::absolute(*std::next(resources)));
        words.erase(resources, std::next(resources, 2));
    }
    // No words at all, or a help word, prints the usage and exits 0.
    if (words.empty() || words[0] == "help" || words[0] == "--help" || words[0] == "-h") {
        printHelp(std::cout);
        return ExitOK;
    }
    auto it = commands().find(words[0]);
    if (it == commands().end()) {
        std::cerr << "lumora-simulator-tool: unknown command '" << words[0] << "' (see lumora-simulator-tool help)\n";
        return ExitUsage;
    }
    words.erase(words.begin());
    Arguments args(std::move(words));
    Context context { args, std::cin, std::cout, std::cerr };
    int code = it->second.run(context);
    // Flushes the answer before the stats line and before exit.
    std::cout.flush();
    if (printStats) {
        // The high-water mark of the resident set, in KiB on Linux.
        rusage usage {};
        // ru_maxrss is the peak resident set size of this process alone, not of any children.
        getrusage(RUSAGE_SELF, &usage);
        std::cerr << "{\"peakResidentKiB\":" << usage.ru_maxrss << "}\n";
    }
    return code;
}
