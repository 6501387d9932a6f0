// m4view: the map's extent from TGRPARMS.DBF, the first view, and the view
// computation of every repaint.  A view is kept as its centre and width;
// compute_view derives edges, spans, scale and pixel sizes from them.  The
// width stays between 0.05 miles and m4max_width(), so every span, edge and
// the scale fit 32 bits; the extent is checked once at start-up so that no
// later division meets a zero band width or a zero mile per degree.
#include "mapview/m4view.h"

#include <cmath>
#include <cstring>
#include <string>

#include "datafile/c4date.h"
#include "datafile/d4file.h"
#include "datafile/d4record.h"
#include "datafile/f4field.h"
#include "datafile/r4request.h"
#include "datafile/w4window.h"
#include "mapview/m4layers.h"
#include "mapview/m4lines.h"
#include "mapview/m4objects.h"
#include "mapview/m4refview.h"
#include "mapview/m4start.h"
#include "platform/pcfile.h"
#include "platform/pcgraph.h"
#include "platform/pcscreen.h"

namespace {

// Offsets of TGRPARMS.DBF's record, read by position.
enum : int {
    // The area name's 30 bytes from offset 41 end at 71, hence the least record length.
    V3SOUTH = 2, V3EAST = 11, V3NORTH = 21, V3WEST = 30, V3FIRST_BAND = 39,
    V3LAST_BAND = 40, V3AREA_NAME = 41, V3RECORD_MIN = 71,
};

// Carries the file from read_map_extent to set_up_first_view, which closes it and resets this to
// -1, so the two run in that order.
database_number tgrparms_db = -1;

// Callers add in 64 bits first; a sum past either end then stops at the limit instead of wrapping.
int32_t V3CLAMP32(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return int32_t(v);
}

double V3AREA_WIDTH(void) {
    return double(int64_t(map_extent.map_west_lon) - map_extent.map_east_lon) / 1000000.0 *
           map_extent.miles_per_lon_deg;
}

}  // namespace

// Works on the selected data file, so TGRPARMS.DBF must be selected on entry. The values are built
// in a local record, and map_extent changes only after every check has passed.
bool read_map_extent(void) {
    tgrparms_db = selected_database;
    database_entry *e = d4entry();
    if (e == nullptr || d4first() != 0) return false;
    if (e->record_length < V3RECORD_MIN) return false;
    const uint8_t *buf = d4buffer();
    const char *text = reinterpret_cast<const char *>(buf);

    map_extent_rec x{};
    x.south_lat = c4atol(text + V3SOUTH, 8);
    x.map_east_lon = c4atol(text + V3EAST, 9);
    x.north_lat = c4atol(text + V3NORTH, 8);
    x.map_west_lon = c4atol(text + V3WEST, 9);
    // Read as signed, a byte of 200 becomes -56 and fails the lower check; last_band is read
    // unsigned, so 200 stays 200 and fails the upper one.
    x.first_band = int8_t(buf[V3FIRST_BAND]);
    x.last_band = buf[V3LAST_BAND];
    std::memcpy(x.area_name, text + V3AREA_NAME, 30);
    x.area_name[30] = '\0';
    if (x.south_lat >= x.north_lat || x.map_east_lon >= x.map_west_lon) return false;
    if (x.first_band < 1 || x.last_band > 127 || x.first_band > x.last_band) return false;

    const int64_t lon_width = int64_t(x.map_west_lon) - x.map_east_lon;
    // Rounded up so the bands cover the whole width: a width of 10 over 3 bands gives 4, reaching
    // 12, where 3 would reach only 9.
    const double band_width = std::ceil(double(lon_width) / double(x.last_band - x.first_band + 1));
    if (!(band_width >= 1.0)) return false;
    x.band_width = d4trunc(band_width);
    // Whole degrees only, as the data set's band layout was computed.
    const int64_t middle_deg = (int64_t(x.south_lat) + x.north_lat) / 2 / 1000000;
    // For latitudes 33 to 36 degrees the middle 34.5 is cut to 34, and the cosine times 69 gives
    // 57 miles.
    const int32_t miles = d4trunc(std::cos(double(middle_deg) * 3.14 / 180.0) * 69.0);
    if (miles < 1) return false;
    x.miles_per_lon_deg = int16_t(miles);
    x.area_height_miles = float(double(int64_t(x.north_lat) - x.south_lat) / 1000000.0 * 69.0);
    x.band_from = x.first_band;
    x.band_to = x.last_band;
    map_extent = x;
    return true;
}

