// m4objscreen: the OVERLAY OBJECTS screen (F7): the list of object
// definitions, their forms, and the map actions started from it.
#pragma once
#include <cstdint>
// Runs the screen; 1 after a completed map action, else 0.
int16_t object_screen(void);
