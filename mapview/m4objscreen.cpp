// m4objscreen: the overlay object screen (to come): returns at once.
#include "mapview/m4objscreen.h"

int16_t object_screen(void) { return 0; }
