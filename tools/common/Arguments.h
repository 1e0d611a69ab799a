#pragma once

// The words of a command line, consumed option by option: each tool takes the options it knows
// and rejects whatever is left.

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::cli {

class Arguments {
public:
    explicit Arguments(std::vector<std::string> words, std::string program = "lumora-core")
        : m_words(std::move(words))
        , m_program(std::move(program))
    {
    }

    // Removes and returns the first word that is not an option, if any.
    std::optional<std::string> next();
    // Removes `--name` if present.
    bool flag(std::string_view name);
    // Removes `--name VALUE` or `--name=VALUE` and returns VALUE.
    std::optional<std::string> option(std::string_view name);
    // True when `--name` or `--name=…` is among the words left.
    bool has(std::string_view name) const;
    // Words not consumed yet.
    const std::vector<std::string>& rest() const { return m_words; }
    // Prints a usage error naming the first unconsumed word and returns 64; 0 when none is left.
    int rejectRest(std::ostream& err) const;

    const std::string& program() const { return m_program; }

private:
    std::vector<std::string> m_words;
    std::string m_program;
};

// Reads all of `in` (for commands that take a document on standard input).
std::string readAll(std::istream& in);
// Reads a whole file; nullopt (and a message on `err`) when it cannot be read.
std::optional<std::string> readFile(const std::string& path, std::ostream& err, std::string_view program = "lumora-core");

}
