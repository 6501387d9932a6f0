// The map program's mouse routines and its graphics text entry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mapview/m4mouse.h"
#include "platform/pcclock.h"
#include "platform/pcgraph.h"
#include "platform/pckey.h"
#include "platform/pcmouse.h"
#include "platform/pcscreen.h"
#include "platform/pcscreen_impl.h"
#include "platform/pcvideo.h"

namespace {

// Button and position changes are injected with pc_mouse_event and reach the mouse_ variables only
// when mouse_poll is called, so a poll follows each event before anything is checked.
TEST(MapMouse, ResetPollAndUnits) {
    pc_start();
    pc_mouse_forget();
    pc_video_set_mode(PC_MODE_TEXT80);
    EXPECT_EQ(mouse_reset(), 1);
    EXPECT_EQ(mouse_present, 1);
    EXPECT_EQ(mouse_buttons, 2);
    // The character cell at row 21, column 10.
    pc_mouse_event(10 * 8 + 3, 21 * 8 + 5, 1);
    // In text mode the position is rounded down to the 8-pixel cell: the event at 83, 173 reads as
    // 80, 168.
    EXPECT_EQ(mouse_poll(), 1);
    EXPECT_EQ(mouse_x, 80);
    EXPECT_EQ(mouse_y, 168);
    EXPECT_EQ(mouse_left, 1);
    pc_mouse_event(80, 168, 2);
    EXPECT_EQ(mouse_poll(), 2);
    // The button argument is a mask of what is held now, so 2 without 1 means the left button has
    // come up; mouse_right then holds the mask value 2, not 1.
    EXPECT_EQ(mouse_left, 0);
    EXPECT_EQ(mouse_right, 2);
    pc_mouse_event(80, 168, 0);
    mouse_poll();
    mouse_moveto(160, 40);
    EXPECT_EQ(mouse_x, 160);
    int16_t x, y;
    // Asking the platform directly shows that mouse_moveto moved the real pointer as well as
    // mouse_x.
    pc_mouse_status(&x, &y);
    EXPECT_EQ(x, 160);
    EXPECT_EQ(y, 40);
}

// Each row makes a press, a release and a second press, with a poll after every event. The virtual
// clock moves only when told to, which makes the gap exact: three ticks still give a double click
// (2), four give a new single one (1).
TEST(MapMouse, DoubleClickOnTheBiosTicks) {
    pc_start();
    pc_clock_set_virtual(true);
    struct { uint32_t gap; int16_t want; } rows[] = {{3, 2}, {4, 1}, {0, 2}};
    for (const auto &r : rows) {
        pc_mouse_forget();
        pc_video_set_mode(PC_MODE_VGA);
        mouse_reset();
        pc_clock_advance_ticks(100);   // well away from any earlier release
        pc_mouse_event(10, 10, 1);
        mouse_poll();
        EXPECT_EQ(mouse_left, 1);
        pc_mouse_event(10, 10, 0);
        mouse_poll();
        // The release has already been polled, so the gap runs from there to the second press, not
        // from the first press.
        pc_clock_advance_ticks(r.gap);
        pc_mouse_event(10, 10, 1);
        mouse_poll();
        EXPECT_EQ(mouse_left, r.want) << "gap " << r.gap;
        mouse_poll();
        EXPECT_EQ(mouse_left, 1) << "only the poll that first sees the press";
        pc_mouse_event(10, 10, 0);
        mouse_poll();
    }
    pc_video_set_mode(PC_MODE_TEXT80);
}

TEST(MapMouse, GraphicsEntryKeys) {
    const int32_t L = KEY_LEFT, R = KEY_RIGHT, BS = KEY_BACKSPACE, DEL = KEY_DEL, INS = KEY_INS;
    struct {
        const char *start;
        // The limit on the text's length. With 5, typing D to G after ABC fills the text at ABCDE,
        // then F and G each overwrite the fifth character, leaving ABCDG.
        int16_t max;
        std::vector<int32_t> keys;
        int16_t result;
        const char *want;
    } rows[] = {
        {"ABC", 20, {'x', KEY_ENTER}, ENTRY_ENTER, "xBC"},                     // overwrite at start
        {"ABC", 20, {INS, 'x', KEY_ENTER}, ENTRY_ENTER, "xABC"},
        {"ABC", 20, {R, R, R, 'D', KEY_UP}, ENTRY_UP, "ABCD"},                 // overwrite extends
        {"ABC", 20, {R, R, R, R, R, 'D', KEY_DOWN}, ENTRY_DOWN, "ABCD"},       // not past the end
        {"ABC", 20, {L, L, 'z', KEY_ENTER}, ENTRY_ENTER, "zBC"},               // left stops at 0
        {"ABC", 20, {R, BS, KEY_ENTER}, ENTRY_ENTER, "BC"},
        {"ABC", 20, {BS, KEY_ENTER}, ENTRY_ENTER, "ABC"},
        {"ABC", 20, {R, DEL, KEY_ENTER}, ENTRY_ENTER, "AC"},
        {"ABC", 20, {'q', 'r', KEY_ESC}, ENTRY_ESC, "ABC"},                   // Esc keeps the text
        {"ABC", 20, {'~', 0x7F, 5, KEY_F1, KEY_ENTER}, ENTRY_ENTER, "ABC"},  // not 32..125
        {"ABCDEFGHIJKLMNOPQRST", 20, {INS, 'x', 'y', KEY_ENTER}, ENTRY_ENTER,
         "ABCDEFGHIJKLMNOPQRST"},                                           // full: ignored
        {"ABC", 5, {R, R, R, 'D', 'E', 'F', 'G', KEY_ENTER}, ENTRY_ENTER, "ABCDG"},   // last replaced
        {"", 3, {INS, 'a', 'b', 'c', 'd', KEY_ENTER}, ENTRY_ENTER, "abc"},
        {"", 200, {'a', KEY_ENTER}, ENTRY_ENTER, "a"},                       // max capped at 80
    };
    int driver = DETECT, mode = 0;
    initgraph(&driver, &mode, "");
    for (const auto &r : rows) {
        char text[100];
        // The whole list is queued before the entry starts, and its last key is the one that ends
        // the entry and sets the result.
        std::strcpy(text, r.start);
        // Key codes are key words too: a character, or a scan code * 256.
        for (int32_t k : r.keys) pc_key_push(uint16_t(k));
        setcolor(15);
        EXPECT_EQ(graphics_entry(40, 40, text, r.max), r.result) << r.start;
        EXPECT_STREQ(text, r.want) << r.start;
        // Counts every non-black pixel on the screen, so anything a row left behind fails the
        // check.
        int lit = 0;
        for (int32_t y = 0; y <= getmaxy(); ++y)
            for (int32_t x = 0; x <= getmaxx(); ++x) lit += getpixel(x, y) != 0;
        EXPECT_EQ(lit, 0) << "the text and the cursor line are erased";
    }
    // A long start text is bounded to the 80-character work copy.
    std::string longer(120, 'L');
    std::vector<char> buf(longer.begin(), longer.end());
    buf.push_back(0);
    pc_key_push(0x1C0D);
    EXPECT_EQ(graphics_entry(0, 0, buf.data(), 80), ENTRY_ENTER);
    // Enter alone, with no edit, still writes the work copy back: the 120 characters come back cut
    // to 80.
    EXPECT_EQ(std::strlen(buf.data()), 80u);
    closegraph();
}

}  // namespace
