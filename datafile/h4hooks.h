// h4hooks: the places where the data-file library calls into the program
// that links it.
//
// The menu key reader turns mouse clicks into keys through the program's
// mouse routine and reads its mouse variables; the menu loop copies its
// state after every key into a variable of the program.  A program
// registers what it has at start; one that registers nothing (a program
// without a mouse) runs its menus from the keyboard alone and has no copy
// of the menu state.  The two other routines the map program hands to the
// library, the field check of an entry field and the record filter, are
// registered where they are used: g4check (g4field) and x4addfilter
// (x4filter).
#pragma once

#include <cstdint>

struct h4mouse_hooks {
    int16_t (*poll)(void);        // button bits, non-zero while one is down
    const int16_t *present;       // 1 when a mouse driver answered
    const int16_t *left;          // non-zero while the left button is down
    const int16_t *x;             // pointer position in driver units
    const int16_t *y;             // (text mode: 8 x 8 a cell)
};

// Registers the mouse (a copy is kept); an all-null set removes it.
void h4set_mouse_hooks(const h4mouse_hooks &hooks);
// True when a mouse is registered and present.
bool h4mouse_present(void);
// mouse_poll of the program (0 without a mouse), and its variables.
int16_t h4mouse_poll(void);
int16_t h4mouse_left(void);
int16_t h4mouse_y(void);

// Words of the menu state that the menu loop copies (menu_state, n4menu).
constexpr int H4_MENU_STATE_WORDS = 7;
// Registers the program's copy of the menu state (7 int16, 14 bytes); null
// removes it.
void h4set_menu_state_copy(int16_t *copy);
// The registered copy, or null.
int16_t *h4menu_state_copy(void);
