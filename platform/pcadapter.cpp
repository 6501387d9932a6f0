// pcadapter: adapter memory and ports.  Four 64 KB planes behind A000h,
// 32 KB at B800h (colour text and CGA) and 64 KB at B000h (monochrome text
// and Hercules), as plain bytes that the screens present.
#include <cstring>

#include "platform/pcscreen_impl.h"
#include "platform/pcscreen.h"
#include "platform/pcvideo.h"

namespace {
uint8_t planes[4][65536];
uint8_t cga[32768];
uint8_t herc[65536];
uint8_t current_mode = PC_MODE_TEXT80;
uint8_t seq_index, gc_index;
uint8_t seq_regs[8] = {0, 0, 0x0F, 0, 0, 0, 0, 0};
uint8_t gc_regs[16] = {0, 0, 0, 0, 0, 0, 0, 0x0F, 0xFF};
uint8_t status_toggle;
}  // namespace

const uint32_t pc_palette16[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

uint8_t *pc_plane(int plane) { return planes[plane & 3]; }
uint8_t *pc_cga_memory(void) { return cga; }
uint8_t *pc_herc_memory(void) { return herc; }
uint8_t *pc_text_memory(void) { return current_mode == PC_MODE_MONO ? herc : cga; }

void pc_adapter_mode_changed(uint8_t mode) {
    current_mode = mode;
    std::memset(planes, 0, sizeof planes);
    std::memset(cga, 0, sizeof cga);
    std::memset(herc, 0, sizeof herc);
}

uint8_t pc_peekb(uint16_t segment, uint16_t offset) {
    switch (segment) {
    case 0xA000: return planes[gc_regs[4] & 3][offset];
    case 0xB800: return offset < sizeof cga ? cga[offset] : 0xFF;
    case 0xB000: return herc[offset];
    default: return 0xFF;
    }
}

void pc_pokeb(uint16_t segment, uint16_t offset, uint8_t value) {
    switch (segment) {
    case 0xA000:
        for (int p = 0; p < 4; ++p)
            if (seq_regs[2] & (1 << p)) planes[p][offset] = value;
        break;
    case 0xB800:
        if (offset < sizeof cga) cga[offset] = value;
        break;
    case 0xB000: herc[offset] = value; break;
    default: break;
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
