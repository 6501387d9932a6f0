// Shared helpers of the screen-dump tests: printer tables written byte by
// byte from their layout, screens written into adapter memory, and dumps
// into files read back whole.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/pcvideo.h"
#include "screendump/p4dump.h"

namespace p4test {

using bytes = std::vector<uint8_t>;

// Keeps embedded zero bytes, since it copies by the string's length; a string built from a literal
// with zeros needs its length given.
inline bytes B(const std::string &s) { return bytes(s.begin(), s.end()); }

// The test program's own scratch folder, removed when the program ends.
struct scratch_folder {
    // Stays empty until temp_dir creates the folder, and the destructor removes nothing while it
    // is empty. The error_code form keeps a failed removal from throwing out of the destructor.
    std::string path;
    ~scratch_folder() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

// The static in an inline function is shared by all the test files of the program, so they use one
// folder, made at the first call. mkdtemp replaces the X's in place, which is why the name is
// copied into a writable buffer with its own ending zero.
inline std::string temp_dir() {
    static scratch_folder folder;
    std::string &dir = folder.path;
    if (dir.empty()) {
        std::string base = std::filesystem::temp_directory_path().string() + "/p4test.XXXXXX";
        std::vector<char> t(base.begin(), base.end());
        t.push_back(0);
        dir = mkdtemp(t.data());
    }
    return dir;
}

inline std::string temp_path(const std::string &name) { return temp_dir() + "/" + name; }

inline void write_file(const std::string &path, const bytes &b) {
    std::ofstream o(path, std::ios::binary | std::ios::trunc);
    o.write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
}

// A missing file reads as empty, the same as one of no bytes, so tests that care must check that
// it exists as well.
inline bytes read_file(const std::string &path) {
    std::ifstream i(path, std::ios::binary);
    return bytes((std::istreambuf_iterator<char>(i)), std::istreambuf_iterator<char>());
}

// One record of a printer table.
struct table_printer {
    int16_t number = 1;
    // The underscore in or_ is needed because "or" is a reserved word in C++.
    uint8_t passes = 2, reverse = 0, shift = 0, or_ = 0, add = 0, twice = 0;
    uint8_t dots = 8, band = 8;
    int16_t hres = 72, vres = 72;
    // Indexed by role: 0 and 1 start and end the job, 2 and 3 surround the image, 4 and 5 each
    // row, 7 holds the positioning; 6 and 8 are sent only when the last two options are on.
    std::string seq[9];
};

// Builds a 44-byte header followed by the nine sequences, each ended by FFh, so nine empty ones
// still make an entry of 9 bytes. Words are stored low byte first: a resolution of 300 becomes 2C
// 01. An override of 0 or more replaces the true length, which lets a test claim more bytes than
// the file holds.
inline bytes record(const table_printer &p, int32_t length_override = -1) {
    bytes entry;
    for (const std::string &s : p.seq) {
        entry.insert(entry.end(), s.begin(), s.end());
        entry.push_back(0xFF);
    }
    const uint32_t length = length_override >= 0 ? uint32_t(length_override) : uint32_t(entry.size());
    bytes h(44, 0);
    h[26] = uint8_t(p.number);
    h[27] = uint8_t(uint16_t(p.number) >> 8);
    h[28] = uint8_t(length);
    h[29] = uint8_t(length >> 8);
    const uint8_t par[12] = {p.passes, p.reverse, p.shift, p.or_, p.add, p.twice, p.dots, p.band,
                             uint8_t(p.hres), uint8_t(uint16_t(p.hres) >> 8),
                             uint8_t(p.vres), uint8_t(uint16_t(p.vres) >> 8)};
    // The 12 parameter bytes fill the header exactly, from 32 to 43; a further parameter would run
    // past its end.
    std::memcpy(h.data() + 32, par, 12);
    h.insert(h.end(), entry.begin(), entry.end());
    return h;
}

// Library state as a fresh program has it, bands installed.
inline void reset_library() {
    dump_set_options(-2, -2, -2, -2, -2, -2);
    dump_set_units(P4_UNIT_INCH100);
    dump_install_bands();
    dump_set_progress(nullptr);
    dump_set_patterns(nullptr);
    dump_set_colour_map(nullptr);
    // Colour 0 leaves a dot white on no plane of its own: it maps to 0 and colours 1 to 15 map to
    // 1, so in the expected streams drawn pixels appear as set bits.
    static const uint8_t solid[16] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    dump_set_solid_colours(solid);
    dump_use_small_buffer(false);
    dump_set_table_file(nullptr);
}

// Loads printer p from a table of its own; the dump goes to 'out'.
inline void load(const table_printer &p, const std::string &out) {
    // The same file is rewritten at each load, so the table holds just this printer. A failed
    // ASSERT_EQ leaves only this function; the calling test goes on with the failure recorded.
    const std::string table = temp_path("single.bin");
    write_file(table, record(p));
    dump_set_table_file(table.c_str());
    ASSERT_EQ(dump_load_printer(p.number, out.c_str()), 1);
}

inline std::string sample_table() { return std::string(HAZ_SOURCE_DIR) + "/sample/PRX_TBL.BIN"; }

// Screens in adapter memory.
inline void clear_adapter() {
    for (int p = 0; p < 4; ++p) std::memset(pc_plane(p), 0, 65536);
    std::memset(pc_cga_memory(), 0, 32768);
    std::memset(pc_herc_memory(), 0, 65536);
}

// Bit p of the colour goes to plane p, and the leftmost pixel is the top bit. At (13, 200) with 80
// bytes per line that is offset 16001, bit 04h. Planes whose colour bit is 0 are cleared, so
// drawing over an old pixel works.
inline void planar_pixel(int x, int y, int colour, int bpl = 80) {
    const int off = y * bpl + x / 8;
    const uint8_t bit = uint8_t(0x80 >> (x & 7));
    for (int p = 0; p < 4; ++p) {
        if (colour & (1 << p)) pc_plane(p)[off] |= bit;
        else pc_plane(p)[off] &= uint8_t(~bit);
    }
}

// Odd rows lie in a second bank at 2000h: (0, 1) is byte 2000h, while (8, 2) is byte 81 of the
// first.
inline void cga2_pixel(int x, int y, int colour) {
    uint8_t &b = pc_cga_memory()[(y & 1) * 0x2000 + (y / 2) * 80 + x / 8];
    const uint8_t bit = uint8_t(0x80 >> (x & 7));
    b = colour ? uint8_t(b | bit) : uint8_t(b & ~bit);
}

// Two bits per pixel, leftmost highest: x = 6 shifts by 2, so colour 2 is stored as 08h.
inline void cga4_pixel(int x, int y, int colour) {
    uint8_t &b = pc_cga_memory()[(y & 1) * 0x2000 + (y / 2) * 80 + x / 4];
    const int shift = 2 * (3 - (x & 3));
    b = uint8_t((b & ~(3 << shift)) | ((colour & 3) << shift));
}

// Four banks of 90-byte rows, chosen by y & 3: (14, 11) is at 6000h + 2 * 90 + 1, bit 02h.
inline void herc_pixel(int x, int y, int colour) {
    uint8_t &b = pc_herc_memory()[(y & 3) * 0x2000 + (y / 4) * 90 + x / 8];
    const uint8_t bit = uint8_t(0x80 >> (x & 7));
    b = colour ? uint8_t(b | bit) : uint8_t(b & ~bit);
}

// A picture of a screen: colour of each pixel, with a writer into memory.
struct picture {
    int width = 0, height = 0;
    std::vector<uint8_t> px;
    int at(int x, int y) const { return px[size_t(y) * size_t(width) + size_t(x)]; }
};

// A deterministic picture: diagonal lines, a frame and a few blocks, in
// colours below 'colours'.
inline picture make_picture(int w, int h, int colours, uint32_t seed = 1) {
    picture p;
    p.width = w;
    p.height = h;
    p.px.assign(size_t(w) * size_t(h), 0);
    uint32_t s = seed;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Advances for every pixel, used or not, so a block's colours depend on position and
            // seed alone. Unsigned overflow wraps by definition, and the colour is taken from the
            // upper bits, as the low bits of such a generator repeat quickly.
            s = s * 1103515245u + 12345u;
            int c = 0;
            if (x == y || x == w - 1 - y || x == 0 || y == 0 || x == w - 1 || y == h - 1) c = colours - 1;
            else if (((x / 5) + (y / 3)) % 4 == 0) c = int((s >> 16) % uint32_t(colours));
            p.px[size_t(y) * size_t(w) + size_t(x)] = uint8_t(c);
        }
    return p;
}

enum screen_kind { PLANAR, CGA2, CGA4, HERC };

// Writes every pixel, colour 0 included, so it replaces what was there. The line length matters to
// the planar writer only.
inline void put_picture(const picture &p, screen_kind kind, int bpl = 80) {
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const int c = p.at(x, y);
            switch (kind) {
            case PLANAR: planar_pixel(x, y, c, bpl); break;
            case CGA2: cga2_pixel(x, y, c); break;
            case CGA4: cga4_pixel(x, y, c); break;
            case HERC: herc_pixel(x, y, c); break;
            }
        }
}

inline void le16(bytes &b, int v) {
    b.push_back(uint8_t(v & 0xFF));
    b.push_back(uint8_t((v >> 8) & 0xFF));
}

inline void append(bytes &b, const std::string &s) { b.insert(b.end(), s.begin(), s.end()); }

inline std::string dec(int v) { return std::to_string(v); }

// Rounded a * b / c, halves away from zero, as the scaling uses it.
inline int32_t round_div(int64_t num, int64_t den) {
    const bool neg = (num < 0) != (den < 0);
    const int64_t n = num < 0 ? -num : num, d = den < 0 ? -den : den;
    // Adds half the divisor before dividing: 5 / 2 is (10 + 2) / 4 = 3, and 1 / 3 is 5 / 6 = 0.
    // Working on magnitudes makes negatives mirror positives. The divisor must not be zero, and
    // unlike mul_div_round the result is not limited to 16 bits.
    const int64_t q = (2 * n + d) / (2 * d);
    return int32_t(neg ? -q : q);
}

}  // namespace p4test
