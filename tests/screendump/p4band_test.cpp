// Band rendering: golden streams of every sample printer on every memory
// kind, the byte transformation, dithering and colour passes, and outside
// decoders (netpbm) reading the printouts back.
#include <cctype>

#include "tests/screendump/p4fixture.h"

using namespace p4test;

namespace {

class P4Band : public ::testing::Test {
protected:
    void SetUp() override {
        reset_library();
        clear_adapter();
        out = temp_path("band.out");
    }
    std::string out;
};

// ---------------------------------------------------------------------------
// put_image_byte

TEST_F(P4Band, ImageByteTransformation) {
    struct {
        uint8_t reverse, shift, or_, add, twice;
        uint16_t in;
        bytes sent;
    } cases[] = {
        {0, 0, 0, 0, 0, 0x5A, {0x5A}},
        {0, 0, 0, 0, 0, 0x1B, {0x1B}},
        {1, 0, 0, 0, 0, 0x01, {0x80}},
        {1, 0, 0, 0, 0, 0x0E, {0x70}},
        {0, 1, 0, 0, 0, 0x81, {0x02}},           // 16-bit shift, low byte sent
        {0, 2, 0, 0, 0, 0xC0, {0x00}},
        {0, 0, 0x40, 0, 0, 0x01, {0x41}},
        {0, 0, 0, 0x3F, 0, 0x01, {0x40}},
        {0, 0, 0x80, 0x80, 0, 0x00, {0x00}},     // 0x100: low byte
        {0, 0, 0, 0, 0x1B, 0x1B, {0x1B, 0x1B}},
        {0, 0, 0, 0, 0x1B, 0x1A, {0x1A}},
        {0, 1, 0, 0, 0x02, 0x01, {0x02, 0x02}},  // compared after the shift
        {0, 1, 0, 0, 0x02, 0x81, {0x02}},        // 0x102 is not 0x02
        {1, 0, 0x80, 0, 0, 0x02, {0xC0}},
        {0, 0, 0, 0, 0x00, 0x00, {0x00}},
    };
    for (auto &c : cases) {
        table_printer p;
        p.reverse = c.reverse;
        p.shift = c.shift;
        p.or_ = c.or_;
        p.add = c.add;
        p.twice = c.twice;
        load(p, out);
        uint8_t buf[16] = {};
        dump_state.buffer = buf;
        dump_state.buffer_size = sizeof buf;
        dump_state.fill = 0;
        put_image_byte(c.in);
        EXPECT_EQ(bytes(buf, buf + dump_state.fill), c.sent) << int(c.in);
        dump_state.buffer = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Golden streams of the sample printers, built here from the printers'
// command descriptions.

struct area {
    int x1, y1, x2, y2;
};

const uint8_t colour_map[16] = {7, 3, 6, 2, 5, 1, 4, 7, 0, 3, 6, 2, 5, 1, 4, 7};
const uint8_t palette[8][3] = {{90, 88, 85}, {5, 6, 36},   {30, 53, 16}, {12, 39, 73},
                               {53, 8, 14},  {65, 19, 43}, {89, 85, 19}, {4, 4, 6}};

// Column bands at one printer dot per pixel, mapview's options (solid).
bytes column_stream(const picture &pic, area a, int pins, const std::string &graphics) {
    bytes s;
    const int w = a.x2 - a.x1 + 1, h = a.y2 - a.y1 + 1;
    for (int band = 0; band < h; band += pins) {
        append(s, graphics);
        le16(s, w);
        for (int c = 0; c < w; ++c)
            for (int b = 0; b < pins / 8; ++b) {
                uint8_t v = 0;
                for (int j = 0; j < 8; ++j) {
                    const int r = band + b * 8 + j;
                    if (r < h && pic.at(a.x1 + c, a.y1 + r)) v = uint8_t(v | (0x80 >> j));
                }
                s.push_back(v);
            }
        append(s, "\r\n");
    }
    return s;
}

bytes colour_stream(const picture &pic, area a) {
    bytes s;
    const int h = a.y2 - a.y1 + 1;
    for (int band = 0; band < h; band += 24) {
        for (int pass = 0; pass < 7; ++pass) {
            s.push_back(0x1B);
            s.push_back('r');
            s.push_back(uint8_t(pass));
            int best = -1;
            for (int r = band; r < band + 24 && r < h; ++r)
                for (int x = a.x1; x <= a.x2; ++x)
                    if (colour_map[pic.at(x, a.y1 + r)] == pass) best = std::max(best, x);
            if (best < 0) continue;
            const int count = best - a.x1;
            append(s, "\x1b*\x27");
            le16(s, count + 1);
            for (int c = 0; c <= count; ++c)
                for (int b = 0; b < 3; ++b) {
                    uint8_t v = 0;
                    for (int j = 0; j < 8; ++j) {
                        const int r = band + b * 8 + j;
                        if (r < h && colour_map[pic.at(a.x1 + c, a.y1 + r)] == pass)
                            v = uint8_t(v | (0x80 >> j));
                    }
                    s.push_back(v);
                }
            s.push_back('\r');
        }
        append(s, "\r\n");
    }
    return s;
}

// One raster row: columns x1 .. x2 and one more showing x2 again; 'plane'
// -1 for solid dots, else the colour bit of that plane.
bytes raster_row(const picture &pic, area a, int y, int plane) {
    const int n = a.x2 - a.x1 + 1;
    bytes row(size_t((n + 8) / 8), 0);
    for (int c = 0; c <= n; ++c) {
        const int colour = pic.at(std::min(a.x1 + c, a.x2), y);
        const bool dot = plane < 0 ? colour != 0 : ((colour >> plane) & 1) != 0;
        if (dot) row[size_t(c / 8)] = uint8_t(row[size_t(c / 8)] | (0x80 >> (c % 8)));
    }
    return row;
}

bytes expected_stream(int printer, const picture &pic, area a, int planes) {
    bytes s;
    const int n = a.x2 - a.x1 + 1;
    const int wbytes = (n + 8) / 8;
    switch (printer) {
    case 1:
        append(s, "\x1b@\x1b" "A\x08");
        { bytes b = column_stream(pic, a, 8, "\x1b*\x05"); s.insert(s.end(), b.begin(), b.end()); }
        append(s, "\x1b" "2\x1b@");
        break;
    case 2:
        append(s, "\x1b@\x1b" "3\x18");
        { bytes b = column_stream(pic, a, 24, "\x1b*\x27"); s.insert(s.end(), b.begin(), b.end()); }
        append(s, "\x1b" "2\x1b@");
        break;
    case 5:
        append(s, "\x1b@\x1b" "3\x18");
        { bytes b = colour_stream(pic, a); s.insert(s.end(), b.begin(), b.end()); }
        append(s, "\x1b" "2\x1br");
        s.push_back(0);
        append(s, "\x1b@");
        break;
    case 3:
    case 7:
    case 8: {
        const int res = printer == 3 ? 300 : printer == 7 ? 75 : 600;
        append(s, "\x1b" "E\x1b*t" + dec(res) + "R\x1b*r1A");
        for (int y = a.y1; y <= a.y2; ++y) {
            append(s, "\x1b*b" + dec(wbytes) + "W");
            bytes r = raster_row(pic, a, y, -1);
            s.insert(s.end(), r.begin(), r.end());
        }
        append(s, "\x1b*rB\x1b*b0W\x1b" "E");
        break;
    }
    case 4:
        append(s, std::string("\x1b@\x1b(U\x01\0\x0a\x1b(G\x01\0\x01", 14));
        for (int y = a.y1; y <= a.y2; ++y) {
            append(s, std::string("\x1b.\0\x0a\x0a\x01", 6));
            le16(s, n + 1);
            bytes r = raster_row(pic, a, y, -1);
            s.insert(s.end(), r.begin(), r.end());
            append(s, std::string("\r\x1b(v\x02\0\x01\0", 8));
        }
        append(s, "\x1b@");
        break;
    case 6: {
        append(s, "\x1b" "E\x1b*t180R\x1b*r" + dec(planes) + "U\x1b*v18W");
        const uint8_t z[18] = {0, 0, uint8_t(planes), 8, 8, 8, 0, 0x5A, 0, 0x58, 0, 0x55, 0, 4, 0, 4, 0, 6};
        s.insert(s.end(), z, z + 18);
        for (int i = 0; i < 16; ++i) {
            for (int c = 0; c < 3; ++c) append(s, "\x1b*v" + dec(palette[i % 8][c]) + char('A' + c));
            append(s, "\x1b*v" + dec(i) + "I");
        }
        append(s, "\x1b*r1A");
        for (int y = a.y1; y <= a.y2; ++y)
            for (int p = 0; p < planes; ++p) {
                append(s, "\x1b*b" + dec(wbytes) + (p == planes - 1 ? "W" : "V"));
                bytes r = raster_row(pic, a, y, p);
                s.insert(s.end(), r.begin(), r.end());
            }
        append(s, "\x1b*rB\x1b" "E");
        break;
    }
    default: break;
    }
    return s;
}

TEST_F(P4Band, GoldenStreamsOfTheSamplePrinters) {
    struct {
        const char *name;
        int16_t code;
        screen_kind kind;
        int width, height, colours, planes;
    } screens[] = {
        {"VGA planar", 18, PLANAR, 640, 480, 16, 4},
        {"CGA two-colour", 6, CGA2, 640, 200, 2, 2},
        {"CGA four-colour", 4, CGA4, 320, 200, 4, 2},
        {"Hercules", 9, HERC, 720, 348, 2, 2},
    };
    const area a = {3, 2, 28, 30};
    dump_set_table_file(sample_table().c_str());
    for (auto &sc : screens) {
        clear_adapter();
        const picture pic = make_picture(sc.width, sc.height, sc.colours, uint32_t(sc.code));
        put_picture(pic, sc.kind);
        for (int printer = 1; printer <= 8; ++printer) {
            ASSERT_EQ(dump_load_printer(int16_t(printer), out.c_str()), 1);
            dump_set_video_mode(sc.code);
            const dump_layout lay;
            ASSERT_EQ(dump_area(int16_t(a.x1), int16_t(a.y1), int16_t(a.x2), int16_t(a.y2), &lay), 1)
                << sc.name << " printer " << printer << " error " << dump_error;
            const bytes got = read_file(out);
            const bytes want = expected_stream(printer, pic, a, sc.planes);
            EXPECT_EQ(got, want) << sc.name << " printer " << printer;
        }
    }
}

TEST_F(P4Band, DitheredColumnBands) {
    // Nine-pin bands with dithering: colour i takes pattern i with option 4
    // and pattern 15 - i without; the pattern's column bit restarts at the
    // top bit in every band and its row is the printer row mod 8.
    dump_set_table_file(sample_table().c_str());
    const picture pic = make_picture(640, 480, 16, 9);
    put_picture(pic, PLANAR);
    const area a = {40, 30, 61, 47};
    for (int16_t order : {1, 0}) {
        ASSERT_EQ(dump_load_printer(1, out.c_str()), 1);
        dump_set_video_mode(18);
        dump_set_options(-1, 1, order, -1, -1, -1);
        const dump_layout lay;
        ASSERT_EQ(dump_area(int16_t(a.x1), int16_t(a.y1), int16_t(a.x2), int16_t(a.y2), &lay), 1);
        bytes want;
        append(want, "\x1b@\x1b" "A\x08");
        const int w = a.x2 - a.x1 + 1, h = a.y2 - a.y1 + 1;
        for (int band = 0; band < h; band += 8) {
            append(want, "\x1b*\x05");
            le16(want, w);
            for (int c = 0; c < w; ++c) {
                uint8_t v = 0;
                for (int j = 0; j < 8 && band + j < h; ++j) {
                    const int colour = pic.at(a.x1 + c, a.y1 + band + j);
                    const uint8_t row = dump_builtin_patterns[order ? colour : 15 - colour][(band + j) % 8];
                    if (row & (0x80 >> (c % 8))) v = uint8_t(v | (0x80 >> j));
                }
                want.push_back(v);
            }
            append(want, "\r\n");
        }
        append(want, "\x1b" "2\x1b@");
        EXPECT_EQ(read_file(out), want) << "order " << order;
    }
}

TEST_F(P4Band, ColourPassWithoutPixelsSendsOnlyTheSelect) {
    dump_set_table_file(sample_table().c_str());
    ASSERT_EQ(dump_load_printer(5, out.c_str()), 1);
    dump_set_video_mode(18);
    for (int x = 0; x < 4; ++x) planar_pixel(x, 0, 1);   // colour 1: pass 3 only
    planar_pixel(0, 1, 8);                                // colour 8 at x1: pass 0
    const dump_layout lay;
    ASSERT_EQ(dump_area(0, 0, 7, 1, &lay), 1);
    bytes want;
    append(want, "\x1b@\x1b" "3\x18");
    for (int pass = 0; pass < 7; ++pass) {
        append(want, "\x1br");
        want.push_back(uint8_t(pass));
        if (pass == 0) {                                  // kept: its pixel is at x1
            append(want, "\x1b*\x27");
            le16(want, 1);
            append(want, std::string("\x40\0\0\r", 4));
        }
        if (pass == 3) {
            append(want, "\x1b*\x27");
            le16(want, 4);
            for (int c = 0; c < 4; ++c) append(want, std::string("\x80\0\0", 3));
            append(want, "\r");
        }
    }
    append(want, "\r\n\x1b" "2\x1br");
    want.push_back(0);
    append(want, "\x1b@");
    EXPECT_EQ(read_file(out), want);
}

// ---------------------------------------------------------------------------
// Dithering and row reuse.

TEST_F(P4Band, RasterRowsReuseTheirBuffers) {
    table_printer p;
    p.band = 1;
    p.hres = p.vres = 100;
    p.seq[4] = "[";
    p.seq[5] = "]";
    load(p, out);
    dump_set_video_mode(18);
    dump_set_units(P4_UNIT_PERCENT);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x) planar_pixel(x, y, 1);
    struct {
        int16_t order;
        int pattern;
    } cases[] = {{1, 1}, {0, 14}};
    for (auto &c : cases) {
        dump_set_options(-1, 1, c.order, -1, -1, -1);
        dump_layout lay;
        lay.width = 100;
        lay.height = 200;                       // rows twice over
        const uint64_t reads = dump_adapter_reads;
        ASSERT_EQ(dump_area(0, 0, 15, 3, &lay), 1);
        // Rows 0, 1, 3, 5 and 7 are built; rows 2, 4 and 6 repeat the one
        // before from its prepared buffer.  Sixteen pixels of four planes.
        EXPECT_EQ(dump_adapter_reads - reads, uint64_t(5 * 16 * 4));
        bytes want;
        for (int r = 0; r < 8; ++r) {
            const uint8_t v = dump_builtin_patterns[c.pattern][r % 8];
            want.push_back('[');
            want.push_back(v);
            want.push_back(v);
            want.push_back(uint8_t(v & 0x80));
            want.push_back(']');
        }
        EXPECT_EQ(read_file(out), want) << c.pattern;
    }
}

TEST_F(P4Band, CallerPatternsColourMapAndSolidTable) {
    table_printer p;
    p.band = 8;
    p.dots = 8;
    load(p, out);
    dump_set_video_mode(18);
    planar_pixel(0, 0, 2);
    planar_pixel(1, 0, 3);
    const dump_layout lay;
    // Solid table: colour 2 prints, colour 3 does not.
    uint8_t solid[16] = {};
    solid[2] = 1;
    dump_set_solid_colours(solid);
    ASSERT_EQ(dump_area(0, 0, 1, 0, &lay), 1);
    EXPECT_EQ(read_file(out), (bytes{0x80, 0x00}));
    // Caller patterns are used as given, whatever the options.
    uint8_t pats[128] = {};
    pats[3 * 8 + 0] = 0x40;                       // colour 3, row 0, column 1
    dump_set_patterns(pats);
    ASSERT_EQ(dump_area(0, 0, 1, 0, &lay), 1);
    EXPECT_EQ(read_file(out), (bytes{0x00, 0x80}));
    dump_set_patterns(nullptr);
    // A colour printer with a colour map of the caller's.
    table_printer q = p;
    q.passes = 3;
    load(q, out);
    uint8_t map[16];
    std::fill(map, map + 16, uint8_t(9));
    map[3] = 1;
    dump_set_colour_map(map);
    ASSERT_EQ(dump_area(0, 0, 1, 0, &lay), 1);
    EXPECT_EQ(read_file(out), (bytes{0x1B, 'r', 0, 0x1B, 'r', 1, 0x00, 0x80, '\r'}));
}

TEST_F(P4Band, BytesPerPlaneForSixDotBytes) {
    table_printer p;
    p.band = 1;
    p.dots = 6;
    p.hres = p.vres = 100;
    p.seq[4] = "<W>:";
    load(p, out);
    dump_set_video_mode(18);
    for (int x = 0; x < 13; ++x) planar_pixel(x, 0, 15);
    const dump_layout lay;
    ASSERT_EQ(dump_area(0, 0, 12, 0, &lay), 1);
    // 13 pixels and the repeated one: 14 columns in (13 + 6) / 6 = 3 bytes of
    // six dots, the top dot 20h.
    EXPECT_EQ(read_file(out), (bytes{'3', ':', 0x3F, 0x3F, 0x30}));
}

TEST_F(P4Band, SixDotColumnsCycleThePatternOverSixBits) {
    // With six dots per byte the pattern's column bit runs 20h, 10h, ... 01h
    // and back to 20h, as the image bytes' own top dot is 20h.
    table_printer p;
    p.dots = 6;
    p.band = 6;
    p.hres = p.vres = 60;
    p.seq[4] = "[";
    p.seq[5] = "]";
    load(p, out);
    dump_set_video_mode(18);
    uint8_t patterns[128] = {};
    for (int r = 0; r < 8; ++r) patterns[15 * 8 + r] = 0x20;
    dump_set_patterns(patterns);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) planar_pixel(x, y, 15);
    const dump_layout lay;
    ASSERT_EQ(dump_area(0, 0, 7, 5, &lay), 1);
    dump_set_patterns(nullptr);
    EXPECT_EQ(read_file(out), (bytes{'[', 0x3F, 0, 0, 0, 0, 0, 0x3F, 0, ']'}));
}

TEST_F(P4Band, QuarterTurn) {
    table_printer p;
    p.band = 1;
    p.hres = p.vres = 100;
    p.seq[5] = "|";
    load(p, out);
    dump_set_video_mode(18);
    dump_set_options(0, -1, -1, -1, -1, -1);
    const picture pic = make_picture(640, 480, 16, 7);
    put_picture(pic, PLANAR);
    const area a = {100, 50, 111, 69};
    const dump_layout lay;
    ASSERT_EQ(dump_area(int16_t(a.x1), int16_t(a.y1), int16_t(a.x2), int16_t(a.y2), &lay), 1);
    // Printer row r shows screen column x2 - r; across it run the screen rows.
    bytes want;
    const int across = a.y2 - a.y1 + 1;
    for (int r = 0; r <= a.x2 - a.x1; ++r) {
        bytes row(size_t((across - 1 + 8) / 8), 0);
        for (int c = 0; c < across; ++c)
            if (pic.at(a.x2 - r, a.y1 + c)) row[size_t(c / 8)] = uint8_t(row[size_t(c / 8)] | (0x80 >> (c % 8)));
        want.insert(want.end(), row.begin(), row.end());
        want.push_back('|');
    }
    EXPECT_EQ(read_file(out), want);
}

// ---------------------------------------------------------------------------
// Outside decoders.

struct pbm {
    int width = 0, height = 0;
    std::vector<uint8_t> bits;   // one byte per pixel, 1 = black
    int at(int x, int y) const { return bits[size_t(y) * size_t(width) + size_t(x)]; }
};

bool read_pbm(const bytes &data, pbm &out) {
    size_t i = 0;
    auto token = [&]() {
        std::string t;
        while (i < data.size()) {
            const char c = char(data[i]);
            if (c == '#') {
                while (i < data.size() && data[i] != '\n') ++i;
                continue;
            }
            if (isspace(static_cast<unsigned char>(c))) {
                if (!t.empty()) break;
                ++i;
                continue;
            }
            t += c;
            ++i;
        }
        return t;
    };
    if (token() != "P4") return false;
    out.width = std::stoi(token());
    out.height = std::stoi(token());
    ++i;                                          // the one white-space byte
    const size_t row = size_t((out.width + 7) / 8);
    if (data.size() < i + row * size_t(out.height)) return false;
    out.bits.assign(size_t(out.width) * size_t(out.height), 0);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.bits[size_t(y) * size_t(out.width) + size_t(x)] =
                (data[i + size_t(y) * row + size_t(x / 8)] >> (7 - x % 8)) & 1;
    return true;
}

bytes run_tool(const std::string &command_line, const bytes &input) {
    const std::string in = temp_path("tool.in"), res = temp_path("tool.res");
    write_file(in, input);
    std::filesystem::remove(res);
    const std::string cmd = "timeout 30 " + command_line + " " + in + " > " + res + " 2>/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return read_file(res);
}

// The screen pixel behind each printer position, computed from the scaling
// rule: across, pixel i covers the positions from round(i * scale / 1000);
// down, row r shows pixel round(r * 1000 / scale), held at the area's end.
std::vector<int> across_pixels(int pixels, int positions) {
    const int scale = round_div(int64_t(positions) * 1000, pixels);
    auto start = [&](int i) { return std::min(round_div(int64_t(i) * scale, 1000), positions); };
    std::vector<int> out(size_t(std::max(positions, 0)));
    int i = 0;
    for (int c = 0; c < positions; ++c) {
        while (i + 1 < pixels && start(i + 1) <= c) ++i;
        out[size_t(c)] = i;
    }
    return out;
}

int down_pixel(int r, int pixels, int positions) {
    const int scale = round_div(int64_t(positions) * 1000, pixels);
    return std::min(round_div(int64_t(r) * 1000, scale), pixels - 1);
}

// The printout of 'pic' over area a shown on cols x rows dots; 'extra' is the
// number of printer columns beyond the image that repeat the last pixel.
pbm expected_printout(const picture &pic, area a, int cols, int rows, int extra) {
    pbm e;
    e.width = cols + extra;
    e.height = rows;
    e.bits.assign(size_t(e.width) * size_t(rows), 0);
    const int pw = a.x2 - a.x1 + 1, ph = a.y2 - a.y1 + 1;
    const std::vector<int> who = across_pixels(pw, cols);
    for (int r = 0; r < rows; ++r) {
        const int y = a.y1 + down_pixel(r, ph, rows);
        for (int c = 0; c < e.width; ++c) {
            const int x = a.x1 + (c < cols ? who[size_t(c)] : who.back());
            e.bits[size_t(r) * size_t(e.width) + size_t(c)] = pic.at(x, y) != 0;
        }
    }
    return e;
}

void expect_same_image(const pbm &got, const pbm &want, const char *what) {
    ASSERT_EQ(got.height, want.height) << what;
    ASSERT_GE(got.width, want.width) << what;
    int bad = 0;
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < got.width; ++x) {
            const int w = x < want.width ? want.at(x, y) : 0;
            if (got.at(x, y) != w && ++bad <= 5)
                ADD_FAILURE() << what << ": pixel " << x << "," << y << " is " << got.at(x, y);
        }
    EXPECT_EQ(bad, 0) << what;
}

