// e4compile: the expression compiler.
//
// A dBASE expression text is compiled once, against the selected data file,
// into a compiled_expression (see e4expr.h for its layout) that e4run
// evaluates as often as needed.  The compiler is a single pass of
// operator-priority parsing with a 64-entry operator stack at the start of
// the library's expression work area; the code is built downward from the
// end of the area, so that read forward every operator stands in front of
// its operands.  Nothing is allocated but the result.
#pragma once

#include <cstdint>

#include "datafile/e4expr.h"

// Compiles text against selected_database.  The length in bytes of the
// compiled_expression stored through *out (allocated with h4alloc, released
// by the caller with h4release), or -1 after the error has been reported;
// on -1 nothing is allocated and *out is not written.
[[nodiscard]] int16_t e4compile(const char *text, uint8_t **out);
