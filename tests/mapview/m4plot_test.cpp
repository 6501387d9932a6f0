// The plot pass against an oracle: a plain scan of TIGER1.DBF and TIGER2.DBF
// (read from their bytes, not through the library) gives every line's
// extent; a recording segment routine must receive every shown line whose
// extent meets the view, while the records fetched stay within the
// look-back and the view's own lines.  Also the street files' checks, the
// shape-point width rule, Esc, and the segment cache's replay and re-reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "datafile/c4date.h"
#include "datafile/d4file.h"
#include "datafile/d4record.h"
#include "mapview/m4lines.h"
#include "mapview/m4mouse.h"
#include "mapview/m4plot.h"
#include "mapview/m4start.h"
#include "mapview/m4state.h"
#include "mapview/m4view.h"
#include "platform/pcfile.h"
#include "platform/pcgraph.h"
#include "platform/pckey.h"
#include "platform/pcmemory.h"
#include "platform/pcscreen.h"
#include "tests/common/dbf_fixture.h"
#include "tests/common/script_run.h"

namespace {

namespace fs = std::filesystem;

const std::string source_dir = HAZ_SOURCE_DIR;
const std::string binary_dir = HAZ_BINARY_DIR;
const char *const street_files[] = {"TIGER1.DBF", "TIGER2.DBF", "TIGER1.NDX", "TGRPARMS.DBF"};

// ------------------------------------------------------------- the oracle

struct plain_dbf {
    std::string bytes;
    int32_t count = 0;
    int header = 0, length = 0;
    const char *rec(int32_t n) const { return bytes.data() + header + int64_t(n - 1) * length; }
};

plain_dbf plain_read(const std::string &path) {
    plain_dbf d;
    d.bytes = dbf_slurp(path);
    if (d.bytes.size() < 32) return d;
    const auto *b = reinterpret_cast<const uint8_t *>(d.bytes.data());
    d.header = b[8] | (b[9] << 8);
    d.length = b[10] | (b[11] << 8);
    const int64_t room = int64_t(d.bytes.size()) - d.header;
    d.count = d.length > 0 ? int32_t(std::max<int64_t>(0, room) / d.length) : 0;
    return d;
}

int32_t num(const char *p, int width) { return c4atol(p, width); }

struct oracle_line {
    int32_t recno;
    int layer, band;
    int32_t south, north, east, west;   // extent (longitude positive west)
    int32_t shape_records;
};

// Every line of the folder's TIGER1.DBF with its extent through its shape
// points.
std::vector<oracle_line> oracle_scan(const std::string &dir) {
    const plain_dbf t1 = plain_read(dir + "/TIGER1.DBF");
    const plain_dbf t2 = plain_read(dir + "/TIGER2.DBF");
    std::vector<oracle_line> lines;
    for (int32_t n = 1; n <= t1.count; ++n) {
        const char *r = t1.rec(n);
        oracle_line l{};
        l.recno = n;
        l.layer = num(r + T1_LAYER, 2);
        l.band = uint8_t(r[T1_BAND]);
        l.south = num(r + T1_SORT_LAT, 8);
        l.north = num(r + T1_MAXLAT_KEY + 1, 8);
        const int32_t a = num(r + T1_FRLONG, 9), b = num(r + T1_TOLONG, 9);
        l.east = std::min(a, b);
        l.west = std::max(a, b);
        if (std::string(r + T1_TIGER2_NO, 8) != "        ") {
            for (int32_t k = num(r + T1_TIGER2_NO, 8); k >= 1 && k <= t2.count; ++k) {
                const char *s = t2.rec(k);
                if (std::memcmp(s + T2_TLID, r + T1_TLID, 10) != 0) break;
                ++l.shape_records;
                for (int p = 0; p < 10; ++p) {
                    if (std::memcmp(s + T2_LAT1 + 17 * p, "00000000", 8) == 0) break;
                    const int32_t lon = num(s + T2_LONG1 + 17 * p, 9);
                    l.east = std::min(l.east, lon);
                    l.west = std::max(l.west, lon);
                }
            }
        }
        lines.push_back(l);
    }
    return lines;
}

bool meets(const oracle_line &l, const map_view &v) {
    return l.north >= v.bottom_lat && l.south <= v.top_lat && l.west >= v.right_lon &&
           l.east <= v.left_lon;
}

// ------------------------------------------------------------- the area

struct area_state {
    fs::path old_cwd;
    std::string dir;
};
area_state area;

// A scratch folder with the street files of src.
std::string copy_area(const std::string &src, const std::string &tag) {
    const std::string dir = dbf_temp_dir(tag);
    for (const char *n : street_files) fs::copy_file(src + "/" + n, dir + "/" + n);
    return dir;
}

// The street files of dir opened as the program opens them, graphics on,
// every layer shown.
void open_area(const std::string &dir) {
    pc_start();
    start_graphics();
    mouse_present = 0;
    area.old_cwd = fs::current_path();
    area.dir = dir;
    fs::current_path(dir);
    const database_number t = d4openfile("TGRPARMS.DBF");
    ASSERT_GE(t, 0);
    ASSERT_TRUE(read_map_extent());
    d4choose(t);
    (void)d4closefile();
    aspect = float(double(map_h) / double(map_w));
    plot_forget_run();
    open_street_files();
    free_segment_cache();
    inset_mode = names_on = blocks_on = false;
    highlight_name[0] = '\0';
    std::memcpy(current_view.layer_flags, "YYYYYYYYYY", 10);
}

void close_area(void) {
    free_segment_cache();
    close_street_files();
    (void)d4closefiles();
    closegraph();
    pc_memory_set_limit(-1);
    pc_key_clear();
    fs::current_path(area.old_cwd);
    dbf_remove_dir(area.dir);
}

void set_view(int32_t lat, int32_t lon, float miles, const char *flags = "YYYYYYYYYY") {
    current_view.centre_lat = lat;
    current_view.centre_lon = lon;
    current_view.width_miles = miles;
    std::memcpy(current_view.layer_flags, flags, 10);
    compute_view();
    previous_view = current_view;
}

// A view whose bottom edge is exactly bottom.
void set_view_bottom(int32_t bottom, int32_t lon, float miles, const char *flags) {
    set_view(bottom, lon, miles, flags);
    set_view(bottom + current_view.lat_span / 2, lon, miles, flags);
    ASSERT_EQ(current_view.bottom_lat, bottom);
}

// The whole area in view, as high as the area at least.
void set_whole_view(const char *flags = "YYYYYYYYYY") {
    const map_extent_rec &x = map_extent;
    const double w = double(x.map_west_lon - x.map_east_lon) / 1e6 * x.miles_per_lon_deg;
    const double h = x.area_height_miles / aspect;
    set_view(int32_t((int64_t(x.south_lat) + x.north_lat) / 2),
             int32_t((int64_t(x.map_east_lon) + x.map_west_lon) / 2), float(std::max(w, h) * 1.05),
             flags);
}

// ------------------------------------------------------------- recording

std::vector<int32_t> pieces_of;   // pieces handed over, by record number
int32_t hidden_pieces = 0;

int16_t record_piece(void) {
    const int32_t n = line_segment.recno;
    if (n >= 0 && n < int32_t(pieces_of.size())) ++pieces_of[size_t(n)];
    const int l = line_segment.layer;
    if (l < 0 || l > 9 || current_view.layer_flags[l] != 'Y') ++hidden_pieces;
    return 1;
}

// Runs one reading pass with the recording routine and checks it against
// the oracle: every shown line meeting the view handed over, nothing of a
// hidden layer, and no more records fetched than the view's lines of each
// band, its look-back and the few the seek and the stop rule touch.
void check_pass(const std::vector<oracle_line> &lines, const std::string &what) {
    SCOPED_TRACE(what);
    pieces_of.assign(lines.size() + 2, 0);
    hidden_pieces = 0;
    free_segment_cache();
    const uint32_t before = plot_tiger1_records;
    ASSERT_EQ(plot_map_layers(record_piece, 0), 10);
    const uint32_t fetched = plot_tiger1_records - before;
    const map_view &v = current_view;

    int32_t missing = 0, first_missing = 0;
    for (const oracle_line &l : lines) {
        if (l.layer < 0 || l.layer > 9 || v.layer_flags[l.layer] != 'Y' || !meets(l, v)) continue;
        if (pieces_of[size_t(l.recno)] == 0) {
            if (missing++ == 0) first_missing = l.recno;
        }
    }
    EXPECT_EQ(missing, 0) << "first missing line: record " << first_missing;
    EXPECT_EQ(hidden_pieces, 0);

    const map_extent_rec &x = map_extent;
    const bool whole = x.band_from == x.first_band && x.band_to == x.last_band &&
                       v.height_miles >= x.area_height_miles;
    int64_t bound = 0;
    for (int layer = 0; layer <= 9; ++layer) {
        if (v.layer_flags[layer] != 'Y') continue;
        if (whole) {
            bound += 2;
            for (const oracle_line &l : lines) bound += l.layer == layer;
            continue;
        }
        for (int b = x.band_from; b <= x.band_to; ++b) {
            bound += plot_look_back(layer, b) + 3;
            for (const oracle_line &l : lines)
                bound += l.layer == layer && l.band == b && l.south >= v.bottom_lat && l.south <= v.top_lat;
        }
    }
    EXPECT_LE(int64_t(fetched), bound);
}

// The views of a random walk over the area: centres anywhere in it, widths
// from a few hundred yards to beyond the shape-point limit, random layers.
void check_random_views(const std::vector<oracle_line> &lines, int count, unsigned seed) {
    std::mt19937 rng(seed);
    const map_extent_rec &x = map_extent;
    for (int i = 0; i < count; ++i) {
        std::uniform_int_distribution<int32_t> lat(x.south_lat, x.north_lat), lon(x.map_east_lon, x.map_west_lon);
        std::uniform_real_distribution<float> miles(0.2f, 25.0f);
        std::bernoulli_distribution shown(0.7);
        char flags[11];
        for (int k = 0; k < 10; ++k) flags[k] = shown(rng) ? 'Y' : ' ';
        flags[10] = '\0';
        set_view(lat(rng), lon(rng), miles(rng), flags);
        check_pass(lines, "random view " + std::to_string(i));
    }
}

// ------------------------------------------------------------- the oracle tests

TEST(PlotPass, FloydWholeAreaRandomViewsAndBandEnds) {
    const std::string dir = copy_area(source_dir + "/sample/map", "plotfloyd");
    const std::vector<oracle_line> lines = oracle_scan(dir);
    ASSERT_GT(lines.size(), 10000u);
    open_area(dir);

    set_whole_view();
    check_pass(lines, "whole area");
    set_whole_view("   Y  Y  Y");
    check_pass(lines, "whole area, three layers");

    check_random_views(lines, 40, 13);

    // Bottom edges just north of the last line of each layer and band: the
    // seek lands past the band, and the band's lines that reach north are
    // still drawn.
    const map_extent_rec &x = map_extent;
    int groups = 0;
    for (int layer = 0; layer <= 9; ++layer)
        for (int b = x.first_band; b <= x.last_band; ++b) {
            int32_t top_south = INT32_MIN, top_north = INT32_MIN;
            for (const oracle_line &l : lines)
                if (l.layer == layer && l.band == b)
                    top_south = std::max(top_south, l.south), top_north = std::max(top_north, l.north);
            if (top_south == INT32_MIN || top_north <= top_south) continue;
            char flags[11] = "          ";
            flags[layer] = 'Y';
            const int32_t lon = x.map_east_lon + (b - x.first_band) * x.band_width + x.band_width / 2;
            set_view_bottom(top_south + 1, lon, 3.0f, flags);
            check_pass(lines, "north end of layer " + std::to_string(layer) + " band " + std::to_string(b));
            ++groups;
        }
    EXPECT_GT(groups, 20);
    close_area();
}

TEST(PlotPass, CrowdedBandWithOneRoadStretchedPastTheOthers) {
    const std::string src = dbf_temp_dir("plotsynth_src");
    int status = 0;
    dbf_run("cd '" + src + "' && PCL_SCREEN=script '" + binary_dir + "/tools/tigerconv' synth '" + src +
                "' >/dev/null 2>&1",
            &status);
    ASSERT_EQ(status, 0);
    const std::string dir = copy_area(src, "plotsynth");
    dbf_remove_dir(src);

    // Stretch the southernmost of the 60 stacked local roads north past the
    // other 59: its end point and MAXLAT_KEY move, its place in the file
    // (by SORT_LAT) does not.
    const std::string path = dir + "/TIGER1.DBF";
    plain_dbf t1 = plain_read(path);
    int32_t first_road = 0, last_south = 0;
    for (int32_t n = 1; n <= t1.count; ++n) {
        const char *r = t1.rec(n);
        if (std::string(r + T1_FEAT_NAME, 13) == "LOCAL ROAD 1 ") first_road = n;
        if (std::string(r + T1_FEAT_NAME, 14) == "LOCAL ROAD 60 ") last_south = num(r + T1_SORT_LAT, 8);
    }
    ASSERT_GT(first_road, 0);
    ASSERT_GT(last_south, 0);
    const int32_t north = last_south + 5000;
    std::string lat8 = std::to_string(north);
    lat8.insert(0, 8 - std::min<size_t>(8, lat8.size()), '0');
    const size_t at = size_t(t1.header) + size_t(first_road - 1) * size_t(t1.length);
    std::memcpy(&t1.bytes[at + T1_TOLAT], lat8.data(), 8);
    std::memcpy(&t1.bytes[at + T1_MAXLAT_KEY + 1], lat8.data(), 8);
    dbf_spit(path, t1.bytes);

    const std::vector<oracle_line> lines = oracle_scan(dir);
    open_area(dir);
    const oracle_line &road = lines[size_t(first_road - 1)];
    EXPECT_GT(plot_look_back(4, road.band), PLOT_MIN_LOOK_BACK);

    // Views whose bottom edge lies above the 60th road, in the road's band
    // and layer alone and with every layer; the stretched road reaches in.
    for (int32_t bottom : {last_south + 1, last_south + 2000, north}) {
        for (const char *flags : {"    Y     ", "YYYYYYYYYY"}) {
            set_view_bottom(bottom, (road.east + road.west) / 2, 0.5f, flags);
            check_pass(lines, "bottom " + std::to_string(bottom));
            EXPECT_GT(pieces_of[size_t(first_road)], 0);
        }
    }
    set_whole_view();
    check_pass(lines, "synthetic whole area");
    check_random_views(lines, 40, 7);
    close_area();
}

TEST(PlotPass, LargeAreaRandomViews) {
    const std::string large = binary_dir + "/large_area";
    if (!fs::exists(large + "/TIGER1.DBF")) GTEST_SKIP() << "the large area is not built (target large_area)";
    const std::string dir = copy_area(large, "plotlarge");
    const std::vector<oracle_line> lines = oracle_scan(dir);
    open_area(dir);
    check_random_views(lines, 25, 29);
    set_whole_view();
    check_pass(lines, "large whole area");
    close_area();
}

// ------------------------------------------------------------- pass rules

TEST(PlotPass, ShapePointsOnlyBelowTwentyMiles) {
    const std::string dir = copy_area(source_dir + "/sample/map", "plotshape");
    const std::vector<oracle_line> lines = oracle_scan(dir);
    open_area(dir);
    const int32_t lat = 36916000, lon = 80369000;

    set_view(lat, lon, 20.0f);
    pieces_of.assign(lines.size() + 2, 0);
    uint32_t before = plot_tiger2_records;
    ASSERT_EQ(plot_map_layers(record_piece, 0), 10);
    EXPECT_EQ(plot_tiger2_records, before);
    EXPECT_EQ(*std::max_element(pieces_of.begin(), pieces_of.end()), 1);

    set_view(lat, lon, 19.99f);
    pieces_of.assign(lines.size() + 2, 0);
    before = plot_tiger2_records;
    ASSERT_EQ(plot_map_layers(record_piece, 0), 10);
    EXPECT_GT(plot_tiger2_records, before);
    // A curved line is handed over piece by piece.
    int32_t curved = 0;
    for (const oracle_line &l : lines)
        if (l.shape_records > 0 && meets(l, current_view) && pieces_of[size_t(l.recno)] > 1) ++curved;
    EXPECT_GT(curved, 100);
    close_area();
}

TEST(PlotPass, QueuedEscEndsThePassAndLeavesNoCache) {
    const std::string dir = copy_area(source_dir + "/sample/map", "plotesc");
    open_area(dir);
    set_view(36916000, 80369000, 10.0f);
    uint16_t esc = 0;
    ASSERT_TRUE(pc_key_by_name("Esc", &esc));
    pc_key_push(esc);
    EXPECT_EQ(plot_map_layers(draw_map_segment, 1), 12);
    EXPECT_EQ(pc_key_count(), 0);
    EXPECT_FALSE(segment_cache_filled());
    // Other keys are read and dropped; the pass runs through and caches.
    pc_key_push(pc_key_for_char(uint8_t('x')));
    EXPECT_EQ(plot_map_layers(draw_map_segment, 1), 10);
    EXPECT_EQ(pc_key_count(), 0);
    EXPECT_TRUE(segment_cache_filled());
    close_area();
}

TEST(PlotPass, IndexThatCannotBeOpenedGivesTwelveAndNoCache) {
    const std::string dir = copy_area(source_dir + "/sample/map", "plotnoindex");
    open_area(dir);
    set_view(36916000, 80369000, 10.0f);
    fs::rename(dir + "/TIGER1.NDX", dir + "/TIGER1.OLD");
    EXPECT_EQ(plot_map_layers(draw_map_segment, 1), 12);
    EXPECT_FALSE(segment_cache_filled());
    EXPECT_FALSE(cache_on);
    fs::rename(dir + "/TIGER1.OLD", dir + "/TIGER1.NDX");
    EXPECT_EQ(plot_map_layers(draw_map_segment, 1), 10);
    // With the street files closed (around the site-plan editor) a pass
    // never reads whatever else is open: it ends at once.
    free_segment_cache();
    close_street_files();
    const uint32_t before = plot_records_read;
    EXPECT_EQ(plot_map_layers(draw_map_segment, 1), 12);
    EXPECT_EQ(plot_records_read, before);
    EXPECT_FALSE(segment_cache_filled());
    close_area();
}

TEST(PlotPass, SeekKeyCarriesEightDigits) {
    // A view whose bottom edge lies south of the equator clamps to
    // "00000000" and reads the layers from their first lines: the lines of
    // the area's south still reach the routine.
    const std::string dir = copy_area(source_dir + "/sample/map", "plotseek");
    const std::vector<oracle_line> lines = oracle_scan(dir);
    open_area(dir);
    set_view(36916000, 80369000, 2.0f, "   Y      ");
    current_view.bottom_lat = -5000000;
    check_pass(lines, "bottom south of the equator");
    // A bottom of 9.x degrees is written as 09xxxxxx, as SORT_LAT is: the
    // whole band follows, not the lines above "9xxxxxxx".
    current_view.bottom_lat = 9500000;
    check_pass(lines, "bottom at 9.5 degrees");
    close_area();
}

// ------------------------------------------------------------- projection

TEST(PlotProjection, PixelsTruncatedSaturatedAndScaledForTheInset) {
    open_area(copy_area(source_dir + "/sample/map", "plotproj"));
    current_view.left_lon = 80400000;
    current_view.top_lat = 37000000;
    current_view.lon_per_px = 100.0f;
    current_view.lat_per_px = 80.0f;
    struct row {
        bool inset;
        int32_t lon, lat;
        int32_t x, y;
    };
    const row rows[] = {
        {false, 80400000, 37000000, 0, 0},
        {false, 80399901, 36999921, 0, 0},          // truncated toward zero
        {false, 80400099, 37000079, 0, 0},
        {false, 80350000, 36960000, 500, 500},
        {false, 80400150, 37000100, -1, -1},
        {false, -170000000, -80000000, 2504000, 1462500},     // far outside, still exact
        {true, 80350000, 36960000, 165, 165},        // 500 x 0.33
        {true, 80350300, 36960240, 164, 164},        // 497 x 0.33 = 164.01
    };
    for (const row &r : rows) {
        inset_mode = r.inset;
        line_segment.from_lon = r.lon;
        line_segment.from_lat = r.lat;
        line_segment.to_lon = r.lon;
        line_segment.to_lat = r.lat;
        world_to_screen();
        EXPECT_EQ(line_segment.x1, r.x) << r.lon;
        EXPECT_EQ(line_segment.y1, r.y) << r.lat;
        EXPECT_EQ(line_segment.x2, r.x);
        EXPECT_EQ(line_segment.y2, r.y);
    }
    // Beyond the 32-bit range the pixel saturates instead of wrapping.
    inset_mode = false;
    current_view.lon_per_px = 0.1f;
    current_view.lat_per_px = -0.1f;
    line_segment.from_lon = -170000000;
    line_segment.from_lat = -80000000;
    world_to_screen();
    EXPECT_EQ(line_segment.x1, 1000000000);
    EXPECT_EQ(line_segment.y1, -1000000000);
    close_area();
}

TEST(PlotProjection, CursorReadOutBox) {
    open_area(copy_area(source_dir + "/sample/map", "plotreadout"));
    set_view(36916000, 80369000, 10.0f);
    cursor_x = map_w / 2;
    cursor_y = map_h / 2;
    m4whole_viewport();
    clearviewport();
    show_cursor_position();
    m4whole_viewport();
    int32_t box = 0, text = 0, outside = 0;
    for (int32_t y = 0; y <= 14; ++y)
        for (int32_t x = 0; x <= getmaxx(); ++x) {
            const unsigned c = getpixel(x, y);
            const bool in = x >= 266 && x <= 428 && y >= 5 && y <= 12;
            if (!in) outside += c != 0;
            else if (c == unsigned(M4_CYAN)) ++box;
            else if (c == unsigned(M4_BLUE)) ++text;
        }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(box, 500);
    EXPECT_GT(text, 100);   // "%9.6f/%10.6f": twenty characters of the default font
    close_area();
}

// ------------------------------------------------------------- segment cache

struct counters {
    uint32_t records;
    uint64_t bytes;
};
counters now(void) { return {plot_records_read, pc_bytes_read}; }

TEST(SegmentCache, ZoomReplaysPanFlagsEscAndLowMemoryReread) {
    const std::string dir = copy_area(source_dir + "/sample/map", "plotcache");
    open_area(dir);
    const int32_t lat = 36916000, lon = 80369000;

    set_view(lat, lon, 10.0f);
    ASSERT_EQ(plot_map_layers(draw_map_segment, 1), 10);
    ASSERT_TRUE(segment_cache_filled());
    EXPECT_GT(segment_cache_bytes(), 0);

    // Zoomed in (and the same view again): served from the cache, no read.
    for (float miles : {10.0f, 4.0f, 1.0f}) {
        set_view(lat, lon, miles);
        const counters c = now();
        EXPECT_EQ(plot_map_layers(draw_map_segment, 1), 0) << miles;
        EXPECT_EQ(now().records, c.records);
        EXPECT_EQ(now().bytes, c.bytes);
    }
    // A view reaching outside the cached one reads again, even when nobody
    // dropped the cache.
    set_view(lat + 100000, lon, 1.0f);
    counters c = now();
    EXPECT_EQ(plot_map_layers(draw_map_segment, 1), 10);
    EXPECT_GT(now().records, c.records);
    // So does a change of layers, even with previous_view saying otherwise.
    set_view(lat + 100000, lon, 1.0f, "YYYY YYYYY");
    c = now();
    EXPECT_EQ(plot_map_layers(draw_map_segment, 1), 10);
    EXPECT_GT(now().records, c.records);
    EXPECT_EQ(plot_map_layers(draw_map_segment, 1), 0);

    // Esc during a reading pass drops the cache; the next pass reads.
    free_segment_cache();
    uint16_t esc = 0;
    ASSERT_TRUE(pc_key_by_name("Esc", &esc));
    pc_key_push(esc);
    EXPECT_EQ(plot_map_layers(draw_map_segment, 1), 12);
    c = now();
    EXPECT_EQ(plot_map_layers(draw_map_segment, 1), 10);
    EXPECT_GT(now().records, c.records);

    // Memory at the reserve: nothing is kept, every pass reads.
    free_segment_cache();
    pc_memory_set_limit(CACHE_RESERVE);
    EXPECT_EQ(plot_map_layers(draw_map_segment, 1), 10);
    EXPECT_FALSE(segment_cache_filled());
    c = now();
    EXPECT_EQ(plot_map_layers(draw_map_segment, 1), 10);
    EXPECT_GT(now().records, c.records);
    // Memory running short in the middle of a pass drops what was kept.
    pc_memory_set_limit(CACHE_RESERVE + 200 * int64_t(sizeof(segment_cache_node)));
    EXPECT_EQ(plot_map_layers(draw_map_segment, 1), 10);
    EXPECT_FALSE(segment_cache_filled());
    EXPECT_EQ(segment_cache_bytes(), 0);
    pc_memory_set_limit(-1);
    close_area();
}

TEST(SegmentCache, DeclaredBytesBlankClassAndDamage) {
    const std::string dir = copy_area(source_dir + "/sample/map", "plotdamage");
    open_area(dir);
    set_view(36916000, 80369000, 5.0f);
    pc_memory_set_limit(int64_t(1) << 40);
    const int64_t free_before = pc_memory_free();
    ASSERT_EQ(plot_map_layers(draw_map_segment, 1), 10);
    const int64_t held = segment_cache_bytes();
    ASSERT_GT(held, 0);
    EXPECT_EQ(free_before - pc_memory_free(), held);

    // A piece of a line without a feature class is a piece like any other.
    std::memcpy(cache_head->cfcc, "   ", 3);
    EXPECT_EQ(plot_map_layers(draw_map_segment, 1), 0);
    EXPECT_TRUE(segment_cache_filled());

    // A node without its mark: the replay drops the chain (every node, the
    // memory measure gets it all back) and the pass reads the files.
    cache_head->next->check = 0;
    const uint32_t before = plot_records_read;
    EXPECT_EQ(plot_map_layers(draw_map_segment, 1), 10);
    EXPECT_GT(plot_records_read, before);
    free_segment_cache();
    EXPECT_EQ(pc_memory_free(), free_before);
    pc_memory_set_limit(-1);
    close_area();
}

// ------------------------------------------------------------- street files

// Runs the start-up's open of the street files in dir in a child; its exit
// code and text screen.
script_result open_in_child(const std::string &dir) {
    return run_script(
        [] {
            plot_forget_run();
            start_graphics();
            open_street_files();
            return 0;
        },
        "key Enter\nkey Enter\n", dir);
}

bool screen_has(const script_result &r, const std::string &text) {
    for (const std::string &line : r.screen)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

TEST(StreetFiles, FaultsAreFatalWithTheirMessage) {
    struct row {
        const char *what;
        std::function<void(const std::string &)> spoil;
        const char *message;
    };
    const std::vector<row> rows = {
        {"sound", [](const std::string &) {}, nullptr},
        {"TIGER2 short records",
         [](const std::string &d) {
             dbf_fixture f;
             f.fields = {{"TLID", 'C', 100}};
             f.add({"1"});
             ASSERT_TRUE(f.write(d + "/TIGER2.DBF"));
         },
         "File TIGER2.DBF is not valid.  Program aborting.  Press any key."},
        {"TIGER1 short records",
         [](const std::string &d) {
             dbf_fixture f;
             f.fields = {{"TLID", 'C', 127}};
             f.add({"1"});
             ASSERT_TRUE(f.write(d + "/TIGER1.DBF"));
         },
         "File TIGER1.DBF is not valid.  Program aborting.  Press any key."},
        {"TIGER2 missing", [](const std::string &d) { fs::remove(d + "/TIGER2.DBF"); },
         "File TIGER2.DBF not found.  Program aborting.  Press any key."},
        {"TIGER2 not a data file", [](const std::string &d) { dbf_spit(d + "/TIGER2.DBF", "junk"); },
         "File TIGER2.DBF is not valid.  Program aborting.  Press any key."},
        {"TIGER1.NDX missing", [](const std::string &d) { fs::remove(d + "/TIGER1.NDX"); },
         "File TIGER1.NDX not found.  Program aborting.  Press any key."},
        {"TIGER1.NDX of another key",
         [](const std::string &d) {
             fs::remove(d + "/TIGER1.NDX");
             fs::copy_file(source_dir + "/sample/map/FEANME1.NDX", d + "/TIGER1.NDX");
         },
         "File TIGER1.NDX is not valid.  Program aborting.  Press any key."},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const std::string dir = copy_area(source_dir + "/sample/map", "plotopen");
        r.spoil(dir);
        const script_result res = open_in_child(dir);
        if (r.message == nullptr) {
            EXPECT_EQ(res.exit_code, 0);
        } else {
            EXPECT_EQ(res.exit_code, 1);
            EXPECT_TRUE(screen_has(res, r.message)) << res.out;
        }
        dbf_remove_dir(dir);
    }
}

TEST(StreetFiles, LookBackMeasuredOncePerRun) {
    const std::string dir = copy_area(source_dir + "/sample/map", "plotreopen");
    open_area(dir);
    const auto t1_bytes = uint64_t(fs::file_size(dir + "/TIGER1.DBF"));
    // The first open of a run reads TIGER1.DBF through once ...
    close_street_files();
    plot_forget_run();
    uint64_t before = pc_bytes_read;
    open_street_files();
    EXPECT_GE(pc_bytes_read - before, t1_bytes * 9 / 10);
    // ... the site-plan editor's close and reopen do not.
    close_street_files();
    before = pc_bytes_read;
    open_street_files();
    EXPECT_LT(pc_bytes_read - before, 65536u);
    close_area();
}

}  // namespace
