// r4request: the request record that the front end leaves in PARAMS.DBF,
// shared by the map program and the synonym search.
//
// Only record 1 is used.  It is 322 bytes with its deletion flag: fifteen
// text fields in a fixed order, because the map program reads every field
// from offset 7 on by its place in the record; ON_OFF, SCREEN and CHEMNAME
// are found by name.  The layout table below is the one description of the
// record; the helpers open the file, read and replace record 1's fields by
// name through the library and write the record back.
//
// The module also writes empty data files of a given layout (PARAMS.DBF
// itself, and the files of the sample builder and the tests), since the
// library opens existing files only.
#pragma once

#include <cstdint>
#include <string>

#include "datafile/d4base.h"

// One field of a data file layout.
struct r4field_spec {
    const char *name;   // upper case, at most 10 characters
    char type;          // C, N, D or L
    int16_t length;
    int16_t decimals;
};

// One field of the request record, at its offset in the record image.
struct r4request_field {
    const char *name;
    int16_t offset;     // from the start of the record (the flag is byte 0)
    int16_t width;
};

constexpr int R4_FIELD_COUNT = 15;
constexpr int16_t R4_RECORD_LENGTH = 322;    // deletion flag included

// Offsets of the fields in the record image.
enum : int16_t {
    R4_ON_OFF = 1, R4_SCREEN = 2, R4_LONGITUDE = 7, R4_LATITUDE = 16,
    R4_MILES = 24, R4_MILES2 = 29, R4_CIRCLE = 34, R4_OVRNUMBER = 35,
    R4_FACLNAME = 43, R4_FACLADDR1 = 73, R4_CAS = 103, R4_CHEMNAME = 114,
    R4_AMOUNT = 134, R4_WIND_FROM = 144, R4_FOOTPRINT = 147,
};
constexpr int16_t R4_FOOTPRINT_WIDTHS = 25;  // half-widths of 7 characters

// The layout in record order (ON_OFF first, then SCREEN).
inline constexpr r4request_field r4request_layout[R4_FIELD_COUNT] = {
    {"ON_OFF", R4_ON_OFF, 1},         {"SCREEN", R4_SCREEN, 5},
    {"LONGITUDE", R4_LONGITUDE, 9},   {"LATITUDE", R4_LATITUDE, 8},
    {"MILES", R4_MILES, 5},           {"MILES2", R4_MILES2, 5},
    {"CIRCLE", R4_CIRCLE, 1},         {"OVRNUMBER", R4_OVRNUMBER, 8},
    {"FACLNAME", R4_FACLNAME, 30},    {"FACLADDR1", R4_FACLADDR1, 30},
    {"CAS", R4_CAS, 11},              {"CHEMNAME", R4_CHEMNAME, 20},
    {"AMOUNT", R4_AMOUNT, 10},        {"WIND_FROM", R4_WIND_FROM, 3},
    {"FOOTPRINT", R4_FOOTPRINT, R4_FOOTPRINT_WIDTHS * 7},
};

// The field of the layout with that name (exact, upper case), or null.
const r4request_field *r4request_find(const char *name);

// Writes an empty data file of the given fields (header, 0Dh, end byte
// 1Ah, no records), replacing a file of that name.  Dated today.  0, or -1
// after the library's report.
[[nodiscard]] int r4create_table(const char *name, const r4field_spec *fields, int count);
// An empty PARAMS.DBF of the request layout under that name.  0 or -1.
[[nodiscard]] int r4create(const char *name);

// Opens PARAMS.DBF with a one-record read-ahead: by its plain name in the
// current directory (path_search 0) or through the PATH search (1).  The
// open file is selected.  Its number, or -1 (the library has reported why,
// or the PATH search found nothing and the plain name failed to open).
[[nodiscard]] database_number r4open(int16_t path_search);
// Selects the request file and reads record 1 (a blank buffer when the
// file has no record).  0, move_end, or -1.
int r4first(database_number db);
// Text of a field of the record buffer, trailing blanks kept; "" when the
// file has no field of that name.
std::string r4get(database_number db, const char *field);
// Replaces a field of the record buffer (cut or blank-padded to its width).
// 0, or -1 when the file has no field of that name.
int r4put(database_number db, const char *field, const char *text);
// Copies the record image, deletion flag first, into out (at most size
// bytes, never more than the record length); the bytes copied.
int32_t r4image(database_number db, uint8_t *out, int32_t size);
// Writes the record buffer back as record 1 (appended when the file is
// empty).  0 or -1.
int r4save(database_number db);
// Closes the request file.  0 or -1.
int r4close(database_number db);
