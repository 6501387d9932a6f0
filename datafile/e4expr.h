// e4expr: the element codes of compiled expressions and the helpers that the
// compiler (e4compile) and the evaluator (e4run) share.
//
// A compiled expression is a byte string: a number element holding the data
// file it was compiled against, a text element holding the source text with
// its terminating zero, then the expression code.  In the code every
// operator or function byte stands in front of its operands, and the
// operands follow from the last to the first, so the evaluator walks it
// recursively from its first byte.
#pragma once

#include <cstdint>
#include <cstring>

#include "datafile/d4base.h"

enum : uint8_t {
    E4_TRUE = 0,        // .T. / .TRUE.
    E4_FALSE = 1,       // .F. / .FALSE.
    E4_TEXT = 2,        // length byte, then the characters
    E4_NUMBER = 3,      // 8-byte IEEE double, low byte first
    E4_ADD = 4,
    E4_SUB = 5,
    E4_MUL = 6,
    E4_DIV = 7,
    E4_POW = 8,         // ** and ^
    E4_AND = 9,
    E4_OR = 10,
    E4_NOT = 11,
    E4_GE = 12,
    E4_LE = 13,
    E4_GT = 14,
    E4_LT = 15,
    E4_EQ = 16,
    E4_NE = 17,         // # and <>
    E4_IN = 18,         // $
    E4_DATE = 19,       // functions: argument count byte, then the arguments
    E4_DTOC = 20,
    E4_CTOD = 21,
    E4_RECNO = 22,
    E4_RECCOUNT = 23,
    E4_TIME = 24,
    E4_STR = 25,
    E4_VAL = 26,
    E4_SUBSTR = 27,
    E4_IIF = 28,
    E4_DELETED = 29,
    E4_DEL = 30,
    E4_UPPER = 31,
    E4_DTOS = 32,
    E4_FIELD = 81,      // field_ref, 4 bytes, low byte first
};

constexpr int E4_FIRST_FUNCTION = E4_DATE;
constexpr int E4_LAST_FUNCTION = E4_DTOS;

// The operator stack of the compiler: the first bytes of the work area.
constexpr int32_t E4_STACK_BYTES = 64;

// Layout of a compiled expression: byte 0 code 3, bytes 1-8 the data file
// number as a double, byte 9 code 2, byte 10 the source length n (with its
// zero), the source from byte 11, the code from byte 11 + n.
constexpr int32_t E4_SOURCE_AT = 11;
constexpr int32_t E4_MAX_SOURCE = 254;   // characters, without the zero
constexpr int32_t E4_MAX_TEXT = 255;     // characters of a text constant

// The decimal number at the start of text[0 .. length): optional sign,
// digits, optional point and fraction (at least one digit in all), optional
// exponent.  No blanks, no hexadecimal, no "inf" or "nan".  The characters
// used (0 when the text does not begin with a number); the value through
// *value.  Values beyond the double range become infinities.
int32_t E3NUMBER(const char *text, int32_t length, double *value);

// Every report of the compiler and the evaluator goes through here: it keeps
// a copy of the number and the texts (e4error) and shows them with u4report.
// texts holds count pointers; a null one ends the list early.
constexpr int E4_REPORT_TEXTS = 10;
void E3REPORT(int16_t number, const char *const *texts, int count);
void E3CLEAR_ERROR();
