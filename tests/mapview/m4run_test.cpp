// mapview run whole under the script screen, on a copy of the sample map and
// on a synthetic area (tigerconv synth + mapsuite), judged by the pictures
// it leaves: the frames and the status strip, the layers in the colours of
// COLORS.DAT, the cursor where the key tables put it, and known map lines
// where the views of S, M, F2 and F8 must put them.  The views are worked
// out here from the map's formulas (an oracle of its own), and the lines
// are read from TIGER1.DBF.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "datafile/c4date.h"
#include "datafile/d4file.h"
#include "datafile/d4record.h"
#include "datafile/f4field.h"
#include "platform/pcvideo.h"
#include "tests/common/dbf_fixture.h"
#include "tests/common/palette_picture.h"
#include "tests/common/png_read.h"
#include "tests/common/script_run.h"

namespace {

const std::string bin = HAZ_BINARY_DIR;
const std::string mapview_exe = bin + "/mapview/mapview";
const std::string sample = std::string(HAZ_SOURCE_DIR) + "/sample/map";

// VGA: 640 x 480, the map area 479 x 464.
constexpr int SW = 640, SH = 480, MW = 479, MH = 464;

std::string sample_copy(const std::string &tag) {
    const std::string dir = dbf_temp_dir(tag);
    dbf_run("cp -r '" + sample + "/.' '" + dir + "'");
    return dir;
}

std::string synth_area(const std::string &tag) {
    const std::string dir = dbf_temp_dir(tag);
    int status = 0;
    dbf_run("'" + bin + "/tools/tigerconv' synth '" + dir + "' >/dev/null 2>&1 && '" + bin +
                "/tools/mapsuite' '" + dir + "' '" + HAZ_SOURCE_DIR + "/sample/suite' >/dev/null 2>&1",
            &status);
    EXPECT_EQ(status, 0);
    return dir;
}

script_result run_map(const std::string &dir, const std::string &script) {
    return run_script_program(mapview_exe, {}, script, dir, {}, 120);
}

// A picture as colour numbers of the 16-colour palette (-1: none of them).
using picture = palette_picture;

picture load(const std::string &path) { return load_palette_picture(path); }

// Share of the pixels of a row or column run that have colour c.
double run_share(const picture &p, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int c) {
    int n = 0, hit = 0;
    for (int32_t y = y1; y <= y2; ++y)
        for (int32_t x = x1; x <= x2; ++x) {
            ++n;
            hit += p.at(x, y) == c;
        }
    return n ? double(hit) / n : 0.0;
}

// The cursor's pixels: the centre column and row and the diamond
// |dx| + |dy| = 6 of a 15 x 15 square.
std::vector<std::pair<int, int>> cursor_pattern() {
    std::vector<std::pair<int, int>> d;
    for (int dy = -7; dy <= 7; ++dy)
        for (int dx = -7; dx <= 7; ++dx)
            if (dx == 0 || dy == 0 || std::abs(dx) + std::abs(dy) == 6) d.push_back({dx, dy});
    return d;
}

// Two pictures of the same map with the cursor at a (first) and b (second),
// in map-area coordinates, at least 15 pixels apart: they differ exactly by
// the cursor's XOR colour 11 on both patterns (and in the read-out box).
void expect_cursor_moved(const picture &pa, const picture &pb, int ax, int ay, int bx, int by,
                         const std::string &what) {
    ASSERT_EQ(pa.w, SW);
    ASSERT_EQ(pb.w, SW);
    std::vector<char> on(std::size_t(SW) * SH, 0);
    int wrong = 0, checked = 0;
    for (auto [cx, cy] : {std::pair<int, int>{ax, ay}, {bx, by}})
        for (auto [dx, dy] : cursor_pattern()) {
            const int x = cx + dx, y = cy + 15 + dy;
            if (x < 0 || y < 0 || x >= SW || y >= SH) continue;
            on[std::size_t(y) * SW + x] = 1;
            ++checked;
            if ((pa.at(x, y) ^ pb.at(x, y)) != 11) ++wrong;
        }
    EXPECT_GT(checked, 20) << what;
    EXPECT_EQ(wrong, 0) << what << ": cursor pixels not where the keys put it";
    int stray = 0;
    for (int y = 0; y < SH; ++y)
        for (int x = 0; x < SW; ++x) {
            if (on[std::size_t(y) * SW + x]) continue;
            if (x >= 266 && x <= 428 && y >= 5 && y <= 12) continue;   // read-out box
            if (pa.at(x, y) != pb.at(x, y)) ++stray;
        }
    EXPECT_EQ(stray, 0) << what << ": pixels changed away from the two cursors";
}

// ------------------------------------------------------------------ oracle

struct extent_info {
    int32_t south, east, north, west;
    int32_t miles_per_lon_deg;
    double area_height, area_width;
};

struct view {
    int32_t centre_lat = 0, centre_lon = 0;
    float width = 0;
    int32_t top = 0, bottom = 0, left = 0, right = 0;
    float lat_px = 0, lon_px = 0;
};

const float aspect = float(double(MH) / double(MW));   // VGA's aspect ratio is 1:1

extent_info read_extent(const std::string &dir) {
    extent_info e{};
    read_ahead_size = 0;
    const database_number db = d4openfile((dir + "/TGRPARMS.DBF").c_str());
    EXPECT_GE(db, 0);
    if (db < 0) return e;
    (void)d4first();
    const char *t = reinterpret_cast<const char *>(d4buffer());
    e.south = c4atol(t + 2, 8);
    e.east = c4atol(t + 11, 9);
    e.north = c4atol(t + 21, 8);
    e.west = c4atol(t + 30, 9);
    (void)d4closefile();
    const int32_t middle = int32_t((int64_t(e.south) + e.north) / 2 / 1000000);
    e.miles_per_lon_deg = int32_t(std::cos(middle * 3.14 / 180.0) * 69.0);
    e.area_height = float((e.north - e.south) / 1000000.0 * 69.0);
    e.area_width = (e.west - e.east) / 1000000.0 * e.miles_per_lon_deg;
    return e;
}

void compute(view &v, const extent_info &e) {
    if (v.width < 0.05f) v.width = 0.05f;
    const double w = v.width;
    const int32_t lon_span = int32_t(w / e.miles_per_lon_deg * 1000000.0);
    const float height = float(w * aspect);
    const int32_t lat_span = int32_t(double(height) / 69.0 * 1000000.0);
    v.top = v.centre_lat + lat_span / 2 + 2;
    v.bottom = v.centre_lat - lat_span / 2;
    v.left = v.centre_lon + lon_span / 2;
    v.right = v.centre_lon - lon_span / 2;
    v.lat_px = float(double(v.top - v.bottom) / MH);
    v.lon_px = float(double(v.left - v.right) / MW);
}

view first_view(const extent_info &e) {
    view v;
    v.centre_lat = int32_t((int64_t(e.south) + e.north) / 2);
    v.centre_lon = int32_t((int64_t(e.west) + e.east) / 2);
    v.width = float(e.area_height / e.area_width <= aspect ? e.area_width : e.area_height / aspect);
    compute(v, e);
    return v;
}

// A view of the given width centred on the map-area point (x, y) of v.
view recentred(const view &v, const extent_info &e, double x, double y, double width) {
    view n;
    n.centre_lon = int32_t(v.left - x * v.lon_px);
    n.centre_lat = int32_t(v.top - y * v.lat_px);
    n.width = float(width);
    compute(n, e);
    return n;
}

// Where the repaint puts the cursor: on the new centre.
void cursor_on_centre(const view &v, int *x, int *y) {
    *x = int(double(v.left - v.centre_lon) / v.lon_px);
    *y = int(double(v.top - v.centre_lat) / v.lat_px);
}

struct map_line {
    int layer;
    std::vector<std::pair<int32_t, int32_t>> points;   // longitude, latitude
};

// The roads (layers 1 to 4, CFCC class A) with their shape points, as the
// plot pass draws them in views narrower than 20 miles.
std::vector<map_line> roads(const std::string &dir) {
    std::vector<map_line> lines;
    std::vector<std::pair<std::string, int32_t>> shapes;   // TLID, first TIGER2 record
    read_ahead_size = -50;
    const database_number t1 = d4openfile((dir + "/TIGER1.DBF").c_str());
    EXPECT_GE(t1, 0);
    if (t1 < 0) return lines;
    const field_ref tlid = f4byname("TLID"), layer = f4byname("LAYER"), cfcc = f4byname("CFCC"),
                    t2 = f4byname("TIGER2_NO"), frlong = f4byname("FRLONG"),
                    frlat = f4byname("FRLAT"), tolong = f4byname("TOLONG"),
                    tolat = f4byname("TOLAT");
    std::vector<std::pair<int32_t, int32_t>> ends;
    for (int r = d4first(); r == 0; r = d4step(1)) {
        const int l = c4atoi(f4text(layer), 2);
        if (l < 1 || l > 4 || f4text(cfcc)[0] != 'A') continue;
        map_line line{l, {}};
        line.points.push_back({c4atol(f4text(frlong), 9), c4atol(f4text(frlat), 8)});
        ends.push_back({c4atol(f4text(tolong), 9), c4atol(f4text(tolat), 8)});
        // Each text is taken before the next field read overwrites it.
        std::string id = f4text(tlid);
        shapes.push_back({id, c4atol(f4text(t2), 8)});
        lines.push_back(line);
    }
    (void)d4closefile();
    read_ahead_size = -50;
    const database_number t2db = d4openfile((dir + "/TIGER2.DBF").c_str());
    EXPECT_GE(t2db, 0);
    if (t2db < 0) return {};
    const field_ref tlid2 = f4byname("TLID");
    field_ref lon[10], lat[10];
    for (int k = 0; k < 10; ++k) {
        lon[k] = f4byname(("LONG" + std::to_string(k + 1)).c_str());
        lat[k] = f4byname(("LAT" + std::to_string(k + 1)).c_str());
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (shapes[i].second > 0 && d4fetch(shapes[i].second) == 0) {
            do {
                if (shapes[i].first != f4text(tlid2)) break;
                for (int k = 0; k < 10; ++k) {
                    const int32_t y = c4atol(f4text(lat[k]), 8);
                    if (y == 0) break;
                    lines[i].points.push_back({c4atol(f4text(lon[k]), 9), y});
                }
            } while (d4step(1) == 0);
        }
        lines[i].points.push_back(ends[i]);
    }
    (void)d4closefile();
    return lines;
}

// The share of points along the line in view v (shifted by dx pixels) that
// find colour c within one pixel, counting the points that lie well inside
// the view; -1 when fewer than 8 of 40 points along it do, or when the line
// is shorter than 25 pixels.
double line_hits(const picture &p, const view &v, const map_line &l, int c, int dx = 0) {
    std::vector<std::pair<double, double>> px;
    double length = 0;
    for (auto [lon, lat] : l.points) {
        const double x = double(v.left - lon) / v.lon_px, y = double(v.top - lat) / v.lat_px;
        if (!px.empty()) length += std::hypot(x - px.back().first, y - px.back().second);
        px.push_back({x, y});
    }
    if (length < 25) return -1;
    int hit = 0, n = 0;
    std::size_t seg = 0;
    double done = 0;   // length of the pieces before seg
    for (int i = 1; i < 40; ++i) {
        const double at = length * i / 40.0;
        while (seg + 2 < px.size()) {
            const double piece = std::hypot(px[seg + 1].first - px[seg].first,
                                            px[seg + 1].second - px[seg].second);
            if (done + piece >= at) break;
            done += piece;
            ++seg;
        }
        const double piece = std::hypot(px[seg + 1].first - px[seg].first,
                                        px[seg + 1].second - px[seg].second);
        const double t = piece > 0 ? (at - done) / piece : 0;
        const double fx = px[seg].first + t * (px[seg + 1].first - px[seg].first);
        const double fy = px[seg].second + t * (px[seg + 1].second - px[seg].second);
        if (fx < 3 || fx > MW - 3 || fy < 3 || fy > MH - 3) continue;
        const int x = int(fx) + dx, y = int(fy) + 15;
        bool found = false;
        for (int yy = y - 1; yy <= y + 1 && !found; ++yy)
            for (int xx = x - 1; xx <= x + 1 && !found; ++xx) found = p.at(xx, yy) == c;
        hit += found;
        ++n;
    }
    return n >= 8 ? double(hit) / n : -1;
}

// Every line of the list that reaches well into v is found at its place, and
// the same lines moved sideways by 6 pixels are not (so the check can fail).
void expect_lines_in_view(const picture &p, const view &v, const std::vector<map_line> &lines,
                          int colour, int at_least, const std::string &what) {
    int tried = 0, good = 0;
    double shifted = 0;
    for (const map_line &l : lines) {
        const double h = line_hits(p, v, l, colour);
        if (h < 0) continue;
        ++tried;
        good += h >= 0.9;
        shifted += line_hits(p, v, l, colour, 6);
        if (tried == 12) break;
    }
    EXPECT_GE(tried, at_least) << what;
    EXPECT_EQ(good, tried) << what << ": lines not where the view puts them";
    if (tried > 0) {
        EXPECT_LT(shifted / tried, 0.6) << what;
    }
}

// The frames of the repaint and the status strip's background.
void expect_frames(const picture &p, const std::string &what) {
    ASSERT_EQ(p.w, SW) << what;
    ASSERT_EQ(p.h, SH) << what;
    const int inset_bottom = int(MH * 0.33 + 33.0), panel_top = int(MH * 0.33 + 35.0);
    // The map area's frame, where lines at the view's edges may cover it.
    EXPECT_LT(run_share(p, 0, 15, MW, 15, 0), 0.02) << what;
    EXPECT_LT(run_share(p, 0, 15, 0, MH + 15, 0), 0.02) << what;
    EXPECT_LT(run_share(p, MW, 15, MW, MH + 15, 0), 0.02) << what;
    EXPECT_LT(run_share(p, 0, MH + 15, MW, MH + 15, 0), 0.02) << what;
    EXPECT_GT(run_share(p, 0, 15, MW, 15, 15) + run_share(p, 0, 15, 0, MH + 15, 15), 0.6) << what;
    EXPECT_EQ(run_share(p, MW + 3, 15, SW - 4, 15, 14), 1.0) << what;
    EXPECT_EQ(run_share(p, MW + 3, inset_bottom, SW - 4, inset_bottom, 14), 1.0) << what;
    EXPECT_EQ(run_share(p, SW - 4, 15, SW - 4, inset_bottom, 14), 1.0) << what;
    EXPECT_EQ(run_share(p, MW + 3, panel_top, SW - 4, panel_top, 12), 1.0) << what;
    EXPECT_EQ(run_share(p, MW + 3, MH + 15, SW - 4, MH + 15, 12), 1.0) << what;
    EXPECT_EQ(run_share(p, SW - 4, panel_top, SW - 4, MH + 15, 12), 1.0) << what;
    // The strip: cyan under blue text.
    EXPECT_GT(run_share(p, 2, 2, SW - 3, 12, 3), 0.6) << what;
    EXPECT_GT(run_share(p, 2, 2, SW - 3, 12, 1), 0.05) << what;
}

int count_in_map(const picture &p, int c) {
    int n = 0;
    for (int y = 16; y < MH + 15; ++y)
        for (int x = 1; x < MW; ++x) n += p.at(x, y) == c;
    return n;
}

std::string keys(const char *name, int n) {
    std::string s = "key";
    for (int i = 0; i < n; ++i) s += std::string(" ") + name;
    return s + "\n";
}

// ------------------------------------------------------------------ runs

// S, M, F2 and F8 from the first view, a picture after each; before them
// the cursor moves left by 8 x 'left' and down by 4 x 'down' pixels.
struct scale_run {
    std::string dir;
    script_result r;
    int left, down;
};

scale_run run_scales(const std::string &dir, int left = 0, int down = 0) {
    std::string s;
    s += "picture " + dir + "/first.png\n";
    if (left) s += keys("Ctrl-Left", left);
    if (down) s += keys("Down", down);
    s += "key S\ntype 63360\nkey Enter\npicture " + dir + "/s.png\n";
    s += "key M\ntype 5\nkey Enter\npicture " + dir + "/m.png\n";
    s += "key F2 Enter\npicture " + dir + "/f2.png\n";
    s += keys("Ctrl-Right", 5) + keys("Up", 5);
    s += "key F8\npicture " + dir + "/f8.png\n";
    s += "key F10\n";
    return {dir, run_map(dir, s), left, down};
}

void expect_scale_views(const scale_run &run, int at_least) {
    const std::string &dir = run.dir;
    EXPECT_EQ(run.r.exit_code, 1) << run.r.err;
    const extent_info e = read_extent(dir);
    const std::vector<map_line> lines = roads(dir);
    const view v0 = first_view(e);
    int cx = MW / 2 - 8 * run.left, cy = MH / 2 + 4 * run.down;
    const view vs = recentred(v0, e, cx, cy, 63360 * 7 / 63360.0);
    cursor_on_centre(vs, &cx, &cy);
    const view vm = recentred(vs, e, cx, cy, 5.0);
    cursor_on_centre(vm, &cx, &cy);
    // The zoom box: a third of the map width around the cursor, centred on
    // its middle column and the cursor's row.
    const int x1 = cx - int(MW / 6.0), x2 = x1 + int(MW / 3.0);
    const int h = int(double(MH) / MW * (x2 - x1) / 2.0);
    const view vf = recentred(vm, e, (x1 + x2) / 2, ((cy - h) + (cy + h)) / 2,
                              double(vm.width) * (x2 - x1) / MW);
    cursor_on_centre(vf, &cx, &cy);
    const view v8 = recentred(vf, e, cx + 40, cy - 20, vf.width);
    for (const char *name : {"first", "s", "m", "f2", "f8"})
        expect_frames(load(dir + "/" + name + ".png"), name);
    expect_lines_in_view(load(dir + "/s.png"), vs, lines, 15, at_least, "S 63360");
    expect_lines_in_view(load(dir + "/m.png"), vm, lines, 15, at_least, "M 5");
    expect_lines_in_view(load(dir + "/f2.png"), vf, lines, 15, at_least, "F2 Enter");
    expect_lines_in_view(load(dir + "/f8.png"), v8, lines, 15, at_least, "F8");
}

TEST(MapRun, ScaleMilesBoxAndCentreOnTheSample) {
    const std::string dir = sample_copy("m4run_scale");
    expect_scale_views(run_scales(dir), 5);
    dbf_remove_dir(dir);
}

TEST(MapRun, ScaleMilesBoxAndCentreOnASyntheticArea) {
    const std::string dir = synth_area("m4run_synth");
    // The area is sparse: the views are taken around its zigzag road.
    expect_scale_views(run_scales(dir, 6, 19), 1);
    // The first view: no COLORS.DAT, so the default colours: the county
    // boundary yellow; the run leaves the 20 bytes of those colours.
    const picture first = load(dir + "/first.png");
    EXPECT_GT(count_in_map(first, 14), 100);
    const std::string colours = dbf_slurp(dir + "/COLORS.DAT");
    const std::string defaults("\x0e\0\x0f\0\x0f\0\x0f\0\x0f\0\x02\0\x0c\0\x0e\0\x09\0\x09\0", 20);
    EXPECT_EQ(colours, defaults);
    dbf_remove_dir(dir);
}

TEST(MapRun, LayersInTheColoursOfColorsDat) {
    const std::string dir = sample_copy("m4run_colours");
    // The first view shows layers 0, 1, 2 and 8 (LAYERSEL.DBF: 999 40 40 20
    // 10 20 10 20 40 20 against 29.5 miles).
    const int colours[10] = {13, 6, 6, 6, 6, 2, 12, 13, 10, 10};
    std::string bytes;
    for (int c : colours) bytes += std::string(1, char(c)) + std::string(1, '\0');
    dbf_spit(dir + "/COLORS.DAT", bytes);
    const script_result r = run_map(dir, "picture " + dir + "/first.png\nkey F10\n");
    EXPECT_EQ(r.exit_code, 1) << r.err;
    const picture p = load(dir + "/first.png");
    expect_frames(p, "first");
    EXPECT_GT(count_in_map(p, 13), 500);    // the county boundary
    EXPECT_GT(count_in_map(p, 6), 500);     // primary roads
    EXPECT_GT(count_in_map(p, 10), 200);    // the shoreline
    for (int c : {14, 15, 9, 2}) EXPECT_EQ(count_in_map(p, c), 0) << "colour " << c;
    EXPECT_EQ(dbf_slurp(dir + "/COLORS.DAT"), bytes);
    dbf_remove_dir(dir);
}

TEST(MapRun, CursorAfterKeyTablesAndClicks) {
    const std::string dir = sample_copy("m4run_cursor");
    const std::string pic = "picture " + dir + "/";
    std::string s;
    // From the centre (239, 232): Up stops at 4.
    s += keys("Up", 60) + pic + "a.png\n" + keys("Ctrl-Right", 4) + pic + "b.png\n";
    // Down to map_h - 1, then Down goes to map_h + 3 and no further.
    s += keys("Down", 114) + keys("2", 3) + keys("Down", 2) + pic + "c.png\n";
    s += keys("Ctrl-Left", 4) + pic + "d.png\n";
    // Beside the inset's picture Right enters the inset.
    s += keys("Up", 80) + keys("Right", 61) + pic + "e.png\n" + keys("Right", 4) + pic + "f.png\n";
    // Lower down it stops at the map edge.
    s += keys("Left", 10) + keys("Down", 12) + keys("Right", 10) + pic + "g.png\n";
    s += keys("Ctrl-Left", 4) + pic + "h.png\n";
    // Clicks, and the keyboard's Shift-F9 as a click at the pointer.
    s += "click left 100 300\n" + pic + "i.png\nclick left 140 300\n" + pic + "j.png\n";
    s += "mouse move 200 100\nkey Shift-F9\n" + pic + "k.png\n";
    s += "mouse move 240 100\nkey Shift-F9\n" + pic + "l.png\n";
    // A cursor at (0, 0) through a repaint (Alt-B twice: census blocks on
    // and off again) is drawn, and leaves no ghost when it moves.
    s += "click left 0 15\nkey Alt-B\n" + pic + "m0.png\nkey Alt-B\n" + pic + "m.png\n" +
         keys("Ctrl-Right", 4) + pic + "n.png\n";
    s += "key F10\n";
    const script_result r = run_map(dir, s);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    auto L = [&](const char *n) { return load(dir + "/" + n + ".png"); };
    expect_cursor_moved(L("a"), L("b"), 239, 4, 271, 4, "Up at 4");
    expect_cursor_moved(L("c"), L("d"), 271, MH + 3, 239, MH + 3, "Down at map_h - 1");
    expect_cursor_moved(L("e"), L("f"), MW + 4, MH + 3 - 320, MW + 20, MH + 3 - 320, "into the inset");
    expect_cursor_moved(L("g"), L("h"), MW, 195, MW - 32, 195, "Right below the inset");
    expect_cursor_moved(L("i"), L("j"), 100, 285, 140, 285, "clicks");
    expect_cursor_moved(L("k"), L("l"), 200, 85, 240, 85, "Shift-F9");
    expect_cursor_moved(L("a"), L("m"), 239, 4, 0, 0, "cursor at 0, 0 after a repaint");
    expect_cursor_moved(L("m"), L("n"), 0, 0, 32, 0, "cursor off 0, 0");
    dbf_remove_dir(dir);
}

// Commands that draw over the present map or give up leave it as it was:
// a cancelled S, an M of a lone ".", F4 (street names on, no repaint) with
// the cursor on a stream of the first view; then the cursor moves off clean.
TEST(MapRun, CommandsOverThePresentMapLeaveNoMarks) {
    const std::string dir = sample_copy("m4run_marks");
    const std::string pic = "picture " + dir + "/";
    // Without the printer table, P f tells so and repaints after a key.
    std::filesystem::remove(dir + "/PRX_TBL.BIN");
    // The commands of later parts, stubs that show nothing: P (asks where to
    // print, prints nothing, repaints), Alt-S (no overlay near), the text
    // screens F3, F6, F7 and Alt-P left with Esc (graphics left and entered
    // again, repaint), C (no radius: the prompt, cancelled), Alt-H, Home,
    // PgDn, Tab, F1, T, I O.  The reference-view and help keys come back to
    // where they started: PgDn to the empty slot and PgUp to view 01 again,
    // Tab twice, F1's message ended by a key (z: nothing, once the message
    // is gone).
    std::string later;
    const char *stubs[] = {"P f x", "P Esc", "Alt-S F10", "F3 Esc", "F6 Esc", "F7 Esc", "Alt-P Esc", "C Esc", "Alt-H",
                           "Home", "PgDn PgUp", "Tab Tab", "F1 x z", "T", "I O Esc"};
    for (int i = 0; i < int(sizeof stubs / sizeof *stubs); ++i)
        later += std::string("key ") + stubs[i] + "\n" + pic + "s" + std::to_string(i) + ".png\n";
    const script_result r = run_map(
        dir, pic + "p0.png\nkey S\ntype 12\nkey Esc\n" + pic + "p1.png\nkey M\ntype .\nkey Enter\n" +
                 pic + "p2.png\n" + later + "key F4\n" + pic + "p3.png\n" + keys("Ctrl-Right", 4) +
                 pic + "p4.png\nkey F10\n");
    EXPECT_EQ(r.exit_code, 1) << r.err;
    auto L = [&](const char *n) { return load(dir + "/" + n + ".png"); };
    const picture p0 = L("p0");
    // The cursor lies on a line: some of its pixels are not plain colour 11.
    int on_line = 0;
    for (auto [dx, dy] : cursor_pattern()) on_line += p0.at(MW / 2 + dx, MH / 2 + 15 + dy) != 11;
    EXPECT_GT(on_line, 0);
    std::vector<std::string> same = {"p1", "p2"};
    for (int i = 0; i < 15; ++i) same.push_back("s" + std::to_string(i));
    for (const std::string &name : same) {
        const char *n = name.c_str();
        const picture p = L(n);
        int diff = 0, first = -1;
        for (std::size_t i = 0; i < p.c.size() && i < p0.c.size(); ++i)
            if (p.c[i] != p0.c[i]) {
                if (first < 0) first = int(i);
                ++diff;
            }
        EXPECT_EQ(diff, 0) << n << ": first at " << first % SW << "," << first / SW;
    }
    // F4 only adds the street names, white, to the map (the cursor's square
    // aside, where a letter under it shows XORed).
    const picture p3 = L("p3");
    int not_names = 0;
    for (int y = 0; y < SH; ++y)
        for (int x = 0; x < SW; ++x) {
            if (std::abs(x - MW / 2) <= 7 && std::abs(y - 15 - MH / 2) <= 7) continue;
            not_names += p3.at(x, y) != p0.at(x, y) && p3.at(x, y) != 15;
        }
    EXPECT_EQ(not_names, 0);
    expect_cursor_moved(p3, L("p4"), MW / 2, MH / 2, MW / 2 + 32, MH / 2, "after F4");
    dbf_remove_dir(dir);
}

// A click on the help panel's "M:" line asks for the miles as M does.
TEST(MapRun, HelpPanelClickQueuesItsKey) {
    const std::string dir = sample_copy("m4run_help");
    const int line_y = int(MH * 0.33) + 37 + 12 * 14 + 7;
    const script_result r = run_map(
        dir, "click left " + std::to_string(MW + 20) + " " + std::to_string(line_y) +
                 "\ntype 5\nkey Enter\npicture " + dir + "/clicked.png\nkey F10\n");
    EXPECT_EQ(r.exit_code, 1) << r.err;
    const script_result typed =
        run_map(dir, "key M\ntype 5\nkey Enter\npicture " + dir + "/typed.png\nkey F10\n");
    EXPECT_EQ(typed.exit_code, 1) << typed.err;
    const picture a = load(dir + "/clicked.png"), b = load(dir + "/typed.png");
    ASSERT_EQ(a.c.size(), b.c.size());
    EXPECT_TRUE(a.c == b.c);
    expect_frames(a, "clicked");
    dbf_remove_dir(dir);
}

TEST(MapRun, EscCopiesKeyclearF10DoesNotAndNothingIsPacked) {
    for (const char *k : {"Esc", "F10"}) {
        const std::string dir = sample_copy("m4run_end");
        dbf_spit(dir + "/KEYSTROK.MEM", "saved keystrokes");
        const std::string overlays = dbf_slurp(dir + "/OVERLAYS.DBF");
        const script_result r = run_map(dir, std::string("key ") + k + "\n");
        EXPECT_EQ(r.exit_code, 1) << k << r.err;
        EXPECT_EQ(dbf_slurp(dir + "/KEYSTROK.MEM"),
                  std::string(k) == "Esc" ? dbf_slurp(dir + "/KEYCLEAR.MEM") : "saved keystrokes")
            << k;
        std::string screen;
        for (const std::string &line : r.screen) screen += line;
        EXPECT_EQ(screen.find("PACKING"), std::string::npos) << k;
        EXPECT_EQ(dbf_slurp(dir + "/OVERLAYS.DBF"), overlays) << k;
        EXPECT_EQ(dbf_stored_count(dbf_slurp(dir + "/LAYERSEL.DBF")), 10) << k;
        EXPECT_EQ(dbf_slurp(dir + "/COLORS.DAT").size(), 20u) << k;
        dbf_remove_dir(dir);
    }
}

}  // namespace
