// m4refview: reference views RFVIEWnn.PIC beside TGRPARMS.DBF: counted at
// start-up, shown in the inset, stored and applied.
#pragma once
#include <cstdint>
#include <string>
#include "mapview/m4state.h"
extern std::string view_path;    // TGRPARMS.DBF's path with RFVIEW01.PIC as its name
extern int16_t current_no, last_no;
extern map_view shown_view;
extern bool shown_view_read;     // view 01 was read soundly at start-up

// View numbers run from 1 to this; nothing is stored or shown past it.
constexpr int16_t REF_VIEW_LAST = 99;
// Bytes before a view file's image: its size N and the view record.
constexpr int REF_VIEW_HEAD = 2 + MAP_VIEW_BYTES;

// view_path from the name TGRPARMS.DBF was opened under: the whole path,
// its last name replaced by RFVIEW01.PIC.
void set_view_path(const std::string &tgrparms_path);
// Resets the per-run state, finds the views and reads view 01 into
// shown_view (shown_view_read when it reads soundly).
void count_reference_views(void);
// Shows view current_no in the inset (the bare frame when it is missing or
// damaged); hide_cursor takes the map cursor and the pointer off around it.
void show_reference_view(int16_t hide_cursor);
// Draws the current view into the inset and stores it as view current_no
// (a name asked for above view 1).  1 stored, 0 nothing stored.  The map
// cursor is expected off the screen while it runs.
int16_t save_reference_view(void);
// The first repaint's store of view 01, "Entry View", unasked: current_no
// becomes 1; a failure to write is not reported (the area may be read-only).
int16_t store_entry_view(void);
// The shown view becomes the current view; the caller repaints.
void apply_reference_view(void);

// The path of view n (1-99): view_path with n's two digits.
std::string reference_view_name(int16_t n);
// Checks a whole view file's bytes: the head, an image of N bytes whose own
// header agrees with N, and a view record that can be shown.  On success
// *v gets the record (when v is not null).
bool reference_view_sound(const uint8_t *bytes, int64_t length, map_view *v);
