// e4run: the expression evaluator.
//
// e4run evaluates a compiled_expression on the current records of the data
// files it names.  The value is built in place at the start of the library's
// expression work area and followed by a zero byte (the area keeps one spare
// byte for it); it stays there until the next evaluation or compilation, so
// callers copy what they keep.  Values: C the characters, N an 8-byte
// double, D 8 characters CCYYMMDD, L an int16 1 or 0.  Evaluation allocates
// nothing.
#pragma once

#include <cstdint>

#include "datafile/d4base.h"
#include "datafile/e4expr.h"

// The value at the start of the work area, or null after the error has been
// reported (510 for a null expression).  selected_database is the
// expression's data file while it runs and is restored on every path.
[[nodiscard]] char *e4run(const uint8_t *expression);
// Type letter C, N, D or L of the last result; FFh after a failed
// evaluation (e4run of null leaves it as it was).
uint8_t e4type(void);
// Length in bytes of the last result (0 after a failure).
int32_t e4length(void);
// Compiles text against selected_database, evaluates it once and releases
// the compiled expression.  e4run's pointer, or null.
[[nodiscard]] char *e4eval(const char *text);

// The source text and the data file of a compiled expression.
const char *e4source(const uint8_t *expression);
database_number e4database(const uint8_t *expression);

// The last error that e4compile, e4run or e4eval reported, 0 when the last
// call of theirs succeeded; and its further texts (i from 0; null past the
// last).  Lets a caller tell why a criteria line or a key failed.
int16_t e4error(void);
const char *e4error_text(int i);
