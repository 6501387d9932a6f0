// m4draw: the line drawing on the map, as the overlay actions see it.
//
// draw_line runs on the map screen (graphics mode, the map painted, the
// cursor at the start point) with drawing_colour set; it returns the number
// of points drawn, 0 when the user abandoned, and leaves that many points in
// drawn_points, which the caller releases (release_drawn_points).
//
// This version holds the interface and a drawing that is always abandoned;
// the drawing itself (rubber band and street tracing) replaces m4draw.cpp.
#pragma once

#include <cstdint>
#include <vector>

// One drawn point in millionths of a degree (longitude positive west).
struct drawn_point {
    int32_t lon;
    int32_t lat;
};

extern std::vector<drawn_point> drawn_points;
extern int16_t drawn_count;
extern int16_t drawing_colour;

// The drawing: drawn_count, or 0 when abandoned (no points kept).
int16_t draw_line(void);
// Frees the points and sets drawn_count to 0.
void release_drawn_points(void);
