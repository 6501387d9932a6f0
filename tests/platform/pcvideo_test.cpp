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
}

}  // namespace
