// m4mouse: mouse routines (interrupt 33h) and graphics text entry.
//
// Double clicks are judged on the BIOS tick count: a left press seen by a
// poll less than 4 ticks (signed 32-bit difference) after the last release
// reads as 2 on that poll.  Until the first release has been seen no press
// is a double click, whatever the clock reads just after midnight.
//
// graphics_entry keeps its own 81-byte work copy (80 characters and a NUL);
// the caller's text is copied in with that bound and 'max' is capped at 80,
// so neither a long start text nor a large 'max' can run past the copy.
#include "mapview/m4mouse.h"

#include "datafile/w4window.h"

#include <cstring>

#include "platform/pcclock.h"
#include "platform/pcgraph.h"
#include "platform/pckey.h"
#include "platform/pcmouse.h"

int16_t mouse_present = 0;
int16_t mouse_buttons = 0;
int16_t mouse_left = 0;
int16_t mouse_right = 0;
int16_t mouse_x = 0, mouse_y = 0;
int32_t release_tick = 0;

namespace {
int16_t previous_left = 0;
bool released_once = false;

void M3INT33(uint16_t ax, uint16_t *bx, uint16_t *cx, uint16_t *dx, uint16_t *ax_out) {
    uint16_t a = ax;
    pc_mouse_int33(&a, bx, cx, dx);
    if (ax_out) *ax_out = a;
}

constexpr int ENTRY_MAX = 80;
}  // namespace

int16_t mouse_reset(void) {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    M3INT33(0, &bx, &cx, &dx, &ax);
    mouse_present = ax == 0xFFFF ? 1 : 0;
    mouse_buttons = int16_t(bx);
    return mouse_present;
}

void mouse_show(int16_t on) {
    uint16_t bx = 0, cx = 0, dx = 0;
    M3INT33(on == 1 ? 1 : 2, &bx, &cx, &dx, nullptr);
}

int16_t mouse_poll(void) {
    uint16_t bx = 0, cx = 0, dx = 0;
    M3INT33(3, &bx, &cx, &dx, nullptr);
    mouse_left = int16_t(bx & 1);
    mouse_right = int16_t(bx & 2);
    mouse_x = int16_t(cx);
    mouse_y = int16_t(dx);
    const int16_t left = int16_t(bx & 1);
    if (left != previous_left) {
        const int32_t now = int32_t(pc_ticks());
        if (left) {
            const int32_t since = int32_t(uint32_t(now) - uint32_t(release_tick));
            if (released_once && since < 4) mouse_left = 2;
        } else {
            release_tick = now;
            released_once = true;
        }
    }
    previous_left = left;
    return int16_t(bx);
}

void mouse_moveto(int16_t x, int16_t y) {
    uint16_t bx = 0, cx = uint16_t(x), dx = uint16_t(y);
    M3INT33(4, &bx, &cx, &dx, nullptr);
    mouse_x = x;
    mouse_y = y;
}

int16_t mouse_last_press(void) {
    uint16_t bx = 0, cx = 0, dx = 0;
    M3INT33(5, &bx, &cx, &dx, nullptr);
    mouse_x = int16_t(cx);
    mouse_y = int16_t(dx);
    mouse_left = int16_t(bx & 1);
    mouse_right = int16_t(bx & 2);
    return int16_t(bx);
}

int16_t mouse_press_here(void) {
    uint16_t bx = 0, cx = 0, dx = 0;
    M3INT33(5, &bx, &cx, &dx, nullptr);
    mouse_x = int16_t(cx);
    mouse_y = int16_t(dx);
    const int16_t px = int16_t(cx), py = int16_t(dx);
    bx = 0;
    M3INT33(3, &bx, &cx, &dx, nullptr);
    if (int16_t(cx) == px && int16_t(dx) == py) {
        mouse_left = int16_t(bx & 1);
        mouse_right = int16_t(bx & 2);
    }
    return int16_t(bx);
}

int16_t graphics_entry(int32_t x, int32_t y, char *text, int16_t max) {
    char work[ENTRY_MAX + 1];
    char cursor[ENTRY_MAX + 1];
    std::size_t len = 0;
    while (len < ENTRY_MAX && text[len]) {
        work[len] = text[len];
        ++len;
    }
    work[len] = 0;
    int limit = max > ENTRY_MAX ? ENTRY_MAX : max < 1 ? 1 : max;
    int pos = 0;
    bool insert = false;
    auto cursor_line = [&]() {
        std::memset(cursor, ' ', ENTRY_MAX);
        cursor[ENTRY_MAX] = 0;
        cursor[pos] = '_';
    };
    cursor_line();
    outtextxy(x, y, work);
    outtextxy(x, y + 2, cursor);
    int32_t key;
    for (;;) {
        key = g4waitkey();
        setcolor(0);
        outtextxy(x, y, work);
        setcolor(15);
        if (key == KEY_ESC || key == KEY_ENTER || key == KEY_UP || key == KEY_DOWN) break;
        len = std::strlen(work);
        switch (key) {
        case KEY_RIGHT:
            if (std::size_t(pos) < len) ++pos;
            break;
        case KEY_LEFT:
            if (pos > 0) --pos;
            break;
        case KEY_BACKSPACE:
            if (pos > 0) {
                std::memmove(&work[pos - 1], &work[pos], len - std::size_t(pos) + 1);
                --pos;
            }
            break;
        case KEY_DEL:
            if (std::size_t(pos) < len) std::memmove(&work[pos], &work[pos + 1], len - std::size_t(pos));
            break;
        case KEY_INS: insert = !insert; break;
        default:
            if (key >= 32 && key <= 125) {
                if (insert) {
                    if (len >= std::size_t(limit)) break;
                    std::memmove(&work[pos + 1], &work[pos], len - std::size_t(pos) + 1);
                    work[pos] = char(key);
                } else {
                    work[pos] = char(key);
                    if (std::size_t(pos) == len) work[pos + 1] = 0;
                }
                ++pos;
            }
            break;
        }
        if (pos > limit - 1) pos = limit - 1;
        outtextxy(x, y, work);
        setcolor(0);
        outtextxy(x, y + 2, cursor);
        cursor_line();
        setcolor(15);
        outtextxy(x, y + 2, cursor);
    }
    setcolor(0);
    outtextxy(x, y + 2, cursor);
    setcolor(15);
    if (key == KEY_ESC) return ENTRY_ESC;
    std::memcpy(text, work, std::strlen(work) + 1);
    return key == KEY_UP ? ENTRY_UP : key == KEY_DOWN ? ENTRY_DOWN : ENTRY_ENTER;
}
