// pcvideo: video memory, the adapter's ports and the video BIOS.
//
// Text mode is an 80 x 25 array of (CP437 character, attribute) byte pairs at
// segment B800h (mode 3) or B000h (mode 7); reads give back exactly what was
// written.  The graphics adapter's memory is real bytes too: four 64 KB planes
// behind segment A000h, reached through the sequencer and graphics-controller
// registers as on an EGA/VGA, 32 KB at B800h (CGA) and 64 KB at B000h
// (Hercules).  Screens present from this memory; nothing draws elsewhere.
#pragma once

#include <cstdint>
#include <cstddef>
#include <string>

// Video modes the layer knows (BIOS mode numbers).
enum : uint8_t {
    PC_MODE_TEXT80 = 0x03,  // 80 x 25 colour text
    PC_MODE_MONO = 0x07,    // 80 x 25 monochrome text
    PC_MODE_CGA4 = 0x04,    // 320 x 200, four colours
    PC_MODE_CGA2 = 0x06,    // 640 x 200, two colours
    PC_MODE_EGA = 0x10,     // 640 x 350, 16 colours, planar
    PC_MODE_VGA = 0x12,     // 640 x 480, 16 colours, planar
    PC_MODE_HERC = 0x80,    // 720 x 348 Hercules, not a BIOS mode
};

// Byte access at segment:offset for A000h, B000h and B800h.  At A000h the
// access goes through the graphics controller exactly as the CPU's would
// (read map select, read modes 0 and 1, map mask, set/reset, bit mask,
// rotate, latches).  Elsewhere outside these regions reads give FFh and
// writes are dropped.
uint8_t pc_peekb(uint16_t segment, uint16_t offset);
void pc_pokeb(uint16_t segment, uint16_t offset, uint8_t value);

// I/O ports: 3C4h/3C5h sequencer, 3CEh/3CFh graphics controller, 3DAh
// input status (bit 0 and bit 3 toggle at every read, so retrace waits end
// at once).  Unknown ports read FFh.
uint8_t pc_inp(uint16_t port);
void pc_outp(uint16_t port, uint8_t value);

// Direct views of adapter memory for the layer and its screens.
uint8_t *pc_text_memory(void);    // 4000 bytes of the current text page
uint8_t *pc_plane(int plane);     // 0..3, 65536 bytes each
uint8_t *pc_cga_memory(void);     // 32768 bytes at B800h
uint8_t *pc_herc_memory(void);    // 65536 bytes at B000h

// Video BIOS, interrupt 10h.
void pc_video_set_mode(uint8_t mode);            // 00h; clears the screen
void pc_video_get_mode(uint8_t *mode, uint8_t *columns);  // 0Fh
void pc_video_cursor_shape(uint8_t first, uint8_t last);   // 01h
void pc_video_set_cursor(uint8_t row, uint8_t column);     // 02h, page 0
void pc_video_get_cursor(uint8_t *row, uint8_t *column);   // 03h
// 06h (up) and 07h (down): scroll the rectangle by 'lines' (0 = blank it)
// and fill the new lines with the attribute.
void pc_video_scroll(bool up, uint8_t lines, uint8_t top, uint8_t left,
                     uint8_t bottom, uint8_t right, uint8_t attribute);
// 0Eh: teletype output with CR, LF, BS (not destructive), BEL, scrolling.
// In graphics modes the character is drawn as an opaque 8 x 16 cell (8 x 14
// at 350 lines) at the BIOS cursor.
void pc_video_tty(uint8_t ch);

// Console output: text written to handles 1 and 2 while they are the console
// goes here as teletype output.
void pc_console_write(const char *text, size_t length);

// For the graphics interface: the shape of the current mode.
struct pc_mode_info {
    uint8_t mode;
    bool graphics;
    int32_t width, height;   // pixels (text: 640 x 400 for the picture)
    int columns, rows;       // character cells
};
void pc_video_mode_info(pc_mode_info *info);

// The 16 colours of the EGA/VGA default palette as 0xRRGGBB.
extern const uint32_t pc_palette16[16];

// Code page 437 <-> UTF-8 for the screens and the text pictures.  Control
// characters map to the PC's glyphs (01h smiling face, ...); 00h to a blank.
// Unicode of every CP437 code (code 0 shows as a blank).
extern const uint16_t pc_cp437_unicode[256];
void pc_cp437_utf8(uint8_t ch, std::string &out);
// The CP437 byte of the UTF-8 character at 'text' (*used = its length; 0
// when 'length' ends inside it).  -1 for a character CP437 lacks.
int pc_utf8_cp437(const char *text, size_t length, size_t *used);
// Cursor shape as set by function 01h (for the screens: hidden when bit 5 of
// 'first' is set or the cursor is off the screen).
void pc_video_get_cursor_shape(uint8_t *first, uint8_t *last);
bool pc_video_cursor_visible(void);
// Makes text memory a blank screen (spaces in 07h) the first time the layer
// starts; nothing after that, so a screen started late keeps what was drawn.
void pc_video_init(void);
