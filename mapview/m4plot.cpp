// m4plot: the projection and the plot pass (see m4plot.h).
//
// TIGER1.DBF is stored in the order of TIGER1.NDX (layer, band, southernmost
// latitude), so a pass seeks the first line of a layer and band at the
// view's bottom edge and reads on in record order until the first line
// wholly north of the view.  Lines that start south of the bottom edge but
// reach into the view lie before the landing record; the pass steps back
// over them by the look-back of that layer and band, measured once per run,
// so every line whose extent meets the view reaches the segment routine.
#include "mapview/m4plot.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "datafile/c4date.h"
#include "datafile/d4file.h"
#include "datafile/d4record.h"
#include "datafile/f4field.h"
#include "datafile/i4index.h"
#include "mapview/m4labels.h"
#include "mapview/m4lines.h"
#include "mapview/m4start.h"
#include "mapview/m4state.h"
#include "mapview/m4status.h"
#include "mapview/m4view.h"
#include "platform/pcfile.h"
#include "platform/pcgraph.h"
#include "platform/pckey.h"

uint32_t plot_records_read = 0;
uint32_t plot_tiger1_records = 0, plot_tiger2_records = 0;
bool plot_measure_look_back = true;

namespace {

constexpr int32_t P3KEY_LENGTH = 11;     // LAYER + BAND + SORT_LAT
constexpr float P3SHAPE_MILES = 20.0f;   // shape points only below this width
constexpr double P3INSET_SCALE = 0.33;

index_number tiger1_ndx = -1;
char seek_key[12];
int16_t band_no = 0;
int32_t walk_key = 0;
int32_t look_back[10][256];
int32_t group_first[10][256];    // first record of each layer and band, 0 unknown
bool look_back_ready = false;    // the table was filled for this run
bool street_files_checked = false;

void P3COUNT1(void) { ++plot_tiger1_records; ++plot_records_read; }
void P3COUNT2(void) { ++plot_tiger2_records; ++plot_records_read; }

void P3RESET_LOOK_BACK(void) {
    for (auto &layer : look_back)
        for (int32_t &n : layer) n = PLOT_MIN_LOOK_BACK;
    std::memset(group_first, 0, sizeof group_first);
}

[[noreturn]] void P3INVALID(const char *name) {
    std::string text = std::string("File ") + name + " is not valid.  Program aborting.  Press any key.";
    m4fatal(text.c_str(), true);
}

// Opens a street file through the PATH search at the given read-ahead and
// checks its record length; fatal when it cannot be used.
database_number P3OPEN(const char *name, int16_t ahead, int32_t record_min) {
    std::string found;
    if (!pc_path_search(name, found)) {
        std::string text = std::string("File ") + name + " not found.  Program aborting.  Press any key.";
        m4fatal(text.c_str(), true);
    }
    read_ahead_size = ahead;
    const database_number db = d4openfile(found.c_str());
    read_ahead_size = 0;
    if (db < 0) P3INVALID(name);
    d4choose(db);
    const database_entry *e = d4entry();
    if (e == nullptr || e->record_length < record_min) P3INVALID(name);
    return db;
}

// TIGER1.NDX must be there and keyed as the pass seeks it.
void P3CHECK_INDEX(void) {
    std::string found;
    if (!pc_path_search("TIGER1.NDX", found))
        m4fatal("File TIGER1.NDX not found.  Program aborting.  Press any key.", true);
    d4choose(tiger1_db);
    const index_number i = i4openfile(found.c_str());
    if (i < 0) P3INVALID("TIGER1.NDX");
    const int16_t length = i4keylength(i);
    (void)i4closefile(i);
    if (length != P3KEY_LENGTH) P3INVALID("TIGER1.NDX");
}

bool P3BLANK(const uint8_t *p, int n) {
    for (int i = 0; i < n; ++i)
        if (p[i] != ' ') return false;
    return true;
}

int32_t P3NUMBER(const uint8_t *p, int width) {
    return c4atol(reinterpret_cast<const char *>(p), width);
}

// Layer number of a record, -1 when LAYER is not "00" to "09".
int P3LAYER(const uint8_t *rec) {
    if (rec[T1_LAYER] != '0' || rec[T1_LAYER + 1] < '0' || rec[T1_LAYER + 1] > '9') return -1;
    return rec[T1_LAYER + 1] - '0';
}

// One layer and band of the look-back measure: its lines' southernmost
// and northernmost latitudes in record order.
void P3GROUP_LOOK_BACK(int layer, int band, int32_t first, const std::vector<int32_t> &south,
                       const std::vector<int32_t> &north) {
    if (layer < 0 || band < 0 || south.empty()) return;
    int32_t &start = group_first[layer][band];
    if (start == 0 || first < start) start = first;
    // A seek at bottom edge b lands on the first line whose SORT_LAT is at
    // least b (or past the group).  Line i reaches a view at b while its
    // north >= b; the farthest landing for it is the first line starting
    // north of its north end.  The steps between are what it needs.
    int32_t need = 0;
    const auto n = int32_t(south.size());
    for (int32_t i = 0; i < n; ++i) {
        const auto land = int32_t(std::upper_bound(south.begin(), south.end(), north[size_t(i)]) -
                                  south.begin());
        need = std::max(need, land - i);
    }
    int32_t &slot = look_back[layer][band];
    slot = std::max(slot, need);
}

// The record walk of one band (or of a whole layer), from the current
// record of TIGER1.DBF (selected, record-number order).
void P3WALK(segment_routine routine) {
    const uint8_t *rec = tiger1_buffer;
    for (;;) {
        line_segment.first_piece = 1;
        line_segment.from_lon = P3NUMBER(rec + T1_FRLONG, 9);
        line_segment.from_lat = P3NUMBER(rec + T1_FRLAT, 8);
        line_segment.recno = d4current();
        if (!P3BLANK(rec + T1_TIGER2_NO, 8) && current_view.width_miles < P3SHAPE_MILES) {
            d4choose(tiger2_db);
            (void)walk_shape_points(routine);
            d4choose(tiger1_db);
        }
        line_segment.to_lon = P3NUMBER(rec + T1_TOLONG, 9);
        line_segment.to_lat = P3NUMBER(rec + T1_TOLAT, 8);
        (void)routine();
        // The field carries the line's SORT_LAT into the stop rules.
        const int32_t sort_lat = P3NUMBER(rec + T1_SORT_LAT, 8);
        line_segment.to_lat = sort_lat;

        const int moved = d4step(1);
        if (moved == 0) P3COUNT1();
        walk_key = 0;
        if (pc_key_poll()) walk_key = pc_key_code(pc_key_read());
        if (walk_key == 27 || moved != 0) return;
        const int band = rec[T1_BAND];
        if (sort_lat > current_view.top_lat && band == band_no) return;
        if (band > band_no) return;
        if (std::memcmp(rec + T1_LAYER, seek_key, 2) != 0) return;
    }
}

// Step back from landing record r (the first record at or after the seek
// key; count + 1 past the end) to the first line of layer L and this band
// that reaches the view's bottom edge.  Result: the record to walk from,
// or 0 when the band has nothing there (r lies past the band).
int32_t P3STEP_BACK(int layer, int32_t r, bool landed_in_band) {
    const int32_t reach = plot_look_back(layer, band_no);
    int32_t at = r > reach ? r - reach : 1;
    // Nothing before the band's first line can be its start.
    const int32_t first = group_first[layer][uint8_t(band_no)];
    if (first > at && first <= r) at = first;
    int rc = d4fetch(at);
    if (rc == 0) P3COUNT1();
    const uint8_t *rec = tiger1_buffer;
    while (rc == 0 && d4current() < r) {
        // MAXLAT_KEY is the band byte and the north end: at or above the
        // bottom edge, within this band and layer, the line reaches in.
        if (std::memcmp(rec + T1_MAXLAT_KEY, seek_key + 2, 9) >= 0 &&
            std::memcmp(rec + T1_LAYER, seek_key, 2) == 0)
            return d4current();
        rc = d4step(1);
        if (rc == 0) P3COUNT1();
    }
    if (!landed_in_band) return 0;
    if (d4current() != r) {
        if (d4fetch(r) != 0) return 0;
        P3COUNT1();
    }
    return r;
}

// One band of layer L at the view's bottom edge.
void P3BAND(int layer, segment_routine routine) {
    seek_key[2] = char(uint8_t(band_no));
    int32_t bottom = current_view.bottom_lat;
    bottom = std::clamp<int32_t>(bottom, 0, 99999999);
    for (int i = 10; i >= 3; --i) {
        seek_key[i] = char('0' + bottom % 10);
        bottom /= 10;
    }
    seek_key[11] = '\0';
    const int sought = d4seek(seek_key);
    (void)i4choose(-1);
    if (sought < 0) return;
    int32_t r;
    bool in_band;
    if (sought == seek_end || d4current() <= 0) {
        r = d4count() + 1;
        in_band = false;
    } else {
        P3COUNT1();
        r = d4current();
        const uint8_t *rec = tiger1_buffer;
        in_band = std::memcmp(rec + T1_LAYER, seek_key, 2) == 0 &&
                  int8_t(rec[T1_BAND]) <= int8_t(seek_key[2]);
    }
    // A landing past the layer and band still has the band's northmost
    // lines before it: step back from the band's end.
    const int32_t start = P3STEP_BACK(layer, r, in_band);
    if (start <= 0) return;
    if (d4current() != start) {
        if (d4fetch(start) != 0) return;
        P3COUNT1();
    }
    walk_key = 0;
    P3WALK(routine);
}

void P3DEFAULT_TEXT(void) {
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    setusercharsize(1, 1, 1, 1);
}

void P3END_TEXT(void) {
    settextjustify(LEFT_TEXT, TOP_TEXT);
    P3DEFAULT_TEXT();
}

void P3LABELS(void) {
    if (!names_on) return;
    std::memset(cell_counts, 0, sizeof cell_counts);
    draw_street_labels();
}

void P3PLOT_VIEWPORT(void) {
    if (inset_mode)
        setviewport(map_w + 4, 16, getmaxx() - 4, m4inset_bottom(), 1);
    else
        m4map_viewport();
}

}  // namespace

