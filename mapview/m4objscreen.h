// m4objscreen: the OVERLAY OBJECTS screen (F7): the list of object
// definitions with their type and display state, the object forms, the
// switches, deletion, browsing, display criteria, and the map actions
// (m4ovrecord) started from it.  Runs in text mode.
//
// With no object defined the screen says so and reads keys itself: F1, F4,
// Esc and F10 work; the keys that act on an object say there is none.
#pragma once
#include <cstdint>

#include "datafile/g4field.h"

// The object last highlighted (name, type, index in object_table; -1 none).
struct remembered_object_rec {
    char objname[26];
    char objtype[8];
    int32_t index;
};
extern remembered_object_rec remembered_object;

// Runs the screen; 1 after a completed map action, else 0.
int16_t object_screen(void);
// The OBJECT TYPE field's check: 0 accepts POINT, LINES or POLYGON.
int16_t check_object_type(get_entry *field);
// The same check on a type text (the form's F10 runs it as well).
int16_t check_object_type_text(const char *text);
// F6's switch-on rule: the object's parents, children and the objects on
// its parent's file go off.
void switch_related_off(int32_t index);
