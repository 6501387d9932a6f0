// m4icon: the icon editor of overlay objects.
//
// An icon is 100 characters, character 10 x + y for the cell in column x and
// row y (both 0 to 9, from the left and the top); "1" a set cell, a blank a
// clear one.  The editor works in graphics mode of its own on a copy of the
// icon and writes the copy back only when the user ends with F10.
#pragma once

#include <cstdint>

// Lets the user draw `icon` (100 characters) cell by cell in `colour` (the
// object's colour number; outside 1..15 the cells show in 15).  Graphics must
// be off when it is called; it is off again on return.  When graphics cannot
// start, a message says so and the icon is left unchanged.
void edit_icon(char *icon, int colour);

// Starts graphics for the editor: the adapter detected, the default driver
// path.  grOk or the graphics error.  Replaceable, so that tests can make
// the start fail.
extern int (*icon_start_graphics)(void);
