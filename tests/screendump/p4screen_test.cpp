// Screen layouts, pixel addresses and row scans through the adapter.
#include "tests/screendump/p4fixture.h"

using namespace p4test;

namespace {

// Checks the screen side by itself: a test selects a mode, puts bytes into adapter memory, and
// reads them back by pixel or by row scan. SetUp selects no mode, so each test must do so before
// reading. The registers are reset because one test deliberately leaves the graphics controller in
// an unusual state.
class P4Screen : public ::testing::Test {
protected:
    void SetUp() override {
        clear_adapter();
        reset_graphics_registers();
    }
};

// The last column and row are inclusive. Bytes per line follow from the pixel packing: 320 pixels
// at two bits and 640 at one bit both take 80, 720 at one bit take 90, and 320 on planes take 40
// in each plane.
TEST_F(P4Screen, LayoutTable) {
    struct {
        int16_t code;
        int16_t last_x, last_y, kind;
        uint16_t segment;
        int16_t bpl, planes;
    } cases[] = {
        {0, 319, 199, P4_KIND_CGA4, 0xB800, 80, 1},
        {4, 319, 199, P4_KIND_CGA4, 0xB800, 80, 2},
        {5, 319, 199, P4_KIND_CGA4, 0xB800, 80, 2},
        {6, 639, 199, P4_KIND_CGA2, 0xB800, 80, 2},
        {7, 319, 199, P4_KIND_CGA4, 0xB800, 80, 1},
        {8, 319, 199, P4_KIND_CGA4, 0xB800, 80, 2},
        {9, 719, 347, P4_KIND_HERC, 0xB000, 90, 2},
        {13, 319, 199, P4_KIND_PLANAR, 0xA000, 40, 4},
        {14, 639, 199, P4_KIND_PLANAR, 0xA000, 80, 4},
        {16, 639, 349, P4_KIND_PLANAR, 0xA000, 80, 4},
        {17, 639, 479, P4_KIND_PLANAR, 0xA000, 80, 1},
        {18, 639, 479, P4_KIND_PLANAR, 0xA000, 80, 4},
    };
    for (auto &c : cases) {
        ASSERT_EQ(dump_set_video_mode(c.code), 1) << c.code;
        EXPECT_EQ(screen_layout.last_x, c.last_x) << c.code;
        EXPECT_EQ(screen_layout.last_y, c.last_y) << c.code;
        EXPECT_EQ(screen_layout.kind, c.kind) << c.code;
        EXPECT_EQ(screen_layout.segment, c.segment) << c.code;
        EXPECT_EQ(screen_layout.bytes_per_line, c.bpl) << c.code;
        EXPECT_EQ(dump_plane_count(c.code), c.planes) << c.code;
        EXPECT_EQ(screen_layout.code, c.code);
    }
    // Codes without a layout change nothing.
    for (int16_t code : {10, 11, 12, -1}) {
        EXPECT_EQ(dump_set_video_mode(code), 0);
        // 18 is the final code of the loop above, so it is still the selected one.
        EXPECT_EQ(screen_layout.code, 18);
    }
}

TEST_F(P4Screen, CustomSizes) {
    // Before any size is set both custom entries are the single pixel (0, 0).
    ASSERT_EQ(dump_set_video_mode(19), 1);
    EXPECT_EQ(screen_layout.last_x, 0);
    EXPECT_EQ(screen_layout.last_y, 0);
    EXPECT_EQ(dump_plane_count(19), 4);
    EXPECT_EQ(dump_plane_count(20), 4);
    dump_set_screen_size(800, 600);
    EXPECT_EQ(screen_layout.last_x, 0);          // later selections only
    ASSERT_EQ(dump_set_video_mode(20), 1);
    EXPECT_EQ(screen_layout.last_x, 799);
    EXPECT_EQ(screen_layout.last_y, 599);
    EXPECT_EQ(screen_layout.bytes_per_line, 100);
    // At 100 bytes per line this is byte 59999 of each plane, so the larger screen still fits in
    // 64K.
    planar_pixel(799, 599, 9, 100);
    EXPECT_EQ(read_pixel(799, 599), 9);
    // The size outlasts the test. Setting it back to one pixel restores what the opening checks
    // expect if the test is repeated in the same process.
    dump_set_screen_size(1, 1);
}

// Bytes are placed by hand, not through the fixture's pixel writers, so an addressing mistake
// shared by writer and reader would still show.
TEST_F(P4Screen, PixelAddresses) {
    struct {
        int16_t code;
        uint8_t *memory;
        uint16_t offset;
        uint8_t value;
        int16_t x, y, colour;
    } cases[] = {
        {6, pc_cga_memory(), 0x2000, 0x80, 0, 1, 1},
        {6, pc_cga_memory(), 81, 0x80, 8, 2, 1},
        {6, pc_cga_memory(), 81, 0x01, 15, 2, 1},
        {9, pc_herc_memory(), 0x2000 + 90, 0x80, 0, 5, 1},
        {9, pc_herc_memory(), 0x6000 + 181, 0x02, 14, 11, 1},
        {4, pc_cga_memory(), 0x2000 + 81, 0xC0, 4, 3, 3},
        {4, pc_cga_memory(), 0x2000 + 81, 0x08, 6, 3, 2},
        {4, pc_cga_memory(), 0x2000 + 81, 0x01, 7, 3, 1},
    };
    for (auto &c : cases) {
        clear_adapter();
        dump_set_video_mode(c.code);
        c.memory[c.offset] = c.value;
        EXPECT_EQ(read_pixel(c.x, c.y), c.colour) << c.code << " " << c.x << "," << c.y;
        // Picks the other pixel of an even and odd pair, 14 for 15 and 15 for 14. It lies in the
        // same byte, so reading 0 there proves that the bits are separated.
        EXPECT_EQ(read_pixel(int16_t(c.x + 1 - 2 * (c.x & 1)), c.y), 0) << c.code;
    }
}

TEST_F(P4Screen, PlanarReadProgramsTheController) {
    dump_set_video_mode(16);
    // Plane bits 1, 0, 1, 0 (planes 3 to 0) at (13, 200).
    const int off = 200 * 80 + 1;
    // Column 13 is the sixth pixel of its byte, so its bit is 80h >> 5 = 04h. Planes 3 and 1 give
    // 8 + 2 = 10.
    pc_plane(3)[off] = 0x04;
    pc_plane(1)[off] = 0x04;
    // Leave the controller in a state that would spoil a plain read.
    pc_outp(0x3CE, 5);
    pc_outp(0x3CF, 0x08);   // read mode 1
    // Register 4 selects the plane for plain reads; it is left on plane 2, which is blank here.
    pc_outp(0x3CE, 4);
    pc_outp(0x3CF, 2);
    EXPECT_EQ(read_pixel(13, 200), 10);
    EXPECT_EQ(read_pixel(12, 200), 0);
    EXPECT_EQ(pc_inp(0x3CE), 8);                 // index left at the bit mask
    // Written through the adapter with the map mask, read back the same.
    pc_outp(0x3C4, 2);
    // The map mask 05h lets the write reach planes 0 and 2 only, so the pixel reads back as 1 + 4
    // = 5.
    pc_outp(0x3C5, 0x05);
    pc_pokeb(0xA000, uint16_t(10 * 80), 0x80);
    reset_graphics_registers();
    EXPECT_EQ(read_pixel(0, 10), 5);
}

TEST_F(P4Screen, RowScans) {
    struct {
        int16_t code;
        screen_kind kind;
        int16_t colour;
    } screens[] = {{18, PLANAR, 12}, {6, CGA2, 1}, {9, HERC, 1}, {4, CGA4, 2}};
    for (auto &s : screens) {
        clear_adapter();
        dump_set_video_mode(s.code);
        const int16_t last = screen_layout.last_x;
        picture p;
        p.width = last + 1;
        p.height = 8;
        p.px.assign(size_t(p.width) * 8, 0);
        auto set = [&](int x, int y, int c) { p.px[size_t(y) * size_t(p.width) + size_t(x)] = uint8_t(c); };
        set(100, 3, s.colour);                   // row 3: one pixel at 100
        set(0, 4, s.colour);                     // row 4: one pixel at column 0
        set(last, 5, s.colour);                  // row 5: one at the far end
        set(17, 6, s.colour);
        set(200, 6, s.colour);
        put_picture(p, s.kind);
        // The starting column belongs to the scan, so starting on the pixel finds it, and -1 means
        // that the row end was reached without a match. Starting at 99 and going backward misses
        // the pixel at 100.
        struct {
            int16_t x, y, dir, want;
        } scans[] = {
            {last, 3, P4_BACKWARD, 100}, {99, 3, P4_BACKWARD, -1}, {100, 3, P4_BACKWARD, 100},
            {0, 3, P4_FORWARD, 100},     {101, 3, P4_FORWARD, -1}, {last, 2, P4_BACKWARD, -1},
            {last, 4, P4_BACKWARD, 0},   {0, 4, P4_BACKWARD, 0},   {0, 5, P4_FORWARD, last},
            {last, 5, P4_BACKWARD, last}, {199, 6, P4_BACKWARD, 17}, {18, 6, P4_FORWARD, 200},
        };
        for (auto &q : scans)
            EXPECT_EQ(scan_row(q.x, q.y, s.colour, q.dir), q.want)
                << s.code << " x " << q.x << " row " << q.y << " dir " << q.dir;
        // The background colour is found where nothing was drawn.
        EXPECT_EQ(scan_row(100, 3, 0, P4_BACKWARD), 99) << s.code;
        EXPECT_EQ(scan_row(0, 4, 0, P4_FORWARD), 1) << s.code;
        // A plain read works again after a planar scan.
        EXPECT_EQ(read_pixel(100, 3), s.colour) << s.code;
    }
}

TEST_F(P4Screen, PlanarScanReadsOneBytePerEightPixels) {
    dump_set_video_mode(18);
    planar_pixel(100, 7, 3);
    const uint64_t before = dump_adapter_reads;
    EXPECT_EQ(scan_row(639, 7, 3, P4_BACKWARD), 100);
    // Pixel 100 is in byte 12, so bytes 79 down to 12 are read: 68 reads. One read per byte also
    // means that the four planes are not fetched one after another.
    EXPECT_EQ(dump_adapter_reads - before, uint64_t(80 - 100 / 8));
    EXPECT_EQ(scan_row(639, 7, 5, P4_BACKWARD), -1);
    // Colour 5 is nowhere in the row, so the second scan adds all 80 bytes, 148 in total.
    EXPECT_EQ(dump_adapter_reads - before, uint64_t(80 - 100 / 8 + 80));
}

}  // namespace
