// c4date: dates and number text.
//
// Dates travel as eight characters CCYYMMDD (eight blanks = the empty date);
// this module turns them into Julian day numbers (1 January of year 1 is
// 1721426; the empty date is 1.0E+100), into display texts shaped by a
// picture and back, and renders numbers into fixed-width text.  Apart from
// one shared 130-byte result buffer the routines keep no state:
// c4format_date, c4parse_date and c4dtoa all return a pointer into that
// buffer, so a result must be used or copied before the next call of any of
// the three.
#pragma once

#include <cstdint>

// Size of the shared result buffer.
constexpr int C4_RESULT_SIZE = 130;
// Julian value of the empty date.
constexpr double C4_EMPTY_JULIAN = 1.0E+100;
// Julian day number of the day before 1 January of year 1.
constexpr int32_t C4_JULIAN_BASE = 1721425;

// The month-name table: 13 entries of exactly 9 characters, blank-padded,
// entry 0 nine blanks.  February is stored as "Febuary".
extern const char c4month_names[13 * 9 + 1];
// Days before the first of each month of a common year, then the year length.
extern const int16_t c4month_start[13];

// Display text of a CCYYMMDD date under a picture (C, Y, M, D are digits,
// a run of three or more M the month's name).
char *c4format_date(const char *date, const char *picture);
// CCYYMMDD (plus a terminator) of a display text read under a picture.
char *c4parse_date(const char *text, const char *picture);
// 0 and the Julian day stored; -2 and 1.0E+100 stored for 8 blanks; -1 for
// an invalid date (nothing stored).  out may overlay the 8 bytes of text.
int c4julian(const char *date, double *out);
// Writes CCYYMMDD (not terminated) of a Julian day, 8 blanks for 1.0E+100,
// and 8 asterisks for a value that is not finite or lies outside the dates
// 0000-01-01 .. 9999-12-31.
void C3DT_DBF(char *out, const double *julian);
// Day of the year 1..366, or -1 for an invalid date.
int c4day_of_year(int32_t year, int32_t month, int32_t day);
// Month and day of a day of the year; -1 (month and day 0) beyond the year.
int c4month_day(int32_t year, int32_t day_of_year, int16_t *month,
                int16_t *day);
// Days from 1 January of year 1 to 1 January of the year.
int32_t c4days_before(int32_t year);

// Decimal conversions of the first length characters of a text (blanks,
// sign, digits; c4atod also point, fraction and exponent).  Conversion stops
// at the first other character.  c4atoi keeps the low 16 bits of the value,
// c4atol the low 32 bits.
int16_t c4atoi(const char *text, int length);
int32_t c4atol(const char *text, int length);
double c4atod(const char *text, int length);
// As c4atod, but false (and *out untouched) when the text holds no number
// at all, so that callers can tell "no number" from 0.
bool c4number(const char *text, int length, double *out);

// Number text of |width| positions (at most 128) with the given decimals (at
// most 15), right-aligned, terminated; asterisks when it does not fit or the
// value is not finite.  Rounded half away from zero on the shortest decimal
// text of the value (2.675 gives 2.68); a value that rounds to zero has no
// sign, so "-0" is never written.
char *c4dtoa(double value, int width, int decimals);

// Writes exactly |width| characters of value, no terminator: right-aligned
// with blanks for a positive width, zero-padded for a negative one,
// asterisks when it does not fit.  Returns out.  (Defined with the windows.)
char *c4ltoa(int32_t value, char *out, int width);

// Terminated text of an index key for error messages: type C its text (at
// most 64 characters), D its date, N or F its number.  out needs 80 bytes.
void c4key_text(const void *key, char *out, char type);
