// m4fixture: a map view for the tests of the map's commands, without the
// map files: graphics started as the program starts them, the Floyd County
// extent, every layer shown, a 10-mile view in the middle of the area and
// the cursor in the centre of the map area.  No mouse unless a test says so.
#pragma once

#include <cstring>
#include <string>

#include "mapview/m4mouse.h"
#include "mapview/m4refview.h"
#include "mapview/m4start.h"
#include "mapview/m4state.h"
#include "mapview/m4view.h"
#include "platform/pcscreen.h"

inline void m4fixture_view(float width_miles = 10.0f) {
    pc_start();
    start_graphics();
    mouse_present = 0;
    map_extent = {};
    map_extent.map_east_lon = 80104413;
    map_extent.map_west_lon = 80633987;
    map_extent.south_lat = 36708718;
    map_extent.north_lat = 37123361;
    map_extent.first_band = 65;
    map_extent.last_band = 76;
    map_extent.band_width = 44132;
    std::strcpy(map_extent.area_name, "FLOYD COUNTY, VIRGINIA        ");
    map_extent.miles_per_lon_deg = 55;
    map_extent.area_height_miles = 28.61f;
    map_extent.band_from = 65;
    map_extent.band_to = 76;
    aspect = float(double(map_h) / double(map_w));
    for (auto &l : layer_table) {
        std::memcpy(l.miles, "999", 4);
        std::memcpy(l.override_, "   ", 4);
    }
    current_view = {};
    current_view.centre_lat = 36916000;
    current_view.centre_lon = 80369000;
    current_view.width_miles = width_miles;
    std::memcpy(current_view.layer_flags, "YYYYYYYYYY", 10);
    std::memcpy(current_view.view_name, "Entry View          ", 21);
    compute_view();
    previous_view = current_view;
    shown_view = current_view;
    cursor_x = map_w / 2;
    cursor_y = map_h / 2;
    quit = redraw = false;
    queued_key = 0;
}
