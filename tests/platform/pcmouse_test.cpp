// The mouse driver: reset, the show counter, units per mode, press
// information and clicks that fall between two polls.
#include <gtest/gtest.h>

#include "platform/pcmouse.h"
#include "platform/pcscreen.h"
#include "platform/pcscreen_impl.h"
#include "platform/pcvideo.h"

namespace {

// Feeds pointer events to the mouse driver and reads the result back through its status, press,
// release and register calls. The fixture starts the screen before it touches the mouse, drops old
// mouse state and selects 80-column text, so the tests begin alike. Each test then resets the
// mouse, after any change of mode, because position and limits depend on the mode.
class Mouse : public ::testing::Test {
protected:
    void SetUp() override {
        pc_start();   // the screen first: starting it sets text mode
        pc_mouse_forget();
        pc_adapter_mode_changed(PC_MODE_TEXT80);
    }
    void TearDown() override { pc_adapter_mode_changed(PC_MODE_TEXT80); }
};

TEST_F(Mouse, ResetHidesAndCentres) {
    uint16_t buttons = 0;
    EXPECT_EQ(pc_mouse_reset(&buttons), 0xFFFF);
    EXPECT_EQ(buttons, 2);
    int32_t px, py;
    EXPECT_FALSE(pc_mouse_pointer(&px, &py));
    int16_t x, y;
    EXPECT_EQ(pc_mouse_status(&x, &y), 0);
    EXPECT_EQ(x, 320);
    // Half of 200 is 100, which rounds down to 96, the nearest multiple of 8; 320 is already one.
    EXPECT_EQ(y, 96) << "the centre of the 640 x 200 grid, on a cell corner";
}

TEST_F(Mouse, ShowCounterIsVisibleAtZero) {
    uint16_t buttons;
    pc_mouse_reset(&buttons);
    int32_t px, py;
    // Reset leaves the counter at -1. The steps take it to 0, 0, -1, -2, -1 and 0; had the second
    // show raised it to 1, the first hide would leave the pointer visible.
    struct { void (*op)(); bool visible; } steps[] = {
        {pc_mouse_show, true}, {pc_mouse_show, true},   // never above 0
        {pc_mouse_hide, false}, {pc_mouse_hide, false}, {pc_mouse_show, false},
        {pc_mouse_show, true},
    };
    int i = 0;
    for (const auto &s : steps) {
        s.op();
        EXPECT_EQ(pc_mouse_pointer(&px, &py), s.visible) << "step " << i++;
    }
}

TEST_F(Mouse, UnitsFollowTheMode) {
    uint16_t buttons;
    // Events are limited to the picture first. In text mode 5000,5000 becomes 639,199 and then the
    // cell corner 632,192, drawn at row 384. Graphics modes keep single pixels and only limit
    // them, so row 400 in the 350-line mode becomes 349.
    struct { uint8_t mode; int32_t ex, ey; int16_t x, y; int32_t px, py; } rows[] = {
        // Text mode: the cell at row 21, column 10 reads 80, 168; the
        // pointer is drawn at twice the height (640 x 400 picture).
        {PC_MODE_TEXT80, 85, 171, 80, 168, 80, 336},
        {PC_MODE_TEXT80, 5000, 5000, 632, 192, 632, 384},
        {PC_MODE_VGA, 85, 171, 85, 171, 85, 171},
        {PC_MODE_VGA, 700, 479, 639, 479, 639, 479},
        {PC_MODE_EGA, 10, 400, 10, 349, 10, 349},
    };
    for (const auto &r : rows) {
        pc_adapter_mode_changed(r.mode);
        pc_mouse_reset(&buttons);
        // Reset hides the pointer, and pc_mouse_pointer reports false until it is shown.
        pc_mouse_show();
        pc_mouse_event(r.ex, r.ey, 0);
        int16_t x, y;
        pc_mouse_status(&x, &y);
        EXPECT_EQ(x, r.x) << "mode " << int(r.mode);
        EXPECT_EQ(y, r.y) << "mode " << int(r.mode);
        int32_t px, py;
        ASSERT_TRUE(pc_mouse_pointer(&px, &py));
        EXPECT_EQ(px, r.px);
        EXPECT_EQ(py, r.py);
    }
}

TEST_F(Mouse, ClicksBetweenPollsAreNotLost) {
    uint16_t buttons;
    pc_adapter_mode_changed(PC_MODE_VGA);
    pc_mouse_reset(&buttons);
    int16_t x, y;
    pc_mouse_event(30, 40, 1);
    pc_mouse_event(31, 40, 0);
    // The button is already up again, but the press is held until one status call has reported it;
    // the next gives the true state, 0.
    EXPECT_EQ(pc_mouse_status(&x, &y), 1) << "the press shows once";
    EXPECT_EQ(pc_mouse_status(&x, &y), 0);
    pc_mouse_event(50, 60, 2);
    pc_mouse_event(51, 61, 0);
    pc_mouse_event(52, 62, 2);
    uint16_t count;
    // The argument is a button number and the result a bit mask: button 1 is bit value 2, still
    // held after the third event. Both presses are counted, and the position is that of the
    // latest.
    EXPECT_EQ(pc_mouse_press_info(1, &count, &x, &y), 2);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(x, 52);
    EXPECT_EQ(y, 62);
    pc_mouse_press_info(1, &count, &x, &y);
    EXPECT_EQ(count, 0) << "the count is cleared by reading it";
    // Releases have their own count and position, which reading the presses leaves alone.
    pc_mouse_release_info(1, &count, &x, &y);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(x, 51);
    // Function 4 moves the pointer; the register interface gives the same.
    pc_mouse_set_position(200, 100);
    // Function 3 returns the buttons in bx and the position in cx and dx. Moving the pointer
    // releases nothing, so bx is still 2.
    uint16_t ax = 3, bx = 0, cx = 0, dx = 0;
    pc_mouse_int33(&ax, &bx, &cx, &dx);
    EXPECT_EQ(cx, 200);
    EXPECT_EQ(dx, 100);
    EXPECT_EQ(bx, 2);
}

}  // namespace
