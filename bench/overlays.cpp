// The overlay pass (F5) on one map folder (the current directory, with the
// suite's overlay files): the pass over the whole area and over a 5-mile
// view, each beside the plain repaint of the same view, with the pass's
// time, criteria evaluations per second, records fetched per overlay drawn
// and bytes read.  With "gen N" the folder's overlay files are first
// replaced by N generated overlays (half linked to FACILITY.DBF records,
// half free-standing, one in a hundred a three-point line) and three
// criteria lines for FACILITY.DBF and for the free-standing overlays.
// Peak memory is measured around the process (bench/overlays.sh).
//   bench_overlays [sample | gen N] [repeats]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/bench_clock.h"
#include "datafile/c4date.h"
#include "datafile/d4file.h"
#include "datafile/d4pack.h"
#include "datafile/d4record.h"
#include "datafile/f4field.h"
#include "datafile/i4build.h"
#include "datafile/i4index.h"
#include "mapview/m4criteria.h"
#include "mapview/m4lines.h"
#include "mapview/m4objects.h"
#include "mapview/m4overlay.h"
#include "mapview/m4plot.h"
#include "mapview/m4start.h"
#include "mapview/m4state.h"
#include "mapview/m4view.h"
#include "platform/pcfile.h"
#include "platform/pcgraph.h"
#include "platform/pcscreen.h"

namespace {

int repeats = 3;

// A small deterministic generator (the figures repeat from run to run).
uint32_t seed = 12345;
// Each step keeps the state modulo 2^32 by unsigned wrap-around. The low eight bits, which repeat
// soonest in such a generator, are dropped, so a result lies in 0 to 0xFFFFFF, the same figure
// generate() divides by.
uint32_t next_random(void) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) & 0xFFFFFF;
}

// fx runs from the east edge (0) to the west edge (1), fy from the south edge (0) to the north
// edge (1). The centre, width and layer flags must be in place before compute_view(), and
// previous_view is copied after it so that both views hold the computed state.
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
    // Dividing by aspect (map height over map width) turns the area's height into the view width
    // needed to show it. An area 20 miles wide and 18 high at aspect 0.75 needs 24 miles, which
    // beats 20, and the 5 per cent margin makes it 25.2. aspect must therefore be set before this
    // is called.
    const double h = x.area_height_miles / aspect;
    set_view(0.5, 0.5, std::max(w, h) * 1.05);
}

// Removes every record of the named file (by PATH search) and leaves it
// open and selected without indexes; its number.
database_number emptied(const char *name) {
    const database_number db = m4open_on_path(name, 0, nullptr);
    if (db < 0) return -1;
    (void)d4choose(db);
    (void)d4remove_range(1, d4count());
    return db;
}

// Rebuilds one index after the bulk load: emptied() opens the files without indexes, so the
// appended records are not in them yet. An index that is not found on the path, or does not open,
// is passed over silently.
void reindex(database_number db, const char *index) {
    std::string found;
    if (!pc_path_search(index, found)) return;
    (void)d4choose(db);
    const index_number i = i4openfile(found.c_str());
    if (i >= 0) (void)i4reindex(i);
}

void write_criteria(const char *name, const char *const lines[3]) {
    // The 861 bytes are a 14-byte head and seven slots of 121 bytes. Three are filled here, with
    // texts at offsets 14, 135 and 256 and the numbers 2, 3 and 4 in the head. The zero fill also
    // ends each text, as the copy below brings no terminator, so a text must stay under 121
    // characters.
    uint8_t b[861] = {};
    for (int n = 0; n < 3; ++n) {
        D3PUT16(b + 2 * n, 2 + n);
        std::memcpy(b + 14 + 121 * n, lines[n], std::strlen(lines[n]));
    }
    const int h = pc_create(name);
    if (h < 0) return;
    (void)pc_write(h, b, sizeof b);
    (void)pc_close(h);
}

