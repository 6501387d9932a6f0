// m4identify: nearest line and overlay searches and the identify commands
// (see m4identify.h).
//
// Files: FEATURES.DBF, TIGER1X.DBF and an overlay's data file are open only
// within one command, and a command closes only what its own open added to
// the pool: a file that was open before (under any name) stays open, in its
// order.  After a failed open nothing is done to whatever else is selected;
// only what needed the file is left out.
#include "mapview/m4identify.h"

#include <cmath>
#include <cstring>
#include <string>

#include "datafile/c4date.h"
#include "datafile/d4file.h"
#include "datafile/d4pack.h"
#include "datafile/d4record.h"
#include "datafile/f4field.h"
#include "datafile/i4index.h"
#include "datafile/w4window.h"
#include "mapview/m4browse.h"
#include "mapview/m4help.h"
#include "mapview/m4lines.h"
#include "mapview/m4objects.h"
#include "mapview/m4plot.h"
#include "mapview/m4start.h"
#include "mapview/m4state.h"
#include "mapview/m4status.h"
#include "platform/pcfile.h"
#include "platform/pcgraph.h"

bool named_roads_only = false;
int32_t nearest_recno = 0;
float nearest_distance = 0.0f;
char nearest_name[16];
char nearest_cfcc[5];
uint32_t nearest_records_read = 0;