int32_t plot_look_back(int layer, int band) {
    if (!look_back_ready) P3RESET_LOOK_BACK(), look_back_ready = true;
    if (layer < 0 || layer > 9 || band < 0 || band > 255) return PLOT_MIN_LOOK_BACK;
    return look_back[layer][band];
}

int32_t plot_measure_look_backs(void) {
    P3RESET_LOOK_BACK();
    look_back_ready = true;
    d4choose(tiger1_db);
    const uint8_t *rec = d4buffer();
    if (rec == nullptr) return 0;
    std::vector<int32_t> south, north;
    int layer = -1, band = -1;
    int32_t reads = 0, first = 0;
    for (int rc = d4first(); rc == 0; rc = d4step(1)) {
        ++reads;
        const int l = P3LAYER(rec);
        const int b = rec[T1_BAND];
        if (l != layer || b != band) {
            P3GROUP_LOOK_BACK(layer, band, first, south, north);
            south.clear();
            north.clear();
            layer = l;
            band = b;
            first = d4current();
        }
        south.push_back(P3NUMBER(rec + T1_SORT_LAT, 8));
        north.push_back(P3NUMBER(rec + T1_MAXLAT_KEY + 1, 8));
    }
    P3GROUP_LOOK_BACK(layer, band, first, south, north);
    (void)d4first();
    return reads;
}

