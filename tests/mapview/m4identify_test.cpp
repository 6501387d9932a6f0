// The nearest-line search against a table of pieces and against the test's
// own scan of every piece of the street files, the nearest-overlay search,
// the address rule of I M and the I M panel on the sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "datafile/c4date.h"
#include "datafile/d4file.h"
#include "datafile/d4record.h"
#include "datafile/f4field.h"
#include "mapview/m4identify.h"
#include "mapview/m4objects.h"
#include "mapview/m4lines.h"
#include "mapview/m4mouse.h"
#include "mapview/m4plot.h"
#include "mapview/m4start.h"
#include "mapview/m4state.h"
#include "mapview/m4view.h"
#include "platform/pcgraph.h"
#include "platform/pckey.h"
#include "platform/pcscreen.h"
#include "tests/common/dbf_fixture.h"
#include "tests/common/script_run.h"
#include "tests/mapview/m4fixture.h"

namespace {

namespace fs = std::filesystem;
const std::string source_dir = HAZ_SOURCE_DIR;
const std::string binary_dir = HAZ_BINARY_DIR;

// ------------------------------------------------------------ piece table

// A view of one millionth per pixel with its top left corner at
// (1,000,000, 1,000,000), so that a piece is written in pixels.
void pixel_view(void) {
    // The fixture ends with compute_view(), so the hand-set corner and scale must come after it or
    // they would be overwritten.
    m4fixture_view();
    current_view.left_lon = 1000000;
    current_view.top_lat = 1000000;
    current_view.lon_per_px = 1.0f;
    current_view.lat_per_px = 1.0f;
    inset_mode = false;
}

// Ends are in screen pixels. The name is copied without its terminator, so an empty string leaves
// the record's name field blank, which makes the road unnamed.
struct piece {
    int32_t x1, y1, x2, y2;
    const char *cfcc;
    const char *name;
};

// Static storage, because tiger1_buffer points here while walk() runs.
uint8_t fake_record[T1_RECORD_MIN + 1];

// Hands the pieces to the search's routine as the walk would (record
// numbers from 1); the result of each call is kept.
std::vector<int16_t> walk(const std::vector<piece> &pieces) {
    tiger1_buffer = fake_record;
    // The starting distance is also the limit of the search: a piece must come nearer than map_w +
    // map_h to be taken, and record 0 then still means that nothing was found.
    nearest_distance = float(map_w + map_h);
    nearest_recno = 0;
    std::vector<int16_t> results;
    for (size_t k = 0; k < pieces.size(); ++k) {
        const piece &p = pieces[k];
        // Blanks are written over the whole record first, so that no characters of the previous
        // piece's longer name stay behind.
        std::memset(fake_record, ' ', sizeof fake_record);
        std::memcpy(fake_record + T1_CFCC, p.cfcc, 3);
        std::memcpy(fake_record + T1_FEAT_NAME, p.name, std::strlen(p.name));
        std::memcpy(fake_record + T1_SEG_CODE, "51063", 5);
        // This inverts the projection of pixel_view(). Longitude falls towards the right and
        // latitude falls downwards, so x1 = 90 is stored as 999910 and projects back to (1000000 -
        // 999910) / 1 = 90.
        line_segment.from_lon = 1000000 - p.x1;
        line_segment.from_lat = 1000000 - p.y1;
        line_segment.to_lon = 1000000 - p.x2;
        line_segment.to_lat = 1000000 - p.y2;
        line_segment.recno = int32_t(k + 1);
        results.push_back(nearest_line_step());
    }
    tiger1_buffer = nullptr;
    return results;
}

// Each row is one walk with the cursor at (100, 100). The table fixes both the measure and who
// wins a tie: on equal diagonals the earlier piece stays, while a level or upright piece through
// the cursor replaces an earlier one even at distance 0.
TEST(NearestLine, PieceTable) {
    pixel_view();
    cursor_x = 100;
    cursor_y = 100;
    struct row {
        const char *what;
        std::vector<piece> pieces;
        bool named_only;
        int32_t recno;
        float distance;
    };
    // This is above 32767, so a pixel position held in 16 bits would wrap. The piece's box centre
    // is 39,905 pixels away in each direction, far over the starting distance.
    const int32_t far = 40000;
    // Worked distances: in the equal diagonals both pieces are halfway along at column 100, at
    // rows 93 + 10 = 103 and 107 - 10 = 97, so each is 3 away. For the boxes, FAR has its centre
    // at (210, 220), which gives 110 + 120 = 230, and NEAR at (140, 85), which gives 40 + 15 = 55.
    const std::vector<row> rows = {
        {"horizontal through the cursor beats a diagonal a pixel away",
         {{90, 101, 110, 121, "A41", "DIAGONAL"}, {80, 100, 120, 100, "A41", "LEVEL"}}, false, 2, 0.0f},
        {"horizontal walked first stays against the diagonal",
         {{80, 100, 120, 100, "A41", "LEVEL"}, {90, 101, 110, 121, "A41", "DIAGONAL"}}, false, 1, 0.0f},
        {"equal diagonals: the first walked stays",
         {{90, 93, 110, 113, "A41", "ONE"}, {90, 107, 110, 87, "A41", "TWO"}}, false, 1, 3.0f},
        {"outside every box: the nearest box centre by |dx| + |dy|",
         {{200, 200, 220, 240, "A41", "FAR"}, {130, 90, 150, 80, "A41", "NEAR"}}, false, 2, 55.0f},
        {"two vertical pieces through the cursor: the last walked wins",
         {{100, 50, 100, 150, "A41", "ONE"}, {100, 60, 100, 160, "A41", "TWO"}}, false, 2, 0.0f},
        {"a piece 40,000 pixels away is never found",
         {{far, far, far + 10, far + 10, "A41", "FAR"}}, false, 0, float(0)},
        {"a piece 65,536 pixels away does not wrap onto the cursor",
         {{65536 + 100, 65536 + 100, 65536 + 110, 65536 + 100, "A41", "WRAP"}}, false, 0, 0.0f},
        {"the filter skips unnamed roads and other classes",
         {{80, 100, 120, 100, "B11", "RAILROAD"}, {80, 100, 120, 100, "A41", ""},
          {90, 105, 110, 105, "A41", "NAMED"}}, true, 3, 5.0f},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // The filter is a global that the search's routine reads, so it is set for this walk and
        // cleared straight after it, before any check can leave the function.
        named_roads_only = r.named_only;
        const std::vector<int16_t> results = walk(r.pieces);
        named_roads_only = false;
        EXPECT_EQ(nearest_recno, r.recno);
        // With no piece found, nearest_name and view_code may still hold the values of an earlier
        // row, since walk() does not clear them. They are compared only when a record was taken.
        if (r.recno > 0) {
            EXPECT_FLOAT_EQ(nearest_distance, r.distance);
            const char *name = r.pieces[size_t(r.recno - 1)].name;
            // The expected name is padded with 15 blanks and cut to 15 characters, so "LEVEL" is
            // compared as "LEVEL" and ten blanks.
            EXPECT_EQ(std::string(nearest_name), (name + std::string(15, ' ')).substr(0, 15));
            EXPECT_STREQ(view_code, "51063");
        }
        // A skipped piece returns 0 and a measured one returns 1. The indexes rely on the order of
        // the pieces in the filter's row: railroad, unnamed road, named road.
        if (r.named_only) {
            EXPECT_EQ(results[0], 0);
            EXPECT_EQ(results[1], 0);
            EXPECT_EQ(results[2], 1);
        }
    }
    closegraph();
}

// ------------------------------------------------------------ against a scan

struct plain_dbf {
    // Holds the whole file, and rec() returns a pointer into it, so a record pointer is valid only
    // while this object lives. Record numbers start at 1 and are not checked here; callers compare
    // them with count first.
    std::string bytes;
    int32_t count = 0;
    int header = 0, length = 0;
    const char *rec(int32_t n) const { return bytes.data() + header + int64_t(n - 1) * length; }
};

// Reads a DBF straight from its bytes, so that the expected values do not come through the
// datafile routines the program uses. A file shorter than the fixed 32-byte header gives count 0,
// and loops over its records then do nothing.
plain_dbf plain_read(const std::string &path) {
    plain_dbf d;
    d.bytes = dbf_slurp(path);
    if (d.bytes.size() < 32) return d;
    const auto *b = reinterpret_cast<const uint8_t *>(d.bytes.data());
    // Header size and record length are 16-bit numbers with the low byte first, at bytes 8 and 10
    // of the header.
    d.header = b[8] | (b[9] << 8);
    d.length = b[10] | (b[11] << 8);
    // The count comes from the file's size, not from the count in its header. The division drops a
    // trailing end mark: 100 header bytes, ten records of 90 and one more byte give 901 / 90 = 10.
    // A zero length is kept out of the division.
    d.count = d.length > 0 ? int32_t((int64_t(d.bytes.size()) - d.header) / d.length) : 0;
    return d;
}

// Points are (longitude, latitude) in millionths of a degree. Longitudes are positive to the west,
// so west holds the largest and east the smallest. A negative layer marks a line that
// scan_nearest() leaves out.
struct scan_line {
    int layer;
    std::vector<std::pair<int32_t, int32_t>> points;
    int32_t south, north, east, west;
};

// Every line of the folder with its points (shape points included).
std::vector<scan_line> scan_lines(const std::string &dir) {
    // Builds each line as its from point, its shape points from TIGER2.DBF and its to point, in
    // that order, because scan_nearest() takes each pair of neighbours as one piece.
    const plain_dbf t1 = plain_read(dir + "/TIGER1.DBF"), t2 = plain_read(dir + "/TIGER2.DBF");
    std::vector<scan_line> lines;
    for (int32_t n = 1; n <= t1.count; ++n) {
        const char *r = t1.rec(n);
        scan_line l;
        // The layer is two characters with a leading zero: "07" gives 7, while "10" gives -1.
        l.layer = r[T1_LAYER] == '0' ? r[T1_LAYER + 1] - '0' : -1;
        l.points.push_back({c4atol(r + T1_FRLONG, 9), c4atol(r + T1_FRLAT, 8)});
        const int32_t t2no = c4atol(r + T1_TIGER2_NO, 8);
        // The shape points lie in consecutive TIGER2 records of up to ten points each, starting at
        // the number in the TIGER1 record. A line with 13 of them uses one full record and three
        // places of the next. A start number outside the file gives none.
        for (int32_t k = t2no; k >= 1 && k <= t2.count; ++k) {
            const char *s = t2.rec(k);
            // A record with another TLID belongs to the next line, which is how a line whose last
            // record is full comes to its end.
            if (std::memcmp(s + T2_TLID, r + T1_TLID, 10) != 0) break;
            bool stop = false;
            for (int p = 0; p < 10; ++p) {
                const char *lat = s + T2_LAT1 + T2_POINT_STEP * p;
                // A latitude of eight zeros ends the list. The flag is needed because this break
                // leaves only the loop over the ten places, not the one over the records.
                if (std::memcmp(lat, "00000000", 8) == 0) { stop = true; break; }
                l.points.push_back({c4atol(s + T2_LONG1 + T2_POINT_STEP * p, 9), c4atol(lat, 8)});
            }
            if (stop) break;
        }
        l.points.push_back({c4atol(r + T1_TOLONG, 9), c4atol(r + T1_TOLAT, 8)});
        l.south = l.north = l.points[0].second;
        l.east = l.west = l.points[0].first;
        for (auto &p : l.points) {
            l.south = std::min(l.south, p.second), l.north = std::max(l.north, p.second);
            l.east = std::min(l.east, p.first), l.west = std::max(l.west, p.first);
        }
        lines.push_back(l);
    }
    return lines;
}

// Uses the program's own rounding to pixels, so that the scan and the search place the ends of a
// piece on the same pixels.
int32_t px(double v) { return m4pixel(v); }

// The measure of one piece, written again from the rule.
double scan_piece(int32_t lon1, int32_t lat1, int32_t lon2, int32_t lat2, bool *at_once) {
    // With the cursor outside the piece's box the result is the distance to the box centre as |dx|
    // + |dy|; inside it, the vertical distance to the line at the cursor's column. at_once reports
    // a level or upright piece through the cursor, where the scan can stop.
    const map_view &v = current_view;
    const int64_t x1 = px((double(v.left_lon) - lon1) / v.lon_per_px),
                  x2 = px((double(v.left_lon) - lon2) / v.lon_per_px),
                  y1 = px((double(v.top_lat) - lat1) / v.lat_per_px),
                  y2 = px((double(v.top_lat) - lat2) / v.lat_per_px);
    const int64_t l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
    *at_once = false;
    if (cursor_x < l || cursor_x > r || cursor_y < t || cursor_y > b)
        return double(std::llabs(b - (b - t) / 2 - cursor_y) + std::llabs(r - (r - l) / 2 - cursor_x));
    if (r == l || b == t) {
        *at_once = true;
        return 0.0;
    }
    // f is the share of the way from the first end, whichever side that end is on. From (90, 93)
    // to (110, 113) with the cursor at (100, 100), f = 10 / 20 = 0.5, the line is at row 103 and
    // the result is 3. The upright case has returned already, so r - l is not zero.
    const double f = double(std::llabs(cursor_x - x1)) / double(r - l);
    return std::fabs(double(y1) + f * double(y2 - y1) - double(cursor_y));
}

// The nearest distance over every piece of every shown line, of those
// meeting the view only (in_view) or of all.
double scan_nearest(const std::vector<scan_line> &lines, bool in_view) {
    const map_view &v = current_view;
    // Shape points count only in views narrower than 20 miles. From there up a line is the
    // straight piece between its two ends.
    const bool shapes = v.width_miles < 20.0f;
    // The same limit as the search's, so a view without a near line gives map_w + map_h here too,
    // and the two results can be compared directly.
    double best = double(map_w + map_h);
    for (const scan_line &l : lines) {
        // The negative layer must be tested first, because the layer is then used as an index into
        // the flags.
        if (l.layer < 0 || v.layer_flags[l.layer] != 'Y') continue;
        // A line is left out when its box lies wholly below, above, right or left of the view.
        // Longitude grows to the left, so a line is off to the right when even its west edge is
        // below right_lon. A box that just touches the edge counts as meeting the view.
        if (in_view &&
            (l.north < v.bottom_lat || l.south > v.top_lat || l.west < v.right_lon || l.east > v.left_lon))
            continue;
        std::vector<std::pair<int32_t, int32_t>> pts;
        if (shapes) pts = l.points;
        else pts = {l.points.front(), l.points.back()};
        for (size_t k = 1; k < pts.size(); ++k) {
            bool at_once = false;
            const double d = scan_piece(pts[k - 1].first, pts[k - 1].second, pts[k].first, pts[k].second, &at_once);
            // No later piece can come below zero, so the scan ends here.
            if (at_once) return 0.0;
            best = std::min(best, d);
        }
    }
    return best;
}

const char *const area_files[] = {"TIGER1.DBF", "TIGER2.DBF", "TIGER1.NDX", "TGRPARMS.DBF"};

struct area_run {
    fs::path old_cwd;
    std::string dir;
};

// Copies the files to a folder of its own and makes that the current directory, so a test may
// delete or replace them without touching the source. It returns nothing because the ASSERT macros
// need a void function. Calls must be paired with close_area(), which restores the directory.
void open_area(area_run &a, const std::string &src, const std::string &tag) {
    a.dir = dbf_temp_dir(tag);
    for (const char *n : area_files) fs::copy_file(src + "/" + n, a.dir + "/" + n);
    pc_start();
    m4register_hooks();
    start_graphics();
    mouse_present = 0;
    a.old_cwd = fs::current_path();
    fs::current_path(a.dir);
    const database_number t = d4openfile("TGRPARMS.DBF");
    ASSERT_GE(t, 0);
    ASSERT_TRUE(read_map_extent());
    // d4closefile() closes the selected database, so the parameter file is selected again before
    // it is closed.
    d4choose(t);
    (void)d4closefile();
    // map_w and map_h are read after start_graphics(), because the size of the map area depends on
    // the adapter.
    aspect = float(double(map_h) / double(map_w));
    plot_forget_run();
    open_street_files();
    // Segments cached by an earlier test belong to another folder and must not be replayed here.
    free_segment_cache();
    inset_mode = names_on = blocks_on = false;
    highlight_name[0] = '\0';
}

// The databases are closed and the old directory restored before the folder is removed, so that
// the process is not left standing in a deleted directory.
void close_area(area_run &a) {
    free_segment_cache();
    close_street_files();
    (void)d4closefiles();
    closegraph();
    fs::current_path(a.old_cwd);
    dbf_remove_dir(a.dir);
}

// Latitude comes before longitude. compute_view() has to run after the centre and width are set,
// since it derives the edges and the scale from them, and previous_view is copied last so that it
// holds the finished view.
void set_view(int32_t lat, int32_t lon, float miles) {
    current_view.centre_lat = lat;
    current_view.centre_lon = lon;
    current_view.width_miles = miles;
    std::memcpy(current_view.layer_flags, "YYYYYYYYYY", 10);
    compute_view();
    previous_view = current_view;
}

// How many cursors of the latest check_cursors() run had exactly the distance of the lines in the
// view.
int equal_cursors = 0;

void check_cursors(const std::vector<scan_line> &lines, int count, unsigned seed, const std::string &what) {
    equal_cursors = 0;
    // A fixed seed repeats the same cursors on each run, and the failure messages print the
    // position, so a failing one can be found again.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> xs(0, map_w), ys(0, map_h);
    for (int i = 0; i < count; ++i) {
        cursor_x = xs(rng);
        cursor_y = ys(rng);
        find_nearest_line();
        // The pass hands over every line meeting the view and may hand a
        // few more: its distance lies between the scan of all lines and
        // that of the lines meeting the view (equal to it when no line off
        // the view comes nearer, the usual case, counted below).
        const double in_view = scan_nearest(lines, true), all = scan_nearest(lines, false);
        const double d = nearest_distance;
        // The tolerance covers the difference between the search's float and the scan's double.
        ASSERT_LE(d, in_view + 1e-3) << what << " cursor " << cursor_x << "," << cursor_y;
        ASSERT_GE(d, all - 1e-3) << what << " cursor " << cursor_x << "," << cursor_y;
        if (std::fabs(d - in_view) < 1e-3) ++equal_cursors;
        // The record number and the distance must agree: a record is named exactly when the
        // distance fell below the starting limit.
        EXPECT_EQ(nearest_recno > 0, d < double(map_w + map_h)) << what;
    }
    // Nine in ten cursors must match the scan of the view itself: 180 of 200, or 45 of 50. Without
    // this the two bounds alone could pass while lying far apart.
    EXPECT_GE(equal_cursors, count * 9 / 10) << what;
}

TEST(NearestLine, RandomCursorsEqualTheScanOnThreeViews) {
    const std::string src = dbf_temp_dir("identsynth_src");
    int status = 0;
    dbf_run("cd '" + src + "' && PCL_SCREEN=script '" + binary_dir + "/tools/tigerconv' synth '" + src +
                "' >/dev/null 2>&1",
            &status);
    ASSERT_EQ(status, 0);
    {
        area_run a;
        open_area(a, src, "identsynth");
        const std::vector<scan_line> lines = scan_lines(a.dir);
        const map_extent_rec &x = map_extent;
        // The width in miles that covers the area from east to west, and below it the width whose
        // height covers it from south to north. With the fixture's Floyd numbers these are
        // 0.529574 * 55 = 29.1 and, on a 479 by 464 map, 28.61 / 0.969 = 29.5; the larger one plus
        // 5 percent gives 31 miles.
        const double w = double(x.map_west_lon - x.map_east_lon) / 1e6 * x.miles_per_lon_deg;
        const double h = x.area_height_miles / aspect;
        set_view(int32_t((int64_t(x.south_lat) + x.north_lat) / 2),
                 int32_t((int64_t(x.map_east_lon) + x.map_west_lon) / 2), float(std::max(w, h) * 1.05));
        check_cursors(lines, 200, 11, "whole synthetic area");
        close_area(a);
    }
    dbf_remove_dir(src);

    area_run a;
    open_area(a, source_dir + "/sample/map", "identfloyd");
    const std::vector<scan_line> lines = scan_lines(a.dir);
    set_view(36916000, 80369000, 1.0f);
    check_cursors(lines, 200, 12, "1-mile Floyd");
    // The same view again from the segment cache the map's pass leaves.
    free_segment_cache();
    (void)plot_map_layers(draw_map_segment, 0);
    // Without a filled cache the next check would search the files again and prove nothing about
    // the replay.
    ASSERT_TRUE(segment_cache_filled());
    check_cursors(lines, 50, 13, "1-mile Floyd from the cache");
    // No record was read, so the answers really came from the cached segments.
    EXPECT_EQ(nearest_records_read, 0u);
    // The cached segments were gathered for the 1-mile view, so they are dropped before the view
    // changes.
    free_segment_cache();
    // At 0.05 miles across 479 pixels, a point about 3.4 miles away is already 32768 pixels off,
    // so the ends of long lines test the range of the pixel arithmetic.
    set_view(36920500, 80335000, 0.05f);
    check_cursors(lines, 200, 14, "0.05-mile Floyd");
    close_area(a);
}

// ------------------------------------------------------------ overlays

TEST(NearestOverlay, EqualDistancesDeletedAndFarOverlays) {
    pixel_view();
    cursor_x = 100;
    cursor_y = 100;
    const std::string dir = dbf_temp_dir("identovr");
    dbf_fixture f;
    f.fields = {{"OBJNAME", 'C', 25}, {"OVRNUMBER", 'C', 8}, {"OBJTYPE", 'C', 7}, {"LONG", 'C', 9},
                {"LAT", 'C', 8}, {"OVRLABEL", 'C', 20}, {"KEYVAL", 'C', 50}, {"FREE_STAND", 'C', 1},
                {"NUM_POINTS", 'C', 6}};
    // Turns a pixel position into the longitude and latitude digits of the overlay file, using the
    // scale of pixel_view(): (110, 100) becomes "999890" and "999900".
    auto at = [](int32_t x, int32_t y) {
        return std::vector<std::string>{std::to_string(1000000 - x), std::to_string(1000000 - y)};
    };
    auto add = [&](int32_t x, int32_t y, bool deleted = false) {
        const auto p = at(x, y);
        f.add({"FACILITY", "00000001", "POINT", p[0], p[1], "", "", "N", "000001"}, deleted);
    };
    add(100 + 65536, 100);          // 1: far; 16 bits would put it on the cursor
    add(110, 100);                  // 2: 10 away
    add(103, 103, true);            // 3: nearer, but deleted
    add(100, 110);                  // 4: 10 away too
    add(100 + 40000, 100 + 40000);  // 5: 80,000 away
    ASSERT_TRUE(f.write(dir + "/OVERLAYS.DBF"));
    overlays_db = d4openfile((dir + "/OVERLAYS.DBF").c_str());
    ASSERT_GE(overlays_db, 0);
    // Records 2 and 4 are equally far, so the first one stays. Record 3 is nearer but deleted, and
    // record 1 would win if its position were cut to 16 bits.
    EXPECT_EQ(find_nearest_overlay(), 2);
    // With the cursor moved onto record 1 it is found, so it lost before by its distance and not
    // because its position is unusable.
    cursor_x = 100 + 65536;
    EXPECT_EQ(find_nearest_overlay(), 1);
    // Every overlay is now some 30,000 pixels or more away in both directions, and the result 0
    // stands for none.
    cursor_x = -30000;
    cursor_y = -30000;
    EXPECT_EQ(find_nearest_overlay(), 0);
    d4choose(overlays_db);
    (void)d4closefile();
    overlays_db = -1;
    dbf_remove_dir(dir);
    closegraph();
}

}  // namespace