// The tests' own PCL reader, for what thinkjettopbm does not read (it
// starts raster only at ESC * r A, at the left edge, and knows no cursor):
// resolution ESC * t # R, unit of measure ESC & u # D (PCL units, 300 per
// inch unless set), cursor ESC * p # X / # Y, raster start ESC * r # A (1:
// at the cursor, else at the left edge), rows ESC * b # W, raster end
// ESC * r B.  Dots land on a page in raster dots.
struct pcl_page {
    int res = 75;
    int left = -1, top = -1;          // where the raster started, in dots
    std::vector<std::vector<uint8_t>> rows;   // rows of dots from 'top'
    int dot(int x, int y) const {
        if (y < top || y >= top + int(rows.size()) || x < left) return 0;
        const std::vector<uint8_t> &r = rows[size_t(y - top)];
        const int i = x - left;
        return i < int(r.size()) ? r[size_t(i)] : 0;
    }
};

bool read_pcl(const bytes &s, pcl_page &page) {
    int unit = 300, cx = 0, cy = 0, row = 0;
    bool raster = false;
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] != 0x1B) { ++i; continue; }
        if (i + 1 < s.size() && s[i + 1] == 'E') { unit = 300; cx = cy = 0; i += 2; continue; }
        if (i + 2 >= s.size()) return false;
        const char group = char(s[i + 1]), kind = char(s[i + 2]);
        i += 3;
        for (;;) {                                  // parameter groups
            int value = 0;
            while (i < s.size() && isdigit(s[i])) value = value * 10 + (s[i++] - '0');
            if (i >= s.size()) return false;
            const char term = char(s[i++]);
            const char t = char(toupper(term));
            if (group == '*' && kind == 't' && t == 'R') page.res = value;
            else if (group == '&' && kind == 'u' && t == 'D') unit = value;
            else if (group == '*' && kind == 'p' && t == 'X') cx = value;
            else if (group == '*' && kind == 'p' && t == 'Y') cy = value;
            else if (group == '*' && kind == 'r' && t == 'A') {
                raster = true;
                page.left = value == 1 ? cx * page.res / unit : 0;
                page.top = cy * page.res / unit;
                row = 0;
            } else if (group == '*' && kind == 'r' && t == 'B') raster = false;
            else if (group == '*' && (kind == 'b' || kind == 'v') && (t == 'W' || t == 'V')) {
                if (i + size_t(value) > s.size()) return false;
                if (raster && kind == 'b' && t == 'W' && value > 0) {
                    std::vector<uint8_t> dots(size_t(value) * 8);
                    for (int b = 0; b < value * 8; ++b) dots[size_t(b)] = (s[i + size_t(b / 8)] >> (7 - b % 8)) & 1;
                    if (page.rows.size() <= size_t(row)) page.rows.resize(size_t(row) + 1);
                    page.rows[size_t(row)] = dots;
                    ++row;
                }
                i += size_t(value);
            }
            if (isupper(static_cast<unsigned char>(term))) break;
        }
    }
    return page.left >= 0;
}

