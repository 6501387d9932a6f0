// The video BIOS over text memory: modes, cursor, scrolling and teletype.
#include "platform/pcvideo.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/pcscreen.h"

namespace {

std::string row_text(int row) {
    const uint8_t *t = pc_text_memory();
    std::string s;
    for (int c = 0; c < 80; ++c) s += char(t[(row * 80 + c) * 2]);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

void tty(const std::string &s) {
    for (char c : s) pc_video_tty(uint8_t(c));
}

TEST(VideoBios, ModeChangeClearsAndReportsModeAndColumns) {
    pc_video_set_mode(PC_MODE_TEXT80);
    uint8_t *t = pc_text_memory();
    t[0] = 'X';
    t[1] = 0x1F;
    EXPECT_EQ(t[0], 'X');   // reads give back what was written
    pc_video_set_mode(PC_MODE_VGA);
    pc_video_set_mode(PC_MODE_TEXT80);
    EXPECT_EQ(pc_text_memory()[0], ' ');
    EXPECT_EQ(pc_text_memory()[1], 0x07);
    uint8_t mode = 0, cols = 0;
    pc_video_get_mode(&mode, &cols);
    EXPECT_EQ(mode, PC_MODE_TEXT80);
    EXPECT_EQ(cols, 80);
    pc_mode_info mi;
    pc_video_mode_info(&mi);
    EXPECT_FALSE(mi.graphics);
    EXPECT_EQ(mi.rows, 25);
}

TEST(VideoBios, CursorShapeAndPositionOffScreenHides) {
    pc_video_set_mode(PC_MODE_TEXT80);
    pc_video_set_cursor(3, 4);
    uint8_t r, c;
    pc_video_get_cursor(&r, &c);
    EXPECT_EQ(r, 3);
    EXPECT_EQ(c, 4);
    EXPECT_TRUE(pc_video_cursor_visible());
    pc_video_set_cursor(25, 0);
    EXPECT_FALSE(pc_video_cursor_visible());
    pc_video_set_cursor(0, 0);
    pc_video_cursor_shape(0x20, 0);
    EXPECT_FALSE(pc_video_cursor_visible());
    pc_video_cursor_shape(6, 7);
    EXPECT_TRUE(pc_video_cursor_visible());
}

TEST(VideoBios, ScrollRectangleUpDownAndClear) {
    pc_video_set_mode(PC_MODE_TEXT80);
    for (int r = 0; r < 5; ++r) {
        pc_video_set_cursor(uint8_t(r), 0);
        tty(std::string(6, char('A' + r)));
    }
    pc_video_scroll(true, 1, 1, 1, 3, 3, 0x1E);   // rows 1..3, columns 1..3
    EXPECT_EQ(row_text(0), "AAAAAA");
    EXPECT_EQ(row_text(1), "BCCCBB");
    EXPECT_EQ(row_text(2), "CDDDCC");
    EXPECT_EQ(row_text(3), "D   DD");
    EXPECT_EQ(pc_text_memory()[(3 * 80 + 1) * 2 + 1], 0x1E);
    pc_video_scroll(false, 2, 0, 0, 4, 79, 0x07);
    EXPECT_EQ(row_text(0), "");
    EXPECT_EQ(row_text(1), "");
    EXPECT_EQ(row_text(2), "AAAAAA");
    EXPECT_EQ(row_text(4), "CDDDCC");
    pc_video_scroll(true, 0, 0, 0, 24, 79, 0x70);   // count 0 blanks the rectangle
    for (int r = 0; r < 25; ++r) EXPECT_EQ(row_text(r), "");
    EXPECT_EQ(pc_text_memory()[1], 0x70);
}

// In a planar graphics mode the rectangle of character cells moves in every
// plane and what it leaves takes the attribute's colour; count 0 blanks only
// the rectangle.
TEST(VideoBios, GraphicsScrollMovesAndFillsTheCellRectangle) {
    pc_video_set_mode(PC_MODE_VGA);   // 16-line cells, 30 rows
    auto cell = [](int plane, int row, int col, int y) -> uint8_t & {
        return pc_plane(plane)[(row * 16 + y) * 80 + col];
    };
    for (int p = 0; p < 4; ++p)
        for (int r = 0; r < 30; ++r)
            for (int y = 0; y < 16; ++y)
                for (int c = 0; c < 80; ++c) cell(p, r, c, y) = uint8_t(r * 4 + p);
    pc_video_scroll(true, 1, 2, 10, 5, 19, 0x05);   // rows 2..5, columns 10..19
    for (int p = 0; p < 4; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(cell(p, 2, 10, 0), 3 * 4 + p);     // row 3 moved up
        EXPECT_EQ(cell(p, 4, 19, 15), 5 * 4 + p);
        EXPECT_EQ(cell(p, 5, 12, 7), (0x05 >> p) & 1 ? 0xFF : 0x00);   // filled
        EXPECT_EQ(cell(p, 2, 9, 0), 2 * 4 + p);      // outside: untouched
        EXPECT_EQ(cell(p, 1, 10, 0), 1 * 4 + p);
        EXPECT_EQ(cell(p, 6, 10, 0), 6 * 4 + p);
    }
    pc_video_scroll(false, 0, 20, 0, 29, 79, 0x00);  // count 0 clears rows 20..29
    EXPECT_EQ(cell(0, 25, 40, 3), 0);
    EXPECT_EQ(cell(0, 19, 40, 15), 19 * 4);
    EXPECT_EQ(cell(3, 0, 0, 0), 3);
    pc_video_set_mode(PC_MODE_TEXT80);
}

TEST(VideoBios, TeletypeControlsWrapAndScroll) {
    pc_video_set_mode(PC_MODE_TEXT80);
    tty("abc\b\bX\rY\n");
    EXPECT_EQ(row_text(0), "YXc");   // BS moves back without erasing
    tty("\a");
    uint8_t r, c;
    pc_video_get_cursor(&r, &c);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(c, 1);                 // LF keeps the column; BEL shows nothing
    pc_video_set_cursor(1, 78);
    tty("12");                       // the 80th column wraps to the next row
    pc_video_get_cursor(&r, &c);
    EXPECT_EQ(r, 2);
    EXPECT_EQ(c, 0);
    pc_video_set_cursor(24, 0);
    tty("last\r\n");
    EXPECT_EQ(row_text(23), "last");   // scrolled up one row
    EXPECT_EQ(row_text(0), std::string(78, ' ') + "12");
    pc_console_write("a\tb\n", 4);     // console: tab stops, LF as a new line
    EXPECT_EQ(row_text(23), "a       b");
    EXPECT_EQ(row_text(22), "last");
    pc_video_get_cursor(&r, &c);
    EXPECT_EQ(c, 0);
}

TEST(VideoBios, TextLinesMapCodePage437) {
    pc_video_set_mode(PC_MODE_TEXT80);
    const uint8_t bytes[] = {0xC9, 0xCD, 0xBB, ' ', 0x82, 0x01, 0xB0};
    for (uint8_t b : bytes) pc_video_tty(b);
    std::vector<std::string> lines;
    pc_text_lines(&lines);
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(lines[0], "╔═╗ é☺░");
    size_t used;
    EXPECT_EQ(pc_utf8_cp437("╔", 3, &used), 0xC9);
    EXPECT_EQ(used, 3u);
    EXPECT_EQ(pc_utf8_cp437("€", 3, &used), -1);
    // Only shortest forms: an overlong Esc or NUL, a surrogate and a value
    // past 10FFFFh are no characters (each is consumed whole).
    struct Bad {
        const char *bytes;
        size_t length;
    } bad[] = {{"\xc0\x9b", 2}, {"\xc0\x80", 2}, {"\xe0\x80\x9b", 3},
               {"\xf0\x80\x80\x9b", 4}, {"\xed\xa0\x80", 3}, {"\xf4\x90\x80\x80", 4}};
    for (const Bad &b : bad) {
        EXPECT_EQ(pc_utf8_cp437(b.bytes, b.length, &used), -1) << b.length;
        EXPECT_EQ(used, b.length);
    }
}

}  // namespace
