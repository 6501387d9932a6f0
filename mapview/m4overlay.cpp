// m4overlay: overlay plotting.  See the header for what the pass keeps.
#include "mapview/m4overlay.h"

#include <cstring>
#include <string>

#include "datafile/c4date.h"
#include "datafile/d4file.h"
#include "datafile/d4pack.h"
#include "datafile/d4record.h"
#include "datafile/f4field.h"
#include "datafile/i4index.h"
#include "datafile/r4request.h"
#include "mapview/m4circle.h"
#include "mapview/m4criteria.h"
#include "mapview/m4objects.h"
#include "mapview/m4state.h"
#include "platform/pcfile.h"
#include "platform/pcgraph.h"

// Plots the overlays onto the map in one pass: each data file in plot_files is walked and its
// MAP__ID values are looked up in OVERLAYS.DBF, then the free-standing overlays are read in record
// order. Both routes end in plot_overlay_record, which draws points at once and hands lines and
// polygons to O3SHAPE for their OVERLAY2.DBF points. Unfilled shapes wait in deferred_lines until
// draw_deferred_lines runs. The routines share the selected data file, so each one that selects
// another must choose the right one again before fields are read.
std::vector<int32_t> deferred_lines;
overlay_pass_counts overlay_counts;

int32_t deferred_used(void) { return int32_t(deferred_lines.size()); }
bool deferred_lines_exist(void) { return !deferred_lines.empty(); }