namespace {

// ------------------------------------------------------------ I M

TEST(IdentifyMapFeature, AddressRuleTable) {
    // The four inputs are the from and to numbers of the left side and then of the right. The
    // result runs from the lowest to the highest of the sides that are filled: 101-199 on the left
    // and 100-198 on the right give 100 to 199.
    struct row {
        const char *frl, *tol, *frr, *tor;
        bool shown;
        const char *first, *last;
    };
    const row rows[] = {
        {"      100", "      198", "      101", "      199", true, "      100", "      199"},
        {"         ", "         ", "      101", "      199", true, "      101", "      199"},
        {"      101", "      199", "      100", "      198", true, "      100", "      199"},
        {"      100", "      198", "         ", "         ", true, "      100", "      198"},
        {"         ", "         ", "         ", "         ", false, "", ""},
        // Blank is told by the last character only.
        {"      10 ", "      198", "         ", "         ", false, "", ""},
        {"     LO01", "     LO99", "     LO02", "     LO98", true, "     LO01", "     LO99"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.frl) + "|" + r.frr);
        // Nine characters and a terminator. The starting "x" matches no expected value, so a
        // buffer left unwritten fails the comparison.
        char first[10] = "x", last[10] = "x";
        EXPECT_EQ(address_range(r.frl, r.tol, r.frr, r.tor, first, last), r.shown);
        if (r.shown) {
            EXPECT_STREQ(first, r.first);
            EXPECT_STREQ(last, r.last);
        }
    }
}

