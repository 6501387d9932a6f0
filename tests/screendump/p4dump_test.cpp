// The dump pipeline: rounding, scaling, the scale map, output and errors.
#include "tests/screendump/p4fixture.h"

using namespace p4test;

namespace {

// Runs whole dumps, and the scaling and map steps on their own, against the library's global
// state. The dumping tests load a one-printer table, call dump_area or dump_screen, then compare
// the answer, dump_error and the bytes written. Options, units and band slots outlive a test, so
// SetUp restores them first and begins with a blank 640 by 480 planar screen.
class P4Dump : public ::testing::Test {
protected:
    void SetUp() override {
        reset_library();
        clear_adapter();
        dump_set_video_mode(18);
        out = temp_path("dump.out");
    }
    std::string out;
};

// A raster printer with square dots, sending one dot row at a time (band 1). Sequence 0 opens the
// job, 2 and 3 go around the image, and 4 precedes each row, with <W> replaced by the row's byte
// count. The escape is split from the E because E is a hex digit and would otherwise be taken into
// \x1b.
table_printer raster(int16_t res) {
    table_printer p;
    p.number = 3;
    p.band = 1;
    p.hres = p.vres = res;
    p.seq[0] = "\x1b" "E";
    p.seq[2] = "\x1b*rA";
    p.seq[3] = "\x1b*rB";
    p.seq[4] = "\x1b*b<W>W";
    return p;
}

// Halves round away from zero on both sides: 5 / -2 is -2.5 and gives -3, while 900 * 1000 / 640 =
// 1406.25 gives 1406. A zero divisor answers 0, and a result outside 16 bits stops at 32767 or
// -32768 instead of wrapping.
TEST(P4MulDivRound, Table) {
    struct {
        int16_t a, b, c, want;
    } cases[] = {
        {900, 1000, 640, 1406}, {750, 120, 100, 900}, {1, 1, 2, 1},   {-1, 1, 2, -1},
        {3, 1, 2, 2},           {-3, 1, 2, -2},       {1, 1, 3, 0},   {2, 1, 3, 1},
        {5, 1, -2, -3},         {-5, -1, 2, 3},       {0, 5, 7, 0},   {7, 7, 0, 0},
        {32767, 32767, 1, 32767}, {-32768, 32767, 1, -32768}, {300, 1000, 3000, 100},
        {1000, 1000, 1000, 1000}, {32767, 2, 2, 32767},
    };
    for (auto &c : cases)
        EXPECT_EQ(mul_div_round(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
}

TEST_F(P4Dump, FourThirdsShapeWhateverThePixelCount) {
    table_printer p = raster(120);
    load(p, out);
    // These modes have 480, 350 and 200 rows, yet one set of expected sizes serves them all, since
    // the paper shape is fixed at 4:3. A width of 750 gives height 562, and 562 * 120 / 100 is 674
    // rows, so last_row is 673.
    for (int16_t code : {18, 16, 14}) {
        dump_set_video_mode(code);
        dump_state.x1 = dump_state.y1 = 0;
        dump_state.x2 = screen_layout.last_x;
        dump_state.y2 = screen_layout.last_y;
        setup_scaling(750, 0);
        EXPECT_EQ(dump_state.last_col, 899) << code;             // 7.5 in at 120 dpi
        EXPECT_EQ(dump_state.last_row, 562 * 120 / 100 - 1) << code;  // h = 562
        EXPECT_EQ(dump_state.hscale, 1406) << code;
        // A zero width is derived from the height: 562 * 4 / 3 is 749, then 898.8 dots rounds to
        // 899, so last_col is 898.
        setup_scaling(0, 562);
        EXPECT_EQ(dump_state.last_col, mul_div_round(749, 120, 100) - 1) << code;  // 562*4/3
    }
    // Quarter turn: the resolutions exchange, and across/down swap.
    dump_set_options(0, -1, -1, -1, -1, -1);
    table_printer q = raster(120);
    // Unequal resolutions make the exchange visible: the 750 is now measured at 60 dpi, giving 450
    // dots and last_col 449.
    q.vres = 60;
    load(q, out);
    dump_set_video_mode(18);
    setup_scaling(750, 0);
    EXPECT_EQ(dump_state.last_col, 750 * 60 / 100 - 1);
    EXPECT_EQ(dump_state.last_across, dump_state.last_row);
    EXPECT_EQ(dump_state.last_down, dump_state.last_col);
    // Unit 3: percent of the area's pixels.
    dump_set_options(-2, -1, -1, -1, -1, -1);
    dump_set_units(P4_UNIT_PERCENT);
    dump_state.x2 = 99;
    dump_state.y2 = 74;
    // Percent does not use the printer's dpi: 200 percent of 100 by 75 pixels is 200 by 150 dots,
    // and hscale is in thousandths, so 2000.
    setup_scaling(200, 200);
    EXPECT_EQ(dump_state.last_col, 199);
    EXPECT_EQ(dump_state.last_row, 149);
    EXPECT_EQ(dump_state.hscale, 2000);
}

// Zero asks for the current unit without changing it. Values outside 1 to 3 answer 0 and leave the
// unit alone, which the query after 4 and -1 shows by still giving 1.
TEST_F(P4Dump, Units) {
    EXPECT_EQ(dump_set_units(0), 2);
    EXPECT_EQ(dump_set_units(1), 1);
    EXPECT_EQ(dump_set_units(4), 0);
    EXPECT_EQ(dump_set_units(-1), 0);
    EXPECT_EQ(dump_set_units(0), 1);
    EXPECT_EQ(dump_set_units(3), 3);
}

// Each argument governs one bit: -2 restores its default, -1 keeps it, 0 clears it and another
// value sets it, so 5 counts as on. By default only bit 1 is set.
TEST_F(P4Dump, Options) {
    dump_set_options(-2, -2, -2, -2, -2, -2);
    EXPECT_EQ(dump_options, 1);
    dump_set_options(0, 1, 5, -1, 1, 0);
    EXPECT_EQ(dump_options, 2 | 4 | 16);
    dump_set_options(-2, -1, -1, -1, 1, 1);      // mapview's call
    EXPECT_EQ(dump_options, 1 | 2 | 4 | 16 | 32);
    dump_set_options(-1, 0, -2, -1, -1, -1);
    EXPECT_EQ(dump_options, 1 | 16 | 32);
}

// The scale map across for an area of 'pixels' shown on 'positions' dots.
bytes scale_map(int32_t pixels, int32_t positions, bool *ok = nullptr) {
    // Fills dump_state by hand, bypassing setup_scaling, so that the map depends on nothing but
    // the two counts. The area is a single row shown on a single dot row.
    dump_state.x1 = 0;
    dump_state.x2 = int16_t(pixels - 1);
    dump_state.y1 = dump_state.y2 = 0;
    dump_state.last_col = int16_t(positions - 1);
    dump_state.last_row = 0;
    // Thousandths of a dot per pixel: 12 positions for 4 pixels give 3000, 4 for 8 give 500.
    dump_state.hscale = mul_div_round(int16_t(positions), 1000, int16_t(pixels));
    const bool built = build_scale_map();
    if (ok) *ok = built;
    return dump_state.scale_map;
}

// The high four bits of a map byte are the step to the next source pixel, the low four the number
// of dots it fills, and two zero bytes end the map. A run above 15 is split with a step of 0, so
// 20 dots become 0F 05. At 1:15 the steps 7 and 15 pick pixels 7 and 22, the middle of each group.
TEST_F(P4Dump, ScaleMaps) {
    struct {
        int32_t pixels, positions;
        bytes want;
    } cases[] = {
        {4, 4, {0x01, 0x11, 0x11, 0x11, 0, 0}},
        {4, 12, {0x03, 0x13, 0x13, 0x13, 0, 0}},                  // 3:1
        {8, 4, {0x01, 0x21, 0x21, 0x21, 0, 0}},                   // 1:2
        {2, 40, {0x0F, 0x05, 0x1F, 0x05, 0, 0}},                  // 20:1, split runs
        {30, 2, {0x71, 0xF1, 0, 0}},                              // 1:15, middle pixels
        {3, 4, {0x01, 0x12, 0x11, 0, 0}},
    };
    for (auto &c : cases) {
        bool ok = false;
        EXPECT_EQ(scale_map(c.pixels, c.positions, &ok), c.want) << c.pixels << ":" << c.positions;
        EXPECT_TRUE(ok);
        // The runs always add up to the printer positions.
        int32_t total = 0;
        for (uint8_t b : dump_state.scale_map) total += b & 15;
        EXPECT_EQ(total, c.positions);
    }
    bool ok = true;
    // A step of 16 pixels does not fit in four bits, so building the map must fail.
    scale_map(64, 4, &ok);                                        // 1:16
    EXPECT_FALSE(ok);
}

TEST_F(P4Dump, ReductionBeyondTheMapFails) {
    table_printer p = raster(75);
    load(p, out);
    dump_layout lay;
    lay.width = 50;                              // 37 dots for 640 pixels
    EXPECT_EQ(dump_screen(lay), 0);
    EXPECT_EQ(dump_error, 6);
    EXPECT_TRUE(std::filesystem::exists(out));
    EXPECT_TRUE(read_file(out).empty());
}

// A layout that leaves no printer dot (negative sizes, or a width that
// rounds to no dot) has no image to send: the dump fails with error 6 and
// leaves its output empty, never asking for row buffers of a negative size.
TEST_F(P4Dump, LayoutWithoutDotsFails) {
    const dump_layout layouts[] = {{-1000, 0, 0, 0}, {0, -1000, 0, 0}, {-5, -7, 0, 0}, {0, 0, 0, 0}};
    for (int16_t band : {1, 8}) {
        table_printer p = raster(300);
        p.band = uint8_t(band);
        p.seq[4] = "[";
        load(p, out);
        for (const dump_layout &lay : layouts) {
            // Only the last layout has both sizes zero; that asks for the default size and prints,
            // so it is the one expected to succeed.
            const bool empty = lay.width != 0 || lay.height != 0;
            EXPECT_EQ(dump_screen(lay), empty ? 0 : 1) << band << " " << lay.width << "x" << lay.height;
            EXPECT_EQ(dump_error, empty ? 6 : 0) << band << " " << lay.width;
            if (empty) {
                EXPECT_TRUE(read_file(out).empty()) << band << " " << lay.width;
            }
            load(p, out);                          // clears the error
        }
        // One percent of ten pixels rounds to no dot.
        dump_layout tiny;
        tiny.width = 1;
        tiny.height = 1;
        dump_set_units(P4_UNIT_PERCENT);
        EXPECT_EQ(dump_area(0, 0, 9, 9, &tiny), 0) << band;
        EXPECT_EQ(dump_error, 6) << band;
        // The second turn of the band loop reads the layouts in hundredths of an inch again, so
        // percent must not stay set.
        dump_set_units(P4_UNIT_INCH100);
    }
}

TEST_F(P4Dump, AreaIsSwappedAndClipped) {
    table_printer p = raster(100);
    p.seq[4] = "<C>:";
    p.seq[5] = ";";
    load(p, out);
    planar_pixel(639, 479, 15);
    dump_layout lay;
    // The corners come in reverse order and partly off the screen; sorted and clipped they are
    // columns 632 to 639 and rows 470 to 479, the same area as the second call.
    ASSERT_EQ(dump_area(700, 500, 632, 470, &lay), 1);
    const bytes a = read_file(out);
    ASSERT_EQ(dump_area(632, 470, 639, 479, &lay), 1);
    EXPECT_EQ(read_file(out), a);
    // Ten rows of eight columns, plus the one beyond x2 that repeats it.
    std::string want = "\x1b" "E\x1b*rA";
    // Pixel 639 is the eighth column, hence 01h, and its repeat is the ninth, hence 80h in a
    // second byte. The blank rows need an explicit length because the literal starts with zero
    // bytes.
    for (int r = 0; r < 10; ++r) want += std::string("9:") + (r == 9 ? "\x01\x80;" : std::string("\0\0;", 3));
    want += "\x1b*rB";
    EXPECT_EQ(a, B(want));
}

TEST_F(P4Dump, SmallBufferGivesTheSameStream) {
    table_printer p = raster(150);
    load(p, out);
    put_picture(make_picture(640, 480, 16), PLANAR);
    dump_layout lay;
    lay.width = 300;
    uint64_t calls = dump_write_calls;
    ASSERT_EQ(dump_screen(lay), 1);
    const uint64_t big_calls = dump_write_calls - calls;
    const bytes big = read_file(out);
    dump_use_small_buffer(true);
    calls = dump_write_calls;
    ASSERT_EQ(dump_screen(lay), 1);
    const uint64_t small_calls = dump_write_calls - calls;
    EXPECT_EQ(read_file(out), big);
    // Rounded-up division: the buffer is written each time it fills, and once more for a partial
    // rest, so 1025 bytes would take two calls.
    EXPECT_EQ(big_calls, (big.size() + 1023) / 1024);
    EXPECT_EQ(small_calls, (big.size() + 63) / 64);
}

TEST_F(P4Dump, OutputErrors) {
    table_printer p = raster(100);
    load(p, temp_path("no-such-dir/x.prn"));
    dump_layout lay;
    EXPECT_EQ(dump_area(0, 0, 7, 7, &lay), 0);
    EXPECT_EQ(dump_error, 15);
    // A short write (a full disk) stops the output.
    if (std::filesystem::exists("/dev/full")) {
        load(p, "/dev/full");
        EXPECT_EQ(dump_area(0, 0, 7, 7, &lay), 0);
        EXPECT_EQ(dump_error, 516);
    }
    // No band routine for the printer's kind.
    load(p, out);
    // Raster printers use slot 1. The next test gets it back through dump_install_bands in
    // reset_library.
    dump_band_slots[1] = nullptr;
    EXPECT_EQ(dump_area(0, 0, 7, 7, &lay), 0);
    EXPECT_EQ(dump_error, 6);
    EXPECT_TRUE(read_file(out).empty());
}

TEST_F(P4Dump, PrinterDevice) {
    table_printer p = raster(100);
    const std::string device = temp_path("lpt1.out");
    // Device output is appended, not truncated, as the three jobs expected at the end show, so an
    // old file would spoil the comparison.
    std::filesystem::remove(device);
    planar_pixel(0, 0, 15);
    dump_layout lay;
    for (const char *name : {"LPT1", "lpt1:", "PRN"}) {
        unsetenv("PCL_PRINTER");
        load(p, name);
        EXPECT_EQ(dump_area(0, 0, 0, 0, &lay), 0) << name;   // no printer there
        EXPECT_EQ(dump_error, 15) << name;
        setenv("PCL_PRINTER", device.c_str(), 1);
        load(p, name);
        EXPECT_EQ(dump_area(0, 0, 0, 0, &lay), 1) << name;
    }
    unsetenv("PCL_PRINTER");
    // The single pixel and its repeat make two dots, C0h in one byte, hence the count 1 before W.
    std::string one = "\x1b" "E\x1b*rA\x1b*b1W\xC0\x1b*rB";
    EXPECT_EQ(read_file(device), B(one + one + one));
}

// The callback receives nothing but four numbers, so its count, last arguments and stopping point
// are kept in globals that the test sets before each dump.
int16_t progress_calls;
int16_t progress_last[4];
int16_t stop_after;
int16_t progress(int16_t x, int16_t y, int16_t first, int16_t last) {
    ++progress_calls;
    progress_last[0] = x;
    progress_last[1] = y;
    progress_last[2] = first;
    progress_last[3] = last;
    // Nonzero continues the dump and 0 stops it: with stop_after 3, calls one and two answer 1 and
    // the third answers 0.
    return progress_calls < stop_after ? 1 : 0;
}

TEST_F(P4Dump, ProgressAndTheThirdSlot) {
    table_printer p = raster(100);
    p.seq[4] = "R";
    load(p, out);
    dump_set_progress(progress);
    progress_calls = 0;
    stop_after = 3;
    dump_layout lay;
    ASSERT_EQ(dump_area(10, 20, 17, 29, &lay), 1);
    EXPECT_EQ(progress_calls, 3);                // stopped after the third row
    // Rows 20, 21 and 22 were reached. The third and fourth arguments count dot rows from 0, so
    // they are 2 and 9 for the third row of ten.
    EXPECT_EQ(progress_last[1], 22);
    EXPECT_EQ(progress_last[2], 2);
    EXPECT_EQ(progress_last[3], 9);
    const bytes got = read_file(out);
    EXPECT_EQ(std::count(got.begin(), got.end(), 'R'), 3);
    EXPECT_EQ(got.back(), 'B');                  // sequences after the image still go
    // A printer whose job start begins with "PJ" is driven by the third slot.
    p.seq[0] = "PJ";
    load(p, out);
    progress_calls = 0;
    stop_after = 100;
    ASSERT_EQ(dump_area(0, 0, 7, 7, &lay), 1);
    // Here the progress routine stands in for a band routine: it is called once and no row
    // sequence "R" is sent. Without it the slot is empty, and the dump fails with error 6.
    EXPECT_EQ(progress_calls, 1);
    EXPECT_EQ(read_file(out), B("PJ\x1b*rA\x1b*rB"));
    dump_set_progress(nullptr);
    EXPECT_EQ(dump_area(0, 0, 7, 7, &lay), 0);
    EXPECT_EQ(dump_error, 6);
}

}  // namespace
