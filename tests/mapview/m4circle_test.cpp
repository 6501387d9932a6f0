// The circle, the footprint and the corridor, judged by their pixels on a
// 10-mile view: the footprint's axis for the wind directions, no drawing
// from fields that hold no number, half-widths carried forward, far points
// saturated; the corridor beside vertical and level pieces; the radius
// entry (Esc, no digit, 0, a radius) and the C key's three cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "datafile/r4request.h"
#include "mapview/m4circle.h"
#include "mapview/m4loop.h"
#include "mapview/m4state.h"
#include "platform/pcgraph.h"
#include "platform/pcvideo.h"
#include "tests/common/dbf_fixture.h"
#include "tests/common/png_read.h"
#include "tests/common/script_run.h"
#include "tests/mapview/m4fixture.h"

namespace {

void put(int offset, const char *text) {
    std::memcpy(map_request + offset, text, std::strlen(text));
}

void set_widths(const std::vector<const char *> &w) {
    std::memset(map_request + R4_FOOTPRINT, ' ', R4_FOOTPRINT_WIDTHS * 7);
    for (std::size_t i = 0; i < w.size(); ++i) put(R4_FOOTPRINT + 7 * int(i), w[i]);
}

// A 10-mile view, a blank request, the circle of 2 miles on the view's
// centre, a clear screen and the map viewport.
void circle_view(void) {
    m4fixture_view(10.0f);
    std::memset(map_request, ' ', MAP_REQUEST_BYTES);
    circle_lon = current_view.centre_lon;
    circle_lat = current_view.centre_lat;
    circle_radius = 2.0f;
    circle_on = info_lines_on = false;
    m4whole_viewport();
    clearviewport();
    m4map_viewport();
}

void centre(int32_t *x, int32_t *y) {
    *x = int32_t((double(current_view.left_lon) - circle_lon) / current_view.lon_per_px);
    *y = int32_t((double(current_view.top_lat) - circle_lat) / current_view.lat_per_px);
}

// Pixels of colour c in the map area, in map-area coordinates.
std::vector<std::pair<int32_t, int32_t>> pixels(int c) {
    m4whole_viewport();
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int32_t y = 0; y <= map_h; ++y)
        for (int32_t x = 0; x <= map_w; ++x)
            if (int(getpixel(x, y + STATUS_HEIGHT)) == c) out.push_back({x, y});
    m4map_viewport();
    return out;
}

// Colour c within one pixel of the map-area point (x, y).
bool near(int32_t x, int32_t y, int c) {
    m4whole_viewport();
    bool found = false;
    for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx)
            found |= int(getpixel(x + dx, y + dy + STATUS_HEIGHT)) == c;
    m4map_viewport();
    return found;
}

TEST(Footprint, AxisPointsAwayFromTheWind) {
    struct { const char *wind; int dx, dy; } rows[] = {
        {"270", 1, 0},   // from the west: to the right
        {"  0", 0, 1},   // from the north: downward
        {" 90", -1, 0},  // from the east: to the left
    };
    for (const auto &r : rows) {
        circle_view();
        put(R4_WIND_FROM, r.wind);
        set_widths(std::vector<const char *>(25, "    0.0"));
        draw_footprint();
        int32_t cx = 0, cy = 0;
        centre(&cx, &cy);
        const int32_t R = int32_t(double(map_w) / 10.0 * 2.0);
        int on_axis = 0;
        for (int32_t t = 2; t <= R - 2; ++t) on_axis += near(cx + r.dx * t, cy + r.dy * t, 12);
        EXPECT_EQ(on_axis, R - 3) << r.wind;
        // One line (drawn twice) to the circle's radius and no further.
        const auto lit = pixels(12);
        EXPECT_GE(int(lit.size()), R - 2) << r.wind;
        EXPECT_LE(int(lit.size()), R + 3) << r.wind;
        for (int32_t t = R + 3; t <= R + 20; ++t)
            EXPECT_FALSE(near(cx + r.dx * t, cy + r.dy * t, 12)) << r.wind << " at " << t;
    }
}

TEST(Footprint, NothingWithoutAWindOrAFirstHalfWidth) {
    struct { const char *wind, *first; } rows[] = {
        {"   ", "    0.5"}, {" x ", "    0.5"}, {" . ", "    0.5"},
        {"270", "       "}, {"270", "abc    "}, {"270", "  -.   "},
    };
    for (const auto &r : rows) {
        circle_view();
        put(R4_WIND_FROM, r.wind);
        set_widths({r.first, "    0.5", "    0.5"});
        draw_footprint();
        EXPECT_TRUE(pixels(12).empty()) << "'" << r.wind << "' '" << r.first << "'";
    }
}

