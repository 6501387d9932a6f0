// m4highlight: the highlighted street (highlight_name, m4state.h) drawn
// into the reference inset.  On the map area the map's segment routine
// colours the highlighted pieces itself.
#pragma once
#include <cstdint>

// Draws every line whose FEAT_NAME equals highlight_name over 36 characters
// (from point to to point, colour 13) through the inset's transform and the
// view shown in the inset.  Looks FEANME1.NDX up through the PATH search and
// skips quietly when it is missing or the shown view cannot be projected.
// Leaves TIGER1.DBF selected in record order and current_view as it was.
void draw_highlight_inset(void);

// Lines drawn by the last call (for the tests and the benchmark).
extern int32_t highlight_lines_drawn;
