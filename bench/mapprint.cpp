// The map printed as the P command prints it: the whole area painted in the
// map's first view (every layer shown), then print_screen to MAP.PRN in the
// folder's printer (PRT_SEL.DBF; the sample's is printer 3, a LaserJet at
// 300 dpi) with its time, the print file's bytes, the write calls and the
// adapter reads; beside the bare library dump of the same screen to
// /dev/null, as the screen-dump benchmark makes it, in the same run.  Run
// in a map folder holding PRX_TBL.BIN, under the script screen
// (bench/mapprint.sh does).
//   bench_mapprint [repeats]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "bench/bench_clock.h"
#include "datafile/c4date.h"
#include "datafile/d4file.h"
#include "datafile/d4record.h"
#include "mapview/m4lines.h"
#include "mapview/m4plot.h"
#include "mapview/m4print.h"
#include "mapview/m4start.h"
#include "mapview/m4state.h"
#include "mapview/m4view.h"
#include "platform/pcfile.h"
#include "platform/pcgraph.h"
#include "platform/pcscreen.h"
#include "screendump/p4dump.h"

namespace {

void set_whole_view(void) {
    const map_extent_rec &x = map_extent;
    const double w = double(x.map_west_lon - x.map_east_lon) / 1e6 * x.miles_per_lon_deg;
    const double h = x.area_height_miles / aspect;
    current_view.centre_lon = int32_t(x.map_east_lon + 0.5 * (x.map_west_lon - x.map_east_lon));
    current_view.centre_lat = int32_t(x.south_lat + 0.5 * (x.north_lat - x.south_lat));
    current_view.width_miles = float(std::max(w, h) * 1.05);
    std::memcpy(current_view.layer_flags, "YYYYYYYYYY", 10);
    compute_view();
    previous_view = current_view;
}

struct figures {
    double ms = 1e300;
    uint64_t reads = 0, writes = 0, bytes = 0;
    int16_t result = 0;
};

void print_line(const char *label, const figures &f, int64_t file_bytes) {
    std::printf("  %-40s %9.2f ms  adapter reads %9llu  writes %6llu  bytes %9llu", label, f.ms,
                (unsigned long long)f.reads, (unsigned long long)f.writes, (unsigned long long)f.bytes);
    if (file_bytes >= 0) std::printf("  MAP.PRN %9lld B", (long long)file_bytes);
    std::printf("%s\n", f.result ? "" : "  (failed)");
}

}  // namespace

int main(int argc, char **argv) {
    int repeats = 3;
    if (argc > 1) repeats = std::max(1, int(c4atol(argv[1], int(std::strlen(argv[1])))));
    pc_start();
    read_printer_number();
    start_graphics();
    const database_number t = d4openfile("TGRPARMS.DBF");
    if (t < 0 || !read_map_extent()) {
        std::printf("no sound TGRPARMS.DBF here\n");
        return 1;
    }
    d4choose(t);
    (void)d4closefile();
    aspect = float(double(map_h) / double(map_w));
    open_street_files();
    set_whole_view();
    m4map_viewport();
    clearviewport();
    auto t0 = clock_type::now();
    (void)plot_map_layers(draw_map_segment, 1);
    const double paint = ms_since(t0);
    std::printf("printer %d, screen %d x %d, whole-area repaint %.2f ms; best of %d:\n", printer_number,
                getmaxx() + 1, getmaxy() + 1, paint, repeats);
    m4whole_viewport();

    figures printed, bare;
    for (int i = 0; i < repeats; ++i) {
        const uint64_t r = dump_adapter_reads, w = dump_write_calls, b = dump_bytes_written;
        t0 = clock_type::now();
        printed.result = print_screen('F', "MAP.PRN");
        const double ms = ms_since(t0);
        if (ms < printed.ms) {
            printed.ms = ms;
            printed.reads = dump_adapter_reads - r;
            printed.writes = dump_write_calls - w;
            printed.bytes = dump_bytes_written - b;
        }
    }
    int64_t file_bytes = -1;
    const int h = pc_open("MAP.PRN", 0);
    if (h >= 0) {
        file_bytes = pc_length(h);
        (void)pc_close(h);
    }
    print_line("print_screen to MAP.PRN", printed, file_bytes);

    // The screen-dump benchmark's way: the printer loaded once, the layout
    // and options set, dump_screen of the same screen to /dev/null.
    if (!dump_load_printer(printer_number, "/dev/null")) {
        std::printf("  printer %d: load failed (%d)\n", printer_number, dump_error);
    } else {
        dump_set_video_mode(18);
        dump_set_options(-2, -1, -1, -1, 1, 1);
        dump_layout lay;
        lay.width = 750;
        lay.x_offset = 50;
        for (int i = 0; i < repeats; ++i) {
            const uint64_t r = dump_adapter_reads, w = dump_write_calls, b = dump_bytes_written;
            t0 = clock_type::now();
            bare.result = dump_screen(lay);
            const double ms = ms_since(t0);
            if (ms < bare.ms) {
                bare.ms = ms;
                bare.reads = dump_adapter_reads - r;
                bare.writes = dump_write_calls - w;
                bare.bytes = dump_bytes_written - b;
            }
        }
        print_line("dump_screen to /dev/null (library alone)", bare, -1);
    }
    free_segment_cache();
    close_street_files();
    (void)d4closefiles();
    closegraph();
    pc_exit(0);
}
