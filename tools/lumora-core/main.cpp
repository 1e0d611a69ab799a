#include "tools/lumora-core/Command.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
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

std::optional<std::string> Arguments::next()
{
    auto it = std::find_if(m_words.begin(), m_words.end(), [](const std::string& w) { return w.rfind("--", 0) != 0 || w == "--"; });
    if (it == m_words.end())
        return std::nullopt;
    std::string word = *it;
    m_words.erase(it);
    return word;
}

bool Arguments::flag(std::string_view name)
{
    auto it = std::find(m_words.begin(), m_words.end(), name);
    if (it == m_words.end())
        return false;
    m_words.erase(it);
    return true;
}

std::optional<std::string> Arguments::option(std::string_view name)
{
    for (auto it = m_words.begin(); it != m_words.end(); ++it) {
        if (*it == name && std::next(it) != m_words.end()) {
            std::string value = *std::next(it);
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

int Arguments::rejectRest(std::ostream& err) const
{
    if (m_words.empty())
        return ExitOK;
    err << "lumora-core: unexpected argument '" << m_words.front() << "'\n";
    return ExitUsage;
}

std::string readAll(std::istream& in)
{
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<std::string> readFile(const std::string& path, std::ostream& err)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        err << "lumora-core: cannot read " << path << ": " << std::strerror(errno) << "\n";
        return std::nullopt;
    }
    return readAll(file);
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
