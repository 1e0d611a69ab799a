#pragma once

// ReadoutNumberFormat: how the readouts write numbers — a decimal in one locale with the
// locale's digits and grouping, at most two fraction digits ("390", "2.62", "1,455" in en_US,
// "1.455" in de_DE), never a sign on zero.
//
// The locale is fixed when the value is made. The process's locale is read once, from the
// environment at start (LC_ALL, then LC_NUMERIC, then LANG); the C and POSIX locales (and an
// unset environment) write ungrouped en_US_POSIX numbers, like a program without a locale.
// Copies share one ICU formatter, which is safe to use from several threads.

#include <memory>
#include <string>
#include <string_view>

namespace lumora {

class ReadoutNumberFormat {
public:
    // A formatter for a locale name such as "de_DE", "fr_FR.UTF-8" or "C". An unknown name
    // falls back to ICU's root locale.
    explicit ReadoutNumberFormat(std::string_view localeName);

    // The process's locale, read from the environment on the first call and kept.
    static const ReadoutNumberFormat& process();
    // The locale name the environment gives: the first non-empty of LC_ALL, LC_NUMERIC, LANG,
    // else "C".
    static std::string environmentLocaleName();

    // The ICU locale in use ("en_US_POSIX" for C and POSIX).
    const std::string& localeName() const { return m_localeName; }

    std::string format(double value) const;

private:
    struct Formatter;
    std::string m_localeName;
    std::shared_ptr<const Formatter> m_formatter;
};

}
