// u4lock: byte-range locks between programs, and the small file utilities
// that the library shares (opening and creating files, file names, the sort
// of the index build, the two message lines).
//
// Locks are taken far beyond any real file content, from lock_base up, so
// they never block a read or a write; they only tell programs that follow
// the same convention who owns what:
//   record n      lock_base + n, length 1
//   header byte   lock_base, length 1 (appending, opening, closing)
//   whole file    lock_base, length 1,000,000,000
// Each data file holds at most one record lock, and the header or the whole
// file lock, as its database_entry records.
#pragma once

#include <cstdint>
#include <string>

#include "datafile/d4base.h"

constexpr int64_t LOCK_WHOLE_LENGTH = 1000000000;

// 0 locked (or locking not supported); -2 held elsewhere and wait is 0;
// -1 after error 400.  With wait set, a range held elsewhere is tried again
// once a second until it is free.
[[nodiscard]] int u4lock(int16_t handle, int64_t offset, int64_t length, int16_t wait);
// 0, or -1 after error 450.
int u4unlock(int16_t handle, int64_t offset, int64_t length);

// n > 0 record n, 0 the header byte, n < 0 the whole file, of the selected
// data file.  0, -2 (held elsewhere, not waiting), -1.
int d4lock(record_number n, int16_t wait);
// n > 0 the record lock, 0 the header lock, -1 every lock of the selected
// data file (its indexes' locks included).  0 or -1.
int d4unlock(record_number n);
// The same for data file db, whether selected or not (the library's own use).
[[nodiscard]] int D3LOCK(database_number db, record_number n, int16_t wait);
int D3UNLOCK(database_number db, record_number n);

// d4openfile, then the whole-file lock, waiting.  The number, or -1.
database_number d4openlocked(const char *name);

// Modes of u4openfile.
enum : int16_t {
    open_existing = 0,   // an existing file; error 120
    open_create_new = 1, // a new file, never replacing one; error 100
    open_replace = 2,    // create, or empty an existing file in place; error 100
};
// A PC layer handle opened read/write, or -1 after the report.
[[nodiscard]] int16_t u4openfile(const char *path, int16_t mode);

// Normalised file name: trailing blanks and NULs dropped, upper case (ASCII
// only), the extension (".DBF", ".NDX") appended when the part after the
// last '\' or '/' has no '.'.  The name is kept whole.
void u4defaultext(std::string &out, const char *name, const char *extension);
// The same into a caller's buffer of out_size bytes (cut to fit, always
// NUL-terminated).
void u4defaultext(char *out, std::size_t out_size, const char *name,
                  const char *extension);

// The file name of a path: without the directory (keep_directory 0) the part
// after the last ':', '\' or '/'; without the extension (keep_extension 0)
// cut at the last '.' of the last part (with both 0 the name is first limited
// to 8 characters, the '.' being looked for in those and the one after).
void u4basename(std::string &out, const char *path, int16_t keep_directory,
                int16_t keep_extension);
// Into a caller's buffer of out_size bytes (cut to fit, NUL-terminated).
void u4basename(char *out, std::size_t out_size, const char *path,
                int16_t keep_directory, int16_t keep_extension);

// 1 for the characters of a data-file name inside an expression: letters,
// digits, '.', '\' and '_'; 0 otherwise.
int16_t u4namechar(char c);

// Sorts count elements of size bytes into ascending order in place;
// compare(a, b) > 0 when a belongs after b.  Equal elements keep no
// particular order.
using u4compare_fn = int16_t (*)(const void *a, const void *b);
void u4sort(void *array, int16_t count, int16_t size, u4compare_fn compare);

// The two message lines at the bottom of the screen, written straight into
// text video memory in the current window's normal menu colour.  Each
// remembers the width of its last text, so an empty text blanks the
// previous message.
void u4menumessage(const char *text);   // message line 1
void u4getmessage(const char *text);    // message line 2
// Row of message line 1 (24; a pull-down menu moves it below its bar).
extern int16_t u4menumessage_row;
