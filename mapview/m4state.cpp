// m4state: the map program's shared state and the small helpers every
// module of the map uses on it (see m4state.h for the list).
#include "mapview/m4state.h"

#include <cstring>

#include "platform/pcgraph.h"

// Defines the state the map's modules share, together with the helpers that test the request,
// convert a view to and from its stored bytes, turn doubles into pixels and set up the screen.
// map_w and map_h start at 0, and the screen places, viewports and frames are computed from them
// on each call, so those helpers give useful results only once graphics start-up has set the
// sizes. m4view_pack and m4view_unpack mirror each other and must change together.
uint8_t map_request[MAP_REQUEST_BYTES];

int graph_driver = 0;
int graph_mode = 0;
int32_t map_w = 0, map_h = 0;
int32_t help_panel_height = 0, help_line_height = 0, help_lines = 0;
int16_t help_page = 0;
int16_t help_first_line = 0;
uint8_t *cursor_image = nullptr;

map_view current_view;
map_view previous_view;
map_extent_rec map_extent;

float aspect = 0.0f;
int32_t cursor_x = 0, cursor_y = 0;
bool names_on = false, overlays_on = false, blocks_on = false, inset_mode = false;
bool circle_on = false, info_lines_on = false;
float circle_radius = 0.0f;
int32_t circle_lon = 0, circle_lat = 0;
char highlight_name[37];
char view_code[6] = "     ";
bool cache_on = false;

line_segment_rec line_segment;

layer_entry layer_table[10];
int16_t layer_colors[10];
// The longest name, "OTHER HYDROLOGIC FEATURES", has 25 characters and fills its 26 bytes with the
// terminator; a longer name needs a wider array here and in the header.
const char layer_names[10][26] = {
    "COUNTY BOUNDARIES", "PRIMARY ROADS",          "SECONDARY ROADS",
    "COUNTY ROADS",      "ALL OTHER ROADS",        "RAILROADS",
    "MISCELLANEOUS FEATURES", "NON-VISIBLE BOUNDARIES", "PERENNIAL SHORELINE",
    "OTHER HYDROLOGIC FEATURES",
};

database_number tiger1_db = -1, tiger2_db = -1;
uint8_t *tiger1_buffer = nullptr, *tiger2_buffer = nullptr;
database_number overlays_db = -1;
uint8_t *overlays_buffer = nullptr;

bool quit = false, redraw = false;
int32_t key = 0;
int32_t queued_key = 0;
int32_t last_cursor_x = 0, last_cursor_y = 0;
char text_buffer[128];

// Only ' ' counts as blank: a zero byte makes the answer false, so a zeroed record does not read
// as empty.
bool m4request_blank(int offset, int n) {
    for (int i = 0; i < n; ++i) {
        // Bytes past the record's end count as blank: offset 320 with n = 5 tests only bytes 320
        // and 321.
        if (offset + i >= MAP_REQUEST_BYTES) break;
        if (map_request[offset + i] != ' ') return false;
    }
    return true;
}

namespace {
void M3PUTFLOAT(uint8_t *p, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    D3PUT32(p, int32_t(bits));
}
float M3GETFLOAT(const uint8_t *p) {
    const uint32_t bits = uint32_t(D3GET32(p));
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}
}  // namespace

// Fields go out one by one because the struct may hold padding the record lacks: nine integers end
// at 36, the flags at 46, the name at 67, and four floats at 83. Byte 67 is no float boundary in
// memory.
void m4view_pack(const map_view &v, uint8_t out[MAP_VIEW_BYTES]) {
    D3PUT32(out + 0, v.centre_lat);
    D3PUT32(out + 4, v.centre_lon);
    D3PUT32(out + 8, v.top_lat);
    D3PUT32(out + 12, v.bottom_lat);
    D3PUT32(out + 16, v.left_lon);
    D3PUT32(out + 20, v.right_lon);
    D3PUT32(out + 24, v.scale_denom);
    D3PUT32(out + 28, v.lon_span);
    D3PUT32(out + 32, v.lat_span);
    std::memcpy(out + 36, v.layer_flags, 10);
    std::memcpy(out + 46, v.view_name, 21);
    M3PUTFLOAT(out + 67, v.width_miles);
    M3PUTFLOAT(out + 71, v.height_miles);
    M3PUTFLOAT(out + 75, v.lat_per_px);
    M3PUTFLOAT(out + 79, v.lon_per_px);
}

