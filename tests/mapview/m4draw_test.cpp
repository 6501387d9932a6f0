// The line drawing and street tracing, in-process on a drawn map: the
// rubber band's points and bounds, Esc leaving the map as it was, tracing
// CURVED PRIMARY HWY of the synthetic area end point by end point (with a
// recentre), no trace without FEANME1.NDX, the point limit and the left
// button's end point.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "datafile/d4file.h"
#include "datafile/d4record.h"
#include "datafile/i4index.h"
#include "datafile/w4window.h"
#include "mapview/m4draw.h"
#include "mapview/m4lines.h"
#include "mapview/m4mouse.h"
#include "mapview/m4plot.h"
#include "mapview/m4start.h"
#include "mapview/m4state.h"
#include "mapview/m4view.h"
#include "platform/pcgraph.h"
#include "platform/pckey.h"
#include "platform/pcmemory.h"
#include "platform/pcmouse.h"
#include "platform/pcscreen.h"
#include "platform/pcscreen_impl.h"
#include "tests/common/dbf_fixture.h"
#include "tests/common/png_read.h"
#include "tests/common/script_run.h"

namespace {

namespace fs = std::filesystem;
const std::string source_dir = HAZ_SOURCE_DIR;
const std::string binary_dir = HAZ_BINARY_DIR;

// ------------------------------------------------------------ keys

std::vector<int32_t> script;
size_t script_at = 0;
// The drawing's keys from the test's list; Esc once it is used up, so a
// faulty loop ends.
int32_t next_key(void) {
    if (script_at < script.size()) return script[script_at++];
    ++script_at;
    return KEY_ESC;
}
void keys(std::vector<int32_t> k) {
    script = std::move(k);
    script_at = 0;
    draw_read_key = next_key;
}
std::vector<int32_t> repeat(int32_t k, int n) { return std::vector<int32_t>(size_t(n), k); }
std::vector<int32_t> operator+(std::vector<int32_t> a, const std::vector<int32_t> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// ------------------------------------------------------------ areas

struct area_run {
    fs::path old_cwd;
    std::string dir;
};

// The street files of the current directory opened as the program opens
// them, on graphics just started; false when TGRPARMS.DBF is not sound.
bool open_files_here(void) {
    start_graphics();
    mouse_present = 0;
    const database_number t = d4openfile("TGRPARMS.DBF");
    if (t < 0) return false;
    d4choose(t);
    const bool sound = read_map_extent();
    (void)d4closefile();
    if (!sound) return false;
    aspect = float(double(map_h) / double(map_w));
    plot_forget_run();
    open_street_files();
    free_segment_cache();
    inset_mode = names_on = blocks_on = false;
    highlight_name[0] = '\0';
    for (auto &l : layer_table) {
        std::memcpy(l.miles, "999", 4);
        std::memcpy(l.override_, "   ", 4);
    }
    const int16_t colours[10] = {12, 15, 14, 7, 7, 8, 9, 10, 11, 13};
    std::memcpy(layer_colors, colours, sizeof colours);
    drawing_colour = 14;
    return true;
}

std::string copy_area(const std::string &src, const std::string &tag, bool with_name_index = true) {
    const std::string dir = dbf_temp_dir(tag);
    for (const char *n : {"TIGER1.DBF", "TIGER2.DBF", "TIGER1.NDX", "TGRPARMS.DBF", "FEANME1.NDX"}) {
        if (!with_name_index && std::strcmp(n, "FEANME1.NDX") == 0) continue;
        fs::copy_file(src + "/" + n, dir + "/" + n);
    }
    return dir;
}

void open_area(area_run &a, const std::string &src, const std::string &tag, bool with_name_index = true) {
    a.dir = copy_area(src, tag, with_name_index);
    pc_start();
    a.old_cwd = fs::current_path();
    fs::current_path(a.dir);
    ASSERT_TRUE(open_files_here());
}

void close_area(area_run &a) {
    draw_read_key = g4waitkey;
    release_drawn_points();
    free_segment_cache();
    close_street_files();
    (void)d4closefiles();
    closegraph();
    fs::current_path(a.old_cwd);
    dbf_remove_dir(a.dir);
}

// The view and the map drawn on it, as the overlay actions leave it.
// The segment cache the pass leaves is kept: the nearest-line search of F9
// then replays it (a pass from the files would take a queued key as Esc).
void show_view(int32_t lat, int32_t lon, float miles, const char *flags = "YYYYYYYYYY") {
    current_view.centre_lat = lat;
    current_view.centre_lon = lon;
    current_view.width_miles = miles;
    std::memcpy(current_view.layer_flags, flags, 10);
    compute_view();
    previous_view = current_view;
    cleardevice();
    m4map_viewport();
    free_segment_cache();
    (void)plot_map_layers(draw_map_segment, 0);
    m4map_viewport();
}

std::vector<uint8_t> map_pixels(void) {
    std::vector<uint8_t> p;
    m4whole_viewport();
    for (int32_t y = STATUS_HEIGHT + 1; y < STATUS_HEIGHT + map_h; ++y)
        for (int32_t x = 1; x < map_w; ++x) p.push_back(uint8_t(getpixel(x, y)));
    m4map_viewport();
    return p;
}

// For looking at: the screen as a PNG when M4DRAW_PICTURES names a folder.
void picture(const char *name) {
    const char *d = std::getenv("M4DRAW_PICTURES");
    if (d != nullptr && *d) (void)pc_save_picture((std::string(d) + "/" + name + ".png").c_str());
}

void keep_picture(const std::string &path, const char *name) {
    const char *d = std::getenv("M4DRAW_PICTURES");
    if (d != nullptr && *d)
        fs::copy_file(path, std::string(d) + "/" + name + ".png", fs::copy_options::overwrite_existing);
}

drawn_point at_pixel(int32_t x, int32_t y) {
    return {d4trunc(double(current_view.left_lon) - double(current_view.lon_per_px) * x),
            d4trunc(double(current_view.top_lat) - double(current_view.lat_per_px) * y)};
}

bool same(const drawn_point &a, const drawn_point &b) { return a.lon == b.lon && a.lat == b.lat; }

std::string synth_source(void) {
    const std::string src = dbf_temp_dir("drawsynth_src");
    int status = 0;
    dbf_run("cd '" + src + "' && PCL_SCREEN=script '" + binary_dir + "/tools/tigerconv' synth '" + src +
                "' >/dev/null 2>&1",
            &status);
    EXPECT_EQ(status, 0);
    return src;
}

// The synthetic area's curved primary road: 27 points from east to west.
constexpr int32_t SYN_EAST = 80000000, SYN_SOUTH = 37000000;
drawn_point curve_point(int k) {
    return {SYN_EAST + 100000 + k * 1500, SYN_SOUTH + 20000 + (k % 2) * 3000 + k * 500};
}

// A view 24,000 millionths of longitude across.
float TRACE_MILES(void) { return float(24000e-6 * map_extent.miles_per_lon_deg); }

// ------------------------------------------------------------ rubber band

TEST(DrawLine, RubberBandPointsBoundsAndEsc) {
    area_run a;
    open_area(a, source_dir + "/sample/map", "drawfloyd");
    show_view(36916000, 80369000, 2.0f);
    const int32_t cx = map_w / 2, cy = map_h / 2;

    // Enter without moving adds nothing; each moved band adds its end
    // point; F10 gives the end points in order and leaves the cursor there.
    cursor_x = cx, cursor_y = cy;
    keys({KEY_ENTER, KEY_RIGHT, KEY_RIGHT, KEY_ENTER, KEY_ENTER, KEY_DOWN, '2', '4', KEY_F10});
    EXPECT_EQ(draw_line(), 3);
    ASSERT_EQ(drawn_points.size(), 3u);
    EXPECT_TRUE(same(drawn_points[0], at_pixel(cx, cy)));
    EXPECT_TRUE(same(drawn_points[1], at_pixel(cx + 8, cy)));
    EXPECT_TRUE(same(drawn_points[2], at_pixel(cx + 7, cy + 5)));
    EXPECT_EQ(cursor_x, cx + 7);
    EXPECT_EQ(cursor_y, cy + 5);
    picture("band_f10");
    release_drawn_points();

    // The bounds: Up (4 pixels) at y2 = 4 does nothing, 8 (1 pixel) moves
    // to 3; Left at x2 = 4 does nothing; Down and Right stop short of the
    // map area's far edges.
    show_view(36916000, 80369000, 2.0f);
    cursor_x = 4, cursor_y = 4;
    keys({KEY_UP, KEY_LEFT, KEY_ENTER, '8', KEY_ENTER, KEY_F10});
    EXPECT_EQ(draw_line(), 2);
    EXPECT_EQ(cursor_x, 4);
    EXPECT_EQ(cursor_y, 3);
    release_drawn_points();
    cursor_x = map_w - 4, cursor_y = map_h - 4;
    keys({KEY_DOWN, KEY_RIGHT, KEY_ENTER, '2', '6', '2', '6', '2', '6', '2', '6', KEY_F10});
    EXPECT_EQ(draw_line(), 2);
    EXPECT_EQ(cursor_x, map_w - 1);
    EXPECT_EQ(cursor_y, map_h - 1);
    release_drawn_points();

    // Esc abandons: no points, and the map area exactly as before (the
    // bands, the crosses and an Enter that added nothing all gone).
    show_view(36916000, 80369000, 2.0f);
    const std::vector<uint8_t> before = map_pixels();
    cursor_x = cx, cursor_y = cy;
    keys({KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_ENTER, KEY_ENTER, KEY_DOWN, KEY_DOWN, KEY_ENTER, KEY_LEFT, KEY_ESC});
    EXPECT_EQ(draw_line(), 0);
    EXPECT_TRUE(drawn_points.empty());
    EXPECT_EQ(drawn_count, 0);
    EXPECT_TRUE(map_pixels() == before) << "Esc leaves marks on the map";
    close_area(a);
}

TEST(DrawLine, TheLeftButtonsEndPointStaysInTheMapArea) {
    pc_start();
    start_graphics();
    struct row {
        int32_t mx, my, x, y;
    } rows[] = {
        {100, 115, 100, 100},                            // inside: the map-area point
        {-20, -40, 1, 1},                                // above and left of it
        {0, STATUS_HEIGHT, 1, 1},                        // on row and column 0
        {map_w + 50, map_h + STATUS_HEIGHT + 50, map_w - 1, map_h - 1},   // the inset and below
        {map_w, 200, map_w - 1, 200 - STATUS_HEIGHT},    // on the frame
    };
    for (const row &r : rows) {
        int32_t x = -9, y = -9;
        end_point_from_mouse(r.mx, r.my, &x, &y);
        EXPECT_EQ(x, r.x) << r.mx << "," << r.my;
        EXPECT_EQ(y, r.y) << r.mx << "," << r.my;
    }
    closegraph();
}

// With a mouse: the left button moves the end point to the pointer, held
// to the map area; the right button ends the segment as Enter.
TEST(DrawLine, MouseButtons) {
    const std::string dir = copy_area(source_dir + "/sample/map", "drawmouse");
    const std::string keys = "mouse move 100 100\nclick left 300 100\nclick right 300 100\n"
                               "click left 630 479\nclick right 630 479\nclick right 630 479\nkey F10\n";
    const script_result r = run_script(
        [] {
            d4startup();
            draw_read_key = g4waitkey;
            if (!open_files_here()) return 3;
            if (mouse_reset() == 0) return 4;
            show_view(36916000, 80369000, 2.0f);
            cursor_x = map_w / 2, cursor_y = map_h / 2;
            const int16_t n = draw_line();
            std::ofstream f("points.txt");
            f << n << ' ' << map_w << ' ' << map_h << ' ' << drawn_points.size();
            for (const drawn_point &p : drawn_points) {
                // Back to the pixel the point was taken from.
                const int32_t x = m4pixel(double(int64_t(current_view.left_lon) - p.lon) / current_view.lon_per_px);
                const int32_t y = m4pixel(double(int64_t(current_view.top_lat) - p.lat) / current_view.lat_per_px);
                f << ' ' << x << ',' << y;
            }
            return 0;
        },
        keys, dir);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string got = dbf_slurp(dir + "/points.txt");
    std::istringstream in(got);
    int mw = 0, mh = 0, n = 0;
    in >> n >> mw >> mh;
    ASSERT_GT(mw, 300);
    const std::string want = "3 " + std::to_string(mw) + " " + std::to_string(mh) + " 3 " +
                             std::to_string(mw / 2) + "," + std::to_string(mh / 2) + " 300,85 " +
                             std::to_string(mw - 1) + "," + std::to_string(mh - 1);
    EXPECT_EQ(got, want);
    dbf_remove_dir(dir);
}

// ------------------------------------------------------------ tracing

TEST(DrawLine, TracingTheCurvedHighway) {
    const std::string src = synth_source();
    area_run a;
    open_area(a, src, "drawsynth");
    // Only the primary roads shown: the curve is the line nearest the
    // cursor.  The view holds the curve's west half.
    const drawn_point west = curve_point(26);
    show_view(west.lat, west.lon - 9000, TRACE_MILES(), " Y        ");
    const map_view first = current_view;
    const int32_t wx = m4pixel(double(int64_t(current_view.left_lon) - west.lon) / current_view.lon_per_px);
    const int32_t wy = m4pixel(double(int64_t(current_view.top_lat) - west.lat) / current_view.lat_per_px);
    ASSERT_GT(wx, 10);
    ASSERT_LT(wx, map_w);

    // From just west of the west end, Right visits every end point east of
    // it in longitude order whatever its latitude; a Right at the east end
    // does nothing; F10 returns to drawing and F10 again ends the line
    // without a point of the cursor's pixel beside the traced end.
    cursor_x = wx - 3, cursor_y = wy;
    const drawn_point start = at_pixel(cursor_x, cursor_y);
    keys(std::vector<int32_t>{KEY_F9} + repeat(KEY_RIGHT, 27) + std::vector<int32_t>{KEY_RIGHT, KEY_F10, KEY_F10});
    const int16_t n = draw_line();
    ASSERT_EQ(n, 28);
    ASSERT_EQ(drawn_points.size(), 28u);
    EXPECT_TRUE(same(drawn_points[0], start));
    for (int k = 26; k >= 0; --k) {
        const drawn_point &p = drawn_points[size_t(27 - k)];
        EXPECT_TRUE(same(p, curve_point(k))) << "point " << 27 - k << ": " << p.lon << "," << p.lat;
    }
    // The east half lay off the map: a step there recentred the view on
    // the point, and the view stays after the drawing.
    EXPECT_NE(current_view.centre_lon, first.centre_lon);
    bool on_a_point = false;
    for (int k = 0; k <= 26; ++k)
        on_a_point |= current_view.centre_lon == curve_point(k).lon && current_view.centre_lat == curve_point(k).lat;
    EXPECT_TRUE(on_a_point) << "centre " << current_view.centre_lon << "," << current_view.centre_lat;
    EXPECT_EQ(current_view.lon_span, first.lon_span);
    // The cursor is on the last point's pixel.
    const drawn_point last = curve_point(0);
    EXPECT_EQ(cursor_x, m4pixel(double(int64_t(current_view.left_lon) - last.lon) / current_view.lon_per_px));
    EXPECT_EQ(cursor_y, m4pixel(double(int64_t(current_view.top_lat) - last.lat) / current_view.lat_per_px));
    picture("trace_recentred");
    // The name index was closed again and TIGER1.DBF is in record order.
    database_entry *e = d4entry_of(tiger1_db);
    ASSERT_NE(e, nullptr);
    EXPECT_LT(i4named("FEANME1.NDX"), 0);
    release_drawn_points();

    // Esc while tracing abandons the whole line.
    show_view(west.lat, west.lon - 9000, TRACE_MILES(), " Y        ");
    cursor_x = wx - 3, cursor_y = wy;
    keys({KEY_RIGHT, KEY_ENTER, KEY_F9, KEY_RIGHT, KEY_RIGHT, KEY_ESC});
    EXPECT_EQ(draw_line(), 0);
    EXPECT_TRUE(drawn_points.empty());
    close_area(a);
    dbf_remove_dir(src);
}

// With a mouse the same trace, recentre and all, leaves the pointer shown.
TEST(DrawLine, ATraceWithAMouseLeavesThePointerShown) {
    const std::string src = synth_source();
    const std::string dir = copy_area(src, "drawpointer");
    std::string keys = "key F9\n";
    for (int i = 0; i < 28; ++i) keys += "key Right\n";
    keys += "key F10\nkey F10\n";
    const script_result r = run_script(
        [] {
            d4startup();
            draw_read_key = g4waitkey;
            if (!open_files_here()) return 3;
            if (mouse_reset() == 0) return 4;
            mouse_show(1);
            const drawn_point west = curve_point(26);
            show_view(west.lat, west.lon - 9000, TRACE_MILES(), " Y        ");
            const map_view first = current_view;
            cursor_x = m4pixel(double(int64_t(current_view.left_lon) - west.lon) / current_view.lon_per_px) - 3;
            cursor_y = m4pixel(double(int64_t(current_view.top_lat) - west.lat) / current_view.lat_per_px);
            const int16_t n = draw_line();
            int32_t x = 0, y = 0;
            std::ofstream("pointer.txt") << n << ' ' << (current_view.centre_lon != first.centre_lon) << ' '
                                         << pc_mouse_pointer(&x, &y);
            return 0;
        },
        keys, dir);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(dbf_slurp(dir + "/pointer.txt"), "28 1 1") << "count, recentred, pointer shown";
    dbf_remove_dir(dir);
    dbf_remove_dir(src);
}

TEST(DrawLine, WithoutTheNameIndexDrawingGoesOnUntraced) {
    const std::string src = synth_source();
    area_run a;
    open_area(a, src, "drawnoidx", false);
    const drawn_point west = curve_point(26);
    show_view(west.lat, west.lon - 9000, TRACE_MILES(), " Y        ");
    const int32_t cx = map_w / 2, cy = map_h / 2;
    cursor_x = cx, cursor_y = cy;
    // TIGER2.DBF selected, TIGER1.DBF in record order on its first record.
    (void)d4choose(tiger1_db);
    const index_number order = d4entry()->selected_index;
    ASSERT_EQ(d4first(), 0);
    (void)d4choose(tiger2_db);
    pc_key_push(0x1C0D);   // ends the panel's message
    keys({KEY_F9, KEY_RIGHT, KEY_F10});
    EXPECT_EQ(draw_line(), 2);
    ASSERT_EQ(drawn_points.size(), 2u);
    EXPECT_TRUE(same(drawn_points[1], at_pixel(cx + 4, cy))) << "the Right after F9 moved the band";
    EXPECT_EQ(d4choose(tiger1_db), tiger2_db) << "the selection changed";
    ASSERT_TRUE(d4is_open(tiger1_db));
    EXPECT_EQ(d4entry()->selected_index, order);
    EXPECT_EQ(d4count(), D3COUNT(tiger1_db));
    EXPECT_TRUE(d4is_open(tiger2_db));
    EXPECT_FALSE(pc_kbhit()) << "no message waited for the key";
    close_area(a);
    dbf_remove_dir(src);
}

TEST(DrawLine, ABlankStreetNameIsNotTraced) {
    const std::string src = synth_source();
    area_run a;
    open_area(a, src, "drawblank");
    // Only the county boundary shown: the nearest line has no name.
    show_view(SYN_SOUTH + 50000, SYN_EAST + 100000, TRACE_MILES() * 10, "Y         ");
    const int32_t cx = map_w / 2, cy = map_h / 2;
    cursor_x = cx, cursor_y = cy;
    pc_key_push(0x1C0D);   // ends the panel's message
    keys({KEY_F9, KEY_LEFT, KEY_F10});
    EXPECT_EQ(draw_line(), 2);
    ASSERT_EQ(drawn_points.size(), 2u);
    EXPECT_TRUE(same(drawn_points[1], at_pixel(cx - 4, cy)));
    EXPECT_FALSE(pc_kbhit());
    close_area(a);
    dbf_remove_dir(src);
}

// The panel's message while F9 waits for its key, as a picture: the missing
// street index is told in words of its own, not as a blank street name.
std::vector<uint32_t> panel_at_f9(const std::string &dir, const char *flags, float times) {
    static const char *f;
    static float m;
    f = flags, m = times;
    const script_result r = run_script(
        [] {
            d4startup();
            draw_read_key = g4waitkey;
            if (!open_files_here()) return 3;
            const drawn_point west = curve_point(26);
            show_view(west.lat, west.lon - 9000, TRACE_MILES() * m, f);
            cursor_x = map_w / 2, cursor_y = map_h / 2;
            std::ofstream("count.txt") << draw_line() << ' ' << map_w << ' ' << map_h;
            return 0;
        },
        "key F9\npicture " + dir + "/panel.png\nkey Enter\nkey F10\n", dir);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(dbf_slurp(dir + "/count.txt").substr(0, 2), "1 ");
    std::istringstream in(dbf_slurp(dir + "/count.txt"));
    int n = 0, mw = 0, mh = 0;
    in >> n >> mw >> mh;
    int32_t w = 0, h = 0;
    std::vector<uint32_t> rgb, panel;
    if (!read_png(dir + "/panel.png", &w, &h, rgb) || mw <= 0) return panel;
    const int32_t top = d4trunc(mh * 0.33 + 36.0);
    for (int32_t y = top; y <= mh + 14 && y < h; ++y)
        for (int32_t x = mw + 4; x < w - 4; ++x) panel.push_back(rgb[size_t(y) * size_t(w) + size_t(x)]);
    return panel;
}

TEST(DrawLine, TheMissingIndexIsToldApartFromABlankName) {
    const std::string src = synth_source();
    const std::string no_index = copy_area(src, "drawmsg1", false), blank = copy_area(src, "drawmsg2");
    const std::vector<uint32_t> missing = panel_at_f9(no_index, " Y        ", 1.0f);
    const std::vector<uint32_t> unnamed = panel_at_f9(blank, "Y         ", 10.0f);
    ASSERT_FALSE(missing.empty());
    ASSERT_EQ(missing.size(), unnamed.size());
    size_t lit = 0;
    for (uint32_t p : missing) lit += p != 0;
    EXPECT_GT(lit, 100u) << "no message in the panel";
    EXPECT_TRUE(missing != unnamed) << "the missing index is told as a blank name";
    keep_picture(no_index + "/panel.png", "missing_index");
    keep_picture(blank + "/panel.png", "blank_name");
    dbf_remove_dir(no_index);
    dbf_remove_dir(blank);
    dbf_remove_dir(src);
}

TEST(DrawLine, AFullLineTakesNoMorePoints) {
    const std::string src = synth_source();
    area_run a;
    open_area(a, src, "drawfull");
    const drawn_point west = curve_point(26);
    show_view(west.lat, west.lon - 9000, TRACE_MILES(), " Y        ");
    const int32_t wx = m4pixel(double(int64_t(current_view.left_lon) - west.lon) / current_view.lon_per_px);
    const int32_t wy = m4pixel(double(int64_t(current_view.top_lat) - west.lat) / current_view.lat_per_px);
    cursor_x = wx - 3, cursor_y = wy;

    // A list one short of the limit, its last point at the cursor.
    release_drawn_points();
    for (int i = 0; i < MAX_DRAWN_POINTS - 2; ++i) ASSERT_EQ(add_drawn_point(70000000 + i, 30000000), 1);
    const drawn_point start = at_pixel(cursor_x, cursor_y);
    ASSERT_EQ(add_drawn_point(start.lon, start.lat), 1);
    // The first Right takes the last place; the next finds the line full
    // (the panel's message, ended by a key).
    pc_key_push(0x1C0D);
    keys({KEY_RIGHT, KEY_RIGHT, KEY_F10});
    EXPECT_NE(trace_street(), 0);
    EXPECT_EQ(drawn_count, MAX_DRAWN_POINTS);
    ASSERT_EQ(drawn_points.size(), size_t(MAX_DRAWN_POINTS));
    EXPECT_TRUE(same(drawn_points.back(), curve_point(26)));
    EXPECT_FALSE(pc_kbhit()) << "the full line's message took its key";
    EXPECT_EQ(script_at, script.size()) << "keys left over or read after F10";
    pc_key_push(0x1C0D);
    EXPECT_EQ(add_drawn_point(1, 1), -1);
    EXPECT_EQ(drawn_count, MAX_DRAWN_POINTS);
    close_area(a);
    dbf_remove_dir(src);
}

// Memory short of the point array: the segment cache is given up first.
TEST(DrawLine, ShortMemoryGivesUpTheSegmentCache) {
    area_run a;
    open_area(a, source_dir + "/sample/map", "drawmem");
    show_view(36916000, 80369000, 2.0f);
    ASSERT_TRUE(segment_cache_filled());
    ASSERT_GT(segment_cache_bytes(), 40000);
    pc_memory_set_limit(segment_cache_bytes() + 30000);
    cursor_x = map_w / 2, cursor_y = map_h / 2;
    keys({KEY_RIGHT, KEY_F10});
    EXPECT_EQ(draw_line(), 2);
    EXPECT_FALSE(segment_cache_filled());
    pc_memory_set_limit(-1);
    close_area(a);
}

}  // namespace
