// Text of the graphics interface: the fixed metrics of the fonts and where
// every justification puts the text, horizontal and vertical.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/pcadapter.h"
#include "platform/pcfont.h"
#include "platform/pcgraph.h"

namespace {

// Draws text through the graphics interface and checks where the pixels land. The fixture opens
// graphics before each of its tests and closes it afterwards. A justification test sets font,
// direction and justification, draws at the anchor 200,200, and compares the box found by inked()
// with a worked-out one. The other fixture tests ask the interface for sizes, single pixels, the
// current position or the last error. The final test reads the bitmap faces directly and needs no
// graphics screen.
struct box { int32_t x0, y0, x1, y1; };
bool operator==(const box &a, const box &b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}
std::ostream &operator<<(std::ostream &o, const box &b) {
    return o << "(" << b.x0 << "," << b.y0 << ")-(" << b.x1 << "," << b.y1 << ")";
}

box inked() {
    // The starting corners lie beyond the screen on the opposite sides, so the first lit pixel
    // replaces all four. A blank screen returns them unchanged, which equals no expected box.
    box b{9999, 9999, -1, -1};
    for (int32_t y = 0; y < 480; ++y)
        for (int32_t x = 0; x < 640; ++x)
            if (pc_adapter_pixel(x, y)) {
                // Both corners are inclusive: 16 lit columns starting at 200 give x0 200 and x1
                // 215.
                b.x0 = std::min(b.x0, x); b.x1 = std::max(b.x1, x);
                b.y0 = std::min(b.y0, y); b.y1 = std::max(b.y1, y);
            }
    return b;
}

class Text : public ::testing::Test {
protected:
    void SetUp() override {
        int driver = DETECT, mode = 0;
        initgraph(&driver, &mode, "");
        // A fatal failure here keeps the test body from running without a graphics screen.
        ASSERT_EQ(graphresult(), grOk);
    }
    void TearDown() override { closegraph(); }
};

TEST_F(Text, FixedMetrics) {
    // A width of -1 means that width is not checked. Size 0 scales a stroked font by the
    // setusercharsize ratios: 2/1 and 3/1 turn the small font's 6 by 7 into 12 by 21. The default
    // font multiplies its 8 by 8 cell instead, so HELLO at size 3 is 5 * 24 = 120.
    struct { int font, size, mx, dx, my, dy; int32_t height, width_a, width_text; } rows[] = {
        {DEFAULT_FONT, 1, 1, 1, 1, 1, 8, 8, 40},
        {DEFAULT_FONT, 3, 1, 1, 1, 1, 24, 24, 120},
        {SMALL_FONT, 0, 1, 1, 1, 1, 7, 6, -1},     // the map's street labels
        {SMALL_FONT, 4, 1, 1, 1, 1, 7, 6, -1},     // the map's overlay labels
        {SMALL_FONT, 8, 1, 1, 1, 1, 14, 12, -1},
        {SMALL_FONT, 0, 2, 1, 3, 1, 21, 12, -1},
        {TRIPLEX_FONT, 4, 1, 1, 1, 1, 21, -1, -1},
        {SANS_SERIF_FONT, 4, 1, 1, 1, 1, 21, 18, -1},
        {GOTHIC_FONT, 4, 1, 1, 1, 1, 21, -1, -1},
    };
    for (const auto &r : rows) {
        // Set again for each row, so that the 2/1 and 3/1 of one row do not carry over to the
        // next.
        setusercharsize(r.mx, r.dx, r.my, r.dy);
        settextstyle(r.font, HORIZ_DIR, r.size);
        ASSERT_EQ(graphresult(), grOk) << "font " << r.font;
        EXPECT_EQ(textheight("A"), r.height) << "font " << r.font << " size " << r.size;
        if (r.width_a >= 0) {
            EXPECT_EQ(textwidth("A"), r.width_a) << "font " << r.font;
        }
        if (r.width_text >= 0) {
            EXPECT_EQ(textwidth("HELLO"), r.width_text);
        }
    }
    // Widths add up letter by letter at 1:1.
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    EXPECT_EQ(textwidth("AAAA"), 24);
}

TEST_F(Text, DefaultFontJustification) {
    const char solid[] = "\xDB\xDB";   // two full cells: W 16, H 8
    // Horizontally, centring starts at 200 - 16/2 = 192 and right justification at 200 - 16 = 184,
    // which ends one column short of the anchor. Bottom justification does include the anchor row,
    // 193 to 200. Vertical text swaps the extents to 8 wide and 16 high, and there both the right
    // and bottom edges fall on the anchor.
    struct { int dir, h, v; box want; } rows[] = {
        {HORIZ_DIR, LEFT_TEXT, TOP_TEXT, {200, 200, 215, 207}},
        {HORIZ_DIR, CENTER_TEXT, TOP_TEXT, {192, 200, 207, 207}},
        {HORIZ_DIR, RIGHT_TEXT, TOP_TEXT, {184, 200, 199, 207}},
        {HORIZ_DIR, LEFT_TEXT, CENTER_TEXT, {200, 196, 215, 203}},
        {HORIZ_DIR, LEFT_TEXT, BOTTOM_TEXT, {200, 193, 215, 200}},
        {VERT_DIR, LEFT_TEXT, BOTTOM_TEXT, {200, 185, 207, 200}},
        {VERT_DIR, CENTER_TEXT, BOTTOM_TEXT, {196, 185, 203, 200}},
        {VERT_DIR, RIGHT_TEXT, BOTTOM_TEXT, {193, 185, 200, 200}},
        {VERT_DIR, LEFT_TEXT, CENTER_TEXT, {200, 192, 207, 207}},
        {VERT_DIR, LEFT_TEXT, TOP_TEXT, {200, 200, 207, 215}},
    };
    for (const auto &r : rows) {
        // inked() looks at the whole screen, so text left from the previous row would widen the
        // box.
        cleardevice();
        settextstyle(DEFAULT_FONT, r.dir, 1);
        settextjustify(r.h, r.v);
        outtextxy(200, 200, solid);
        EXPECT_EQ(inked(), r.want) << "dir " << r.dir << " h " << r.h << " v " << r.v;
    }
}

TEST_F(Text, SmallFontJustification) {
    // "A" in the small font at 1:1: ink 7 pixels wide (columns 0..6 of its
    // 6-pixel advance) and 8 rows (apex 7 above the baseline row).
    struct { int dir, h, v; box want; } rows[] = {
        {HORIZ_DIR, LEFT_TEXT, BOTTOM_TEXT, {200, 193, 206, 200}},
        {HORIZ_DIR, LEFT_TEXT, TOP_TEXT, {200, 200, 206, 207}},
        {HORIZ_DIR, CENTER_TEXT, CENTER_TEXT, {197, 196, 203, 203}},
        {HORIZ_DIR, RIGHT_TEXT, BOTTOM_TEXT, {194, 193, 200, 200}},
        {VERT_DIR, RIGHT_TEXT, BOTTOM_TEXT, {193, 194, 200, 200}},
        {VERT_DIR, LEFT_TEXT, BOTTOM_TEXT, {200, 194, 207, 200}},
        {VERT_DIR, RIGHT_TEXT, CENTER_TEXT, {193, 197, 200, 203}},
        {VERT_DIR, RIGHT_TEXT, TOP_TEXT, {193, 200, 200, 206}},
    };
    // The loop selects size 0, so these ratios decide the scale. Justification goes by the 6-pixel
    // advance and not by the ink: centring starts at 200 - 6/2 = 197 and the seven columns end at
    // 203, while right justification starts at 194 and its last column falls on the anchor.
    setusercharsize(1, 1, 1, 1);
    for (const auto &r : rows) {
        cleardevice();
        settextstyle(SMALL_FONT, r.dir, 0);
        settextjustify(r.h, r.v);
        outtextxy(200, 200, "A");
        EXPECT_EQ(inked(), r.want) << "dir " << r.dir << " h " << r.h << " v " << r.v;
    }
}

TEST_F(Text, TextIsTransparentClippedAndAdvances) {
    // The bar gives the cell a background of colour 1, so a blank that painted its background
    // would show up as a change.
    setfillstyle(SOLID_FILL, 1);
    bar(0, 0, 100, 20);
    setcolor(14);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    outtextxy(0, 0, " ");
    EXPECT_EQ(getpixel(3, 3), 1u) << "blank cells leave the picture";
    // The viewport is 4 by 4 pixels with inclusive corners and clipping on. Text coordinates count
    // from its corner, so the 8 by 8 block starts at screen pixel 10,10 and is cut after 13,13.
    // The adapter is read in screen coordinates.
    setviewport(10, 10, 13, 13, 1);
    outtextxy(0, 0, "\xDB");
    EXPECT_EQ(pc_adapter_pixel(13, 13), 14);
    EXPECT_EQ(pc_adapter_pixel(14, 13), 1) << "clipped at the viewport";
    setviewport(0, 0, 639, 479, 1);
    moveto(10, 50);
    outtext("AB");
    // Two letters of 8 pixels move the current position from 10 to 26.
    EXPECT_EQ(getx(), 26);
    setwritemode(XOR_PUT);
    cleardevice();
    // Drawn twice in the same colour, XOR would cancel to 0; colour 14 remains only if the write
    // mode is ignored.
    outtextxy(0, 0, "\xDB");
    outtextxy(0, 0, "\xDB");
    EXPECT_EQ(getpixel(0, 0), 14u) << "text is never XOR";
}

TEST_F(Text, MissingStrokedFontFailsClearly) {
    setenv("PCL_HERSHEY", "/nonexistent-fonts", 1);
    // Forgetting the fonts goes with each change of PCL_HERSHEY, so that a font loaded earlier
    // cannot answer for the new path.
    pc_font_forget();
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    EXPECT_EQ(graphresult(), grFontNotFound);
    textsettingstype ts;
    gettextsettings(&ts);
    // The failed request leaves the default font selected, so text can still be drawn.
    EXPECT_EQ(ts.font, DEFAULT_FONT);
    // The environment outlives the fixture, so the variable is removed here, and the last request
    // proves that the stroked fonts load again.
    unsetenv("PCL_HERSHEY");
    pc_font_forget();
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    EXPECT_EQ(graphresult(), grOk);
}

TEST(Fonts, CodePage437FacesAreComplete) {
    for (int h : {8, 14, 16}) {
        const uint8_t *f = pc_font_bitmap(h);
        ASSERT_NE(f, nullptr) << h;
        for (int c = 1; c < 256; ++c) {
            if (c == 32 || c == 255) continue;   // the blanks
            bool any = false;
            // A face holds h bytes per character, one byte per row of eight pixels, so character c
            // starts at c * h; 0xDB in the 16-row face starts at 219 * 16 = 3504.
            for (int r = 0; r < h; ++r) any |= f[c * h + r] != 0;
            EXPECT_TRUE(any) << "code " << c << " height " << h;
        }
        for (int r = 0; r < h; ++r) EXPECT_EQ(f[0xDB * h + r], 0xFF) << "full block";
        for (int r = 0; r < h; ++r) EXPECT_EQ(f[32 * h + r], 0) << "space";
    }
}

}  // namespace
