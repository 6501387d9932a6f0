// Adapter memory and ports: the planar reads and writes of the graphics
// controller, and the CGA and Hercules layouts as the screens present them.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/pcadapter.h"
#include "platform/pcscreen.h"
#include "platform/pcscreen_impl.h"
#include "platform/pcvideo.h"

namespace {

void gc(uint8_t index, uint8_t value) {
    pc_outp(0x3CE, index);
    pc_outp(0x3CF, value);
}
void map_mask(uint8_t value) {
    pc_outp(0x3C4, 2);
    pc_outp(0x3C5, value);
}

class Adapter : public ::testing::Test {
protected:
    void SetUp() override {
        pc_start();   // the screen first: starting it sets text mode
        pc_adapter_mode_changed(PC_MODE_VGA);
    }
    void TearDown() override { pc_adapter_mode_changed(PC_MODE_TEXT80); }
};

TEST_F(Adapter, ResetValuesOfTheRegisters) {
    pc_outp(0x3C4, 2);
    EXPECT_EQ(pc_inp(0x3C5), 0x0F);
    pc_outp(0x3CE, 7);
    EXPECT_EQ(pc_inp(0x3CF), 0x0F) << "colour don't care starts at 0Fh";
    pc_outp(0x3CE, 8);
    EXPECT_EQ(pc_inp(0x3CF), 0xFF);
    gc(8, 0x0F);
    pc_adapter_mode_changed(PC_MODE_VGA);
    pc_outp(0x3CE, 8);
    EXPECT_EQ(pc_inp(0x3CF), 0xFF) << "a mode change resets the registers";
}

TEST_F(Adapter, MapMaskAndReadMapSelect) {
    map_mask(0x05);   // planes 0 and 2
    pc_pokeb(0xA000, 100, 0xA5);
    map_mask(0x0F);
    EXPECT_EQ(pc_plane(0)[100], 0xA5);
    EXPECT_EQ(pc_plane(1)[100], 0x00);
    EXPECT_EQ(pc_plane(2)[100], 0xA5);
    EXPECT_EQ(pc_plane(3)[100], 0x00);
    for (int p = 0; p < 4; ++p) {
        gc(4, uint8_t(p));
        EXPECT_EQ(pc_peekb(0xA000, 100), pc_plane(p)[100]) << "plane " << p;
    }
}

TEST_F(Adapter, ReadModeOneComparesColours) {
    // Pixels of byte 7, left to right: colours 0, 1, 5, 5, 15, 4, 5, 13.
    const int colours[8] = {0, 1, 5, 5, 15, 4, 5, 13};
    for (int p = 0; p < 4; ++p) {
        uint8_t b = 0;
        for (int x = 0; x < 8; ++x)
            if (colours[x] & (1 << p)) b |= uint8_t(0x80 >> x);
        pc_plane(p)[7] = b;
    }
    gc(5, 0x08);   // read mode 1
    struct { uint8_t compare, dont_care, want; } rows[] = {
        {5, 0x0F, 0x32},    // exactly colour 5: pixels 2, 3, 6
        {5, 0x07, 0x33},    // plane 3 ignored: 5 and 13
        {5, 0x00, 0xFF},    // nothing compared: every pixel matches
        {0, 0x0F, 0x80},
        {1, 0x01, 0x7B},    // plane 0 set: 1, 5, 5, 15, 5, 13
    };
    for (const auto &r : rows) {
        gc(2, r.compare);
        gc(7, r.dont_care);
        EXPECT_EQ(pc_peekb(0xA000, 7), r.want)
            << "compare " << int(r.compare) << " don't care " << int(r.dont_care);
    }
}

TEST_F(Adapter, WriteModesThroughLatchesAndBitMask) {
    for (int p = 0; p < 4; ++p) pc_plane(p)[10] = uint8_t(0x0F << p);
    // Mode 0 with set/reset on planes 0 and 1 (colour 1 there), bit mask F0h.
    (void)pc_peekb(0xA000, 10);   // load the latches
    gc(0, 0x01);
    gc(1, 0x03);
    gc(8, 0xF0);
    pc_pokeb(0xA000, 10, 0x3C);
    EXPECT_EQ(pc_plane(0)[10], 0xFF);   // F0 from set/reset, 0F kept from the latch
    EXPECT_EQ(pc_plane(1)[10], 0x0E);   // reset: F0 bits cleared, 1E & 0F kept
    EXPECT_EQ(pc_plane(2)[10], 0x3C);   // CPU data F0 part 30, latch 3C low part 0C
    EXPECT_EQ(pc_plane(3)[10], 0x38);   // 30 | (78 & 0F)
    // Mode 0 with rotate 4 and XOR against the latches.
    gc(0, 0);
    gc(1, 0);
    gc(8, 0xFF);
    pc_plane(0)[11] = 0xFF;
    (void)pc_peekb(0xA000, 11);
    gc(3, 0x18 | 4);
    map_mask(0x01);
    pc_pokeb(0xA000, 11, 0x12);
    EXPECT_EQ(pc_plane(0)[11], uint8_t(~0x21));
    gc(3, 0);
    // Mode 1 copies the latches.
    map_mask(0x0F);
    for (int p = 0; p < 4; ++p) pc_plane(p)[20] = uint8_t(p + 1);
    (void)pc_peekb(0xA000, 20);
    gc(5, 0x01);
    pc_pokeb(0xA000, 30, 0);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(pc_plane(p)[30], p + 1);
    // Mode 2: CPU data bits are the colour; bit mask picks pixels.
    (void)pc_peekb(0xA000, 40);
    gc(5, 0x02);
    gc(8, 0x81);
    pc_pokeb(0xA000, 40, 0x09);
    EXPECT_EQ(pc_plane(0)[40], 0x81);
    EXPECT_EQ(pc_plane(1)[40], 0x00);
    EXPECT_EQ(pc_plane(3)[40], 0x81);
    // Mode 3: set/reset colour through (rotated data AND bit mask).
    (void)pc_peekb(0xA000, 50);
    gc(5, 0x03);
    gc(8, 0xFF);
    gc(0, 0x02);
    pc_pokeb(0xA000, 50, 0x18);
    EXPECT_EQ(pc_plane(0)[50], 0x00);
    EXPECT_EQ(pc_plane(1)[50], 0x18);
}

TEST_F(Adapter, PaletteIsTheStandardSixteen) {
    const uint32_t want[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                               0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                               0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(pc_palette16[i], want[i]) << i;
}

TEST_F(Adapter, PlanarFramePresentsMemory) {
    pc_plane(0)[80 * 3 + 2] = 0x01;   // pixel (23, 3): colour 1 | 8
    pc_plane(3)[80 * 3 + 2] = 0x01;
    pc_frame f;
    pc_render_frame(&f, true, false);
    ASSERT_EQ(f.width, 640);
    ASSERT_EQ(f.height, 480);
    EXPECT_EQ(f.rgb[3 * 640 + 23], pc_palette16[9]);
    EXPECT_EQ(f.rgb[3 * 640 + 22], 0u);
}

TEST_F(Adapter, CgaAndHerculesAddressArithmetic) {
    struct { uint8_t mode; int32_t w, h, x, y; uint32_t offset; uint8_t value; uint32_t rgb; } rows[] = {
        // 640 x 200: odd rows at 2000h, 80 bytes a row, 1 bit a pixel.
        {PC_MODE_CGA2, 640, 200, 9, 5, 0x2000 + 2 * 80 + 1, 0x40, 0xFFFFFF},
        {PC_MODE_CGA2, 640, 200, 0, 4, 2 * 80, 0x80, 0xFFFFFF},
        // 320 x 200: 2 bits a pixel, pixel 5 is bits 5-4 of byte 1.
        {PC_MODE_CGA4, 320, 200, 5, 7, 0x2000 + 3 * 80 + 1, 0x20, 0xFF55FF},
        // Hercules: row y at 2000h * (y % 4) + 90 * (y / 4).
        {PC_MODE_HERC, 720, 348, 17, 347, 0x2000 * 3 + 90 * 86 + 2, 0x40, 0xFFFFFF},
        // Planar 320 x 200: 40 bytes a row (plane 0 alone is colour 1).
        {0x0D, 320, 200, 9, 3, 3 * 40 + 1, 0x40, 0x0000AA},
    };
    for (const auto &r : rows) {
        pc_adapter_mode_changed(r.mode);
        uint8_t *mem = r.mode == PC_MODE_HERC ? pc_herc_memory()
                       : r.mode == 0x0D        ? pc_plane(0)
                                               : pc_cga_memory();
        mem[r.offset] = r.value;
        pc_frame f;
        pc_render_frame(&f, true, false);
        ASSERT_EQ(f.width, r.w);
        ASSERT_EQ(f.height, r.h);
        int lit = 0;
        for (uint32_t c : f.rgb) lit += c != 0;
        EXPECT_EQ(lit, 1) << "mode " << int(r.mode);
        EXPECT_EQ(f.rgb[std::size_t(r.y) * std::size_t(r.w) + std::size_t(r.x)], r.rgb)
            << "mode " << int(r.mode);
        const uint16_t segment = r.mode == PC_MODE_HERC ? 0xB000 : r.mode == 0x0D ? 0xA000 : 0xB800;
        EXPECT_EQ(pc_peekb(segment, uint16_t(r.offset)), r.value);
    }
}

TEST_F(Adapter, PeekAndPokeOutsideTheRegions) {
    pc_pokeb(0xC000, 0, 0x12);
    EXPECT_EQ(pc_peekb(0xC000, 0), 0xFF);
    EXPECT_EQ(pc_peekb(0xB800, 0x8000), 0xFF) << "B800h holds 32 KB";
    pc_pokeb(0xB800, 0x7FFF, 0x34);
    EXPECT_EQ(pc_peekb(0xB800, 0x7FFF), 0x34);
}

}  // namespace