void plot_forget_run(void) {
    street_files_checked = false;
    look_back_ready = false;
}

void open_street_files(void) {
    tiger1_db = P3OPEN("TIGER1.DBF", -60, T1_RECORD_MIN);
    tiger1_buffer = d4buffer();
    (void)d4first();
    tiger2_db = P3OPEN("TIGER2.DBF", -5, T2_RECORD_MIN);
    (void)d4first();
    tiger2_buffer = d4buffer();
    read_ahead_size = 0;
    // Once per run: the index is keyed as the pass seeks it, and the
    // look-back of every layer and band is measured.
    if (!street_files_checked) {
        street_files_checked = true;
        P3CHECK_INDEX();
        if (plot_measure_look_back)
            (void)plot_measure_look_backs();
        else
            P3RESET_LOOK_BACK(), look_back_ready = true;
    }
    d4choose(tiger1_db);
}

void close_street_files(void) {
    if (d4is_open(tiger1_db)) {
        d4choose(tiger1_db);
        (void)d4closefile();
    }
    if (d4is_open(tiger2_db)) {
        d4choose(tiger2_db);
        (void)d4closefile();
    }
    tiger1_db = tiger2_db = -1;
    tiger1_buffer = tiger2_buffer = nullptr;
}

void world_to_screen(void) {
    const map_view &v = current_view;
    line_segment_rec &s = line_segment;
    s.x1 = m4pixel(double(int64_t(v.left_lon) - s.from_lon) / v.lon_per_px);
    s.x2 = m4pixel(double(int64_t(v.left_lon) - s.to_lon) / v.lon_per_px);
    s.y1 = m4pixel(double(int64_t(v.top_lat) - s.from_lat) / v.lat_per_px);
    s.y2 = m4pixel(double(int64_t(v.top_lat) - s.to_lat) / v.lat_per_px);
    if (inset_mode) {
        s.x1 = m4pixel(s.x1 * P3INSET_SCALE);
        s.x2 = m4pixel(s.x2 * P3INSET_SCALE);
        s.y1 = m4pixel(s.y1 * P3INSET_SCALE);
        s.y2 = m4pixel(s.y2 * P3INSET_SCALE);
    }
}

