// Fuzz target of the layer colours' file: any bytes are written as
// COLORS.DAT and read; every layer must get a colour the adapter has, and
// the file is only read.
//
//   m4colours_fuzz -max_total_time=20 -rss_limit_mb=2048 -timeout=10 \
//       "$(mktemp -d)" "$PWD/tests/fuzz/m4colours_corpus"
#include <cstdint>
#include <cstdlib>

#include "datafile/d4file.h"
#include "mapview/m4layers.h"
#include "mapview/m4state.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

void CloseAll() { (void)d4closefiles(); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::Setup("m4colours_fuzz", CloseAll);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 4096) return 0;
    fuzz::WriteFile("COLORS.DAT", data, size);
    fuzz::StockKeys();
    load_layer_colours();
    for (int i = 0; i < 10; ++i)
        if (layer_colors[i] < 0 || layer_colors[i] > 15) std::abort();
    if (!fuzz::Unchanged("COLORS.DAT", data, size)) std::abort();   // only read
    return 0;
}
