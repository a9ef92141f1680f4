/*
 * Turns the text of an expiry option into signed 32-bit seconds. A hyphen anywhere in the text
 * selects the date path; otherwise the text is read as plain decimal seconds. The date helpers
 * share one cursor that moves past what each has accepted, so they must be called in the order of
 * the text. Both paths deliver 64-bit seconds, and the range is checked once, at the end, before
 * the value is narrowed.
 */
#include "writer/expiry_time.h"

#include <cctype>
#include <cstdint>
#include <cstring>

namespace writer {
namespace {

// 0x7FFFFFFF is stored as the record's "never" and read back as such, so the
// latest time an entry can expire at is one second before it.
constexpr int64_t kLatest = 0x7FFFFFFE;

// Reads exactly count digits at text[at] into value.
bool readDigits(const char* text, size_t& at, int count, int& value) {
    value = 0;
    for (int i = 0; i < count; ++i) {
        // The terminating zero is no digit, so a short text stops here and is never read past its
        // end. The cast matters because isdigit is undefined for negative char values.
        if (!std::isdigit(static_cast<unsigned char>(text[at]))) {
            return false;
        }
        value = value * 10 + (text[at] - '0');
        ++at;
    }
    return true;
}

bool expect(const char* text, size_t& at, char wanted) {
    if (text[at] != wanted) {
        return false;
    }
    ++at;
    return true;
}

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Needs a month from 1 to 12, or the table index leaves the array.
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian calendar).
int64_t daysSinceEpoch(int year, int month, int day) {
    // The year is counted from March, so January and February belong to the year before and a leap
    // day comes last. For 2000-03-01, era is 5 and dayOfEra is 0, giving 5 * 146097 - 719468 =
    // 11017.
    const int64_t y = month <= 2 ? year - 1 : year;
    const int64_t era = y / 400;
    const int64_t yearOfEra = y - era * 400;
    const int64_t shiftedMonth = month > 2 ? month - 3 : month + 9;
    // Yields the days before each month counted from March: 0, 31, 61 for shifted months 0, 1, 2.
    const int64_t dayOfYear = (153 * shiftedMonth + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

bool parseSeconds(const char* text, int64_t& seconds) {
    seconds = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (!std::isdigit(static_cast<unsigned char>(*p))) {
            return false;
        }
        seconds = seconds * 10 + (*p - '0');
        // Clamping on every digit keeps the 64-bit product from overflowing, however long the text
        // is.
        if (seconds > kLatest) {
            seconds = kLatest + 1; // out of range; keep reading for the digit check
        }
    }
    // An empty text has no wrong digit but is still refused.
    return *text != '\0';
}

// The offset part: Z, +hh:mm, -hh:mm or nothing; offsetSeconds east of UTC.
bool parseOffset(const char* text, size_t& at, int64_t& offsetSeconds) {
    offsetSeconds = 0;
    if (text[at] == '\0') {
        return true;
    }
    if (text[at] == 'Z') {
        ++at;
        return true;
    }
    if (text[at] != '+' && text[at] != '-') {
        return false;
    }
    const int sign = text[at] == '-' ? -1 : 1;
    ++at;
    int hours = 0;
    int minutes = 0;
    if (!readDigits(text, at, 2, hours) || !expect(text, at, ':') ||
        !readDigits(text, at, 2, minutes) || hours > 23 || minutes > 59) {
        return false;
    }
    // East is positive, so "+02:00" gives 7200, which parseDate subtracts to reach UTC.
    offsetSeconds = sign * (hours * 3600 + minutes * 60);
    return true;
}

bool parseDate(const char* text, int64_t& seconds) {
    size_t at = 0;
    int year = 0;
    int month = 0;
    int day = 0;
    if (!readDigits(text, at, 4, year) || !expect(text, at, '-') ||
        !readDigits(text, at, 2, month) || !expect(text, at, '-') ||
        !readDigits(text, at, 2, day)) {
        return false;
    }
    // The month is tested first because daysInMonth relies on it.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) {
        return false;
    }
    int hour = 0;
    int minute = 0;
    int second = 0;
    int64_t offset = 0;
    if (text[at] == 'T' || text[at] == ' ') {
        ++at;
        if (!readDigits(text, at, 2, hour) || !expect(text, at, ':') ||
            !readDigits(text, at, 2, minute)) {
            return false;
        }
        // Once a colon is seen, two digits must follow: "12:30:" fails.
        if (text[at] == ':' && (++at, !readDigits(text, at, 2, second))) {
            return false;
        }
        if (hour > 23 || minute > 59 || second > 59 || !parseOffset(text, at, offset)) {
            return false;
        }
    }
    // Refuses trailing text, including an offset after a bare date, since offsets are read only
    // after a time.
    if (text[at] != '\0') {
        return false;
    }
    seconds =
        daysSinceEpoch(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset;
    return true;
}

} // namespace

bool parseExpiry(const char* text, int32_t& expiry, std::string& message) {
    int64_t seconds = 0;
    const bool isDate = std::strchr(text, '-') != nullptr;
    if (!(isDate ? parseDate(text, seconds) : parseSeconds(text, seconds))) {
        message = std::string("Invalid expiry [") + text +
                  "]: give seconds since 1970 or an ISO 8601 date such as 2030-12-31T23:59:59Z";
        return false;
    }
    // Only a plain 0 means never; the date 1970-01-01 also comes to 0 but is refused as out of
    // range.
    const bool never = !isDate && seconds == 0;
    if (!never && (seconds < 1 || seconds > kLatest)) {
        message = std::string("Expiry [") + text +
                  "] is out of range: the document holds times from 1970-01-01T00:00:01Z "
                  "to 2038-01-19T03:14:06Z, the latest it can store";
        return false;
    }
    expiry = static_cast<int32_t>(seconds);
    return true;
}

} // namespace writer
