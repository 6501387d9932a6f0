// The status line's text, the S and M prompts with their number entry, and
// the zoom box: each entry and each box runs in a child under the script
// screen, which types the keys; the child reports what it found on
// standard error, one "name value" line per case.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "mapview/m4status.h"
#include "tests/common/script_run.h"
#include "tests/mapview/m4fixture.h"

namespace {

std::map<std::string, double> report(const std::string &err) {
    std::map<std::string, double> values;
    std::istringstream in(err);
    std::string name;
    double v;
    while (in >> name >> v) values[name] = v;
    return values;
}

void say(const char *name, double v) { std::fprintf(stderr, "%s %.9g\n", name, v); }

TEST(MapStatus, TextAsPrintfInTheCLocale) {
    m4fixture_view();
    std::setlocale(LC_NUMERIC, "C");
    struct { int32_t n; double w, h; } rows[] = {
        {63360, 7.0, 6.78}, {452, 0.05, 0.0484}, {1, 0.01, 0.01},
        {9051428, 1000.0, 968.7}, {12345678, 1234.5678, 9.999},
        {-5, 3.14159, 2.71828},
    };
    for (const auto &r : rows) {
        char want[256], got[256];
        std::snprintf(want, sizeof want, "1:%-7ld %5.2f by %5.2f miles                        %s",
                      long(r.n), r.w, r.h, map_extent.area_name);
        status_text(r.n, r.w, r.h, got);
        EXPECT_STREQ(got, want) << r.n;
    }
    char text[64];
    position_text(36.9160005, 80.369, text);
    EXPECT_STREQ(text, "36.916001/ 80.369000");
    position_text(-5.5, 180.25, text);
    EXPECT_STREQ(text, "-5.500000/180.250000");
}

// The entries of S and M from a 10-mile view with the cursor in the centre:
// what each gives (1 changed, 0 cancelled) and the width that follows.
struct entry_case {
    const char *name;
    char command;        // 'S' or 'M'
    const char *keys;    // script lines
    int result;
    double width;        // after the repaint's view computation
};

const entry_case entry_cases[] = {
    {"scale63360", 'S', "type 63360\nkey Enter\n", 1, 7.0},
    {"scale1", 'S', "type 1\nkey Enter\n", 1, 0.05},
    {"miles001", 'M', "type 0.01\nkey Enter\n", 1, 0.05},
    {"miles25", 'M', "type 25\nkey Enter\n", 1, 25.0},
    // Backspace at the start erases nothing and keeps the text inside the
    // buffer; later it takes back the last character.
    {"backspace", 'M', "key Backspace Backspace\ntype 12\nkey Backspace\ntype 5\nkey Enter\n", 1, 15.0},
    // Keys other than digits and "." are not taken.
    {"others", 'M', "type a3x\nkey Left Enter\n", 1, 3.0},
    // A lone "." is no number: nothing changes and there is no repaint.
    {"dotS", 'S', "type .\nkey Enter\n", 0, 10.0},
    {"dotM", 'M', "type ..\nkey Enter\n", 0, 10.0},
    {"escS", 'S', "type 500\nkey Esc\n", 0, 10.0},
    {"emptyM", 'M', "key Enter\n", 0, 10.0},
    // N x 7 in 64 bits (in 32 it would turn negative), then the widest view.
    {"hugeS", 'S', "type 400000000\nkey Enter\n", 1, 1000.0},
    // At most 79 characters are kept: 85 typed.
    {"longM", 'M', "type 1111111111111111111111111111111111111111111111111111111111111111111111111111111111111\nkey Enter\n", 1, 1000.0},
};

TEST(MapStatus, ScaleAndMilesEntries) {
    std::string script;
    for (const auto &c : entry_cases) script += c.keys;
    const script_result r = run_script(
        [] {
            m4fixture_view();
            for (const auto &c : entry_cases) {
                m4fixture_view();
                const map_view before = current_view;
                double lon = 0, lat = 0;
                cursor_world(&lon, &lat);
                const int16_t result = c.command == 'S' ? enter_scale() : enter_miles();
                const std::string n = c.name;
                say((n + ".result").c_str(), result);
                say((n + ".length").c_str(), double(std::strlen(text_buffer)));
                say((n + ".previous").c_str(),
                    std::memcmp(&previous_view, result ? &before : &current_view, sizeof before) == 0);
                if (result) {
                    // The centre is the point under the cursor; the repaint puts
                    // the cursor back on it.
                    say((n + ".dlon").c_str(), current_view.centre_lon - lon);
                    say((n + ".dlat").c_str(), current_view.centre_lat - lat);
                    say((n + ".cursor").c_str(), cursor_x);
                }
                compute_view();
                say((n + ".width").c_str(), current_view.width_miles);
                say((n + ".scale").c_str(), current_view.scale_denom);
            }
            return 0;
        },
        script);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto v = report(r.err);
    for (const auto &c : entry_cases) {
        const std::string n = c.name;
        EXPECT_EQ(v[n + ".result"], c.result) << n;
        EXPECT_NEAR(v[n + ".width"], c.width, 1e-5) << n;
        EXPECT_EQ(v[n + ".previous"], 1) << n;
        EXPECT_LE(v[n + ".length"], 79) << n;
        if (c.result) {
            EXPECT_LT(std::fabs(v[n + ".dlon"]), 1.0) << n;
            EXPECT_LT(std::fabs(v[n + ".dlat"]), 1.0) << n;
            EXPECT_EQ(v[n + ".cursor"], -1) << n;
        }
    }
    EXPECT_EQ(v["longM.length"], 79);
    EXPECT_EQ(v["scale63360.scale"], 63360);
    char text[256];
    status_text(int32_t(v["scale63360.scale"]), v["scale63360.width"], 1.0, text);
    EXPECT_EQ(std::string(text).substr(0, 16), "1:63360    7.00 ");
}

// The zoom box from a view of a given width, driven by keys; what it leaves.
struct box_case {
    const char *name;
    float width;
    const char *keys;
    int32_t key;          // 13 taken, 27 cancelled
    int32_t box_width;    // x2 - x1 when it ended
};

const box_case box_cases[] = {
    // F5 contracts by 4 on each side while the box is wider than 8 pixels
    // (from the third of the map area, 159 pixels on VGA, down to 7).
    {"contract", 10.0f, "key F5 F5 F5 F5 F5 F5 F5 F5 F5 F5 F5 F5 F5 F5 F5 F5 F5 F5 F5 F5\n"
                        "key F5 F5 F5 F5 F5 F5 F5 F5 F5 F5 F5 F5 F5 F5 F5 F5 F5 F5 F5 F5\n"
                        "key Enter\n", 13, 7},
    // Shift-F5 by 2 while wider than 4 pixels.
    {"contract2", 10.0f, "key Shift-F5 Shift-F5 Shift-F5 Shift-F5 Shift-F5 Shift-F5 Shift-F5\n"
                         "key Shift-F5 Shift-F5 Shift-F5 Shift-F5 Shift-F5 Shift-F5 Shift-F5\n"
                         "key Shift-F5 Shift-F5 Shift-F5 Shift-F5 Shift-F5 Shift-F5 Shift-F5\n"
                         "key Shift-F5 Shift-F5 Shift-F5 Shift-F5 Shift-F5 Shift-F5 Shift-F5\n"
                         "key Shift-F5 Shift-F5 Shift-F5 Shift-F5 Shift-F5 Shift-F5 Shift-F5\n"
                         "key Shift-F5 Shift-F5 Shift-F5 Shift-F5 Shift-F5 Shift-F5 Shift-F5\n"
                         "key Esc\n", 27, 3},
    // F4 widens by 8 while the box's scale is below 9,000,000: from a
    // 1000-mile view that ends with the box as wide as the map area.
    {"expand", 1000.0f, "key F4 F4 F4 F4 F4 F4 F4 F4 F4 F4 F4 F4 F4 F4 F4 F4 F4 F4 F4 F4\n"
                        "key F4 F4 F4 F4 F4 F4 F4 F4 F4 F4 F4 F4 F4 F4 F4 F4 F4 F4 F4 F4\n"
                        "key F4 F4 F4 F4 F4 F4 F4 F4 F4 F4 F4 F4 F4 F4 F4 F4 F4 F4 F4 F4\n"
                        "key Esc\n", 27, -1},
    {"right", 10.0f, "key Right Right Right Enter\n", 13, -2},
    {"edges", 10.0f, "key Left Left Left Left Left Left Left Left Left Left Left Left Left\n"
                     "key Left Left Left Left Left Left Left Left Left Left Left Left Left\n"
                     "key Left Left Left Left Left Left Left Left Left Left Left Left Left\n"
                     "key Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up\n"
                     "key Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up\n"
                     "key Esc\n", 27, -3},
    {"escape", 10.0f, "key Esc\n", 27, -4},
};

TEST(MapStatus, ZoomBox) {
    std::string script;
    for (const auto &c : box_cases) script += c.keys;
    const script_result r = run_script(
        [] {
            for (const auto &c : box_cases) {
                m4fixture_view(c.width);
                const map_view before = current_view;
                const int32_t x0 = cursor_x - int32_t(map_w / 6.0);
                zoom_box();
                const std::string n = c.name;
                say((n + ".key").c_str(), key);
                say((n + ".w").c_str(), line_segment.x2 - line_segment.x1);
                say((n + ".x1").c_str(), line_segment.x1);
                say((n + ".x0").c_str(), x0);
                say((n + ".h").c_str(), box_half_height);
                say((n + ".y1").c_str(), box_y - box_half_height);
                say((n + ".boxscale").c_str(), box_scale);
                say((n + ".viewscale").c_str(), before.scale_denom);
                say((n + ".mapw").c_str(), map_w);
                say((n + ".maph").c_str(), map_h);
                say((n + ".width").c_str(), current_view.width_miles);
                say((n + ".dlon").c_str(), double(before.centre_lon) - current_view.centre_lon);
                say((n + ".lonpx").c_str(), before.lon_per_px);
                say((n + ".unchanged").c_str(),
                    std::memcmp(&before, &current_view, sizeof before) == 0);
                say((n + ".previous").c_str(),
                    std::memcmp(&before, &previous_view, sizeof before) == 0);
            }
            return 0;
        },
        script);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto v = report(r.err);
    const double map_w = v["escape.mapw"], map_h = v["escape.maph"];
    for (const auto &c : box_cases) {
        const std::string n = c.name;
        EXPECT_EQ(v[n + ".key"], c.key) << n;
        if (c.box_width > 0) {
            EXPECT_EQ(v[n + ".w"], c.box_width) << n;
        }
        EXPECT_EQ(v[n + ".previous"], 1) << n;
        if (c.key == 27) {
            EXPECT_EQ(v[n + ".unchanged"], 1) << n;
        }
    }
    // Taken boxes: the new width is the box's share of the old one.
    EXPECT_NEAR(v["contract.width"], 10.0 * 7 / map_w, 1e-5);
    // The box as wide as the map area has the view's scale, which stops F4.
    EXPECT_EQ(v["expand.w"], map_w);
    EXPECT_EQ(v["expand.boxscale"], v["expand.viewscale"]);
    EXPECT_GE(v["expand.boxscale"], 9000000);
    // Three steps of 6 pixels east move the centre by 18 pixels' longitude.
    EXPECT_NEAR(v["right.dlon"], 18 * v["right.lonpx"], v["right.lonpx"]);
    EXPECT_NEAR(v["right.width"], 10.0 * v["right.w"] / map_w, 1e-5);
    // The arrows stop at the map's edges.
    EXPECT_GT(v["edges.x1"], 0);
    EXPECT_LE(v["edges.x1"], 6);
    EXPECT_GT(v["edges.y1"], 0);
    EXPECT_LE(v["edges.y1"], 6);
    // The half height follows the map area's proportions in floating point
    // (integer map_h / map_w would make it 0).
    const double w0 = v["escape.w"];
    EXPECT_EQ(v["escape.h"], std::trunc(map_h / map_w * w0 / 2.0));
    EXPECT_GT(v["escape.h"], 0);
    EXPECT_EQ(w0, std::trunc(map_w / 3.0));
}

}  // namespace