TEST(Footprint, LaterHalfWidthsCarryForward) {
    auto draw = [](const std::vector<const char *> &w) {
        circle_view();
        put(R4_WIND_FROM, "270");
        set_widths(w);
        draw_footprint();
        return pixels(12);
    };
    const auto all = draw(std::vector<const char *>(25, "    0.5"));
    EXPECT_EQ(draw({"    0.5"}), all);
    EXPECT_EQ(draw({"    0.5", "   -   ", "  nope "}), all);
    // The far end: half a mile either side of the axis at the radius.
    draw({"    0.5"});
    int32_t cx = 0, cy = 0;
    centre(&cx, &cy);
    const int32_t R = int32_t(double(map_w) / 10.0 * 2.0);
    const int32_t h = int32_t(0.5 * double(float(double(map_h) / current_view.height_miles)));
    EXPECT_TRUE(near(cx + R, cy + h, 12));
    EXPECT_TRUE(near(cx + R, cy - h, 12));
}

TEST(Footprint, FarPointsSaturateInsteadOfWrapping) {
    // Half-widths of some ten million miles lie far above and below the
    // screen: all that shows is the two lines from the centre towards them.
    circle_view();
    put(R4_WIND_FROM, "270");
    std::vector<std::string> texts;
    for (int i = 0; i < 25; ++i) texts.push_back(std::to_string(9999999 - 10000 * i));
    std::vector<const char *> widths;
    for (const std::string &t : texts) widths.push_back(t.c_str());
    set_widths(widths);
    draw_footprint();
    int32_t cx = 0, cy = 0;
    centre(&cx, &cy);
    const auto lit = pixels(12);
    EXPECT_GT(int(lit.size()), map_h / 2);
    int off = 0;
    for (auto [x, y] : lit) off += x < cx - 4 || x > cx + 4;
    EXPECT_EQ(off, 0);
}

TEST(Corridor, ParallelLinesAtTheHalfWidth) {
    struct {
        const char *what, *miles;
        std::vector<int32_t> points;
        int lines;   // 0: nothing drawn; 1: vertical piece; 2: level piece
    } rows[] = {
        {"vertical", "  1.0", {200, 100, 200, 300}, 1},
        {"level", "  1.0", {100, 200, 300, 200}, 2},
        {"one point", "  1.0", {200, 100}, 0},
        {"no miles", "     ", {200, 100, 200, 300}, 0},
        {"bad miles", "  x  ", {200, 100, 200, 300}, 0},
        {"far away", "99999", {200, 100, 200, 300}, 0},
    };
    for (const auto &r : rows) {
        circle_view();
        put(R4_MILES, r.miles);
        setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
        draw_corridor(r.points.data(), int32_t(r.points.size() / 2));
        const auto lit = pixels(14);
        if (r.lines == 0) {
            EXPECT_TRUE(lit.empty()) << r.what;
            continue;
        }
        const double kx = double(map_w) / current_view.width_miles;
        const double ky = double(map_h) / current_view.height_miles;
        int good = 0;
        for (auto [x, y] : lit) {
            if (r.lines == 1)
                good += (x == int32_t(200 - 0.5 * kx) || x == int32_t(200 + 0.5 * kx)) && y >= 100 &&
                        y <= 300;
            else
                good += (y == int32_t(200 + 0.5 * ky) || y == int32_t(200 - 0.5 * ky)) && x >= 100 &&
                        x <= 300;
        }
        EXPECT_EQ(good, int(lit.size())) << r.what;
        EXPECT_EQ(int(lit.size()), 2 * 201) << r.what;
    }
}

