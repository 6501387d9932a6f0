// m4status: status line and scale commands (placeholder bodies; see m4status.h).
#include "mapview/m4status.h"

int32_t box_scale = 0;
int32_t print_answer = 27;
void draw_status_line(int16_t) {}
int32_t read_number_text(void) { return 27; }
int16_t enter_scale(void) { return 0; }
int16_t enter_miles(void) { return 0; }
void zoom_box(void) {}
