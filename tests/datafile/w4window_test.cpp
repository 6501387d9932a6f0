// Text windows: geometry, output, stacking, buffers, direct screen access.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <string>
#include <vector>

#include "datafile/d4base.h"
#include "datafile/w4window.h"
#include "platform/pcfile.h"
#include "platform/pckey.h"
#include "platform/pcscreen.h"
#include "platform/pcvideo.h"
#include "tests/common/script_run.h"

namespace {

// 25 rows of 80 cells, two bytes each: the character, then its attribute.
constexpr int SCREEN_BYTES = 4000;

std::vector<uint8_t> screen_now() {
    const uint8_t *t = pc_text_memory();
    return std::vector<uint8_t>(t, t + SCREEN_BYTES);
}

char cell(int row, int column) { return char(pc_text_memory()[(row * 80 + column) * 2]); }
uint8_t attr(int row, int column) { return pc_text_memory()[(row * 80 + column) * 2 + 1]; }

std::string cells(int row, int column, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += cell(row, column + i);
    return s;
}

// Fills the whole screen with a pattern that tells every cell apart.
void fill_pattern() {
    uint8_t *t = pc_text_memory();
    for (int i = 0; i < 2000; ++i) {
        // Characters repeat after 26 cells and attributes after 127, so a pair first recurs after
        // 26 * 127 = 3302 cells, more than the 2000 on the screen.
        t[i * 2] = uint8_t('A' + i % 26);
        t[i * 2 + 1] = uint8_t(i % 127 + 1);
    }
}

// Code points of a UTF-8 line of the script screen, one per column.
std::u32string columns_of(const std::string &line) {
    std::u32string out;
    for (size_t i = 0; i < line.size();) {
        const uint8_t b = uint8_t(line[i]);
        char32_t c = b;
        int extra = 0;
        // The lead byte gives the top bits and the number of bytes to follow, each of which adds
        // six bits. The corner U+2554 is E2 95 94: 2, then 2 * 64 + 0x15 = 0x95, then 0x95 * 64 +
        // 0x14 = 0x2554, so three bytes become one column.
        if (b >= 0xF0) { c = b & 0x07; extra = 3; }
        else if (b >= 0xE0) { c = b & 0x0F; extra = 2; }
        else if (b >= 0xC0) { c = b & 0x1F; extra = 1; }
        for (int k = 1; k <= extra && i + size_t(k) < line.size(); ++k)
            c = (c << 6) | (uint8_t(line[i + size_t(k)]) & 0x3F);
        out += c;
        i += size_t(extra) + 1;
    }
    out.resize(80, U' ');
    return out;
}

class W4Window : public ::testing::Test {
protected:
    void SetUp() override {
        d4startup();
        w4erase(-1);
        // The window that was current before the test is kept for TearDown, which selects it again
        // after the discards. The order matters there, because discarding the current window makes
        // another one current.
        saved_current = w4select(-1);
    }
    void TearDown() override {
        for (window_number n : made) w4discard(n);
        w4select(saved_current);
    }
    window_number make(int r1, int c1, int r2, int c2) {
        const window_number n = w4create(r1, c1, r2, c2);
        made.push_back(n);
        return n;
    }
    // Windows that TearDown still has to discard. A test that discards one itself must also take
    // it off this list, or its number would be discarded a second time.
    std::vector<window_number> made;
    window_number saved_current = -1;
};

TEST(C4Ltoa, WidthsSignsAndOverflow) {
    // A positive width pads with blanks, a negative one with zeros, and a number that does not fit
    // becomes stars. A negative number with zero padding gives stars too: -5 at width -3 is ***,
    // although -05 would fit.
    struct { int32_t value; int width; const char *want; } cases[] = {
        {-42, 5, "  -42"}, {-42, 2, "**"},     {7, -3, "007"},     {1234, 3, "***"},
        {0, 3, "  0"},     {0, -3, "000"},     {-5, 1, "*"},       {-5, -3, "***"},
        {42, 2, "42"},     {123, 5, "  123"},  {-1, 2, "-1"},
        {INT32_MIN, 11, "-2147483648"},        {INT32_MIN, 12, " -2147483648"},
        {INT32_MIN, 10, "**********"},         {INT32_MAX, 10, "2147483647"},
        {INT32_MAX, -12, "002147483647"},
    };
    for (const auto &c : cases) {
        char out[16];
        // The # behind the number must survive: c4ltoa writes no closing NUL, so a caller that
        // wants a string has to add its own.
        std::memset(out, '#', sizeof out);
        EXPECT_EQ(c4ltoa(c.value, out, c.width), out);
        const size_t n = std::strlen(c.want);
        EXPECT_EQ(std::string(out, n), c.want) << c.value << " width " << c.width;
        EXPECT_EQ(out[n], '#') << "exactly |width| characters";
    }
}

TEST_F(W4Window, CreateFillsDefaultsAndTheOpenCorner) {
    // The lower right corner lies above and left of the upper left one, which stands for "as far
    // as the screen goes": 25 - 5 = 20 rows and 80 - 10 = 70 columns.
    const window_number n = make(5, 10, 4, 9);
    ASSERT_GE(n, 0);
    EXPECT_EQ(current_window, n);
    EXPECT_EQ(bottom_window, n) << "a new window starts at the bottom";
    const window_entry *w = w4entry(n);
    EXPECT_EQ(w->top, 5);
    EXPECT_EQ(w->left, 10);
    EXPECT_EQ(w->height, 20);
    EXPECT_EQ(w->width, 70);
    EXPECT_EQ(w->area_bytes, 20 * 70 * 2);
    EXPECT_EQ(w->handle, -1);
    EXPECT_EQ(w->colour, 7);
    EXPECT_EQ(w->shown, 0);
    EXPECT_EQ(w->first_field, -1);
    EXPECT_EQ(w->release_fields, -1);
    EXPECT_EQ(w->field_colour, 0x70);
    EXPECT_EQ(w->first_item, -1);
    EXPECT_EQ(w->preselected, -1);
    EXPECT_EQ(w->hotkey_mode, 1);
    EXPECT_EQ(w->hotkey_ignore_case, 1);
    EXPECT_EQ(w->highlight_colour, 0x70);
    EXPECT_EQ(w->exit_key1, 27);
    EXPECT_EQ(w->exit_key2, 3);
    EXPECT_EQ(w->exit_low, 0);
    EXPECT_EQ(w->exit_high, 0);
}

TEST_F(W4Window, BorderTakesTheOuterRingAndGivesItBack) {
    make(0, 0, 9, 39);
    // The steps run on one window, each from the geometry the last one left. A first border moves
    // the 10 by 40 window in by one on each side, to 8 by 38; a second must not shrink it again,
    // and removing a border that is gone must not grow it.
    struct { const char *border; int top, left, height, width; } steps[] = {
        {w4single_line, 1, 1, 8, 38},
        {w4double_line, 1, 1, 8, 38},   // replacing keeps the geometry
        {nullptr, 0, 0, 10, 40},
        {nullptr, 0, 0, 10, 40},
    };
    for (const auto &s : steps) {
        w4frame(s.border, 7);
        const window_entry *w = w4current();
        EXPECT_EQ(w->top, s.top);
        EXPECT_EQ(w->left, s.left);
        EXPECT_EQ(w->height, s.height);
        EXPECT_EQ(w->width, s.width);
    }
}

TEST_F(W4Window, OutputWrapsAndRunsOffTheLastRowToTheFirst) {
    make(3, 5, 4, 44);   // 40 wide, 2 high
    w4colour(0x11E);
    // 100 characters go into 80 cells. The first 40 fill row 0, the next 40 row 1, and the last 20
    // wrap over columns 0 to 19 of row 0, which leaves the place at row 0, column 20.
    std::string text;
    for (int i = 0; i < 100; ++i) text += char('!' + i % 90);
    w4print(0, 0, text.c_str());
    EXPECT_EQ(w4row(), 0);
    EXPECT_EQ(w4column(), 20);
    EXPECT_EQ(cells(3, 5, 20), text.substr(80, 20));
    EXPECT_EQ(cells(3, 25, 20), text.substr(20, 20));
    EXPECT_EQ(cells(4, 5, 40), text.substr(40, 40));
    EXPECT_EQ(attr(4, 5), 0x1E) << "only the low byte of the colour";
    EXPECT_EQ(cell(3, 4), ' ');
    EXPECT_EQ(cell(3, 45), ' ');

    struct { int row, column; int want_row, want_column; } places[] = {
        {0, 45, 1, 5},    // a column past the width moves on by rows
        {3, 0, 1, 0},     // a row past the height wraps
        {-2, -7, 0, 0},   // negative places count as 0
        {1, 85, 1, 5},    // 85 = two rows and 5: row 3, wrapped to 1
    };
    for (const auto &p : places) {
        w4erase(0);
        w4print(p.row, p.column, "X");
        EXPECT_EQ(cell(3 + p.want_row, 5 + p.want_column), 'X') << p.row << "," << p.column;
    }

    w4erase(0);
    w4printmid(1, "0123456789");
    // (40 - 10) / 2 = 15 columns are left free before the text.
    EXPECT_EQ(cells(4, 5 + 15, 10), "0123456789");
    const std::string wide(50, 'W');
    w4printmid(0, wide.c_str());
    EXPECT_EQ(cells(3, 5, 40), std::string(40, 'W')) << "a text wider than the window starts at 0";
}

TEST_F(W4Window, PrintHelpersRepeatAndErase) {
    make(10, 0, 14, 79);
    w4printlong(0, 0, -42, 5);
    EXPECT_EQ(cells(10, 0, 5), "  -42");
    // Cut to 128 characters, the number starts at row 0 and fills 80 cells there and 48 in the
    // next row, so the digit lands in column 47 of screen row 11.
    w4printlong(0, 0, 5, 500);   // a width beyond the number buffer is cut
    EXPECT_EQ(cells(11, 40, 8), "       5") << "128 characters: row 1 ends the number";
    EXPECT_EQ(cell(11, 48), ' ');
    w4erase(0);
    w4printdouble(0, 0, 2.5, 6, 2);
    EXPECT_EQ(cells(10, 0, 6), "  2.50");

    const int32_t before = w4colour(-1);
    EXPECT_EQ(w4printcolour(1, 0, "coloured", 8, 0x4F), before);
    EXPECT_EQ(attr(11, 0), 0x4F);
    EXPECT_EQ(w4colour(-1), before) << "the colour holds for the one call";

    w4erase(0);
    // 300 characters from column 70 are 10 in row 0, 3 * 80 in rows 1 to 3 and 50 in row 4, where
    // the place is left at column 50.
    w4repeat(0, 70, '=', 300);
    EXPECT_EQ(cells(10, 70, 10), std::string(10, '='));
    EXPECT_EQ(cells(11, 0, 80), std::string(80, '='));
    EXPECT_EQ(cells(14, 0, 50), std::string(50, '='));
    EXPECT_EQ(cell(14, 50), ' ');
    EXPECT_EQ(w4row(), 4);
    EXPECT_EQ(w4column(), 50);
    w4repeat(0, 0, '-', -1);
    EXPECT_EQ(cell(10, 0), ' ');

    w4colour(0x17);
    w4erase(2);
    EXPECT_EQ(cell(11, 3), '=') << "rows above the erased ones stay";
    EXPECT_EQ(cell(12, 3), ' ');
    EXPECT_EQ(attr(14, 79), 0x17);
    EXPECT_EQ(w4row(), 2);
    EXPECT_EQ(w4column(), 0);
}

TEST_F(W4Window, ShowDrawsBorderAndTitleHideRestoresWhatWasBeneath) {
    fill_pattern();
    const std::vector<uint8_t> beneath = screen_now();
    const window_number n = make(5, 5, 10, 30);
    w4frame(w4single_line, 0x1F);
    w4heading(0, -1, "TITLE", 0x4E);
    // Asks for a behind buffer, which w4show fills with what is beneath before it draws. The
    // request therefore has to come before the show, or w4hide would have nothing to put back.
    w4remember();
    w4colour(0x70);
    EXPECT_EQ(w4show(n), n);
    EXPECT_EQ(top_window, n);
    EXPECT_EQ(current_window, n);
    EXPECT_EQ(uint8_t(cell(5, 5)), 0xDA);
    EXPECT_EQ(uint8_t(cell(5, 30)), 0xBF);
    EXPECT_EQ(uint8_t(cell(10, 5)), 0xC0);
    EXPECT_EQ(uint8_t(cell(10, 30)), 0xD9);
    EXPECT_EQ(uint8_t(cell(7, 5)), 0xB3);
    EXPECT_EQ(uint8_t(cell(10, 12)), 0xC4);
    EXPECT_EQ(attr(7, 30), 0x1F);
    // The title is centred over the full width with the border, 26 columns: (26 - 5) / 2 = 10, so
    // it starts at screen column 15.
    EXPECT_EQ(cells(5, 5 + (26 - 5) / 2, 5), "TITLE");
    EXPECT_EQ(attr(5, 15), 0x4E);
    EXPECT_EQ(cells(6, 6, 24), std::string(24, ' '));
    EXPECT_EQ(attr(6, 6), 0x70);
    w4print(0, 0, "inside");
    EXPECT_EQ(cells(6, 6, 6), "inside");

    w4hide(n);
    EXPECT_EQ(screen_now(), beneath) << "the behind buffer gives the screen back exactly";
    EXPECT_EQ(bottom_window, n);

    // Without a behind buffer the area is left blank in the window's colour.
    const window_number m = make(15, 40, 17, 60);
    w4colour(0x20);
    w4show(m);
    w4hide(m);
    EXPECT_EQ(cells(16, 40, 21), std::string(21, ' '));
    EXPECT_EQ(attr(17, 60), 0x20);
    EXPECT_EQ(cell(17, 61), char(beneath[(17 * 80 + 61) * 2]));
}

TEST_F(W4Window, RaisingACoveredWindowPastesItsImage) {
    // A covers rows 2 to 6 and columns 2 to 20, B rows 4 to 8 and columns 10 to 30. They share
    // rows 4 to 6, columns 10 to 20, where A's kept image has to replace B's text when A is
    // raised.
    const window_number a = make(2, 2, 6, 20);
    w4keepimage();
    w4show(a);
    w4print(0, 0, "window A text");
    const window_number b = make(4, 10, 8, 30);
    w4show(b);
    w4print(0, 0, "BBBBBBBBBBBBBBBBBBBB");
    EXPECT_EQ(cells(4, 10, 4), "BBBB");
    w4show(a);   // saves B's nothing, pastes A's image over B
    EXPECT_EQ(top_window, a);
    EXPECT_EQ(cells(2, 2, 13), "window A text");
    EXPECT_EQ(cells(4, 10, 4), "    ");
    EXPECT_EQ(cells(4, 21, 9), "BBBBBBBBB") << "the part of B that A does not cover stays";

    // Hiding B (not the top, no behind buffer) blanks it and repaints the
    // images of the shown windows.
    w4hide(b);
    EXPECT_EQ(cells(2, 2, 13), "window A text");
    EXPECT_EQ(cells(8, 21, 9), std::string(9, ' '));
    EXPECT_EQ(current_window, a);
}

TEST_F(W4Window, DiscardKeepsTheStackAndTheCurrentWindow) {
    const window_number a = make(0, 0, 3, 10);
    w4show(a);
    const window_number b = make(5, 0, 8, 10);
    EXPECT_EQ(current_window, b);
    EXPECT_EQ(bottom_window, b);
    w4discard(b);
    // The window is gone already, so TearDown must not discard its number again. The current
    // window falls back to the top of the stack, here A.
    made.pop_back();
    EXPECT_EQ(current_window, top_window);
    EXPECT_EQ(current_window, a);
    EXPECT_NE(bottom_window, b);
    EXPECT_EQ(w4entry(b), nullptr);
    w4discard(b);   // a number that is no window is ignored
    w4discard(-1);

    // The last window gone: no current window at all.
    const script_result r = run_script(
        [] {
            // This part runs as a script of its own because it empties the whole window stack,
            // including windows this test did not make. The first window in an empty stack is top,
            // bottom and current at once.
            d4startup();
            while (top_window >= 0) w4discard(top_window);
            if (current_window != -1 || bottom_window != -1) return 10;
            const window_number n = w4create(1, 1, 2, 2);
            if (n < 0 || top_window != n || bottom_window != n || current_window != n) return 11;
            w4discard(n);
            return current_window == -1 ? 0 : 12;
        },
        "");
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST_F(W4Window, AWindowWithoutInteriorTakesNoOutput) {
    fill_pattern();
    const window_number n = make(10, 10, 11, 11);
    // The border uses up all of the 2 by 2 window and leaves an interior of 0 by 0. The output
    // calls below must then change nothing on the screen, while w4show still draws the border.
    w4frame(w4double_line, 7);
    EXPECT_EQ(w4current()->height, 0);
    EXPECT_EQ(w4current()->width, 0);
    const std::vector<uint8_t> before = screen_now();
    w4print(0, 0, "text");
    w4printn(3, 3, "text", 4);
    w4goto(1, 1);
    w4repeat(0, 0, 'x', 10);
    w4printlong(0, 0, 42, 5);
    w4printmid(0, "mid");
    w4erase(0);
    w4scroll(1);
    EXPECT_EQ(screen_now(), before);
    w4show(n);
    EXPECT_EQ(uint8_t(cell(10, 10)), 0xC9);
    EXPECT_EQ(uint8_t(cell(11, 11)), 0xBC);
    EXPECT_EQ(cell(12, 10), before[(12 * 80 + 10) * 2]);
}

TEST_F(W4Window, DirectAccessIsClippedAtBothEnds) {
    uint8_t source[200];
    for (int i = 0; i < 200; ++i) source[i] = uint8_t(i + 1);
    // Each case gives the screen offset, the first source byte and the count that should arrive.
    // Row -1, column -5 starts 160 + 10 = 170 bytes before the screen, so of 200 bytes the last 30
    // land, from source byte 170 on. Row 24, column 78 is offset 3996, which leaves room for 4
    // bytes.
    struct { const char *name; int row, column, bytes; int offset, first, count; } pokes[] = {
        {"past the end", 24, 78, 10, 24 * 160 + 156, 0, 4},
        {"negative row", -1, 0, 170, 0, 160, 10},
        {"negative column", 0, -2, 10, 0, 4, 6},
        {"negative both", -1, -5, 200, 0, 170, 30},
        {"beyond the screen", 25, 0, 10, 0, 0, 0},
        {"nothing", 3, 3, 0, 0, 0, 0},
        {"all before", -3, 0, 100, 0, 0, 0},
    };
    for (const auto &p : pokes) {
        fill_pattern();
        std::vector<uint8_t> want = screen_now();
        for (int i = 0; i < p.count; ++i) want[size_t(p.offset + i)] = source[p.first + i];
        w4poke(p.row, p.column, source, p.bytes);
        EXPECT_EQ(screen_now(), want) << p.name;
    }

    fill_pattern();
    const std::vector<uint8_t> screen = screen_now();
    uint8_t got[12];
    // The 0xEE marks show which bytes w4peek leaves alone. Bytes before the screen are skipped and
    // not closed up: from column -1, the first screen byte arrives in got[2].
    std::memset(got, 0xEE, sizeof got);
    w4peek(24, 79, got, 10);
    EXPECT_EQ(got[0], screen[3998]);
    EXPECT_EQ(got[1], screen[3999]);
    EXPECT_EQ(got[2], 0xEE);
    std::memset(got, 0xEE, sizeof got);
    w4peek(0, -1, got, 6);
    EXPECT_EQ(got[0], 0xEE);
    EXPECT_EQ(got[1], 0xEE);
    EXPECT_EQ(got[2], screen[0]);
    EXPECT_EQ(got[5], screen[3]);

    w4pokechars(0, -3, "ABCDE", 5, 0x1F);
    EXPECT_EQ(cells(0, 0, 2), "DE");
    EXPECT_EQ(attr(0, 1), 0x1F);
    EXPECT_EQ(cell(0, 2), char(screen[4]));
    w4pokechars(24, 78, "XYZ", 3, 0x2F);
    EXPECT_EQ(cells(24, 78, 2), "XY");
}

TEST_F(W4Window, GrabAndPasteTheInterior) {
    fill_pattern();
    const window_number n = make(3, 4, 5, 9);
    w4frame(w4single_line, 7);   // interior rows 4, columns 5-8
    uint8_t buffer[8];
    // The interior is one row of four cells, which makes 8 bytes with the attributes. The buffer
    // has to be that large, since w4grab is given no size.
    EXPECT_EQ(w4grab(n, buffer), 1);
    EXPECT_EQ(buffer[0], uint8_t(cell(4, 5)));
    EXPECT_EQ(buffer[6], uint8_t(cell(4, 8)));
    const uint8_t text[8] = {'w', 0x1E, 'x', 0x1E, 'y', 0x1E, 'z', 0x1E};
    w4paste(n, text);
    EXPECT_EQ(cells(4, 4, 6), std::string(1, cell(4, 4)) + "wxyz" + cell(4, 9));
    EXPECT_EQ(w4grab(-1, buffer), 0);
    w4paste(-1, text);
}

TEST_F(W4Window, ScrollAndResize) {
    make(2, 10, 5, 19);   // 4 rows of 10
    for (int row = 0; row < 4; ++row) w4print(row, 0, std::string(10, char('a' + row)).c_str());
    w4colour(0x30);
    // A positive count moves the text up, a negative one down, and the freed rows are blanked in
    // the current colour. After this step the rows are b, c, d, blank; -2 then makes them blank,
    // blank, b, c.
    w4scroll(1);
    EXPECT_EQ(cells(2, 10, 10), std::string(10, 'b'));
    EXPECT_EQ(cells(4, 10, 10), std::string(10, 'd'));
    EXPECT_EQ(cells(5, 10, 10), std::string(10, ' '));
    EXPECT_EQ(attr(5, 10), 0x30);
    w4scroll(-2);
    EXPECT_EQ(cells(2, 10, 10), std::string(10, ' '));
    EXPECT_EQ(cells(4, 10, 10), std::string(10, 'b'));
    w4scroll(9);   // at least the height: blanked
    for (int row = 2; row <= 5; ++row) EXPECT_EQ(cells(row, 10, 10), std::string(10, ' '));

    w4keepimage();
    w4remember();
    EXPECT_EQ(w4current()->image_bytes, 4 * 10 * 2);
    // The image and behind buffers exist already, so a new width has to resize them with the
    // window: from 4 * 10 * 2 = 80 bytes to 160. Left at 80, they would be too small for the next
    // save.
    EXPECT_EQ(w4width(20), 20);
    EXPECT_EQ(w4height(0), 4) << "0 only asks";
    EXPECT_EQ(w4current()->image_bytes, 4 * 20 * 2);
    EXPECT_EQ(w4current()->behind_bytes, 4 * 20 * 2);
    EXPECT_EQ(w4current()->area_bytes, 4 * 20 * 2);
}

TEST_F(W4Window, MonochromeModeWritesAtB000) {
    pc_video_set_mode(PC_MODE_MONO);
    const window_number n = make(1, 1, 3, 20);
    w4print(0, 0, "mono");
    EXPECT_EQ(pc_peekb(0xB000, (1 * 80 + 1) * 2), 'm');
    EXPECT_EQ(cells(1, 1, 4), "mono");
    w4discard(n);
    made.pop_back();
    // The mode is put back for the tests that follow. cell() asks for the text memory anew each
    // time, so it reads from the right place in both modes.
    pc_video_set_mode(PC_MODE_TEXT80);
    make(1, 1, 3, 20);
    w4print(0, 0, "colour");
    EXPECT_EQ(pc_peekb(0xB800, (1 * 80 + 1) * 2), 'c');
}

TEST_F(W4Window, KeysCaretAndCursorShape) {
    // The low byte of a key word is the character and wins when it is not 0: 0x1E61 gives 0x61,
    // 'a'. With a low byte of 0 the key has no character, and the whole word tells which one it
    // is, as with 0x8400.
    struct { uint16_t word; int32_t want; } keys[] = {
        {0x1E61, 'a'}, {0x3B00, KEY_F1}, {0x8400, 0x8400}, {0x011B, KEY_ESC}, {0x4800, KEY_UP},
    };
    for (const auto &k : keys) {
        pc_key_push(k.word);
        EXPECT_EQ(g4waitkey(), k.want);
    }

    make(5, 10, 10, 40);
    uint8_t row = 0, column = 0;
    // The caret's place counts from the window's corner: row 5 + 2 = 7, column 10 + 3 = 13.
    w4caret(2, 3);
    pc_video_get_cursor(&row, &column);
    EXPECT_EQ(row, 7);
    EXPECT_EQ(column, 13);
    w4caret(-1, -1);
    pc_video_get_cursor(&row, &column);
    EXPECT_GE(row, 25) << "parked off the visible screen";
}

TEST_F(W4Window, AlertIsACentredBoxThatGivesTheScreenBack) {
    // While it waits: the run ends when the script runs out, showing the box.
    const script_result r = run_script(
        [] {
            d4startup();
            w4erase(-1);
            w4alert("Entry Error:", "   Object Type must be", " POINT, LINES, or POLYGON",
                    "Press any key to continue", nullptr);
            return 3;
        },
        "");
    ASSERT_EQ(r.exit_code, PC_EXIT_SCRIPT_END) << r.err;
    ASSERT_EQ(r.screen.size(), 25u);
    // The box spans columns 25 to 55, 31 wide: the longest line has 25 characters, with 3 columns
    // on each side for border and margin. The title of 12 starts at 25 + (31 - 12) / 2 = 34.
    const std::u32string top = columns_of(r.screen[9]), bottom = columns_of(r.screen[16]);
    EXPECT_EQ(top[25], U'\u2554');
    EXPECT_EQ(top[55], U'\u2557');
    EXPECT_EQ(top[30], U'\u2550');
    EXPECT_EQ(bottom[25], U'\u255A');
    EXPECT_EQ(bottom[55], U'\u255D');
    EXPECT_EQ(columns_of(r.screen[12])[25], U'\u2551');
    EXPECT_EQ(columns_of(r.screen[8])[25], U' ');
    EXPECT_EQ(columns_of(r.screen[9])[24], U' ');
    EXPECT_EQ(columns_of(r.screen[9]).substr(34, 12), U"Entry Error:");
    EXPECT_EQ(columns_of(r.screen[11]).substr(28, 22), U"   Object Type must be");
    EXPECT_EQ(columns_of(r.screen[12]).substr(28, 25), U" POINT, LINES, or POLYGON");
    EXPECT_EQ(columns_of(r.screen[13]).substr(28, 25), U"Press any key to continue");

    // After the key the screen and the current window are as before.
    fill_pattern();
    const std::vector<uint8_t> before = screen_now();
    const window_number mine = make(0, 0, 2, 2);
    // The key is queued before the call, because w4alert does not return until it has read one.
    pc_key_push(0x3B00);
    EXPECT_EQ(w4alert("Title", "line", nullptr), KEY_F1);
    EXPECT_EQ(screen_now(), before);
    EXPECT_EQ(current_window, mine);
    EXPECT_EQ(w4alert(nullptr), -1);
}

TEST_F(W4Window, OutputToAHandleIsPositionedByWriting) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("w4handle_" + std::to_string(::getpid()))).string();
    const int h = pc_create(path.c_str());
    ASSERT_GE(h, 0);
    make(0, 0, 9, 39);
    EXPECT_EQ(w4handle(int16_t(h)), -1);
    w4print(0, 5, "AB");
    w4print(2, 0, "C");
    w4print(0, 0, "D");
    w4show(current_window);   // a window writing to a handle is not drawn
    EXPECT_EQ(w4handle(-1), h);
    pc_close(h);
    const int in = pc_open(path.c_str(), PC_READ);
    ASSERT_GE(in, 0);
    char got[64] = {};
    const int32_t n = pc_read(in, got, sizeof got);
    pc_close(in);
    pc_delete(path.c_str());
    // Columns are reached with blanks and lower rows with CR LF, so row 2 after row 0 takes two
    // line ends. Output cannot go back up: a place above the present one starts a new page with a
    // form feed, 0x0C, and counts from its top.
    EXPECT_EQ(std::string(got, size_t(n > 0 ? n : 0)), "     AB\r\n\r\nC\x0C" "D");
}

}  // namespace