TEST_F(P4Band, PclRasterStartsAtTheCursor) {
    struct {
        int16_t printer, code;
        screen_kind kind;
        int width, height, colours;
        area a;
        int16_t layout_width, x_offset, y_offset;
        int res;
    } cases[] = {
        {7, 18, PLANAR, 640, 480, 16, {0, 0, 639, 479}, 400, 100, 0, 75},     // reduced
        {3, 16, PLANAR, 640, 350, 16, {20, 10, 119, 69}, 100, 50, 0, 300},    // enlarged 3:1
        {3, 9, HERC, 720, 348, 2, {0, 0, 719, 347}, 300, 50, 0, 300},         // Hercules
        {8, 18, PLANAR, 640, 480, 16, {100, 100, 199, 149}, 100, 50, 25, 600}, // 600 dpi
    };
    dump_set_table_file(sample_table().c_str());
    dump_set_options(-2, -1, -1, -1, 1, 1);      // as mapview prints: form feed too
    for (auto &c : cases) {
        clear_adapter();
        const picture pic = make_picture(c.width, c.height, c.colours, 11);
        put_picture(pic, c.kind);
        ASSERT_EQ(dump_load_printer(c.printer, out.c_str()), 1);
        dump_set_video_mode(c.code);
        dump_layout lay;
        lay.width = c.layout_width;
        lay.x_offset = c.x_offset;
        lay.y_offset = c.y_offset;
        ASSERT_EQ(dump_area(int16_t(c.a.x1), int16_t(c.a.y1), int16_t(c.a.x2), int16_t(c.a.y2), &lay), 1);
        const int cols = mul_div_round(c.layout_width, int16_t(c.res), 100);
        const int rows = dump_state.last_row + 1;
        const int pw = c.a.x2 - c.a.x1 + 1;
        const int scale = round_div(int64_t(cols) * 1000, pw);
        const int n = round_div(int64_t(pw) * scale, 1000);      // column of x2 + 1
        const pbm want = expected_printout(pic, c.a, cols, rows, n + 1 - cols);
        const bytes stream = read_file(out);
        // The image sits at the layout's offsets, in the printer's dots.
        pcl_page page;
        ASSERT_TRUE(read_pcl(stream, page)) << c.printer;
        EXPECT_EQ(page.res, c.res);
        EXPECT_EQ(page.left, c.x_offset * c.res / 100) << c.printer;
        EXPECT_EQ(page.top, c.y_offset * c.res / 100) << c.printer;
        ASSERT_EQ(int(page.rows.size()), rows) << c.printer;
        int bad = 0;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < want.width + 8; ++x) {
                const int w = x < want.width ? want.at(x, y) : 0;
                if (page.dot(page.left + x, page.top + y) != w && ++bad <= 5)
                    ADD_FAILURE() << "printer " << c.printer << " dot " << x << "," << y;
            }
        EXPECT_EQ(bad, 0) << c.printer;
        // thinkjettopbm reads the same rows once raster starts at its edge.
        bytes at_edge = stream;
        const std::string cursor = "\x1b*r1A";
        auto where = std::search(at_edge.begin(), at_edge.end(), cursor.begin(), cursor.end());
        ASSERT_NE(where, at_edge.end());
        at_edge.erase(where + 3);
        pbm got;
        ASSERT_TRUE(read_pbm(run_tool("thinkjettopbm", at_edge), got));
        expect_same_image(got, want, "thinkjet");
    }
}

