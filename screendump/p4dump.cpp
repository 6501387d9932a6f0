// p4dump: options, scaling, the scale map, output and the order of the
// printer's sequences around the image.
//
// The scale map holds one byte per run of printer positions across the
// paper that show the same screen pixel: run length in the low four bits,
// step in pixels from the previous run in the high four.  Runs of 16 or
// more are split by step-0 bytes; a step of 16 or more cannot be stored and
// fails the dump.  The map ends with two zero bytes, and the band routines
// never read past them.
#include "screendump/p4dump.h"

#include <algorithm>

#include "platform/pcfile.h"

int16_t dump_error = 0;
int16_t dump_options = P4_OPT_UPRIGHT;
dump_band_routine dump_band_slots[3] = {nullptr, nullptr, nullptr};
dump_progress_routine dump_progress_slot = nullptr;
dump_state_t dump_state;
uint64_t dump_write_calls = 0;
uint64_t dump_bytes_written = 0;

namespace {
int16_t unit = P4_UNIT_INCH100;
bool force_small = false;

int16_t P3SAT(int64_t v) {
    return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

// Decimal digits of n, at least 'width' of them.
void P3DECIMAL(int32_t n, int width) {
    char digits[12];
    int count = 0;
    uint32_t u = n < 0 ? uint32_t(-int64_t(n)) : uint32_t(n);
    do {
        digits[count++] = char('0' + u % 10);
        u /= 10;
    } while (u);
    while (count < width) digits[count++] = '0';
    if (n < 0) put_byte('-');
    while (count) put_byte(uint8_t(digits[--count]));
}

uint8_t P3UPPER(uint8_t c) { return (c >= 'a' && c <= 'z') ? uint8_t(c - 32) : c; }

// Value of an item letter; 'raw' is the letter as written.
int32_t P3VALUE(uint8_t raw) {
    dump_state_t &s = dump_state;
    switch (P3UPPER(raw)) {
    case 'C': return s.c_value;
    case 'H':
    case 'R': return p4param16(P4_HRES);
    case 'V': return p4param16(P4_VRES);
    case 'W': return s.w_value;
    case 'P': return mul_div_round(s.w_value, p4param(P4_DOTS_PER_BYTE), p4param(P4_DOTS_PER_BAND));
    case 'X': return dump_printer.x_value;
    case 'Y': return dump_printer.y_value;
    case 'U':
        s.planes = dump_plane_count(screen_layout.code);
        return s.planes;
    default: return raw;
    }
}

// Sends one item whose letter and format character are given.
void P3ITEM(uint8_t letter, uint8_t format) {
    switch (P3UPPER(letter)) {
    case 'S': send_plane_letter(); return;
    case 'T': send_palette(); return;
    case 'Z': send_configuration(); return;
    default: break;
    }
    const int32_t n = P3VALUE(letter);
    const uint8_t f = P3UPPER(format);
    switch (f) {
    case '0':
    case '>':
    case 'A': P3DECIMAL(n, 1); return;
    case '1': case '2': case '3': case '4': case '5': P3DECIMAL(n, f - '0'); return;
    case 'C': put_byte(uint8_t(n)); return;
    case 'H': put_byte(uint8_t(n >> 8)); put_byte(uint8_t(n)); return;
    case 'L': put_byte(uint8_t(n)); put_byte(uint8_t(n >> 8)); return;
    case 'F':
        for (int32_t i = 0; i < n; ++i) put_byte(0x0A);
        return;
    default: dump_error = P4_ERR_FORMAT; return;
    }
}

// The item starting at entry[at] == '<' inside [at, end): its letter and
// format character, and the offset after its closing '>' (or end).
struct P3PARSED {
    uint8_t letter = 0, format = 0;
    uint32_t next = 0;
    bool complete = false;
};

P3PARSED P3PARSE(uint32_t at, uint32_t end) {
    const std::vector<uint8_t> &e = dump_printer.entry;
    P3PARSED p;
    p.next = end;
    if (at + 1 >= end) return p;
    p.letter = e[at + 1];
    if (at + 2 >= end) return p;
    p.format = e[at + 2];
    p.complete = true;
    if (p.format == '>') {
        p.next = at + 3;
        return p;
    }
    uint32_t i = at + 3;
    while (i < end && e[i] != '>') ++i;
    p.next = i < end ? i + 1 : end;
    return p;
}

void P3ALLOC_BUFFER() {
    dump_state_t &s = dump_state;
    if (!force_small) {
        s.big_buffer.assign(1024, 0);
        s.buffer = s.big_buffer.data();
        s.buffer_size = 1024;
    } else {
        std::fill(std::begin(s.small_buffer), std::end(s.small_buffer), uint8_t(0));
        s.buffer = s.small_buffer;
        s.buffer_size = sizeof s.small_buffer;
    }
    s.fill = 0;
}

void P3RAW_MODE(int handle) {
    uint16_t info = 0;
    if (pc_ioctl_get(handle, &info) < 0) return;
    if ((info & 0x80) && !(info & 0x20)) pc_ioctl_set(handle, uint16_t((info | 0x20) & 0xFF));
}

}  // namespace

// Scaling of the dump from the layout's width and height.
void setup_scaling(int16_t w, int16_t h) {
    dump_state_t &s = dump_state;
    const int32_t area_w = s.x2 - s.x1 + 1, area_h = s.y2 - s.y1 + 1;
    const bool upright = dump_options & P4_OPT_UPRIGHT;
    if (w == 0 && h == 0) {
        s.hscale = s.vscale = 1000;
        s.last_col = int16_t(area_w - 1);
        s.last_row = int16_t(area_h - 1);
    } else {
        if (unit == P4_UNIT_MM10) {
            w = mul_div_round(w, 100, 254);
            h = mul_div_round(h, 100, 254);
        }
        const int64_t a = int64_t(area_w) * 4 * (screen_layout.last_y + 1);
        const int64_t b = int64_t(area_h) * 3 * (screen_layout.last_x + 1);
        if (w == 0) w = P3SAT(int64_t(h) * a / b);
        else if (h == 0) h = P3SAT(int64_t(w) * b / a);
        if (unit == P4_UNIT_PERCENT) {
            s.last_col = int16_t(mul_div_round(int16_t(area_w), w, 100) - 1);
            s.last_row = int16_t(mul_div_round(int16_t(area_h), h, 100) - 1);
        } else {
            const int16_t r1 = p4param16(upright ? P4_HRES : P4_VRES);
            const int16_t r2 = p4param16(upright ? P4_VRES : P4_HRES);
            s.last_col = int16_t(mul_div_round(w, r1, 100) - 1);
            s.last_row = int16_t(mul_div_round(h, r2, 100) - 1);
        }
        s.hscale = mul_div_round(int16_t(s.last_col + 1), 1000, int16_t(area_w));
        s.vscale = mul_div_round(int16_t(s.last_row + 1), 1000, int16_t(area_h));
    }
    s.last_across = upright ? s.last_col : s.last_row;
    s.last_down = upright ? s.last_row : s.last_col;
}

// Builds the scale map across the paper.  Screen pixel i across the area
// covers the printer positions from mul_div_round(i, scale, 1000) up to the
// next pixel's first position, so the runs add up to exactly the positions
// of the image; pixels that cover none are stepped over.  False when a step
// does not fit in its four bits (a reduction beyond 1/15).
bool build_scale_map(void) {
    dump_state_t &s = dump_state;
    const bool upright = dump_options & P4_OPT_UPRIGHT;
    const int32_t positions = (upright ? s.last_col : s.last_row) + 1;
    const int32_t extent = upright ? s.x2 - s.x1 + 1 : s.y2 - s.y1 + 1;
    const int16_t scale = upright ? s.hscale : s.vscale;
    std::vector<uint8_t> &map = s.scale_map;
    map.clear();
    map.reserve(size_t(std::max<int32_t>(extent, 0)) + 5);
    auto start = [&](int32_t i) -> int32_t {
        if (i >= extent) return positions;
        return std::clamp<int32_t>(mul_div_round(int16_t(i), scale, 1000), 0, positions);
    };
    // The first byte's step is 0 unless the area's first pixels cover no
    // position at all (a reduction), in which case the walk steps over them.
    int32_t step = 0;
    int32_t from = start(0);
    for (int32_t i = 0; i < extent && positions > 0; ++i) {
        const int32_t to = std::max(start(i + 1), from);
        int32_t run = to - from;
        from = to;
        if (run == 0) {
            ++step;
            continue;
        }
        if (step > 15) return false;
        map.push_back(uint8_t((step << 4) | std::min(run, 15)));
        for (run -= 15; run > 0; run -= 15) map.push_back(uint8_t(std::min(run, 15)));
        step = 1;
    }
    map.push_back(0);
    map.push_back(0);
    return true;
}

void dump_use_small_buffer(bool small) { force_small = small; }

int16_t mul_div_round(int16_t a, int16_t b, int16_t c) {
    if (c == 0) return 0;
    const int32_t p = int32_t(a) * int32_t(b);
    int32_t q = p / c;
    const int32_t r = p % c;
    if (2 * int64_t(r < 0 ? -r : r) >= int64_t(c < 0 ? -c : c)) q += ((p < 0) != (c < 0)) ? -1 : 1;
    return P3SAT(q);
}

int16_t p4col_to_x(int32_t c) {
    return int16_t(dump_state.x1 + mul_div_round(int16_t(c), 1000, dump_state.hscale));
}
int16_t p4row_to_y(int32_t r) {
    return int16_t(dump_state.y1 + mul_div_round(int16_t(r), 1000, dump_state.vscale));
}
int16_t p4x_to_col(int32_t x) {
    return mul_div_round(int16_t(x - dump_state.x1), dump_state.hscale, 1000);
}

void dump_install_bands(void) {
    dump_band_slots[1] = raster_rows;
    dump_band_slots[2] = column_bands;
}

void dump_set_options(int16_t upright, int16_t dither, int16_t order, int16_t eight,
                      int16_t seq6, int16_t seq8) {
    const int16_t args[6] = {upright, dither, order, eight, seq6, seq8};
    for (int i = 0; i < 6; ++i) {
        const int16_t bit = int16_t(1 << i);
        if (args[i] == -1) continue;
        if (args[i] == 0 || args[i] == -2) dump_options = int16_t(dump_options & ~bit);
        else dump_options = int16_t(dump_options | bit);
    }
    if (upright == -2) dump_options = int16_t(dump_options | P4_OPT_UPRIGHT);
}

int16_t dump_set_units(int16_t u) {
    if (u == 0) return unit;
    if (u < 1 || u > 3) return 0;
    unit = u;
    return u;
}

void put_byte(uint8_t value) {
    dump_state_t &s = dump_state;
    if (!s.buffer) return;
    s.buffer[s.fill++] = value;
    if (s.fill >= s.buffer_size) flush_output();
}

void flush_output(void) {
    dump_state_t &s = dump_state;
    if (!s.buffer) return;
    if (dump_error == 0 && s.fill > 0) {
        ++dump_write_calls;
        const int32_t n = pc_write(s.handle, s.buffer, s.fill);
        if (n > 0) dump_bytes_written += uint32_t(n);
        if (n != int32_t(s.fill)) dump_error = P4_ERR_WRITE;
    }
    std::fill(s.buffer, s.buffer + s.buffer_size, uint8_t(0));
    s.fill = 0;
}

void send_bytes(uint32_t begin, uint32_t end) {
    const std::vector<uint8_t> &e = dump_printer.entry;
    uint32_t i = begin;
    while (i < end) {
        if (e[i] != '<') {
            put_byte(e[i++]);
            continue;
        }
        const P3PARSED item = P3PARSE(i, end);
        if (item.complete) P3ITEM(item.letter, item.format);
        i = item.next;
    }
}

void send_sequence(int k) {
    send_bytes(dump_printer.seq_start[k], dump_printer.seq_end[k]);
}

namespace {
// Positioning by sequence 7: segments "N:text" joined by "||".
void P3SEND_POSITION(int16_t hoff, int16_t voff) {
    if (unit == P4_UNIT_MM10) {
        hoff = mul_div_round(hoff, 100, 254);
        voff = mul_div_round(voff, 100, 254);
    }
    if (hoff == 0 && voff == 0) return;
    const std::vector<uint8_t> &e = dump_printer.entry;
    uint32_t at = dump_printer.seq_start[P4_SEQ_POSITION];
    const uint32_t end = dump_printer.seq_end[P4_SEQ_POSITION];
    for (;;) {
        while (at < end && e[at] == ' ') ++at;
        int32_t n = 0;
        while (at < end && e[at] >= '0' && e[at] <= '9') {
            n = std::min<int32_t>(n * 10 + (e[at] - '0'), INT16_MAX);
            ++at;
        }
        if (at < end && e[at] == ':') ++at;
        const uint32_t text = at;
        uint32_t stop = at;
        while (stop < end && e[stop] != '|') ++stop;
        for (uint32_t i = text; i < stop;) {
            if (e[i] != '<') {
                ++i;
                continue;
            }
            const P3PARSED item = P3PARSE(i, stop);
            const uint8_t letter = P3UPPER(item.letter);
            if (letter == 'X') {
                n = mul_div_round(int16_t(n), hoff, 100);
                dump_printer.x_value = int16_t(n);
            } else if (letter == 'Y') {
                n = mul_div_round(int16_t(n), voff, 100);
                dump_printer.y_value = int16_t(n);
            } else {
                n = 0;
            }
            i = item.next;
        }
        if (n != 0) send_bytes(text, stop);
        if (stop + 1 < end && e[stop] == '|' && e[stop + 1] == '|') {
            at = stop + 2;
            continue;
        }
        return;
    }
}
}  // namespace

int16_t dump_area(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const dump_layout *layout) {
    dump_state_t &s = dump_state;
    s.planes = 1;
    s.plane = 0;
    s.c_value = s.w_value = 0;
    if (!dump_printer.loaded) {
        dump_error = P4_ERR_PRINTER;
        return 0;
    }
    s.handle = pc_create(dump_printer.output.c_str());
    if (s.handle < 0) {
        dump_error = P4_ERR_OPEN;
        return 0;
    }
    P3RAW_MODE(s.handle);
    const uint8_t *e = dump_printer.entry.data();
    const uint32_t s0 = dump_printer.seq_start[0];
    const bool pj = dump_printer.seq_end[0] - s0 >= 2 && e[s0] == 'P' && e[s0 + 1] == 'J';
    dump_band_routine routine = nullptr;
    if (!pj) routine = dump_band_slots[p4param(P4_DOTS_PER_BAND) == 1 ? 1 : 2];
    if (pj ? !dump_progress_slot : !routine) {
        dump_error = P4_ERR_BANDS;
        pc_close(s.handle);
        s.handle = -1;
        return 0;
    }
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    s.x1 = std::max<int16_t>(x1, 0);
    s.y1 = std::max<int16_t>(y1, 0);
    s.x2 = std::min<int16_t>(x2, screen_layout.last_x);
    s.y2 = std::min<int16_t>(y2, screen_layout.last_y);
    const dump_layout lay = layout ? *layout : dump_layout{};
    if (s.x1 > s.x2 || s.y1 > s.y2) {
        // The area lies wholly off the screen: nothing to print.
        s.x2 = s.x1 = std::min<int16_t>(s.x1, screen_layout.last_x);
        s.y2 = s.y1 = std::min<int16_t>(s.y1, screen_layout.last_y);
    }
    setup_scaling(lay.width, lay.height);
    // A layout that leaves no printer dot has no image to send: the dump
    // fails rather than answer success for an empty printout.
    if (s.last_col < 0 || s.last_row < 0 || !build_scale_map()) {
        dump_error = P4_ERR_BANDS;
        s.scale_map.clear();
        pc_close(s.handle);
        s.handle = -1;
        return 0;
    }
    P3ALLOC_BUFFER();
    send_sequence(P4_SEQ_JOB_START);
    P3SEND_POSITION(lay.x_offset, lay.y_offset);
    send_sequence(P4_SEQ_BEFORE_IMAGE);
    setup_patterns();
    if (pj) dump_progress_slot(s.x1, s.y1, 0, s.last_down);
    else routine();
    send_sequence(P4_SEQ_AFTER_IMAGE);
    if (dump_options & P4_OPT_SEQ6) send_sequence(P4_SEQ_OPTION_16);
    const uint32_t s1 = dump_printer.seq_start[1];
    const bool no_end = dump_printer.seq_end[1] - s1 >= 2 && (e[s1] == 0xD1 || e[s1] == 0xD2) &&
                        e[s1 + 1] == '|';
    if (!no_end) send_sequence(P4_SEQ_JOB_END);
    if (dump_options & P4_OPT_SEQ8) send_sequence(P4_SEQ_OPTION_32);
    if (s.fill > 0) flush_output();
    s.big_buffer.clear();
    s.big_buffer.shrink_to_fit();
    s.buffer = nullptr;
    s.buffer_size = 0;
    s.scale_map.clear();
    pc_close(s.handle);
    s.handle = -1;
    return dump_error == 0 ? 1 : 0;
}

int16_t dump_screen(dump_layout layout) { return dump_area(0, 0, 10000, 10000, &layout); }

int16_t dump_region(dump_corner first, dump_corner second, dump_layout layout) {
    return dump_area(first.x, first.y, second.x, second.y, &layout);
}
