/*
 * Decides whether the process is a test or QA run, given an environment map and an argument list.
 * It also gathers both of these for the current process. The overload with parameters holds every
 * rule, so it can be called with made-up inputs. The overload without arguments rebuilds the
 * environment from environ and the arguments from /proc/self/cmdline on each call.
 */
#include "core/base/TestOrQARun.h"

#include <algorithm>
#include <fstream>
#include <iterator>

extern char** environ;

namespace lumora {

bool isTestOrQARun(const ProcessEnvironment& environment, const std::vector<std::string>& arguments)
{
    // Only an exact value counts: a variable set to "true" or " 1" does not match.
    auto valueIs = [&](std::string_view name, std::string_view value) {
        auto found = environment.find(name);
        return found != environment.end() && found->second == value;
    };
    if (valueIs("LUMORA_TEST_HOST", "1") || valueIs("LUMORA_TEST_RUN", "1"))
        return true;
    if (environment.contains("LUMORA_QA_STORE") || environment.contains("XCTestConfigurationFilePath"))
        return true;
    return std::any_of(arguments.begin(), arguments.end(),
        [](const std::string& argument) { return argument == "--qa-evidence" || argument == "--use-app-session"; });
}

bool isTestOrQARun()
{
    return isTestOrQARun(processEnvironment(), processArguments());
}

ProcessEnvironment processEnvironment()
{
    ProcessEnvironment environment;
    // environ ends at a null entry, and a null environ gives an empty map.
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        std::size_t equals = text.find('=');
        if (equals == std::string_view::npos)
            continue;
        // The first definition of a name is the one getenv() finds.
        environment.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return environment;
}

std::vector<std::string> processArguments()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    // A missing or unreadable file leaves bytes empty, so the result has no arguments.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < bytes.size()) {
        // Arguments are separated by NUL bytes, and a last argument without a trailing NUL ends at
        // the final byte. For example, "app\0--qa-evidence\0" gives two arguments.
        std::size_t end = bytes.find('\0', start);
        if (end == std::string::npos)
            end = bytes.size();
        arguments.emplace_back(bytes, start, end - start);
        start = end + 1;
    }
    return arguments;
}

}
