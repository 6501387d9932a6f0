// m4circle: the request's circle, footprint, corridor and information lines.
#pragma once
#include <cstdint>
int16_t enter_circle_radius(void);       // 0 cancelled
void draw_request_circle(int colour);    // circle of the repaint and the C key
void draw_footprint(void);
void draw_request_info(void);
void draw_corridor(const int16_t *points, int16_t count);