// N generated overlays in place of the folder's.
void generate(int32_t n) {
    const map_extent_rec &x = map_extent;
    const database_number ovr = emptied("OVERLAYS.DBF");
    const database_number pts = emptied("OVERLAY2.DBF");
    const database_number fac = emptied("FACILITY.DBF");
    if (ovr < 0 || pts < 0 || fac < 0) {
        std::printf("the folder lacks the overlay files\n");
        return;
    }
    int32_t facilities = 0, point_no = 0;
    for (int32_t k = 1; k <= n; ++k) {
        overlay_fields o{};
        // Odd k are linked and even k free-standing. Multiples of 100 are even, so a line is never
        // linked: k = 1 is a facility, 2 a fire station, 100 a route.
        const bool linked = (k % 2) == 1;
        const bool line = (k % 100) == 0;
        // The product is taken in 64 bits because a 24-bit draw times a span in millionths of a
        // degree overflows 32. A draw of 0 gives the east edge and 0xFFFFFF the west edge.
        const int32_t lon = int32_t(x.map_east_lon + int64_t(next_random()) * (x.map_west_lon - x.map_east_lon) / 0xFFFFFF);
        const int32_t lat = int32_t(x.south_lat + int64_t(next_random()) * (x.north_lat - x.south_lat) / 0xFFFFFF);
        std::snprintf(o.objname, sizeof o.objname, "%-25s", line ? "HAZMAT ROUTES" : (linked ? "FACILITIES" : "FIRE STATIONS"));
        format_overlay_number(k, o.ovrnumber);
        std::snprintf(o.objtype, sizeof o.objtype, "%-7s", line ? "LINES" : "POINT");
        if (line) format_shape_position(lon, lat, o.lon, o.lat);
        else format_point_position(lon, lat, o.lon, o.lat);
        std::snprintf(o.label, sizeof o.label, "OVERLAY %d", k);
        std::strcpy(o.free_stand, (linked && !line) ? "0" : "1");
        format_count(line ? 3 : 1, o.num_points);
        (void)d4choose(ovr);
        (void)d4fetch(0);
        overlay_put(o);
        (void)d4save(0);
        if (line) {
            (void)d4choose(pts);
            for (int s = 1; s <= 3; ++s) {
                (void)d4fetch(0);
                // The three points make a shallow V: latitude is raised by 15000 at points 1 and 3
                // and not at point 2, while longitude grows by 20000 a point.
                overlay2_put(o.ovrnumber, s, lon + 20000 * s, lat + 15000 * (s & 1));
                (void)d4save(0);
                ++point_no;
            }
        } else if (linked) {
            (void)d4choose(fac);
            (void)d4fetch(0);
            char id[6], name[31];
            // The modulo keeps the number within five digits, while facilities itself goes on
            // counting in full for the summary line.
            c4ltoa(++facilities % 100000, id, -5);
            id[5] = '\0';
            std::snprintf(name, sizeof name, "%c FACILITY %d", char('A' + k % 26), k);
            (void)f4put(f4byname("FACLROUTID"), id);
            (void)f4put(f4byname("FACL_NAME"), name);
            (void)f4put(f4byname("FACL_CITY"), (k % 3) ? "FLOYD" : "WILLIS");
            (void)map_id_put(o.ovrnumber);
            (void)d4save(0);
        }
    }
    // Done once, after the last append, and before the files are closed, since the database
    // numbers are needed here.
    reindex(ovr, "OVERLAYS.NDX");
    reindex(pts, "OVERLAY2.NDX");
    (void)d4closefiles();
    const char *fac_lines[3] = {"SUBSTR(FACL_NAME,1,1) = \"A\"", "FACL_CITY = \"WILLIS\"",
                                "VAL(FACLROUTID) > 0"};
    // The label's ninth character is the first digit of k, since "OVERLAY " takes eight: 7 and 72
    // match, 172 does not.
    const char *free_lines[3] = {"OBJNAME = \"SCHOOLS\"", "SUBSTR(OVRLABEL,9,1) = \"7\"",
                                 "FREE_STAND = \"1\""};
    write_criteria("FACILITY.DAT", fac_lines);
    write_criteria("OVERLAYS.DAT", free_lines);
    std::printf("generated %d overlays (%d facility records, %d line points)\n", n, facilities, point_no);
}

