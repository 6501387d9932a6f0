// d4pack: deletion marks, pack and range removal.
//
// A record is deleted in two stages: marking sets its flag byte to '*', and
// a pack later drops every record whose flag is not a blank.  Range removal
// drops a run of records at once.  Both rewrite the file in place under the
// whole-file lock, cut it to its new length and rebuild every index.
#pragma once

#include <cstdint>

#include "datafile/d4base.h"

// 0, fetch_missing, -1.
int d4mark_deleted(record_number n);
// 1 when the record buffer is marked deleted, 0 when not, -1 (error 240)
// when nothing is selected.
int d4isdeleted(void);
// Packs the selected data file.  0 or -1.
int d4compact(void);
// Removes records first ... last (clamped to the file).  0 or -1.
int d4remove_range(record_number first, record_number last);
// The common end of the two: the file keeps count records.  0 or -1.
int d4shrink(record_number count);
