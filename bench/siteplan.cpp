// The site-plan editor's page redraw on one folder (the current directory,
// a scratch copy of the sample: SITEPLAN.DBF is filled here): a page of 500
// objects of every kind, with 500 more on another page and 5,000 of other
// facilities, drawn by redraw_page (time, records fetched) beside a bare
// seek-and-step read of the same records in the same run; the heap in use
// before and after 100 redraws.  Run under the script screen
// (bench/siteplan.sh does).
//   bench_siteplan [repeats]
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "bench/bench_clock.h"
#include "datafile/c4date.h"
#include "datafile/d4file.h"
#include "datafile/d4record.h"
#include "datafile/f4field.h"
#include "datafile/i4index.h"
#include "mapview/m4drag.h"
#include "mapview/m4sitefile.h"
#include "mapview/m4siteplan.h"
#include "mapview/m4start.h"
#include "platform/pcgraph.h"
#include "platform/pcscreen.h"

namespace {

// One object record: kind k of six, spread over the page.
void fill_object(uint8_t *r, const char *facility, int16_t page, int n) {
    static const char kinds[6] = {'L', 'R', 'C', 'T', 'X', 'I'};
    std::memset(r, ' ', site_object::RECORD);
    std::memcpy(r + site_object::FACLROUTID, facility, 5);
    write_site_page(r, page);
    const char kind = kinds[n % 6];
    r[site_object::KIND] = uint8_t(kind);
    const int16_t x = int16_t(20 + (n * 37) % 560), y = int16_t(30 + (n * 53) % 380);
    const int16_t w = kind == 'X' || kind == 'I' ? 10 : 40;
    write_corners(r, site_corners{x, y, int16_t(x + w), int16_t(y + (kind == 'T' ? 8 : w))});
    if (kind == 'T') {
        std::memset(r + site_object::OBJ_TEXT, 0, 30);
        std::memcpy(r + site_object::OBJ_TEXT, "TANK 12", 7);
    }
    if (kind == 'X') {
        std::memcpy(r + site_object::CHEMID, "00001", 5);
        std::memcpy(r + site_object::STOR_CODES, "D14", 3);
        std::memcpy(r + site_object::OBJ_TEXT, "WAREHOUSE, NORTH WALL         ", 30);
    }
    if (kind == 'I') write_site_number(r + site_object::ICON_NO, 2, 4 + n % 13);
}

int fill_plan(void) {
    const database_number db = d4openfile("SITEPLAN.DBF");
    if (db < 0) return -1;
    (void)d4choose(db);
    if (i4openfile("SIT_I1.NDX") < 0) return -1;
    static const char *others[4] = {"00002", "00003", "00004", "00005"};
    for (int n = 0; n < 6000; ++n) {
        if (n < 500) fill_object(d4buffer(), "00001", 1, n);
        else if (n < 1000) fill_object(d4buffer(), "00001", 2, n);
        else fill_object(d4buffer(), others[n % 4], int16_t(1 + n % 3), n);
        if (d4save(0) < 0) return -1;
    }
    (void)d4closefile();
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    int repeats = 5;
    if (argc > 1) repeats = std::max(1, int(c4atoi(argv[1], int(std::strlen(argv[1])))));
    pc_start();
    m4register_hooks();
    start_graphics();
    if (fill_plan() != 0) {
        std::printf("cannot fill SITEPLAN.DBF\n");
        return 1;
    }
    load_site_icons();
    if (open_site_files() != 0) {
        std::printf("cannot open the editor's files\n");
        return 1;
    }
    std::memcpy(facility_id, "00001", 6);
    std::printf("locations listed: %d\n", build_location_list());
    site_page = 1;
    std::memcpy(site_page_text, "01", 3);

    double best = 1e300;
    uint32_t fetched = 0;
    for (int i = 0; i < repeats; ++i) {
        const uint32_t before = site_records_fetched;
        const auto t = clock_type::now();
        redraw_page();
        best = std::min(best, ms_since(t));
        fetched = site_records_fetched - before;
    }
    std::printf("redraw of page 01 (500 objects of 6,000): %8.3f ms, %u records fetched\n", best,
                unsigned(fetched));

    // The same records read bare: seek the page's key, step while it holds.
    (void)d4choose(d4named("SITEPLAN.DBF"));
    double bare = 1e300;
    int read = 0;
    for (int i = 0; i < repeats; ++i) {
        read = 0;
        const auto t = clock_type::now();
        if (d4seek("0000101") == seek_exact) {
            do {
                ++read;
            } while (d4step(1) == 0 && std::memcmp(d4buffer() + 1, "0000101", 7) == 0);
        }
        bare = std::min(bare, ms_since(t));
    }
    std::printf("bare seek-and-step of the same page:         %8.3f ms, %d records\n", bare, read);

    redraw_page();
    const size_t heap_before = mallinfo2().uordblks;
    const auto t = clock_type::now();
    for (int i = 0; i < 100; ++i) redraw_page();
    const double hundred = ms_since(t);
    const size_t heap_after = mallinfo2().uordblks;
    std::printf("100 redraws: %8.1f ms, heap in use %+lld bytes\n", hundred,
                static_cast<long long>(heap_after) - static_cast<long long>(heap_before));
    close_site_files();
    free_site_icons();
    leave_graphics();
    return 0;
}
