// w4window: text windows on the 80 x 25 text screen.
//
// A window is an entry of the window pool: a rectangle of screen cells with
// a cursor, a text colour, an optional border and title, and optional
// buffers holding its own contents (image) and the screen beneath it
// (behind).  All windows, shown or not, form one stack linked through the
// entries' pool links, from the bottom window to the top window; the top is
// the most recently shown.  Window, entry-field and menu operations work on
// the current window.  The geometry fields always describe the usable
// interior; operations on the window's whole screen area add the border ring.
//
// Windows are named by number: the pool block moves when it grows, so no
// entry address is kept across a call that may create a window, a field or
// a menu item.
#pragma once

#include <cstddef>
#include <cstdint>

#include "datafile/d4base.h"

// Entry sizes of the entry-field and menu-item pools until those modules
// define their records (they then become the sizes of those records).
constexpr int16_t W4_FIELD_ENTRY_SIZE = 72;   // sizeof(get_entry), g4field
constexpr int16_t W4_ITEM_ENTRY_SIZE = 88;    // sizeof(menu_item), n4menu
constexpr int16_t W4_FIELD_GROWTH = 10;
constexpr int16_t W4_ITEM_GROWTH = 15;

// One window (an entry of window_table).
struct window_entry {
    int16_t up;                 // pool link: next window above (-1 at the top)
    int16_t down;               // pool link: next window below (-1 at the bottom)
    int16_t handle;             // -1 the screen, else a file handle for output
    int16_t top;                // screen row of the first usable row
    int16_t left;               // screen column of the first usable column
    int16_t row;                // cursor row, window-relative
    int16_t column;             // cursor column, window-relative
    int16_t width;              // usable columns
    int32_t area_bytes;         // height x width x 2
    int16_t height;             // usable rows
    int16_t shown;              // 1 while on the screen
    const char *border;         // 8 border characters, null = none
    int32_t border_colour;
    int32_t colour;             // text colour (low byte reaches the screen)
    uint8_t *image;             // own contents with the border, null = none
    uint8_t *behind;            // screen beneath, with the border, null = none
    int16_t title_row;          // 0 = the top border row
    int16_t title_column;       // -1 = centred
    const char *title;          // null = no title
    int32_t title_colour;
    int16_t first_field;        // entry fields of the window (-1)
    int16_t last_field;
    int16_t release_fields;     // g4edit releases the fields when done (-1)
    char delimiters[2];         // shown around every field, 0 = none
    int32_t field_colour;       // for fields defined afterwards (70h)
    int16_t first_item;         // menu items of the window (-1)
    int16_t last_item;
    int16_t preselected;        // item highlighted when the menu starts (-1)
    int16_t horizontal;         // 1 bar menu, 0 items down
    int16_t item_width;         // <= 0: width - 2
    int16_t hotkey_mode;        // 0 none, 1 one key per item, 2 search (1)
    int16_t hotkey_ignore_case; // (1)
    int32_t menu_colour;        // (7)
    int32_t highlight_colour;   // (70h)
    int16_t redraw;             // the menu redraws its page before the next key
    int16_t arrows_exit;        // cross arrows end the menu loop
    int32_t exit_key1;          // from the default exit keys at creation
    int32_t exit_key2;
    int32_t exit_low;
    int32_t exit_high;
    // Kept by the window module itself.
    int32_t image_bytes;        // size of the image buffer
    int32_t behind_bytes;       // size of the behind buffer
    int16_t out_row;            // where output to the handle stands
    int16_t out_column;
};
static_assert(offsetof(window_entry, up) == 0 && offsetof(window_entry, down) == 2,
              "a pool entry begins with its two links");
// Entries lie at 8 + n x size in the pool block: aligned while the
// alignment needs no more than the 8-byte header.
static_assert(alignof(window_entry) <= 8 && sizeof(window_entry) <= 256,
              "window entries stay aligned and small in their pool");

// Pools of the window module (the field and item pools belong to the
// entry-field and menu modules, which create them through w4setup).
extern entry_pool window_table;
extern entry_pool field_table;
extern entry_pool item_table;

extern window_number current_window;   // -1 at start
extern window_number error_window;     // the error report's window, -1 at start
extern window_number bottom_window;    // the stack, -1 at start
extern window_number top_window;

// Default exit keys given to new windows: Esc, Ctrl-C, range 0 to 0.
extern int32_t w4default_exit_key1;
extern int32_t w4default_exit_key2;
extern int32_t w4default_exit_low;
extern int32_t w4default_exit_high;

// Border character sets (code page 437).
extern const char w4single_line[8];
extern const char w4double_line[8];

// Entry of window n, or null when n is not a window.  Valid until the next
// call that may grow a pool.
window_entry *w4entry(window_number n);
// Entry of the current window, or null.
window_entry *w4current(void);

// Set-up, identity, stacking.
int w4setup(int16_t windows, int16_t fields, int16_t items);
window_number w4create(int32_t top, int32_t left, int32_t bottom, int32_t right);
window_number w4select(window_number n);
window_number w4show(window_number n);
void w4hide(window_number n);
void w4discard(window_number n);
void w4frame(const char *border, int32_t colour);
void w4heading(int32_t row, int32_t column, const char *text, int32_t colour);
void w4keepimage(void);
void w4remember(void);
int32_t w4width(int32_t n);
int32_t w4height(int32_t n);
int16_t w4handle(int16_t h);

// Console primitives.
int32_t g4waitkey(void);
char *c4ltoa(int32_t value, char *out, int width);

// Output into the current window (window-relative rows and columns).
int32_t w4colour(int32_t attribute);
void w4printn(int32_t row, int32_t column, const char *text, int32_t n);
void w4print(int32_t row, int32_t column, const char *text);
void w4printmid(int32_t row, const char *text);
int32_t w4printcolour(int32_t row, int32_t column, const char *text, int32_t n,
                      int32_t colour);
void w4printhere(const char *text);
void w4printlong(int32_t row, int32_t column, int32_t value, int32_t width);
void w4printdouble(int32_t row, int32_t column, double value, int32_t width,
                   int32_t decimals);
void w4repeat(int32_t row, int32_t column, char ch, int32_t n);
void w4box(const char *border, int32_t row1, int32_t col1, int32_t row2,
           int32_t col2);
void w4goto(int32_t row, int32_t column);
void w4erase(int32_t row);
void w4scroll(int32_t n);
int32_t w4row(void);
int32_t w4column(void);
void w4caret(int32_t row, int32_t column);
void w4cursor_shape(int32_t first, int32_t last);

// Direct screen access (absolute cells).
void w4peek(int32_t row, int32_t column, void *buffer, int32_t bytes);
void w4poke(int32_t row, int32_t column, const void *buffer, int32_t bytes);
void w4pokechars(int32_t row, int32_t column, const char *text, int32_t n,
                 int32_t colour);
int32_t w4grab(window_number n, void *buffer);
void w4paste(window_number n, const void *buffer);

// Messages and ending.  w4alert(title, line, ..., nullptr): the key, or -1.
int32_t w4alert(const char *title, ...);
[[noreturn]] void w4exit(int code);