// The radius entry, each answer in a child of its own.
TEST(CircleEntry, EscNoDigitZeroAndARadius) {
    struct { const char *script; int16_t result; float radius; } rows[] = {
        {"key Esc\n", 0, 1.0f},
        {"key Enter\n", 0, 1.0f},
        {"type .\nkey Enter\n", 0, 1.0f},
        {"type 0\nkey Enter\n", 1, 0.0f},
        {"type 2.5\nkey Enter\n", 1, 2.5f},
    };
    for (const auto &r : rows) {
        const auto row = r;
        const std::string dir = dbf_temp_dir("m4circle_entry");
        const script_result res = run_script(
            [row] {
                circle_view();
                put(R4_MILES, " 2.0 ");
                put(R4_MILES2, " 1.0 ");
                set_widths({"    0.5"});
                circle_radius = 1.0f;
                cursor_x = 100;
                cursor_y = 120;
                const int32_t lon = circle_lon, lat = circle_lat;
                int fails = 0;
                if (enter_circle_radius() != row.result) fails |= 1;
                if (circle_radius != row.radius) fails |= 2;
                const bool taken = row.result == 1;
                if (circle_on != taken) fails |= 4;
                // A taken radius drops the request's circle colour, corridor
                // and footprint; a cancelled one changes nothing.
                if (m4request_blank(R4_MILES, 5) != taken || m4request_blank(R4_MILES2, 5) != taken ||
                    m4request_blank(R4_FOOTPRINT, 7) != taken)
                    fails |= 8;
                if (!taken && (circle_lon != lon || circle_lat != lat)) fails |= 16;
                // The circle on the cursor in colour 14 (none of radius 0).
                const int32_t R = int32_t(double(map_w) / 10.0 * row.radius);
                const bool drawn = !pixels(14).empty() && near(cursor_x + R, cursor_y, 14) &&
                                   near(cursor_x, cursor_y - R, 14);
                if (drawn != (taken && row.radius > 0.0f)) fails |= 32;
                if (taken) {
                    int32_t x = 0, y = 0;
                    centre(&x, &y);
                    if (std::abs(x - cursor_x) > 1 || std::abs(y - cursor_y) > 1) fails |= 64;
                }
                // The status line is back in its normal form.
                m4whole_viewport();
                if (getpixel(630, 2) != 3) fails |= 128;
                return fails;
            },
            "picture " + dir + "/prompt.png\n" + r.script);
        EXPECT_EQ(res.exit_code, 0) << r.script << res.err;
        // The prompt in colour 15 on the cleared strip, from its first cell.
        int32_t w = 0, h = 0;
        std::vector<uint32_t> px;
        ASSERT_TRUE(read_png(dir + "/prompt.png", &w, &h, px));
        int white = 0, other = 0, first = 0;
        for (int32_t y = 0; y < 14; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const uint32_t c = px[std::size_t(y) * std::size_t(w) + std::size_t(x)];
                if (c == pc_palette16[15]) ++white;
                else if (c != pc_palette16[0]) ++other;
                if (x < 8 && c == pc_palette16[15]) ++first;   // "E" in the first cell
            }
        EXPECT_GT(white, 200) << r.script;
        EXPECT_GT(first, 5) << r.script;
        EXPECT_EQ(other, 0) << r.script;
        dbf_remove_dir(dir);
    }
}

// C with a request circle draws it at once; Alt-C puts the user's circle
// on the cursor; C takes it off (a repaint); C again draws it at once in
// colour 14.
TEST(CircleEntry, CAltCCC) {
    const script_result res = run_script(
        [] {
            circle_view();
            put(R4_MILES, " 2.0 ");
            circle_radius = 1.0f;
            int fails = 0;
            int32_t cx = 0, cy = 0;
            centre(&cx, &cy);
            const int32_t r1 = int32_t(double(map_w) / 10.0 * 1.0);
            handle_map_key('C');
            if (!circle_on || !info_lines_on || redraw) fails |= 1;
            if (!near(cx + r1, cy, 12) || !near(cx - r1, cy, 12)) fails |= 2;
            cursor_x = 100;
            cursor_y = 100;
            handle_map_key(0x2E00);   // Alt-C: "3" Enter
            const int32_t r3 = int32_t(double(map_w) / 10.0 * 3.0);
            if (!circle_on || info_lines_on || circle_radius != 3.0f) fails |= 4;
            if (!near(100 + r3, 100, 14)) fails |= 8;
            handle_map_key('c');
            if (circle_on || info_lines_on || !redraw) fails |= 16;
            // The repaint clears the screen; then C draws the circle again.
            redraw = false;
            m4whole_viewport();
            clearviewport();
            m4map_viewport();
            handle_map_key('C');
            if (!circle_on || redraw) fails |= 32;
            if (!near(100 + r3, 100, 14) || !near(100, 100 + r3, 14)) fails |= 64;
            if (!pixels(12).empty()) fails |= 128;
            return fails;
        },
        "type 3\nkey Enter\n");
    EXPECT_EQ(res.exit_code, 0) << res.err;
}

