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
// view_path from the name TGRPARMS.DBF was opened under: the whole path,
// its last name replaced by RFVIEW01.PIC.
void set_view_path(const std::string &tgrparms_path);
// Resets the per-run state, finds the views and reads view 01 into
// shown_view (shown_view_read when it reads soundly).
void count_reference_views(void);
void show_reference_view(int16_t hide_cursor);
int16_t save_reference_view(void);
void apply_reference_view(void);