// Colours found in panel rows y .. y + 7 (panel coordinates).
std::vector<unsigned> row_colours(int32_t y) {
    // getpixel() works in viewport coordinates, so the whole screen is selected before the panel's
    // absolute positions are used. The result is sorted, without black and without repeats, so
    // that it can be compared with a fixed list.
    m4whole_viewport();
    std::vector<unsigned> found;
    const int32_t top = m4panel_top();
    for (int32_t r = y; r < y + 8; ++r)
        for (int32_t x = map_w + 4; x <= getmaxx() - 4; ++x) {
            const unsigned c = getpixel(x, top + r);
            if (c != 0 && std::find(found.begin(), found.end(), c) == found.end()) found.push_back(c);
        }
    std::sort(found.begin(), found.end());
    return found;
}

// Kept apart from area_files because the command opens these itself, and the tests remove or
// replace them.
const char *const panel_files[] = {"TIGER1X.DBF", "FEATURES.DBF", "FEATURES.NDX"};

// The first line of the sample with a street name and an address range:
// its record, its straight midpoint.
struct sample_line {
    // Record 0 means that no line qualified.
    int32_t recno = 0, lon = 0, lat = 0;
};
sample_line addressed_line(const std::string &dir) {
    const plain_dbf t1 = plain_read(dir + "/TIGER1.DBF"), tx = plain_read(dir + "/TIGER1X.DBF");
    for (int32_t n = 1; n <= t1.count; ++n) {
        const char *r = t1.rec(n);
        // A line without a TIGER2 number has no shape points, so it is straight and the midpoint
        // of its ends lies on it. That is what lets the tests put the cursor on this very line.
        if (r[T1_CFCC] != 'A' || r[T1_FEAT_NAME] == ' ' || r[T1_TIGER2_NO + 7] != ' ') continue;
        const int32_t x = c4atol(r + T1_TIGER1X_NO, 8);
        if (x < 1 || x > tx.count) continue;
        const char *a = tx.rec(x);
        // Both from numbers are tested at their ninth character, the one that the address rule
        // uses to tell a blank.
        if (a[7 + 8] == ' ' || a[29 + 8] == ' ') continue;
        sample_line l;
        l.recno = n;
        l.lon = int32_t((int64_t(c4atol(r + T1_FRLONG, 9)) + c4atol(r + T1_TOLONG, 9)) / 2);
        l.lat = int32_t((int64_t(c4atol(r + T1_FRLAT, 8)) + c4atol(r + T1_TOLAT, 8)) / 2);
        return l;
    }
    return {};
}

