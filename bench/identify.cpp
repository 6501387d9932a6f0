// The nearest-line search on one map folder (the current directory) for one
// cursor in the middle of the map area, on the whole area and a 1-mile
// view: from the files and from the segment cache the main repaint left
// (time, records fetched, peak heap), beside a plain scan of every piece of
// every line in record order with the same measure, which must find the
// same distance.  Run under the script screen (bench/identify.sh does).
//   bench_identify [repeats]
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/bench_clock.h"
#include "datafile/c4date.h"
#include "datafile/d4file.h"
#include "datafile/d4record.h"
#include "mapview/m4identify.h"
#include "mapview/m4lines.h"
#include "mapview/m4plot.h"
#include "mapview/m4start.h"
#include "mapview/m4state.h"
#include "mapview/m4view.h"
#include "platform/pcgraph.h"
#include "platform/pcscreen.h"

namespace {

int repeats = 3;

void set_view(double fx, double fy, double miles) {
    const map_extent_rec &x = map_extent;
    current_view.centre_lon = int32_t(x.map_east_lon + fx * (x.map_west_lon - x.map_east_lon));
    current_view.centre_lat = int32_t(x.south_lat + fy * (x.north_lat - x.south_lat));
    current_view.width_miles = float(miles);
    std::memcpy(current_view.layer_flags, "YYYYYYYYYY", 10);
    compute_view();
    previous_view = current_view;
}

void set_whole_view(void) {
    const map_extent_rec &x = map_extent;
    const double area_width = double(x.map_west_lon - x.map_east_lon) / 1e6 * x.miles_per_lon_deg;
    const double height = x.area_height_miles;
    set_view(0.5, 0.5, height / area_width <= aspect ? area_width : height / aspect);
}

// Heap in use, and its highest value seen by the sampling routine.
size_t heap_now(void) { return mallinfo2().uordblks; }
size_t heap_peak = 0;

int16_t sampling_step(void) {
    heap_peak = std::max(heap_peak, heap_now());
    return nearest_line_step();
}

void reset_results(void) {
    nearest_distance = float(int64_t(map_w) + map_h);
    nearest_recno = 0;
}

// Peak heap above the level before the search (a second, untimed pass
// with the sampling routine, served as the timed one was).
long long search_peak(void) {
    const size_t base = heap_now();
    heap_peak = base;
    reset_results();
    (void)plot_map_layers(sampling_step, 0);
    return (long long)(heap_peak - base);
}

// Every piece of every line of a shown layer, in record order.
double plain_scan(uint32_t *records) {
    reset_results();
    *records = 0;
    d4choose(tiger1_db);
    const uint8_t *rec = tiger1_buffer;
    const record_number count = d4count();
    for (record_number n = 1; n <= count; ++n) {
        if (d4fetch(n) != 0) break;
        ++*records;
        if (rec[T1_LAYER] != '0' || rec[T1_LAYER + 1] < '0' || rec[T1_LAYER + 1] > '9') continue;
        const int layer = rec[T1_LAYER + 1] - '0';
        if (current_view.layer_flags[layer] != 'Y') continue;
        line_segment.layer = int16_t(layer);
        line_segment.first_piece = 1;
        line_segment.recno = n;
        line_segment.from_lon = c4atol(reinterpret_cast<const char *>(rec + T1_FRLONG), 9);
        line_segment.from_lat = c4atol(reinterpret_cast<const char *>(rec + T1_FRLAT), 8);
        bool blank = true;
        for (int k = 0; k < 8; ++k) blank &= rec[T1_TIGER2_NO + k] == ' ';
        if (!blank && current_view.width_miles < 20.0f) {
            const uint32_t before = plot_tiger2_records;
            d4choose(tiger2_db);
            (void)walk_shape_points(nearest_line_step);
            d4choose(tiger1_db);
            *records += plot_tiger2_records - before;
        }
        line_segment.to_lon = c4atol(reinterpret_cast<const char *>(rec + T1_TOLONG), 9);
        line_segment.to_lat = c4atol(reinterpret_cast<const char *>(rec + T1_TOLAT), 8);
        (void)nearest_line_step();
    }
    return nearest_distance;
}

void search_of(const char *label) {
    cursor_x = map_w / 2;
    cursor_y = map_h / 2;
    std::printf("  %s (cursor %d,%d)\n", label, int(cursor_x), int(cursor_y));
    double search_distance = 0.0;
    for (bool cached : {false, true}) {
        double best = 1e300;
        uint32_t fetched = 0;
        for (int i = 0; i < repeats; ++i) {
            free_segment_cache();
            if (cached) {
                m4map_viewport();
                clearviewport();
                (void)plot_map_layers(draw_map_segment, 0);
            }
            const auto t = clock_type::now();
            find_nearest_line();
            best = std::min(best, ms_since(t));
            fetched = nearest_records_read;
        }
        search_distance = nearest_distance;
        const int32_t found = nearest_recno;
        if (!cached) free_segment_cache();
        const long long peak = search_peak();
        std::printf("    search %-11s %9.2f ms  records %7u  peak heap %9lld B  distance %.3f (line %d)\n",
                    cached ? "from cache" : "from files", best, fetched, peak, search_distance, int(found));
    }
    free_segment_cache();
    double best = 1e300, scan_distance = 0.0;
    uint32_t records = 0;
    for (int i = 0; i < repeats; ++i) {
        const auto t = clock_type::now();
        scan_distance = plain_scan(&records);
        best = std::min(best, ms_since(t));
    }
    std::printf("    plain scan of every piece %9.2f ms  records %7u  distance %.3f (line %d)  %s\n", best,
                records, scan_distance, int(nearest_recno),
                scan_distance == search_distance ? "same distance" : "DIFFERENT DISTANCE");
}

}  // namespace

int main(int argc, char **argv) {
    if (argc > 1) repeats = std::max(1, int(c4atol(argv[1], int(std::strlen(argv[1])))));
    pc_start();
    std::memset(map_request, ' ', sizeof map_request);
    const database_number t = m4open_on_path("TGRPARMS.DBF", 0, nullptr);
    if (t < 0 || !read_map_extent()) {
        std::printf("no sound TGRPARMS.DBF here\n");
        return 1;
    }
    d4choose(t);
    (void)d4closefile();
    start_graphics();
    aspect = float(double(map_h) / double(map_w));
    open_street_files();

    std::printf("nearest line for one cursor, best of %d:\n", repeats);
    set_whole_view();
    search_of("whole area");
    set_view(0.5, 0.5, 1.0);
    search_of("1 mile at (0.50, 0.50)");

    free_segment_cache();
    close_street_files();
    (void)d4closefiles();
    closegraph();
    pc_exit(0);
}
