// d4pack: deletion marks, pack and range removal.
//
// A record is deleted in two stages: marking sets its flag byte to '*', and
// a pack later drops every record whose flag is not a blank.  Range removal
// drops a run of records at once.  Both rewrite the file in place under the
// whole-file lock, cut it to its new length and rebuild every index.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// The rollback journal of a pack or range removal: the name beside the
// data file.
std::string d4journal_name(const char *data_name);
// For d4openfile, holding the header lock of data file n: when a journal is
// found, puts the file back under the whole-file lock (which stays held)
// and gives the names of the indexes to rebuild.  1 put back, 0 no
// journal, -1 after a report.
int d4journal_restore(database_number n, std::vector<std::string> *indexes);
// Rebuilds those indexes and removes the journal.  0 or -1.
int d4journal_finish(database_number n, const std::vector<std::string> &indexes);

// A test seam: called, when set, at the named steps of a pack or range
// removal: "journal" (flushed), "move" (after each moved record), "shrink"
// (file cut), "reindex" (after each index rebuilt), "done" (before the
// journal is removed).
extern void (*d4pack_seam)(const char *step);