void visible_bands(void) {
    const map_extent_rec &x = map_extent;
    const map_view &v = current_view;
    const int64_t width = x.band_width > 0 ? x.band_width : 1;
    int64_t from = x.first_band;
    if (v.right_lon > x.map_east_lon) {
        from = x.first_band + (int64_t(v.right_lon) - x.map_east_lon) / width;
        if (from > x.last_band) from = x.last_band;
    }
    int64_t to = x.last_band;
    if (v.left_lon < x.map_west_lon) {
        const int64_t b = x.last_band - (int64_t(x.map_west_lon) - v.left_lon) / width;
        if (b < from)
            to = from;
        else if (b < x.last_band)
            to = b + 1;
        else
            to = b;
    }
    map_extent.band_from = int16_t(from);
    map_extent.band_to = int16_t(to);
}

int16_t walk_shape_points(segment_routine routine) {
    const uint8_t *line = tiger1_buffer;
    const uint8_t *rec = tiger2_buffer;
    if (d4fetch(P3NUMBER(line + T1_TIGER2_NO, 8)) != 0) return 1;
    P3COUNT2();
    for (;;) {
        if (std::memcmp(rec + T2_TLID, line + T1_TLID, 10) != 0) return 1;
        for (int k = 0; k < 10; ++k) {
            const uint8_t *lat = rec + T2_LAT1 + T2_POINT_STEP * k;
            if (std::memcmp(lat, "00000000", 8) == 0) break;
            line_segment.to_lon = P3NUMBER(rec + T2_LONG1 + T2_POINT_STEP * k, 9);
            line_segment.to_lat = P3NUMBER(lat, 8);
            if (routine() == 0) return 0;
            line_segment.first_piece = 0;
            line_segment.from_lon = line_segment.to_lon;
            line_segment.from_lat = line_segment.to_lat;
        }
        const int moved = d4step(1);
        if (moved != 0) return int16_t(moved);
        P3COUNT2();
    }
}

