// m4highlight: the highlighted street in the inset (to come).
#include "mapview/m4highlight.h"

void draw_highlight_inset(void) {}
