/*
 * Writes readout numbers through an ICU LocalizedNumberFormatter held in a shared, immutable
 * Formatter, so copies of ReadoutNumberFormat use one formatter. The constructor maps a
 * POSIX-style locale name to an ICU one, fixes zero to two fraction digits and turns grouping off
 * for C and POSIX. format only reads the shared formatter. process builds one instance from the
 * environment on its first call.
 */
#include "core/readouts/ReadoutNumberFormat.h"

#include <unicode/numberformatter.h>

#include <cstdlib>

namespace lumora {

struct ReadoutNumberFormat::Formatter {
    icu::number::LocalizedNumberFormatter formatter;
};

namespace {

// "de_DE.UTF-8@euro" → "de_DE"; C and POSIX (with any codeset) → en_US_POSIX.
std::string icuLocaleName(std::string_view name, bool& posix)
{
    // With no "." or "@", find_first_of returns npos and the whole name is kept. "fr_FR.UTF-8"
    // gives "fr_FR"; "" and "C.UTF-8" both count as POSIX.
    std::string_view base = name.substr(0, name.find_first_of(".@"));
    posix = base.empty() || base == "C" || base == "POSIX";
    return posix ? "en_US_POSIX" : std::string(base);
}

}

ReadoutNumberFormat::ReadoutNumberFormat(std::string_view localeName)
{
    bool posix = false;
    m_localeName = icuLocaleName(localeName, posix);
    auto formatter = icu::number::NumberFormatter::withLocale(icu::Locale(m_localeName.c_str()))
                         .precision(icu::number::Precision::minMaxFraction(0, 2))
                         // No "-0" for a value that rounds to zero from below.
                         .sign(UNUM_SIGN_NEGATIVE);
    // Grouping is off only for C and POSIX, so 1455 is written without a separator there.
    if (posix)
        formatter = formatter.grouping(UNUM_GROUPING_OFF);
    m_formatter = std::make_shared<const Formatter>(Formatter { std::move(formatter) });
}

std::string ReadoutNumberFormat::environmentLocaleName()
{
    // The first variable that is set and non-empty wins; an empty LC_ALL falls through to
    // LC_NUMERIC.
    for (const char* variable : { "LC_ALL", "LC_NUMERIC", "LANG" }) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return value;
    }
    return "C";
}

const ReadoutNumberFormat& ReadoutNumberFormat::process()
{
    // A function-local static is initialised once, even with concurrent first calls. Environment
    // changes after that first call are not seen.
    static const ReadoutNumberFormat format(environmentLocaleName());
    return format;
}

std::string ReadoutNumberFormat::format(double value) const
{
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text = m_formatter->formatter.formatDouble(value, status).toString(status);
    std::string result;
    // An ICU failure yields an empty string instead of partial text.
    if (U_FAILURE(status))
        return result;
    text.toUTF8String(result);
    return result;
}

}
