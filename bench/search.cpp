// search: the street search's lists on a map data set.
//
//   bench_search [LABEL]
//
// In the current directory (a copy of a map data set), under the script screen with the key
// script bench/search.sh writes (F10 twice): the street list of the code
// with most streets (seek, 19 rows, end seek) and the address list of the
// street with most address ranges, each timed with the records it fetched
// and the read-ahead block reads; beside each, a d4step scan of the whole
// file in record order counting the records whose key begins the same way.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "bench/bench_clock.h"
#include "datafile/d4base.h"
#include "datafile/d4cache.h"
#include "datafile/d4file.h"
#include "datafile/d4record.h"
#include "datafile/f4field.h"
#include "datafile/w4window.h"
#include "mapview/m4browse.h"
#include "platform/pcfile.h"
#include "platform/pcscreen.h"

namespace {

// The text of field `name` of the current record, by its width.
std::string field(const char *name) {
    const field_ref f = f4byname(name);
    const char *t = f >= 0 ? f4text(f) : nullptr;
    return t != nullptr ? std::string(t) : std::string();
}

// The value of `name` held by most records, and how many hold it.
std::string most_common(const char *file, const char *name, size_t width, long *count) {
    std::map<std::string, long> n;
    read_ahead_size = -10;
    if (d4openfile(file) < 0) return std::string();
    for (int rc = d4first(); rc == 0; rc = d4step(1)) ++n[field(name).substr(0, width)];
    (void)d4closefile();
    std::string best;
    *count = 0;
    for (const auto &[k, c] : n)
        if (c > *count) best = k, *count = c;
    return best;
}

void one_list(const char *what, const char *file, const char *index, const char *prefix, int fields,
              const char *key_field, size_t width) {
    const uint32_t rows0 = browse_rows_fetched, fills0 = read_ahead_fills;
    clock_type::time_point t = clock_type::now();
    const int32_t r = browse_records(file, index, "", prefix, fields, 0, 0);
    const double ms = ms_since(t);
    const uint32_t rows = browse_rows_fetched - rows0, fills = read_ahead_fills - fills0;
    (void)d4closefiles();
    std::printf("  %-26s %8.3f ms, %3u records fetched for rows, %3u block reads (record %d chosen)\n",
                what, ms, rows, fills, r);

    read_ahead_size = -10;
    const uint32_t f0 = read_ahead_fills;
    t = clock_type::now();
    long seen = 0, same = 0;
    if (d4openfile(file) >= 0) {
        for (int rc = d4first(); rc == 0; rc = d4step(1)) {
            ++seen;
            if (field(key_field).compare(0, width, prefix) == 0) ++same;
        }
        (void)d4closefile();
    }
    std::printf("  %-26s %8.3f ms, %ld records read, %ld with the key, %u block reads\n",
                "  d4step scan of the file", ms_since(t), seen, same, read_ahead_fills - f0);
}

}  // namespace

int main(int argc, char **argv) {
    const char *label = argc > 1 ? argv[1] : ".";
    pc_start();
    d4startup();
    w4erase(-1);
    long streets = 0, ranges = 0;
    const std::string code = most_common("TGSTREET.DBF", "SEG_CODE", 5, &streets);
    const std::string id = most_common("TGRADDR.DBF", "STREET_ID", 13, &ranges);
    std::printf("street search lists in %s\n", label);
    std::printf("  street list of code %s (%ld streets):\n", code.c_str(), streets);
    one_list("seek, 19 rows, end seek", "TGSTREET.DBF", "TGSTREET.NDX", code.c_str(), 0, "SEG_CODE", 5);
    std::printf("  address list of street %s (%ld ranges):\n", id.c_str(), ranges);
    one_list("seek, 19 rows, end seek", "TGRADDR.DBF", "TGRADDR.NDX", id.c_str(), 2, "STREET_ID", 13);
    (void)d4closefiles();
    std::fflush(stdout);
    pc_exit(0);
}
