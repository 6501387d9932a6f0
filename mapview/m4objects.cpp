// m4objects: overlay object definitions, the plot list, overlay numbers and
// the overlay files' record layouts.  See the header for the invariants.
#include "mapview/m4objects.h"

#include <algorithm>
#include <cstring>

#include "datafile/c4date.h"
#include "datafile/d4file.h"
#include "datafile/d4pack.h"
#include "datafile/d4record.h"
#include "datafile/f4field.h"
#include "datafile/i4index.h"
#include "datafile/u4report.h"
#include "mapview/m4objscreen.h"
#include "platform/pcfile.h"
#include "platform/pcscreen.h"

// Keeps the overlay object definitions in memory and converts them, and the overlay records,
// between database fields and fixed-width text. Loading reads the chosen database into
// object_table, sorts it by name and derives plot_files from it; saving writes the whole table
// back to the path the load remembered. Definitions hold blank-padded, NUL-terminated text, so the
// searches and the sort compare full field widths with memcmp. The overlay routines work on the
// currently chosen database and fill its fields, leaving the saving of the record to their caller.
bool objects_changed = false;
bool overlays_deleted = false;
std::vector<object_def> object_table;
std::vector<plot_file_slot> plot_files;
std::string objects_path;

int32_t object_count(void) { return int32_t(object_table.size()); }
int32_t plot_file_count(void) { return int32_t(plot_files.size()); }

namespace {

// The width leaves out the terminator: M3FILL writes slot[width] as well, so the object_def member
// at that offset must hold width + 1 bytes.
struct slot_desc {
    const char *field;
    size_t offset;
    int width;
};

// Load, save and object_clear all walk this table, and their refs arrays run parallel to it. A new
// field therefore needs a row here and the literal 13 changed in each place.
const slot_desc object_slots[13] = {
    {"OBJNAME", offsetof(object_def, OBJNAME), 25},
    {"OBJTYPE", offsetof(object_def, OBJTYPE), 7},
    {"FILENAME", offsetof(object_def, FILENAME), 12},
    {"INDEXNAME", offsetof(object_def, INDEXNAME), 12},
    {"LABELFIELD", offsetof(object_def, LABELFIELD), 11},
    {"LABEL_LEN", offsetof(object_def, LABEL_LEN), 2},
    {"OBJ_RELATD", offsetof(object_def, OBJ_RELATD), 25},
    {"RELATD_FLD", offsetof(object_def, RELATD_FLD), 11},
    {"COLOR", offsetof(object_def, COLOR), 2},
    {"DISP_ICON", offsetof(object_def, DISP_ICON), 1},
    {"DISP_LABEL", offsetof(object_def, DISP_LABEL), 1},
    {"POLY_FILL", offsetof(object_def, POLY_FILL), 1},
    {"ICON_IMAGE", offsetof(object_def, ICON_IMAGE), 100},
};

char *M3SLOT(object_def &o, const slot_desc &s) {
    return reinterpret_cast<char *>(&o) + s.offset;
}

// Copies text into a slot of width characters: cut, or blank-padded, always
// terminated.  A null text (a field the file lacks) gives blanks.
void M3FILL(char *slot, const char *text, int width) {
    // The source is read only up to width characters or its NUL, so field text need not be
    // terminated at exactly the field's end.
    int n = 0;
    if (text)
        for (; n < width && text[n]; ++n) slot[n] = text[n];
    for (; n < width; ++n) slot[n] = ' ';
    slot[width] = '\0';
}

// NUL counts as blank and does not end the test, so a zero-filled field and a space-filled one
// both pass.
bool M3BLANK(const char *p, int n) {
    for (int i = 0; i < n; ++i)
        if (p[i] != ' ' && p[i] != '\0') return false;
    return true;
}

void M3SAY(const char *text) {
    (void)pc_write(1, text, uint32_t(std::strlen(text)));
    (void)pc_write(1, "\r\n", 2);
    pc_touch();
}

// A byte copy of one file onto another (created or truncated).  0 or -1.
int M3COPY_FILE(const char *from, const char *to) {
    const int in = pc_open(from, PC_READ);
    if (in < 0) return -1;
    const int out = pc_create(to);
    if (out < 0) {
        (void)pc_close(in);
        return -1;
    }
    // Being static, the buffer stays off the stack but is shared by all calls, so the copy must
    // not be re-entered.
    static uint8_t buffer[16384];
    int rc = 0;
    for (;;) {
        const int32_t got = pc_read(in, buffer, sizeof buffer);
        if (got < 0) {
            rc = -1;
            break;
        }
        if (got == 0) break;
        // A short write counts as a failure, not just an error return.
        if (pc_write(out, buffer, uint32_t(got)) != got) {
            rc = -1;
            break;
        }
    }
    // The result of closing the output counts too: save_objects goes on to delete records only
    // when this copy reports success.
    if (pc_close(out) != 0) rc = -1;
    (void)pc_close(in);
    return rc;
}

// OBJECTS.BAK beside the file the load opened.
std::string M3BACKUP_NAME(const std::string &path) {
    size_t cut = path.size();
    const size_t slash = path.find_last_of("/\\:");
    const size_t dot = path.find_last_of('.');
    // A dot counts as an extension only after the last separator: data/objects.dbf gives
    // data/objects.BAK, while maps.d/objects gives maps.d/objects.BAK.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) cut = dot;
    return path.substr(0, cut) + ".BAK";
}

// Copies the backup over the objects file, so the database must be closed first; save_objects does
// that on its failure path.
void M3SAVE_FAILED(const std::string &backup) {
    (void)M3COPY_FILE(backup.c_str(), objects_path.c_str());
    M3SAY("problem writing objects.dbf: the object definitions were not saved");
}

// Blanks fail the test, so a number passes only when digits fill its whole width: 00000042 does,
// 42 padded with spaces does not.
bool M3ALL_DIGITS(const char *p, int n) {
    for (int i = 0; i < n; ++i)
        if (p[i] < '0' || p[i] > '9') return false;
    return true;
}

}  // namespace

