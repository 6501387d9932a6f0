// The graphics interface: start and end, the XOR and clipping properties
// over random figures, images, fills, line styles and circles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <random>
#include <set>
#include <vector>

#include "platform/pcadapter.h"
#include "platform/pcgraph.h"
#include "platform/pcscreen.h"
#include "platform/pcvideo.h"
#include "tests/common/test_skip.h"

namespace {

// Copies the 80 * 480 bytes of each of the four planes, 153600 bytes in all. Comparing two copies
// shows changes anywhere on the 640 x 480 screen, also outside the viewport.
std::vector<uint8_t> snapshot() {
    std::vector<uint8_t> s;
    for (int p = 0; p < 4; ++p) s.insert(s.end(), pc_plane(p), pc_plane(p) + 80 * 480);
    return s;
}

// Colour numbers of a screen rectangle.
std::vector<uint8_t> pixels(int32_t l, int32_t t, int32_t r, int32_t b) {
    std::vector<uint8_t> v;
    // Both edges are included and the coordinates are those of the screen, whatever viewport is
    // set. The order is row by row, so two lists of the same rectangle can be compared directly.
    for (int32_t y = t; y <= b; ++y)
        for (int32_t x = l; x <= r; ++x) v.push_back(pc_adapter_pixel(x, y));
    return v;
}

// Counts the pixels that are not colour 0, edges included; many tests compare the count for the
// full screen with that of the figure to show that nothing else was set.
int count_lit(int32_t l, int32_t t, int32_t r, int32_t b) {
    int n = 0;
    for (uint8_t c : pixels(l, t, r, b)) n += c != 0;
    return n;
}

class Graph : public ::testing::Test {
protected:
    void SetUp() override {
        // A setting left in the environment would change what detection finds; without it the
        // driver is VGA with 640 x 480 pixels.
        unsetenv("PCL_ADAPTER");
        int driver = DETECT, mode = 0;
        initgraph(&driver, &mode, "");
        ASSERT_EQ(graphresult(), grOk);
    }
    void TearDown() override { closegraph(); }
};

TEST(GraphStart, DetectionModesAndClosing) {
    struct { const char *adapter; int driver, mode, want_driver, want_mode, maxy, xasp; } rows[] = {
        {nullptr, DETECT, 0, VGA, VGAHI, 479, 10000},
        {"ega", DETECT, 0, EGA, EGAHI, 349, 7750},
        {nullptr, EGA, EGAHI, EGA, EGAHI, 349, 7750},
        {nullptr, VGA, VGAMED, VGA, VGAMED, 349, 7750},
    };
    for (const auto &r : rows) {
        if (r.adapter) setenv("PCL_ADAPTER", r.adapter, 1);
        else unsetenv("PCL_ADAPTER");
        // initgraph writes its choice back through both pointers, so it gets copies and the table
        // row stays as it was.
        int driver = r.driver, mode = r.mode;
        initgraph(&driver, &mode, "");
        EXPECT_EQ(graphresult(), grOk);
        EXPECT_EQ(driver, r.want_driver);
        EXPECT_EQ(mode, r.want_mode);
        EXPECT_EQ(getgraphmode(), r.want_mode);
        EXPECT_EQ(getmaxx(), 639);
        EXPECT_EQ(getmaxy(), r.maxy);
        int xasp, yasp;
        getaspectratio(&xasp, &yasp);
        EXPECT_EQ(xasp, r.xasp);
        EXPECT_EQ(yasp, 10000);
        uint8_t vmode = 0, cols = 0;
        pc_video_get_mode(&vmode, &cols);
        // The number of rows tells which video mode is expected: 480 rows belong to the VGA mode
        // and 350 to the EGA mode, also when the VGA driver runs in its medium mode.
        EXPECT_EQ(vmode, r.maxy == 479 ? PC_MODE_VGA : PC_MODE_EGA);
        closegraph();
        // A negative mode is the sign that graphics is not active; after closing, the adapter is
        // back in text with 80 columns.
        EXPECT_LT(getgraphmode(), 0);
        pc_video_get_mode(&vmode, &cols);
        EXPECT_EQ(vmode, PC_MODE_TEXT80);
        EXPECT_EQ(cols, 80);
    }
    unsetenv("PCL_ADAPTER");
}

TEST(GraphStart, FailuresReportInTheBgiWay) {
    struct { const char *adapter; int driver, mode, want; } rows[] = {
        {nullptr, VGA, VGALO, grInvalidMode},
        {"ega", VGA, VGAHI, grNotDetected},
        {nullptr, HERCMONO, 0, grNotDetected},
        {nullptr, 42, 0, grInvalidDriver},
    };
    for (const auto &r : rows) {
        if (r.adapter) setenv("PCL_ADAPTER", r.adapter, 1);
        else unsetenv("PCL_ADAPTER");
        int driver = r.driver, mode = r.mode;
        initgraph(&driver, &mode, "");
        // On failure the error code replaces the driver number in the caller's variable, and
        // graphresult gives the same code once.
        EXPECT_EQ(driver, r.want);
        EXPECT_EQ(graphresult(), r.want);
        EXPECT_EQ(graphresult(), grOk) << "reading the result clears it";
        EXPECT_LT(getgraphmode(), 0);
    }
    unsetenv("PCL_ADAPTER");
}

// Where there is no display (the terminal screen) graphics cannot start.
// The test runs its own binary as the program (the disabled test below) on
// a pseudo-terminal made by script(1).
TEST(GraphTerminalChild, DISABLED_Run) {
    int driver = DETECT, mode = 0;
    initgraph(&driver, &mode, "");
    // Kept in a variable because reading the result clears it. The outcome goes to a file since
    // the parent discards what this process prints.
    const int result = graphresult();
    FILE *f = std::fopen(std::getenv("PCL_TEST_RESULT"), "w");
    std::fprintf(f, "%d %d %d %d", int(pc_screen()), driver, result, getgraphmode());
    std::fclose(f);
}

TEST(GraphStart, FailsOnTheTerminalScreen) {
    if (std::system("command -v script >/dev/null 2>&1 && command -v timeout >/dev/null 2>&1") != 0)
        TEST_SKIP_MISSING("script(1) is not installed");
    char self[4096];
    // readlink adds no closing zero, so one byte is kept free for it and set below.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    // The process number keeps test runs at the same time from sharing the file. An old one is
    // removed, so that a file found later comes from this run.
    const std::string result = std::string(::testing::TempDir()) + "/" + std::to_string(getpid()) + "-terminal-result.txt";
    std::remove(result.c_str());
    // script supplies the pseudo-terminal and, with -e, passes on the exit code of the test;
    // timeout ends a hanging child after 30 s. The filter picks the one disabled test, which needs
    // the extra flag to run at all.
    const std::string cmd = "ASAN_OPTIONS=detect_leaks=0 PCL_SCREEN=terminal PCL_TEST_RESULT=" + result +
                            " timeout 30 script -qec \"'" + self +
                            "' --gtest_also_run_disabled_tests"
                            " --gtest_filter=GraphTerminalChild.DISABLED_Run\" /dev/null"
                            " </dev/null >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    FILE *f = std::fopen(result.c_str(), "r");
    ASSERT_NE(f, nullptr);
    int screen = 0, driver = 0, code = 0, mode = 0;
    ASSERT_EQ(std::fscanf(f, "%d %d %d %d", &screen, &driver, &code, &mode), 4);
    std::fclose(f);
    std::remove(result.c_str());
    EXPECT_EQ(screen, int(PC_SCREEN_TERMINAL));
    EXPECT_EQ(driver, grNotDetected);
    EXPECT_EQ(code, grNotDetected);
    EXPECT_LT(mode, 0);
}

TEST_F(Graph, InitialisationResetsEverySetting) {
    setcolor(3);
    setviewport(10, 10, 100, 100, 1);
    setlinestyle(DASHED_LINE, 0, THICK_WIDTH);
    setwritemode(XOR_PUT);
    settextjustify(CENTER_TEXT, CENTER_TEXT);
    putpixel(5, 5, 4);
    // A second start without closing first: it has to reset the settings and clear the screen by
    // itself.
    int driver = DETECT, mode = 0;
    initgraph(&driver, &mode, "");
    EXPECT_EQ(getcolor(), 15);
    viewporttype vp;
    getviewsettings(&vp);
    EXPECT_EQ(vp.left, 0);
    EXPECT_EQ(vp.right, 639);
    EXPECT_EQ(vp.bottom, 479);
    linesettingstype ls;
    getlinesettings(&ls);
    EXPECT_EQ(ls.linestyle, SOLID_LINE);
    EXPECT_EQ(ls.thickness, NORM_WIDTH);
    textsettingstype ts;
    gettextsettings(&ts);
    EXPECT_EQ(ts.horiz, LEFT_TEXT);
    EXPECT_EQ(ts.vert, TOP_TEXT);
    EXPECT_EQ(getpixel(5, 5), 0u) << "the screen is cleared";
}

// Random figures of every XOR-able kind, in random viewports; drawing each
// twice must leave memory exactly as it was.
TEST_F(Graph, AnythingDrawnTwiceInXorIsGone) {
    // The fixed seed gives the same figures on each run, so a failing round can be repeated. The
    // other random tests do the same.
    std::mt19937 rng(1234);
    // Gives -span / 2 up to 3 * span / 2 - 1; for 800 that is -400 to 1199, so figures can leave
    // the screen on both sides.
    auto coord = [&](int32_t span) { return int32_t(rng() % uint32_t(2 * span)) - span / 2; };
    for (int round = 0; round < 200; ++round) {
        // The lines before the snapshot go over the full screen in copy mode, so that XOR works on
        // a background that is not empty.
        setviewport(0, 0, 639, 479, 1);
        setwritemode(COPY_PUT);
        setcolor(int(rng() % 16));
        for (int k = 0; k < 3; ++k) line(coord(800), coord(600), coord(800), coord(600));
        const int32_t l = int32_t(rng() % 300), t = int32_t(rng() % 200);
        setviewport(l, t, l + int32_t(rng() % 300), t + int32_t(rng() % 250), int(rng() % 2));
        const std::vector<uint8_t> before = snapshot();
        setwritemode(XOR_PUT);
        // Colour 0 is left out, because XOR with it changes nothing and the round would prove
        // nothing.
        setcolor(1 + int(rng() % 15));
        const int styles[] = {SOLID_LINE, DOTTED_LINE, CENTER_LINE, DASHED_LINE, USERBIT_LINE};
        setlinestyle(styles[rng() % 5], 0x4444, rng() % 2 ? NORM_WIDTH : THICK_WIDTH);
        const int kind = int(rng() % 5);
        const int corners = rng() % 2 ? 6 : 4;
        // Every fourth round uses coordinates from -1000000 to 2999999, so that the clipping of
        // far ends is tested as well.
        const int32_t span = round % 4 == 0 ? 2000000 : 900;
        int32_t pts[12];
        for (int32_t &p : pts) p = coord(span);
        // The sixth point repeats the first, so a polygon of six is closed, while one of four
        // normally stays open.
        pts[10] = pts[0];
        pts[11] = pts[1];
        // Both passes have to make the same calls. The two kinds that draw from the current
        // position begin with moveto, because the drawing moves that position and the second pass
        // would otherwise start elsewhere.
        for (int twice = 0; twice < 2; ++twice) {
            switch (kind) {
            case 0: line(pts[0], pts[1], pts[2], pts[3]); break;
            case 1: moveto(pts[0], pts[1]); lineto(pts[2], pts[3]); break;
            case 2: moveto(pts[0], pts[1]); linerel(pts[2] / 4, pts[3] / 4); break;
            case 3: rectangle(pts[0], pts[1], pts[2], pts[3]); break;
            default: drawpoly(corners, pts); break;
            }
        }
        ASSERT_EQ(snapshot(), before) << "round " << round << " kind " << kind;
    }
}

// The pixels of a line in the reference form: step i of the major axis sets
// the minor coordinate rounded half up from i * dminor / dmajor.
std::set<std::pair<int64_t, int64_t>> reference_line(int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                                                     int64_t l, int64_t t, int64_t r, int64_t b) {
    std::set<std::pair<int64_t, int64_t>> s;
    const int64_t dx = std::llabs(x2 - x1), dy = std::llabs(y2 - y1);
    // The longer of the two distances sets the number of steps, so a line has n + 1 pixels before
    // clipping.
    const int64_t n = std::max(dx, dy);
    const int64_t sx = x2 < x1 ? -1 : 1, sy = y2 < y1 ? -1 : 1;
    for (int64_t i = 0; i <= n; ++i) {
        int64_t x, y;
        if (dx >= dy) {
            x = x1 + sx * i;
            // Adding dx before dividing by 2 * dx rounds the half up. With dx 4 and dy 2, step 1
            // gives (4 + 4) / 8 = 1 for the exact 0.5. The sign is applied afterwards, so a half
            // goes away from the start in both directions.
            y = y1 + sy * ((2 * i * dy + dx) / (2 * dx));
        } else {
            y = y1 + sy * i;
            x = x1 + sx * ((2 * i * dx + dy) / (2 * dy));
        }
        // The pixels are computed for the unclipped line and then sorted out. Clipping that moved
        // an end and began the steps again from there could round differently.
        if (x >= l && x <= r && y >= t && y <= b) s.insert({x, y});
    }
    return s;
}

TEST_F(Graph, FarLinesClipExactly) {
    std::mt19937 rng(99);
    for (int round = 0; round < 60; ++round) {
        cleardevice();
        // The ranges keep the viewport on the screen: the right edge is at most 299 + 200 = 499
        // and the lower one 249 + 150 = 399.
        const int32_t l = 100 + int32_t(rng() % 200), t = 50 + int32_t(rng() % 200);
        const int32_t r = l + 1 + int32_t(rng() % 200), b = t + 1 + int32_t(rng() % 150);
        setviewport(l, t, r, b, 1);
        // A line through the viewport with ends up to a million pixels away.
        const int32_t px = int32_t(rng() % uint32_t(r - l + 1)), py = int32_t(rng() % uint32_t(b - t + 1));
        const int32_t ax = int32_t(rng() % 2000001) - 1000000, ay = int32_t(rng() % 2000001) - 1000000;
        // The second end lies on the other side, at the whole, half or a third of the distance,
        // chosen separately for x and y. With ax 900000 and divisor 3, x2 is px - 300000.
        const int32_t x1 = px + ax, y1 = py + ay, x2 = px - ax / (1 + int32_t(rng() % 3)),
                      y2 = py - ay / (1 + int32_t(rng() % 3));
        line(x1, y1, x2, y2);
        // line takes coordinates relative to the viewport, the reference takes those of the
        // screen, so the origin is added in 64 bits.
        const auto want = reference_line(int64_t(x1) + l, int64_t(y1) + t, int64_t(x2) + l,
                                         int64_t(y2) + t, l, t, r, b);
        std::set<std::pair<int64_t, int64_t>> got;
        for (int32_t y = 0; y < 480; ++y)
            for (int32_t x = 0; x < 640; ++x)
                if (pc_adapter_pixel(x, y)) got.insert({x, y});
        // The whole screen was scanned, so a pixel outside the viewport fails here just like a
        // missing one.
        ASSERT_EQ(got, want) << "round " << round;
    }
}

// Ends at the limits of 32 bits: the products of the clipping arithmetic
// pass 64 bits, the pixels on the screen must not change.
TEST_F(Graph, LinesWithEndsAtTheLimitsOf32Bits) {
    const int32_t big = 2000000000;
    // Each row carries the y it expects for a column. In the second, with slope one half, the half
    // is rounded up: column 1 would be 0.5 and gives (1 + 1) / 2 = 1.
    struct { int32_t x1, y1, x2, y2; int32_t (*y_of_x)(int32_t); } rows[] = {
        {-big, -big, big, big, [](int32_t x) { return x; }},
        {-big, -big / 2, big, big / 2, [](int32_t x) { return (x + 1) / 2; }},
        {INT32_MIN, 7, INT32_MAX, 7, [](int32_t) { return 7; }},
    };
    for (const auto &r : rows) {
        cleardevice();
        line(r.x1, r.y1, r.x2, r.y2);
        int lit = 0;
        for (int32_t x = 0; x < 640; ++x) {
            const int32_t y = r.y_of_x(x);
            // The diagonal leaves the screen at column 480, so it lights 480 pixels, while the
            // other two rows light all 640 columns.
            if (y < 480) {
                EXPECT_EQ(getpixel(x, y), 15u) << x;
                ++lit;
            }
        }
        EXPECT_EQ(count_lit(0, 0, 639, 479), lit);
    }
}

// A figure drawn in a small viewport sets exactly the pixels that the same
// figure drawn on the whole screen sets inside that viewport.
TEST_F(Graph, ClippedFiguresMatchTheWholeOnes) {
    std::mt19937 rng(7);
    // Gives -span to span, both included, around the middle of the screen that is added below.
    auto coord = [&](int32_t span) { return int32_t(rng() % uint32_t(2 * span + 1)) - span; };
    for (int round = 0; round < 80; ++round) {
        const int kind = int(rng() % 4);
        const int32_t span = round % 2 ? 1000000 : 700;
        int32_t pts[10];
        for (int i = 0; i < 8; i += 2) {
            pts[i] = 320 + coord(span);
            pts[i + 1] = 240 + coord(span);
        }
        pts[8] = pts[0];
        pts[9] = pts[1];
        const int32_t radius = int32_t(rng() % 400);
        const int fill = int(rng() % 12);
        // Draws the chosen figure with its points moved by the viewport origin, so that it lands
        // on the same screen pixels in both runs. Fill style and colour are set on each call,
        // which makes the two runs independent of what was set before.
        auto draw = [&](int32_t ox, int32_t oy) {
            setfillstyle(fill, 9);
            setcolor(14);
            int32_t moved[10];
            for (int i = 0; i < 10; i += 2) {
                moved[i] = pts[i] - ox;
                moved[i + 1] = pts[i + 1] - oy;
            }
            switch (kind) {
            case 0: line(moved[0], moved[1], moved[2], moved[3]); break;
            case 1: fillpoly(4, moved); break;
            case 2: circle(moved[0] % 700, moved[1] % 500, radius); break;
            default: drawpoly(5, moved); break;
            }
        };
        // The viewport stays on the screen: the right edge is at most 399 + 238 = 637 and the
        // lower one 299 + 178 = 477.
        const int32_t l = int32_t(rng() % 400), t = int32_t(rng() % 300);
        const int32_t r = l + int32_t(rng() % 239), b = t + int32_t(rng() % 179);
        cleardevice();
        setviewport(0, 0, 639, 479, 1);
        draw(0, 0);
        // Taken before the screen is cleared for the clipped run. For pattern fills the comparison
        // also requires that the pattern is tied to the screen and not to the corner of the
        // viewport.
        const std::vector<uint8_t> whole = pixels(l, t, r, b);
        cleardevice();
        setviewport(l, t, r, b, 1);
        // draw takes the remainder after moving the point, which would give another centre: for
        // 900 and a left edge of 300 it is 600 % 700 = 600, while the whole circle was at 200 and
        // needs 200 - 300 = -100. Hence the remainder is taken first here.
        if (kind == 2) {
            // Circles are placed by their centre: move it by the viewport.
            setviewport(0, 0, 639, 479, 1);
            cleardevice();
            setviewport(l, t, r, b, 1);
            setcolor(14);
            circle(pts[0] % 700 - l, pts[1] % 500 - t, radius);
        } else {
            draw(l, t);
        }
        ASSERT_EQ(pixels(l, t, r, b), whole) << "round " << round << " kind " << kind;
        EXPECT_EQ(count_lit(0, 0, 639, 479), count_lit(l, t, r, b)) << "nothing outside";
    }
}

TEST_F(Graph, ImagesRestoreRegionsByteForByte) {
    std::mt19937 rng(5);
    for (int i = 0; i < 300; ++i) {
        setcolor(int(rng() % 16));
        line(int32_t(rng() % 640), int32_t(rng() % 480), int32_t(rng() % 640), int32_t(rng() % 480));
    }
    // From a single pixel to the full screen; the third region starts left of and above the screen
    // and the fourth ends beyond its right and lower edges.
    struct { int32_t l, t, r, b; } rows[] = {
        {10, 20, 10, 20}, {3, 4, 60, 45}, {-30, -7, 20, 33}, {600, 450, 700, 520}, {0, 0, 639, 479},
    };
    for (const auto &r : rows) {
        const std::vector<uint8_t> before = snapshot();
        std::vector<uint8_t> image(imagesize(r.l, r.t, r.r, r.b));
        const int32_t w = r.r - r.l + 1, h = r.b - r.t + 1;
        // Four header bytes, then for each row four planes of whole bytes. The region from (3, 4)
        // to (60, 45) is 58 x 42 pixels: 8 bytes a plane and 4 + 42 * 4 * 8 = 1348 in all.
        ASSERT_EQ(image.size(), std::size_t(4 + h * 4 * ((w + 7) / 8)));
        getimage(r.l, r.t, r.r, r.b, image.data());
        // The header holds width and height less one, low byte first, and counts the parts of the
        // region that are off the screen too.
        EXPECT_EQ(image[0] | image[1] << 8, w - 1);
        EXPECT_EQ(image[2] | image[3] << 8, h - 1);
        setfillstyle(SOLID_FILL, 0);
        // The region is blanked first; otherwise an image that put nothing back would pass the
        // comparison.
        bar(r.l, r.t, r.r, r.b);
        putimage(r.l, r.t, image.data(), COPY_PUT);
        ASSERT_EQ(snapshot(), before) << r.l << "," << r.t;
        // XOR of the image with the same pixels has to leave colour 0 everywhere. The count is
        // limited to the screen because regions can reach beyond it.
        putimage(r.l, r.t, image.data(), XOR_PUT);
        EXPECT_EQ(count_lit(std::max(r.l, 0), std::max(r.t, 0), std::min(r.r, 639), std::min(r.b, 479)), 0);
    }
}

TEST_F(Graph, ImageFormatAndOperations) {
    putpixel(0, 0, 5);     // planes 0 and 2
    putpixel(9, 1, 8);     // plane 3, second byte of row 1
    std::vector<uint8_t> image(imagesize(0, 0, 9, 1));
    ASSERT_EQ(image.size(), 4u + 2 * 4 * 2);
    getimage(0, 0, 9, 1, image.data());
    // The leftmost pixel of a byte is bit 80h, so pixel 9, the second of its byte, is 40h. Ten
    // pixels need two bytes a plane, and the header holds 9 and 1.
    const std::vector<uint8_t> want = {9, 0, 1, 0,
                                       0x80, 0, 0, 0, 0x80, 0, 0, 0,     // row 0: planes 0..3
                                       0, 0, 0, 0, 0, 0, 0, 0x40};       // row 1
    EXPECT_EQ(image, want);
    struct { int op; unsigned before, want; } rows[] = {
        {COPY_PUT, 3, 5}, {XOR_PUT, 3, 6}, {OR_PUT, 3, 7}, {AND_PUT, 3, 1}, {NOT_PUT, 3, 10},
    };
    for (const auto &r : rows) {
        // Sets the old colour again for each operation. The image brings colour 5 to this pixel: 3
        // XOR 5 is 6, 3 AND 5 is 1, and NOT puts the inverse of 5 in four bits, 10.
        putpixel(100, 100, int(r.before));
        putimage(100, 100, image.data(), r.op);
        EXPECT_EQ(getpixel(100, 100), r.want) << "op " << r.op;
    }
}

TEST_F(Graph, LineStylesAndThickness) {
    struct { int style; unsigned pattern; const char *want; } rows[] = {
        {SOLID_LINE, 0, "1111111111111111"},
        {DOTTED_LINE, 0, "1100110011001100"},
        {CENTER_LINE, 0, "1111110001111000"},
        {DASHED_LINE, 0, "1111100011111000"},
        {USERBIT_LINE, 0x4444, "0100010001000100"},
    };
    for (const auto &r : rows) {
        cleardevice();
        setlinestyle(r.style, r.pattern, NORM_WIDTH);
        // Sixteen pixels, one full pattern. It is used from the highest bit down: 4444h starts
        // with 0100, where the other direction would start with 0010.
        line(10, 10, 25, 10);
        std::string got;
        for (int x = 10; x <= 25; ++x) got += getpixel(x, 10) ? '1' : '0';
        EXPECT_EQ(got, r.want) << "style " << r.style;
    }
    cleardevice();
    setlinestyle(SOLID_LINE, 0, THICK_WIDTH);
    line(10, 10, 40, 12);
    // The line covers columns 10 to 40, which is 31, and a thick line sets three pixels in each of
    // them.
    EXPECT_EQ(count_lit(0, 0, 639, 479), 31 * 3);
    cleardevice();
    setwritemode(XOR_PUT);
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    rectangle(5, 5, 15, 10);
    // Two sides of 11 pixels and two of 4 between them. In XOR mode a corner drawn by both of its
    // sides would cancel itself and be missing from the count.
    EXPECT_EQ(count_lit(0, 0, 639, 479), 2 * 11 + 2 * 4) << "every corner set once";
    const int32_t tri[] = {50, 50, 80, 50, 60, 70, 50, 50};
    drawpoly(4, tri);
    EXPECT_EQ(getpixel(50, 50), 15u);
    EXPECT_EQ(getpixel(80, 50), 15u);
    // Still XOR mode: two segments of no length meet here, and setting the pixel once for each
    // would clear it again.
    const int32_t dot[] = {200, 200, 200, 200, 200, 200};
    drawpoly(3, dot);
    EXPECT_EQ(getpixel(200, 200), 15u) << "a figure that stays on one point sets it";
}

// A flood fill reaches every pixel of a region joined through its rows,
// however the rows wind (a spiral whose arms lead back and forth), stays
// inside the viewport, and fills in the border colour without the new
// pixels stopping it halfway.
TEST_F(Graph, FloodFillFollowsWindingRegions) {
    setcolor(15);
    rectangle(100, 100, 180, 180);
    // Walls that leave a winding path: from the left, from the right, ...
    for (int k = 0; k < 7; ++k) {
        // Walls from the left end at column 170 and those from the right start at 110, so the gaps
        // change sides and the path has to turn back at each wall.
        const int y = 110 + k * 10;
        if (k % 2 == 0) line(100, y, 170, y);
        else line(110, y, 180, y);
    }
    setfillstyle(SOLID_FILL, 15);                  // the border colour itself
    // The start lies in the top lane, above the first wall; the lowest lane is reached only
    // through all seven gaps.
    floodfill(150, 105, 15);
    // Inside the frame everything is lit now: the path and the walls.
    EXPECT_EQ(count_lit(101, 101, 179, 179), 79 * 79);
    // The frame is 81 pixels on a side, so nothing was lit outside it.
    EXPECT_EQ(count_lit(0, 0, 639, 479), 81 * 81);
    // In a viewport the fill stops at its edge even without a border.
    cleardevice();
    setviewport(200, 200, 219, 209, 1);
    setfillstyle(SOLID_FILL, 2);
    // The start is relative to the viewport, pixel (205, 205) of the screen. Colour 15 occurs
    // nowhere, so just the viewport can end the fill.
    floodfill(5, 5, 15);
    setviewport(0, 0, 639, 479, 1);
    EXPECT_EQ(count_lit(0, 0, 639, 479), 20 * 10);
    EXPECT_EQ(count_lit(200, 200, 219, 209), 200);
}

TEST_F(Graph, FillsBarsAndFloodFill) {
    setfillstyle(SOLID_FILL, 4);
    bar(10, 10, 19, 14);
    EXPECT_EQ(count_lit(0, 0, 639, 479), 50);
    EXPECT_EQ(getpixel(19, 14), 4u);
    setfillstyle(LTSLASH_FILL, 2);
    // Row 96 is a multiple of 8, so the bar begins with the first row of the pattern. Row y holds
    // the bit 1 << y, which is the pixel at x = 7 - y.
    bar(0, 96, 7, 103);   // one pattern cell: rows 01 02 04 .. 80
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(getpixel(x, 96 + y), (x == 7 - y) ? 2u : 0u) << x << "," << y;
    cleardevice();
    setcolor(15);
    rectangle(100, 100, 150, 130);
    setfillstyle(SOLID_FILL, 3);
    floodfill(120, 115, 15);
    EXPECT_EQ(count_lit(101, 101, 149, 129), 49 * 29);
    EXPECT_EQ(getpixel(99, 115), 0u) << "the fill stops at the border";
    EXPECT_EQ(getpixel(100, 115), 15u);
    cleardevice();
    // The first point is not repeated. The outline at (10, 15) lies on the side from the last
    // point back to the first, so fillpoly has to close the figure itself.
    const int32_t square[] = {10, 10, 20, 10, 20, 20, 10, 20};
    setcolor(1);
    setfillstyle(SOLID_FILL, 6);
    fillpoly(4, square);
    EXPECT_EQ(getpixel(15, 15), 6u);
    EXPECT_EQ(getpixel(10, 15), 1u) << "outlined in the drawing colour";
    EXPECT_EQ(getpixel(20, 20), 1u);
    EXPECT_EQ(getpixel(21, 15), 0u);
}

TEST_F(Graph, CirclesFollowTheAspectRatio) {
    auto extent = [](int32_t *w, int32_t *h) {
        // The start values lie outside any screen. If nothing was drawn, the width comes out as
        // -9997 and the comparison fails.
        int32_t x0 = 9999, x1 = -1, y0 = 9999, y1 = -1;
        for (int32_t y = 0; y <= getmaxy(); ++y)
            for (int32_t x = 0; x < 640; ++x)
                if (pc_adapter_pixel(x, y)) {
                    x0 = std::min(x0, x); x1 = std::max(x1, x);
                    y0 = std::min(y0, y); y1 = std::max(y1, y);
                }
        *w = x1 - x0 + 1;
        *h = y1 - y0 + 1;
    };
    circle(200, 150, 100);
    int32_t w, h;
    extent(&w, &h);
    // A radius of 100 on both sides of the centre pixel; the VGA mode has square pixels, so the
    // height is the same.
    EXPECT_EQ(w, 201);
    EXPECT_EQ(h, 201);
    closegraph();
    setenv("PCL_ADAPTER", "ega", 1);
    int driver = DETECT, mode = 0;
    initgraph(&driver, &mode, "");
    unsetenv("PCL_ADAPTER");
    circle(200, 150, 100);
    extent(&w, &h);
    EXPECT_EQ(w, 201);
    // The vertical radius is scaled by 7750 / 10000: 100 becomes 77.5 and is drawn as 77. The arc
    // below has 50 * 0.775 = 38.75, drawn as 38.
    EXPECT_EQ(h, 2 * 77 + 1);
    cleardevice();
    arc(300, 200, 0, 90, 50);   // the upper right quarter only
    EXPECT_EQ(getpixel(350, 200), 15u);
    EXPECT_EQ(getpixel(300, 200 - 38), 15u);
    EXPECT_EQ(count_lit(0, 0, 299, 349), 0);
    EXPECT_EQ(count_lit(0, 201, 639, 349), 0);
}

// Circles a million pixels across: only the visible part costs, every
// pixel lies on the curve, and a viewport cuts out exactly its pixels.
TEST_F(Graph, HugeCirclesClipExactly) {
    std::mt19937 rng(3);
    for (int round = 0; round < 20; ++round) {
        const int64_t r = 1000000 + int64_t(rng() % 1000);
        // Puts the rightmost point of the circle at column 320 to 619, so an almost straight,
        // upright piece of it crosses the screen.
        const int32_t cx = int32_t(320 - r + int64_t(rng() % 300));   // right edge on screen
        const int32_t cy = 240 + int32_t(rng() % 200) - 100;
        cleardevice();
        setviewport(0, 0, 639, 479, 1);
        setcolor(10);
        circle(cx, cy, int32_t(r));
        const std::vector<uint8_t> whole = pixels(100, 50, 399, 299);
        int lit = 0;
        for (int32_t y = 0; y < 480; ++y)
            for (int32_t x = 0; x < 640; ++x) {
                if (!pc_adapter_pixel(x, y)) continue;
                ++lit;
                const double d = std::hypot(double(x) - cx, double(y) - cy);
                // Both centre and radius are whole numbers, so a correct pixel is less than one
                // pixel from the exact curve; rounding that built up over a million steps would
                // show here.
                ASSERT_LE(std::fabs(d - double(r)), 1.0) << x << "," << y;
            }
        // The curve moves by well under a pixel between the top and the bottom of the screen, so
        // it crosses all 480 rows.
        EXPECT_GE(lit, 480) << "a line of pixels down the screen";
        cleardevice();
        setviewport(100, 50, 399, 299, 1);
        // The same circle, with its centre given relative to the viewport corner (100, 50).
        circle(cx - 100, cy - 50, int32_t(r));
        ASSERT_EQ(pixels(100, 50, 399, 299), whole) << "round " << round;
    }
}

TEST_F(Graph, ViewportRulesAndClearing) {
    setviewport(100, 100, 199, 149, 1);
    putpixel(0, 0, 7);
    EXPECT_EQ(pc_adapter_pixel(100, 100), 7);
    // The viewport is 100 pixels wide, columns 0 to 99, so column 100 is the first one outside.
    putpixel(100, 0, 7);   // outside: clipped
    EXPECT_EQ(pc_adapter_pixel(200, 100), 0);
    setviewport(100, 100, 199, 149, 0);
    putpixel(100, 0, 7);   // clipping off: drawn
    EXPECT_EQ(pc_adapter_pixel(200, 100), 7);
    // The right edge 700 is beyond the last column 639, so the call is refused and the viewport
    // set before stays in force, clipping setting included.
    setviewport(10, 10, 700, 20, 1);
    EXPECT_EQ(graphresult(), grError);
    viewporttype vp;
    getviewsettings(&vp);
    EXPECT_EQ(vp.left, 100) << "an invalid viewport changes nothing";
    moveto(5, 5);
    clearviewport();
    EXPECT_EQ(pc_adapter_pixel(100, 100), 0);
    EXPECT_EQ(pc_adapter_pixel(200, 100), 7) << "clearviewport stays inside";
    // Clearing also takes the current position from (5, 5) back to the corner of the viewport.
    EXPECT_EQ(getx(), 0);
    cleardevice();
    // cleardevice clears the whole screen although the small viewport is still set.
    EXPECT_EQ(pc_adapter_pixel(200, 100), 0);
}

}  // namespace