namespace {

// OVERLAY2.DBF and its index while a pass runs (-1 when not open).
database_number points_db = -1;
// O3SHAPE reads points only when this is true as well as points_db being open, since its seek
// needs the index order.
bool points_index_open = false;
index_number points_index = -1;
bool points_index_added = false;
char last_plotted[9];

// Opens a data file; *added tells whether the open added it (a file that
// was open before, under whatever name, is the caller's to keep open).
database_number O3OPEN(const char *name, bool *added) {
    const database_number db = d4openfile(name);
    *added = d4open_added;
    return db;
}

// Opens an index for the selected data file; -1 when it is not there, and
// *added as for O3OPEN.
index_number O3OPEN_INDEX(const char *name, bool *added) {
    *added = false;
    if (d4entry() == nullptr) return -1;
    const index_number i = i4openfile(name);
    *added = i4open_added;
    return i;
}

// NUL counts as blank, so a short terminated text and a padded one give the same answer.
bool O3BLANK(const char *p, int n) {
    for (int i = 0; i < n; ++i)
        if (p[i] != ' ' && p[i] != '\0') return false;
    return true;
}

// Map-area pixels of a position in millionths.
void O3SCREEN(int32_t lon, int32_t lat, int32_t *x, int32_t *y) {
    // Longitude grows to the left and latitude upwards, hence edge minus position. With left_lon
    // 80000000, lon 79900000 and 1000 millionths a pixel, x is 100. The int64_t keeps the
    // subtraction from overflowing 32 bits when the values lie far apart.
    const map_view &v = current_view;
    *x = m4pixel(double(int64_t(v.left_lon) - lon) / v.lon_per_px);
    *y = m4pixel(double(int64_t(v.top_lat) - lat) / v.lat_per_px);
}

bool O3POSITION(const char *lon_text, const char *lat_text, int32_t *x, int32_t *y) {
    int32_t lon = 0, lat = 0;
    // Both texts must hold a number; otherwise x and y are left untouched and the caller skips the
    // point.
    if (!overlay_coordinate(lon_text, 9, &lon) || !overlay_coordinate(lat_text, 8, &lat))
        return false;
    O3SCREEN(lon, lat, x, y);
    return true;
}

void O3LABEL(int32_t x, int32_t y, const char *label) { outtextxy(x + 12, y, label); }

// The route corridor beside the request's own line.
void O3CORRIDOR(const overlay_fields &r, const std::vector<int32_t> &pts) {
    // Drawn only with the circle switched on, a R4_MILES2 value in the request, and this overlay
    // being the one the request names. O3SHAPE calls it before closing the outline, so the
    // corridor does not run back to the first point.
    if (!circle_on || m4request_blank(R4_MILES2, 5)) return;
    if (std::memcmp(map_request + R4_OVRNUMBER, r.ovrnumber, 8) != 0) return;
    draw_corridor(pts.data(), int32_t(pts.size() / 2));
}

// A LINES or POLYGON overlay: its points from OVERLAY2.DBF, filled now or
// deferred until the streets are drawn.
void O3SHAPE(const overlay_fields &r, const object_def &o, int32_t x, int32_t y, int colour) {
    std::vector<int32_t> pts;
    if (points_db >= 0 && points_index_open) {
        double want = 0.0;
        // An unreadable count gives 0, and then no points are read.
        const int32_t n = c4number(r.num_points, 6, &want) ? d4trunc(want) : 0;
        (void)d4choose(points_db);
        const field_ref f_number = f4byname("OVRNUMBER");
        const field_ref f_lon = f4byname("LONG");
        const field_ref f_lat = f4byname("LAT");
        // A missing field gives -1, which skips the loop. The seek may also stop at a near match,
        // so the loop checks the overlay number of each record itself.
        int rc = (f_number >= 0 && f_lon >= 0 && f_lat >= 0) ? d4seek(r.ovrnumber) : -1;
        int32_t read = 0;
        while (rc >= 0 && rc != seek_end && read < n && d4current() > 0) {
            const char *t = f4text(f_number);
            if (!t || std::memcmp(t, r.ovrnumber, 8) != 0) break;
            ++overlay_counts.point_records;
            // Counts records, not usable points: one with a bad position still uses up part of n
            // but adds nothing to pts.
            ++read;
            char lon[10], lat[9];
            std::memcpy(lon, f4text(f_lon), 9);
            lon[9] = '\0';
            std::memcpy(lat, f4text(f_lat), 8);
            lat[8] = '\0';
            int32_t px = 0, py = 0;
            if (O3POSITION(lon, lat, &px, &py)) {
                pts.push_back(px);
                pts.push_back(py);
            }
            if (d4step(1) != 0) break;
        }
        (void)d4choose(overlays_db);
    }
    const int32_t found = int32_t(pts.size() / 2);
    // One point makes no line, so the shape is skipped, though its icon and label below are still
    // drawn at the overlay's own position.
    if (found >= 2) {
        O3CORRIDOR(r, pts);
        if (std::memcmp(o.OBJTYPE, "LINES", 5) != 0) {
            // Repeats the first point to close the outline: a triangle becomes 4 points. LINES
            // stay open.
            pts.push_back(pts[0]);
            pts.push_back(pts[1]);
        }
        const int32_t count = int32_t(pts.size() / 2);
        if (std::memcmp(o.OBJTYPE, "POLYGON", 7) == 0 && o.POLY_FILL[0] == 'Y') {
            setfillstyle(SOLID_FILL, colour);
            fillpoly(count, pts.data());
            // Icons use the colour passed to them, but the label takes the drawing colour, so it
            // is inverted to stand out from the fill: colour 12 gives 3.
            setcolor(colour ^ 15);
        } else {
            // Each shape is stored as colour, point count, then x and y pairs, so 3 points in
            // colour 12 take 8 entries starting 12, 3. draw_deferred_lines relies on exactly this
            // order.
            deferred_lines.push_back(colour);
            deferred_lines.push_back(count);
            deferred_lines.insert(deferred_lines.end(), pts.begin(), pts.end());
        }
    }
    if (o.DISP_ICON[0] == 'Y') draw_icon_xor(x, y, o.ICON_IMAGE, colour);
    if (o.DISP_LABEL[0] == 'Y') O3LABEL(x, y, r.label);
}

// Closes what the pass opened of OVERLAY2.
void O3CLOSE_POINTS(bool added) {
    // Only what this pass opened is closed: the whole file if it was added, or just the index if
    // the file was already open. The numbers are reset either way, so O3SHAPE reads no points
    // outside the pass.
    if (points_db >= 0 && added) {
        (void)d4choose(points_db);
        (void)d4closefile();
    } else if (points_db >= 0 && points_index_added) {
        (void)d4choose(points_db);
        (void)i4closefile(points_index);
    }
    points_index = -1;
    points_index_added = false;
    points_db = -1;
    points_index_open = false;
}

// The criteria on the current record; with no lines the object's colour.
int16_t O3MATCH(void) {
    const int16_t m = criteria_match();
    // A negative result means no criteria are set; the record still counts as a match, and colour
    // 0 makes plot_overlay_record use the object's colour.
    if (m < 0) criteria_colour = 0;
    return m;
}

// Walks one data file of the plot list.
void O3WALK(const plot_file_slot &slot) {
    bool file_added = false;
    const database_number db = O3OPEN(slot.name, &file_added);
    if (db < 0) return;
    (void)d4choose(db);
    // A FILENAME that names OVERLAYS.DBF itself must not move the file the
    // seeks run in, nor close it.
    if (db == overlays_db) return;
    const object_def *o = find_object_by_file(slot.name);
    bool index_added = false;
    index_number index = -1;
    // An index is used only for an object with a parent, and only if its file exists. Otherwise
    // the file is walked in record order.
    if (o && uint8_t(o->OBJ_RELATD[0]) >= 33 && uint8_t(o->OBJ_RELATD[0]) <= 127 &&
        !O3BLANK(o->INDEXNAME, 12)) {
        std::string host;
        if (pc_resolve(o->INDEXNAME, host) && pc_exists(o->INDEXNAME))
            index = O3OPEN_INDEX(o->INDEXNAME, &index_added);
    }
    const field_ref map_id = f4byname("MAP__ID");
    if (map_id >= 0) {
        criteria_load(slot.name);
        (void)d4choose(db);
        // In the index's order when there is one, else in record order.
        index_number before_choice = -1;
        if (index >= 0) before_choice = i4choose(index);
        const record_number count = d4count();
        record_number n = 1;
        int rc = index >= 0 ? d4first() : (count > 0 ? d4fetch(1) : move_end);
        while (rc == 0) {
            ++overlay_counts.data_records;
            char id[9];
            std::memcpy(id, f4text(map_id), 8);
            id[8] = '\0';
            if (!O3BLANK(id, 8)) {
                ++overlay_counts.criteria_calls;
                if (O3MATCH() != 0 && d4isdeleted() == 0 &&
                    std::memcmp(id, last_plotted, 8) != 0) {
                    (void)d4choose(overlays_db);
                    ++overlay_counts.overlay_seeks;
                    if (d4seek(id) == seek_exact) {
                        plot_overlay_record(slot.name);
                        std::memcpy(last_plotted, id, 9);
                    }
                    (void)d4choose(db);
                }
            }
            if (index >= 0) {
                rc = d4step(1);
            } else {
                ++n;
                rc = n <= count ? d4fetch(n) : move_end;
            }
        }
        // If the index was open before the pass, the caller's earlier order is put back; one
        // opened here is closed below instead.
        if (index >= 0 && !index_added) (void)i4choose(before_choice);
    }
    (void)d4choose(db);
    if (file_added) {
        (void)d4closefile();
    } else if (index_added) {
        (void)i4closefile(index);
    }
}

}  // namespace

