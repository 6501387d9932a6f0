// f4field: field references, and reading and replacing field contents in
// the record buffer.
//
// A field_ref is database_number x 65536 + the field's position from 0; it
// carries its data file, so it stays usable while another data file is
// selected.  A reference is bad when it is negative, names a data file that
// is not open, or a position not below that file's field count.  Replacing
// changes only the buffer; d4save writes it.
#pragma once

#include <cstdint>

#include "datafile/d4base.h"
#include "datafile/d4file.h"

// Results of f4put.
enum : int16_t {
    put_done = 0,
    put_bad_date = -2,   // not 8 characters of a valid CCYYMMDD date; blank
    put_too_wide = -3,   // the number does not fit; the field holds "*" fill
    put_no_value = -4,   // null value pointer; nothing changed
    put_bad_type = -5,   // no field operations for the type; nothing changed
};

constexpr int F4TEXT_MAX = 256;

field_ref f4byname(const char *name);       // -1 none
field_ref f4bynumber(int16_t n);            // n from 1; -1 none
int16_t f4count(void);                      // -1 nothing selected
field_descriptor *f4descriptor(field_ref f);  // null for a bad reference
uint8_t *f4pointer(field_ref f);            // first byte in the record buffer
int16_t f4length(field_ref f);              // -1 bad reference
int16_t f4decimals(field_ref f);            // -1 bad reference
char f4type(field_ref f);                   // 0 bad reference
// Static copy (257 bytes, overwritten by the next call): at most 256
// characters, NUL-terminated, blanks kept.  Null for a bad reference.
const char *f4text(field_ref f);
double f4value(field_ref f);                // 0.0 for a bad reference
int16_t f4true(field_ref f);                // 1, 0; -1 no truth value
// C and D: value is a NUL-terminated text; N and F: a double; L: an int16.
int16_t f4put(field_ref f, const void *value);
uint8_t *d4buffer(void);                    // null when nothing is selected
int16_t d4reclen(void);                     // -1 when nothing is selected
