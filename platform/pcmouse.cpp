// pcmouse: the mouse driver.  The screens report the pointer's position (in
// the current mode's units) and buttons through pc_mouse_event; the driver
// keeps them with the show counter and the press and release counts.
#include "platform/pcmouse.h"

#include <algorithm>

#include "platform/pcadapter.h"
#include "platform/pcscreen.h"
#include "platform/pcscreen_impl.h"
#include "platform/pcvideo.h"

namespace {
// Presses and releases of one button since they were last asked for, with the position of the
// latest of each; the counts are 16 bits wide and wrap.
struct button_log {
    uint16_t presses = 0, releases = 0;
    int16_t press_x = 0, press_y = 0, release_x = 0, release_y = 0;
};
struct mouse_state {
    // Hides stack below zero, so after two hides from 0 it takes two shows to bring the pointer
    // back.
    int counter = -1;          // visible at 0
    int32_t x = 0, y = 0;      // mode units
    unsigned buttons = 0;      // held now
    // Keeps a click that was pressed and released between two polls from being lost.
    unsigned latched = 0;      // pressed since the last status poll
    bool changed = false;      // anything new since the last status poll
    // One-shot request for the screen to move its own pointer to x, y; pc_mouse_take_warp clears
    // it.
    bool warp = false;
    button_log log[3];
};
mouse_state ms;

bool M3TEXT_MODE() {
    const uint8_t m = pc_adapter_mode();
    return m == PC_MODE_TEXT80 || m == PC_MODE_MONO || m < 4;
}

void M3RANGE(int32_t *w, int32_t *h) {
    if (M3TEXT_MODE()) {
        *w = 640;
        *h = 200;
    } else {
        pc_adapter_size(pc_adapter_mode(), w, h);
    }
}

// Limits a position to the mode's range, then in text modes rounds it down to a cell of 8 x 8
// units: x 639 becomes 632 (column 79), y 13 becomes 8 (row 1).
void M3CLAMP(int32_t *x, int32_t *y) {
    int32_t w, h;
    M3RANGE(&w, &h);
    *x = std::clamp<int32_t>(*x, 0, w - 1);
    *y = std::clamp<int32_t>(*y, 0, h - 1);
    if (M3TEXT_MODE()) {
        *x &= ~7;
        *y &= ~7;
    }
}

bool M3AVAILABLE() {
    const pc_screen_kind k = pc_screen();
    return k == PC_SCREEN_WINDOW || k == PC_SCREEN_SCRIPT;
}
}  // namespace

// Counts button edges by comparing the new buttons with ms.buttons, so that field may only be
// overwritten after the loop. The clamp comes first, so movement within one text cell does not
// count as a change.
void pc_mouse_event(int32_t x, int32_t y, unsigned buttons) {
    M3CLAMP(&x, &y);
    if (x != ms.x || y != ms.y || buttons != ms.buttons) ms.changed = true;
    for (int b = 0; b < 3; ++b) {
        const unsigned bit = 1u << b;
        if ((buttons & bit) && !(ms.buttons & bit)) {
            ++ms.log[b].presses;
            ms.log[b].press_x = int16_t(x);
            ms.log[b].press_y = int16_t(y);
            ms.latched |= bit;
        } else if (!(buttons & bit) && (ms.buttons & bit)) {
            ++ms.log[b].releases;
            ms.log[b].release_x = int16_t(x);
            ms.log[b].release_y = int16_t(y);
        }
    }
    ms.x = x;
    ms.y = y;
    ms.buttons = buttons & 7;
    // A hidden pointer changes nothing in the picture, so no redraw is asked for.
    if (ms.counter >= 0) pc_touch();
}

