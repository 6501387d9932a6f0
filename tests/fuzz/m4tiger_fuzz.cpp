// Fuzz target of the plot pass's reading of the street files.  The area is
// the synthetic one of tigerconv (m4tiger_base: TGRPARMS.DBF, TIGER1.DBF
// and the TIGER1.NDX built for it).  An input is
//   int16 L (little-endian), L bytes laid over TIGER1.DBF's records from
//   the first one on (its header stays sound, so its index still opens),
//   then the whole of TIGER2.DBF;
// so the fuzzer reaches both the line records the index leads to and the
// shape points they name.  TIGER2.DBF is opened first as the program's
// check would (a file that cannot be opened, or whose records are too
// short, is the program's fatal message, never a plot); then the street
// files are opened, and the map is plotted with the map's own segment
// routine in a small view at the area's centre and in the whole area, the
// second pass of each from the segment cache.  The pass writes nothing.
//
//   m4tiger_fuzz -max_total_time=20 -rss_limit_mb=2048 -timeout=10 \
//       "$(mktemp -d)" "$PWD/tests/fuzz/m4tiger_corpus"
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "datafile/d4base.h"
#include "datafile/d4file.h"
#include "mapview/m4lines.h"
#include "mapview/m4plot.h"
#include "mapview/m4state.h"
#include "mapview/m4view.h"
#include "tests/fuzz/fuzz_common.h"
#include "tests/mapview/m4fixture.h"

namespace {

std::string tiger1;          // the sound TIGER1.DBF
size_t tiger1_header = 0;    // its header's length: records follow

void CloseAll() {
    free_segment_cache();
    close_street_files();
    (void)d4closefiles();
}

void SetView(float miles) {
    const map_extent_rec &x = map_extent;
    current_view.centre_lat = int32_t((int64_t(x.south_lat) + x.north_lat) / 2);
    current_view.centre_lon = int32_t((int64_t(x.map_east_lon) + x.map_west_lon) / 2);
    current_view.width_miles = miles;
    std::memcpy(current_view.layer_flags, "YYYYYYYYYY", 10);
    compute_view();
    previous_view = current_view;
}

void Plot() {
    fuzz::StockKeys();
    const int16_t first = plot_map_layers(draw_map_segment, 1);
    if (first != 10 && first != 12 && first != 0) std::abort();
    fuzz::StockKeys();
    const int16_t second = plot_map_layers(draw_map_segment, 0);
    if (second != 10 && second != 12 && second != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::Setup("m4tiger_fuzz", CloseAll);
    fuzz::CopySample("tests/fuzz/m4tiger_base/TGRPARMS.DBF", "TGRPARMS.DBF");
    fuzz::CopySample("tests/fuzz/m4tiger_base/TIGER1.DBF", "TIGER1.DBF");
    fuzz::CopySample("tests/fuzz/m4tiger_base/TIGER1.NDX", "TIGER1.NDX");
    tiger1 = fuzz::ReadFile("TIGER1.DBF");
    if (tiger1.size() < 32) std::abort();
    tiger1_header = size_t(uint8_t(tiger1[8])) | size_t(uint8_t(tiger1[9])) << 8;
    if (tiger1_header >= tiger1.size()) std::abort();

    m4fixture_view();
    fuzz::StockKeys();
    const database_number t = d4openfile("TGRPARMS.DBF");
    if (t < 0) std::abort();
    if (!read_map_extent()) std::abort();
    (void)d4choose(t);
    (void)d4closefile();
    aspect = float(double(map_h) / double(map_w));
    inset_mode = names_on = blocks_on = false;
    highlight_name[0] = '\0';
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2 || size > 65536) return 0;
    size_t patch = size_t(data[0]) | size_t(data[1]) << 8;
    patch = std::min({patch, size - 2, tiger1.size() - tiger1_header});
    std::string t1 = tiger1;
    t1.replace(tiger1_header, patch, reinterpret_cast<const char *>(data + 2), patch);
    fuzz::WriteFile("TIGER1.DBF", reinterpret_cast<const uint8_t *>(t1.data()), t1.size());
    const uint8_t *t2 = data + 2 + patch;
    const size_t t2_size = size - 2 - patch;
    fuzz::WriteFile("TIGER2.DBF", t2, t2_size);

    // The program's own check of TIGER2.DBF, without its fatal ending.
    fuzz::StockKeys();
    const database_number db = d4openfile("TIGER2.DBF");
    if (db < 0) {
        if (!fuzz::Reported()) std::abort();
        return 0;
    }
    (void)d4choose(db);
    const database_entry *e = d4entry();
    const bool usable = e != nullptr && e->record_length >= T2_RECORD_MIN;
    (void)d4closefile();
    if (!usable) return 0;
    const std::string opened_t2 = fuzz::ReadFile("TIGER2.DBF");

    plot_forget_run();
    free_segment_cache();
    fuzz::StockKeys();
    open_street_files();
    SetView(0.5f);
    Plot();
    SetView(40.0f);
    Plot();
    free_segment_cache();
    close_street_files();

    // The plot pass only reads (the open's own length repair of a torn
    // append is the data-file library's and came before).
    if (fuzz::ReadFile("TIGER2.DBF") != opened_t2) std::abort();
    if (fuzz::ReadFile("TIGER1.DBF") != t1) std::abort();
    return 0;
}