void object_clear(object_def *o) {
    for (const slot_desc &s : object_slots) M3FILL(M3SLOT(*o, s), "", s.width);
    std::memcpy(o->COLOR, "15", 3);
    o->display_on = 1;
}

// The objects database must be the chosen one on entry; it is closed here once its records are
// read.
int16_t load_objects(void) {
    object_table.clear();
    database_entry *e = d4entry();
    // save_objects reopens the file by this path after the load has closed it. Without an entry
    // name the earlier path stays.
    if (e && e->name) objects_path = e->name;
    field_ref refs[13];
    // Fields are looked up once before the record loop. A negative reference marks a field the
    // file lacks, which then loads as blanks.
    for (int i = 0; i < 13; ++i) refs[i] = f4byname(object_slots[i].field);
    int rc = d4first();
    while (rc == 0) {
        object_def o{};
        for (int i = 0; i < 13; ++i) {
            const char *text = refs[i] >= 0 ? f4text(refs[i]) : nullptr;
            M3FILL(M3SLOT(o, object_slots[i]), text, object_slots[i].width);
        }
        if (M3BLANK(o.COLOR, 2)) std::memcpy(o.COLOR, "15", 3);
        // Objects related to another object start hidden, and build_plot_files leaves out the
        // files of hidden objects.
        o.display_on = M3BLANK(o.OBJ_RELATD, 25) ? 1 : 0;
        object_table.push_back(o);
        rc = d4step(1);
    }
    (void)d4closefile();
    // Sorting must come before the plot list is built, because plot files take their order from
    // the table.
    sort_objects();
    build_plot_files();
    return 0;
}

// Replaces every record of the file with the table's contents. The backup is made first, and any
// later failure after the open closes the database and copies the backup over it.
int16_t save_objects(void) {
    std::string path = objects_path.empty() ? std::string("OBJECTS.DBF") : objects_path;
    objects_path = path;
    const std::string backup = M3BACKUP_NAME(path);
    // Without a copy of the old definitions nothing is risked.
    if (M3COPY_FILE(path.c_str(), backup.c_str()) != 0) {
        M3SAY("problem opening objects.dbf");
        return -1;
    }
    // Remembered so that, after the open, the code can tell a newly added database from one that
    // was already open.
    const database_number before = newest_database;
    read_ahead_size = 0;
    const database_number db = d4openfile(path.c_str());
    if (db < 0) {
        M3SAY("problem opening objects.dbf");
        return -1;
    }
    const bool added = db != before && newest_database == db;
    (void)d4choose(db);
    // All old records go before the table is written, so from here on the backup is the only full
    // copy of the old definitions on disk.
    bool ok = d4remove_range(1, d4count()) == 0;
    field_ref refs[13];
    for (int i = 0; i < 13; ++i) refs[i] = f4byname(object_slots[i].field);
    for (size_t k = 0; ok && k < object_table.size(); ++k) {
        object_def &o = object_table[k];
        if (d4fetch(0) < 0) ok = false;
        // Fields the file lacks are skipped. The first failed put clears ok, which ends both loops
        // and keeps the incomplete record from being saved.
        for (int i = 0; ok && i < 13; ++i)
            if (refs[i] >= 0 && f4put(refs[i], M3SLOT(o, object_slots[i])) != put_done) ok = false;
        if (ok && d4save(0) != 0) ok = false;
    }
    // A database that was already open stays open after a good save. After a failure it is closed
    // in either case, since the backup is about to be copied over its file.
    if (added || !ok) {
        if (d4closefile() != 0) ok = false;
    }
    if (!ok) {
        M3SAVE_FAILED(backup);
        return -1;
    }
    return 0;
}