// A picture of a whole run as palette colours, read in map-area coordinates.
struct picture {
    int32_t w = 0, h = 0;
    std::vector<uint32_t> px;
    int at(int32_t x, int32_t y) const {   // map-area coordinates
        const uint32_t c = px[std::size_t(y + STATUS_HEIGHT) * std::size_t(w) + std::size_t(x)];
        for (int k = 0; k < 16; ++k)
            if (pc_palette16[k] == c) return k;
        return -1;
    }
    bool near(int32_t x, int32_t y, int c) const {
        for (int32_t dy = -2; dy <= 2; ++dy)
            for (int32_t dx = -2; dx <= 2; ++dx)
                if (at(x + dx, y + dy) == c) return true;
        return false;
    }
    std::vector<std::pair<int32_t, int32_t>> all(int c) const {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (int32_t y = 1; y < 464; ++y)
            for (int32_t x = 1; x < 479; ++x)
                if (at(x, y) == c) out.push_back({x, y});
        return out;
    }
};

// A scratch copy of the sample whose PARAMS.DBF holds a request (python3-dbf
// writes it: the assignments are Python statements on record r).  Empty when
// the tool is missing.
std::string request_copy(const std::string &tag, const std::string &assignments) {
    int status = 0;
    dbf_run("/usr/bin/python3 -c 'import dbf' 2>/dev/null", &status);
    if (status != 0) return "";
    const std::string dir = dbf_temp_dir(tag);
    dbf_run("cp -r '" + std::string(HAZ_SOURCE_DIR) + "/sample/map/.' '" + dir + "'");
    dbf_run("/usr/bin/python3 -c \"import dbf\n"
            "t = dbf.Table('" + dir + "/PARAMS.DBF'); t.open(dbf.READ_WRITE)\n"
            "with t[0] as r:\n" + assignments + "t.close()\"", &status);
    EXPECT_EQ(status, 0);
    return dir;
}

// A whole run on the sample with a request: a 2-mile circle around the
// requested point, wind from 270 and half-widths of half a mile.  C draws
// the circle (colour 12), the footprint to the right and the information
// lines at once; C takes them off; Alt-C "1" puts a circle of the user's on
// the cursor (colour 14); C C takes it off and draws it again at once.
TEST(CircleRun, RequestCircleFootprintAndTheUsersCircle) {
    std::string fp;
    for (int i = 0; i < 25; ++i) fp += "    0.5";
    const std::string dir = request_copy(
        "m4circle_run", "    r.on_off = '1'; r.miles = ' 2.0'; r.miles2 = ''; r.circle = 'Y'\n"
                        "    r.longitude = '80369000'; r.latitude = '36916000'; r.ovrnumber = ''\n"
                        "    r.faclname = 'ACME'; r.wind_from = '270'; r.footprint = '" + fp + "'\n");
    if (dir.empty()) GTEST_SKIP() << "python3-dbf not installed";
    const std::string pic = "picture " + dir + "/";
    const script_result r = run_script_program(
        HAZ_BINARY_DIR "/mapview/mapview", {},
        "key C\n" + pic + "b.png\nkey C\n" + pic + "c.png\nkey Alt-C\ntype 1\nkey Enter\n" + pic +
            "d.png\nkey C C\n" + pic + "e.png\nkey F10\n",
        dir, {}, 60);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    picture b, c, d, e;
    for (auto [p, n] : {std::pair<picture *, const char *>{&b, "b"}, {&c, "c"}, {&d, "d"}, {&e, "e"}})
        ASSERT_TRUE(read_png(dir + "/" + n + ".png", &p->w, &p->h, p->px)) << n;
    // The view is 2 miles high around the point, in the middle of the map.
    const float width = float(2.0 / double(float(464.0 / 479.0)));
    const int32_t cx = 239, cy = 232, R = int32_t(479.0 / width * 1.0), h = int32_t(0.5 * 464.0 / 2.0);
    for (auto [x, y] : {std::pair<int32_t, int32_t>{cx + R, cy}, {cx - R, cy}, {cx, cy + R}, {cx, cy - R}})
        EXPECT_TRUE(b.near(x, y, 12)) << "circle at " << x << "," << y;
    for (int32_t x : {cx + R / 2, cx + R - 4}) {
        EXPECT_TRUE(b.near(x, cy + h, 12)) << "footprint at " << x;
        EXPECT_TRUE(b.near(x, cy - h, 12)) << "footprint at " << x;
        EXPECT_FALSE(b.near(cx - (x - cx), cy + h, 12)) << "no footprint on the left";
    }
    int info = 0;   // "ACME" at (5, 17)
    for (int32_t y = 17; y < 25; ++y)
        for (int32_t x = 5; x < 37; ++x) info += b.at(x, y) == 14;
    EXPECT_GT(info, 20);
    EXPECT_TRUE(c.all(12).empty());
    EXPECT_TRUE(d.all(12).empty());
    const auto users = d.all(14);
    EXPECT_GT(int(users.size()), 1000);
    int again = 0;
    for (auto [x, y] : users) again += e.at(x, y) == 14;
    EXPECT_EQ(again, int(users.size()));
    EXPECT_TRUE(e.all(12).empty());
    dbf_remove_dir(dir);
}