namespace {

// Address fields of TIGER1X.DBF at fixed record offsets, 9 characters each.
constexpr int X3FRADDL = 7, X3TOADDL = 18, X3FRADDR = 29, X3TOADDR = 40;
constexpr int X3RECORD_MIN = 49;

// Set when a failed open was reported: graphics came back on a cleared
// screen with the default settings.
bool reported = false;

// A file opened for one command: its number (-1 none) and whether this
// open added it to the pool.
struct own_file {
    database_number db = -1;
    bool added = false;
};

// Opens name found through the PATH search (the plain name when the search
// finds nothing, so the library reports the failure) at the read-ahead.
own_file X3OPEN(const char *name, int16_t ahead) {
    std::string found;
    if (!pc_path_search(name, found)) found = name;
    own_file f;
    read_ahead_size = ahead;
    f.db = d4openfile(found.c_str());
    read_ahead_size = 0;
    f.added = d4open_added;
    if (f.db < 0) redraw = reported = true;   // the report left a cleared screen
    return f;
}

// Opens an index for the selected data file; *added tells whether the open
// added it.  -1 on failure (reported, so a repaint is asked for).
index_number X3OPEN_INDEX(const char *name, bool *added, index_number *order) {
    *added = false;
    const database_entry *e = d4entry();
    if (e == nullptr) return -1;
    *order = e->selected_index;
    const index_number i = i4openfile(name);
    *added = i4open_added;
    if (i < 0) redraw = reported = true;
    return i;
}

void X3CLOSE(const own_file &f) {
    if (f.added && d4is_open(f.db)) {
        d4choose(f.db);
        (void)d4closefile();
    }
}

bool X3BLANK(const char *p, int n) {
    for (int i = 0; i < n; ++i)
        if (p[i] != ' ' && p[i] != '\0') return false;
    return true;
}

// The width of field f as copied into a F4TEXT_MAX + 1 buffer (0 none).
int X3WIDTH(field_ref f) {
    const int n = f >= 0 ? f4length(f) : 0;
    return n < 0 ? 0 : n > F4TEXT_MAX ? F4TEXT_MAX : n;
}

// n characters from p into a terminated buffer of at least n + 1 bytes.
void X3COPY(char *out, const void *p, int n) {
    if (p == nullptr) n = 0;
    if (n > 0) std::memcpy(out, p, size_t(n));
    out[n > 0 ? n : 0] = '\0';
}

int64_t X3ABS(int64_t v) { return v < 0 ? -v : v; }

// Map-area pixels of a position in millionths (the overlay pass's rule).
void X3SCREEN(int32_t lon, int32_t lat, int32_t *x, int32_t *y) {
    const map_view &v = current_view;
    *x = m4pixel(double(int64_t(v.left_lon) - lon) / v.lon_per_px);
    *y = m4pixel(double(int64_t(v.top_lat) - lat) / v.lat_per_px);
}

void X3TEXT(int32_t x, int32_t y, int colour, const char *text) {
    setcolor(colour);
    outtextxy(x, y, text);
}

// The address block of TIGER1X.DBF record n (the file selected).
void X3ADDRESSES(int32_t n) {
    const database_entry *e = d4entry();
    if (e == nullptr || e->record_length < X3RECORD_MIN) return;
    if (n < 1 || n > d4count()) return;
    if (d4fetch(n) != 0) return;
    const char *rec = reinterpret_cast<const char *>(d4buffer());
    if (rec == nullptr) return;
    char from_text[10], to_text[10], zip_left[F4TEXT_MAX + 1], zip_right[F4TEXT_MAX + 1];
    if (!address_range(rec + X3FRADDL, rec + X3TOADDL, rec + X3FRADDR, rec + X3TOADDR, from_text,
                       to_text))
        return;
    const field_ref zl = f4byname("ZIPL"), zr = f4byname("ZIPR");
    X3COPY(zip_left, zl >= 0 ? f4pointer(zl) : nullptr, X3WIDTH(zl));
    X3COPY(zip_right, zr >= 0 ? f4pointer(zr) : nullptr, X3WIDTH(zr));
    X3TEXT(1, 61, 11, "Address:");
    X3TEXT(1, 97, 11, "Zip Code Left:");
    X3TEXT(1, 109, 11, "Zip Code Right:");
    X3TEXT(60, 61, 10, from_text);
    X3TEXT(120, 61, 10, "to");
    X3TEXT(60, 73, 10, to_text);
    X3TEXT(108, 97, 10, zip_left);
    X3TEXT(108, 109, 10, zip_right);
}

// The class name of a CFCC from FEATURES.DBF by FEATURES.NDX.
void X3CLASS_NAME(const char *cfcc) {
    const own_file f = X3OPEN("FEATURES.DBF", 0);
    if (f.db < 0) return;
    d4choose(f.db);
    std::string index;
    if (!pc_path_search("FEATURES.NDX", index)) index = "FEATURES.NDX";
    bool index_added = false;
    index_number was = -1;
    const index_number i = X3OPEN_INDEX(index.c_str(), &index_added, &was);
    if (i >= 0) {
        (void)i4choose(i);
        char key[4];
        X3COPY(key, cfcc, 3);
        if (d4seek(key) == seek_exact) {
            const field_ref name = f4byname("CFCC_NAME");
            char text[F4TEXT_MAX + 1];
            X3COPY(text, name >= 0 ? f4pointer(name) : nullptr, X3WIDTH(name));
            if (name >= 0) X3TEXT(5, 37, 10, text);
        }
        d4choose(f.db);
        if (index_added) (void)i4closefile(i);
        (void)i4choose(was);
    }
    X3CLOSE(f);
}

// The live record of the selected file whose MAP__ID (field mid) holds the
// overlay number, in record order; 0 when none.
int32_t X3BY_MAP_ID(field_ref mid, const char *number) {
    const index_number was = i4choose(-1);
    int32_t found = 0;
    const int16_t width = f4length(mid);
    for (int32_t n = 1, count = d4count(); n <= count && found == 0; ++n) {
        if (d4fetch(n) != 0) break;
        if (d4isdeleted() == 1) continue;
        char text[F4TEXT_MAX + 1];
        X3COPY(text, f4pointer(mid), width < 8 ? width : 8);
        if (std::strlen(text) == 8 && std::memcmp(text, number, 8) == 0) found = n;
    }
    (void)i4choose(was);
    return found;
}

// The first field whose name begins with MAP__ID, -1 none.
field_ref X3MAP_ID_FIELD(void) {
    const int16_t n = f4count();
    for (int16_t k = 1; k <= n; ++k) {
        const field_ref f = f4bynumber(k);
        const field_descriptor *d = f4descriptor(f);
        if (d != nullptr && std::strncmp(d->name, "MAP__ID", 7) == 0) return f;
    }
    return -1;
}

bool X3SAME_ID(field_ref mid, const char *number) {
    char text[F4TEXT_MAX + 1];
    const int16_t width = f4length(mid);
    X3COPY(text, f4pointer(mid), width < 8 ? width : 8);
    return std::strlen(text) == 8 && std::memcmp(text, number, 8) == 0;
}

// The object's data file: the record the overlay stands for, shown in the
// full-record view, or the pop-ups.  Graphics is off on entry.
void X3SHOW_DATA_RECORD(const object_def &o, const overlay_fields &ov) {
    char file[13], index[13];
    X3COPY(file, o.FILENAME, 12);
    X3COPY(index, o.INDEXNAME, 12);
    for (int k = 11; k >= 0 && file[k] == ' '; --k) file[k] = '\0';
    for (int k = 11; k >= 0 && index[k] == ' '; --k) index[k] = '\0';
    own_file f;
    const database_number before = newest_database;
    read_ahead_size = 10;
    f.db = d4openfile(file);
    read_ahead_size = 0;
    f.added = f.db >= 0 && f.db != before && newest_database == f.db;
    if (f.db < 0) {
        const std::string line = std::string("CANNOT OPEN FILE ") + file;
        (void)w4alert("", line.c_str(), "Press any key to continue", nullptr);
        return;
    }
    d4choose(f.db);
    (void)d4first();
    const field_ref mid = X3MAP_ID_FIELD();
    if (mid < 0) {
        (void)w4alert("", "WARNING: FIELD MAP__ID NOT FOUND", "CANNOT IDENTIFY THIS OBJECT",
                      "Press any key to continue", nullptr);
        X3CLOSE(f);
        return;
    }
    int32_t shown = 0;
    bool index_added = false;
    index_number i = -1;
    index_number was = -1;
    if (!X3BLANK(o.INDEXNAME, 12)) {
        i = X3OPEN_INDEX(index, &index_added, &was);
        if (i < 0) {
            const std::string line = std::string("CANNOT OPEN FILE ") + index;
            (void)w4alert("", line.c_str(), "Press any key to continue", nullptr);
            X3CLOSE(f);
            return;
        }
        (void)i4choose(i);
        // A key found exactly whose record carries this overlay's number.
        if (d4seek(ov.keyval) == seek_exact && d4isdeleted() != 1 && X3SAME_ID(mid, ov.ovrnumber))
            shown = d4current();
    }
    if (shown == 0) shown = X3BY_MAP_ID(mid, ov.ovrnumber);
    if (shown > 0 && d4fetch(shown) == 0) {
        show_full_record(0, 1);
    } else {
        (void)w4alert("", "NO RECORDS FOUND", "Press any key to continue", nullptr);
    }
    if (i >= 0 && d4is_open(f.db)) {
        d4choose(f.db);
        if (index_added) (void)i4closefile(i);
        (void)i4choose(was);
    }
    X3CLOSE(f);
}

}  // namespace