void fill_cache(void) {
    free_segment_cache();
    // A result of 10 means that all ten layers were drawn and the pass was not cut short, so the
    // cache is complete. The screen is cleared afterwards because the tests look for pixels that
    // the command itself draws.
    ASSERT_EQ(plot_map_layers(draw_map_segment, 0), 10);
    ASSERT_TRUE(segment_cache_filled());
    cleardevice();
}

TEST(IdentifyMapFeature, PanelRowsAndAMissingFeaturesFile) {
    area_run a;
    open_area(a, source_dir + "/sample/map", "identpanel");
    for (const char *n : panel_files) fs::copy_file(source_dir + "/sample/map/" + n, a.dir + "/" + n);
    const sample_line l = addressed_line(a.dir);
    ASSERT_GT(l.recno, 0);
    set_view(l.lat, l.lon, 0.05f);
    cursor_x = map_w / 2;
    cursor_y = map_h / 2;
    // The search replays the cache (a pass from the files would take the
    // queued keys as its Esc test).
    fill_cache();
    redraw = false;
    // The key is queued before the call because the command waits for one while its panel is
    // shown; without it the test would hang. The poll further down checks that exactly this key
    // was used up.
    pc_key_push(0x1C0D);
    EXPECT_EQ(identify_map_feature(), 0);
    EXPECT_EQ(nearest_recno, l.recno);
    EXPECT_FALSE(redraw);
    EXPECT_FALSE(pc_key_poll());
    const std::vector<unsigned> label_value = {10, 11};
    EXPECT_EQ(row_colours(1), label_value);    // "Street:" and the name
    // This row is blank for a name of up to 18 characters, so no colour at all is accepted as well
    // as one.
    EXPECT_LE(row_colours(13).size(), 1u);      // the name's characters 19-40
    EXPECT_EQ(row_colours(25), label_value);   // "Feature Code:" and the CFCC
    EXPECT_EQ(row_colours(37), std::vector<unsigned>{10});   // the class name
    EXPECT_EQ(row_colours(61), label_value);   // "Address:" first "to"
    EXPECT_EQ(row_colours(73), std::vector<unsigned>{10});
    EXPECT_EQ(row_colours(97), label_value);
    EXPECT_EQ(row_colours(109), label_value);
    EXPECT_EQ(row_colours(133), std::vector<unsigned>{14});
    // Only the panel below the inset was written.
    m4whole_viewport();
    // Every seventh pixel in each direction is sampled. The map area is black beforehand because
    // fill_cache() cleared the screen.
    for (int32_t x = 0; x < map_w; x += 7)
        for (int32_t y = 15; y < map_h + 15; y += 7) ASSERT_EQ(getpixel(x, y), 0u);
    // The street files are as they were, TIGER1.DBF selected; the
    // command's files are closed.
    EXPECT_EQ(d4choose(tiger1_db), tiger1_db);
    // A negative number means that no open database has that name.
    EXPECT_LT(d4named((a.dir + "/FEATURES.DBF").c_str()), 0);
    EXPECT_LT(d4named((a.dir + "/TIGER1X.DBF").c_str()), 0);

    // Without FEATURES.DBF: no class name, the rest as before, TIGER1.DBF
    // open and selected, and one repaint asked for (the report cleared the
    // screen); the pass after it draws the map.
    fs::remove(a.dir + "/FEATURES.DBF");
    // Compared after the command to show that the failed open left no extra database behind.
    const database_number open_before = newest_database;
    // This also clears the first panel from the screen, so the missing class name is not hidden by
    // the earlier text in that row.
    fill_cache();
    pc_key_push(0x1C0D);   // the report's key
    pc_key_push(0x1C0D);   // the panel's key
    EXPECT_EQ(identify_map_feature(), 0);
    EXPECT_TRUE(redraw);
    EXPECT_TRUE(row_colours(37).empty());
    EXPECT_EQ(row_colours(61), label_value);
    EXPECT_EQ(newest_database, open_before);
    EXPECT_TRUE(d4is_open(tiger1_db));
    EXPECT_TRUE(d4is_open(tiger2_db));
    EXPECT_EQ(d4choose(tiger1_db), tiger1_db);
    // Dropping the cache makes the pass read the street files again, which shows that they still
    // work after the failed open.
    free_segment_cache();
    EXPECT_EQ(plot_map_layers(draw_map_segment, 0), 10);
    cleardevice();

    // A TIGER1X.DBF of short records gives no address block.
    redraw = false;
    // The class file is put back, so the address file is the one thing wrong in this part.
    fs::copy_file(source_dir + "/sample/map/FEATURES.DBF", a.dir + "/FEATURES.DBF");
    dbf_fixture shortx;
    // A record is 1 + 10 + 20 = 31 bytes with its deletion mark, too short to reach the right-hand
    // numbers, which start at byte 29 and run past that end.
    shortx.fields = {{"TLID", 'C', 10}, {"FRADDL", 'C', 20}};
    for (int i = 0; i < 20000; ++i) shortx.add({"1", "      100"});
    ASSERT_TRUE(shortx.write(a.dir + "/TIGER1X.DBF"));
    cleardevice();
    pc_key_push(0x1C0D);
    EXPECT_EQ(identify_map_feature(), 0);
    EXPECT_FALSE(redraw);
    EXPECT_EQ(row_colours(37), std::vector<unsigned>{10});
    EXPECT_TRUE(row_colours(61).empty());
    EXPECT_TRUE(row_colours(97).empty());
    close_area(a);
}

