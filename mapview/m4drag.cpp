// m4drag: shape placement and dragging (body to come: for now every drag
// is abandoned at once).
#include "mapview/m4drag.h"

site_edit_state site_edit = {};

int16_t drag_shape(int16_t) { return 0; }

int32_t read_drag_key(void) { return site_edit.key = 27; }