TEST_F(P4Band, EscP2RasterReadByEscp2topbm) {
    dump_set_table_file(sample_table().c_str());
    const picture pic = make_picture(640, 200, 2, 5);
    put_picture(pic, CGA2);
    dump_set_options(-2, -1, -1, -1, 1, 1);
    ASSERT_EQ(dump_load_printer(4, out.c_str()), 1);
    dump_set_video_mode(6);
    dump_layout lay;
    lay.width = 200;                               // 720 dots for 640 pixels
    lay.x_offset = 50;
    lay.y_offset = 25;
    ASSERT_EQ(dump_screen(lay), 1);
    // escp2topbm does not place the image: the stream itself shows that the
    // left margin (ESC l, half an inch in tenths) and the vertical position
    // (ESC ( V, in the 1/360 unit) are set before graphics mode, where
    // ESC l would not act.
    {
        const bytes s = read_file(out);
        const std::string margin("\x1bl\x05", 3), vpos("\x1b(V\x02\0\x5a\0", 7),
            graphics("\x1b(G\x01\0\x01", 6), unit("\x1b(U\x01\0\x0a", 6);
        auto at = [&](const std::string &what) {
            return std::search(s.begin(), s.end(), what.begin(), what.end()) - s.begin();
        };
        ASSERT_LT(at(graphics), long(s.size()));
        EXPECT_LT(at(unit), at(vpos));
        EXPECT_LT(at(margin), at(graphics));
        EXPECT_LT(at(vpos), at(graphics));
    }
    const area a = {0, 0, 639, 199};
    const int cols = 720, rows = dump_state.last_row + 1;
    EXPECT_EQ(rows, mul_div_round(150, 360, 100));
    const int n = round_div(int64_t(640) * round_div(int64_t(cols) * 1000, 640), 1000);
    pbm got;
    ASSERT_TRUE(read_pbm(run_tool("escp2topbm", read_file(out)), got));
    EXPECT_EQ(got.width, n + 1);
    expect_same_image(got, expected_printout(pic, a, cols, rows, n + 1 - cols), "escp2");
}

