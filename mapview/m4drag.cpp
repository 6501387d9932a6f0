// m4drag: interactive placing and reshaping of a site-plan shape.
//
// Each pass of drag_shape draws the outline on the corners as they stand,
// shows the cursor, reads one key, erases the cursor, carries the key out and
// erases the outline by drawing it again on the corners it was drawn with;
// all of it in XOR, so nothing of the drag stays on the screen.
//
// The page is x 0..width, y SITE_TOP..bottom (width = the screen's last x,
// bottom = its last y - 42).  A move of the whole shape is followed by
// D3KEEP_ON_PAGE, which shifts the shape back inside without changing its
// size; a move of the second corner alone clamps that corner.  Corners of
// a selected object are taken as they are: only a move changes them.
#include "mapview/m4drag.h"

#include <cstring>

#include "datafile/w4window.h"
#include "mapview/m4mouse.h"
#include "mapview/m4state.h"
#include "platform/pcgraph.h"
#include "platform/pckey.h"

site_edit_state site_edit = {};

namespace {

constexpr int TEXT_MAX = 30;   // OBJ_TEXT's width

int32_t D3MIN(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t D3MAX(int32_t a, int32_t b) { return a > b ? a : b; }

// The shift that brings the span lo..hi inside from..to; a span wider than
// the page keeps its low end on the page.
int32_t D3SHIFT(int32_t lo, int32_t hi, int32_t from, int32_t to) {
    if (hi - lo > to - from) return from - lo;
    if (lo < from) return from - lo;
    if (hi > to) return to - hi;
    return 0;
}

int16_t D3CLAMP(int32_t v, int32_t from, int32_t to) {
    return int16_t(v < from ? from : v > to ? to : v);
}

// Moves all four corners by (dx, dy), then back onto the page; the answer
// is the whole shift, by which the caller moves the cursor.
void D3MOVE_SHAPE(int32_t dx, int32_t dy, int32_t *moved_x, int32_t *moved_y) {
    site_edit_state &e = site_edit;
    int32_t x1 = e.x1 + dx, x2 = e.x2 + dx, y1 = e.y1 + dy, y2 = e.y2 + dy;
    const int32_t sx = D3SHIFT(D3MIN(x1, x2), D3MAX(x1, x2), 0, e.width);
    const int32_t sy = D3SHIFT(D3MIN(y1, y2), D3MAX(y1, y2), SITE_TOP, e.bottom);
    x1 += sx;
    x2 += sx;
    y1 += sy;
    y2 += sy;
    if (moved_x) *moved_x = x1 - e.x1;
    if (moved_y) *moved_y = y1 - e.y1;
    e.x1 = int16_t(x1);
    e.x2 = int16_t(x2);
    e.y1 = int16_t(y1);
    e.y2 = int16_t(y2);
}

void D3OUTLINE(int16_t type, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (type == DRAG_LINE) line(x1, y1, x2, y2);
    else rectangle(x1, y1, x2, y2);
}

void D3CURSOR(void) {
    if (cursor_image) putimage(getx() - 7, gety() - 7, cursor_image, XOR_PUT);
}

// OBJ_TEXT (up to a zero byte, at most 30 characters) into the text buffer.
void D3TEXT_IN(void) {
    int n = 0;
    while (n < TEXT_MAX && site_edit.obj_text[n]) {
        site_edit.text[n] = char(site_edit.obj_text[n]);
        ++n;
    }
    site_edit.text[n] = 0;
}

// The text buffer back into OBJ_TEXT's 30 bytes, zero bytes after it.
void D3TEXT_OUT(void) {
    std::memset(site_edit.obj_text, 0, TEXT_MAX);
    for (int n = 0; n < TEXT_MAX && site_edit.text[n]; ++n)
        site_edit.obj_text[n] = uint8_t(site_edit.text[n]);
}

// The page of the current screen.
void D3PAGE(void) {
    site_edit.width = int16_t(getmaxx());
    site_edit.bottom = int16_t(getmaxy() - 42);
}

}  // namespace

void drag_keep_on_page(void) {
    D3PAGE();
    D3MOVE_SHAPE(0, 0, nullptr, nullptr);
}

void drag_clamp_second(void) {
    D3PAGE();
    site_edit.x2 = D3CLAMP(site_edit.x2, 0, site_edit.width);
    site_edit.y2 = D3CLAMP(site_edit.y2, SITE_TOP, site_edit.bottom);
}

int32_t read_drag_key(void) {
    site_edit_state &e = site_edit;
    e.dx = e.dy = 0;
    if (!mouse_present) return e.key = g4waitkey();
    for (;;) {
        if (pc_kbhit()) return e.key = g4waitkey();
        int16_t buttons;
        while ((buttons = int16_t(mouse_poll() & 3)) != 0) {
            // Halved with the sign kept (rounding towards minus infinity),
            // so the shape moves in even steps and a pointer one pixel past
            // the corner gives no motion.
            const int32_t hx = (int32_t(mouse_x) - e.x2) >> 1;
            const int32_t hy = (int32_t(mouse_y) - e.y2) >> 1;
            if (hx != 0 || hy != 0) {
                e.dx = int16_t(2 * hx);
                e.dy = int16_t(2 * hy);
                return e.key = (buttons & 1) ? DRAG_MOVE_KEY : DRAG_CORNER_KEY;
            }
        }
    }
}

int16_t drag_shape(int16_t type) {
    site_edit_state &e = site_edit;
    D3PAGE();
    e.copy_request = 0;
    if (e.selected_object == 0) {
        e.x1 = int16_t(getx());
        e.y1 = int16_t(gety());
        if (type != DRAG_LINE) {
            e.x2 = int16_t(e.x1 + 50);
            e.y2 = int16_t(e.y1 + 50);
        } else if (e.line_across) {
            e.x2 = int16_t(e.x1 + 50);
            e.y2 = e.y1;
        } else {
            e.x2 = e.x1;
            e.y2 = int16_t(e.y1 + 50);
        }
        // A shape started near an edge is moved back onto the page whole.
        drag_keep_on_page();
    }
    moveto(e.x2, e.y2);
    if (mouse_present) mouse_moveto(e.x2, e.y2);
    setwritemode(XOR_PUT);

    const bool boxed = type == DRAG_RECTANGLE || type == DRAG_CIRCLE;
    bool done = false;
    while (!done) {
        const int16_t ox1 = e.x1, oy1 = e.y1, ox2 = e.x2, oy2 = e.y2;
        const int32_t cx = getx(), cy = gety();
        const bool on_x1 = cx == e.x1, on_x2 = cx == e.x2;
        const bool on_y1 = cy == e.y1, on_y2 = cy == e.y2;
        const bool at_first = on_x1 && on_y1, at_second = on_x2 && on_y2;
        bool on_corner = false;
        if (type == DRAG_LINE) on_corner = at_first || at_second;
        else if (boxed) on_corner = (on_x1 || on_x2) && (on_y1 || on_y2);

        D3OUTLINE(type, ox1, oy1, ox2, oy2);
        D3CURSOR();
        const int32_t k = read_drag_key();
        D3CURSOR();

        const int32_t s = e.cursor_step;
        const int32_t lo_x = D3MIN(e.x1, e.x2), hi_x = D3MAX(e.x1, e.x2);
        const int32_t lo_y = D3MIN(e.y1, e.y2), hi_y = D3MAX(e.y1, e.y2);
        // A digit key: the edge through the cursor when it stands on a
        // corner, else the whole shape while it stays on the page.
        auto digit = [&](int32_t dk) {
            if (!on_corner) {
                int32_t dx = 0, dy = 0;
                if (dk == '2' && hi_y < e.bottom - s) dy = s;
                if (dk == '8' && lo_y >= SITE_TOP + s) dy = -s;
                if (dk == '4' && lo_x >= s) dx = -s;
                if (dk == '6' && hi_x < e.width - s) dx = s;
                e.x1 = int16_t(e.x1 + dx);
                e.x2 = int16_t(e.x2 + dx);
                e.y1 = int16_t(e.y1 + dy);
                e.y2 = int16_t(e.y2 + dy);
                moveto(cx + dx, cy + dy);
                return;
            }
            const bool line_type = type == DRAG_LINE;
            // For a line an edge is "under the cursor" only at its own end.
            const bool first_x = line_type ? at_first : on_x1;
            const bool first_y = line_type ? at_first : on_y1;
            const bool second_x = line_type ? at_second : on_x2;
            const bool second_y = line_type ? at_second : on_y2;
            switch (dk) {
            case '2':
                if (first_y && (line_type ? e.y1 < e.bottom - s : e.y1 < e.y2 - s)) {
                    e.y1 = int16_t(e.y1 + s);
                    moveto(cx, cy + s);
                } else if (second_y && e.y2 < e.bottom - s) {
                    e.y2 = int16_t(e.y2 + s);
                    moveto(cx, cy + s);
                }
                break;
            case '8':
                if (first_y && e.y1 >= SITE_TOP + s) {
                    e.y1 = int16_t(e.y1 - s);
                    moveto(cx, cy - s);
                } else if (second_y && (line_type ? e.y2 >= SITE_TOP + s : e.y1 + s < e.y2)) {
                    e.y2 = int16_t(e.y2 - s);
                    moveto(cx, cy - s);
                }
                break;
            case '4':
                if (first_x && e.x1 >= s) {
                    e.x1 = int16_t(e.x1 - s);
                    moveto(cx - s, cy);
                } else if (second_x && (line_type ? e.x2 >= s : e.x1 + s < e.x2)) {
                    e.x2 = int16_t(e.x2 - s);
                    moveto(cx - s, cy);
                }
                break;
            case '6':
                if (first_x && (line_type ? e.x1 < e.width - s : e.x1 < e.x2 - s)) {
                    e.x1 = int16_t(e.x1 + s);
                    moveto(cx + s, cy);
                } else if (second_x && e.x2 < e.width - s) {
                    e.x2 = int16_t(e.x2 + s);
                    moveto(cx + s, cy);
                }
                break;
            default: break;
            }
        };
        // A shift of the whole shape by (dx, dy), the cursor moving with it.
        auto shift = [&](int32_t dx, int32_t dy) {
            int32_t mx = 0, my = 0;
            D3MOVE_SHAPE(dx, dy, &mx, &my);
            moveto(cx + mx, cy + my);
        };

        switch (k) {
        case KEY_ENTER: done = true; break;
        case KEY_ESC: done = true; break;
        case 3: {   // Ctrl-C: centred on the page, size kept
            const int32_t w = e.x2 - e.x1, h = e.y2 - e.y1;
            const int32_t nx = (e.width - w) / 2, ny = (e.bottom - h) / 2;
            D3MOVE_SHAPE(nx - e.x1, ny - e.y1, nullptr, nullptr);
            if (type == DRAG_ICON) moveto(e.x1 + 10, e.y1 + 10);
            else moveto(e.x1, e.y1);
            break;
        }
        case '2': case '4': case '6': case '8': digit(k); break;
        case KEY_UP: if (cy >= s) moveto(cx, cy - s); break;
        case KEY_DOWN: if (cy < e.bottom - s) moveto(cx, cy + s); break;
        case KEY_LEFT: if (cx >= s) moveto(cx - s, cy); break;
        case KEY_RIGHT: if (cx < e.width - s) moveto(cx + s, cy); break;
        case KEY_HOME: moveto(e.x1, boxed ? cy : e.y1); break;
        case KEY_END: moveto(e.x2, boxed ? cy : e.y2); break;
        case KEY_PGUP: moveto(boxed ? cx : e.x1, e.y1); break;
        case KEY_PGDN: moveto(boxed ? cx : e.x2, e.y2); break;
        case KEY_CTRL_HOME: shift(-e.x1, 0); break;
        case KEY_CTRL_END: shift(e.width - e.x2, 0); break;
        case KEY_CTRL_PGUP: shift(0, SITE_TOP - e.y1); break;   // the page's top, as the editor's own
        case KEY_CTRL_PGDN: shift(0, e.bottom - e.y2); break;
        case 0x2000:   // Alt-D: accepted, and a copy asked for
            if (type != DRAG_ICON) {
                e.copy_request = 1;
                done = true;
            }
            break;
        case KEY_F6:
            if (type == DRAG_TEXT && e.selected_object != 0 && e.obj_text) {
                D3TEXT_IN();
                D3OUTLINE(type, ox1, oy1, ox2, oy2);
                setwritemode(COPY_PUT);
                const int16_t r = graphics_entry(cx, cy, e.text, TEXT_MAX);
                setwritemode(XOR_PUT);
                if (r != ENTRY_ESC) {
                    D3TEXT_OUT();
                    done = true;
                }
                D3OUTLINE(type, ox1, oy1, ox2, oy2);
            }
            break;
        case DRAG_MOVE_KEY: D3MOVE_SHAPE(e.dx, e.dy, nullptr, nullptr); break;
        case DRAG_CORNER_KEY:
            e.x2 = int16_t(e.x2 + e.dx);
            e.y2 = int16_t(e.y2 + e.dy);
            drag_clamp_second();
            break;
        default:
            if (k >= KEY_CTRL_F1 && k <= KEY_CTRL_F1 + 9 * 0x100 && (k & 0xFF) == 0)
                e.cursor_step = int16_t((k - KEY_CTRL_F1) / 0x100 + 1);
            break;
        }
        D3OUTLINE(type, ox1, oy1, ox2, oy2);
    }
    setwritemode(COPY_PUT);
    return e.key == KEY_ESC ? 0 : 1;
}