bool address_range(const char *fraddl, const char *toaddl, const char *fraddr,
                   const char *toaddr, char first[10], char last[10]) {
    const bool frl_blank = fraddl[8] == ' ', frr_blank = fraddr[8] == ' ';
    if (frl_blank && frr_blank) return false;
    const char *from = fraddl;
    if (std::memcmp(fraddl, fraddr, 9) < 0 && !frl_blank)
        from = fraddl;
    else if (!frr_blank)
        from = fraddr;
    X3COPY(first, from, 9);
    X3COPY(last, std::memcmp(toaddl, toaddr, 9) > 0 ? toaddl : toaddr, 9);
    return true;
}

int16_t nearest_line_step(void) {
    const uint8_t *rec = tiger1_buffer;
    if (rec == nullptr) return 1;
    if (named_roads_only && (rec[T1_CFCC] != 'A' || rec[T1_FEAT_NAME] == ' ')) return 0;
    world_to_screen();
    const line_segment_rec &s = line_segment;
    const int64_t xmin = s.x1 < s.x2 ? s.x1 : s.x2, xmax = s.x1 < s.x2 ? s.x2 : s.x1;
    const int64_t ymin = s.y1 < s.y2 ? s.y1 : s.y2, ymax = s.y1 < s.y2 ? s.y2 : s.y1;
    const int64_t w = xmax - xmin, h = ymax - ymin;
    const int64_t cx = cursor_x, cy = cursor_y;
    double d;
    bool at_once = false;
    if (cx < xmin || cx > xmax || cy < ymin || cy > ymax) {
        d = double(X3ABS(ymax - h / 2 - cy) + X3ABS(xmax - w / 2 - cx));
    } else if (w == 0 || h == 0) {
        d = 0.0;
        at_once = true;
    } else {
        const double t = double(X3ABS(cx - s.x1)) / double(w);
        d = std::fabs(double(s.y1) + t * double(int64_t(s.y2) - s.y1) - double(cy));
    }
    if (!at_once && !(d < double(nearest_distance))) return 1;
    nearest_distance = float(d);
    X3COPY(nearest_name, rec + T1_FEAT_NAME, 15);
    X3COPY(nearest_cfcc, rec + T1_CFCC, 3);
    X3COPY(view_code, rec + T1_SEG_CODE, 5);
    nearest_recno = s.recno;
    return 1;
}

