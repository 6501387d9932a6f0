// Fuzz target of the reference-view reader: any bytes are written as view
// 01 (RFVIEW01.PIC), the views are counted, view 01 is shown in the inset
// and applied, and the view it leaves is computed again.  A view that is
// taken must be one the map can draw (a width of at least 0.05 mile, finite
// steps); the file is only read.
//
//   m4refview_fuzz -max_total_time=20 -rss_limit_mb=2048 -timeout=10 \
//       "$(mktemp -d)" "$PWD/tests/fuzz/m4refview_corpus"
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "datafile/d4file.h"
#include "mapview/m4refview.h"
#include "mapview/m4state.h"
#include "mapview/m4view.h"
#include "tests/fuzz/fuzz_common.h"
#include "tests/mapview/m4fixture.h"

namespace {

map_view entry_view;

void CloseAll() { (void)d4closefiles(); }

bool Drawable(const map_view &v) {
    return std::isfinite(v.width_miles) && v.width_miles >= 0.05f && std::isfinite(v.lon_per_px) &&
           std::isfinite(v.lat_per_px) && v.lon_per_px != 0.0f && v.lat_per_px != 0.0f;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::Setup("m4refview_fuzz", CloseAll);
    m4fixture_view();
    entry_view = current_view;
    set_view_path((fuzz::Dir() / "TGRPARMS.DBF").string());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 65536) return 0;
    current_view = entry_view;
    previous_view = entry_view;
    shown_view = entry_view;
    fuzz::WriteFile("RFVIEW01.PIC", data, size);

    fuzz::StockKeys();
    count_reference_views();
    const bool sound = reference_view_sound(data, int64_t(size), nullptr);
    if (shown_view_read != sound) std::abort();   // start-up and the check disagree

    current_no = 1;
    fuzz::StockKeys();
    show_reference_view(0);
    show_reference_view(1);
    apply_reference_view();
    if (!Drawable(current_view)) std::abort();     // a damaged view was taken
    compute_view();
    if (!Drawable(current_view)) std::abort();

    if (!fuzz::Unchanged("RFVIEW01.PIC", data, size)) std::abort();   // only read
    return 0;
}
