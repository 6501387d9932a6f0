// The map's plot pass on one map folder (the current directory): start-up
// of the street files with and without the look-back read, repaints of the
// whole area, of 5-mile and 1-mile views at several places and of cached
// views, each with its time, records fetched, bytes read, lines drawn and
// the records of the view's bands; beside a plain library scan (d4step at
// the same read-ahead) of the same records; then the whole area and a
// 1-mile view with street labels (from the files and from the cache,
// labels placed, the table's peak heap) and with census blocks (fill time,
// blocks filled, TGRBLK2.DBF records read), each beside the plain repaint
// of the same view.  Run under the script screen
// (bench/mapview.sh does).
//   bench_mapview [repeats]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/bench_clock.h"
#include "datafile/c4date.h"
#include "datafile/d4file.h"
#include "datafile/d4record.h"
#include "datafile/f4field.h"
#include "mapview/m4blocks.h"
#include "mapview/m4labels.h"
#include "mapview/m4lines.h"
#include "mapview/m4plot.h"
#include "mapview/m4start.h"
#include "mapview/m4state.h"
#include "mapview/m4view.h"
#include "platform/pcfile.h"
#include "platform/pcgraph.h"
#include "platform/pcscreen.h"

namespace {

int repeats = 3;
int32_t records_of[10][256];   // TIGER1.DBF records per layer and band

std::vector<uint8_t> drawn;
int64_t lines_drawn = 0, pieces = 0;

int16_t counting_draw(void) {
    ++pieces;
    const int32_t n = line_segment.recno;
    if (n >= 0 && n < int32_t(drawn.size()) && !drawn[size_t(n)]) {
        drawn[size_t(n)] = 1;
        ++lines_drawn;
    }
    return draw_map_segment();
}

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
    const double w = double(x.map_west_lon - x.map_east_lon) / 1e6 * x.miles_per_lon_deg;
    const double h = x.area_height_miles / aspect;
    set_view(0.5, 0.5, std::max(w, h) * 1.05);
}

int32_t tiger1_count(void) {
    const database_number was = d4choose(tiger1_db);
    const int32_t n = d4count();
    if (was >= 0) d4choose(was);
    return n;
}

// One repaint (repeated; the figures of the last, the best time).  cached:
// the cache is kept from the pass before, else dropped first.
void repaint(const char *label, bool cached) {
    double best = 1e300;
    uint32_t t1 = 0, t2 = 0;
    uint64_t bytes = 0, presents = 0;
    int16_t result = 0;
    for (int i = 0; i < repeats; ++i) {
        if (!cached) free_segment_cache();
        drawn.assign(size_t(tiger1_count() + 2), 0);
        lines_drawn = pieces = 0;
        const uint32_t a1 = plot_tiger1_records, a2 = plot_tiger2_records;
        const uint64_t b = pc_bytes_read, p = pc_presents;
        m4map_viewport();
        clearviewport();
        const auto t = clock_type::now();
        result = plot_map_layers(counting_draw, 1);
        best = std::min(best, ms_since(t));
        t1 = plot_tiger1_records - a1;
        t2 = plot_tiger2_records - a2;
        bytes = pc_bytes_read - b;
        presents = pc_presents - p;
    }
    int64_t band_records = 0;
    for (int l = 0; l <= 9; ++l)
        if (current_view.layer_flags[l] == 'Y')
            for (int b = map_extent.band_from; b <= map_extent.band_to; ++b) band_records += records_of[l][b & 255];
    std::printf("  %-34s %8.2f ms  result %2d  TIGER1 %7u  TIGER2 %7u  bytes %10llu  lines %6lld"
                "  pieces %7lld  bands' records %7lld  cache %9lld B  presents %llu\n",
                label, best, result, t1, t2, (unsigned long long)bytes, (long long)lines_drawn,
                (long long)pieces, (long long)band_records, (long long)segment_cache_bytes(),
                (unsigned long long)presents);
}

// A plain forward scan of a street file at its open's read-ahead.
void plain_scan(database_number db, const char *label, bool count_bands) {
    double best = 1e300;
    int32_t n = 0;
    uint64_t bytes = 0;
    for (int i = 0; i < repeats; ++i) {
        d4choose(db);
        const uint8_t *rec = d4buffer();
        const uint64_t b = pc_bytes_read;
        const auto t = clock_type::now();
        n = 0;
        for (int rc = d4first(); rc == 0; rc = d4step(1)) {
            ++n;
            if (count_bands && i == 0) {
                const int l = rec[T1_LAYER + 1] - '0';
                if (l >= 0 && l <= 9) ++records_of[l][rec[T1_BAND]];
            }
        }
        best = std::min(best, ms_since(t));
        bytes = pc_bytes_read - b;
    }
    std::printf("  %-34s %8.2f ms  records %7d  bytes %10llu\n", label, best, n, (unsigned long long)bytes);
}