void find_nearest_line(void) {
    nearest_distance = float(int64_t(map_w) + map_h);
    std::memset(nearest_name, 0, sizeof nearest_name);
    std::memset(nearest_cfcc, 0, sizeof nearest_cfcc);
    nearest_recno = 0;
    const uint32_t before = plot_records_read;
    const bool names = names_on;
    // The walk places no labels: nothing at all is drawn.
    names_on = false;
    (void)plot_map_layers(nearest_line_step, 0);
    names_on = names;
    nearest_records_read = plot_records_read - before;
    m4map_viewport();
}

int32_t find_nearest_overlay(void) {
    if (!d4is_open(overlays_db)) return 0;
    const database_number selected = d4choose(overlays_db);
    const index_number order = i4choose(-1);
    int64_t best = int64_t(map_w) + map_h;
    int32_t result = 0;
    const field_ref lon_field = f4byname("LONG"), lat_field = f4byname("LAT");
    if (lon_field >= 0 && lat_field >= 0) {
        for (int32_t n = 1, count = d4count(); n <= count; ++n) {
            if (d4fetch(n) != 0) break;
            if (d4isdeleted() == 1) continue;
            int32_t lon = 0, lat = 0;
            if (!overlay_coordinate(reinterpret_cast<const char *>(f4pointer(lon_field)),
                                    f4length(lon_field), &lon) ||
                !overlay_coordinate(reinterpret_cast<const char *>(f4pointer(lat_field)),
                                    f4length(lat_field), &lat))
                continue;
            int32_t x = 0, y = 0;
            X3SCREEN(lon, lat, &x, &y);
            const int64_t d = X3ABS(int64_t(x) - cursor_x) + X3ABS(int64_t(y) - cursor_y);
            if (d < best) {
                best = d;
                result = n;
            }
        }
    }
    (void)i4choose(order);
    (void)d4choose(selected);
    return result;
}

