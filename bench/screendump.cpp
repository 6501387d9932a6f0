// Screen dump of a 640 x 480 planar screen at mapview's layout (7.5 inches
// wide, height by the 4:3 shape): raster printers at 75, 300 and 600 dpi and
// a 24-pin column printer at 180 dpi.  Prints time, adapter reads, write
// calls and bytes for each; the output goes to /dev/null.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/pcvideo.h"
#include "screendump/p4dump.h"

namespace {
// One printer for the generated table. band is 1 for the raster printers and 24 for the 24-pin
// one, and res is in dots per inch. The place of a string in seq matters, so unused ones are left
// empty, not omitted.
struct printer {
    int16_t number;
    const char *name;
    uint8_t band;
    int16_t res;
    const char *seq[9];
};

// Appends one record: a 44-byte header, then the nine strings, each ended by 0xFF. An empty string
// still adds its 0xFF, which keeps the later ones in their places.
void add_record(std::vector<uint8_t> &file, const printer &p) {
    std::vector<uint8_t> entry;
    for (const char *s : p.seq) {
        entry.insert(entry.end(), s, s + std::strlen(s));
        entry.push_back(0xFF);
    }
    std::vector<uint8_t> h(44, 0);
    h[26] = uint8_t(p.number);
    // The length, low byte first, includes the 0xFF ends; 300 would be stored as 2C 01 hex.
    h[28] = uint8_t(entry.size());
    h[29] = uint8_t(entry.size() >> 8);
    // These fill the header's last twelve bytes, 32 to 43. The resolution goes in twice, low byte
    // first: 600 is 58 02 hex.
    const uint8_t params[12] = {2, 0, 0, 0, 0, 0, 8, p.band,
                                uint8_t(p.res), uint8_t(p.res >> 8), uint8_t(p.res), uint8_t(p.res >> 8)};
    std::memcpy(h.data() + 32, params, 12);
    file.insert(file.end(), h.begin(), h.end());
    file.insert(file.end(), entry.begin(), entry.end());
}
}  // namespace

int main() {
    // The literals are split after \x1b where a hex digit follows, as in "\x1b" "E"; joined, the
    // compiler would read the E as part of the escape.
    const printer printers[] = {
        {1, "raster 75 dpi", 1, 75, {"\x1b" "E\x1b*t<R>R", "\x1b" "E", "\x1b*rA", "\x1b*rB", "\x1b*b<W>W", "", "", "300:\x1b*p<X>X", ""}},
        {2, "raster 300 dpi", 1, 300, {"\x1b" "E\x1b*t<R>R", "\x1b" "E", "\x1b*rA", "\x1b*rB", "\x1b*b<W>W", "", "", "300:\x1b*p<X>X", ""}},
        {3, "raster 600 dpi", 1, 600, {"\x1b" "E\x1b*t<R>R", "\x1b" "E", "\x1b*rA", "\x1b*rB", "\x1b*b<W>W", "", "", "600:\x1b*p<X>X", ""}},
        {4, "24-pin 180 dpi", 24, 180, {"\x1b@\x1b" "3\x18", "\x1b@", "", "\x1b" "2", "\x1b*\x27<CL>", "\r\n", "", "10:\x1bl<XC>", ""}},
    };
    std::vector<uint8_t> file;
    for (const printer &p : printers) add_record(file, p);
    const std::string table = (std::filesystem::temp_directory_path() / "bench_prx_tbl.bin").string();
    {
        // The inner block closes the stream, so the whole table is written out before the library
        // is pointed at it.
        std::ofstream o(table, std::ios::binary | std::ios::trunc);
        o.write(reinterpret_cast<const char *>(file.data()), std::streamsize(file.size()));
    }
    // A busy map-like screen: diagonal lines, blocks and a frame in 16 colours.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            // Later tests override earlier ones. At x = 100, y = 50 the pattern gives 6 ^ 4 = 2,
            // no line passes there, and the block test (2 + 1) % 3 == 0 makes it 0.
            int c = ((x / 16) ^ (y / 12)) & 15;
            if ((x + y) % 37 == 0 || x == y) c = 15;
            if ((x / 40 + y / 30) % 3 == 0) c = 0;
            // Eighty bytes a row, leftmost pixel in the top bit: x = 100, y = 50 is byte 4012, bit
            // 08 hex. Bits are only ever set, so the planes must start out clear.
            const int off = y * 80 + x / 8;
            const uint8_t bit = uint8_t(0x80 >> (x & 7));
            for (int p = 0; p < 4; ++p)
                if (c & (1 << p)) pc_plane(p)[off] |= bit;
        }
    dump_set_table_file(table.c_str());
    dump_install_bands();
    dump_set_options(-2, -1, -1, -1, 1, 1);
    std::printf("%-16s %10s %14s %12s %12s %10s\n", "printer", "ms", "adapter reads", "write calls",
                "bytes", "bytes/write");
    for (const printer &p : printers) {
        if (!dump_load_printer(p.number, "/dev/null")) {
            std::printf("%s: load failed (%d)\n", p.name, dump_error);
            return 1;
        }
        // Mode 18 is the 640 x 480, 16-colour VGA mode, matching the four planes painted above.
        dump_set_video_mode(18);
        dump_layout lay;
        // Hundredths of an inch: 750 is the 7.5-inch width.
        lay.width = 750;
        lay.x_offset = 50;
        // The library's counters run on from printer to printer, so each row prints differences
        // from these starting values.
        const uint64_t reads = dump_adapter_reads, calls = dump_write_calls, sent = dump_bytes_written;
        const auto t0 = std::chrono::steady_clock::now();
        const int16_t ok = dump_screen(lay);
        const auto t1 = std::chrono::steady_clock::now();
        const double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
        const uint64_t w = dump_write_calls - calls, b = dump_bytes_written - sent;
        std::printf("%-16s %10.1f %14llu %12llu %12llu %10.0f%s\n", p.name, ms,
                    static_cast<unsigned long long>(dump_adapter_reads - reads),
                    static_cast<unsigned long long>(w), static_cast<unsigned long long>(b),
                    w ? double(b) / double(w) : 0.0, ok ? "" : "  (failed)");
    }
    std::filesystem::remove(table);
    return 0;
}