TEST(IdentifyMapFeature, TigerXNumberOutsideTheFileGivesNoAddressBlock) {
    const sample_line l = addressed_line(source_dir + "/sample/map");
    ASSERT_GT(l.recno, 0);
    const plain_dbf tx = plain_read(source_dir + "/sample/map/TIGER1X.DBF");
    // One past the last record, a negative number, zero and a text that is no number: none of them
    // names a record of TIGER1X.DBF.
    for (const std::string &number : {std::to_string(tx.count + 1), std::string("-1"), std::string("0"),
                                     std::string("X")}) {
        SCOPED_TRACE(number);
        const std::string src = dbf_temp_dir("identxno_src");
        for (const char *n : area_files) fs::copy_file(source_dir + "/sample/map/" + n, src + "/" + n);
        std::string t1 = dbf_slurp(src + "/TIGER1.DBF");
        const plain_dbf t = plain_read(src + "/TIGER1.DBF");
        // The number is set against the right edge of the eight-character field, so "-1" follows
        // six blanks. The field keeps its width, and the records after it stay where they were.
        const std::string field = std::string(8 - number.size(), ' ') + number;
        t1.replace(size_t(t.header + int64_t(l.recno - 1) * t.length + T1_TIGER1X_NO), 8, field);
        dbf_spit(src + "/TIGER1.DBF", t1);
        area_run a;
        // open_area() works on its own copy, so the patched source folder can be removed straight
        // away.
        open_area(a, src, "identxno");
        dbf_remove_dir(src);
        for (const char *n : panel_files) fs::copy_file(source_dir + "/sample/map/" + n, a.dir + "/" + n);
        set_view(l.lat, l.lon, 0.05f);
        cursor_x = map_w / 2;
        cursor_y = map_h / 2;
        fill_cache();
        redraw = false;
        pc_key_push(0x1C0D);
        EXPECT_EQ(identify_map_feature(), 0);
        EXPECT_EQ(nearest_recno, l.recno);
        // A bad number is passed over quietly: no report was shown, so no repaint is asked for,
        // and the class name still appears.
        EXPECT_FALSE(redraw);
        EXPECT_EQ(row_colours(37), std::vector<unsigned>{10});
        EXPECT_TRUE(row_colours(61).empty());
        EXPECT_TRUE(row_colours(97).empty());
        close_area(a);
    }
}

