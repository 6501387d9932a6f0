// m4criteria: display criteria, the lines that decide which records of a
// data file the overlay pass draws and in which colour.
//
// One set lives in criteria_set for the whole run; the overlay pass loads it
// per data file (criteria_load ... criteria_release) and the DISPLAY
// CRITERIA editor reads and writes its colours and texts, never its compiled
// expressions.  Between passes no compiled expression exists.
//
// The set's file is named after the data file (base name, at most 8
// characters, + ".DAT"; OVERLAYS.DAT for free-standing overlays) in the
// current directory: 861 bytes, seven little-endian int16 colours, then
// seven 121-byte text slots each ending in a NUL.  A name whose file would be
// one of the suite's own files (PRINTER.DAT, COLORS.DAT) has no criteria
// file at all.
#pragma once

#include <cstdint>

constexpr int CRITERIA_LINES = 7;
constexpr int CRITERIA_SLOT = 121;            // bytes of one text slot
constexpr int CRITERIA_TEXT = CRITERIA_SLOT - 1;  // longest line text
constexpr int CRITERIA_FILE_BYTES = 2 * CRITERIA_LINES + CRITERIA_LINES * CRITERIA_SLOT;  // 861

struct criteria_set_rec {
    int16_t colors[CRITERIA_LINES];
    char texts[CRITERIA_LINES][CRITERIA_SLOT];     // each NUL-terminated by byte 120
    uint8_t *compiled[CRITERIA_LINES];             // null: empty or not compiled
};
extern criteria_set_rec criteria_set;

// Colour the last criteria_match found; 0 when no line was true.
extern int16_t criteria_colour;

// The criteria file name of a data file name (directory and extension
// dropped, 8 characters at most, + ".DAT"); "OVERLAYS" gives OVERLAYS.DAT.
// Empty when the name has no criteria file (a suite file's name, or nothing
// left of it).  out holds at least 13 bytes.
void criteria_file_name(const char *file_name, char *out);

// Loads the set of a data file for the overlay pass, compiling every
// non-empty line against the selected data file.  A missing (or suite-owned)
// file means no lines.
void criteria_load(const char *file_name);
// Evaluates the loaded set on the current record: 1 when a line is true
// (criteria_colour = its colour), 0 when lines exist and none is true, -1
// when no line has a compiled expression.
int16_t criteria_match(void);
// Frees the compiled expressions.
void criteria_release(void);

// The DISPLAY CRITERIA editor (text mode) for FILENAME, or "OVERLAYS".
// Result 1 when at least one line is non-empty as the editor closes (after
// its final compile check, whose errors show in the full-screen report),
// 0 otherwise and when the data file cannot be opened.  The overlay object
// screen's F9 sets display_on and switches related objects off on 1.
int16_t criteria_edit(const char *file_name);
// The final check of the editor on the set as it stands: compiles each
// non-empty line (errors in the full-screen report) and releases it.  1
// when any line is non-empty, else 0; *failed (when given) counts the lines
// that did not compile or are not logical.
int16_t criteria_final_check(int16_t *failed);
// Shows the editor's three help lines in its message window.
void criteria_help_lines(void);
