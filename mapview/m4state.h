// m4state: the map program's shared state, declared in one place.
//
// What lives here, for the whole run:
// - the request record copy `map_request` (322 bytes, offsets of r4request.h);
// - the graphics set-up: `graph_driver`, `graph_mode`, the map-area size
//   `map_w`, `map_h`, the key-help panel metrics and `cursor_image`;
// - the view: `current_view`, `previous_view` (the stored 83-byte view record),
//   `map_extent` (extent and longitude bands of the map data set), `aspect`,
//   the cursor and the switches (names, overlays, blocks, inset, circle,
//   information lines, highlight, `view_code`, `cache_on`);
// - `line_segment`, the piece of a map line that the plot pass hands to a
//   segment routine;
// - the layer tables `layer_table`, `layer_colors` (flags live in the view);
// - the street files' numbers and record buffers, and OVERLAYS.DBF's;
// - the main loop's state (`quit`, `redraw`, `key`, `queued_key`,
//   `last_cursor_x`, `last_cursor_y`) and the scratch `text_buffer`.
// Modules read all of it; each changes only what its own commands change.
//
// Screen coordinates are 32-bit.  Every floating-point value that becomes a
// pixel goes through m4pixel, which truncates toward zero and saturates, so
// no far-away point can wrap around onto the screen.
#pragma once

#include <cstdint>

#include "datafile/d4base.h"

// ---------------------------------------------------------------- request
constexpr int MAP_REQUEST_BYTES = 322;
extern uint8_t map_request[MAP_REQUEST_BYTES];
// True when the n bytes of map_request from offset are all blanks.
bool m4request_blank(int offset, int n);

// ---------------------------------------------------------------- graphics
extern int graph_driver;       // 0 before the first start-up, then the detected one
extern int graph_mode;
extern int32_t map_w, map_h;   // the map area in pixels
extern int32_t help_panel_height, help_line_height, help_lines;
extern int16_t help_page;      // 0 or 1
extern int16_t help_first_line;
extern uint8_t *cursor_image;  // 15 x 15 XOR image, null until graphics start
constexpr int32_t STATUS_HEIGHT = 15;   // rows 0-14 above the map area

// ---------------------------------------------------------------- the view
// The stored view record: 83 bytes little-endian, fields in this order.
struct map_view {
    int32_t centre_lat, centre_lon;
    int32_t top_lat, bottom_lat;
    int32_t left_lon, right_lon;      // west edge, east edge (west is larger)
    int32_t scale_denom;
    int32_t lon_span, lat_span;
    char layer_flags[10];             // 'Y' shown, blank hidden
    char view_name[21];               // NUL-terminated
    float width_miles, height_miles;
    float lat_per_px, lon_per_px;
};
constexpr int MAP_VIEW_BYTES = 83;
void m4view_pack(const map_view &v, uint8_t out[MAP_VIEW_BYTES]);
void m4view_unpack(const uint8_t in[MAP_VIEW_BYTES], map_view *v);

extern map_view current_view;
extern map_view previous_view;

// The extent and bands of the map data set, set once at start-up.
struct map_extent_rec {
    int32_t map_east_lon, map_west_lon;
    int32_t south_lat, north_lat;
    int16_t first_band, last_band;
    int32_t band_width;
    char area_name[31];
    int16_t miles_per_lon_deg;
    float area_height_miles;
    int16_t band_from, band_to;       // bands of the current view
};
extern map_extent_rec map_extent;

extern float aspect;                  // map-area height / width as seen
extern int32_t cursor_x, cursor_y;    // map-area coordinates; -1/-2: see place_cursor
extern bool names_on, overlays_on, blocks_on, inset_mode;
extern bool circle_on, info_lines_on;
extern float circle_radius;           // miles
extern int32_t circle_lon, circle_lat;
extern char highlight_name[37];       // none while the first byte is <= ' '
extern char view_code[6];
extern bool cache_on;

// The widest view the program shows: 1,000 miles, or the whole area when it
// is wider.  Keeps spans, edges and scale inside 32 bits.
float m4max_width(void);

// ---------------------------------------------------------------- segments
struct line_segment_rec {
    int32_t from_lon, from_lat;
    int32_t to_lon, to_lat;
    uint8_t first_piece;
    int16_t layer;
    int32_t recno;
    int32_t x1, y1, x2, y2;           // map-area pixels (world_to_screen)
};
extern line_segment_rec line_segment;

// Truncates toward zero and saturates at +-1,000,000,000 (NaN gives 0).
int32_t m4pixel(double v);

// ---------------------------------------------------------------- layers
struct layer_entry {
    char miles[4];       // threshold text, 3 characters
    char override_[4];   // "   ", "ON " or "OFF"
};
extern layer_entry layer_table[10];
extern int16_t layer_colors[10];
extern const char layer_names[10][26];
// The fixed drawing colours of the map mode.
enum : int { M4_BLUE = 1, M4_GREEN = 2, M4_CYAN = 3, M4_RED = 4, M4_LIGHT_BLUE = 9,
             M4_LIGHT_RED = 12, M4_YELLOW = 14 };

// ---------------------------------------------------------------- files
extern database_number tiger1_db, tiger2_db;
extern uint8_t *tiger1_buffer, *tiger2_buffer;
extern database_number overlays_db;
extern uint8_t *overlays_buffer;

// ---------------------------------------------------------------- loop
extern bool quit, redraw;
extern int32_t key;
extern int32_t queued_key;
extern int32_t last_cursor_x, last_cursor_y;
extern char text_buffer[128];

// Screen places derived from map_w / map_h (products with 0.33 truncated
// after the constant is added).
int32_t m4inset_bottom(void);      // map_h * 0.33 + 16.0: last row of the inset picture
int32_t m4inset_frame_bottom(void);// map_h * 0.33 + 33.0
int32_t m4panel_top(void);         // map_h * 0.33 + 36.0: first row of the help panel
void m4map_viewport(void);         // viewport = map area with clipping
void m4whole_viewport(void);       // viewport = whole screen with clipping
void m4draw_cursor(void);          // XOR cursor_image at (cursor_x - 7, cursor_y - 7)
// The frames of the map screen in copy mode, solid lines, on the whole-screen
// viewport (left set): the map area in 15, the inset in 14, the key-help
// panel in 12.
void m4draw_frames(void);
