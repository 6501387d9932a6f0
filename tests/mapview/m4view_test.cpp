// The map's extent, first view and view computation: TGRPARMS.DBF checked
// at its open, the first view from the extent, reference view 01 and the
// request on VGA and EGA, and compute_view / place_cursor / screen to world.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "datafile/d4file.h"
#include "datafile/r4request.h"
#include "mapview/m4layers.h"
#include "mapview/m4refview.h"
#include "mapview/m4start.h"
#include "mapview/m4state.h"
#include "mapview/m4view.h"
#include "tests/common/dbf_fixture.h"
#include "tests/common/script_run.h"

namespace {

namespace fs = std::filesystem;

// Floyd County, as the sample's TGRPARMS.DBF holds it.
struct extent_text {
    std::string south = "36708718", east = "080104413", north = "37123361",
                west = "080633987";
    int first = 65, last = 76;
    int name_width = 30;
};

void write_tgrparms(const std::string &dir, const extent_text &x) {
    dbf_fixture f;
    f.fields = {{"SOUTH_SIGN", 'C', 1}, {"SOUTH_LAT", 'C', 8}, {"EAST_SIGN", 'C', 1},
                {"EAST_LONG", 'C', 9},  {"NORTH_SIGN", 'C', 1}, {"NORTH_LAT", 'C', 8},
                {"WEST_SIGN", 'C', 1},  {"WEST_LONG", 'C', 9}, {"FIRST_BAND", 'C', 1},
                {"LAST_BAND", 'C', 1},  {"AREA_NAME", 'C', x.name_width}};
    f.add({"+", x.south, "-", x.east, "+", x.north, "-", x.west, std::string(1, char(x.first)),
           std::string(1, char(x.last)), "TEST COUNTY"});
    ASSERT_TRUE(f.write(dir + "/TGRPARMS.DBF"));
}

// A folder with the sample's OVERLAYS.DBF and LAYERSEL.DBF and the given
// extent.
std::string map_folder(const std::string &tag, const extent_text &x) {
    const std::string dir = dbf_temp_dir(tag);
    const std::string sample = std::string(HAZ_SOURCE_DIR) + "/sample/map/";
    for (const char *n : {"OVERLAYS.DBF", "LAYERSEL.DBF"})
        fs::copy_file(sample + n, dir + "/" + n);
    write_tgrparms(dir, x);
    return dir;
}

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Puts text into the request copy at a field's offset.
void request_field(int offset, const std::string &text) {
    std::memcpy(map_request + offset, text.data(), text.size());
}

// ------------------------------------------------------------ extent check

TEST(MapExtent, TgrparmsCheckedAtItsOpen) {
    struct row {
        const char *what;
        extent_text x;
        bool sound;
    };
    std::vector<row> rows;
    rows.push_back({"Floyd", {}, true});
    {
        extent_text x;
        x.name_width = 29;   // a 70-byte record
        rows.push_back({"short record", x, false});
    }
    {
        extent_text x;
        x.north = x.south;
        rows.push_back({"south = north", x, false});
    }
    {
        extent_text x;
        x.west = x.east;
        rows.push_back({"east = west", x, false});
    }
    {
        extent_text x;
        x.east = "080633988";
        rows.push_back({"east beyond west", x, false});
    }
    {
        extent_text x;
        x.first = 77;
        rows.push_back({"last band below the first", x, false});
    }
    {
        extent_text x;
        x.first = 0;
        rows.push_back({"band 0", x, false});
    }
    {
        extent_text x;
        x.first = 0x80;   // reads as -128
        rows.push_back({"signed first band", x, false});
    }
    {
        extent_text x;
        x.last = 128;
        rows.push_back({"last band 128", x, false});
    }
    {
        extent_text x;
        x.first = x.last = 1;
        rows.push_back({"one band", x, true});
    }
    {
        extent_text x;   // at 90 degrees a degree of longitude has no mile
        x.south = "89500000";
        x.north = "90500000";
        rows.push_back({"no mile per degree", x, false});
    }
    for (const row &r : rows) {
        const std::string dir = map_folder("extent", r.x);
        const script_result res = run_script(
            [] {
                if (d4openfile("TGRPARMS.DBF") < 0) return 9;
                return read_map_extent() ? 0 : 1;
            },
            "", dir);
        EXPECT_EQ(res.exit_code, r.sound ? 0 : 1) << r.what;
        dbf_remove_dir(dir);
    }
}

TEST(MapExtent, FloydNumbers) {
    const std::string dir = map_folder("floyd", {});
    const script_result res = run_script(
        [] {
            if (d4openfile("TGRPARMS.DBF") < 0 || !read_map_extent()) return 9;
            const map_extent_rec &x = map_extent;
            std::ofstream out("extent.txt");
            out << x.south_lat << ' ' << x.north_lat << ' ' << x.map_east_lon << ' '
                << x.map_west_lon << ' ' << x.first_band << ' ' << x.last_band << ' '
                << x.band_width << ' ' << x.miles_per_lon_deg << ' ' << x.area_height_miles
                << ' ' << x.area_name << '|';
            return 0;
        },
        "", dir);
    ASSERT_EQ(res.exit_code, 0);
    // Band width: 529,574 over 12 bands, rounded up; whole degrees (36) for
    // the miles per degree of longitude.
    EXPECT_EQ(slurp(dir + "/extent.txt"),
              "36708718 37123361 80104413 80633987 65 76 44132 55 28.6104 TEST COUNTY"
              "                   |");
    dbf_remove_dir(dir);
}

// A not-valid TGRPARMS.DBF stops the program before OBJECTS.DBF (missing
// here) is looked for and before graphics start.
TEST(MapExtent, NotValidStopsTheStartUp) {
    extent_text x;
    x.west = x.east;
    const std::string dir = map_folder("notvalid", x);
    dbf_spit(dir + "/TIGER1.DBF", "");
    ASSERT_EQ(r4create((dir + "/PARAMS.DBF").c_str()), 0);
    const script_result res = run_script(
        []() -> int {
            m4register_hooks();
            m4main();
        },
        "key Enter\n", dir);
    EXPECT_EQ(res.exit_code, 1);
    ASSERT_FALSE(res.screen.empty());
    EXPECT_EQ(res.screen[0], "File TGRPARMS.DBF is not valid.  Program aborting.  Press any key.");
    dbf_remove_dir(dir);
}

// ------------------------------------------------------------ first view

struct first_view_case {
    const char *what;
    bool ega = false;
    extent_text x;
    // request fields; empty = blank
    std::string lon, lat, miles, miles2, circle;
    bool view01 = false, view01_damaged = false;
};

struct first_view_result {
    double aspect = 0, width = 0, height = 0, area_width = 0, area_height = 0;
    int32_t centre_lat = 0, centre_lon = 0, cursor_x = 0, cursor_y = 0, map_w = 0, map_h = 0;
    bool overlays = false;
    double radius = 0;
    std::string name, flags;
};

// A sound reference view 01 centred at (36900000, 80400000), 4 miles wide,
// with an 8-byte image of one pixel; damaged: one image byte missing.
void write_view01(const std::string &dir, bool damaged) {
    map_view v{};
    v.centre_lat = 36900000;
    v.centre_lon = 80400000;
    v.width_miles = 4.0f;
    v.height_miles = 3.875f;
    v.lon_span = 72727;
    v.lat_span = 56159;
    v.top_lat = v.centre_lat + v.lat_span / 2 + 2;
    v.bottom_lat = v.centre_lat - v.lat_span / 2;
    v.left_lon = v.centre_lon + v.lon_span / 2;
    v.right_lon = v.centre_lon - v.lon_span / 2;
    v.scale_denom = 36205;
    v.lat_per_px = 120.8f;
    v.lon_per_px = 151.5f;
    std::memset(v.layer_flags, ' ', 10);   // stored hidden, shown once recomputed
    std::memcpy(v.view_name, "Downtown            ", 21);
    uint8_t rec[MAP_VIEW_BYTES];
    m4view_pack(v, rec);
    // A 1 x 1 image: its header (width - 1, height - 1) and one byte a plane.
    const std::string image = std::string(4, '\0') + std::string(4, '\x80');
    std::string bytes = std::string("\x08\x00", 2) + std::string(reinterpret_cast<char *>(rec), 83) +
                        image.substr(0, damaged ? 7 : 8);
    dbf_spit(dir + "/RFVIEW01.PIC", bytes);
}

first_view_case named(const char *what) {
    first_view_case c;
    c.what = what;
    return c;
}

first_view_result first_view(const first_view_case &c) {
    const std::string dir = map_folder("first", c.x);
    if (c.view01) write_view01(dir, c.view01_damaged);
    const script_result res = run_script(
        [&c] {
            if (c.ega) ::setenv("PCL_ADAPTER", "ega", 1);
            else ::unsetenv("PCL_ADAPTER");
            std::memset(map_request, ' ', sizeof map_request);
            request_field(R4_LONGITUDE, c.lon);
            request_field(R4_LATITUDE, c.lat);
            request_field(R4_MILES, c.miles);
            request_field(R4_MILES2, c.miles2);
            request_field(R4_CIRCLE, c.circle);
            if (d4openfile("TGRPARMS.DBF") < 0 || !read_map_extent()) return 9;
            set_view_path("TGRPARMS.DBF");
            count_reference_views();
            start_graphics();
            set_up_first_view();
            const float width = current_view.width_miles;
            compute_view();
            std::ofstream out("view.txt");
            out.precision(9);
            out << aspect << ' ' << width << ' ' << current_view.height_miles << ' '
                << (map_extent.map_west_lon - map_extent.map_east_lon) / 1e6 *
                       map_extent.miles_per_lon_deg
                << ' ' << map_extent.area_height_miles << ' ' << current_view.centre_lat << ' '
                << current_view.centre_lon << ' ' << cursor_x << ' ' << cursor_y << ' ' << map_w
                << ' ' << map_h << ' ' << overlays_on << ' ' << circle_radius << " |"
                << current_view.view_name << "|" << std::string(current_view.layer_flags, 10)
                << "|";
            return 0;
        },
        "", dir);
    first_view_result r;
    EXPECT_EQ(res.exit_code, 0) << c.what << ": " << res.err;
    std::istringstream in(slurp(dir + "/view.txt"));
    in >> r.aspect >> r.width >> r.height >> r.area_width >> r.area_height >> r.centre_lat >>
        r.centre_lon >> r.cursor_x >> r.cursor_y >> r.map_w >> r.map_h >> r.overlays >> r.radius;
    in.ignore(2);
    std::getline(in, r.name, '|');
    std::getline(in, r.flags, '|');
    dbf_remove_dir(dir);
    return r;
}

TEST(MapFirstView, AreaAndRequestOnVgaAndEga) {
    for (bool ega : {false, true}) {
        const char *mode = ega ? "EGA" : "VGA";
        first_view_case whole = named("whole area");
        whole.ega = ega;
        const first_view_result w = first_view(whole);
        EXPECT_EQ(w.map_w, 479) << mode;   // 639 x 0.75, truncated
        EXPECT_EQ(w.map_h, ega ? 334 : 464) << mode;   // getmaxy() - 15
        // The aspect in floating point: yasp / xasp times map_h / map_w.
        EXPECT_NEAR(w.aspect, (ega ? 10000.0 / 7750.0 : 1.0) * w.map_h / 479.0, 1e-6) << mode;
        // Floyd is taller than the screen's shape: the view is the area's height.
        EXPECT_NEAR(w.height, w.area_height, 1e-3) << mode;
        EXPECT_EQ(w.centre_lat, (36708718 + 37123361) / 2) << mode;
        EXPECT_EQ(w.centre_lon, (80104413 + 80633987) / 2) << mode;
        EXPECT_EQ(w.cursor_x, 239) << mode;
        EXPECT_EQ(w.cursor_y, w.map_h / 2) << mode;
        EXPECT_FALSE(w.overlays) << mode;
        EXPECT_EQ(w.name, "Entry View          ") << mode;
        EXPECT_EQ(w.radius, 0) << mode;

        // Location and MILES 2.0: a view 2.0 miles high on the location,
        // the cursor 10 pixels off it, overlays shown.
        first_view_case two = named("2.0 miles");
        two.ega = ega;
        two.lon = "080300000";
        two.lat = "36900000";
        two.miles = "2.0  ";
        const first_view_result t = first_view(two);
        EXPECT_NEAR(t.height, 2.0, 1e-5) << mode;
        EXPECT_EQ(t.centre_lat, 36900000) << mode;
        EXPECT_EQ(t.centre_lon, 80300000) << mode;
        EXPECT_EQ(t.cursor_x, 249) << mode;
        EXPECT_EQ(t.cursor_y, t.map_h / 2 + 10) << mode;
        EXPECT_TRUE(t.overlays) << mode;
        // At 2 miles county boundaries and every road show (sample thresholds).
        EXPECT_EQ(t.flags, "YYYYYYYYYY") << mode;

        // MILES2 is preferred when MILES is set; MILES blank ignores MILES2.
        first_view_case pref = named("MILES2 preferred");
        pref.ega = ega;
        pref.lon = two.lon;
        pref.lat = two.lat;
        pref.miles = "2.0";
        pref.miles2 = "5.0";
        EXPECT_NEAR(first_view(pref).height, 5.0, 1e-5) << mode;

        first_view_case blank = named("MILES blank");
        blank.ega = ega;
        blank.lon = two.lon;
        blank.lat = two.lat;
        blank.miles2 = "5.0";
        const first_view_result b = first_view(blank);
        EXPECT_NEAR(b.width, w.width, 1e-4) << mode;
        EXPECT_EQ(b.centre_lon, 80300000) << mode;
        EXPECT_FALSE(b.overlays) << mode;
        EXPECT_EQ(b.cursor_x, 239) << mode;
    }
}

TEST(MapFirstView, EdgeCases) {
    // A MILES text that is no number leaves the distance at the area height.
    first_view_case junk = named("MILES junk");
    junk.lon = "080300000";
    junk.lat = "36900000";
    junk.miles = "abc";
    const first_view_result j = first_view(junk);
    EXPECT_NEAR(j.height, j.area_height, 1e-3);
    EXPECT_TRUE(j.overlays);

    // The circle: half of MILES around the centre, not shown yet.
    first_view_case circ = named("circle");
    circ.lon = "080300000";
    circ.lat = "36900000";
    circ.miles = "3.0";
    circ.circle = "Y";
    EXPECT_NEAR(first_view(circ).radius, 1.5, 1e-6);

    // A tall area: the view is as high as the area; a wide one, as wide.
    first_view_case tall = named("tall");
    tall.x.south = "30000000";
    tall.x.north = "38000000";
    tall.x.east = "080000000";
    tall.x.west = "080500000";
    const first_view_result t = first_view(tall);
    EXPECT_NEAR(t.height, t.area_height, 1e-2);
    EXPECT_GT(t.area_height, t.area_width);

    first_view_case wide = named("wide");
    wide.x.south = "36000000";
    wide.x.north = "36500000";
    wide.x.east = "080000000";
    wide.x.west = "090000000";
    const first_view_result w = first_view(wide);
    EXPECT_NEAR(w.width, w.area_width, 1e-3);
    EXPECT_NEAR(w.width, 550.0, 1e-3);

    // Reference view 01 present: it is the first view (centre, width and
    // name) with its layer flags recomputed from the thresholds.
    first_view_case v1 = named("view 01");
    v1.view01 = true;
    const first_view_result v = first_view(v1);
    EXPECT_EQ(v.centre_lat, 36900000);
    EXPECT_EQ(v.centre_lon, 80400000);
    EXPECT_NEAR(v.width, 4.0, 1e-6);
    EXPECT_EQ(v.name, "Downtown            ");
    EXPECT_EQ(v.flags, "YYYYYYYYYY");

    // A view 01 whose length disagrees with its image size is not used.
    first_view_case bad = named("damaged view 01");
    bad.view01 = true;
    bad.view01_damaged = true;
    const first_view_result d = first_view(bad);
    EXPECT_EQ(d.name, "Entry View          ");
    EXPECT_EQ(d.centre_lat, (36708718 + 37123361) / 2);
}

TEST(MapFirstView, MissingOverlaysIsFatal) {
    const std::string dir = map_folder("noovl", {});
    fs::remove(dir + "/OVERLAYS.DBF");
    const script_result res = run_script(
        [] {
            m4register_hooks();
            if (d4openfile("TGRPARMS.DBF") < 0 || !read_map_extent()) return 9;
            start_graphics();
            set_up_first_view();
            return 0;
        },
        "key Enter\nkey Enter\n", dir);
    EXPECT_EQ(res.exit_code, 1);
    bool seen = false;
    for (const std::string &l : res.screen)
        seen = seen || l.find("File OVERLAYS.DBF not found.  Program aborting.  Press any key.") !=
                           std::string::npos;
    EXPECT_TRUE(seen) << res.out;
    dbf_remove_dir(dir);
}

// ------------------------------------------------------------ compute view

// The Floyd extent and a VGA screen, without files or graphics.
void floyd_state(void) {
    map_extent = {};
    map_extent.map_east_lon = 80104413;
    map_extent.map_west_lon = 80633987;
    map_extent.south_lat = 36708718;
    map_extent.north_lat = 37123361;
    map_extent.miles_per_lon_deg = 55;
    map_w = 480;
    map_h = 465;
    aspect = float(465.0 / 480.0);
    current_view = {};
    current_view.centre_lat = 36900000;
    current_view.centre_lon = 80400000;
}

TEST(MapComputeView, WidthBoundsAndEdges) {
    struct row {
        double width, shown;
    } rows[] = {{5.0, 5.0}, {0.01, 0.05}, {0.0, 0.05}, {-3.0, 0.05}, {NAN, 0.05},
                {5000.0, 1000.0}, {1e30, 1000.0}, {INFINITY, 1000.0}};
    for (const row &r : rows) {
        floyd_state();
        current_view.width_miles = float(r.width);
        compute_view();
        const map_view &v = current_view;
        EXPECT_FLOAT_EQ(v.width_miles, float(r.shown)) << r.width;
        EXPECT_EQ(v.scale_denom, d4trunc(double(v.width_miles) / 7.0 * 63360.0));
        EXPECT_EQ(v.lon_span, d4trunc(double(v.width_miles) / 55.0 * 1000000.0));
        EXPECT_FLOAT_EQ(v.height_miles, float(double(v.width_miles) * aspect));
        EXPECT_EQ(v.top_lat, v.centre_lat + v.lat_span / 2 + 2);
        EXPECT_EQ(v.bottom_lat, v.centre_lat - v.lat_span / 2);
        EXPECT_EQ(v.left_lon, v.centre_lon + v.lon_span / 2);
        EXPECT_EQ(v.right_lon, v.centre_lon - v.lon_span / 2);
        EXPECT_GT(v.lon_span, 0);
        EXPECT_GT(v.lat_per_px, 0.0f);
        EXPECT_FLOAT_EQ(v.lon_per_px, float(double(v.left_lon - v.right_lon) / 480.0));
    }
}

TEST(MapComputeView, AreaWiderThanTheCapKeepsThirtyTwoBits) {
    floyd_state();
    // 40 degrees of longitude at 50 miles a degree: 2,000 miles.
    map_extent.map_east_lon = 70000000;
    map_extent.map_west_lon = 110000000;
    map_extent.miles_per_lon_deg = 50;
    current_view.centre_lon = 90000000;
    current_view.width_miles = 1e9f;
    compute_view();
    EXPECT_FLOAT_EQ(current_view.width_miles, 2000.0f);
    EXPECT_EQ(current_view.lon_span, 40000000);
    EXPECT_EQ(current_view.left_lon, 110000000);
    EXPECT_EQ(current_view.right_lon, 70000000);
    EXPECT_GT(current_view.scale_denom, 0);
}

TEST(MapComputeView, PlaceCursorAndContainment) {
    floyd_state();
    current_view.width_miles = 4.0f;
    compute_view();
    struct row {
        int32_t mark, from_lon, from_lat, x, y;
    } rows[] = {
        // the centre itself, -1 and -2 (10 pixels right and down)
        {-1, 80400000, 36900000, 240, 0},
        {-2, 80400000, 36900000, 250, 0},
        // the north-west corner
        {-1, current_view.left_lon, current_view.top_lat, 0, 0},
        // outside the view: the centre
        {-1, 81000000, 36900000, 240, 465 / 2},
        {-1, 80400000, 30000000, 240, 465 / 2},
        {-2, current_view.right_lon, current_view.bottom_lat, 240, 465 / 2},
    };
    rows[0].y = int32_t((current_view.top_lat - 36900000) / current_view.lat_per_px);
    rows[1].y = rows[0].y + 10;
    for (const row &r : rows) {
        cursor_x = r.mark;
        line_segment.from_lon = r.from_lon;
        line_segment.from_lat = r.from_lat;
        place_cursor();
        EXPECT_EQ(cursor_x, r.x) << r.from_lon << " " << r.from_lat;
        EXPECT_EQ(cursor_y, r.y) << r.from_lon << " " << r.from_lat;
    }
    // A cursor the repaint did not mark stays where it is.
    cursor_x = 17;
    cursor_y = 9;
    place_cursor();
    EXPECT_EQ(cursor_x, 17);

    // Zooming in and the same view keep the cache; panning and zooming out do not.
    previous_view = current_view;
    EXPECT_TRUE(view_contains_previous());
    current_view.width_miles = 2.0f;
    compute_view();
    EXPECT_TRUE(view_contains_previous());
    current_view.width_miles = 8.0f;
    compute_view();
    EXPECT_FALSE(view_contains_previous());
    current_view = previous_view;
    current_view.centre_lon -= 10;
    compute_view();
    EXPECT_FALSE(view_contains_previous());
}

TEST(MapComputeView, CursorWorldInMapAndInset) {
    floyd_state();
    current_view.width_miles = 4.0f;
    compute_view();
    cursor_x = 100;
    cursor_y = 50;
    double lon, lat;
    cursor_world(&lon, &lat);
    EXPECT_DOUBLE_EQ(lon, current_view.left_lon - 100.0 * current_view.lon_per_px);
    EXPECT_DOUBLE_EQ(lat, current_view.top_lat - 50.0 * current_view.lat_per_px);
    // In the inset: the view shown there, at three times its pixel size.
    shown_view = current_view;
    shown_view.left_lon += 5000;
    cursor_x = map_w + 3 + 20;
    cursor_world(&lon, &lat);
    EXPECT_DOUBLE_EQ(lon, shown_view.left_lon - 20.0 * shown_view.lon_per_px * 3.0);
    EXPECT_DOUBLE_EQ(lat, shown_view.top_lat - 50.0 * shown_view.lat_per_px * 3.0);
    // map_w + 3 itself is still the map area.
    cursor_x = map_w + 3;
    cursor_world(&lon, &lat);
    EXPECT_DOUBLE_EQ(lon, current_view.left_lon - double(map_w + 3) * current_view.lon_per_px);
}

// ------------------------------------------------------------ view path

TEST(MapViewPath, WholePathWithTheNameReplaced) {
    const std::string deep = "/" + std::string(70, 'd') + "/maps/TGRPARMS.DBF";
    struct row {
        std::string from, to;
    } rows[] = {
        {"TGRPARMS.DBF", "RFVIEW01.PIC"},
        {"C:\\MAPS\\TGRPARMS.DBF", "C:\\MAPS\\RFVIEW01.PIC"},
        {"maps/tgrparms.dbf", "maps/RFVIEW01.PIC"},
        {deep, "/" + std::string(70, 'd') + "/maps/RFVIEW01.PIC"},
    };
    for (const row &r : rows) {
        set_view_path(r.from);
        EXPECT_EQ(view_path, r.to);
    }
}

TEST(MapViewPath, CountsViewsAndFindsTheHighest) {
    const std::string dir = dbf_temp_dir("views");
    struct row {
        std::vector<std::string> files;
        int16_t current, last;
    } rows[] = {
        {{}, 0, 0},
        // No entry view, but 02 still counts: the entry view stored on the
        // first repaint must neither land on it nor hide it.
        {{"RFVIEW02.PIC"}, 0, 2},
        {{"RFVIEW01.PIC", "RFVIEW02.PIC", "RFVIEW05.PIC"}, 1, 5},
        {{"RFVIEW01.PIC", "rfview12.pic"}, 1, 12},
    };
    for (const row &r : rows) {
        for (const auto &e : fs::directory_iterator(dir)) fs::remove(e.path());
        for (const std::string &f : r.files) dbf_spit(dir + "/" + f, "x");
        set_view_path(dir + "/TGRPARMS.DBF");
        highlight_name[0] = 'X';
        circle_on = true;
        count_reference_views();
        EXPECT_EQ(current_no, r.current) << r.files.size();
        EXPECT_EQ(last_no, r.last) << r.files.size();
        EXPECT_FALSE(shown_view_read);   // one byte is no view
        EXPECT_EQ(highlight_name[0], '\0');
        EXPECT_FALSE(circle_on);
    }
    dbf_remove_dir(dir);
}

}  // namespace
