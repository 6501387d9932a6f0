// g4field: entry fields, the edited program variables of a text window.
//
// A field is an entry of the entry-field pool, bound to a program variable
// of one of seven types (C text, D date CCYYMMDD, N numeric text, d double,
// i int16, l int32, L int16 truth value) and optionally shaped by a
// picture.  The fields of a window form one list in the pool, from the
// window's first field (defined first) to its last.  g4edit shows them,
// lets the user move between them and edit them, stores the edit text back
// into each variable when the user leaves its field and returns the key
// that ended the editing.  Fields are named by number: the pool moves when
// it grows, so the editor keeps numbers and takes a field's address afresh
// after every call that may create a window, a field or an item.
#pragma once

#include <cstddef>
#include <cstdint>

#include "datafile/d4base.h"

struct get_entry;

// Validation routine: 0 accepts the stored value, non-zero keeps the cursor
// in the field (the routine shows its own message).
using g4check_fn = int16_t (*)(get_entry *field);
// Key routine: -1 ends the pass without a key, 0 asks the editor to read a
// key, anything else is the key.  edit_text is the field's edit text,
// terminated at its length, in a work area of G4_WORK_SIZE bytes.
using g4key_fn = int32_t (*)(get_entry *field, char *edit_text, int16_t argument);

// Size of the edit text and edit picture work areas.
constexpr int G4_WORK_SIZE = 258;
// Longest text length a field can have (the work area less its terminator).
constexpr int G4_MAX_TEXT = G4_WORK_SIZE - 1;

// One entry field (an entry of field_table).
struct get_entry {
    int16_t next;            // pool link: the field defined after it (-1 last)
    int16_t previous;        // pool link: the field defined before it
    int16_t row;             // window row
    int16_t column;          // window column of the first character
    int16_t width;           // characters shown
    int16_t window;          // window_number of its window
    int16_t decimals;        // digits after the point; -1 at definition
    int16_t upper;           // non-zero: typed letters become capitals
    int16_t key_argument;    // passed to the key routine
    int16_t text_length;     // length of the field's text
    char type;               // C D N d i l L
    char delimiters[2];      // shown before and after the field, 0 = none
    char pad_;
    int32_t colour;          // display attribute of the field
    const char *picture;     // null = none
    g4key_fn key_routine;    // null = none
    g4check_fn check;        // null = none
    void *variable;          // the bound program variable
    const char *message;     // message line 2 while the field is edited
};
static_assert(offsetof(get_entry, next) == 0 && offsetof(get_entry, previous) == 2,
              "a pool entry begins with its two links");
static_assert(sizeof(get_entry) % 8 == 0, "entries stay aligned in their pool");

// Key that g4edit takes as its first key when non-zero (then cleared); the
// menu loop only draws its menu while it is 0.  0 at start.
extern int32_t pending_key;

// Defining fields of the current window: the new field, or null when there
// is no current window or the pool cannot grow.  The address is valid until
// the pool grows.
get_entry *g4define(int32_t row, int32_t column, void *variable, char type);
get_entry *g4addtext(int32_t row, int32_t column, char *variable);
get_entry *g4adddate(int32_t row, int32_t column, char *variable);
get_entry *g4addnumber(int32_t row, int32_t column, char *variable);
get_entry *g4adddouble(int32_t row, int32_t column, double *variable);
get_entry *g4addint(int32_t row, int32_t column, int16_t *variable);
get_entry *g4addlong(int32_t row, int32_t column, int32_t *variable);
get_entry *g4addlogical(int32_t row, int32_t column, int16_t *variable);

// Settings of the current window's last field (nothing without one).
void g4template(const char *picture);
void g4capitals(void);
void g4check(g4check_fn routine);
void g4size(int32_t text_length, int32_t width);   // each only when > 0
void g4keyroutine(g4key_fn routine, int16_t argument);
void g4message(const char *text);

// Window-level settings.
int32_t g4colour(int32_t attribute);
void g4delimiters(const char *two);
void g4display(void);
// Edits the current window's fields; the key that ended the editing, 0
// when the window has none.
int32_t g4edit(void);
int g4release(int16_t flag);
int16_t g4bell(int16_t flag);
// The insert mode (0 overwrite), one setting for all fields.
int16_t g4insert_mode(void);

// Field number of a field address (for routines handed an address).
int16_t g4number(const get_entry *field);
// Entry of field n, or null.  Valid until the pool grows.
get_entry *g4entry(int16_t n);

// Pick menus attached to fields: key routines whose argument is a menu
// window.  g4pickkey opens the menu on F1 or Ctrl-L; g4menu opens it at
// once.  n4getmenus prepares the menus of a window's such fields.
int32_t g4pickkey(get_entry *field, char *edit_text, int16_t menu_window);
int32_t g4menu(get_entry *field, char *edit_text, int16_t menu_window);
void n4getmenus(window_number window);