// Needs the extent and the graphics metrics. The whole area is the starting view, shown_view
// replaces it when one was read, and the request then overrides centre and width. Widths set here
// may lie outside the limits until compute_view clamps them.
void set_up_first_view(void) {
    d4choose(tgrparms_db);
    (void)d4first();

    map_view &v = current_view;
    v.bottom_lat = map_extent.south_lat;
    v.top_lat = map_extent.north_lat;
    v.centre_lat = int32_t((int64_t(v.bottom_lat) + v.top_lat) / 2);
    v.right_lon = map_extent.map_east_lon;
    v.left_lon = map_extent.map_west_lon;
    const double area_width = V3AREA_WIDTH();
    v.centre_lon = int32_t((int64_t(v.left_lon) + v.right_lon) / 2);
    std::memcpy(v.view_name, "Entry View          ", 21);

    overlays_db = m4open_on_path("OVERLAYS.DBF", 0, nullptr);
    if (overlays_db < 0) {
        // The fatal message is text, so graphics must be closed before it is written.
        leave_graphics();
        (void)d4closefiles();
        free_object_tables();
        m4fatal("File OVERLAYS.DBF not found.  Program aborting.  Press any key.", true);
    }
    overlays_buffer = d4buffer();

    int xasp = 1, yasp = 1;
    getaspectratio(&xasp, &yasp);
    if (xasp <= 0) xasp = 1;
    // Floating point throughout: map_h / map_w in integers is 0.
    aspect = float(double(yasp) / double(xasp) * (double(map_h) / double(map_w)));

    const double height = map_extent.area_height_miles;
    // Picks the width that shows the whole area. With aspect 0.75, an area 200 wide and 100 high
    // keeps 200; one 200 wide and 300 high needs 300 / 0.75 = 400.
    double width = height / area_width <= aspect ? area_width : height / aspect;
    if (width > m4max_width()) width = m4max_width();
    v.width_miles = float(width);

    load_layer_thresholds();

    if (shown_view_read) v = shown_view;

    // The one number variable of the request: a text that holds no number
    // leaves it as it was, first the area height.
    double distance = height;
    // The longitude decides whether the request names a point; a latitude alone is ignored.
    if (!m4request_blank(R4_LONGITUDE, 9)) {
        if (!m4request_blank(R4_MILES, 5)) {
            // The second distance wins when both are filled, but counts only if the first is
            // filled too.
            const int at = m4request_blank(R4_MILES2, 5) ? R4_MILES : R4_MILES2;
            (void)c4number(reinterpret_cast<const char *>(map_request) + at, 5, &distance);
            // The distance is the height to show: 6 miles at aspect 0.75 gives a width of 8.
            v.width_miles = float(distance / aspect);
        }
        v.centre_lat = c4atol(reinterpret_cast<const char *>(map_request) + R4_LATITUDE, 8);
        v.centre_lon = c4atol(reinterpret_cast<const char *>(map_request) + R4_LONGITUDE, 9);
    }

    set_layer_flags();

    if (!m4request_blank(R4_CIRCLE, 1)) {
        (void)c4number(reinterpret_cast<const char *>(map_request) + R4_MILES, 5, &distance);
        // The distance is a diameter, read again from R4_MILES even when the view used R4_MILES2;
        // 5 gives a radius of 2.5.
        circle_radius = float(distance / 2.0);
        circle_lon = v.centre_lon;
        circle_lat = v.centre_lat;
    } else {
        circle_radius = 0.0f;
    }
    circle_on = false;

    // Selected again because OVERLAYS.DBF was opened in between.
    d4choose(tgrparms_db);
    (void)d4closefile();
    tgrparms_db = -1;

    cursor_x = map_w / 2;
    cursor_y = map_h / 2;
    names_on = false;
    blocks_on = false;
    if (!m4request_blank(R4_MILES, 5)) {
        // Shown off the requested point so that the point itself stays clear.
        overlays_on = true;
        cursor_x += 10;
        cursor_y += 10;
    } else {
        overlays_on = false;
    }

    inset_mode = false;
    free_segment_cache();
    // compute_view has not run yet, so the copied edges are still those of the whole area or
    // shown_view, even when the request moved the centre.
    previous_view = current_view;
}

