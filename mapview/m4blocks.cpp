// m4blocks: census blocks (see m4blocks.h).
//
// A block is drawn only from a record that describes a polygon: NUM_PTS of
// 1 to 999, FIRST_PT and all of its points within TGRBLK2.DBF, a colour of
// 0 to 15 and band bytes of 1 to 127, the bands the map data set can have.
// Points are 32-bit pixels saturated by m4pixel, so a far point cannot wrap
// onto the screen.
#include "mapview/m4blocks.h"

#include <cstdlib>
#include <string>

#include "datafile/c4date.h"
#include "datafile/d4file.h"
#include "datafile/d4record.h"
#include "datafile/f4field.h"
#include "datafile/u4report.h"
#include "mapview/m4lines.h"
#include "mapview/m4plot.h"
#include "mapview/m4start.h"
#include "mapview/m4state.h"
#include "platform/pcgraph.h"

int32_t blocks_drawn = 0;
int32_t block_points_read = 0;

namespace {
void *B4MALLOC(std::size_t bytes) { return std::malloc(bytes); }
}  // namespace
void *(*block_alloc)(std::size_t bytes) = B4MALLOC;

namespace {

int32_t B4NUMBER(const uint8_t *p, int width) {
    return c4atol(reinterpret_cast<const char *>(p), width);
}

// Opens a block file through the PATH search; -1 when it is missing, cannot
// be opened or its records are too short for the fields read.
database_number B4OPEN(const char *name, int16_t ahead, int16_t record_min) {
    const database_number db = m4open_on_path(name, ahead, nullptr);
    read_ahead_size = 0;
    if (db < 0) return -1;
    d4choose(db);
    const database_entry *e = d4entry();
    if (e == nullptr || e->record_length < record_min) {
        (void)d4closefile();
        return -1;
    }
    return db;
}

// The point buffer: on failure the segment cache is given up and the
// request made once more; a second failure stops the program.
int32_t *B4POINTS(int32_t n) {
    const std::size_t bytes = std::size_t(n + 1) * 2 * sizeof(int32_t);
    void *p = block_alloc(bytes);
    if (p == nullptr) {
        free_segment_cache();
        p = block_alloc(bytes);
        check_alloc(p);
    }
    return static_cast<int32_t *>(p);
}

bool B4BAND_OK(int b) { return b >= 1 && b <= 127; }

// One block from the TGRBLK1.DBF record; TGRBLK2.DBF holds count points.
void B4BLOCK(const uint8_t *rec, database_number db2, int32_t count) {
    const int fb = rec[B1_FIRST_BAND], lb = rec[B1_LAST_BAND];
    if (!B4BAND_OK(fb) || !B4BAND_OK(lb)) return;
    const int from = map_extent.band_from, to = map_extent.band_to;
    const bool meets = (from <= fb && fb <= to) || (from <= lb && lb <= to) ||
                       (fb <= from && lb >= to);
    if (!meets) return;
    const int32_t r = B4NUMBER(rec + B1_FIRST_PT, 8);
    if (r == 0) return;
    const int32_t n = B4NUMBER(rec + B1_NUM_PTS, 3);
    const int32_t colour = B4NUMBER(rec + B1_FILL_COLOR, 2);
    if (n < 1 || n > 999 || r < 1 || r > count || n - 1 > count - r) return;
    if (colour < 0 || colour > 15) return;

    int32_t *pts = B4POINTS(n);
    d4choose(db2);
    const uint8_t *p = d4buffer();
    const map_view &v = current_view;
    int rc = d4fetch(r);
    int32_t k = 0;
    for (; k < n && rc == 0; ++k) {
        ++block_points_read;
        const int32_t lon = B4NUMBER(p + B2_LONG, 9), lat = B4NUMBER(p + B2_LAT, 8);
        pts[2 * k] = m4pixel(double(int64_t(v.left_lon) - lon) / v.lon_per_px);
        pts[2 * k + 1] = m4pixel(double(int64_t(v.top_lat) - lat) / v.lat_per_px);
        if (k + 1 < n) rc = d4step(1);
    }
    if (k == n) {
        pts[2 * n] = pts[0];
        pts[2 * n + 1] = pts[1];
        setfillstyle(SOLID_FILL, colour);
        fillpoly(n + 1, pts);
        ++blocks_drawn;
    }
    std::free(pts);
}

}  // namespace

void draw_census_blocks(void) {
    blocks_drawn = 0;
    block_points_read = 0;
    visible_bands();
    const database_number db1 = B4OPEN("TGRBLK1.DBF", -10, B1_RECORD_MIN);
    if (db1 < 0) return;
    const uint8_t *rec = d4buffer();
    const database_number db2 = B4OPEN("TGRBLK2.DBF", 0, B2_RECORD_MIN);
    if (db2 < 0) {
        d4choose(db1);
        (void)d4closefile();
        return;
    }
    const int32_t count = d4count();

    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    m4whole_viewport();
    setcolor(15);
    outtextxy(map_w / 3, 4, "     Please Stand By");
    m4map_viewport();
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    setwritemode(COPY_PUT);

    d4choose(db1);
    for (int rc = d4first(); rc == 0; rc = d4step(1)) {
        setcolor(M4_YELLOW);
        B4BLOCK(rec, db2, count);
        d4choose(db1);
    }
    (void)d4closefile();
    d4choose(db2);
    (void)d4closefile();
}