// Hides and centres the pointer and empties the logs, but keeps ms.buttons: a button held across
// the reset is not counted as a new press.
uint16_t pc_mouse_reset(uint16_t *buttons) {
    if (!M3AVAILABLE()) {
        *buttons = 0;
        return 0;
    }
    int32_t w, h;
    M3RANGE(&w, &h);
    ms.counter = -1;
    ms.x = w / 2;
    ms.y = h / 2;
    M3CLAMP(&ms.x, &ms.y);
    ms.latched = 0;
    for (auto &l : ms.log) l = button_log{};
    ms.warp = true;
    *buttons = 2;
    pc_touch();
    return 0xFFFF;
}

void pc_mouse_show(void) {
    // Stops at 0, so surplus shows do not have to be balanced by later hides.
    if (ms.counter < 0) ++ms.counter;
    pc_touch();
}

void pc_mouse_hide(void) {
    --ms.counter;
    pc_touch();
}

uint16_t pc_mouse_status(int16_t *x, int16_t *y) {
    // With nothing new, a short wait keeps a program's polling loop from spinning; the flag is
    // cleared afterwards, so events arriving during the wait belong to this call.
    if (!ms.changed) pc_wait_input(5);
    ms.changed = false;
    const unsigned bits = ms.buttons | ms.latched;
    ms.latched = 0;
    *x = int16_t(ms.x);
    *y = int16_t(ms.y);
    return uint16_t(bits);
}

void pc_mouse_set_position(int16_t x, int16_t y) {
    int32_t nx = x, ny = y;
    M3CLAMP(&nx, &ny);
    ms.x = nx;
    ms.y = ny;
    ms.warp = true;
    if (ms.counter >= 0) pc_touch();
}

// Reading empties the count but keeps the position: a second call with no press between gives
// count 0 and the same x, y.
uint16_t pc_mouse_press_info(int button, uint16_t *count, int16_t *x, int16_t *y) {
    button_log &l = ms.log[std::clamp(button, 0, 2)];
    *count = l.presses;
    *x = l.press_x;
    *y = l.press_y;
    l.presses = 0;
    return uint16_t(ms.buttons);
}

uint16_t pc_mouse_release_info(int button, uint16_t *count, int16_t *x, int16_t *y) {
    button_log &l = ms.log[std::clamp(button, 0, 2)];
    *count = l.releases;
    *x = l.release_x;
    *y = l.release_y;
    l.releases = 0;
    return uint16_t(ms.buttons);
}

// AX selects the function and results go back in the same registers; for 5 and 6, BX carries the
// button in and the count out. Other function numbers leave the registers alone.
void pc_mouse_int33(uint16_t *ax, uint16_t *bx, uint16_t *cx, uint16_t *dx) {
    int16_t x, y;
    uint16_t n;
    switch (*ax) {
    case 0: *ax = pc_mouse_reset(bx); break;
    case 1: pc_mouse_show(); break;
    case 2: pc_mouse_hide(); break;
    case 3:
        *bx = pc_mouse_status(&x, &y);
        *cx = uint16_t(x);
        *dx = uint16_t(y);
        break;
    case 4: pc_mouse_set_position(int16_t(*cx), int16_t(*dx)); break;
    case 5:
    case 6:
        *ax = *ax == 5 ? pc_mouse_press_info(*bx, &n, &x, &y) : pc_mouse_release_info(*bx, &n, &x, &y);
        *bx = n;
        *cx = uint16_t(x);
        *dx = uint16_t(y);
        break;
    default: break;
    }
}

// Text mode rows are doubled from the 200-unit range to 400 picture lines, so y 96 gives 192;
// pc_mouse_take_warp returns plain mode units instead.
bool pc_mouse_pointer(int32_t *x, int32_t *y) {
    if (ms.counter < 0) return false;
    *x = ms.x;
    *y = M3TEXT_MODE() ? ms.y * 2 : ms.y;
    return true;
}

bool pc_mouse_take_warp(int32_t *x, int32_t *y) {
    if (!ms.warp) return false;
    ms.warp = false;
    *x = ms.x;
    *y = ms.y;
    return true;
}

// Also drops the held buttons, so one still down at the next event counts as a fresh press.
void pc_mouse_forget(void) { ms = mouse_state{}; }
