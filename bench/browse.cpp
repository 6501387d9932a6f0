// browse: the record browser paging through a large data file.
//
//   bench_browse FILE [--records R]
//
// builds FILE (R records, 100,000 by default, of a name, a number, a place
// and a date) when it is missing; then, under the script screen with the
// key script bench/browse.sh writes, runs two browses of it: PgDn from the
// first page to the last, and as many in-place repaints of the first page
// (Ctrl-PgUp), each ended by F10.  For each: the time per page, the rows
// drawn per page and the read-ahead block reads per page; beside them a
// plain library pass over the same records (x4first, x4step).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "datafile/c4date.h"
#include "datafile/d4base.h"
#include "datafile/d4cache.h"
#include "datafile/d4file.h"
#include "datafile/d4record.h"
#include "datafile/w4window.h"
#include "datafile/x4filter.h"
#include "mapview/m4browse.h"
#include "platform/pcfile.h"
#include "platform/pcscreen.h"

namespace {

int32_t records = 100000;

struct field_spec {
    const char *name;
    char type;
    int length;
};
const field_spec fields[] = {{"NAME", 'C', 20}, {"NUM", 'N', 8}, {"PLACE", 'C', 20}, {"WHEN", 'D', 8}};
constexpr int record_length = 1 + 20 + 8 + 20 + 8;

bool build(const char *name) {
    if (pc_exists(name)) return true;
    const int h = pc_create(name);
    if (h < 0) return false;
    std::vector<uint8_t> header(32 + 4 * 32 + 1, 0);
    header[0] = 3;
    header[1] = 90;
    header[2] = 1;
    header[3] = 1;
    D3PUT32(&header[4], records);
    header[8] = static_cast<uint8_t>(header.size());
    header[9] = static_cast<uint8_t>(header.size() >> 8);
    header[10] = record_length;
    for (int k = 0; k < 4; ++k) {
        uint8_t *d = &header[32 + 32 * static_cast<size_t>(k)];
        std::memcpy(d, fields[k].name, std::strlen(fields[k].name));
        d[11] = static_cast<uint8_t>(fields[k].type);
        d[16] = static_cast<uint8_t>(fields[k].length);
    }
    header.back() = 0x0D;
    if (pc_write(h, header.data(), static_cast<uint32_t>(header.size())) !=
        static_cast<int32_t>(header.size()))
        return false;
    std::vector<uint8_t> chunk;
    for (int32_t r = 1; r <= records; ++r) {
        char rec[128];
        std::snprintf(rec, sizeof rec, " %-20s%8d%-20s%04d%02d%02d", ("NAME " + std::to_string(r)).c_str(),
                      r % 100000000, "PLACE", 1990 + r % 30, 1 + r % 12, 1 + r % 28);
        chunk.insert(chunk.end(), rec, rec + record_length);
        if (chunk.size() >= 10000 * record_length || r == records) {
            if (pc_write(h, chunk.data(), static_cast<uint32_t>(chunk.size())) !=
                static_cast<int32_t>(chunk.size()))
                return false;
            chunk.clear();
        }
    }
    const uint8_t end = 0x1A;
    (void)pc_write(h, &end, 1);
    return pc_close(h) == 0;
}

void one_browse(const char *file, const char *label, int32_t pages) {
    const uint32_t rows0 = browse_rows_fetched, fills0 = read_ahead_fills;
    const clock_type::time_point t = clock_type::now();
    const int32_t r = browse_records(file, "", "", "", 0, 0, 0);
    const double ms = ms_since(t);
    const double rows = double(browse_rows_fetched - rows0) / pages;
    const double fills = double(read_ahead_fills - fills0) / pages;
    std::printf("  %-34s %8.3f ms a page, %5.1f rows drawn a page, %5.2f block reads a page"
                " (%d pages, %.0f ms, record %d chosen)\n",
                label, ms / pages, rows, fills, pages, ms, r);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_browse FILE [--records R]\n");
        return 2;
    }
    const char *file = argv[1];
    for (int i = 2; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--records") == 0)
            records = c4atol(argv[i + 1], static_cast<int>(std::strlen(argv[i + 1])));
    if (!build(file)) {
        std::fprintf(stderr, "bench_browse: cannot build %s\n", file);
        return 1;
    }
    pc_start();
    d4startup();
    w4erase(-1);
    // PgDn from the first page shows the last page after this many keys.
    const int32_t pages = (records + 18) / 19 - 1;
    std::printf("record browser, %d records of %d bytes, %d PgDn from the first page to the last\n",
                records, record_length, pages);
    one_browse(file, "PgDn, first page to last", pages);
    one_browse(file, "first page repainted (Ctrl-PgUp)", pages);

    // The plain pass: the same records read through the library's filtered
    // moves at the browser's read-ahead, no screen.
    read_ahead_size = -10;
    const database_number db = d4openfile(file);
    const uint32_t fills0 = read_ahead_fills;
    const clock_type::time_point t = clock_type::now();
    int64_t seen = 0;
    if (db >= 0 && x4first() == 0) {
        do ++seen;
        while (x4step(1) == 0);
    }
    const double ms = ms_since(t);
    std::printf("  %-34s %8.3f ms a page of 19, %lld records, %.2f block reads a page\n",
                "plain pass (x4first, x4step)", ms * 19.0 / double(seen > 0 ? seen : 1),
                static_cast<long long>(seen), double(read_ahead_fills - fills0) * 19.0 / double(seen > 0 ? seen : 1));
    (void)d4closefiles();
    std::fflush(stdout);
    pc_exit(0);
}
