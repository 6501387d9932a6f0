// m4ovrecord: plot, find and remove overlays of the object screen, and the
// MAP__ID bookkeeping (see the header for the links it keeps).
#include "mapview/m4ovrecord.h"

#include <cstring>
#include <string>
#include <vector>

#include "datafile/c4date.h"
#include "datafile/d4file.h"
#include "datafile/d4pack.h"
#include "datafile/d4record.h"
#include "datafile/e4run.h"
#include "datafile/f4field.h"
#include "datafile/g4field.h"
#include "datafile/h4pool.h"
#include "datafile/i4index.h"
#include "datafile/i4seek.h"
#include "datafile/w4window.h"
#include "datafile/x4filter.h"
#include "mapview/m4browse.h"
#include "mapview/m4draw.h"
#include "mapview/m4labels.h"
#include "mapview/m4lines.h"
#include "mapview/m4plot.h"
#include "mapview/m4refview.h"
#include "mapview/m4start.h"
#include "mapview/m4state.h"
#include "mapview/m4status.h"
#include "mapview/m4view.h"
#include "mapview/m4zones.h"
#include "platform/pcfile.h"
#include "platform/pcgraph.h"
#include "platform/pckey.h"

// Ties map overlays to database records: an overlay is a row in OVERLAYS.DBF, a drawn shape also
// has its points in OVERLAY2.DBF, and the data record and its related records carry the overlay's
// number in MAP__ID. Plotting browses for a record, fills the number, label and key buffers below,
// and write_overlay turns those buffers into stored rows. Finding and removing go the other way,
// from MAP__ID through OVERLAYS.NDX to the overlay. The selected data file and its index order are
// shared state, so helpers save and reselect them around their work. Files and indexes carry an
// "ours" flag, and only those opened here are closed here.
char overlay_number_text[9] = "        ";
char overlay_label[21] = "";
char overlay_key[51] = "";
char filter_objname[26] = "";
// draw_overlay_line draws through this pointer, so another function can supply drawn_points and
// the point count in place of the interactive screen.
map_drawing_fn map_drawing = draw_on_map;