// The image is stored by columns: entry 37 lands at x + 3, y + 7. XOR lets a second call with the
// same image and colour restore the pixels beneath.
void draw_icon_xor(int32_t x, int32_t y, const char *image, int colour) {
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j)
            if (image[10 * i + j] == '1')
                putpixel(x + i, y + j, int(getpixel(x + i, y + j) ^ unsigned(colour)));
}

void plot_overlay_record(const char *file_name) {
    overlay_fields r;
    overlay_read(&r);
    const object_def *o = find_object(r.objname, r.objtype);
    if (!o) return;
    const bool free_standing = r.free_stand[0] == '1';
    // The display switch is tested only for free-standing overlays and for objects whose FILENAME
    // is the file being walked. An overlay reached through another file is drawn whatever its
    // switch says.
    if ((free_standing || std::strncmp(o->FILENAME, file_name, 12) == 0) && !o->display_on) return;
    int32_t x = 0, y = 0;
    if (!O3POSITION(r.lon, r.lat, &x, &y)) return;
    int colour = criteria_colour;
    // The criteria colour wins when there is one; 0 means none, and anything outside 1 to 15
    // becomes 15.
    if (colour == 0) colour = object_colour(*o);
    else if (colour < 1 || colour > 15) colour = 15;
    setcolor(colour);
    ++overlay_counts.overlays_drawn;
    // Exactly "000001" marks a point; any other count is handled as a shape. Shapes skip the
    // map-edge test below, because part of one may be visible even when its own position is off
    // the map.
    if (std::memcmp(r.num_points, "000001", 6) != 0) {
        O3SHAPE(r, *o, x, y, colour);
        (void)d4choose(overlays_db);
        return;
    }
    if (x <= 0 || x >= map_w || y <= 0 || y >= map_h) return;
    if (o->DISP_ICON[0] == 'Y') draw_icon_xor(x, y, o->ICON_IMAGE, colour);
    if (o->DISP_LABEL[0] == 'Y') O3LABEL(x, y, r.label);
}