// The tests' own ESC/P column reader: ESC * m nL nH graphics (m 5: one
// byte per column, 39: three), ESC r n ribbon colour, CR back to the left
// end, LF down one band; the setup commands of the sample printers are
// skipped.  The dots of each colour land on a page of their own.
struct column_page {
    std::vector<std::vector<std::vector<uint8_t>>> colour;   // [colour][row][column]
    int dot(int c, int x, int y) const {
        if (c >= int(colour.size()) || y >= int(colour[size_t(c)].size())) return 0;
        const std::vector<uint8_t> &r = colour[size_t(c)][size_t(y)];
        return x < int(r.size()) ? r[size_t(x)] : 0;
    }
};

bool read_columns(const bytes &s, column_page &page) {
    int ribbon = 0, top = 0, x = 0, pins = 8;
    page.colour.assign(8, {});
    size_t i = 0;
    while (i < s.size()) {
        const uint8_t b = s[i];
        if (b == '\r') { x = 0; ++i; continue; }
        if (b == '\n') { top += pins; ++i; continue; }
        if (b != 0x1B || i + 1 >= s.size()) return false;
        const uint8_t cmd = s[i + 1];
        if (cmd == '@' || cmd == '2') { i += 2; continue; }
        if (cmd == 'A' || cmd == '3' || cmd == 'l' || cmd == 'J') { i += 3; continue; }
        if (cmd == 'r') { ribbon = s[i + 2]; i += 3; continue; }
        if (cmd != '*' || i + 4 >= s.size()) return false;
        const int per = s[i + 2] == 39 ? 3 : 1;
        pins = per * 8;
        const int n = s[i + 3] | (s[i + 4] << 8);
        i += 5;
        if (i + size_t(n * per) > s.size()) return false;
        auto &rows = page.colour[size_t(ribbon)];
        if (int(rows.size()) < top + pins) rows.resize(size_t(top + pins));
        for (int c = 0; c < n; ++c, ++x)
            for (int j = 0; j < pins; ++j)
                if ((s[i + size_t(c * per + j / 8)] >> (7 - j % 8)) & 1) {
                    auto &r = rows[size_t(top + j)];
                    if (int(r.size()) <= x) r.resize(size_t(x) + 1);
                    r[size_t(x)] = 1;
                }
        i += size_t(n * per);
    }
    return true;
}

