// Shape placement and dragging: what each key and mouse motion does to the
// corners and the cursor on the VGA and EGA pages, the page kept by every
// move, and a drag that leaves the screen as it found it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mapview/m4drag.h"
#include "mapview/m4mouse.h"
#include "mapview/m4start.h"
#include "mapview/m4state.h"
#include "platform/pcgraph.h"
#include "platform/pcscreen.h"
#include "tests/common/dbf_fixture.h"
#include "tests/common/png_read.h"
#include "tests/common/script_run.h"

namespace {

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct box {
    int x1, y1, x2, y2;
};

struct drag_row {
    std::string name;
    int16_t type;
    bool selected;       // corners from 'start'; otherwise from the cursor
    box start;
    int cx, cy;          // cursor before the drag (a new shape starts there)
    int16_t across;      // a new line to the right
    std::string script;  // keys and mouse of this drag
    int result;
    box want;
    int want_cx, want_cy;   // -1: not checked
    int copy = 0;
    int step = 10;          // cursor_step after the drag (10 before it)
};

// The rows on a page of width w (x 0..w) and bottom b (y 14..b).
std::vector<drag_row> drag_rows(int w, int b) {
    const box r100 = {100, 100, 150, 150};
    return {
        {"new rectangle, Enter at once", 1, false, {}, 100, 100, 0, "key Enter\n", 1, r100, 150, 150},
        {"new line down", 0, false, {}, 100, 100, 0, "key Enter\n", 1, {100, 100, 100, 150}, 100, 150},
        {"new line across (Alt-F3)", 0, false, {}, 100, 100, 1, "key Enter\n", 1, {100, 100, 150, 100}, 150, 100},
        {"6 on (x2, y2) widens", 1, true, r100, 0, 0, 0, "key 6 Enter\n", 1, {100, 100, 160, 150}, 160, 150},
        {"6 in the middle moves", 1, true, r100, 0, 0, 0, "key Left Left Up Up 6 Enter\n", 1,
         {110, 100, 160, 150}, 140, 130},
        {"line digit off its ends moves it whole", 0, true, r100, 0, 0, 0,
         "key Up Up Up Up Up 2 Enter\n", 1, {100, 110, 150, 160}, 150, 110},
        {"line digit at its first end", 0, true, r100, 0, 0, 0, "key Home 8 4 Enter\n", 1,
         {90, 90, 150, 150}, 90, 90},
        {"8 on a top at 20 does nothing", 1, true, {100, 20, 150, 60}, 0, 0, 0, "key PgUp 8 Enter\n", 1,
         {100, 20, 150, 60}, 150, 20},
        {"8 on the bottom edge instead", 1, true, {100, 20, 150, 60}, 0, 0, 0, "key 8 Enter\n", 1,
         {100, 20, 150, 50}, 150, 50},
        {"rectangle second edge limit", 1, true, {100, 100, 115, 150}, 0, 0, 0, "key 4 4 Enter\n", 1,
         {100, 100, 105, 150}, 105, 150},
        {"Home and End keep the cursor's y on a box", 1, true, r100, 0, 0, 0, "key Up Home 6 End Enter\n", 1,
         {110, 100, 160, 150}, 160, 140},
        {"icon digits move it whole", 3, true, {200, 200, 210, 210}, 0, 0, 0, "key 6 2 Enter\n", 1,
         {210, 210, 220, 220}, 220, 220},
        {"Ctrl-C centres a 60 x 40 box", 1, true, {10, 20, 70, 60}, 0, 0, 0, "key Ctrl-C Enter\n", 1,
         {(w - 60) / 2, (b - 40) / 2, (w - 60) / 2 + 60, (b - 40) / 2 + 40}, (w - 60) / 2, (b - 40) / 2},
        {"Ctrl-C on an icon puts the cursor inside", 3, true, {10, 20, 20, 30}, 0, 0, 0, "key Ctrl-C Enter\n", 1,
         {(w - 10) / 2, (b - 10) / 2, (w - 10) / 2 + 10, (b - 10) / 2 + 10}, (w - 10) / 2 + 10,
         (b - 10) / 2 + 10},
        {"Ctrl-Home and Ctrl-PgUp: x 0, y 14", 1, true, r100, 0, 0, 0, "key Ctrl-Home Ctrl-PgUp Enter\n", 1,
         {0, 14, 50, 64}, 50, 64},
        {"Ctrl-End and Ctrl-PgDn: x2 w, y2 bottom", 1, true, r100, 0, 0, 0, "key Ctrl-End Ctrl-PgDn Enter\n", 1,
         {w - 50, b - 50, w, b}, w, b},
        {"Ctrl-Home on a line drawn leftwards stays on the page", 0, true, {150, 100, 100, 150}, 0, 0, 0,
         "key Ctrl-Home Enter\n", 1, {50, 100, 0, 150}, 0, 150},
        {"Ctrl-F3 sets the step", 1, true, r100, 0, 0, 0, "key Ctrl-F3 6 Enter\n", 1, {100, 100, 153, 150}, 153, 150,
         0, 3},
        {"cursor keys stop at the page", 1, true, {w - 55, b - 55, w - 5, b - 5}, 0, 0, 0,
         "key Right Down Enter\n", 1, {w - 55, b - 55, w - 5, b - 5}, w - 5, b - 5},
        {"whole-shape digit stops at the page", 1, true, {w - 55, b - 55, w - 5, b - 5}, 0, 0, 0,
         "key Left 6 2 Enter\n", 1, {w - 55, b - 55, w - 5, b - 5}, w - 15, b - 5},
        {"new shape near the corner is moved onto the page", 1, false, {}, w - 10, b - 10, 0, "key Enter\n", 1,
         {w - 50, b - 50, w, b}, w, b},
        {"Alt-D accepts and asks for a copy", 1, true, r100, 0, 0, 0, "key Alt-D\n", 1, r100, 150, 150, 1},
        {"Alt-D on an icon does nothing", 3, true, {200, 200, 210, 210}, 0, 0, 0, "key Alt-D 6 Enter\n", 1,
         {210, 200, 220, 210}, 220, 210},
        {"Esc abandons", 1, true, r100, 0, 0, 0, "key 6 Esc\n", 0, {100, 100, 160, 150}, 160, 150},
        {"left button 7 right, 3 below: (6, 2)", 1, true, r100, 0, 0, 0,
         "mouse move 157 153\nmouse press left\nmouse release left\nkey Enter\n", 1, {106, 102, 156, 152}, -1, -1},
        {"left button one pixel past: no motion", 1, true, r100, 0, 0, 0,
         "mouse move 151 151\nmouse press left\nmouse release left\nkey Enter\n", 1, r100, -1, -1},
        {"right button one pixel before: -2", 1, true, r100, 0, 0, 0,
         "mouse move 149 149\nmouse press right\nmouse release right\nkey Enter\n", 1, {100, 100, 148, 148}, -1, -1},
        {"right button moves the second corner", 1, true, r100, 0, 0, 0,
         "mouse move 201 91\nmouse press right\nmouse release right\nkey Enter\n", 1, {100, 100, 200, 90}, -1, -1},
        {"left button past the bottom right: shifted back", 1, true, r100, 0, 0, 0,
         "mouse move " + std::to_string(w) + " " + std::to_string(b + 30) +
             "\nmouse press left\nmouse release left\nkey Enter\n",
         1, {588, b - 50, 638, b}, -1, -1},
        {"left button past the top left: shifted back", 1, true, r100, 0, 0, 0,
         "mouse move 10 20\nmouse press left\nmouse release left\nkey Enter\n", 1, {0, 14, 50, 64}, -1, -1},
        {"right button past the edge: corner clamped", 1, true, r100, 0, 0, 0,
         "mouse move " + std::to_string(w) + " " + std::to_string(b + 30) +
             "\nmouse press right\nmouse release right\nkey Enter\n",
         1, {100, 100, 638, b}, -1, -1},
        {"right button above the page: corner at y 14", 1, true, r100, 0, 0, 0,
         "mouse move 120 2\nmouse press right\nmouse release right\nkey Enter\n", 1, {100, 100, 120, 14}, -1, -1},
    };
}

// Runs every row in one child on the given adapter; each row's answer,
// corners, cursor, copy request and step as one line of drag.txt.
std::vector<std::string> run_rows(const std::string &dir, bool ega, int w, int b) {
    const std::vector<drag_row> rows = drag_rows(w, b);
    std::string script;
    for (const drag_row &r : rows) script += r.script;
    const script_result res = run_script(
        [&rows, ega] {
            if (ega) ::setenv("PCL_ADAPTER", "ega", 1);
            else ::unsetenv("PCL_ADAPTER");
            start_graphics();
            mouse_reset();
            std::ofstream out("drag.txt");
            out << getmaxx() << " " << getmaxy() << "\n";
            setcolor(15);
            setlinestyle(DASHED_LINE, 0, NORM_WIDTH);
            for (const drag_row &r : rows) {
                site_edit = {};
                site_edit.cursor_step = 10;
                site_edit.line_across = r.across;
                if (r.selected) {
                    site_edit.selected_object = 1;
                    site_edit.x1 = int16_t(r.start.x1);
                    site_edit.y1 = int16_t(r.start.y1);
                    site_edit.x2 = int16_t(r.start.x2);
                    site_edit.y2 = int16_t(r.start.y2);
                }
                moveto(r.cx, r.cy);
                const int got = drag_shape(r.type);
                out << got << " " << site_edit.x1 << " " << site_edit.y1 << " " << site_edit.x2 << " "
                    << site_edit.y2 << " " << getx() << " " << gety() << " " << site_edit.copy_request << " "
                    << site_edit.cursor_step << "\n";
            }
            return 0;
        },
        script, dir);
    EXPECT_EQ(res.exit_code, 0) << res.err;
    std::vector<std::string> lines;
    std::istringstream in(slurp(dir + "/drag.txt"));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

TEST(MapDrag, KeysAndMouseOnEachAdapter) {
    struct mode {
        bool ega;
        int w, b;
    } modes[] = {{false, 639, 479 - 42}, {true, 639, 349 - 42}};
    for (const mode &m : modes) {
        const std::string dir = dbf_temp_dir(m.ega ? "drag_ega" : "drag_vga");
        const std::vector<std::string> lines = run_rows(dir, m.ega, m.w, m.b);
        const std::vector<drag_row> rows = drag_rows(m.w, m.b);
        ASSERT_EQ(lines.size(), rows.size() + 1) << (m.ega ? "EGA" : "VGA");
        EXPECT_EQ(lines[0], std::to_string(m.w) + " " + std::to_string(m.b + 42));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const drag_row &r = rows[i];
            std::istringstream in(lines[i + 1]);
            int got, x1, y1, x2, y2, cx, cy, copy, step;
            in >> got >> x1 >> y1 >> x2 >> y2 >> cx >> cy >> copy >> step;
            const std::string where = std::string(m.ega ? "EGA: " : "VGA: ") + r.name;
            EXPECT_EQ(got, r.result) << where;
            EXPECT_EQ(x1, r.want.x1) << where;
            EXPECT_EQ(y1, r.want.y1) << where;
            EXPECT_EQ(x2, r.want.x2) << where;
            EXPECT_EQ(y2, r.want.y2) << where;
            if (r.want_cx >= 0) {
                EXPECT_EQ(cx, r.want_cx) << where;
                EXPECT_EQ(cy, r.want_cy) << where;
            }
            EXPECT_EQ(copy, r.copy) << where;
            EXPECT_EQ(step, r.step) << where;
        }
    }
}

// Every pixel of the screen, for comparing before and after a drag.
std::vector<uint8_t> screen_pixels(void) {
    std::vector<uint8_t> px;
    for (int32_t y = 0; y <= getmaxy(); ++y)
        for (int32_t x = 0; x <= getmaxx(); ++x) px.push_back(uint8_t(getpixel(x, y)));
    return px;
}

// A page with something on it for the outline to cross: the frame, a
// filled block, a text and a line.
void draw_page(void) {
    cleardevice();
    setcolor(15);
    setlinestyle(SOLID_LINE, 0, THICK_WIDTH);
    rectangle(0, 14, getmaxx(), getmaxy() - 42);
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    setfillstyle(SOLID_FILL, 4);
    bar(120, 110, 170, 140);
    outtextxy(100, 160, "TANK 3");
    line(60, 60, 300, 200);
    setlinestyle(DASHED_LINE, 0, NORM_WIDTH);
}

// The drag leaves the screen as it found it, whether it ends with Esc,
// Enter or a text edit, after keys, shifts and mouse motion that cross
// what is drawn; mid-drag the dashed outline and the cursor are there.
TEST(MapDrag, LeavesThePictureUnchanged) {
    const std::string dir = dbf_temp_dir("drag_pixels");
    struct row {
        const char *name;
        int16_t type;
        const char *script;
        int result;
    } rows[] = {
        {"rectangle, Esc", 1,
         "key 6 6 2 Left Left 8\npicture " "DIR/mid.png\nkey Ctrl-F1 4 4 Ctrl-F10 Ctrl-C Ctrl-End\n"
         "mouse move 200 200\nmouse press left\nmouse release left\n"
         "mouse move 260 190\nmouse press right\nmouse release right\nkey Esc\n",
         0},
        {"line, Enter", 0, "key Home 8 6 Ctrl-Home Ctrl-PgUp Ctrl-PgDn 2 Enter\n", 1},
        {"icon, Alt-D ignored then Enter", 3, "key Alt-D 6 2 Ctrl-C Enter\n", 1},
        {"text edited with F6", 4, "key 2 F6\ntype AB\nkey Enter\n", 1},
    };
    std::string script;
    for (const row &r : rows) script += r.script;
    for (std::size_t p; (p = script.find("DIR")) != std::string::npos;) script.replace(p, 3, dir);
    const script_result res = run_script(
        [&rows] {
            ::unsetenv("PCL_ADAPTER");
            start_graphics();
            mouse_reset();
            std::ofstream out("pixels.txt");
            uint8_t obj_text[30] = {'T', 'A', 'N', 'K', ' ', '3'};
            for (const row &r : rows) {
                draw_page();
                const std::vector<uint8_t> before = screen_pixels();
                site_edit = {};
                site_edit.cursor_step = 10;
                site_edit.selected_object = 1;
                site_edit.x1 = 100;
                site_edit.y1 = 100;
                site_edit.x2 = 150;
                site_edit.y2 = 150;
                site_edit.obj_text = obj_text;
                const int got = drag_shape(r.type);
                const std::vector<uint8_t> after = screen_pixels();
                int changed = 0;
                for (std::size_t i = 0; i < before.size(); ++i) changed += before[i] != after[i];
                out << got << " " << changed << "\n";
            }
            out << reinterpret_cast<const char *>(obj_text) << "|" << site_edit.text << "\n";
            return 0;
        },
        script, dir);
    ASSERT_EQ(res.exit_code, 0) << res.err;
    std::istringstream in(slurp(dir + "/pixels.txt"));
    for (const row &r : rows) {
        int got = -1, changed = -1;
        in >> got >> changed;
        EXPECT_EQ(got, r.result) << r.name;
        EXPECT_EQ(changed, 0) << r.name;
    }
    std::string texts;
    in >> std::ws;
    std::getline(in, texts);
    // The entry starts in overwrite mode at the first character.
    EXPECT_EQ(texts, "ABNK 3|ABNK 3") << "F6 puts the edited text into OBJ_TEXT";

    // Mid-drag: 6 6 2 on the corner made the box (100, 100)-(170, 160);
    // Left Left took the cursor off the corner to (150, 160), so 8 moved the
    // whole box up to (100, 90)-(170, 150), the cursor to (150, 150).  The
    // dashed outline lights some but not all of its pixels where nothing
    // else is drawn (XOR over black); the outlines of earlier passes are
    // gone.
    int32_t w = 0, h = 0;
    std::vector<uint32_t> rgb;
    ASSERT_TRUE(read_png(dir + "/mid.png", &w, &h, rgb));
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    auto lit = [&](int32_t x, int32_t y) { return rgb[size_t(y * w + x)] != 0; };
    int on_top = 0, on_left = 0, old_top = 0;
    for (int32_t x = 175; x < 300; ++x) EXPECT_FALSE(lit(x, 90)) << "past the right edge " << x;
    for (int32_t x = 101; x < 110; ++x) {
        on_top += lit(x, 90);
        old_top += lit(x, 100);
    }
    for (int32_t y = 91; y < 150; ++y) on_left += lit(100, y);
    EXPECT_GT(on_top, 3);
    EXPECT_GT(on_left, 20);
    EXPECT_LT(on_left, 59) << "dashed, not solid";
    EXPECT_EQ(old_top, 0) << "the outline of an earlier pass is erased";
    // The cursor image around (150, 150).
    int cursor = 0;
    for (int32_t y = 143; y <= 157; ++y)
        for (int32_t x = 143; x <= 157; ++x) cursor += lit(x, y);
    EXPECT_GT(cursor, 10);
}

// Without a mouse, read_drag_key waits for a key and reports no motion;
// F6 does nothing for a new text or another type.
TEST(MapDrag, KeyReadingWithoutAMouseAndF6Limits) {
    const std::string dir = dbf_temp_dir("drag_nomouse");
    const script_result res = run_script(
        [] {
            ::unsetenv("PCL_ADAPTER");
            start_graphics();
            mouse_present = 0;
            int fails = 0;
            site_edit = {};
            site_edit.dx = 5;
            if (read_drag_key() != 0x5C00 || site_edit.key != 0x5C00 || site_edit.dx != 0) fails |= 1;
            uint8_t obj_text[30] = {'A'};
            site_edit = {};
            site_edit.cursor_step = 10;
            site_edit.obj_text = obj_text;
            moveto(100, 100);
            // A new text: F6 is not an edit, Enter accepts the box.
            if (drag_shape(DRAG_TEXT) != 1 || obj_text[1] != 0) fails |= 2;
            site_edit.selected_object = 1;
            // A rectangle: F6 is nothing either.
            if (drag_shape(DRAG_RECTANGLE) != 0 || obj_text[1] != 0) fails |= 4;
            // A text left with Esc in the entry: unchanged, the drag goes on.
            if (drag_shape(DRAG_TEXT) != 0 || obj_text[1] != 0) fails |= 8;
            return fails;
        },
        "key Shift-F9\nkey F6 x Enter\nkey F6 x Esc\nkey F6 x Esc Esc\n", dir);
    EXPECT_EQ(res.exit_code, 0) << res.err;
}

}  // namespace