void plot_overlays(void) {
    m4map_viewport();
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    setwritemode(COPY_PUT);
    setlinestyle(SOLID_LINE, 0, 1);
    std::memcpy(last_plotted, "        ", 9);
    // Drops shapes left from an earlier pass, whose pixel coordinates belonged to the view of that
    // time.
    deferred_lines.clear();
    deferred_lines.shrink_to_fit();
    if (overlays_db < 0 || !d4is_open(overlays_db)) return;
    const database_number selected_before = selected_database;

    // The points' file and its order.
    bool points_added = false;
    std::string found;
    points_db = -1;
    points_index_open = false;
    if (pc_path_search("OVERLAY2.DBF", found)) {
        read_ahead_size = -5;
        points_db = O3OPEN(found.c_str(), &points_added);
        // Back to 0 straight after the open, so the setting affects no other file.
        read_ahead_size = 0;
        if (points_db >= 0 && pc_path_search("OVERLAY2.NDX", found)) {
            (void)d4choose(points_db);
            points_index = O3OPEN_INDEX(found.c_str(), &points_index_added);
            if (points_index >= 0) {
                (void)i4choose(points_index);
                points_index_open = true;
            }
        }
    }

    // The overlay numbers' order, then the data files.
    (void)d4choose(overlays_db);
    bool numbers_added = false;
    index_number numbers = -1;
    if (pc_path_search("OVERLAYS.NDX", found)) numbers = O3OPEN_INDEX(found.c_str(), &numbers_added);
    // The walks look overlays up by number and need this index; without it they are skipped, but
    // the free-standing overlays below are still drawn.
    if (numbers >= 0) {
        const index_number choice = i4choose(numbers);
        for (const plot_file_slot &slot : plot_files) O3WALK(slot);
        (void)d4choose(overlays_db);
        if (numbers_added) (void)i4closefile(numbers);
        else (void)i4choose(choice);
    }

    // The free-standing overlays, in record order.
    (void)d4choose(overlays_db);
    criteria_load("OVERLAYS");
    (void)d4choose(overlays_db);
    const field_ref free_stand = f4byname("FREE_STAND");
    const record_number count = d4count();
    for (record_number n = 1; free_stand >= 0 && n <= count; ++n) {
        (void)d4choose(overlays_db);
        if (d4fetch(n) != 0) break;
        ++overlay_counts.overlay_records;
        // The flag and deletion tests come before the criteria, so criteria are evaluated only for
        // records that could be drawn.
        if (f4text(free_stand)[0] != '1' || d4isdeleted() != 0) continue;
        ++overlay_counts.criteria_calls;
        if (O3MATCH() == 0) continue;
        plot_overlay_record(" ");
    }
    O3CLOSE_POINTS(points_added);
    criteria_release();
    if (d4is_open(selected_before)) (void)d4choose(selected_before);
}

void plot_text_overlays(void) {
    if (overlays_db < 0 || !d4is_open(overlays_db)) return;
    settextstyle(SMALL_FONT, HORIZ_DIR, 0);
    const database_number selected_before = selected_database;
    (void)d4choose(overlays_db);
    const field_ref name = f4byname("OBJNAME");
    const record_number count = d4count();
    const int16_t saved_colour = criteria_colour;
    for (record_number n = 1; name >= 0 && n <= count; ++n) {
        (void)d4choose(overlays_db);
        if (d4fetch(n) != 0) break;
        if (std::memcmp(f4text(name), "TEXT", 4) != 0 || d4isdeleted() != 0) continue;
        // Zero makes the object's own colour apply. It is set for each record, and the value found
        // on entry is put back after the loop. No point file is open here, so a multi-point record
        // gets only its icon and label.
        criteria_colour = 0;
        plot_overlay_record(" ");
    }
    criteria_colour = saved_colour;
    if (d4is_open(selected_before)) (void)d4choose(selected_before);
}

void draw_deferred_lines(void) {
    m4map_viewport();
    setwritemode(COPY_PUT);
    if (deferred_lines.empty()) return;
    setlinestyle(SOLID_LINE, 0, 1);
    size_t k = 0;
    // Needs a full colour and count pair before reading on. The check below also stops at a shape
    // whose points would run past the end of the list.
    while (k + 2 <= deferred_lines.size()) {
        const int32_t colour = deferred_lines[k];
        const int32_t n = deferred_lines[k + 1];
        if (k + 2 + size_t(2 * n) > deferred_lines.size()) break;
        setcolor(int(colour));
        drawpoly(int(n), deferred_lines.data() + k + 2);
        // Steps over the pair and n points of two values each: with n = 3 the next shape starts 8
        // entries on.
        k += 2 + size_t(2 * n);
    }
    // Emptied once drawn, so a second call draws nothing; shrink_to_fit asks for the memory back
    // as well.
    deferred_lines.clear();
    deferred_lines.shrink_to_fit();
}