int16_t plot_map_layers(segment_routine routine, int16_t show_progress) {
    // No label table of an earlier pass is ever carried into this one.
    free_label_table();

    P3DEFAULT_TEXT();
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    setviewport(0, 0, getmaxx(), 14, 1);
    clearviewport();
    setcolor(15);
    outtextxy(map_w / 3, 4, "     Please Stand By");

    P3PLOT_VIEWPORT();
    setwritemode(COPY_PUT);
    if (std::memcmp(current_view.layer_flags, previous_view.layer_flags, 10) != 0)
        free_segment_cache();

    settextstyle(SMALL_FONT, HORIZ_DIR, 0);
    setusercharsize(1, 1, 1, 1);

    if (segment_cache_filled()) {
        if (replay_segment_cache(routine) != 0 && segment_cache_filled()) {
            P3DEFAULT_TEXT();
            P3LABELS();
            P3END_TEXT();
            return 0;
        }
        // A damaged or foreign cache was dropped: read the files.
    }

    free_segment_cache();
    segment_cache_start();
    if (!blocks_on) visible_bands();

    // Without both street files (closed around the site-plan editor) or
    // the index there is nothing to seek: the pass draws and caches nothing.
    std::string found;
    tiger1_ndx = -1;
    if (d4is_open(tiger1_db) && d4is_open(tiger2_db) && pc_path_search("TIGER1.NDX", found)) {
        d4choose(tiger1_db);
        tiger1_ndx = i4openfile(found.c_str());
    }
    if (tiger1_ndx < 0) {
        // Nothing drawn from a pass that could not seek: nothing cached.
        free_segment_cache();
        P3END_TEXT();
        return 12;
    }

    int32_t y = 20;
    bool listed = false;
    int16_t result = 10;
    for (int layer = 0; layer <= 9 && result == 10; ++layer) {
        if (current_view.layer_flags[layer] != 'Y') continue;
        if (show_progress) {
            setviewport(map_w + 4, m4panel_top(), getmaxx() - 4, map_h + 14, 1);
            settextjustify(LEFT_TEXT, TOP_TEXT);
            if (!listed) {
                setcolor(11);
                outtextxy(1, 1, "Plotting Map Layers:");
                listed = true;
            }
            setcolor(layer_colors[layer]);
            outtextxy(12, y, layer_names[layer]);
            P3PLOT_VIEWPORT();
            y += 10;
        }
        line_segment.layer = int16_t(layer);
        seek_key[0] = '0';
        seek_key[1] = char('0' + layer);
        seek_key[2] = '\0';
        const bool whole = map_extent.band_from == map_extent.first_band &&
                           map_extent.band_to == map_extent.last_band &&
                           current_view.height_miles >= map_extent.area_height_miles;
        for (band_no = map_extent.band_from; band_no <= map_extent.band_to; ++band_no) {
            d4choose(tiger1_db);
            (void)i4choose(tiger1_ndx);
            walk_key = 0;
            if (whole) {
                // The whole area: the layer in record order, every band.
                const int sought = d4seek(seek_key);
                (void)i4choose(-1);
                band_no = map_extent.band_to;
                if (sought < 0 || sought == seek_end || d4current() <= 0) break;
                P3COUNT1();
                if (std::memcmp(tiger1_buffer + T1_LAYER, seek_key, 2) != 0) break;
                P3WALK(routine);
            } else {
                P3BAND(layer, routine);
            }
            if (walk_key == 27) {
                free_segment_cache();
                result = 12;
                break;
            }
        }
    }

    d4choose(tiger1_db);
    (void)i4closefile(tiger1_ndx);
    tiger1_ndx = -1;
    (void)i4choose(-1);
    if (result == 10) segment_cache_finish();
    P3LABELS();
    P3END_TEXT();
    return result;
}

void show_cursor_position(void) {
    double lon = 0.0, lat = 0.0;
    cursor_world(&lon, &lat);
    const float lon_degrees = float(lon / 1000000.0);
    const float lat_degrees = float(lat / 1000000.0);
    m4whole_viewport();
    setfillstyle(SOLID_FILL, M4_CYAN);
    setcolor(M4_CYAN);
    const int32_t box[] = {266, 5, 266, 12, 428, 12, 428, 5, 266, 5};
    fillpoly(5, box);
    setwritemode(COPY_PUT);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    char text[64];
    position_text(lat_degrees, lon_degrees, text);
    setcolor(M4_BLUE);
    outtextxy(266, 5, text);
    m4map_viewport();
}