// The corridor on the sample's HAZMAT ROUTES overlay (number 00000011,
// three points): a request for that route with MILES 1.0 and MILES2 2.0
// centred on its middle point; C repaints with the corridor, two lines half
// a mile (116 pixels at 232 pixels a mile) either side of each piece.
TEST(CircleRun, CorridorAlongTheRouteOverlay) {
    const std::string dir = request_copy(
        "m4circle_route", "    r.on_off = '1'; r.miles = ' 1.0'; r.miles2 = ' 2.0'; r.circle = 'Y'\n"
                          "    r.longitude = '80314457'; r.latitude = '36912132'\n"
                          "    r.ovrnumber = '00000011'\n");
    if (dir.empty()) GTEST_SKIP() << "python3-dbf not installed";
    const script_result r = run_script_program(HAZ_BINARY_DIR "/mapview/mapview", {},
                                               "picture " + dir + "/a.png\nkey C\npicture " + dir +
                                                   "/b.png\nkey F10\n",
                                               dir, {}, 60);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    picture a, b;
    ASSERT_TRUE(read_png(dir + "/a.png", &a.w, &a.h, a.px));
    ASSERT_TRUE(read_png(dir + "/b.png", &b.w, &b.h, b.px));
    // The view: 2 miles high around the middle point; Floyd's 55 miles a
    // degree of longitude.
    const float aspect = float(464.0 / 479.0);
    const double width = float(2.0 / double(aspect));
    const int32_t lon_span = int32_t(width / 55 * 1000000.0);
    const int32_t lat_span = int32_t(double(float(width * aspect)) / 69.0 * 1000000.0);
    const int32_t top = 36912132 + lat_span / 2 + 2, bottom = 36912132 - lat_span / 2;
    const int32_t left = 80314457 + lon_span / 2, right = 80314457 - lon_span / 2;
    const double lat_px = float(double(top - bottom) / 464), lon_px = float(double(left - right) / 479);
    const int32_t route[3][2] = {{80172219, 37019554}, {80314457, 36912132}, {80439510, 36869413}};
    double px[3][2];
    for (int i = 0; i < 3; ++i) {
        px[i][0] = (left - route[i][0]) / lon_px;
        px[i][1] = (top - route[i][1]) / lat_px;
    }
    const double off = 0.5 * 479.0 / width;   // half a mile
    int tried = 0, found = 0, before = 0;
    for (int piece = 0; piece < 2; ++piece) {
        const double x1 = px[piece][0], y1 = px[piece][1], x2 = px[piece + 1][0], y2 = px[piece + 1][1];
        const double len = std::hypot(x2 - x1, y2 - y1);
        const double nx = -(y2 - y1) / len * off, ny = (x2 - x1) / len * off;
        for (int side : {-1, 1})
            for (double t = 0.0; t <= 1.0; t += 0.002) {
                const double x = x1 + t * (x2 - x1) + side * nx, y = y1 + t * (y2 - y1) + side * ny;
                if (x < 20 || x > 459 || y < 40 || y > 444) continue;
                ++tried;
                found += b.near(int32_t(x), int32_t(y), 14);
                before += a.near(int32_t(x), int32_t(y), 14);
            }
    }
    EXPECT_GT(tried, 100);
    EXPECT_GT(found, tried * 9 / 10);
    EXPECT_LT(before, tried / 4);   // without the circle on: no corridor
    dbf_remove_dir(dir);
}

}  // namespace