// The quarter-turned 24-pin printout of mapview's layout on a 640 x 480
// screen: the rounding puts the first printed row one pixel right of the
// screen, where it must show the last column (x = 640 would read the next
// line's first pixel).  Every dot is compared with the screen.
TEST_F(P4Band, QuarterTurnedColumnBandsStayOnTheScreen) {
    dump_set_table_file(sample_table().c_str());
    picture pic = make_picture(640, 480, 16, 13);
    for (int y = 0; y < 480; ++y) pic.px[size_t(y) * 640] = 0;   // column 0 blank, 639 not
    put_picture(pic, PLANAR);
    ASSERT_EQ(dump_load_printer(2, out.c_str()), 1);
    dump_set_video_mode(18);
    dump_set_options(0, -1, -1, -1, -1, -1);
    dump_layout lay;
    lay.width = 750;
    lay.x_offset = 50;
    ASSERT_EQ(dump_screen(lay), 1);
    // 7.5 by 5.62 inches at 180 dpi: 1350 printer rows down the paper, each
    // a screen column, and 1012 columns across, each a screen row.
    const int down = mul_div_round(750, 180, 100), across = mul_div_round(562, 180, 100);
    const int hscale = round_div(int64_t(down) * 1000, 640);
    ASSERT_GT(round_div(int64_t(down - 1) * 1000, hscale), 639);   // the case at hand
    column_page page;
    ASSERT_TRUE(read_columns(read_file(out), page));
    const std::vector<int> row_of = across_pixels(480, across);
    int bad = 0;
    for (int r = 0; r < down + 24; ++r) {
        const int x = r < down ? std::min(round_div(int64_t(down - 1 - r) * 1000, hscale), 639) : -1;
        for (int c = 0; c < across + 8; ++c) {
            const int want = x >= 0 && c < across && pic.at(x, row_of[size_t(c)]) != 0;
            if (page.dot(0, c, r) != want && ++bad <= 5)
                ADD_FAILURE() << "row " << r << " column " << c << " shows " << page.dot(0, c, r);
        }
    }
    EXPECT_EQ(bad, 0);
}