// Centre and width are the input; the other numbers are derived, so a command need only change
// those two before the repaint.
void compute_view(void) {
    map_view &v = current_view;
    double w = v.width_miles;
    // Written as a negation so that NaN also becomes 0.05.
    if (!(w >= 0.05)) w = 0.05;
    if (w > m4max_width()) w = m4max_width();
    v.width_miles = float(w);
    // Reread after rounding to float, so the values below agree with the stored width.
    w = v.width_miles;

    // The scale treats the map area as 7 inches wide, with 63,360 inches to a mile: 7 miles gives
    // 1:63360. enter_scale applies the inverse.
    v.scale_denom = d4trunc(w / 7.0 * 63360.0);
    v.lon_span = d4trunc(w / map_extent.miles_per_lon_deg * 1000000.0);
    v.height_miles = float(w * aspect);
    v.lat_span = d4trunc(double(v.height_miles) / 69.0 * 1000000.0);
    v.top_lat = V3CLAMP32(int64_t(v.centre_lat) + v.lat_span / 2 + 2);
    v.bottom_lat = V3CLAMP32(int64_t(v.centre_lat) - v.lat_span / 2);
    v.left_lon = V3CLAMP32(int64_t(v.centre_lon) + v.lon_span / 2);
    v.right_lon = V3CLAMP32(int64_t(v.centre_lon) - v.lon_span / 2);
    // Pixel sizes come from the final edges, so they include the halves' rounding, the 2 added at
    // the top and any clamping.
    v.lat_per_px = float(double(int64_t(v.top_lat) - v.bottom_lat) / map_h);
    v.lon_per_px = float(double(int64_t(v.left_lon) - v.right_lon) / map_w);
}

void place_cursor(void) {
    // -1 asks for the cursor on the point in line_segment.from_lon and from_lat, -2 for 10 pixels
    // right of and below it; other values leave it alone. Call this after compute_view and before
    // the plot pass reuses line_segment.
    if (cursor_x != -1 && cursor_x != -2) return;
    const map_view &v = current_view;
    const int32_t off = cursor_x == -2 ? 10 : 0;
    const int64_t x = int64_t(m4pixel(double(int64_t(v.left_lon) - line_segment.from_lon) / v.lon_per_px)) + off;
    const int64_t y = int64_t(m4pixel(double(int64_t(v.top_lat) - line_segment.from_lat) / v.lat_per_px)) + off;
    // A point outside the map area puts the cursor in the middle instead.
    if (x < 0 || x > map_w || y < 0 || y > map_h) {
        cursor_x = map_w / 2;
        cursor_y = map_h / 2;
    } else {
        cursor_x = int32_t(x);
        cursor_y = int32_t(y);
    }
}

bool view_contains_previous(void) {
    const map_view &v = current_view, &p = previous_view;
    // True when the current view lies wholly inside the previous one, equal edges included, as
    // after zooming in. West is the larger longitude, so a larger left_lon sticks out.
    return !(v.top_lat > p.top_lat || v.left_lon > p.left_lon || v.bottom_lat < p.bottom_lat ||
             v.right_lon < p.right_lon);
}

void cursor_world(double *lon, double *lat) {
    // Right of the map area the cursor is over the inset, where one pixel spans three of
    // shown_view's: with map_w = 450, column 473 is 20 pixels in and 60 view pixels from the west
    // edge.
    if (cursor_x > map_w + 3) {
        const map_view &s = shown_view;
        *lon = s.left_lon - double(cursor_x - map_w - 3) * s.lon_per_px * 3.0;
        *lat = s.top_lat - double(cursor_y) * s.lat_per_px * 3.0;
    } else {
        const map_view &v = current_view;
        *lon = v.left_lon - double(cursor_x) * v.lon_per_px;
        *lat = v.top_lat - double(cursor_y) * v.lat_per_px;
    }
}

// Reads the old edges and pixel sizes, so it must run before compute_view; a width already changed
// does no harm.
void centre_on_cursor(void) {
    double lon = 0, lat = 0;
    cursor_world(&lon, &lat);
    current_view.centre_lon = d4trunc(lon);
    current_view.centre_lat = d4trunc(lat);
    line_segment.from_lon = current_view.centre_lon;
    line_segment.from_lat = current_view.centre_lat;
    // Makes place_cursor put the cursor back on this same point once the new edges are known.
    cursor_x = -1;
}