// Times a plain repaint and then the overlay pass on top of it, repeats times over. The two times
// are each the best of their own rounds; the counts, bytes and deferred words are those of the
// last round.
void pass(const char *label) {
    double plain = 1e300, best = 1e300;
    overlay_pass_counts c{};
    uint64_t bytes = 0, words = 0;
    for (int i = 0; i < repeats; ++i) {
        // Without this, rounds after the first could repaint from memory and the plain time would
        // no longer include reading the files.
        free_segment_cache();
        m4map_viewport();
        clearviewport();
        auto t = clock_type::now();
        (void)plot_map_layers(draw_map_segment, 1);
        plain = std::min(plain, ms_since(t));
        // Cleared each round, so the counts describe one pass and not the sum of the repeats.
        overlay_counts = {};
        const uint64_t b = pc_bytes_read;
        t = clock_type::now();
        plot_overlays();
        // Read between the two calls, so it shows what plot_overlays() left waiting for
        // draw_deferred_lines(). Both calls are inside the timed stretch.
        words = uint64_t(deferred_used());
        draw_deferred_lines();
        best = std::min(best, ms_since(t));
        bytes = pc_bytes_read - b;
        c = overlay_counts;
    }
    // The fetch total takes in data records, overlay seeks, overlay records and line points.
    const int64_t fetched = c.data_records + c.overlay_seeks + c.overlay_records + c.point_records;
    std::printf("  %-22s plain repaint %9.2f ms  F5 pass %9.2f ms  drawn %7lld  criteria %8lld"
                " (%10.0f /s)  records %8lld (%.2f per overlay)  bytes %10llu  deferred words %llu\n",
                label, plain, best, (long long)c.overlays_drawn, (long long)c.criteria_calls,
                best > 0 ? c.criteria_calls / (best / 1000.0) : 0.0, (long long)fetched,
                c.overlays_drawn ? double(fetched) / double(c.overlays_drawn) : 0.0,
                (unsigned long long)bytes, (unsigned long long)words);
}

}  // namespace

int main(int argc, char **argv) {
    int32_t generated = 0;
    int arg = 1;
    // "gen" counts only with a number after it: "gen 5000 5" sets generated to 5000, moves arg to
    // 3 and leaves 5 as the repeats.
    if (argc > arg && std::strcmp(argv[arg], "gen") == 0 && argc > arg + 1) {
        generated = c4atol(argv[arg + 1], int(std::strlen(argv[arg + 1])));
        arg += 2;
    } else if (argc > arg && std::strcmp(argv[arg], "sample") == 0) {
        ++arg;
    }
    // At least one round is needed, or the best times would stay at their 1e300 start.
    if (argc > arg) repeats = std::max(1, int(c4atol(argv[arg], int(std::strlen(argv[arg])))));
    pc_start();
    start_graphics();
    const database_number t = d4openfile("TGRPARMS.DBF");
    if (t < 0 || !read_map_extent()) {
        std::printf("no sound TGRPARMS.DBF here\n");
        return 1;
    }
    // d4closefile() takes no file number, so the file is selected first.
    d4choose(t);
    (void)d4closefile();
    aspect = float(double(map_h) / double(map_w));
    // Must come before the files below are opened, because generate() ends by closing every data
    // file.
    if (generated > 0) generate(generated);

    if (m4open_on_path("OBJECTS.DBF", -10, nullptr) < 0) {
        std::printf("no OBJECTS.DBF here\n");
        return 1;
    }
    (void)overlay_objects("LOAD");
    overlays_db = m4open_on_path("OVERLAYS.DBF", 0, nullptr);
    if (overlays_db < 0) {
        std::printf("no OVERLAYS.DBF here\n");
        return 1;
    }
    (void)d4choose(overlays_db);
    // d4count() answers for the selected file, hence the selection of the overlays just before.
    std::printf("%d objects, %d overlay records, best of %d:\n", object_count(), d4count(), repeats);
    open_street_files();
    overlays_on = true;
    set_whole_view();
    pass("whole area");
    set_view(0.5, 0.5, 5.0);
    pass("5 miles at the centre");
    free_segment_cache();
    close_street_files();
    (void)d4closefiles();
    free_object_tables();
    closegraph();
    pc_exit(0);
}