// Colour passes at a 2:1 enlargement: each pass runs to the last printer
// column of the rightmost pixel of its colours, so a one-pixel line prints
// both of its dots.  Every dot of every pass is compared with the screen.
TEST_F(P4Band, ColourPassesCoverTheirPixels) {
    dump_set_table_file(sample_table().c_str());
    const picture pic = make_picture(640, 480, 16, 21);
    put_picture(pic, PLANAR);
    ASSERT_EQ(dump_load_printer(5, out.c_str()), 1);
    dump_set_video_mode(18);
    dump_set_units(P4_UNIT_PERCENT);
    dump_layout lay;
    lay.width = lay.height = 200;
    const area a = {3, 2, 28, 30};
    ASSERT_EQ(dump_area(int16_t(a.x1), int16_t(a.y1), int16_t(a.x2), int16_t(a.y2), &lay), 1);
    const int pw = a.x2 - a.x1 + 1, ph = a.y2 - a.y1 + 1;
    const int cols = 2 * pw, rows = 2 * ph;
    column_page page;
    ASSERT_TRUE(read_columns(read_file(out), page));
    const std::vector<int> x_of = across_pixels(pw, cols);
    int bad = 0, dots = 0;
    for (int pass = 0; pass < 7; ++pass)
        for (int r = 0; r < rows + 24; ++r) {
            // Down the paper printer row r shows round(r / 2), none past y2.
            const int y = round_div(int64_t(r) * 1000, 2000);
            for (int c = 0; c < cols + 8; ++c) {
                const int want = y < ph && c < cols && colour_map[pic.at(a.x1 + x_of[size_t(c)], a.y1 + y)] == pass;
                dots += want;
                if (page.dot(pass, c, r) != want && ++bad <= 5)
                    ADD_FAILURE() << "pass " << pass << " row " << r << " column " << c;
            }
        }
    EXPECT_EQ(bad, 0);
    EXPECT_GT(dots, 100);
}

