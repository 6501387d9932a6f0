// p4band: column bands, raster rows, patterns and the byte transformation.
//
// Both routines walk printer positions across the paper with the scale map:
// a new map byte advances the screen position by its step and starts a run
// during which the pixels already read are reused.  A walk that reaches the
// map's end keeps its last pixel.
#include "screendump/p4band.h"

#include <algorithm>
#include <memory>
#include <new>

#include "screendump/p4dump.h"

// Renders the chosen screen area as printer graphics, either in bands several dots high
// (column_bands) or one dot row at a time (raster_rows). Both routines take pixel colours through
// the scale-map walk, turn them into dots using the tables filled by setup_patterns, and pass the
// packed bytes to put_image_byte. setup_patterns must therefore run first, as dump_area arranges,
// and patterns or maps given to the setters count from its next call. The routines also keep the
// counts and plane number in dump_state current, because the items inside the printer's sequences
// read them while a sequence is being sent.
const uint8_t dump_builtin_patterns[16][8] = {
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0xFF, 0x55, 0xFF, 0x55, 0xFF, 0x55, 0xFF, 0x55},
    {0xFF, 0x11, 0xFF, 0x11, 0xFF, 0x11, 0xFF, 0x11},
    {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00},
    {0x77, 0xEE, 0x77, 0xEE, 0x77, 0xEE, 0x77, 0xEE},
    {0x81, 0x42, 0x24, 0xFF, 0x18, 0x24, 0x42, 0x81},
    {0x11, 0x11, 0x11, 0xFF, 0x11, 0x11, 0x11, 0xFF},
    {0x88, 0x44, 0x22, 0x11, 0x88, 0x44, 0x22, 0x11},
    {0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88},
    {0xF0, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F},
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11},
    {0x99, 0x44, 0x99, 0x44, 0x99, 0x44, 0x99, 0x44},
    {0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44},
    {0x11, 0x00, 0x44, 0x00, 0x11, 0x00, 0x44, 0x00},
    {0x10, 0x01, 0x10, 0x01, 0x10, 0x01, 0x10, 0x01},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
};

// Indexed by screen colour; the value is the column_bands pass that prints it. A colour whose
// value no pass reaches leaves no dots: with P4_PASSES at 5 the passes are 0 to 3, so colour 0,
// mapped to 7, stays blank.
const uint8_t dump_builtin_colour_map[16] = {7, 3, 6, 2, 5, 1, 4, 7, 0, 3, 6, 2, 5, 1, 4, 7};

const uint8_t dump_palette[16][3] = {
    {90, 88, 85}, {5, 6, 36}, {30, 53, 16}, {12, 39, 73}, {53, 8, 14}, {65, 19, 43},
    {89, 85, 19}, {4, 4, 6},  {90, 88, 85}, {5, 6, 36},  {30, 53, 16}, {12, 39, 73},
    {53, 8, 14},  {65, 19, 43}, {89, 85, 19}, {4, 4, 6},
};

uint8_t dump_patterns[16][8];
uint8_t dump_colour_map[16];

