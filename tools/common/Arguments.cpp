/*
 * Implements the consuming reads of a command line. Each lookup finds its word or word pair in
 * `m_words` and erases it, so later lookups and `rejectRest` see only what no call has taken yet.
 * Order matters: `next()` takes the first word not starting with "--". A value written as "--name
 * VALUE" must therefore be consumed with `option()` before `next()` runs, or `next()` returns
 * VALUE as a positional word.
 */
#include "tools/common/Arguments.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>

namespace lumora::cli {

std::optional<std::string> Arguments::next()
{
    // A word is positional when it does not begin with "--"; the bare "--" and single-dash words
    // such as "-h" count too. Example: ["--x", "a"] returns "a" and leaves ["--x"].
    auto it = std::find_if(m_words.begin(), m_words.end(), [](const std::string& w) { return w.rfind("--", 0) != 0 || w == "--"; });
    if (it == m_words.end())
        return std::nullopt;
    std::string word = *it;
    m_words.erase(it);
    return word;
}

bool Arguments::flag(std::string_view name)
{
    // Exact match only: "--name=1" is not taken, and only the first of duplicate flags is removed,
    // leaving the rest for `rejectRest`.
    auto it = std::find(m_words.begin(), m_words.end(), name);
    if (it == m_words.end())
        return false;
    m_words.erase(it);
    return true;
}

std::optional<std::string> Arguments::option(std::string_view name)
{
    std::string prefix = std::string(name) + "=";
    for (auto it = m_words.begin(); it != m_words.end(); ++it) {
        // The separate form takes the next word whatever it is, even another "--" word. A trailing
        // "--name" with nothing after it matches neither form and stays.
        if (*it == name && std::next(it) != m_words.end()) {
            std::string value = *std::next(it);
            m_words.erase(it, std::next(it, 2));
            return value;
        }
        if (it->rfind(prefix, 0) == 0) {
            std::string value = it->substr(prefix.size());
            m_words.erase(it);
            return value;
        }
    }
    return std::nullopt;
}

bool Arguments::has(std::string_view name) const
{
    std::string prefix = std::string(name) + "=";
    // Counts a trailing "--name" that has no value too, and consumes nothing.
    return std::any_of(m_words.begin(), m_words.end(), [&](const std::string& w) { return w == name || w.rfind(prefix, 0) == 0; });
}

int Arguments::rejectRest(std::ostream& err) const
{
    if (m_words.empty())
        return 0;
    // Only the first leftover word is named, even when several remain.
    err << m_program << ": unexpected argument '" << m_words.front() << "'\n";
    return 64;
}

std::string readAll(std::istream& in)
{
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<std::string> readFile(const std::string& path, std::ostream& err, std::string_view program)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        // The message uses the errno the failed open left behind.
        err << program << ": cannot read " << path << ": " << std::strerror(errno) << "\n";
        return std::nullopt;
    }
    return readAll(file);
}

}