void m4view_unpack(const uint8_t in[MAP_VIEW_BYTES], map_view *v) {
    v->centre_lat = D3GET32(in + 0);
    v->centre_lon = D3GET32(in + 4);
    v->top_lat = D3GET32(in + 8);
    v->bottom_lat = D3GET32(in + 12);
    v->left_lon = D3GET32(in + 16);
    v->right_lon = D3GET32(in + 20);
    v->scale_denom = D3GET32(in + 24);
    v->lon_span = D3GET32(in + 28);
    v->lat_span = D3GET32(in + 32);
    std::memcpy(v->layer_flags, in + 36, 10);
    std::memcpy(v->view_name, in + 46, 21);
    // Stored bytes may lack a terminator, so one is forced and the name keeps at most 20
    // characters.
    v->view_name[20] = '\0';
    v->width_miles = M3GETFLOAT(in + 67);
    v->height_miles = M3GETFLOAT(in + 71);
    v->lat_per_px = M3GETFLOAT(in + 75);
    v->lon_per_px = M3GETFLOAT(in + 79);
}

float m4max_width(void) {
    // The whole area's width in miles, as the first view computes it.
    const double area = double(map_extent.map_west_lon - map_extent.map_east_lon) /
                        1000000.0 * map_extent.miles_per_lon_deg;
    // A 3-degree area at 57 miles per degree is 171 miles wide, so 1000 is returned.
    return float(area > 1000.0 ? area : 1000.0);
}

int32_t m4pixel(double v) {
    // NaN is the one value unequal to itself. It would pass both limit tests below, and converting
    // it to an integer is undefined.
    if (!(v == v)) return 0;
    if (v >= 1000000000.0) return 1000000000;
    if (v <= -1000000000.0) return -1000000000;
    return int32_t(v);
}

// With map_h = 450 the product is 148.5, so these three give rows 164, 181 and 184; the help
// panel's frame line, at + 35.0, falls on row 183.
int32_t m4inset_bottom(void) { return d4trunc(map_h * 0.33 + 16.0); }
int32_t m4inset_frame_bottom(void) { return d4trunc(map_h * 0.33 + 33.0); }
int32_t m4panel_top(void) { return d4trunc(map_h * 0.33 + 36.0); }

void m4map_viewport(void) { setviewport(0, STATUS_HEIGHT, map_w, map_h + STATUS_HEIGHT, 1); }
void m4whole_viewport(void) { setviewport(0, 0, getmaxx(), getmaxy(), 1); }

void m4draw_cursor(void) {
    // XOR drawing erases on the second call, so call this again before changing cursor_x or
    // cursor_y. The 7 centres the 15-pixel image on the cursor.
    if (cursor_image) putimage(cursor_x - 7, cursor_y - 7, cursor_image, XOR_PUT);
}

void m4draw_frames(void) {
    // In XOR mode, repainting a frame over itself would erase it.
    setwritemode(COPY_PUT);
    m4whole_viewport();
    setcolor(15);
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    rectangle(0, STATUS_HEIGHT, map_w, map_h + STATUS_HEIGHT);
    setcolor(14);
    rectangle(map_w + 3, STATUS_HEIGHT, getmaxx() - 3, m4inset_frame_bottom());
    setcolor(12);
    rectangle(map_w + 3, d4trunc(map_h * 0.33 + 35.0), getmaxx() - 3, map_h + STATUS_HEIGHT);
}
