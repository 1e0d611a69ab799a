#include "tools/lumora-core/Command.h"

#include <iostream>
#include <map>
#include <sstream>

namespace lumora::cli {

namespace {

std::map<std::string_view, Group>& groups()
{
    static std::map<std::string_view, Group> all;
    return all;
}

void printHelp(std::ostream& out)
{
    out << "usage: lumora-core COMMAND [ARGS]\n\n"
           "A command line over LumoraCore. Exit codes: 0 ok, 1 file or decode error,\n"
           "2 resolver error, 3 nothing found, 64 usage error.\n\ncommands:\n";
    for (auto& [name, group] : groups()) {
        std::istringstream lines { std::string(group.usage) };
        for (std::string line; std::getline(lines, line);)
            out << "  " << line << "\n";
    }
}

}

void registerGroup(const Group& group)
{
    groups()[group.name] = group;
}

}

int main(int argc, char** argv)
{
    using namespace lumora::cli;
    std::ios::sync_with_stdio(false);
    std::vector<std::string> words(argv + 1, argv + argc);
    if (words.empty() || words[0] == "help" || words[0] == "--help" || words[0] == "-h") {
        printHelp(std::cout);
        return ExitOK;
    }
    auto it = groups().find(words[0]);
    if (it == groups().end()) {
        std::cerr << "lumora-core: unknown command '" << words[0] << "' (see lumora-core help)\n";
        return ExitUsage;
    }
    words.erase(words.begin());
    Arguments args(std::move(words));
    Context context { args, std::cin, std::cout, std::cerr };
    int code = it->second.run(context);
    std::cout.flush();
    return code;
}
