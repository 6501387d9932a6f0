// d4record: record navigation and writing on the selected data file.
//
// The current record is 1 ... count for a record read into the buffer, 0
// before the first (after open, a failed seek, pack or range removal; it
// counts as standing on record 1) and -1 past either end with a blank
// buffer.  The count is taken from the file length on every use, so records
// that other programs append are seen at once.
#pragma once

#include <cstdint>

#include "datafile/d4base.h"

// 0, fetch_missing (n out of range: blank buffer, current record kept), -1.
int d4fetch(record_number n);
// 0, move_end (no record), -1.
int d4first(void);
int d4last(void);
// 0, move_top, move_end, -1.  Negative n moves backwards.
int d4step(int32_t n);
// Record count, -1 when nothing is selected (no report).
record_number d4count(void);
// Current record when above 0, else 0; 0 when nothing is selected.
record_number d4current(void);
// seek_exact, seek_partial, seek_after, seek_end, -1.
int d4seek(const char *text);
// Writes the record buffer as record n; n < 1 or beyond the count appends.
// 0, save_duplicate, -1.
int d4save(record_number n);

// Record count of data file db from its file length (error 950 when the
// length cannot be had).  A file shorter than its header holds 0 records.
record_number D3COUNT(database_number db);
