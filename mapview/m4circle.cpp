// m4circle: the request's circle, footprint, corridor and information lines
// (drawing comes with the circle work; until then nothing is drawn and no
// radius is asked for).
#include "mapview/m4circle.h"

int16_t enter_circle_radius(void) { return 0; }
void draw_request_circle(int) {}
void draw_footprint(void) {}
void draw_request_info(void) {}
void draw_corridor(const int16_t *, int16_t) {}