namespace {
bool caller_patterns = false;
uint8_t installed_patterns[16][8];
bool caller_map = false;
uint8_t installed_map[16];
uint8_t solid[16] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
const uint8_t palette_index[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// A walk across the paper through the scale map.
struct P3WALK {
    const uint8_t *map = nullptr;
    size_t at = 0;
    int32_t left = 0;     // printer positions left in the current run
    int32_t pos = 0;      // screen position across
    bool started = false;
};

// The walk borrows the scale map's storage, so the map must not be rebuilt or cleared while a walk
// is in use.
void P3WALK_START(P3WALK &w, int32_t origin) {
    w.map = dump_state.scale_map.data();
    w.at = 0;
    w.left = 0;
    w.pos = origin;
    w.started = false;
}

// Moves to the next printer position; true when the pixels must be read.
bool P3WALK_NEXT(P3WALK &w) {
    // A byte 0x23 moves two pixels on and covers three positions: the call that loads it sets left
    // to 2, and the next two calls end here.
    if (w.left > 0) {
        --w.left;
        return false;
    }
    const uint8_t b = w.map[w.at];
    if (b == 0) {                      // past the end: keep the last pixel
        const bool first = !w.started;
        w.started = true;
        return first;
    }
    // The closing zero byte is never stepped over, so further calls keep finding it and stay
    // inside the map.
    ++w.at;
    w.pos += b >> 4;
    w.left = (b & 15) - 1;
    // A step of 0 continues a long run, so the pixel is unchanged: a run of 20 is stored as 0x1F,
    // 0x05 and read once. The very first byte may also have step 0 but must still cause a read.
    const bool fresh = !w.started || (b >> 4) != 0;
    w.started = true;
    return fresh;
}

// Holding the value to 1..8 keeps the top-dot mask within a byte and the divisions by it away from
// zero.
int P3DOTS_PER_BYTE() {
    const int d = p4param(P4_DOTS_PER_BYTE);
    return d < 1 ? 1 : (d > 8 ? 8 : d);
}

// Sets the values behind the C and W items, so it must run before the band's start sequence is
// sent. With count 479, 24 dots per band and 8 per byte, that is 480 columns and 1440 bytes.
void P3BAND_COUNTS(int32_t count, int p, int d) {
    dump_state.c_value = int16_t(count + 1);
    dump_state.w_value = mul_div_round(dump_state.c_value, int16_t(p), int16_t(d));
}

// Without a routine the dump simply goes on; a routine that returns 0 stops it.
bool P3PROGRESS(int16_t x, int16_t y, int16_t first_row) {
    if (!dump_progress_slot) return true;
    return dump_progress_slot(x, y, first_row, dump_state.last_down) != 0;
}
}  // namespace

// The steps run in a fixed order: reverse, shift, OR, add, double. With OR 0x40 and ADD 3, a byte
// 0x05 becomes 0x45 and then 0x48. A transform_sum of 0 skips them all.
void put_image_byte(uint16_t value) {
    const dump_printer_state &p = dump_printer;
    uint16_t v = value;
    if (p.transform_sum != 0) {
        if (p.params[P4_REVERSE]) {
            uint8_t r = 0;
            // Mirrors the low eight bits, so 0x01 becomes 0x80; higher bits are dropped.
            for (int i = 0; i < 8; ++i)
                if (v & (1u << i)) r = uint8_t(r | (0x80u >> i));
            v = r;
        }
        if (p.params[P4_SHIFT]) v = p.params[P4_SHIFT] >= 16 ? 0 : uint16_t(v << p.params[P4_SHIFT]);
        v = uint16_t((v | p.params[P4_OR]) + p.params[P4_ADD]);
        // A result equal to P4_DOUBLE goes out twice. The test for zero keeps a parameter of 0
        // from doubling blank bytes.
        if (v != 0 && v == p.params[P4_DOUBLE]) put_byte(uint8_t(v));
    }
    put_byte(uint8_t(v));
}

// Caller patterns win over dithering, and dithering wins over the solid table, where a colour is
// either full or blank. The colour map is chosen separately.
void setup_patterns(void) {
    for (int i = 0; i < 16; ++i) {
        for (int r = 0; r < 8; ++r) {
            if (caller_patterns) dump_patterns[i][r] = installed_patterns[i][r];
            else if (dump_options & P4_OPT_DITHER)
                dump_patterns[i][r] =
                    dump_builtin_patterns[(dump_options & P4_OPT_ORDER) ? i : 15 - i][r];
            else dump_patterns[i][r] = solid[i] ? 0xFF : 0x00;
        }
        dump_colour_map[i] = caller_map ? installed_map[i] : dump_builtin_colour_map[i];
    }
}

// P3SEND_PLANES sets the plane number before each sequence, so four planes give V, V, V, W.
void send_plane_letter(void) {
    put_byte(dump_state.plane == dump_state.planes ? 'W' : 'V');
}

// Sends the three components of each entry and then its index, since the index command stores the
// components set before it.
void send_palette(void) {
    static const uint8_t letters[3] = {'A', 'B', 'C'};
    // Writes one or two digits without a leading zero: 90 gives "90" and 5 gives "5". Values must
    // stay below 100, as a hundreds digit is not sent.
    auto number = [](int v) {
        if (v / 10 % 10) put_image_byte(uint16_t('0' + v / 10 % 10));
        put_image_byte(uint16_t('0' + v % 10));
    };
    for (int i = 0; i < 16; ++i) {
        const uint8_t *entry = dump_palette[palette_index[i]];
        for (int c = 0; c < 3; ++c) {
            put_byte(0x1B);
            put_byte('*');
            put_byte('v');
            number(entry[c]);
            put_image_byte(letters[c]);
        }
        put_byte(0x1B);
        put_byte('*');
        put_byte('v');
        number(i);
        put_image_byte('I');
    }
}

// Only the third byte varies, with the layout's plane count. put_byte is used directly so that the
// image transformation cannot alter the block.
void send_configuration(void) {
    const uint8_t block[18] = {0,    0, uint8_t(dump_plane_count(screen_layout.code)),
                               8,    8, 8, 0, 0x5A, 0, 0x58, 0, 0x55, 0, 4, 0, 4, 0, 6};
    for (uint8_t b : block) put_byte(b);
}

// The bytes are copied, eight rows per colour, so byte 10 is row 2 of colour 1. Null returns the
// choice to the dither option and the solid table.
void dump_set_patterns(const uint8_t *patterns) {
    caller_patterns = patterns != nullptr;
    if (patterns)
        for (int i = 0; i < 128; ++i) installed_patterns[i / 8][i % 8] = patterns[i];
}

void dump_set_colour_map(const uint8_t *map) {
    caller_map = map != nullptr;
    if (map) std::copy(map, map + 16, installed_map);
}

// Null leaves the current table as it is; it does not bring back the initial one.
void dump_set_solid_colours(const uint8_t *table) {
    if (table) std::copy(table, table + 16, solid);
}

// For a printer whose first sequence starts with "PJ", dump_area calls this routine in place of a
// band routine, and fails if none is set.
void dump_set_progress(int16_t (*routine)(int16_t, int16_t, int16_t, int16_t)) {
    dump_progress_slot = routine;
}

// Prints p rows of dots per band, repeating the band for each colour pass. Returns 0 when the
// progress routine stops the dump, otherwise 1.
int16_t column_bands(void) {
    dump_state_t &s = dump_state;
    const bool upright = dump_options & P4_OPT_UPRIGHT;
    const int d = P3DOTS_PER_BYTE();
    const int p = std::max<int>(p4param(P4_DOTS_PER_BAND), 1);
    // One pass fewer than this value is made, so the minimum of 2 gives the single pass of a
    // monochrome dump.
    const int k = std::max<int>(p4param(P4_PASSES), 2);
    const bool colour = k > 2;
    // The pattern column's bit cycles over the d bits that carry dots.
    const uint8_t top = uint8_t(1u << (d - 1));
    std::vector<int32_t> coord(static_cast<size_t>(p));
    std::vector<int16_t> pixel(static_cast<size_t>(p));
    P3BAND_COUNTS(s.last_across, p, d);
    for (int32_t band = 0; band <= s.last_down; band += p) {
        // Screen coordinate down the paper of each row of the band, -1 none.
        int32_t last_coord = -1;
        for (int j = 0; j < p; ++j) {
            const int32_t r = band + j;
            int32_t c = -1;
            if (r <= s.last_down) {
                if (upright) {
                    const int32_t y = p4row_to_y(r);
                    if (y <= s.y2) c = y;
                } else {
                    // The rounding can put the first row one pixel right of
                    // the area: it is held at x2, as the raster rows hold it.
                    const int32_t x = p4col_to_x(s.last_col - r);
                    if (x >= s.x1) c = std::min<int32_t>(x, s.x2);
                }
            }
            coord[size_t(j)] = c;
            if (c >= 0) last_coord = c;
        }
        int32_t reached = upright ? s.x1 : s.y1;
        for (int pass = 0; pass < k - 1; ++pass) {
            int32_t count = s.last_across;
            if (colour) {
                put_byte(0x1B);
                put_byte('r');
                put_byte(uint8_t(pass));
                if (upright) {
                    int32_t best = -1;
                    for (int j = 0; j < p; ++j) {
                        const int32_t y = coord[size_t(j)];
                        // Rows that repeat the screen line above are skipped, as they would give
                        // the same scan result.
                        if (y < 0 || (j > 0 && coord[size_t(j - 1)] == y)) continue;
                        for (int c = 0; c < 16; ++c) {
                            if (dump_colour_map[c] != pass) continue;
                            const int16_t x = scan_row(s.x2, int16_t(y), int16_t(c), P4_BACKWARD);
                            if (x >= s.x1) best = std::max<int32_t>(best, x);
                        }
                    }
                    // No pixel in this band belongs to the pass, so its graphics are left out.
                    if (best < 0) continue;
                    // The pass runs to the last printer column of that
                    // pixel, not to its first.
                    count = std::clamp<int32_t>(p4x_to_col(best + 1) - 1, 0, s.last_across);
                }
                P3BAND_COUNTS(count, p, d);
            }
            send_sequence(P4_SEQ_BAND_START);
            P3WALK w;
            P3WALK_START(w, upright ? s.x1 : s.y1);
            uint8_t bit = top;
            for (int32_t col = 0; col <= count; ++col) {
                if (P3WALK_NEXT(w)) {
                    for (int j = 0; j < p; ++j) {
                        const int32_t c = coord[size_t(j)];
                        // Rows beyond the image hold -1, which prints as no dot and keeps the last
                        // band at full height.
                        if (c < 0) pixel[size_t(j)] = -1;
                        else if (j > 0 && coord[size_t(j - 1)] == c) pixel[size_t(j)] = pixel[size_t(j - 1)];
                        else pixel[size_t(j)] = upright ? read_pixel(int16_t(w.pos), int16_t(c))
                                                        : read_pixel(int16_t(c), int16_t(w.pos));
                    }
                }
                uint16_t acc = 0;
                int have = 0;
                for (int j = 0; j < p; ++j) {
                    const int16_t px = pixel[size_t(j)];
                    int dot = 0;
                    if (px >= 0) {
                        if (colour) dot = dump_colour_map[px] == pass;
                        else dot = (dump_patterns[px][(band + j) % 8] & bit) != 0;
                    }
                    acc = uint16_t((acc << 1) | dot);
                    if (++have == d) {
                        put_image_byte(acc);
                        acc = 0;
                        have = 0;
                    }
                }
                // Fills a short last byte from the top: with 9 dots per band and 8 per byte, the
                // ninth dot ends up in bit 7.
                if (have) put_image_byte(uint16_t(acc << (d - have)));
                bit = bit == 1 ? top : uint8_t(bit >> 1);
            }
            reached = std::max(reached, w.pos);
            // Returns the head to the line start so that the next pass prints over the same band.
            if (colour) put_byte(0x0D);
        }
        send_sequence(P4_SEQ_BAND_END);
        const int16_t down = int16_t(last_coord < 0 ? 0 : last_coord);
        const bool go = upright ? P3PROGRESS(int16_t(reached), down, int16_t(band))
                                : P3PROGRESS(down, int16_t(reached), int16_t(band));
        if (!go) return 0;
    }
    return 1;
}

namespace {
// Sends one row from buffers[first] on, w_value bytes per plane, each plane inside its own start
// and end sequences. The bound on first + i keeps the index within the four buffers.
void P3SEND_PLANES(uint8_t *const buffers[4], int first) {
    dump_state_t &s = dump_state;
    const int planes = std::clamp<int>(s.planes, 1, 4);
    for (int i = 0; i < planes && first + i < 4; ++i) {
        s.plane = int16_t(i + 1);
        send_sequence(P4_SEQ_BAND_START);
        // A compression step would go here; it is always off.
        const uint8_t *b = buffers[first + i];
        for (int32_t j = 0; j < s.w_value; ++j) put_image_byte(b[j]);
        send_sequence(P4_SEQ_BAND_END);
    }
}
}  // namespace

int16_t raster_rows(void) {
    dump_state_t &s = dump_state;
    const bool upright = dump_options & P4_OPT_UPRIGHT;
    const int d = P3DOTS_PER_BYTE();
    const uint8_t top = uint8_t(1u << (d - 1));
    // A layout of negative size leaves no columns; the buffers keep their
    // minimum size rather than a negative one.
    const int32_t size = std::max<int32_t>(s.last_across, 0) / d + 4;
    std::unique_ptr<uint8_t[]> storage(new (std::nothrow) uint8_t[size_t(size) * 4]);
    if (!storage) {
        // The failure travels through dump_error: flush_output then writes nothing and dump_area
        // returns 0.
        dump_error = P4_ERR_BANDS;
        return 1;
    }
    uint8_t *const buffers[4] = {storage.get(), storage.get() + size, storage.get() + 2 * size,
                                 storage.get() + 3 * size};
    int32_t current = -1;
    for (int32_t r = 0; r <= s.last_down; ++r) {
        int32_t coord;
        if (upright) coord = std::min<int32_t>(p4row_to_y(r), s.y2);
        else coord = std::min<int32_t>(p4col_to_x(s.last_col - r), s.x2);
        // Read afresh for each row, because a U item in a sequence already sent can change the
        // plane count.
        const int planes = std::clamp<int>(s.planes, 1, 4);
        // A row showing the same screen line is sent from the buffers without reading pixels. In
        // monochrome, buffer 1 already holds it with the next pattern row. Only one repeat is
        // prepared, so current is reset: at a vertical scale of 3000 with y1 at 0, row 2 is
        // rendered, row 3 reused and row 4 rendered again.
        if (coord == current) {
            P3SEND_PLANES(buffers, planes == 1 ? 1 : 0);
            current = -1;
            continue;
        }
        std::fill(storage.get(), storage.get() + size_t(size) * 4, uint8_t(0));
        current = coord;
        int32_t n = upright ? p4x_to_col(s.x2 + 1) : s.last_across;
        // Upright, n can pass last_across by rounding; the spare bytes in size leave room, and
        // this limit keeps the byte index inside each buffer.
        n = std::clamp<int32_t>(n, 0, size * d - 1);
        // Rounds up to whole bytes: at 8 dots per byte, n = 639 gives 80 bytes and n = 640 gives
        // 81.
        s.w_value = int16_t((n + d) / d);
        s.c_value = int16_t(n + 1);
        P3WALK w;
        P3WALK_START(w, upright ? s.x1 : s.y1);
        uint8_t m = top;
        int32_t at = 0;
        int16_t colour = 0;
        const int row0 = r % 8, row1 = (r + 1) % 8;
        for (int32_t col = 0; col <= n; ++col) {
            if (P3WALK_NEXT(w))
                colour = upright ? read_pixel(int16_t(w.pos), int16_t(coord))
                                 : read_pixel(int16_t(coord), int16_t(w.pos));
            if (planes == 1) {
                buffers[0][at] |= uint8_t(dump_patterns[colour][row0] & m);
                buffers[1][at] |= uint8_t(dump_patterns[colour][row1] & m);
            } else {
                // Each colour bit goes to its own plane, so colour 5 sets the dot in planes 0 and
                // 2.
                for (int i = 0; i < planes; ++i)
                    if (colour & (1 << i)) buffers[i][at] |= m;
            }
            m = uint8_t(m >> 1);
            if (!m) {
                m = top;
                ++at;
            }
        }
        P3SEND_PLANES(buffers, 0);
        const bool go = upright ? P3PROGRESS(int16_t(w.pos), int16_t(coord), int16_t(r))
                                : P3PROGRESS(int16_t(coord), int16_t(w.pos), int16_t(r));
        if (!go) return 0;
    }
    return 1;
}
