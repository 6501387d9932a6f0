// pcadapter: adapter memory and ports.  Four 64 KB planes behind A000h,
// 32 KB at B800h (colour text and CGA) and 64 KB at B000h (monochrome text
// and Hercules), as plain bytes that the screens present.
//
// CPU access to A000h goes through a model of the EGA/VGA graphics
// controller: every read loads the four latches; read mode 0 returns the
// plane chosen by read map select, read mode 1 compares every pixel with the
// colour compare register over the planes enabled in colour don't care.
// Writes use write modes 0 to 3 with data rotate, set/reset, enable
// set/reset, the logical function and the bit mask, into the planes enabled
// by the sequencer's map mask.  A mode change clears memory and resets the
// registers to the BIOS's values (map mask 0Fh, colour don't care 0Fh,
// bit mask FFh).
#include "platform/pcadapter.h"

#include <cstring>

#include "platform/pcscreen.h"
#include "platform/pcscreen_impl.h"
#include "platform/pcvideo.h"

namespace {
uint8_t planes[4][65536];
uint8_t cga[32768];
uint8_t herc[65536];
uint8_t current_mode = PC_MODE_TEXT80;
uint8_t seq_index, gc_index;
uint8_t seq_regs[8];
uint8_t gc_regs[16];
uint8_t latch[4];
uint8_t status_toggle;
uint8_t palette[16];

void A3RESET_REGISTERS() {
    std::memset(seq_regs, 0, sizeof seq_regs);
    std::memset(gc_regs, 0, sizeof gc_regs);
    seq_regs[2] = 0x0F;
    gc_regs[7] = 0x0F;
    gc_regs[8] = 0xFF;
    std::memset(latch, 0, sizeof latch);
    for (int i = 0; i < 16; ++i) palette[i] = uint8_t(i);
}

struct A3INIT {
    A3INIT() { A3RESET_REGISTERS(); }
} a3init;

uint8_t A3ROTATE(uint8_t v, int count) {
    count &= 7;
    return count ? uint8_t((v >> count) | (v << (8 - count))) : v;
}

uint8_t A3FUNCTION(uint8_t data, uint8_t l) {
    switch ((gc_regs[3] >> 3) & 3) {
    case 1: return data & l;
    case 2: return data | l;
    case 3: return data ^ l;
    default: return data;
    }
}

void A3WRITE_PLANAR(uint16_t offset, uint8_t value) {
    const int mode = gc_regs[5] & 3;
    uint8_t mask = gc_regs[8];
    const uint8_t rotated = A3ROTATE(value, gc_regs[3]);
    if (mode == 3) mask &= rotated;
    for (int p = 0; p < 4; ++p) {
        if (!(seq_regs[2] & (1 << p))) continue;
        uint8_t data;
        switch (mode) {
        case 0:
            data = (gc_regs[1] & (1 << p)) ? ((gc_regs[0] & (1 << p)) ? 0xFF : 0x00)
                                           : rotated;
            break;
        case 1: planes[p][offset] = latch[p]; continue;
        case 2: data = (value & (1 << p)) ? 0xFF : 0x00; break;
        default: data = (gc_regs[0] & (1 << p)) ? 0xFF : 0x00; break;
        }
        data = A3FUNCTION(data, latch[p]);
        planes[p][offset] = uint8_t((data & mask) | (latch[p] & ~mask));
    }
}

uint8_t A3READ_PLANAR(uint16_t offset) {
    for (int p = 0; p < 4; ++p) latch[p] = planes[p][offset];
    if (!(gc_regs[5] & 0x08)) return latch[gc_regs[4] & 3];
    // Read mode 1: a bit is set where every plane that counts matches the
    // colour compare register.
    uint8_t result = 0xFF;
    for (int p = 0; p < 4; ++p) {
        if (!(gc_regs[7] & (1 << p))) continue;
        const uint8_t want = (gc_regs[2] & (1 << p)) ? 0xFF : 0x00;
        result &= uint8_t(~(latch[p] ^ want));
    }
    return result;
}
}  // namespace

const uint32_t pc_palette16[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

uint8_t *pc_plane(int plane) { return planes[plane & 3]; }
uint8_t *pc_cga_memory(void) { return cga; }
uint8_t *pc_herc_memory(void) { return herc; }
uint8_t *pc_text_memory(void) { return current_mode == PC_MODE_MONO ? herc : cga; }

uint8_t pc_adapter_mode(void) { return current_mode; }

void pc_adapter_size(uint8_t mode, int32_t *width, int32_t *height) {
    switch (mode) {
    case PC_MODE_CGA4: *width = 320; *height = 200; break;
    case PC_MODE_CGA2: *width = 640; *height = 200; break;
    case 0x0D: *width = 320; *height = 200; break;
    case 0x0E: *width = 640; *height = 200; break;
    case 0x0F:
    case PC_MODE_EGA: *width = 640; *height = 350; break;
    case 0x11:
    case PC_MODE_VGA: *width = 640; *height = 480; break;
    case PC_MODE_HERC: *width = 720; *height = 348; break;
    default: *width = 640; *height = 400; break;
    }
}

uint8_t pc_adapter_pixel(int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= 640 || y >= 819) return 0;
    const uint32_t off = uint32_t(y) * 80 + uint32_t(x >> 3);
    const uint8_t bit = uint8_t(0x80 >> (x & 7));
    uint8_t c = 0;
    for (int p = 0; p < 4; ++p)
        if (planes[p][off] & bit) c |= uint8_t(1 << p);
    return c;
}

void pc_adapter_set_palette(int index, uint8_t colour) { palette[index & 15] = colour & 15; }
uint8_t pc_adapter_palette(int index) { return palette[index & 15]; }

void pc_adapter_mode_changed(uint8_t mode) {
    current_mode = mode;
    std::memset(planes, 0, sizeof planes);
    std::memset(cga, 0, sizeof cga);
    std::memset(herc, 0, sizeof herc);
    A3RESET_REGISTERS();
    pc_touch();
}

uint8_t pc_peekb(uint16_t segment, uint16_t offset) {
    switch (segment) {
    case 0xA000: return A3READ_PLANAR(offset);
    case 0xB800: return offset < sizeof cga ? cga[offset] : 0xFF;
    case 0xB000: return herc[offset];
    default: return 0xFF;
    }
}

void pc_pokeb(uint16_t segment, uint16_t offset, uint8_t value) {
    switch (segment) {
    case 0xA000: A3WRITE_PLANAR(offset, value); break;
    case 0xB800:
        if (offset >= sizeof cga) return;
        cga[offset] = value;
        break;
    case 0xB000: herc[offset] = value; break;
    default: return;
    }
    pc_touch();
}

uint8_t pc_inp(uint16_t port) {
    switch (port) {
    case 0x3C4: return seq_index;
    case 0x3C5: return seq_regs[seq_index & 7];
    case 0x3CE: return gc_index;
    case 0x3CF: return gc_regs[gc_index & 15];
    case 0x3DA: status_toggle ^= 0x09; return status_toggle;
    default: return 0xFF;
    }
}

void pc_outp(uint16_t port, uint8_t value) {
    switch (port) {
    case 0x3C4: seq_index = value; break;
    case 0x3C5: seq_regs[seq_index & 7] = value; break;
    case 0x3CE: gc_index = value; break;
    case 0x3CF: gc_regs[gc_index & 15] = value; break;
    default: break;
    }
}