namespace {

// The box with the mouse: the right button held and moved right expands
// it, the left button held drags it by twice the halved move.
TEST(MapStatus, ZoomBoxWithTheMouse) {
    const script_result r = run_script(
        [] {
            m4fixture_view();
            mouse_present = 1;
            zoom_box();
            say("key", key);
            say("x1", line_segment.x1);
            say("w", line_segment.x2 - line_segment.x1);
            say("y", box_y);
            say("h", box_half_height);
            return 0;
        },
        // The box starts at x 160-319 around row 232, half height 77: its
        // lower right corner, where the pointer is put, is (319, 309 + 15)
        // on the screen.  (The script's pointer is moved there too: its
        // presses come at its own position.)
        "mouse move 319 324\nmouse press right\nmouse move 339 324\nmouse release right\n"
        // Now 156-323, half height 80: the corner at (323, 312 + 15).
        "mouse move 323 327\nmouse press left\nmouse move 353 337\nmouse release left\n"
        "key Enter\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto v = report(r.err);
    EXPECT_EQ(v["key"], 13);
    EXPECT_EQ(v["w"], 167);
    EXPECT_EQ(v["x1"], 186);
    EXPECT_EQ(v["y"], 242);
    EXPECT_EQ(v["h"], 80);
}

}  // namespace
