// sfsearch: the chemical synonym search.
//
// Given a chemical name or a fragment of one, every chemical with a
// matching synonym is listed in CH1_TMP.DBF, once each, for the front end.
// A text that begins with "*" is looked for anywhere inside the synonyms of
// SYNNAME1.DBF to SYNNAME4.DBF; any other text at the beginning of the
// synonyms of SYNNAME1.DBF, through its index SY1_I2.NDX.
#pragma once

#include <cstdint>
#include <string>

// Longest search text; a longer argument is cut to it.
constexpr int SF_TEXT_MAX = 79;
// Characters of the text that the prefix search seeks in SY1_I2.NDX.
constexpr int SF_SEEK_MAX = 10;
// Characters of the chemical's name kept in the result.
constexpr int SF_NAME_KEPT = 10;
// Exit status of a run that could not open one of its files.
constexpr int SF_EXIT_FAILED = 255;

// Read-ahead of each file, in records.
constexpr int16_t SF_AHEAD_CHEMICALS = 5;
constexpr int16_t SF_AHEAD_PREFIX = 100;
constexpr int16_t SF_AHEAD_SCAN = 1500;

// The whole run: argument count and words as main gets them.  The exit
// status: the result of closing every data file (0, or 255 when a close
// failed), or 255 after a file could not be opened (all files are then
// closed and nothing more is done: every file the search reads is open
// before CH1_TMP.DBF is emptied).
int sf_run(int argc, const char *const *argv);

// The search text of a command-line argument: taken from UTF-8 into code
// page 437, upper-cased, cut to SF_TEXT_MAX characters.
std::string sf_argument_text(const char *argument);

// Synonym records the last run's scans stood on (for inspection: the prefix
// search examines only the index range of its seek key).
extern int32_t sf_records_examined;
