// m4draw: the line drawing on the map and the street tracing inside it.
//
// draw_line runs on the map screen (graphics mode, the map painted, the
// cursor at the start point) with drawing_colour set; it returns the number
// of points drawn, 0 when the user abandoned, and leaves that many points in
// drawn_points, which the caller releases (release_drawn_points).  The
// polyline is built segment by segment with a dashed XOR rubber band; F9
// traces the street nearest the cursor end point by end point.  On return
// the cursor is at the last end point, and a view that tracing recentred
// stays the current view.
//
// The polyline holds at most MAX_DRAWN_POINTS points: at the limit no step
// adds one and the key-help panel says the line is full.
#pragma once

#include <cstdint>
#include <vector>

// One drawn point in millionths of a degree (longitude positive west).
struct drawn_point {
    int32_t lon;
    int32_t lat;
};

// One straight piece of the street being traced, map coordinates.
struct street_piece {
    int32_t from_lon, from_lat;
    int32_t to_lon, to_lat;
};

// 65,535 bytes of 8-byte points.
constexpr int16_t MAX_DRAWN_POINTS = 8191;

extern std::vector<drawn_point> drawn_points;
extern int16_t drawn_count;
extern int16_t drawing_colour;
// The pieces of the street being traced (empty outside a trace).
extern std::vector<street_piece> street_pieces;
extern int32_t piece_count;

// Where draw_line, rubber_band_step and trace_street take their keys when no
// mouse is present (g4waitkey unless a test puts its own reader there).
extern int32_t (*draw_read_key)(void);

// The drawing: drawn_count, or 0 when abandoned (no points kept).
int16_t draw_line(void);
// Frees the points and sets drawn_count to 0.
void release_drawn_points(void);

// One segment of the polyline from the cursor: 0 when Esc ended it, else 1;
// the ending key is left in `key` and the cursor moves to the end point.
int16_t rubber_band_step(void);
// Street tracing from the cursor: 0 when Esc ended it, else 1 (also when
// nothing could be traced).  The cursor moves to the last traced point.
int16_t trace_street(void);
// Every piece of every TIGER1.DBF line whose FEAT_NAME equals name over 36
// characters, through FEANME1.NDX on the PATH.  False when the index is
// missing or cannot be opened (street_pieces then empty).  The selection
// and TIGER1.DBF's order are as they were.
bool collect_street_pieces(const char *name);
// The shape-point routine of the collection: appends the piece held in
// line_segment (from and to points); always lets the walk go on.
int16_t add_street_piece(void);
// Appends a point: 1 added, 0 equal to the last point (not stored), -1 the
// line is full (not stored; the panel says so).
int16_t add_drawn_point(int32_t lon, int32_t lat);
// XOR-draws the whole polyline; its last point becomes the end point.
void redraw_drawn_line(void);
// The end point's position in the status line's read-out box.
void show_end_position(void);
// The end point the left button gives for a mouse position (screen
// pixels): the map-area point, held inside the bounds the keys keep
// (1..map_w - 1, 1..map_h - 1).
void end_point_from_mouse(int32_t mx, int32_t my, int32_t *x, int32_t *y);
// The end point of the rubber band or trace (map-area pixels).
extern int32_t end_x, end_y;