namespace {

// The nearest line's fields for the panel (an empty record when none).
struct panel_line {
    char name[41], cfcc[4], layer[3];
    int32_t extra = 0;     // TIGER1X_NO, 0 when it holds no record number
};

// The status line and the panel's first lines, again after a report
// cleared the screen.
void X3PANEL(const panel_line &l) {
    draw_status_line(0);
    setviewport(map_w + 4, m4panel_top(), getmaxx() - 4, map_h + 14, 1);
    clearviewport();
    settextstyle(SMALL_FONT, HORIZ_DIR, 0);
    settextjustify(LEFT_TEXT, TOP_TEXT);
    setwritemode(COPY_PUT);
    X3TEXT(1, 1, 11, l.cfcc[0] == 'A' ? "Street:" : "Feature:");
    X3TEXT(1, 25, 11, "Feature Code:");
    X3TEXT(90, 25, 10, l.cfcc);
    char part[23];
    X3COPY(part, l.name, 18);
    X3TEXT(50, 1, 10, part);
    X3COPY(part, l.name + 18, 22);
    X3TEXT(2, 13, 10, part);
}

}  // namespace

int16_t identify_map_feature(void) {
    find_nearest_line();
    reported = false;

    panel_line l;
    std::memset(l.name, ' ', 40);
    l.name[40] = '\0';
    std::memset(l.cfcc, 0, sizeof l.cfcc);
    std::memset(l.layer, 0, sizeof l.layer);
    if (nearest_recno > 0 && d4is_open(tiger1_db)) {
        d4choose(tiger1_db);
        if (d4fetch(nearest_recno) == 0 && tiger1_buffer != nullptr) {
            const uint8_t *rec = tiger1_buffer;
            X3COPY(l.name, rec + T1_FEAT_NAME, 40);
            X3COPY(l.cfcc, rec + T1_CFCC, 3);
            X3COPY(l.layer, rec + T1_LAYER, 2);
            double v = 0.0;
            if (c4number(reinterpret_cast<const char *>(rec + T1_TIGER1X_NO), 8, &v) && v >= 1.0 &&
                v <= 2147483647.0)
                l.extra = d4trunc(v);
        }
    }
    X3PANEL(l);

    if (nearest_recno > 0 && l.cfcc[0] != '\0') {
        X3CLASS_NAME(l.cfcc);
        if (reported) X3PANEL(l), reported = false;
    }
    if (nearest_recno > 0 && l.extra > 0) {
        const own_file x = X3OPEN("TIGER1X.DBF", 0);
        if (x.db >= 0) {
            d4choose(x.db);
            X3ADDRESSES(l.extra);
            X3CLOSE(x);
        } else if (reported) {
            X3PANEL(l);
        }
    }
    if (std::strcmp(l.layer, "00") == 0) X3TEXT(1, 120, 10, "County Boundary");
    X3TEXT(1, 133, 14, "PRESS ANY KEY TO CONTINUE");
    if (d4is_open(tiger1_db)) d4choose(tiger1_db);
    wait_key_or_click();
    return 0;
}

int16_t identify_overlay(void) {
    const int32_t recno = find_nearest_overlay();
    if (recno <= 0 || !d4is_open(overlays_db)) return 0;
    const database_number selected = d4choose(overlays_db);
    if (d4fetch(recno) != 0 || d4reclen() < OVR_RECORD) {
        (void)d4choose(selected);
        return 0;
    }
    overlay_fields ov{};
    overlay_read(&ov);
    const object_def *o = find_object(ov.objname, ov.objtype);
    if (o == nullptr) {
        (void)d4choose(selected);
        return 0;
    }
    const object_def obj = *o;
    leave_graphics();
    if (!X3BLANK(obj.FILENAME, 12)) {
        X3SHOW_DATA_RECORD(obj, ov);
    } else {
        // Free-standing: the overlay record itself.
        d4choose(overlays_db);
        if (d4fetch(recno) == 0) show_full_record(0, 1);
    }
    if (d4is_open(tiger1_db)) d4choose(tiger1_db);
    reenter_graphics();
    return 0;
}