// One plot pass of the current view (best of the repeats): from the files
// (cache dropped first) or from the cache the pass before left.
double timed_pass(bool cached) {
    double best = 1e300;
    for (int i = 0; i < repeats; ++i) {
        if (!cached) free_segment_cache();
        m4map_viewport();
        clearviewport();
        const auto t = clock_type::now();
        (void)plot_map_layers(draw_map_segment, 1);
        best = std::min(best, ms_since(t));
        if (i + 1 < repeats) free_label_table();
    }
    return best;
}

// Street labels and census blocks of one view beside the plain repaint of
// the same view: the pass with names from the files and from the cache,
// the labels placed, the label drawing alone, the table's peak heap; the
// census-block pass with its blocks filled and TGRBLK2.DBF records read.
void labels_and_blocks(const char *label) {
    names_on = blocks_on = false;
    const double plain_files = timed_pass(false);
    const double plain_cache = timed_pass(true);
    std::printf("  %-34s plain repaint: files %8.2f ms  cache %8.2f ms\n", label, plain_files,
                plain_cache);
    for (bool cached : {false, true}) {
        names_on = true;
        label_peak_bytes = 0;
        if (cached) (void)timed_pass(false), free_label_table();
        const double with_names = timed_pass(cached);
        const int32_t placed = label_count;
        double draw = 1e300;
        for (int i = 0; i < repeats; ++i) {
            const auto t = clock_type::now();
            draw_street_labels();
            draw = std::min(draw, ms_since(t));
        }
        free_label_table();
        std::printf("  %-34s names, %-5s: pass %8.2f ms (plain %8.2f)  labels placed %5d  "
                    "label drawing %7.2f ms  table peak %7lld B\n",
                    "", cached ? "cache" : "files", with_names, cached ? plain_cache : plain_files,
                    placed, draw, (long long)label_peak_bytes);
    }
    names_on = false;
    double fill = 1e300;
    for (int i = 0; i < repeats; ++i) {
        m4map_viewport();
        clearviewport();
        const auto t = clock_type::now();
        draw_census_blocks();
        fill = std::min(fill, ms_since(t));
    }
    std::printf("  %-34s census blocks: fill %8.2f ms (plain repaint %8.2f)  blocks filled %5d  "
                "TGRBLK2.DBF records read %7d\n",
                "", fill, plain_files, blocks_drawn, block_points_read);
    blocks_on = false;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc > 1) repeats = std::max(1, int(c4atol(argv[1], int(std::strlen(argv[1])))));
    pc_start();
    start_graphics();
    const database_number t = d4openfile("TGRPARMS.DBF");
    if (t < 0 || !read_map_extent()) {
        std::printf("no sound TGRPARMS.DBF here\n");
        return 1;
    }
    d4choose(t);
    (void)d4closefile();
    aspect = float(double(map_h) / double(map_w));

    std::printf("start-up (open_street_files: opens, index check, look-back read), best of %d:\n", repeats);
    for (bool measure : {false, true}) {
        double best = 1e300;
        uint64_t bytes = 0;
        for (int i = 0; i < repeats; ++i) {
            if (tiger1_db >= 0) close_street_files();
            plot_forget_run();
            plot_measure_look_back = measure;
            const uint64_t b = pc_bytes_read;
            const auto t0 = clock_type::now();
            open_street_files();
            best = std::min(best, ms_since(t0));
            bytes = pc_bytes_read - b;
        }
        int32_t widest = 0;
        for (int l = 0; l <= 9; ++l)
            for (int b = 0; b < 256; ++b) widest = std::max(widest, plot_look_back(l, b));
        std::printf("  %-34s %8.2f ms  bytes %10llu  widest look-back %d\n",
                    measure ? "with the look-back read" : "without the look-back read", best,
                    (unsigned long long)bytes, widest);
    }

    std::printf("plain library scans (d4step at the open's read-ahead):\n");
    plain_scan(tiger1_db, "TIGER1.DBF at -60", true);
    plain_scan(tiger2_db, "TIGER2.DBF at -5", false);

    std::printf("repaints (draw_map_segment, every layer shown), best of %d:\n", repeats);
    set_whole_view();
    repaint("whole area", false);
    repaint("whole area, cached", true);
    const double places[][2] = {{0.5, 0.5}, {0.25, 0.3}, {0.75, 0.25}, {0.3, 0.8}, {0.8, 0.75}};
    for (const auto &p : places) {
        char label[64];
        set_view(p[0], p[1], 5.0);
        std::snprintf(label, sizeof label, "5 miles at (%.2f, %.2f)", p[0], p[1]);
        repaint(label, false);
        set_view(p[0], p[1], 1.0);
        std::snprintf(label, sizeof label, "1 mile inside it, cached");
        repaint(label, true);
        std::snprintf(label, sizeof label, "1 mile at (%.2f, %.2f)", p[0], p[1]);
        repaint(label, false);
    }

    std::printf("street labels and census blocks, best of %d:\n", repeats);
    set_whole_view();
    labels_and_blocks("whole area");
    set_view(0.5, 0.5, 1.0);
    labels_and_blocks("1 mile at (0.50, 0.50)");

    free_segment_cache();
    close_street_files();
    (void)d4closefiles();
    closegraph();
    pc_exit(0);
}
