// Fuzz target of the printer table reader: any bytes are written as the
// printer table, the printer named by the first record's number (1 for an
// input too short to name one) is loaded, and a small area of a 16-colour
// screen is dumped to a scratch file with it, the options taken from the
// input's length.  A printer that fails to load must say why (dump_error);
// a loaded one must keep every sequence inside its entry.
//
//   p4_fuzz -max_total_time=20 -rss_limit_mb=2048 -timeout=10 \
//       "$(mktemp -d)" "$PWD/tests/fuzz/p4_corpus"
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/pcvideo.h"
#include "screendump/p4dump.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

// A small picture in adapter memory: colour bands crossed by a diagonal,
// so that every plane and the dithering have dots to place.
void DrawScreen() {
    for (int p = 0; p < 4; ++p) std::memset(pc_plane(p), 0, 65536);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 64; ++x) {
            const int colour = x == y ? 15 : (x / 4 + y / 8) & 15;
            const int off = y * 80 + x / 8;
            const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
            for (int p = 0; p < 4; ++p)
                if (colour & (1 << p)) pc_plane(p)[off] |= bit;
        }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::Setup("p4_fuzz", nullptr);
    dump_install_bands();
    static const uint8_t solid[16] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    dump_set_solid_colours(solid);
    DrawScreen();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 16384) return 0;
    fuzz::WriteFile("PRX_TBL.BIN", data, size);
    dump_set_table_file("PRX_TBL.BIN");
    const int16_t number =
        size >= 28 ? static_cast<int16_t>(data[26] | (data[27] << 8)) : int16_t(1);
    if (dump_load_printer(number, "DUMP.OUT") != 1) {
        if (dump_error == 0) std::abort();   // a failure is always said
        return 0;
    }
    const dump_printer_state &p = dump_printer;
    for (int k = 0; k < P4_SEQUENCES; ++k)
        if (p.seq_start[k] > p.seq_end[k] || p.seq_end[k] >= p.entry.size() ||
            p.entry[p.seq_end[k]] != 0xFF)
            std::abort();

    const auto bit = [size](int b) { return static_cast<int16_t>((size >> b) & 1); };
    dump_set_options(bit(0), bit(1), bit(2), bit(3), bit(4), bit(5));
    if (dump_set_video_mode(18) != 1) std::abort();
    dump_layout layout;
    (void)dump_region(dump_corner{0, 0}, dump_corner{31, 23}, layout);
    return 0;
}
