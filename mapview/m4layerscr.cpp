// m4layerscr: the LAYER SELECTION screen (to come): left at once, as Esc.
#include "mapview/m4layerscr.h"

int16_t layer_selection_screen(void) { return 0; }