// The operation must match LOAD or SAVE in capitals; any other text opens the object screen.
int16_t overlay_objects(const char *operation) {
    if (std::strcmp(operation, "LOAD") == 0) return load_objects();
    if (std::strcmp(operation, "SAVE") == 0) return save_objects();
    return object_screen();
}

void sort_objects(void) {
    // The stable sort keeps objects of equal name in their earlier order. It moves elements, so
    // pointers from find_object no longer refer to the same object afterwards.
    std::stable_sort(object_table.begin(), object_table.end(),
                     [](const object_def &a, const object_def &b) {
                         return std::memcmp(a.OBJNAME, b.OBJNAME, 25) < 0;
                     });
}

void build_plot_files(void) {
    plot_files.clear();
    plot_files.reserve(object_table.size());
    // Pass 0 takes polygon files and pass 1 the rest, each file once. With A a point object on
    // ROADS, B a polygon on LAKES and C a polygon on ROADS, the list is LAKES, ROADS: pass 1 finds
    // ROADS already present.
    for (int pass = 0; pass < 2; ++pass) {
        for (const object_def &o : object_table) {
            const bool polygon = std::memcmp(o.OBJTYPE, "POLYGON", 7) == 0;
            if (!o.display_on || M3BLANK(o.FILENAME, 12) || polygon != (pass == 0)) continue;
            bool present = false;
            for (const plot_file_slot &s : plot_files)
                if (std::memcmp(s.name, o.FILENAME, 12) == 0) present = true;
            if (present) continue;
            plot_file_slot s{};
            std::memcpy(s.name, o.FILENAME, 13);
            plot_files.push_back(s);
        }
    }
}

void free_object_tables(void) {
    object_table.clear();
    object_table.shrink_to_fit();
    plot_files.clear();
    plot_files.shrink_to_fit();
}

// Both arguments must be blank-padded to 25 and 7 characters, because memcmp reads the full
// widths. The result points into object_table and holds only until the table is changed.
object_def *find_object(const char *objname, const char *objtype) {
    for (object_def &o : object_table)
        if (std::memcmp(o.OBJNAME, objname, 25) == 0 && std::memcmp(o.OBJTYPE, objtype, 7) == 0)
            return &o;
    return nullptr;
}

// Several objects may share a file; the first in table order is returned.
object_def *find_object_by_file(const char *name) {
    for (object_def &o : object_table)
        if (std::memcmp(o.FILENAME, name, 12) == 0) return &o;
    return nullptr;
}

int object_colour(const object_def &o) {
    double v = 0.0;
    if (!c4number(o.COLOR, 2, &v)) return 15;
    const int32_t c = d4trunc(v);
    // Colour 0 and anything above 15 fall back to 15, as does text that is not a number: 7 stays
    // 7, 99 becomes 15.
    return (c >= 1 && c <= 15) ? int(c) : 15;
}

int object_label_len(const object_def &o) {
    double v = 0.0;
    if (!c4number(o.LABEL_LEN, 2, &v)) return 0;
    const int32_t n = d4trunc(v);
    // The upper limit equals the 20 characters of the OVRLABEL field, so a stored 25 gives 20.
    return n < 0 ? 0 : (n > 20 ? 20 : int(n));
}

// ------------------------------------------------------- overlay numbers

int16_t next_overlay_number(const char *map_id, char number[9], record_number *rewrite) {
    *rewrite = 0;
    // The overlay database must be chosen, with its index in overlay number order, since both the
    // seek and the backward scan rely on it.
    const field_ref ovr = f4byname("OVRNUMBER");
    if (uint8_t(map_id[0]) >= '0' && uint8_t(map_id[0]) <= 127) {
        char key[9];
        std::memcpy(key, map_id, 8);
        key[8] = '\0';
        // The deleted test applies to the record the seek has just found. A live match returns its
        // own number and sets rewrite to that record; a deleted one falls through to a new number.
        if (d4seek(key) == seek_exact && d4isdeleted() == 0) {
            std::memcpy(number, key, 9);
            *rewrite = d4current();
            return 0;
        }
    }
    // The highest number in index order that is all digits; a damaged or
    // foreign key above it must neither stop the count nor be repeated.
    int32_t highest = 0;
    // Digit strings of equal length sort in numeric order, so the first all-digit key met from the
    // end is the highest. If 00000041 is that key, the new number is 42; if none is found, it is
    // 1.
    int rc = d4last();
    while (rc == 0 && ovr >= 0) {
        const char *t = f4text(ovr);
        if (t && M3ALL_DIGITS(t, 8)) {
            highest = c4atol(t, 8);
            break;
        }
        rc = d4step(-1);
    }
    // The next number would need nine digits. The call fails with number left unwritten and
    // rewrite at 0.
    if (highest >= 99999999) return -1;
    format_overlay_number(highest + 1, number);
    return 0;
}

