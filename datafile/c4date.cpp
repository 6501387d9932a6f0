// c4date: dates and number text.
//
// Julian day numbers follow the proleptic Gregorian calendar with
// 1 January of year 1 = 1721426; the day count before a year is
// 365 n + n/4 - n/100 + n/400 (n = year - 1, divisions truncating), the form
// that stored index keys were made with.  Texts are read only up to their
// terminator, so a short text reads as if blank-padded.  Number conversions
// are the module's own: strict syntax, C locale, no hex, no "inf" or "nan".
#include "datafile/c4date.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "datafile/d4base.h"
#include "datafile/u4report.h"
#include "datafile/w4window.h"

const char c4month_names[13 * 9 + 1] =
    "         "
    "January  "
    "Febuary  "
    "March    "
    "April    "
    "May      "
    "June     "
    "July     "
    "August   "
    "September"
    "October  "
    "November "
    "December ";

const int16_t c4month_start[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

namespace {

char c3result[C4_RESULT_SIZE];

bool C3LEAP(int32_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int32_t C3YEAR_LENGTH(int32_t year) { return C3LEAP(year) ? 366 : 365; }

// Copies at most max characters of text, stopping at its terminator, into
// a terminated work buffer.
void C3COPY(char *work, const char *text, int length, int max) {
    int n = 0;
    if (text != nullptr) {
        if (length > max) length = max;
        while (n < length && text[n] != '\0') {
            work[n] = text[n];
            ++n;
        }
    }
    work[n] = '\0';
}

bool C3SPACE(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool C3DIGIT(char c) { return c >= '0' && c <= '9'; }

// Decimal integer of a terminated text, modulo 2^32: blanks, a sign, digits.
uint32_t C3INTEGER(const char *s) {
    while (C3SPACE(*s)) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    uint32_t v = 0;
    while (C3DIGIT(*s)) v = v * 10u + static_cast<uint32_t>(*s++ - '0');
    return negative ? 0u - v : v;
}

// The date character at position i of an 8-character date text, blank past
// its terminator.
char C3DATE_CHAR(const char *date, int i) {
    for (int k = 0; k <= i; ++k)
        if (date[k] == '\0') return ' ';
    return date[i];
}

// Julian day of 0000-01-01 and of 9999-12-31: the dates C3DT_DBF can write.
int32_t C3JULIAN_OF(int32_t y, int32_t m, int32_t d) {
    return c4days_before(y) + c4day_of_year(y, m, d) + C4_JULIAN_BASE;
}

}  // namespace

int32_t c4days_before(int32_t year) {
    // Worked in 64 bits so that no year overflows; years that give more
    // than an int32 of days (none that a date text can hold) saturate.
    const int64_t n = static_cast<int64_t>(year) - 1;
    const int64_t days = 365 * n + n / 4 - n / 100 + n / 400;
    if (days > INT32_MAX) return INT32_MAX;
    if (days < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(days);
}

int c4day_of_year(int32_t year, int32_t month, int32_t day) {
    if (year < 0 || month < 1 || month > 12 || day < 1) return -1;
    const bool leap = C3LEAP(year);
    const int32_t length =
        c4month_start[month] - c4month_start[month - 1] + (leap && month == 2 ? 1 : 0);
    if (day > length) return -1;
    return c4month_start[month - 1] + day + (leap && month > 2 ? 1 : 0);
}

int c4month_day(int32_t year, int32_t day_of_year, int16_t *month, int16_t *day) {
    const int32_t r = day_of_year;
    // 29 February is day 60 of a leap year: from there on every month end
    // lies one day later.
    const int32_t extra = C3LEAP(year) && r >= 60 ? 1 : 0;
    if (r >= 1) {
        for (int m = 1; m <= 12; ++m) {
            if (c4month_start[m] + extra >= r) {
                *month = static_cast<int16_t>(m);
                *day = static_cast<int16_t>(r - c4month_start[m - 1] - (m >= 3 ? extra : 0));
                return 0;
            }
        }
    }
    *month = 0;
    *day = 0;
    return -1;
}

int16_t c4atoi(const char *text, int length) {
    char work[128];
    C3COPY(work, text, length, 127);
    return static_cast<int16_t>(static_cast<uint16_t>(C3INTEGER(work) & 0xFFFFu));
}

int32_t c4atol(const char *text, int length) {
    char work[128];
    C3COPY(work, text, length, 127);
    return static_cast<int32_t>(C3INTEGER(work));
}

double c4atod(const char *text, int length) {
    char work[50];
    C3COPY(work, text, length, 49);
    // The accepted syntax, copied into a clean text for the decimal
    // conversion: blanks, sign, digits, point, fraction, exponent.
    char clean[64];
    int n = 0;
    const char *s = work;
    while (C3SPACE(*s)) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    int digits = 0;
    while (C3DIGIT(*s)) {
        clean[n++] = *s++;
        ++digits;
    }
    if (*s == '.') {
        clean[n++] = *s++;
        while (C3DIGIT(*s)) {
            clean[n++] = *s++;
            ++digits;
        }
    }
    if (digits == 0) return 0.0;
    if (*s == 'e' || *s == 'E') {
        const char *e = s + 1;
        if (*e == '+' || *e == '-') ++e;
        if (C3DIGIT(*e)) {
            clean[n++] = 'e';
            if (s[1] == '-') clean[n++] = '-';
            while (C3DIGIT(*e)) clean[n++] = *e++;
        }
    }
    double value = 0.0;
    const auto result = std::from_chars(clean, clean + n, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Overflow saturates; underflow gives zero.  Either way the result
        // stays a finite number.
        bool big = false;
        for (int i = 0; i < n && clean[i] != 'e'; ++i)
            if (clean[i] >= '1' && clean[i] <= '9') big = true;
        const char *e = std::strchr(clean, 'e');
        big = big && e != nullptr && e[1] != '-';
        value = big ? std::numeric_limits<double>::max() : 0.0;
    } else if (result.ec != std::errc()) {
        value = 0.0;
    }
    return negative ? -value : value;
}

bool c4number(const char *text, int length, double *out) {
    // A number is there when the text, after blanks and a sign, has a digit
    // before or just after a decimal point; c4atod reads it the same way.
    int i = 0;
    while (i < length && text[i] != '\0' && C3SPACE(text[i])) ++i;
    if (i < length && (text[i] == '+' || text[i] == '-')) ++i;
    if (i < length && text[i] == '.') ++i;
    if (i >= length || !C3DIGIT(text[i])) return false;
    *out = c4atod(text, length);
    return true;
}

int c4julian(const char *date, double *out) {
    if (date == nullptr || out == nullptr) return -1;
    char text[8];
    for (int i = 0; i < 8; ++i) text[i] = C3DATE_CHAR(date, i);
    const int32_t year = c4atoi(text, 4);
    if (year == 0 && std::memcmp(text, "        ", 8) == 0) {
        const double empty = C4_EMPTY_JULIAN;
        std::memcpy(out, &empty, sizeof empty);
        return -2;
    }
    char part[3] = {text[4], text[5], '\0'};
    const int32_t month = c4atoi(part, 2);
    part[0] = text[6];
    part[1] = text[7];
    const int32_t day = c4atoi(part, 2);
    const int doy = c4day_of_year(year, month, day);
    if (doy < 1) return -1;
    // Stored byte-wise: out may overlay the date text, which is read by now.
    const double julian = static_cast<double>(c4days_before(year) + doy + C4_JULIAN_BASE);
    std::memcpy(out, &julian, sizeof julian);
    return 0;
}

void C3DT_DBF(char *out, const double *julian) {
    double value;
    std::memcpy(&value, julian, sizeof value);
    if (value == C4_EMPTY_JULIAN) {
        std::memcpy(out, "        ", 8);
        return;
    }
    // Only days that have a CCYYMMDD form are converted; anything else
    // (not finite, before year 0, after 9999) shows as asterisks.
    static const int32_t first = C3JULIAN_OF(0, 1, 1);
    static const int32_t last = C3JULIAN_OF(9999, 12, 31);
    if (!std::isfinite(value) || std::trunc(value) < first || std::trunc(value) > last) {
        std::memcpy(out, "********", 8);
        return;
    }
    const int32_t d = d4trunc(value) - C4_JULIAN_BASE;
    int32_t y = d4trunc(d / 365.2425) + 1;
    int32_t r = d - c4days_before(y);
    if (r <= 0) {
        --y;
        r = d - c4days_before(y);
    }
    if (r > C3YEAR_LENGTH(y)) {
        r -= C3YEAR_LENGTH(y);
        ++y;
    }
    int16_t month = 0, day = 0;
    if (c4month_day(y, r, &month, &day) < 0) {
        u4report(950, "C3DT_DBF", nullptr);
        std::memcpy(out, "********", 8);
        return;
    }
    c4ltoa(y, out, -4);
    c4ltoa(month, out + 4, -2);
    c4ltoa(day, out + 6, -2);
}

char *c4format_date(const char *date, const char *picture) {
    std::memset(c3result, ' ', sizeof c3result);
    // A picture longer than the result buffer is cut to fit.
    size_t length = 0;
    if (picture != nullptr)
        while (length < sizeof c3result - 1 && picture[length] != '\0') ++length;
    if (length > 0) std::memcpy(c3result, picture, length);
    c3result[length] = '\0';

    char text[8];
    for (int i = 0; i < 8; ++i) text[i] = date != nullptr ? C3DATE_CHAR(date, i) : ' ';

    static const char letters[4] = {'C', 'Y', 'M', 'D'};
    for (int component = 0; component < 4; ++component) {
        const char letter = letters[component];
        const char *at = static_cast<const char *>(std::memchr(c3result, letter, length));
        if (at == nullptr) continue;
        const size_t pos = static_cast<size_t>(at - c3result);
        c3result[pos] = text[component * 2];
        if (pos + 1 < length && c3result[pos + 1] == letter)
            c3result[pos + 1] = text[component * 2 + 1];
    }

    // Month names: the first run of M in the picture, when three or more long.
    if (picture != nullptr) {
        const char *at = static_cast<const char *>(std::memchr(picture, 'M', length));
        if (at != nullptr) {
            const size_t pos = static_cast<size_t>(at - picture);
            size_t run = 0;
            while (pos + run < length && picture[pos + run] == 'M') ++run;
            if (run >= 3) {
                const char digits[2] = {text[4], text[5]};
                int32_t month = c4atoi(digits, 2);
                if (month < 0) month = 1;
                if (month > 12) month = 12;
                for (size_t i = 0; i < run; ++i)
                    c3result[pos + i] = i < 9 ? c4month_names[month * 9 + i] : ' ';
            }
        }
    }
    return c3result;
}

char *c4parse_date(const char *text, const char *picture) {
    std::memcpy(c3result, "        ", 8);
    c3result[8] = '\0';
    if (picture == nullptr) picture = "";
    const size_t length = std::strlen(picture);
    // Positions past the end of a short text read as blanks.
    size_t text_length = 0;
    if (text != nullptr)
        while (text_length < length && text[text_length] != '\0') ++text_length;
    auto text_at = [&](size_t i) { return i < text_length ? text[i] : ' '; };

    int used[4] = {0, 0, 0, 0};
    int m_count = 0;
    size_t first_m = 0;
    for (size_t i = 0; i < length; ++i) {
        int component;
        switch (picture[i]) {
        case 'C': component = 0; break;
        case 'Y': component = 1; break;
        case 'M': component = 2; break;
        case 'D': component = 3; break;
        default: continue;
        }
        if (component == 2 && m_count++ == 0) first_m = i;
        if (used[component] < 2) c3result[component * 2 + used[component]++] = text_at(i);
    }
    if (std::memcmp(c3result, "        ", 8) == 0) return c3result;

    static const char defaults[4][3] = {"19", "01", "01", "01"};
    for (int component = 0; component < 4; ++component)
        if (used[component] == 0) std::memcpy(c3result + component * 2, defaults[component], 2);

    if (m_count >= 3) {
        c3result[4] = ' ';
        c3result[5] = ' ';
        char name[3];
        int n = m_count < 3 ? m_count : 3;
        for (int i = 0; i < n; ++i) name[i] = text_at(first_m + static_cast<size_t>(i));
        while (n > 0 && name[n - 1] == ' ') --n;
        for (int i = 0; i < n; ++i)
            if (name[i] >= 'A' && name[i] <= 'Z') name[i] = static_cast<char>(name[i] + 32);
        if (n > 0 && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 32);
        // A blank name is no month (comparing no characters would match
        // January).
        for (int month = 1; n > 0 && month <= 12; ++month) {
            if (std::memcmp(name, c4month_names + month * 9, static_cast<size_t>(n)) == 0) {
                c4ltoa(month, c3result + 4, 2);
                break;
            }
        }
    }
    for (int i = 0; i < 8; ++i)
        if (c3result[i] == ' ') c3result[i] = '0';
    return c3result;
}

// c4dtoa rounds to the decimals half away from zero, on the shortest decimal
// text that reads back as the same double: a value typed as 2.675 is
// rounded as 2.675 (to 2.68), not as the binary value just below it.  A
// value that rounds to zero is shown without a sign, so "-0" is never
// written.  Values that are not finite show as asterisks.
char *c4dtoa(double value, int width, int decimals) {
    int w = width < 0 ? -width : width;
    if (w > 128) w = 128;
    std::memset(c3result, '0', static_cast<size_t>(w));
    c3result[w] = '\0';
    if (w == 0) return c3result;

    int d = 0, i = w;
    if (decimals > 0) {
        d = decimals;
        if (d > 15) d = 15;
        if (d > w - 1) d = w - 1;
        i = w - d - 1;
        c3result[i] = '.';
    }
    if (!std::isfinite(value)) {
        std::memset(c3result, '*', static_cast<size_t>(w));
        return c3result;
    }

    // The decimal digits of |value|: integer part, then d rounded fraction
    // digits, in one string with one extra place in front for a carry.
    char text[512];
    const auto result =
        std::to_chars(text, text + sizeof text - 1, std::fabs(value), std::chars_format::fixed);
    if (result.ec != std::errc()) {
        std::memset(c3result, '*', static_cast<size_t>(w));
        return c3result;
    }
    *result.ptr = '\0';
    const char *point = std::strchr(text, '.');
    const int integer_digits = point ? static_cast<int>(point - text)
                                     : static_cast<int>(result.ptr - text);
    const char *fraction = point ? point + 1 : "";
    const int fraction_digits = static_cast<int>(std::strlen(fraction));

    char all[512 + 16];
    int n = 0;
    all[n++] = '0';
    std::memcpy(all + n, text, static_cast<size_t>(integer_digits));
    n += integer_digits;
    for (int k = 0; k < d; ++k) all[n++] = k < fraction_digits ? fraction[k] : '0';
    if (d < fraction_digits && fraction[d] >= '5') {
        int k = n - 1;
        while (all[k] == '9') all[k--] = '0';
        ++all[k];
    }
    // Strip leading zeros: the digit string and the place of the point.
    int z = 0;
    while (z < n && all[z] == '0') ++z;
    const char *digits = all + z;
    const int count = n - z;
    int p = (integer_digits + 1) - z;
    bool negative = value < 0;
    if (count == 0) {
        p = 0;
        negative = false;
    }

    if (p > i || (negative && ((p > 0 && p == i) || (p <= 0 && i == 0)))) {
        std::memset(c3result, '*', static_cast<size_t>(w));
        return c3result;
    }
    if (p > 0) {
        for (int k = 0; k < i - p; ++k) c3result[k] = ' ';
        std::memcpy(c3result + (i - p), digits, static_cast<size_t>(p));
        if (negative) c3result[i - p - 1] = '-';
    } else if (i > 0) {
        for (int k = 0; k < i - 1; ++k) c3result[k] = ' ';
        if (negative) c3result[i >= 2 ? i - 2 : 0] = '-';
    }
    // The fraction: leading zeros stay "0", then the remaining digits.
    if (d > 0) {
        int at = i + 1 + (p < 0 ? -p : 0);
        for (int k = p > 0 ? p : 0; k < count && at < w; ++k) c3result[at++] = digits[k];
    }
    return c3result;
}

void c4key_text(const void *key, char *out, char type) {
    if (key == nullptr || out == nullptr) return;
    switch (type) {
    case 'C': {
        const char *text = static_cast<const char *>(key);
        int n = 0;
        while (n < 64 && text[n] != '\0') {
            out[n] = text[n];
            ++n;
        }
        out[n] = '\0';
        break;
    }
    case 'D': {
        double julian;
        std::memcpy(&julian, key, sizeof julian);
        C3DT_DBF(out, &julian);
        out[8] = '\0';
        break;
    }
    case 'N':
    case 'F': {
        double value;
        std::memcpy(&value, key, sizeof value);
        const char *text = c4dtoa(value, 34, 16);
        int end = static_cast<int>(std::strlen(text));
        while (end > 0 && text[end - 1] == '0') --end;
        int start = 0;
        while (start < end && text[start] == ' ') ++start;
        std::memcpy(out, text + start, static_cast<size_t>(end - start));
        out[end - start] = '\0';
        break;
    }
    default:
        break;
    }
}
