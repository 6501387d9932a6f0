// Fuzz target of the site plan's icon file: any bytes are written as
// ICONS.PIC, loaded, and every icon drawn in XOR on the screen, inside it
// and across its edges.  Every image kept must fit the bytes read for it;
// the file is only read.
//
//   m4icons_fuzz -max_total_time=20 -rss_limit_mb=2048 -timeout=10 \
//       "$(mktemp -d)" "$PWD/tests/fuzz/m4icons_corpus"
#include <cstdint>
#include <cstdlib>

#include "datafile/d4file.h"
#include "mapview/m4sitefile.h"
#include "platform/pcgraph.h"
#include "tests/fuzz/fuzz_common.h"
#include "tests/mapview/m4fixture.h"

namespace {

void CloseAll() {
    free_site_icons();
    (void)d4closefiles();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::Setup("m4icons_fuzz", CloseAll);
    m4fixture_view();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 65536) return 0;
    fuzz::WriteFile("ICONS.PIC", data, size);
    fuzz::StockKeys();
    load_site_icons();

    setviewport(0, 0, getmaxx(), getmaxy(), 1);
    const int32_t spots[][2] = {{100, 100}, {-5, -5}, {getmaxx() - 3, getmaxy() - 3}, {0, getmaxy()}};
    for (int32_t k = -1; k <= SITE_ICONS; ++k) {
        const uint8_t *image = site_icon(k);
        if ((k < 0 || k >= SITE_ICONS) && image != nullptr) std::abort();
        for (const auto &at : spots) draw_site_icon(k, at[0], at[1]);
    }
    free_site_icons();
    for (int32_t k = 0; k < SITE_ICONS; ++k)
        if (site_icon(k) != nullptr) std::abort();        // freed, yet kept

    if (!fuzz::Unchanged("ICONS.PIC", data, size)) std::abort();   // only read
    return 0;
}