// ------------------------------------------------------- record layouts

void format_point_position(int32_t lon, int32_t lat, char lon_text[10], char lat_text[9]) {
    // The width is positive here and negative in format_shape_position, so the two record kinds
    // get different padding; the formatters are not interchangeable.
    c4ltoa(lon, lon_text, 9);
    lon_text[9] = '\0';
    c4ltoa(lat, lat_text, 8);
    lat_text[8] = '\0';
}

void format_shape_position(int32_t lon, int32_t lat, char lon_text[10], char lat_text[9]) {
    c4ltoa(lon, lon_text, -9);
    lon_text[9] = '\0';
    c4ltoa(lat, lat_text, -8);
    lat_text[8] = '\0';
}

void format_count(int32_t n, char out[7]) {
    c4ltoa(n, out, -6);
    out[6] = '\0';
}

// next_overlay_number counts only keys with digits in all eight places, so this text has to fill
// the whole width to be found by the next scan.
void format_overlay_number(int32_t n, char out[9]) {
    c4ltoa(n, out, -8);
    out[8] = '\0';
}

namespace {
void M3GET(const char *field, char *out, int width) {
    const field_ref f = f4byname(field);
    M3FILL(out, f >= 0 ? f4text(f) : nullptr, width);
}
// A missing field is skipped, so one layout serves files that have only some of the fields.
void M3PUT(const char *field, const char *text) {
    const field_ref f = f4byname(field);
    if (f >= 0) (void)f4put(f, text);
}
}  // namespace

void overlay_read(overlay_fields *o) {
    M3GET("OBJNAME", o->objname, 25);
    M3GET("OVRNUMBER", o->ovrnumber, 8);
    M3GET("OBJTYPE", o->objtype, 7);
    M3GET("LONG", o->lon, 9);
    M3GET("LAT", o->lat, 8);
    M3GET("OVRLABEL", o->label, 20);
    M3GET("KEYVAL", o->keyval, 50);
    M3GET("FREE_STAND", o->free_stand, 1);
    M3GET("NUM_POINTS", o->num_points, 6);
}

// Only sets fields of the current record; the caller must position on the record beforehand and
// save it afterwards.
void overlay_put(const overlay_fields &o) {
    M3PUT("OBJNAME", o.objname);
    M3PUT("OVRNUMBER", o.ovrnumber);
    M3PUT("OBJTYPE", o.objtype);
    M3PUT("LONG", o.lon);
    M3PUT("LAT", o.lat);
    M3PUT("OVRLABEL", o.label);
    M3PUT("KEYVAL", o.keyval);
    M3PUT("FREE_STAND", o.free_stand);
    M3PUT("NUM_POINTS", o.num_points);
}

void overlay2_put(const char *ovrnumber, int32_t seq, int32_t lon, int32_t lat) {
    char number[9], seq_text[7], lon_text[10], lat_text[9];
    // Pads or cuts the caller's number to eight characters, the same width overlay_read gives
    // OVRNUMBER.
    M3FILL(number, ovrnumber, 8);
    format_count(seq, seq_text);
    format_shape_position(lon, lat, lon_text, lat_text);
    M3PUT("OVRNUMBER", number);
    M3PUT("SEQ", seq_text);
    M3PUT("LONG", lon_text);
    M3PUT("LAT", lat_text);
}

// The result tells whether the field exists, not whether it holds a number; out is filled with
// eight blanks when it does not.
bool map_id_read(char out[9]) {
    const field_ref f = f4byname("MAP__ID");
    M3FILL(out, f >= 0 ? f4text(f) : nullptr, 8);
    return f >= 0;
}

bool map_id_put(const char *number) {
    const field_ref f = f4byname("MAP__ID");
    if (f < 0) return false;
    char text[9];
    M3FILL(text, number, 8);
    return f4put(f, text) == put_done;
}

// Any fraction is cut off. When the text is not a number, *out keeps its old value, so callers
// must test the result.
bool overlay_coordinate(const char *text, int width, int32_t *out) {
    double v = 0.0;
    if (!c4number(text, width, &v)) return false;
    *out = d4trunc(v);
    return true;
}
