/*
 * Parses RFC 3339 date-times with a small cursor class. parse reads the fields in order through
 * Reader. It stops with nothing at the first field that is missing or out of range, or that is
 * followed by the wrong separator. The offset is applied, and no text may follow it. The date
 * becomes a day count through a closed-form civil-to-days formula, and the time is composed in
 * seconds before it is scaled to milliseconds.
 */
#include "core/base/InternetDate.h"

#include <cstdint>

namespace lumora::InternetDate {

namespace {

class Reader {
public:
    explicit Reader(std::string_view text)
        : m_text(text)
    {
    }

    // Exactly `count` digits.
    std::optional<int> digits(std::size_t count)
    {
        // The cursor advances only when all count characters are digits, so a failed read leaves
        // it where it was.
        if (m_at + count > m_text.size())
            return std::nullopt;
        int value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            char c = m_text[m_at + i];
            if (c < '0' || c > '9')
                return std::nullopt;
            // At most four digits are read, so value stays within 9999.
            value = value * 10 + (c - '0');
        }
        m_at += count;
        return value;
    }
    bool take(char c)
    {
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    bool takeEither(char upper)
    {
        // Takes the given upper-case letter or its lower-case form: takeEither('T') accepts "T" or
        // "t".
        return take(upper) || take(static_cast<char>(upper - 'A' + 'a'));
    }
    // ".ddd…" as a fraction of a second; 0 when absent; nothing for a point without digits.
    std::optional<double> fraction()
    {
        if (!take('.'))
            return 0.0;
        double value = 0;
        double scale = 0.1;
        std::size_t start = m_at;
        // Any number of digits is read, each adding one decimal place, so ".250" gives 0.25;
        // digits beyond a double's precision add nothing.
        while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9') {
            value += (m_text[m_at] - '0') * scale;
            scale /= 10;
            ++m_at;
        }
        if (m_at == start)
            return std::nullopt;
        return value;
    }
    char peek() const { return m_at < m_text.size() ? m_text[m_at] : '\0'; }
    bool atEnd() const { return m_at == m_text.size(); }

private:
    std::string_view m_text;
    std::size_t m_at = 0;
};

bool isLeapYear(int year)
{
    // Gregorian leap rule: 2000 is a leap year, 1900 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month)
{
    static constexpr int days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    // month must already be 1 to 12, since days is indexed with month - 1; parse checks the range
    // before calling.
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// Days from 1970-01-01 to the date (proleptic Gregorian calendar).
std::int64_t daysFromCivil(int year, int month, int day)
{
    // Years are counted from March so that the leap day falls at the end of the shifted year. For
    // 1970-01-01, year becomes 1969, era 4, yearOfEra 369, dayOfYear 306 and dayOfEra 135080.
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    // With March as month 0, (153 × m + 2) / 5 gives the month starts 0, 31, 61, … within the
    // shifted year.
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 146097 is the day count of a 400-year cycle, and 719468 brings the epoch to zero: 4 × 146097
    // + 135080 − 719468 = 0. Likewise, 2000-03-01 gives 11017.
    return era * 146097 + dayOfEra - 719468;
}

}

std::optional<double> parse(std::string_view text)
{
    Reader reader(text);
    auto year = reader.digits(4);
    if (!year || !reader.take('-'))
        return std::nullopt;
    auto month = reader.digits(2);
    if (!month || *month < 1 || *month > 12 || !reader.take('-'))
        return std::nullopt;
    auto day = reader.digits(2);
    if (!day || *day < 1 || *day > daysInMonth(*year, *month) || !reader.takeEither('T'))
        return std::nullopt;
    auto hour = reader.digits(2);
    if (!hour || *hour > 23 || !reader.take(':'))
        return std::nullopt;
    auto minute = reader.digits(2);
    if (!minute || *minute > 59 || !reader.take(':'))
        return std::nullopt;
    auto second = reader.digits(2);
    // 60 is accepted as a leap second and simply adds 60 seconds, so 23:59:60Z equals the next
    // day's 00:00:00Z.
    if (!second || *second > 60)
        return std::nullopt;
    auto fraction = reader.fraction();
    if (!fraction)
        return std::nullopt;
    int offsetMinutes = 0;
    if (!reader.takeEither('Z')) {
        // The sign is peeked before take consumes it, so the direction is still known after the
        // digits are read.
        char sign = reader.peek();
        if (!reader.take('+') && !reader.take('-'))
            return std::nullopt;
        auto offsetHour = reader.digits(2);
        if (!offsetHour || *offsetHour > 23 || !reader.take(':'))
            return std::nullopt;
        auto offsetMinute = reader.digits(2);
        if (!offsetMinute || *offsetMinute > 59)
            return std::nullopt;
        // +01:00 gives 60, and that many minutes are subtracted below, so 09:05:07+01:00 becomes
        // 08:05:07Z.
        offsetMinutes = (*offsetHour * 60 + *offsetMinute) * (sign == '-' ? -1 : 1);
    }
    if (!reader.atEnd())
        return std::nullopt;
    double seconds = double(daysFromCivil(*year, *month, *day)) * 86400 + *hour * 3600 + *minute * 60 + *second
        - offsetMinutes * 60 + *fraction;
    // For 1970-01-01T00:00:01.5Z this is 1500.
    return seconds * 1000;
}

}
