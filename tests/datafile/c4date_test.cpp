// Dates and number text: Julian numbers, pictures, number conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "datafile/c4date.h"

namespace {

// Julian Day Number of a proleptic Gregorian date by the Fliegel-Van
// Flandern formula, an independent check of the library's day counting.
int64_t jdn(int64_t y, int64_t m, int64_t d) {
    // Counts years from March, so the leap day falls at the end: a is 1 for January and February,
    // else 0. The 4800 keeps yy positive, so the divisions round down. For 1988-01-01, a = 1, yy =
    // 6787 and mm = 10, giving 1 + 306 + 2477255 + 1696 - 67 + 16 - 32045 = 2447162.
    const int64_t a = (14 - m) / 12;
    const int64_t yy = y + 4800 - a;
    const int64_t mm = m + 12 * a - 3;
    return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

// So 1988 and 2000 are leap years and 1900 is not.
bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, as it indexes the table unchecked.
int month_length(int y, int m) {
    static const int len[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return len[m - 1] + (m == 2 && leap(y) ? 1 : 0);
}

// Writes the digits one by one, for years 0 to 9999: the first digit has no % 10, so a larger year
// would give a character that is no digit.
std::string date_text(int y, int m, int d) {
    char t[9];
    t[0] = char('0' + y / 1000);
    t[1] = char('0' + y / 100 % 10);
    t[2] = char('0' + y / 10 % 10);
    t[3] = char('0' + y % 10);
    t[4] = char('0' + m / 10);
    t[5] = char('0' + m % 10);
    t[6] = char('0' + d / 10);
    t[7] = char('0' + d % 10);
    t[8] = 0;
    return t;
}

// Takes exactly eight characters, so blank dates and asterisks compare at full width.
std::string dt_dbf(double v) {
    char out[9] = {};
    C3DT_DBF(out, &v);
    return std::string(out, 8);
}

// Goes both ways for each date: text to day number against jdn, then the number back to the same
// text.
TEST(C4Date, JulianMatchesIndependentFormulaOverTheWholeRange) {
    // Every day of a spread of years (all century years, every 7th year),
    // and the year ends and leap-day neighbours of every year 1..9999.
    for (int y = 1; y <= 9999; ++y) {
        // These years are walked day by day; the others only at the dates where a wrong leap rule
        // or year length would show.
        const bool full = y % 100 == 0 || y % 7 == 0 || y < 5;
        for (int m = 1; m <= 12; ++m) {
            for (int d = 1; d <= month_length(y, m); ++d) {
                const bool edge = (m == 1 && d == 1) || (m == 12 && d == 31) ||
                                  (m == 2 && d >= 28) || (m == 3 && d == 1);
                if (!full && !edge) continue;
                const std::string text = date_text(y, m, d);
                double julian = 0;
                ASSERT_EQ(c4julian(text.c_str(), &julian), 0) << text;
                // Day numbers are whole and small enough for a double to hold exactly, so plain
                // equality is right. ASSERT ends the test at the first mismatch instead of
                // reporting a shifted count for every later date.
                ASSERT_EQ(julian, double(jdn(y, m, d))) << text;
                ASSERT_EQ(dt_dbf(julian), text) << text;
            }
        }
    }
}

TEST(C4Date, JulianKnownValuesAndInvalidDates) {
    double j = 0;
    EXPECT_EQ(c4julian("19880101", &j), 0);
    EXPECT_EQ(j, 2447162.0);
    EXPECT_EQ(c4julian("20000229", &j), 0);
    EXPECT_EQ(j, 2451604.0);
    EXPECT_EQ(c4julian("00010101", &j), 0);
    EXPECT_EQ(j, 1721426.0);

    // Among them a leap day in a common century year, months 13 and 0, day 0, April 31, letters
    // for the month and a signed year.
    const char *invalid[] = {"19000229", "20000230", "19881301", "19880001", "19880100",
                             "00000000", "1988AB01", "19880431", "-0010101"};
    for (const char *t : invalid) {
        // Set anew for each text, so the check below shows that a refused date leaves the output
        // as it was.
        j = 42;
        EXPECT_EQ(c4julian(t, &j), -1) << t;
        EXPECT_EQ(j, 42) << "nothing stored for " << t;
    }
    // A short text reads as blank-padded: the day is missing.
    EXPECT_EQ(c4julian("198801", &j), -1);

    // A blank date is told apart from an invalid one: it returns -2 and stores a value of its own,
    // which turns back into blanks.
    EXPECT_EQ(c4julian("        ", &j), -2);
    EXPECT_EQ(j, C4_EMPTY_JULIAN);
    EXPECT_EQ(dt_dbf(C4_EMPTY_JULIAN), "        ");

    // The output may overlay the text.
    union { char text[8]; double value; } both;
    // Only the eight characters are copied, without a terminator. The text must be read in full
    // before the result is stored over it.
    std::memcpy(both.text, "19880101", 8);
    EXPECT_EQ(c4julian(both.text, &both.value), 0);
    EXPECT_EQ(both.value, 2447162.0);
}

TEST(C4Date, DtDbfOfValuesWithoutADateGivesAsterisks) {
    // Year 0 is a leap year by the formula, hence 366 days: 1721426 - 366 = 1721060.
    const double first = double(jdn(1, 1, 1)) - 366;   // 0000-01-01 by the formula
    double j0 = 0;
    ASSERT_EQ(c4julian("00000101", &j0), 0);
    EXPECT_EQ(dt_dbf(j0), "00000101");
    double last = 0;
    ASSERT_EQ(c4julian("99991231", &last), 0);
    EXPECT_EQ(dt_dbf(last + 0.75), "99991231") << "fractions are truncated";
    // Besides the values that are not finite, last + 1 would need a five-digit year and j0 - 1
    // lies before year 0, so both ends of the range are tested one day outside.
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(),
                          last + 1, j0 - 1, -1.0, 0.0, 1.0E+20, -1.0E+100, first - 1000};
    for (double v : bad) EXPECT_EQ(dt_dbf(v), "********") << v;

    // Starts as other text, so the asterisks must come from the call.
    char key_text[80] = "unchanged";
    const double nan = std::numeric_limits<double>::quiet_NaN();
    c4key_text(&nan, key_text, 'D');
    EXPECT_STREQ(key_text, "********");
}

TEST(C4Date, DayOfYearAndMonthDay) {
    // March 1 shows the leap rule: 31 + 29 + 1 = 61 in 1988, but 31 + 28 + 1 = 60 in 1900. Dates
    // that don't exist give -1.
    struct { int y, m, d, want; } cases[] = {
        {1988, 1, 1, 1},    {1988, 3, 1, 61},   {1900, 3, 1, 60},    {2000, 12, 31, 366},
        {1999, 12, 31, 365}, {1900, 2, 29, -1}, {2000, 2, 29, 60},   {1988, 13, 1, -1},
        {1988, 0, 1, -1},   {1988, 4, 31, -1},  {-1, 1, 1, -1},      {1988, 6, 0, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c4day_of_year(c.y, c.m, c.d), c.want) << c.y << "-" << c.m << "-" << c.d;

    struct { int y, doy, rc, m, d; } back[] = {
        {2000, 60, 0, 2, 29}, {2000, 61, 0, 3, 1},  {1999, 60, 0, 3, 1},  {2000, 366, 0, 12, 31},
        {1999, 366, -1, 0, 0}, {1999, 0, -1, 0, 0}, {1999, 31, 0, 1, 31}, {1999, 32, 0, 2, 1},
    };
    for (const auto &c : back) {
        // Neither 0 nor a valid value, so the rows with -1 prove that a failed call sets both
        // outputs to 0.
        int16_t m = -9, d = -9;
        EXPECT_EQ(c4month_day(c.y, c.doy, &m, &d), c.rc) << c.y << " day " << c.doy;
        EXPECT_EQ(m, c.m) << c.y << " day " << c.doy;
        EXPECT_EQ(d, c.d) << c.y << " day " << c.doy;
    }
    EXPECT_EQ(c4days_before(1), 0);
    EXPECT_EQ(c4days_before(2), 365);
    // 1721425 is the day before 0001-01-01, so the difference numbers 1988-01-01 from 1. Taking
    // off one more leaves the days before it, 725736, in line with 0 for year 1 and 365 for year
    // 2.
    EXPECT_EQ(c4days_before(1988), 2447162 - 1721425 - 1);
}

TEST(C4Date, FormatDateUnderPictures) {
    // Three or more M's give the month name, cut or blank-padded to the length of the run. Only
    // the first two Y's are filled, so YYYY leaves "88YY" and a full year needs CCYY. Month 00
    // gives a blank name and month 99 gives December.
    struct { const char *date, *picture, *want; } cases[] = {
        {"19881225", "MM/DD/YY", "12/25/88"},
        {"19881225", "MMM/DD/YY", "Dec/25/88"},
        {"19881225", "DD MMMMMMMMM CCYY", "25 December  1988"},
        {"19880315", "MMM DD, CCYY", "Mar 15, 1988"},
        {"19880015", "MMM DD", "    15"},
        {"19880215", "MMMMMMMMMMMM", "Febuary     "},
        {"19881225", "Y", "8"},
        {"19881225", "YYYY", "88YY"},
        {"19881225", "DD.MM", "25.12"},
        {"19889925", "MMM", "Dec"},
        {"        ", "MM/DD/YY", "  /  /  "},
        {"1988", "MM/DD/CCYY", "  /  /1988"},
        {"19881225", "no letters", "no letters"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(c4format_date(c.date, c.picture), c.want) << c.date << " " << c.picture;

    // A picture longer than the result buffer is cut, never overrun.
    const std::string long_picture = "MM/DD/YY" + std::string(300, '-');
    const char *r = c4format_date("19881225", long_picture.c_str());
    // One place of the buffer is left for the terminator.
    EXPECT_EQ(std::strlen(r), size_t(C4_RESULT_SIZE - 1));
    EXPECT_EQ(std::string(r, 8), "12/25/88");
}

TEST(C4Date, ParseDateUnderPictures) {
    // Parts the picture doesn't name take defaults, so "25" under DD becomes 19010125. Under YYYY
    // only the first two digits count: 1988 gives 19 after the default century 19, so 1919. In
    // "1/2" the month takes "1/", the 2 falls under the picture's slash, and day and year are past
    // the end and become 00.
    struct { const char *text, *picture, *want; } cases[] = {
        {"Dec/25/88", "MMM/DD/YY", "19881225"},
        {"feb/01/90", "MMM/DD/YY", "19900201"},
        {"FEB/01/90", "MMM/DD/YY", "19900201"},
        {"12/25/88", "MM/DD/YY", "19881225"},
        {"12/25/1988", "MM/DD/YYYY", "19191225"},
        {"12/25/1988", "MM/DD/CCYY", "19881225"},
        {"  /  /  ", "MM/DD/YY", "        "},
        {"Xyz/25/88", "MMM/DD/YY", "19880025"},
        {"   /25/88", "MMM/DD/YY", "19880025"},     // a blank name is no month
        {"Ma /25/88", "MMM/DD/YY", "19880325"},     // trailing blanks dropped: "Ma" = March
        {"25", "DD", "19010125"},
        {"12/25", "MM/DD/YY", "19001225"},      // past the end reads as blanks
        {"1/2", "MM/DD/YY", "19001/00"},       // not validated here
    };
    for (const auto &c : cases)
        EXPECT_STREQ(c4parse_date(c.text, c.picture), c.want) << c.text << " " << c.picture;
}

TEST(C4Date, AtoiAndAtodParseStrictly) {
    // Parsing stops at the first character that doesn't fit, or at the given length: "123456" with
    // length 3 is 123. Values too large for 16 bits wrap: 70000 - 65536 = 4464.
    struct { const char *text; int length; int16_t want; } ints[] = {
        {"  42", 4, 42},     {"-17", 3, -17},   {"+5", 2, 5},        {"\t 7", 3, 7},
        {"0x1F", 4, 0},      {"12abc", 5, 12},  {"123456", 3, 123},  {"70000", 5, 4464},
        {"-70000", 6, -4464}, {"65536", 5, 0},  {"", 0, 0},          {"- 5", 3, 0},
        {"1 2", 3, 1},       {"9999999999999999999", 19, int16_t(9999999999999999999ULL % 65536ULL)},
    };
    for (const auto &c : ints) EXPECT_EQ(c4atoi(c.text, c.length), c.want) << c.text;
    EXPECT_EQ(c4atol("123456789", 9), 123456789);
    // The lowest 32-bit value, whose magnitude has no positive counterpart in the type.
    EXPECT_EQ(c4atol("-2147483648", 11), INT32_MIN);

    // An exponent without digits is ignored, so "1e+" is 1. Words and hex forms that strtod would
    // accept give 0 here. Overflow stops at the largest finite double instead of infinity, and
    // underflow gives 0.
    struct { const char *text; int length; double want; } doubles[] = {
        {"1.5", 3, 1.5},        {" -2.25e2", 8, -225.0},  {"1,5", 3, 1.0},
        {"inf", 3, 0.0},        {"nan", 3, 0.0},          {"0x10", 4, 0.0},
        {".5", 2, 0.5},         {"5.", 2, 5.0},           {"1e", 2, 1.0},
        {"1e+", 3, 1.0},        {"e5", 2, 0.0},           {"12345.678", 5, 12345.0},
        {"  123.45", 8, 123.45}, {"1E3", 3, 1000.0},      {"2.5e-1", 6, 0.25},
        {"-", 1, 0.0},          {".", 1, 0.0},            {"0.1", 3, 0.1},
        {"1e-400", 6, 0.0},     {"1e400", 5, std::numeric_limits<double>::max()},
        {"-1e400", 6, -std::numeric_limits<double>::max()},
    };
    for (const auto &c : doubles) EXPECT_EQ(c4atod(c.text, c.length), c.want) << c.text;
    // Only 49 characters are looked at.
    const std::string many = std::string(48, ' ') + "12";
    // The 1 is the 49th character and the 2 the 50th, so the result is 1 and not 12.
    EXPECT_EQ(c4atod(many.c_str(), int(many.size())), 1.0);
}

// c4number tells "no number" from 0: the value is set only when there is
// one, and then as c4atod reads it.
TEST(C4Date, NumberTellsNoNumberFromZero) {
    struct { const char *text; bool found; double want; } cases[] = {
        {"     ", false, 0}, {"", false, 0},      {".", false, 0},    {"-", false, 0},
        {" - . ", false, 0}, {"x1", false, 0},    {"+-1", false, 0},  {"1", true, 1.0},
        {" .5", true, 0.5},  {"2.0", true, 2.0},  {"0", true, 0.0},   {"-.25", true, -0.25},
        {"5.", true, 5.0},   {"  12x", true, 12}, {"1e2", true, 100.0}, {"0.0", true, 0.0},
    };
    for (const auto &c : cases) {
        // No row expects 77, so it shows whether the call stored anything.
        double v = 77.0;
        EXPECT_EQ(c4number(c.text, int(std::strlen(c.text)), &v), c.found) << '"' << c.text << '"';
        EXPECT_EQ(v, c.found ? c.want : 77.0) << '"' << c.text << '"';
    }
    // The length bounds the look: a digit beyond it is not a number, and a
    // NUL ends the text as it does for c4atod.
    double v = 77.0;
    EXPECT_FALSE(c4number("   7", 3, &v));
    // The blank after \0 matters: "\07" would be read as a single octal escape, and the text would
    // hold no NUL.
    EXPECT_FALSE(c4number(" \0 7", 4, &v));
    EXPECT_EQ(v, 77.0);
    EXPECT_TRUE(c4number(" 3.5 ", 5, &v));
    EXPECT_EQ(v, 3.5);
}

TEST(C4Date, DtoaLayoutAndRounding) {
    // When the width is one short, a negative fraction drops its leading zero: -0.5 in width 4 is
    // "-.50". A carry can add a digit, so 99.5 just fits width 3 as 100 while 999.5 overflows to
    // asterisks. 2.675 is stored slightly below that value; rounding its decimal text still gives
    // 2.68, where rounding the binary value would give 2.67.
    struct { double value; int width, decimals; const char *want; } cases[] = {
        // the layout
        {5, 10, 2, "      5.00"},
        {-5.5, 6, 1, "  -5.5"},
        {0.05, 6, 2, "  0.05"},
        {123456, 5, 0, "*****"},
        {0, 5, 2, " 0.00"},
        {-0.5, 4, 2, "-.50"},
        {-0.25, 4, 2, "-.25"},
        {0.25, 4, 2, "0.25"},
        {-0.25, 3, 2, "***"},
        {-12, 3, 0, "-12"},
        {-123, 3, 0, "***"},
        {42, -5, 0, "   42"},
        {1.0 / 3, 20, 40, "   0.333333333333333"},   // decimals above 15 count as 15
        {1.0E+300, 10, 2, "**********"},
        {99.5, 3, 0, "100"},
        {999.5, 3, 0, "***"},
        {12, 0, 0, ""},
        // rounding: half away from zero on the decimal text of the value
        {2.675, 6, 2, "  2.68"},
        {-2.675, 6, 2, " -2.68"},
        {0.125, 5, 2, " 0.13"},
        {-0.125, 6, 2, " -0.13"},
        {0.5, 3, 0, "  1"},
        {-0.5, 3, 0, " -1"},
        {2.5, 3, 0, "  3"},
        {1.005, 6, 2, "  1.01"},
        {9.995, 6, 2, " 10.00"},
        {0.0449, 5, 2, " 0.04"},
        {123.456, 8, 3, " 123.456"},
        {1234567.891, 12, 2, "  1234567.89"},
        // never "-0"
        {-0.004, 5, 2, " 0.00"},
        {-0.0, 4, 1, " 0.0"},
        {-0.4, 3, 0, "  0"},
        // not finite
        {std::numeric_limits<double>::quiet_NaN(), 4, 1, "****"},
        {std::numeric_limits<double>::infinity(), 4, 0, "****"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(c4dtoa(c.value, c.width, c.decimals), c.want)
            << c.value << " width " << c.width << " decimals " << c.decimals;

    // The width is cut at 128; the text is always terminated.
    EXPECT_EQ(std::strlen(c4dtoa(1.5, 500, 2)), 128u);
    // A negative width acts as its absolute value, and the same limit holds.
    EXPECT_EQ(std::strlen(c4dtoa(1.5, -500, 2)), 128u);
}

TEST(C4Date, KeyText) {
    char out[80];
    // A null want marks a number too large for the key text, for which 34 asterisks are expected.
    struct { double value; const char *want; } numbers[] = {
        {12, "12."}, {-1.5, "-1.5"}, {0.25, "0.25"}, {1.0E+20, nullptr},
    };
    for (const auto &c : numbers) {
        const std::string want = c.want ? c.want : std::string(34, '*');
        c4key_text(&c.value, out, 'N');
        EXPECT_EQ(out, want) << c.value;
        c4key_text(&c.value, out, 'F');
        EXPECT_EQ(out, want) << c.value;
    }
    double j = 2447162;
    c4key_text(&j, out, 'D');
    EXPECT_STREQ(out, "19880101");

    const std::string long_key(100, 'K');
    // Character keys are cut at 64, which leaves room for the terminator in the 80 bytes of out.
    c4key_text(long_key.c_str(), out, 'C');
    EXPECT_EQ(std::string(out), std::string(64, 'K'));

    // An unknown type or a null key must leave the text as it is, so the same word is checked
    // after both calls.
    std::strcpy(out, "same");
    c4key_text(&j, out, 'L');
    EXPECT_STREQ(out, "same");
    c4key_text(nullptr, out, 'C');
    EXPECT_STREQ(out, "same");
    c4key_text(&j, nullptr, 'D');   // no crash
}

// The table is one string of nine-character slots, found at month * 9: February at 18, September
// at 81. The thirteenth slot is number 0, which lets a month of zero index the table without a
// special case. September fills its slot, so names are cut by length and not by a separator.
TEST(C4Date, MonthNameTable) {
    EXPECT_EQ(std::strlen(c4month_names), 13u * 9u);
    EXPECT_EQ(std::string(c4month_names + 18, 9), "Febuary  ");
    EXPECT_EQ(std::string(c4month_names + 81, 9), "September");
}

}  // namespace
