// m4browse: the record browser and the full-record view.
//
// The browser shows any data file as a table on the text screen, one record
// a row and one field a column, in column pages that fit 78 characters and
// 19 rows, and lets the user move through it, search it by its index key,
// look at a whole record and pick one.  Every list of the map program is this
// browser.  It reads the first row of `click_zones` (m4zones.h), which the
// caller fills before the call.
//
// Files: the browser closes only what its own call opened -- the data file
// when the open added a file to the pool, an index when the open added an
// index -- and never a file that was open before the call, whatever name it
// was opened under.
#pragma once

#include <cstdint>

#include "datafile/d4base.h"
#include "datafile/x4filter.h"

// The data file's number when the last browse opened it, -1 when the file
// was already open.
extern database_number linked_database;

// The window on screen rows 23 and 24 in which a caller of the browser shows
// its key lines; the caller creates it before the browse and keeps its number
// here, because the full-record view saves and restores it.  -1 when none.
extern int32_t key_line_window;

// Browses `file` (a name as d4openfile takes it) in the order of `index`
// when a file of that name exists (else the file's present order); `title`
// replaces the window title when not empty; `prefix`, when not empty, keeps
// only records whose key begins with it; `fields` is the number of leading
// fields shown (0 = all); `map_id_check` non-zero refuses a file without a
// MAP__ID field; `start` is a record to start the display on (0 = none).
// Returns the record chosen (F3, F4, F10), 0 when nothing was chosen.  The
// key that ended the browse is left in `key` (m4state.h).  After a chosen
// record the data file is open, selected, with that record current.
int32_t browse_records(const char *file, const char *index, const char *title,
                       const char *prefix, int fields, int map_id_check,
                       int32_t start);

// The full-record view of the current record of the selected file: `fields`
// as above; `own_window` 1 = in a full-screen window of its own, 0 = inside
// the browser's window (the browser's F5).
void show_full_record(int fields, int own_window);

// Browses OVERLAYS.DBF (`file`: its name as found on the PATH) in record
// order under `title`, keeping only the records `filter` keeps: the filter
// is added to OVERLAYS.DBF for the browse and removed again on every way out
// of it.  The result and `key` as browse_records leaves them.
int32_t browse_overlays(const char *file, const char *title, x4filter_fn filter);

// Records read to draw rows since the program started (for measurement).
extern uint32_t browse_rows_fetched;