namespace {

const char BLANK8[9] = "        ";

// Takes fixed-width slots that may lack a terminator: strnlen stops at n. Only trailing blanks go;
// leading ones stay part of the name.
std::string M3TRIM(const char *text, size_t n) {
    std::string s(text, strnlen(text, n));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// An empty string counts as blank too, so a cleared slot and a space-filled one both mean "no
// file" or "no index" to the callers.
bool M3BLANKS(const char *text, size_t n) {
    for (size_t i = 0; i < n && text[i] != '\0'; ++i)
        if (text[i] != ' ') return false;
    return true;
}

// A MAP__ID that names an overlay begins with a character of 48..127.
bool M3PLOTTED(const char *map_id) {
    // The cast matters where char is signed: a byte of 128 or more would otherwise compare as
    // negative. A blank, 32, falls below '0' and so means not plotted.
    const uint8_t c = static_cast<uint8_t>(map_id[0]);
    return c >= '0' && c <= 127;
}

// Snapshot of the open indexes, by index number. It has to be taken before browse_records runs,
// because M3ADDED compares against it afterwards to tell an index the browse opened from one that
// was already there.
std::vector<bool> M3INDEX_SET(void) {
    std::vector<bool> open;
    if (index_table == nullptr) return open;
    const int16_t capacity = h4capacity(index_table);
    for (index_number i = 0; i < capacity; ++i) open.push_back(i4is_open(i));
    return open;
}

template <typename N>
bool M3ADDED(const std::vector<bool> &before, N n) {
    // A number beyond the snapshot counts as added, since the table may have grown or not existed
    // when the snapshot was taken. With flags {1,0}, index 0 is old, while 1 and 2 are added; -1
    // never is.
    return n >= 0 && (static_cast<size_t>(n) >= before.size() || !before[static_cast<size_t>(n)]);
}

void M3CANNOT_OPEN(const std::string &name) {
    const std::string line = "CANNOT OPEN FILE " + name;
    (void)w4alert("", line.c_str(), "Press any key to continue", nullptr);
}

// A data file through the PATH search (or as named); *ours when the open
// added it.  -1 when it cannot be had (a missing file said so).
database_number M3OPEN_DATA(const std::string &name, bool path, bool *ours, bool quiet) {
    *ours = false;
    std::string found = name;
    // Without path the name is opened exactly as given. The message covers only a failed search; a
    // file that is found but does not open returns -1 silently.
    if (path && !pc_path_search(name.c_str(), found)) {
        if (!quiet) M3CANNOT_OPEN(name);
        return -1;
    }
    read_ahead_size = 0;
    const database_number db = d4openfile(found.c_str());
    if (db < 0) return -1;
    *ours = d4open_added;
    (void)d4choose(db);
    return db;
}

// An index for the selected data file, made its order; *ours as above.
index_number M3OPEN_INDEX(const std::string &name, bool path, bool *ours, bool quiet) {
    *ours = false;
    std::string found = name;
    if (path && !pc_path_search(name.c_str(), found)) {
        if (!quiet) M3CANNOT_OPEN(name);
        return -1;
    }
    // Remembered so that this data file is selected again after the open, before the index is made
    // its order.
    const database_number db = selected_database;
    const index_number i = i4openfile(found.c_str());
    (void)d4choose(db);
    if (i < 0) return -1;
    *ours = i4open_added;
    (void)i4choose(i);
    return i;
}

void M3CLOSE_INDEX(index_number i, bool ours) {
    if (ours && i4is_open(i)) (void)i4closefile(i);
}

void M3CLOSE_DATA(database_number db, bool ours) {
    if (ours && d4is_open(db)) {
        (void)d4choose(db);
        (void)d4closefile();
    }
}

// The text of the selected file's field `name` (trimmed name), or none.
bool M3FIELD_TEXT(const char *name, size_t n, std::string *out) {
    // On success the text is copied into *out, so it stays usable after the caller moves to
    // another record or file.
    const std::string f = M3TRIM(name, n);
    if (f.empty()) return false;
    const field_ref r = f4byname(f.c_str());
    if (r < 0) return false;
    const char *t = f4text(r);
    if (t == nullptr) return false;
    *out = t;
    return true;
}

// KEYVAL of the current record under index i: a character key as it is, a
// numeric key as its field holds it (or its decimal text), a date CCYYMMDD.
void M3KEY_TEXT(index_number i) {
    // Cleared first, so each early return leaves an empty key, which write_overlay reads as "keep
    // the KEYVAL already stored".
    overlay_key[0] = '\0';
    const index_entry *e = I3ENTRY(i);
    if (e == nullptr || e->key_expression == nullptr) return;
    const char type = e->key_type;
    std::string text;
    if (type == 'C') {
        const char *v = static_cast<const char *>(i4key(i));
        if (v == nullptr) return;
        // The length comes from the index, not from a terminator, so blanks inside or after the
        // key are kept.
        text.assign(v, static_cast<size_t>(i4keylength(i)));
    } else {
        std::string source = e4source(e->key_expression) ? e4source(e->key_expression) : "";
        while (!source.empty() && source.back() == ' ') source.pop_back();
        while (!source.empty() && source.front() == ' ') source.erase(0, 1);
        // A key expression that is just a field name resolves here and the field's own text is
        // used. A compound expression names no field and is evaluated below instead.
        const field_ref f = source.empty() ? -1 : f4byname(source.c_str());
        if (f >= 0 && f4text(f) != nullptr) {
            text = f4text(f);
        } else {
            const char *v = e4run(e->key_expression);
            if (v == nullptr) return;
            if (e4type() == 'D') {
                text.assign(v, 8);
            } else if (e4type() == 'N') {
                double d;
                // The result arrives as bytes behind a char pointer; copying them avoids reading a
                // double through a pointer that may not be aligned for it.
                std::memcpy(&d, v, sizeof d);
                const char *t = c4dtoa(d, 20, 4);
                text = t != nullptr ? t : "";
                while (!text.empty() && text.front() == ' ') text.erase(0, 1);
            } else {
                text.assign(v, static_cast<size_t>(e4length()));
            }
        }
    }
    // Cut or padded to exactly 50 characters, so the 51-byte copy below always includes the
    // terminator. A key "SMITH" is stored as those 5 letters and 45 blanks.
    if (text.size() > 50) text.resize(50);
    text.resize(50, ' ');
    std::memcpy(overlay_key, text.c_str(), 51);
}

void M3SET_NUMBER(const char *n) {
    // Copies 8 bytes whatever they hold, so n must have at least 8 readable characters; BLANK8 and
    // the MAP__ID buffers do.
    std::memcpy(overlay_number_text, n, 8);
    overlay_number_text[8] = '\0';
}

// Marks deleted every OVERLAY2.DBF point of `number` (file selected, its
// index the order).
void M3DELETE_POINTS(const char *number) {
    // The seek uses only the 8-character number, while the point keys are number plus sequence, so
    // it lands at the first point of the overlay. The walk then follows the index until OVRNUMBER
    // changes, which is why the index has to be the current order.
    if (d4seek(number) == seek_end) return;
    while (d4current() > 0) {
        const field_ref f = f4byname("OVRNUMBER");
        const char *t = f >= 0 ? f4text(f) : nullptr;
        if (t == nullptr || std::strncmp(t, number, 8) != 0) break;
        (void)d4mark_deleted(d4current());
        if (d4step(1) != 0) break;
    }
}

// The points files, opened for one operation.
struct points_files {
    // -1 and false mean nothing opened, so each half records separately whether it has to be
    // closed.
    database_number db = -1;
    bool db_ours = false;
    index_number ndx = -1;
    bool ndx_ours = false;
};

// All or nothing: when the index cannot be had, the data file is closed again if this call opened
// it, and the earlier selection returns. On success OVERLAY2.DBF stays selected with its index as
// the order, as M3DELETE_POINTS and the key seeks require.
bool M3OPEN_POINTS(points_files *p) {
    const database_number was = selected_database;
    p->db = M3OPEN_DATA("OVERLAY2.DBF", true, &p->db_ours, false);
    if (p->db < 0) {
        if (d4is_open(was)) (void)d4choose(was);
        return false;
    }
    p->ndx = M3OPEN_INDEX("OVERLAY2.NDX", true, &p->ndx_ours, false);
    if (p->ndx < 0) {
        M3CLOSE_DATA(p->db, p->db_ours);
        if (d4is_open(was)) (void)d4choose(was);
        return false;
    }
    return true;
}

void M3CLOSE_POINTS(points_files *p) {
    // The index goes first, while its data file is still open. Afterwards OVERLAYS.DBF is
    // selected, whatever was selected before.
    M3CLOSE_INDEX(p->ndx, p->ndx_ours);
    M3CLOSE_DATA(p->db, p->db_ours);
    if (d4is_open(overlays_db)) (void)d4choose(overlays_db);
}

// Marks the current OVERLAYS.DBF record deleted with its points; false
// (nothing written) when its points cannot be reached.
bool M3DELETE_OVERLAY(record_number r) {
    (void)d4choose(overlays_db);
    (void)d4fetch(r);
    overlay_fields f{};
    overlay_read(&f);
    // A count of "000001" marks a single-point overlay whose position is in its own record. Any
    // other count means there are rows in OVERLAY2.DBF to delete too.
    const bool shape = std::strncmp(f.num_points, "000001", 6) != 0;
    points_files p;
    // Opened before the overlay is marked, so that a failure here cannot leave points behind
    // without their overlay.
    if (shape && !M3OPEN_POINTS(&p)) return false;
    (void)d4choose(overlays_db);
    (void)d4mark_deleted(r);
    overlays_deleted = true;
    if (shape) {
        (void)d4choose(p.db);
        M3DELETE_POINTS(f.ovrnumber);
        M3CLOSE_POINTS(&p);
    }
    return true;
}

// For every object related to `parent`: the records tied to the plotted
// record (the selected data file's current record) get `number`; with
// `only`, only those holding that number.
void M3STAMP_CHILDREN(const object_def &parent, database_number data_db, const char *number,
                      const char *only) {
    // The loop walks a copy, so a change to object_table while files are opened and closed cannot
    // invalidate the iteration.
    const std::vector<object_def> objects = object_table;
    for (const object_def &r : objects) {
        // Names are compared over all 25 bytes, padding included, so both slots must be filled the
        // same way.
        if (std::memcmp(r.OBJ_RELATD, parent.OBJNAME, 25) != 0 || M3BLANKS(r.FILENAME, 12)) continue;
        (void)d4choose(data_db);
        // The tie is read again from the plotted record for each related object, because each may
        // name a different field. The same RELATD_FLD name is used in both files: if it names a
        // field holding "1042" here, the related records holding "1042" there are stamped.
        std::string tie;
        if (!M3FIELD_TEXT(r.RELATD_FLD, 11, &tie)) continue;
        bool ours = false, index_ours = false;
        const database_number db = M3OPEN_DATA(M3TRIM(r.FILENAME, 12), false, &ours, true);
        if (db < 0) continue;
        // The order is noted before another index is chosen, since a data file that was already
        // open must get it back below.
        const index_number before = i4current();
        index_number i = -1;
        if (!M3BLANKS(r.INDEXNAME, 12)) i = M3OPEN_INDEX(M3TRIM(r.INDEXNAME, 12), false, &index_ours, true);
        // With no usable index the order is switched off, which makes stamp_related_records read
        // the whole file. An unrelated order left in place would make it seek the value in the
        // wrong keys.
        if (i < 0) (void)i4choose(-1);
        stamp_related_records(r.RELATD_FLD, tie.c_str(), number, only);
        M3CLOSE_INDEX(i, index_ours);
        if (!ours && d4is_open(db)) {
            (void)d4choose(db);
            (void)i4choose(before);
        }
        M3CLOSE_DATA(db, ours);
    }
    if (d4is_open(data_db)) (void)d4choose(data_db);
}

// The free-standing overlays of object o, browsed in OVERLAYS.DBF under the
// object's name with the key lines released after: the record chosen, or 0
// (nothing chosen, or OVERLAYS.DBF no longer open).
int32_t M3PICK_OVERLAY(const object_def &o) {
    // filter_by_objname takes no arguments and reads the name from this global, so it must be set
    // before the browse starts.
    std::memcpy(filter_objname, o.OBJNAME, 26);
    std::string found = "OVERLAYS.DBF";
    (void)pc_path_search("OVERLAYS.DBF", found);
    const std::string title = M3TRIM(o.OBJNAME, 25);
    const int32_t r = browse_overlays(found.c_str(), title.c_str(), filter_by_objname);
    release_key_lines();
    // The browse can end with OVERLAYS.DBF closed; its record number would then be useless to the
    // callers, which fetch from overlays_db at once.
    return r > 0 && d4is_open(overlays_db) ? r : 0;
}

}  // namespace

// ------------------------------------------------------------ key lines

void action_key_lines(int action) {
    // Both tables are indexed directly by action: 0 plot, 1 remove, 2 find. The caller must pass
    // one of these, and a new action needs a row in each table.
    static const char *const first[] = {"HIGHLIGHT RECORD TO PLOT ON MAP",
                                        "HIGHLIGHT RECORD TO REMOVE FROM MAP",
                                        "HIGHLIGHT RECORD TO FIND ON MAP"};
    static const char *const second[] = {
        "ESC: ABORT                     F10: PLOT THIS RECORD",
        "ESC: ABORT                     F10: REMOVE THIS RECORD",
        "ESC: ABORT                     F10: FIND THIS RECORD"};
    // Any earlier pair of lines is dropped first, because key_line_window can remember just one
    // window.
    release_key_lines();
    const window_number w = w4create(23, 0, 24, 79);
    if (w < 0) return;
    w4colour(15);
    w4remember();
    w4caret(-1, -1);
    w4show(w);
    w4erase(0);
    w4printmid(0, first[action]);
    w4printmid(1, second[action]);
    key_line_window = w;
    click_zones_clear();
    click_zones[0].y = 192;
    click_zone_set(0, 0, 360, KEY_ESC);
    click_zone_set(0, 1, 640, KEY_F10);
}

// Can be called more than once: after the first call the handle is -1 and nothing happens. The
// w4entry test covers a window that has meanwhile gone from the window table.
void release_key_lines(void) {
    if (key_line_window < 0) return;
    const window_number w = static_cast<window_number>(key_line_window);
    if (w4entry(w) != nullptr) {
        w4hide(w);
        w4discard(w);
    }
    key_line_window = -1;
}

int16_t filter_by_objname(void) {
    // Returns 0 for a record of the wanted object and 1 for the rest, including a file without an
    // OBJNAME field.
    const field_ref f = f4byname("OBJNAME");
    const char *t = f >= 0 ? f4text(f) : nullptr;
    return (t != nullptr && std::strncmp(t, filter_objname, 25) == 0) ? 0 : 1;
}

// ------------------------------------------------------------ label prompt

int16_t ask_overlay_label(void) {
    // Starts as 20 blanks rather than an empty string. A prompt accepted without typing therefore
    // gives a blank label, and write_overlay stores it instead of keeping the old one.
    std::memset(overlay_label, ' ', 20);
    overlay_label[20] = '\0';
    const window_number previous = current_window;
    const window_number w = w4create(10, 10, 14, 70);
    // Failure to create the window gives the same result as ESC, so the callers abandon the plot.
    if (w < 0) return 0;
    w4frame(w4double_line, 7);
    w4colour(7);
    w4remember();
    w4show(w);
    w4printmid(0, "Please enter a label to appear with the object.");
    (void)g4addtext(2, 22, overlay_label);
    pending_key = 0;
    const int32_t k = g4edit();
    w4hide(w);
    w4discard(w);
    if (previous >= 0 && w4entry(previous) != nullptr) (void)w4select(previous);
    overlay_label[20] = '\0';
    return k == KEY_ESC ? 0 : 1;
}

// ------------------------------------------------------------ drawing

int16_t draw_on_map(void) {
    // The map is drawn in full before draw_line takes over, and the map viewport is set again
    // after the reference view and status line are drawn, ahead of the cursor. The result is
    // draw_line's count, which draw_overlay_line treats as abandoned when it is 0 or less.
    reenter_graphics();
    cleardevice();
    m4draw_frames();
    m4map_viewport();
    previous_view = current_view;
    view_code[0] = ' ';
    (void)plot_map_layers(draw_map_segment, 0);
    free_segment_cache();
    free_label_table();
    show_reference_view(0);
    draw_status_line(0);
    m4map_viewport();
    m4draw_cursor();
    const int16_t n = draw_line();
    leave_graphics();
    return n;
}

int16_t draw_overlay_line(const object_def &o, overlay_fields *shape) {
    // The point files first: a drawing that could not be stored is not
    // asked for.
    std::string found;
    if (!pc_path_search("OVERLAY2.DBF", found) || !pc_path_search("OVERLAY2.NDX", found)) {
        M3CANNOT_OPEN(!pc_path_search("OVERLAY2.DBF", found) ? "OVERLAY2.DBF" : "OVERLAY2.NDX");
        return 0;
    }
    // Set before the call because the drawing function receives no arguments.
    drawing_colour = static_cast<int16_t>(object_colour(o));
    const int16_t n = map_drawing();
    if (n <= 0 || drawn_points.empty()) {
        release_drawn_points();
        return 0;
    }
    // The smaller of the reported count and the points held, so neither a high count nor extra
    // points can carry the loop too far.
    const size_t count = std::min(drawn_points.size(), static_cast<size_t>(n));
    points_files p;
    if (!M3OPEN_POINTS(&p)) {
        release_drawn_points();
        return 0;
    }
    (void)d4choose(p.db);
    char last_lon[10] = "", last_lat[9] = "";
    int64_t sum_lon = 0, sum_lat = 0;
    int32_t k = 0;
    for (size_t j = 0; j < count; ++j) {
        char lon[10], lat[9];
        format_shape_position(drawn_points[j].lon, drawn_points[j].lat, lon, lat);
        // Neighbouring points are compared in their stored text form, so two that differ only
        // below the stored precision collapse into one. Only neighbours count: A, A, B, A is
        // stored as A, B, A, which keeps a closed outline closed. The first point is always kept,
        // so k is at least 1 for the division below.
        if (j > 0 && std::strcmp(lon, last_lon) == 0 && std::strcmp(lat, last_lat) == 0) continue;
        std::memcpy(last_lon, lon, 10);
        std::memcpy(last_lat, lat, 9);
        ++k;
        char seq[7];
        format_count(k, seq);
        // The 8-character overlay number followed by the sequence text, counted from 1 over the
        // points kept, not over j.
        const std::string point_key = std::string(overlay_number_text, 8) + seq;
        // A row that already has this key is overwritten in place, so redrawing an overlay reuses
        // its rows; 0 stands for a new record.
        record_number at = 0;
        if (d4seek(point_key.c_str()) == seek_exact) at = d4current();
        else (void)d4fetch(0);
        overlay2_put(overlay_number_text, k, drawn_points[j].lon, drawn_points[j].lat);
        (void)d4save(at);
        // Summed in 64 bits, since a few large 32-bit coordinates could overflow a 32-bit total.
        sum_lon += drawn_points[j].lon;
        sum_lat += drawn_points[j].lat;
    }
    format_count(k, shape->num_points);
    // The shape's own position is the mean of the stored points, with division rounding toward
    // zero: longitudes 10 and 15 give 25 / 2 = 12. It replaces the cursor position that
    // write_overlay put in the record.
    format_shape_position(static_cast<int32_t>(sum_lon / k), static_cast<int32_t>(sum_lat / k),
                          shape->lon, shape->lat);
    release_drawn_points();
    M3CLOSE_POINTS(&p);
    return 1;
}

// ------------------------------------------------------------ writing

int16_t write_overlay(const object_def &o, database_number data_db, bool data_ours,
                      index_number data_index) {
    // This function takes over the data file from its caller and releases it on each way out. A
    // free-standing overlay passes data_db as -1, and then there is nothing to close. data_index
    // is -1 unless that index is to be closed separately.
    auto end_data = [&]() {
        if (data_db >= 0 && d4is_open(data_db)) {
            M3CLOSE_INDEX(data_index, data_index >= 0);
            M3CLOSE_DATA(data_db, data_ours);
        }
        if (d4is_open(overlays_db)) (void)d4choose(overlays_db);
    };
    if (!d4is_open(overlays_db)) {
        end_data();
        return 0;
    }
    (void)d4choose(overlays_db);
    bool ndx_ours = false;
    const index_number before = i4current();
    const index_number ndx = M3OPEN_INDEX("OVERLAYS.NDX", true, &ndx_ours, false);
    if (ndx < 0) {
        end_data();
        return 0;
    }
    // Undoes the index open as well: OVERLAYS.DBF gets its earlier order back, where -1 means it
    // had none, before the data file is released.
    auto end_all = [&]() {
        (void)d4choose(overlays_db);
        M3CLOSE_INDEX(ndx, ndx_ours);
        (void)d4choose(overlays_db);
        if (i4is_open(before) || before < 0) (void)i4choose(before);
        end_data();
    };
    char number[9];
    record_number rewrite = 0;
    // The incoming overlay_number_text is the record's existing number, or blanks for a
    // free-standing overlay. Besides the number to use, the call yields the record to rewrite,
    // with 0 for a new one.
    if (next_overlay_number(overlay_number_text, number, &rewrite) < 0) {
        (void)w4alert("", "NO OVERLAY NUMBER IS LEFT", "Press any key to continue", nullptr);
        end_all();
        return 0;
    }
    // Must precede draw_overlay_line, which builds its point keys from this global.
    M3SET_NUMBER(number);
    overlay_fields f{};
    double wlon = 0.0, wlat = 0.0;
    cursor_world(&wlon, &wlat);
    // The cursor position and a count of one are the complete geometry of a POINT object; for
    // other types draw_overlay_line replaces both.
    format_point_position(d4trunc(wlon), d4trunc(wlat), f.lon, f.lat);
    std::memcpy(f.num_points, "000001", 7);
    if (std::strncmp(o.OBJTYPE, "POINT", 5) != 0) {
        // The drawing runs with the record untouched: abandoned, nothing of
        // the overlay or of the data record changes.
        if (draw_overlay_line(o, &f) != 1) {
            end_all();
            return 0;
        }
        (void)d4choose(overlays_db);
    }
    // Fetched only now, because the drawing moves between files and the record contents must be
    // current when the old values are read.
    if (rewrite > 0) (void)d4fetch(rewrite);
    else (void)d4fetch(0);
    // Read before overlay_put overwrites the record, to supply KEYVAL and LABEL when this plot has
    // none of its own. Plotting a record again through an object with no index thus keeps the key
    // stored earlier.
    overlay_fields old{};
    overlay_read(&old);
    std::memcpy(f.objname, o.OBJNAME, 26);
    std::memcpy(f.objtype, o.OBJTYPE, 8);
    std::memcpy(f.ovrnumber, number, 9);
    if (overlay_key[0] != '\0') std::memcpy(f.keyval, overlay_key, 51);
    else std::memcpy(f.keyval, old.keyval, 51);
    if (overlay_label[0] != '\0') std::memcpy(f.label, overlay_label, 21);
    else std::memcpy(f.label, old.label, 21);
    // "1" marks an overlay with no data record behind it, "0" one that is tied to a record.
    std::memcpy(f.free_stand, data_db >= 0 ? "0" : "1", 2);
    overlay_put(f);
    (void)d4save(rewrite);
    // The data record and its related records carry the number.
    if (data_db >= 0 && d4is_open(data_db)) {
        (void)d4choose(data_db);
        // The overlay was saved first, so the number written here already has a record to point
        // to. The related records follow with no restriction on what they held, hence the null
        // last argument.
        if (map_id_put(number)) (void)d4save(d4current());
        M3STAMP_CHILDREN(o, data_db, number, nullptr);
    }
    end_all();
    return 1;
}

// ------------------------------------------------------------ actions

int16_t plot_record(int32_t index) {
    if (index < 0 || index >= object_count()) return 0;
    // A copy, because the table may change during the browse; the display flag is set later
    // through a fresh lookup.
    const object_def o = object_table[static_cast<size_t>(index)];
    action_key_lines(ACTION_PLOT);
    database_number data_db = -1;
    bool data_ours = false;
    index_number data_index = -1;
    // Both buffers are cleared so that a key or label from an earlier plot cannot end up in this
    // overlay.
    overlay_key[0] = '\0';
    overlay_label[0] = '\0';
    if (M3BLANKS(o.FILENAME, 12)) {
        const int16_t ok = ask_overlay_label();
        release_key_lines();
        if (!ok) return 0;
        // Blanks say there is no earlier number, since a free-standing overlay has no data record
        // to hold one.
        M3SET_NUMBER(BLANK8);
    } else {
        const std::vector<bool> indexes = M3INDEX_SET();
        const std::string file = M3TRIM(o.FILENAME, 12), ndx = M3TRIM(o.INDEXNAME, 12);
        const int32_t r = browse_records(file.c_str(), ndx.c_str(), "", "", 0, 1, 0);
        release_key_lines();
        if (r <= 0) return 0;
        // The browse leaves the chosen record current in the selected file, which the MAP__ID and
        // label reads below rely on. A linked_database of 0 or more is taken to mean that the file
        // must be closed here; resetting it to -1 hands that duty over.
        data_db = selected_database;
        data_ours = linked_database >= 0;
        linked_database = -1;
        const index_number shown = i4current();
        // The index is closed separately only when the data file was already open. If the file
        // itself is ours, it is closed as a whole.
        if (!data_ours && M3ADDED(indexes, shown)) data_index = shown;
        char id[9];
        (void)map_id_read(id);
        M3SET_NUMBER(id);
        std::string label;
        if (M3FIELD_TEXT(o.LABELFIELD, 11, &label)) {
            // The label is cut to the object's label length, then padded to the 20-character slot.
            // With a length of 4, "MAIN STREET" becomes "MAIN" and 16 blanks.
            const size_t n = static_cast<size_t>(object_label_len(o));
            if (label.size() > n) label.resize(n);
            label.resize(20, ' ');
            std::memcpy(overlay_label, label.c_str(), 21);
        } else if (!ask_overlay_label()) {
            // Abandoned at the label prompt before write_overlay could take over the files, so
            // they are released here.
            M3CLOSE_INDEX(data_index, data_index >= 0);
            M3CLOSE_DATA(data_db, data_ours);
            if (d4is_open(overlays_db)) (void)d4choose(overlays_db);
            return 0;
        }
        (void)d4choose(data_db);
        if (!M3BLANKS(o.INDEXNAME, 12) && shown >= 0) M3KEY_TEXT(shown);
    }
    // write_overlay releases the data file whether it succeeds or fails, so no cleanup follows
    // either result.
    if (write_overlay(o, data_db, data_ours, data_index) != 1) return 0;
    overlays_on = true;
    // The flag has to go into the table entry itself; setting it in the local copy o would be
    // lost.
    object_def *t = find_object(o.OBJNAME, o.OBJTYPE);
    if (t != nullptr) t->display_on = 1;
    build_plot_files();
    return 1;
}

// Works on the current record of the selected file, so the caller must have fetched or sought the
// overlay. Unreadable coordinates return false before the view or cursor is touched.
bool centre_on_overlay(void) {
    overlay_fields f{};
    overlay_read(&f);
    int32_t lon = 0, lat = 0;
    if (!overlay_coordinate(f.lon, 9, &lon) || !overlay_coordinate(f.lat, 8, &lat)) return false;
    line_segment.from_lon = lon;
    line_segment.from_lat = lat;
    cursor_x = -2;
    map_view &v = current_view;
    // Longitude here grows toward the left edge, so left_lon is the larger bound. An overlay
    // already inside the view leaves it where it is. With left 1000, right 200 and a span of 800,
    // longitude 1200 lies outside, and the new left edge is 1200 + 400 = 1600.
    if (lon < v.right_lon || lon > v.left_lon || lat < v.bottom_lat || lat > v.top_lat) {
        v.centre_lon = lon;
        v.centre_lat = lat;
        v.left_lon = static_cast<int32_t>(int64_t(lon) + v.lon_span / 2);
        v.top_lat = static_cast<int32_t>(int64_t(lat) + v.lat_span / 2);
        // The cached segments belong to the area just left.
        free_segment_cache();
    }
    return true;
}

int16_t find_record(int32_t index) {
    if (index < 0 || index >= object_count()) return 0;
    const object_def o = object_table[static_cast<size_t>(index)];
    action_key_lines(ACTION_FIND);
    if (M3BLANKS(o.FILENAME, 12)) {
        const int32_t r = M3PICK_OVERLAY(o);
        if (r == 0) return 0;
        (void)d4choose(overlays_db);
        (void)d4fetch(r);
        if (!centre_on_overlay()) return 0;
    } else {
        const std::vector<bool> indexes = M3INDEX_SET();
        const std::string file = M3TRIM(o.FILENAME, 12), ndx = M3TRIM(o.INDEXNAME, 12);
        const int32_t r = browse_records(file.c_str(), ndx.c_str(), "", "", 0, 1, 0);
        release_key_lines();
        if (r <= 0) return 0;
        const database_number data_db = selected_database;
        const bool data_ours = linked_database >= 0;
        linked_database = -1;
        const index_number shown = i4current();
        char id[9];
        (void)map_id_read(id);
        // The MAP__ID is already copied into id, so the data file can be released before the
        // overlay is looked up.
        if (!data_ours && M3ADDED(indexes, shown)) M3CLOSE_INDEX(shown, true);
        M3CLOSE_DATA(data_db, data_ours);
        if (!d4is_open(overlays_db)) return 0;
        (void)d4choose(overlays_db);
        const index_number before = i4current();
        bool ndx_ours = false;
        const index_number i = M3OPEN_INDEX("OVERLAYS.NDX", true, &ndx_ours, false);
        if (i < 0) return 0;
        // An unplotted id is rejected without a seek, and anything but an exact hit would centre
        // on some other overlay.
        const bool found = M3PLOTTED(id) && d4seek(id) == seek_exact;
        bool centred = false;
        // Done before the index is closed and the order restored, while the record found by the
        // seek is still current.
        if (found) centred = centre_on_overlay();
        M3CLOSE_INDEX(i, ndx_ours);
        (void)d4choose(overlays_db);
        if (before < 0 || i4is_open(before)) (void)i4choose(before);
        if (!found) {
            (void)w4alert("FIND ON MAP", "This record has not been plotted", "Press any key to continue",
                          nullptr);
            return 0;
        }
        if (!centred) return 0;
    }
    overlays_on = true;
    object_def *t = find_object(o.OBJNAME, o.OBJTYPE);
    if (t != nullptr) t->display_on = 1;
    build_plot_files();
    return 1;
}

int16_t remove_overlay(int32_t index) {
    if (index < 0 || index >= object_count()) return 0;
    const object_def o = object_table[static_cast<size_t>(index)];
    action_key_lines(ACTION_REMOVE);
    if (M3BLANKS(o.FILENAME, 12)) {
        const int32_t r = M3PICK_OVERLAY(o);
        if (r == 0) return 0;
        // A free-standing overlay has no MAP__ID anywhere, so marking it and its points is the
        // whole removal.
        if (!M3DELETE_OVERLAY(r)) return 0;
        overlays_on = true;
        return 1;
    }
    const std::vector<bool> indexes = M3INDEX_SET();
    const std::string file = M3TRIM(o.FILENAME, 12), ndx = M3TRIM(o.INDEXNAME, 12);
    const int32_t r = browse_records(file.c_str(), ndx.c_str(), "", "", 0, 1, 0);
    release_key_lines();
    if (r <= 0) return 0;
    const database_number data_db = selected_database;
    const bool data_ours = linked_database >= 0;
    linked_database = -1;
    const index_number shown = i4current();
    // Stays -1 when the file is closed as a whole or the index was already open.
    const index_number data_index = (!data_ours && M3ADDED(indexes, shown)) ? shown : -1;
    auto end_data = [&]() {
        M3CLOSE_INDEX(data_index, data_index >= 0);
        M3CLOSE_DATA(data_db, data_ours);
        if (d4is_open(overlays_db)) (void)d4choose(overlays_db);
    };
    char id[9];
    (void)map_id_read(id);
    if (!M3PLOTTED(id) || !d4is_open(overlays_db)) {
        end_data();
        return 0;
    }
    // The overlay is looked up before anything is written: without its
    // index nothing changes.
    (void)d4choose(overlays_db);
    const index_number before = i4current();
    bool ndx_ours = false;
    const index_number i = M3OPEN_INDEX("OVERLAYS.NDX", true, &ndx_ours, false);
    if (i < 0) {
        end_data();
        return 0;
    }
    const bool found = d4seek(id) == seek_exact;
    // Kept as a record number, since the seek's index is closed before the deletion fetches the
    // record again.
    const record_number at = found ? d4current() : 0;
    M3CLOSE_INDEX(i, ndx_ours);
    (void)d4choose(overlays_db);
    if (before < 0 || i4is_open(before)) (void)i4choose(before);
    bool removed = false;
    if (found) {
        removed = M3DELETE_OVERLAY(at);
        // The points could not be reached, so the data record keeps its number and still matches
        // the overlay.
        if (!removed) {
            end_data();
            return 0;
        }
    }
    // The record and the related records that carry the number let go.
    (void)d4choose(data_db);
    // Also reached when no overlay was found: a number that leads nowhere is cleared, although the
    // result is then 0.
    if (map_id_put(BLANK8)) (void)d4save(d4current());
    // Passing id as the last argument limits the clearing to related records that carry this
    // number; those holding another overlay's number keep it.
    M3STAMP_CHILDREN(o, data_db, BLANK8, id);
    end_data();
    if (!removed) return 0;
    overlays_on = true;
    return 1;
}

// ------------------------------------------------------------ bookkeeping

void stamp_related_records(const char *field, const char *value, const char *number,
                           const char *only) {
    const std::string name = M3TRIM(field, 11);
    if (name.empty()) return;
    const field_ref f = f4byname(name.c_str());
    // Both the tie field and MAP__ID must exist in the selected file, otherwise nothing is
    // stamped.
    if (f < 0 || f4byname("MAP__ID") < 0) return;
    // Trailing blanks are dropped on both sides, so "1042" matches "1042    " when the two files
    // give the field different widths.
    std::string want(value);
    while (!want.empty() && want.back() == ' ') want.pop_back();
    auto matches = [&]() {
        const char *t = f4text(f);
        if (t == nullptr) return false;
        std::string s(t);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s == want;
    };
    auto stamp = [&]() {
        char id[9];
        (void)map_id_read(id);
        // With a restriction, a record holding any other number is left alone.
        if (only != nullptr && std::strncmp(id, only, 8) != 0) return;
        if (map_id_put(number)) (void)d4save(d4current());
    };
    if (i4current() >= 0) {
        // The current order must be built on the tie field, so that records with equal values are
        // neighbours. An inexact landing is allowed, because matches() decides whether the walk
        // starts at all.
        const int rc = d4seek(value);
        if (rc < 0 || rc == seek_end) return;
        while (d4current() > 0 && matches()) {
            stamp();
            if (d4step(1) != 0) break;
        }
        return;
    }
    // No index: the whole file in record order.
    if (d4first() != 0) return;
    while (d4current() > 0) {
        // In record order matches may lie anywhere, so a mismatch is skipped rather than ending
        // the walk as it does above.
        if (matches()) stamp();
        if (d4step(1) != 0) break;
    }
}

void stamp_new_related_object(const object_def &o) {
    const object_def *parent_p = nullptr;
    // The parent is the first entry with the related name that is not itself of type RELATED. The
    // address test excludes o only when o refers to an entry of the table itself.
    for (const object_def &p : object_table)
        if (std::memcmp(p.OBJNAME, o.OBJ_RELATD, 25) == 0 && &p != &o &&
            std::memcmp(p.OBJTYPE, "RELATED", 7) != 0) {
            parent_p = &p;
            break;
        }
    if (parent_p == nullptr) return;
    const object_def parent = *parent_p;
    if (M3BLANKS(o.FILENAME, 12) || M3BLANKS(parent.FILENAME, 12)) return;
    bool child_ours = false, child_index_ours = false, parent_ours = false;
    const database_number child = M3OPEN_DATA(M3TRIM(o.FILENAME, 12), false, &child_ours, true);
    if (child < 0) return;
    const index_number child_before = i4current();
    index_number ci = -1;
    if (!M3BLANKS(o.INDEXNAME, 12)) ci = M3OPEN_INDEX(M3TRIM(o.INDEXNAME, 12), false, &child_index_ours, true);
    // Parent and child may name the same file, in which case par and child can be equal; the
    // closing below allows for that.
    const database_number par = M3OPEN_DATA(M3TRIM(parent.FILENAME, 12), false, &parent_ours, true);
    if (par >= 0) {
        // The parent's file is walked by record number: the child's stamping
        // may share the file and move its current record.
        (void)d4choose(par);
        const record_number n = d4count();
        for (record_number r = 1; r <= n; ++r) {
            (void)d4choose(par);
            if (d4fetch(r) != 0) break;
            char id[9];
            // Skips parents that have no number to pass on, so only plotted records reach the
            // related file.
            if (!map_id_read(id) || std::strncmp(id, BLANK8, 8) == 0) continue;
            std::string tie;
            // A missing tie field is missing for each record of the file, so the walk ends instead
            // of going on to the next.
            if (!M3FIELD_TEXT(o.RELATD_FLD, 11, &tie)) break;
            (void)d4choose(child);
            // The order is chosen again for each parent record. With no index, each plotted parent
            // costs a full read of the related file.
            if (ci < 0) (void)i4choose(-1);
            else (void)i4choose(ci);
            stamp_related_records(o.RELATD_FLD, tie.c_str(), id, nullptr);
        }
        // A shared file is still needed below and is left to the child's closing.
        if (par != child) M3CLOSE_DATA(par, parent_ours);
    }
    if (d4is_open(child)) {
        (void)d4choose(child);
        M3CLOSE_INDEX(ci, child_index_ours);
        if (!child_ours) {
            (void)d4choose(child);
            if (child_before < 0 || i4is_open(child_before)) (void)i4choose(child_before);
        }
        M3CLOSE_DATA(child, child_ours);
    }
    if (d4is_open(overlays_db)) (void)d4choose(overlays_db);
}

namespace {
// Blanks each MAP__ID whose overlay is gone. If OVERLAYS.DBF is not open or its index cannot be
// had, nothing is cleared, because a number could not be told live from stale.
void M3CLEAR_STALE(const char *filename) {
    if (M3BLANKS(filename, 12)) return;
    bool ours = false;
    const database_number db = M3OPEN_DATA(M3TRIM(filename, 12), false, &ours, true);
    if (db < 0) return;
    if (f4byname("MAP__ID") >= 0 && d4is_open(overlays_db)) {
        (void)d4choose(overlays_db);
        const index_number before = i4current();
        bool ndx_ours = false;
        const index_number i = M3OPEN_INDEX("OVERLAYS.NDX", true, &ndx_ours, false);
        if (i >= 0) {
            (void)d4choose(db);
            const index_number data_before = i4current();
            const record_number n = d4count();
            // Walked by record number, which does not depend on the data file's order while the
            // selection alternates with OVERLAYS.DBF.
            for (record_number r = 1; r <= n; ++r) {
                (void)d4choose(db);
                if (d4fetch(r) != 0) break;
                char id[9];
                (void)map_id_read(id);
                if (std::strncmp(id, BLANK8, 8) == 0) continue;
                (void)d4choose(overlays_db);
                // A record marked deleted can still be found through the index, so an exact hit
                // alone does not make the number live.
                const bool live = d4seek(id) == seek_exact && d4isdeleted() == 0;
                (void)d4choose(db);
                if (!live && map_id_put(BLANK8)) (void)d4save(r);
            }
            (void)d4choose(db);
            if (data_before < 0 || i4is_open(data_before)) (void)i4choose(data_before);
            (void)d4choose(overlays_db);
            M3CLOSE_INDEX(i, ndx_ours);
            (void)d4choose(overlays_db);
            if (before < 0 || i4is_open(before)) (void)i4choose(before);
        }
    }
    M3CLOSE_DATA(db, ours);
    if (d4is_open(overlays_db)) (void)d4choose(overlays_db);
}

}  // namespace

bool delete_object_overlays(const object_def &o) {
    // With OVERLAYS.DBF closed there is nothing to mark, which counts as success; false is kept
    // for points that cannot be reached.
    if (!d4is_open(overlays_db)) return true;
    // The records first, then whether their points can be reached: without
    // the point files nothing is marked.
    (void)d4choose(overlays_db);
    // Record numbers are gathered in a first pass, so the point files are opened at most once, and
    // only if at least one of these overlays is a shape.
    std::vector<record_number> mine;
    bool shapes = false;
    const record_number n = d4count();
    for (record_number r = 1; r <= n; ++r) {
        (void)d4choose(overlays_db);
        if (d4fetch(r) != 0) break;
        overlay_fields f{};
        overlay_read(&f);
        if (std::memcmp(f.objname, o.OBJNAME, 25) != 0) continue;
        mine.push_back(r);
        shapes = shapes || std::strncmp(f.num_points, "000001", 6) != 0;
    }
    points_files p;
    if (shapes && !M3OPEN_POINTS(&p)) return false;
    for (const record_number r : mine) {
        (void)d4choose(overlays_db);
        (void)d4fetch(r);
        overlay_fields f{};
        overlay_read(&f);
        (void)d4mark_deleted(r);
        overlays_deleted = true;
        // A single-point overlay has no rows in OVERLAY2.DBF, so the seek is skipped for it even
        // when the files are open for others.
        if (shapes && std::strncmp(f.num_points, "000001", 6) != 0) {
            (void)d4choose(p.db);
            M3DELETE_POINTS(f.ovrnumber);
        }
    }
    if (shapes) M3CLOSE_POINTS(&p);
    (void)d4choose(overlays_db);
    return true;
}

// Liveness is judged by the deletion marks, so overlays must be marked before this runs for their
// numbers to be cleared. Related objects that share the object's own file are passed over, as the
// first call has already covered it.
void clear_stale_map_ids(const object_def &o) {
    M3CLEAR_STALE(o.FILENAME);
    const std::vector<object_def> objects = object_table;
    for (const object_def &r : objects)
        if (std::memcmp(r.OBJ_RELATD, o.OBJNAME, 25) == 0 && std::memcmp(r.FILENAME, o.FILENAME, 12) != 0)
            M3CLEAR_STALE(r.FILENAME);
}
