// m4draw: the line drawing (for now: the interface, always abandoned, so a
// LINES or POLYGON plot writes nothing).
#include "mapview/m4draw.h"

std::vector<drawn_point> drawn_points;
int16_t drawn_count = 0;
int16_t drawing_colour = 15;

int16_t draw_line(void) {
    release_drawn_points();
    return 0;
}

void release_drawn_points(void) {
    drawn_points.clear();
    drawn_points.shrink_to_fit();
    drawn_count = 0;
}
