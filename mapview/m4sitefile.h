// m4sitefile: the site-plan files: the object records of SITEPLAN.DBF and
// their number fields, the facility's storage-location list STLOCTMP.DBF
// rebuilt from the front end's inventory, and the icon images of ICONS.PIC.
//
// Invariants: a number field of a site object holds at most three digits
// from its first byte, a zero byte after a shorter number, so every corner
// written is in 0..999; STLOCTMP.DBF is emptied only once every file that
// refills it is open; every icon_table slot is null or an image whose own
// width and height fit the bytes read for it.
#pragma once

#include <cstdint>

#include "datafile/d4base.h"

// SITEPLAN.DBF: one site object per record, its fields at fixed places of
// the record buffer (offsets count the deletion flag at 0).
struct site_object {
    static constexpr int16_t RECORD = 61;
    static constexpr int FACLROUTID = 1;   // C 5
    static constexpr int PAGE = 6;         // C 2, "%02d"
    static constexpr int KIND = 8;         // C 1: L R C T X I
    static constexpr int X1 = 9, X2 = 12, Y1 = 15, Y2 = 18;   // C 3 each
    static constexpr int OBJ_TEXT = 21;    // C 30
    static constexpr int STOR_CODES = 51;  // C 3
    static constexpr int CHEMID = 54;      // C 5
    static constexpr int ICON_NO = 59;     // C 2
};

// STLOCTMP.DBF: one storage location of the open facility per record.
// Bytes 130 to 139 are written blank.
struct site_location {
    static constexpr int16_t RECORD = 210;
    static constexpr int CHEMID = 1;       // C 5
    static constexpr int CHEM_NAME = 6;    // C 20
    static constexpr int CAS = 26;         // C 11
    static constexpr int STOR_CODES = 37;  // C 3
    static constexpr int TYP_TEXT = 40, PRS_TEXT = 70, TMP_TEXT = 100;   // C 30 each
    static constexpr int STORGE_LOC = 140; // C 70
    static constexpr int KEY = 38;         // CHEMID + STOR_CODES + 30 of STORGE_LOC
};

// The facility whose plan is open (5 characters and a zero byte); the
// editor sets it.
extern char facility_id[6];
// The editor's STLOCTMP.DBF, which build_location_list refills (-1: not open).
extern database_number location_db;

// The four corners between a SITEPLAN.DBF record buffer and the editor's
// corner variables.  write_corners stores each number clamped to 0..999,
// the field's range; read_corners takes the digits of each field up to its
// first other byte (a field without digits reads as 0).
struct site_corners {
    int16_t x1, y1, x2, y2;
};
void write_corners(uint8_t *record, const site_corners &c);
void read_corners(const uint8_t *record, site_corners *c);
// The number encoding itself: value (clamped to 0..10^width - 1) as its
// decimal digits from field[0], zero bytes after them.  PAGE is written
// "%02d" by write_site_page.
void write_site_number(uint8_t *field, int width, int32_t value);
int16_t read_site_number(const uint8_t *field, int width);
void write_site_page(uint8_t *record, int16_t page);

// Refills STLOCTMP.DBF (location_db) with the storage locations of
// facility_id from INVENLOC.DBF, CHMNAME1.DBF (PATH search) and CODE.DBF.
// 1 when the facility has locations and the list was rebuilt; 0 when it has
// none, or any file cannot be used (STLOCTMP.DBF then left as it was).
// Files it opened are closed again; location_db is selected afterwards.
int16_t build_location_list(void);

// The STLOCTMP.NDX seek of a marker: CHEMID, STOR_CODES and OBJ_TEXT of a
// SITEPLAN.DBF record (a zero byte of OBJ_TEXT read as a blank), 38
// characters and a zero byte.
void location_seek_text(const uint8_t *record, char text[site_location::KEY + 1]);
// True when location_db's selected index has a key of at least 38
// characters; with a shorter one no marker can be found, so the plan
// counts as having no locations.
bool location_index_fits(void);
// Seeks text in location_db: 1 when the location is there (an exact seek,
// or a partial one whose first 38 key characters equal the text), the
// record then current; 0 otherwise.  location_db stays selected.
int16_t find_location(const char text[site_location::KEY + 1]);

// The icon images, image k of ICONS.PIC in slot k; a slot without an image
// is null.  Image 12 is the chemical marker.
constexpr int SITE_ICONS = 20;
constexpr int CHEMICAL_MARKER = 12;
extern uint8_t *icon_table[SITE_ICONS];
// Reads ICONS.PIC (current directory): an int16 image size N, then up to 20
// images of N bytes in putimage's form.  An N below 4 loads nothing;
// loading ends, its slot null, at a short read, an image whose width and
// height need more than N bytes, or a failed allocation.
void load_site_icons(void);
void free_site_icons(void);
// The image of an icon number, null outside 0..19 or for an empty slot.
const uint8_t *site_icon(int32_t icon_no);
// Puts icon icon_no in XOR at (x, y); nothing when site_icon is null.
void draw_site_icon(int32_t icon_no, int32_t x, int32_t y);
// The allocation of an image (tests replace it to reach a failure).
extern void *(*site_icon_allocate)(uint32_t bytes);
