// m4layerscr: the LAYER SELECTION screen.
//
// A full-screen text window with one line per layer (window row 3 + 2n):
// its colour sample, name, threshold and override, each in the layer's
// colour.  The current layer's threshold is an entry field; the key that
// ends its editing is the screen's command.  The tables change in place
// while the screen runs; Esc puts back the copies taken at the start.  The
// files (LAYERSEL.DBF, COLORS.DAT) are written only by the map's ending.
//
// The field's key routine reads the keyboard and the mouse: it turns Home
// and End, which the field editor would keep as cursor keys, into commands,
// and gives a mouse button as a click once per press (a held button is not
// a stream of commands).
#include "mapview/m4layerscr.h"

#include <cstring>

#include "datafile/g4field.h"
#include "datafile/w4window.h"
#include "mapview/m4mouse.h"
#include "mapview/m4state.h"
#include "mapview/m4zones.h"
#include "platform/pckey.h"
#include "platform/pcscreen.h"

namespace {

constexpr int LAYERS = 10;
constexpr int32_t KEY_ALT_F3 = 0x6A00;
// What the key routine hands the field editor for a command it took itself
// (Home, End): a code above every key, which ends the editing.
constexpr int32_t L3_COMMAND = 0x10000;
constexpr int32_t KEY_LINE_Y = 184;   // screen row 23 in mouse units

const char L3KEY_LINE[] =
    "ESC: ABORT AND RETURN TO MAP                     F10: SAVE AND RETURN TO MAP";

int32_t routine_command = 0;   // Home or End taken by the key routine
bool button_held = false;      // a button is down since its press was taken

int32_t L3ROW(int n) { return 3 + 2 * n; }

// The layer's line in its colour; the text colour stays that colour.
void L3DRAW_LINE(int n) {
    const int32_t row = L3ROW(n);
    w4colour(layer_colors[n]);
    w4printn(row, 3, "\x02", 1);
    w4print(row, 12, layer_names[n]);
    w4printn(row, 45, layer_table[n].miles, 3);
    w4printn(row, 60, layer_table[n].override_, 3);
}

// Keys of the threshold field: the keyboard, and with a mouse its buttons.
int32_t L3KEY(get_entry *, char *, int16_t) {
    int32_t k = 0;
    if (!mouse_present) {
        k = g4waitkey();
    } else {
        for (;;) {
            if (pc_close_requested()) return KEY_ESC;
            if (pc_kbhit()) {
                k = g4waitkey();
                break;
            }
            const int16_t buttons = mouse_poll();
            if ((buttons & 3) == 0) {
                button_held = false;
                continue;
            }
            if (button_held) continue;
            button_held = true;
            return (buttons & 1) ? KEY_MOUSE_LEFT : KEY_MOUSE_OTHER;
        }
    }
    if (k == KEY_HOME || k == KEY_END) {
        routine_command = k;
        return L3_COMMAND;
    }
    return k;
}

// Right-justifies a threshold; one left all blank stays blank.
void L3JUSTIFY(char *miles) {
    if (std::memcmp(miles, "   ", 3) == 0) return;
    while (miles[2] == ' ') {
        miles[2] = miles[1];
        miles[1] = miles[0];
        miles[0] = ' ';
    }
}

// F2: one colour down, from 1 (or any colour outside 2-15) back to 15.
int16_t L3NEXT_COLOUR(int16_t colour) {
    return (colour >= 2 && colour <= 15) ? int16_t(colour - 1) : int16_t(15);
}

}  // namespace

void cycle_override(int16_t n) {
    if (n < 0 || n >= LAYERS) return;
    char *o = layer_table[n].override_;
    if (std::memcmp(o, "   ", 3) == 0)
        std::memcpy(o, "ON ", 4);
    else if (std::memcmp(o, "ON ", 3) == 0)
        std::memcpy(o, "OFF", 4);
    else
        std::memcpy(o, "   ", 4);
    w4printn(L3ROW(n), 60, o, 3);
}

int16_t layer_selection_screen(void) {
    layer_entry saved_table[LAYERS];
    int16_t saved_colours[LAYERS];
    std::memcpy(saved_table, layer_table, sizeof saved_table);
    std::memcpy(saved_colours, layer_colors, sizeof saved_colours);

    const window_number window = w4create(0, 0, 24, 79);
    if (window < 0) return 0;
    w4frame(w4double_line, 15);
    w4heading(0, -1, " LAYER SELECTION ", 15);
    w4colour(15);
    w4show(window);
    w4erase(0);

    pending_key = 0;
    if (mouse_present && mouse_reset()) mouse_show(1);
    click_zones_clear();
    click_zones[0].y = KEY_LINE_Y;
    click_zone_set(0, 0, 408, KEY_ESC);
    click_zone_set(0, 1, 640, KEY_F10);

    for (int n = 0; n < LAYERS; ++n) L3DRAW_LINE(n);
    w4colour(15);
    w4print(1, 1, "COLOR (F2)");
    w4print(1, 27, "Turn on at Miles <=");
    w4print(1, 60, "OVERRIDE (F3)");
    w4printmid(22, L3KEY_LINE);

    // A button still down from before the screen is no press on it.
    button_held = mouse_present && (mouse_poll() & 3) != 0;
    int n = 0;
    int32_t k = 0;
    for (;;) {
        g4colour(layer_colors[n]);
        if (g4addtext(L3ROW(n), 45, layer_table[n].miles) == nullptr) {
            k = KEY_ESC;   // no field to edit: leave as Esc, nothing changed
            break;
        }
        g4template("###");
        g4keyroutine(L3KEY, 0);
        routine_command = 0;
        k = g4edit();
        if (k == L3_COMMAND) k = routine_command;
        L3JUSTIFY(layer_table[n].miles);
        w4colour(layer_colors[n]);
        w4printn(L3ROW(n), 45, layer_table[n].miles, 3);
        if (k == KEY_MOUSE_LEFT) {
            // A click on a layer's line (or the blank row below it) makes
            // it the current layer; one on the key line is that key.
            if (mouse_y >= 32 && mouse_y <= 176) {
                n = mouse_y / 16 - 2;
                continue;
            }
            const int32_t zone = click_zone_key(mouse_x, mouse_y, 0, 0);
            if (zone != 0) k = zone;
        }
        if (k == KEY_ESC || k == KEY_F10) break;
        switch (k) {
        case KEY_HOME: n = 0; break;
        case KEY_END: n = LAYERS - 1; break;
        case KEY_F2:
            layer_colors[n] = L3NEXT_COLOUR(layer_colors[n]);
            L3DRAW_LINE(n);
            break;
        case KEY_F3: cycle_override(int16_t(n)); break;
        case KEY_ALT_F3:
            for (int i = 0; i < LAYERS; ++i) cycle_override(int16_t(i));
            break;
        case KEY_UP: n = n == 0 ? LAYERS - 1 : n - 1; break;
        default: n = n == LAYERS - 1 ? 0 : n + 1; break;
        }
    }

    w4discard(window);
    if (k != KEY_F10) {
        std::memcpy(layer_table, saved_table, sizeof saved_table);
        std::memcpy(layer_colors, saved_colours, sizeof saved_colours);
        return 0;
    }
    return 1;
}
