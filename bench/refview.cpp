// Reference views on one map folder (the current directory, a scratch copy:
// views are written into it): storing the current view as a reference
// view (the inset pass at 0.33, the picture saved and the file written
// through its temporary) and showing it in the inset (the file read and
// checked, the picture put back, caption and outline), for the whole area
// and a 1-mile view, the inset pass from the files and from the segment
// cache the main repaint left; each beside the plain repaint of the same
// view.  Run under the script screen (bench/refview.sh does).
//   bench_refview [repeats]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/bench_clock.h"
#include "datafile/c4date.h"
#include "datafile/d4file.h"
#include "mapview/m4lines.h"
#include "mapview/m4plot.h"
#include "mapview/m4refview.h"
#include "mapview/m4start.h"
#include "mapview/m4state.h"
#include "mapview/m4view.h"
#include "platform/pcfile.h"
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

// The main repaint's plot pass of the current view (best of the repeats),
// from the files; it leaves the segment cache filled.
double plain_repaint(void) {
    double best = 1e300;
    for (int i = 0; i < repeats; ++i) {
        free_segment_cache();
        m4map_viewport();
        clearviewport();
        const auto t = clock_type::now();
        (void)plot_map_layers(draw_map_segment, 1);
        best = std::min(best, ms_since(t));
    }
    return best;
}

void views_of(const char *label) {
    const int16_t n = 1;   // the entry view: stored without a name asked, replaced each time
    const double plain = plain_repaint();
    std::printf("  %-24s plain repaint %8.2f ms\n", label, plain);
    for (bool cached : {false, true}) {
        double best = 1e300;
        int16_t stored = 0;
        for (int i = 0; i < repeats; ++i) {
            if (!cached) free_segment_cache();
            else if (!segment_cache_filled()) (void)plain_repaint();
            const auto t = clock_type::now();
            stored = store_entry_view();
            best = std::min(best, ms_since(t));
        }
        std::printf("  %-24s save, inset pass from the %-5s %8.2f ms  stored %d  file %lld bytes\n", "",
                    cached ? "cache" : "files", best, stored,
                    (long long)[&] {
                        const int h = pc_open(reference_view_name(n).c_str(), PC_READ);
                        const int64_t len = h >= 0 ? pc_length(h) : -1;
                        if (h >= 0) (void)pc_close(h);
                        return len;
                    }());
    }
    double show = 1e300;
    const uint64_t bytes_before = pc_bytes_read;
    for (int i = 0; i < repeats; ++i) {
        current_no = n;
        const auto t = clock_type::now();
        show_reference_view(0);
        show = std::min(show, ms_since(t));
    }
    std::printf("  %-24s show %8.2f ms  bytes read a show %llu\n", "", show,
                (unsigned long long)((pc_bytes_read - bytes_before) / uint64_t(repeats)));
}

}  // namespace

int main(int argc, char **argv) {
    if (argc > 1) repeats = std::max(1, int(c4atol(argv[1], int(std::strlen(argv[1])))));
    pc_start();
    std::memset(map_request, ' ', sizeof map_request);
    std::string path;
    const database_number t = m4open_on_path("TGRPARMS.DBF", 0, &path);
    if (t < 0 || !read_map_extent()) {
        std::printf("no sound TGRPARMS.DBF here\n");
        return 1;
    }
    d4choose(t);
    (void)d4closefile();
    set_view_path(path);
    count_reference_views();
    start_graphics();
    aspect = float(double(map_h) / double(map_w));
    open_street_files();

    std::printf("reference views (store: inset pass, picture, temporary and replace; show: read,\n"
                "check, picture, caption, outline), best of %d:\n", repeats);
    set_whole_view();
    views_of("whole area");
    set_view(0.5, 0.5, 1.0);
    views_of("1 mile at (0.50, 0.50)");

    free_segment_cache();
    close_street_files();
    (void)d4closefiles();
    closegraph();
    pc_exit(0);
}