// Column printers whose dots per band are not a multiple of the dots per
// byte: the band's last byte carries the remaining rows in its top bits.
TEST_F(P4Band, BandsWithAPartialLastByte) {
    struct {
        uint8_t dots, band;
    } cases[] = {{8, 12}, {6, 8}, {7, 24}};
    const picture pic = make_picture(640, 480, 2, 17);
    put_picture(pic, PLANAR);
    const area a = {5, 3, 24, 30};
    for (auto &c : cases) {
        table_printer p;
        p.dots = c.dots;
        p.band = c.band;
        p.seq[4] = "[";
        p.seq[5] = "]";
        load(p, out);
        dump_set_video_mode(18);
        const dump_layout lay;
        ASSERT_EQ(dump_area(int16_t(a.x1), int16_t(a.y1), int16_t(a.x2), int16_t(a.y2), &lay), 1);
        const bytes s = read_file(out);
        const int per = (c.band + c.dots - 1) / c.dots;          // bytes per column
        const int w = a.x2 - a.x1 + 1, h = a.y2 - a.y1 + 1;
        const int bands = (h + c.band - 1) / c.band;
        ASSERT_EQ(s.size(), size_t(bands) * size_t(w * per + 2)) << int(c.dots) << "/" << int(c.band);
        int bad = 0;
        for (int b = 0; b < bands; ++b) {
            const size_t at = size_t(b) * size_t(w * per + 2);
            ASSERT_EQ(s[at], '[');
            ASSERT_EQ(s[at + 1 + size_t(w * per)], ']');
            for (int x = 0; x < w; ++x)
                for (int j = 0; j < c.band; ++j) {
                    const uint8_t byte = s[at + 1 + size_t(x * per + j / c.dots)];
                    const int got = (byte >> (c.dots - 1 - j % c.dots)) & 1;
                    const int r = b * c.band + j;
                    const int want = r < h && pic.at(a.x1 + x, a.y1 + r) != 0;
                    if (got != want && ++bad <= 5)
                        ADD_FAILURE() << int(c.dots) << "/" << int(c.band) << " dot " << x << "," << r;
                }
            // No bit above the byte's dots is set.
            for (int k = 0; k < w * per; ++k) EXPECT_EQ(s[at + 1 + size_t(k)] >> c.dots, 0);
        }
        EXPECT_EQ(bad, 0) << int(c.dots) << "/" << int(c.band);
    }
}

// The graphics data of every ESC * m nL nH command in a stream.
std::vector<bytes> column_graphics(const bytes &s, int bytes_per_column) {
    std::vector<bytes> bands;
    for (size_t i = 0; i + 4 < s.size(); ++i) {
        if (s[i] != 0x1B || s[i + 1] != '*') continue;
        const size_t n = size_t(s[i + 3] | (s[i + 4] << 8)) * size_t(bytes_per_column);
        if (i + 5 + n > s.size()) break;
        bands.emplace_back(s.begin() + long(i + 5), s.begin() + long(i + 5 + n));
        i += 4 + n;
    }
    return bands;
}

TEST_F(P4Band, NinePinBandsAgreeWithPbmtoepson) {
    // The sample 9-pin printer frames the same ESC * 5 bands differently:
    // it starts with ESC @ before ESC A 8 and ends each band with CR LF,
    // where pbmtoepson sends LF alone and ends with FF ESC @; pbmtoepson
    // also leaves out the blank columns at the right end of a band, where
    // the library always sends the full width.  So the graphics data of the
    // bands are compared, the columns pbmtoepson leaves out being blank.
    dump_set_table_file(sample_table().c_str());
    const picture pic = make_picture(640, 200, 2, 3);
    put_picture(pic, CGA2);
    ASSERT_EQ(dump_load_printer(1, out.c_str()), 1);
    dump_set_video_mode(6);
    const area a = {5, 3, 104, 39};                 // 100 x 37: a partial last band
    const dump_layout lay;
    ASSERT_EQ(dump_area(int16_t(a.x1), int16_t(a.y1), int16_t(a.x2), int16_t(a.y2), &lay), 1);
    std::string text = "P1\n100 37\n";
    for (int y = a.y1; y <= a.y2; ++y) {
        for (int x = a.x1; x <= a.x2; ++x) text += pic.at(x, y) ? "1 " : "0 ";
        text += "\n";
    }
    const bytes theirs = run_tool("pbmtoepson -protocol=escp9", B(text));
    const std::vector<bytes> ours_bands = column_graphics(read_file(out), 1);
    const std::vector<bytes> their_bands = column_graphics(theirs, 1);
    ASSERT_EQ(ours_bands.size(), 5u);
    ASSERT_EQ(their_bands.size(), ours_bands.size());
    for (size_t b = 0; b < ours_bands.size(); ++b) {
        ASSERT_LE(their_bands[b].size(), ours_bands[b].size()) << "band " << b;
        for (size_t i = 0; i < ours_bands[b].size(); ++i) {
            const int theirs_at = i < their_bands[b].size() ? their_bands[b][i] : 0;
            EXPECT_EQ(int(ours_bands[b][i]), theirs_at) << "band " << b << " column " << i;
        }
    }
    // Both use the 72 dpi plotter density ESC * 5.
    EXPECT_NE(std::search(theirs.begin(), theirs.end(), std::begin("\x1b*\x05"), std::end("\x1b*\x05") - 1),
              theirs.end());
}

}  // namespace
