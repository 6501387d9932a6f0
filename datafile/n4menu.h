// n4menu: menus, lists of text items shown in a text window.
//
// The items of a menu form one list in the menu-item pool, from the
// window's first item (added first) to its last; the window record holds
// the menu's settings.  n4run lays the items out on pages of a grid,
// highlights one, moves the highlight with the cursor keys, hot keys and
// the mouse and ends with a code when an item is chosen or an exit key is
// pressed.  Items may carry routines run while highlighted or when chosen;
// a routine n4submenu opens the menu whose window number its first
// argument points to.  n4run keeps item and window numbers, never
// addresses, across anything that may grow a pool.
#pragma once

#include <cstddef>
#include <cstdint>

#include "datafile/d4base.h"

// Item routine: called with the item's two arguments (wide enough for a
// pointer).  Results as n4run describes.
using n4routine = int32_t (*)(int64_t argument1, int64_t argument2);

// One menu item (an entry of item_table).
struct menu_item {
    int16_t next;               // pool link: the item added after it (-1 last)
    int16_t previous;           // pool link: the item added before it
    int16_t row;                // window row; -1 placed by the layout
    int16_t column;             // window column; -1 placed by the layout
    int16_t window;             // window_number of its menu
    int16_t skip;               // shown but never highlighted, found or chosen
    int16_t hotkey;             // key that jumps to the item
    int16_t hotkey_chooses;     // reaching it by its hot key also chooses it
    int16_t hotkey_position;    // character of the text shown bright
    int16_t pad_;
    int32_t colour;             // attribute of the item
    const char *text;           // kept by reference
    n4routine highlight;        // before each key while highlighted
    int64_t highlight_argument1;
    int64_t highlight_argument2;
    n4routine choose;           // when chosen
    int64_t choose_argument1;   // low 16 bits: return code without a routine
    int64_t choose_argument2;
    const char *message;        // message line 1 while highlighted
};
static_assert(offsetof(menu_item, next) == 0 && offsetof(menu_item, previous) == 2,
              "a pool entry begins with its two links");
static_assert(sizeof(menu_item) % 8 == 0, "entries stay aligned in their pool");

// State of a running menu; the map program reads its copy (h4hooks).
struct menu_state {
    int16_t current;     // highlighted item
    int16_t slot;        // its position on the page, from 0
    int16_t count;       // items
    int16_t slots;       // slots per page
    int16_t rows;        // rows per page
    int16_t columns;     // columns per page
    int16_t laid_out;    // 1 when some item has no fixed row or column
};
static_assert(sizeof(menu_state) == 14, "the state copy is 14 bytes");

// Building a menu in the current window.
item_number n4additemat(int32_t row, int32_t column, const char *text);
item_number n4additem(const char *text);
void n4hotkey(int32_t key, int16_t chooses, int16_t position);
// The four values form the two arguments, low half first: the first value
// is the item's return code.
void n4onselect(n4routine routine, int16_t a, int16_t b, int16_t c, int16_t d);
void n4onhighlight(n4routine routine, int16_t a, int16_t b, int16_t c, int16_t d);
// The same with whole arguments (a pointer fits).
void n4onselect_wide(n4routine routine, int64_t argument1, int64_t argument2);
void n4onhighlight_wide(n4routine routine, int64_t argument1, int64_t argument2);
void n4message(const char *text);
void n4itemcolour(item_number item, int32_t colour);
int16_t n4skip(item_number item, int16_t flag);
const char *n4label(item_number item);
void n4preselect(item_number item);
int32_t n4colours(int32_t normal, int32_t highlight);
void n4exitkeys(int32_t key1, int32_t key2, int32_t low, int32_t high);
void n4itemwidth(int16_t width);
void n4hotkeymode(int16_t mode, int16_t ignore_case);
void n4horizontal(void);
void n4arrowexit(void);
void n4redraw(window_number window);
item_number n4find(const char *text);
// Entry of item n, or null.  Valid until the pool grows.
menu_item *n4entry(item_number n);

// Running.
int32_t n4run(int16_t *window);
int32_t n4nextkey(menu_state *state);
// Item routine that runs the submenu whose window number argument1 points to.
int32_t n4submenu(int64_t argument1, int64_t argument2);

// Bar and drop-down menus.
void n4barmenu(window_number window);
void n4barat(window_number window, int32_t row, int32_t column);
void n4menubar(window_number window);
void n4dropdown(window_number window, int32_t row, int32_t column);