TEST(IdentifyMapFeature, NoLineGivesEmptyLabels) {
    area_run a;
    open_area(a, source_dir + "/sample/map", "identnone");
    set_view(36916000, 80369000, 1.0f);
    // The flags are blanked after set_view(), which turns all ten on. With no layer shown, the
    // search has no line to measure.
    std::memcpy(current_view.layer_flags, "          ", 10);
    previous_view = current_view;
    cleardevice();
    pc_key_push(0x1C0D);
    EXPECT_EQ(identify_map_feature(), 0);
    EXPECT_EQ(nearest_recno, 0);
    EXPECT_EQ(row_colours(1), std::vector<unsigned>{11});   // "Feature:" only
    EXPECT_TRUE(row_colours(61).empty());
    EXPECT_TRUE(row_colours(120).empty());
    EXPECT_EQ(d4choose(tiger1_db), tiger1_db);
    close_area(a);
}

}  // namespace

// ------------------------------------------------------------ I O

namespace {

std::string sample_copy(const std::string &tag) {
    const std::string dir = dbf_temp_dir(tag);
    dbf_run("cp -r '" + source_dir + "/sample/map/.' '" + dir + "'");
    return dir;
}

// Replaces the first occurrence of from (same length) in a file.
void patch(const std::string &path, const std::string &from, const std::string &to) {
    // Only the first match changes, and both texts must have the same length so that the fixed
    // offsets of the DBF still hold. A failed check returns before the file is written.
    std::string b = dbf_slurp(path);
    const size_t at = b.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    ASSERT_EQ(from.size(), to.size());
    b.replace(at, from.size(), to);
    dbf_spit(path, b);
}

// I O in a child on the folder with the cursor on overlay `record`'s
// position; the text screens at the first three key waits are kept.  The
// child's exit code: 0 graphics back and every check passed, 2 graphics not
// back, 3 a file left open or closed wrongly.
struct io_run {
    int exit_code = -1;
    std::string shown;
};

io_run run_identify_overlay(const std::string &dir, int32_t record, bool facility_open_before) {
    std::string script;
    // Each of the three waits saves the text screen and then presses Esc, which moves the command
    // on to its next screen or ends it.
    for (int k = 1; k <= 3; ++k) script += "text " + dir + "/shown" + std::to_string(k) + ".txt\nkey Esc\n";
    const script_result r = run_script(
        [&]() -> int {
            pc_start();
            m4register_hooks();
            m4fixture_view(1.0f);
            // Exit codes 10 to 12 mean that the preparation failed, which keeps such a failure
            // apart from one of the command's own checks.
            if (m4open_on_path("OBJECTS.DBF", -10, nullptr) < 0) return 10;
            (void)overlay_objects("LOAD");
            overlays_db = d4openfile("OVERLAYS.DBF");
            if (overlays_db < 0) return 11;
            // d4buffer() gives the buffer of the selected database, so the overlays are selected
            // first.
            d4choose(overlays_db);
            overlays_buffer = d4buffer();
            if (d4fetch(record) != 0) return 12;
            overlay_fields ov{};
            overlay_read(&ov);
            int32_t lon = 0, lat = 0;
            (void)overlay_coordinate(ov.lon, 9, &lon);
            (void)overlay_coordinate(ov.lat, 8, &lat);
            // With the view centred on the overlay and the cursor in the middle of the map, this
            // overlay is the nearest one that the command can find.
            current_view.centre_lon = lon;
            current_view.centre_lat = lat;
            compute_view();
            previous_view = current_view;
            cursor_x = map_w / 2;
            cursor_y = map_h / 2;
            database_number facility = -1;
            if (facility_open_before) facility = d4openfile("FACILITY.DBF");
            // Taken after the optional open of FACILITY.DBF, so an equal value afterwards means
            // that the command closed what it had opened itself.
            const database_number newest = newest_database;
            (void)identify_overlay();
            if (getgraphmode() < 0) return 2;
            if (newest_database != newest || !d4is_open(overlays_db)) return 3;
            if (facility_open_before && !d4is_open(facility)) return 3;
            return 0;
        },
        script, dir, 60);
    io_run out;
    out.exit_code = r.exit_code;
    for (int k = 1; k <= 3; ++k) {
        const std::string name = dir + "/shown" + std::to_string(k) + ".txt";
        out.shown += dbf_slurp(name) + "\n----\n";
        // The rows share one folder, so a screen left from this run could otherwise be taken for
        // one of the next.
        fs::remove(name);
    }
    return out;
}

// The rows run in order on one folder and their patches add up. The fourth row looks for the text
// that the third one wrote, and the fifth relies on the KEYVAL still being one that matches
// nothing, so that the lookup by MAP__ID fails as well. Moving a row changes what the later ones
// test.
TEST(IdentifyOverlay, KeyvalMapIdNoneFreeStandingAndFailedOpens) {
    const std::string dir = sample_copy("identio");
    const std::string facility = dir + "/FACILITY.DBF", overlays = dir + "/OVERLAYS.DBF";
    struct row {
        const char *what;
        int32_t record;
        bool open_before;
        struct change {
            std::string file, from, to;
        };
        std::vector<change> patches;
        const char *expect;
        // A null pointer means that there is no text to check for absence.
        const char *absent;
    };
    const std::vector<row> rows = {
        {"by KEYVAL", 1, false, {}, "BLUE RIDGE FEED AND SUPPLY", "NO RECORDS FOUND"},
        {"a FACILITY.DBF open before stays open", 1, true, {}, "BLUE RIDGE FEED AND SUPPLY", nullptr},
        {"a stale KEYVAL naming another facility: by MAP__ID", 1, false,
         {{overlays, "BLUE RIDGE00001", "LITTLE RIV00002"}}, "BLUE RIDGE FEED AND SUPPLY", "LITTLE RIVER"},
        {"a KEYVAL not found: by MAP__ID", 1, false, {{overlays, "LITTLE RIV00002", "ZZZZZZZZZZ00001"}},
         "BLUE RIDGE FEED AND SUPPLY", "NO RECORDS FOUND"},
        {"no record of that MAP__ID: none, never the first record", 1, false,
         {{facility, "00000001", "00000099"}}, "NO RECORDS FOUND", "BLUE RIDGE FEED"},
        {"free-standing: the overlay record", 6, false, {}, "FLOYD VOL FIRE DEPT", "NO RECORDS FOUND"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        for (const auto &p : r.patches) patch(p.file, p.from, p.to);
        const io_run o = run_identify_overlay(dir, r.record, r.open_before);
        EXPECT_EQ(o.exit_code, 0);
        EXPECT_NE(o.shown.find(r.expect), std::string::npos) << o.shown;
        if (r.absent) {
            EXPECT_EQ(o.shown.find(r.absent), std::string::npos) << o.shown;
        }
    }
    // The data file or its index cannot be opened: the pop-up, graphics back.
    fs::rename(dir + "/FAC_I2.NDX", dir + "/FAC_I2.OLD");
    // Only the index is missing here, so FACILITY.DBF itself opens and the pop-up must name the
    // index.
    io_run o = run_identify_overlay(dir, 2, false);
    EXPECT_EQ(o.exit_code, 0);
    EXPECT_NE(o.shown.find("CANNOT OPEN FILE FAC_I2.NDX"), std::string::npos) << o.shown;
    // The index is still missing as well, yet the pop-up must now name the data file.
    fs::rename(facility, dir + "/FACILITY.OLD");
    o = run_identify_overlay(dir, 2, false);
    EXPECT_EQ(o.exit_code, 0);
    EXPECT_NE(o.shown.find("CANNOT OPEN FILE FACILITY.DBF"), std::string::npos) << o.shown;
    dbf_remove_dir(dir);
}

}  // namespace
