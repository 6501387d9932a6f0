// m4circle: the request's circle, footprint, corridor and information lines.
#pragma once
#include <cstdint>
int16_t enter_circle_radius(void);       // 0 cancelled
void draw_request_circle(int colour);    // circle of the repaint and the C key
void draw_footprint(void);
void draw_request_info(void);
// Route points as x, y pairs in map-area pixels, 32-bit so that far points
// keep their direction.
void draw_corridor(const int32_t *points, int32_t count);
