// pcfont: the fonts of the layer, loaded at run time from Debian's font
// packages, never kept in the sources.
//
// Bitmap faces of code page 437 (8 x 8 for the graphics default font, 8 x 14
// and 8 x 16 for text mode and console cells) come from the console-setup
// PSF fonts in /usr/share/consolefonts (Uni2-VGA8/14/16; PCL_CONSOLEFONTS
// names another folder).  The glyphs are found through each font's Unicode
// table; the few CP437 symbols a face lacks are drawn here.
//
// Stroked fonts come from the Hershey fonts in /usr/share/hershey-fonts
// (PCL_HERSHEY names another folder): triplex = rowmant, small = rowmans,
// sans-serif = futural, gothic = gothiceng.  Their units are scaled so that
// the capital height (Hershey's -12 to the baseline at +9, 21 units) is
// fixed.  At character size 4, which is the same as size 0 with user size
// 1:1, one unit is 1/3 pixel in the small font and 1 pixel in the others.
// Size n scales by n / 4; user size scales by multx/divx and multy/divy.
//
// The small font's "A" is 7 pixels high (textheight) and 6 pixels wide
// (textwidth, its advance) at user size 1:1 and equally at size 4; the
// map's key-help lines (twice the height, 14 pixels) and its label spacing
// are laid out from these figures.
#pragma once

#include <cstdint>
#include <vector>

// 256 glyphs of 'height' bytes each (height 8, 14 or 16), bit 7 leftmost;
// null when the font file is missing or unreadable.
const uint8_t *pc_font_bitmap(int height);

struct pc_stroke_glyph {
    int16_t left = 0, right = 0;   // Hershey bounds; advance = right - left
    // (x, y) pairs in Hershey units, y down, baseline at +9; a pair
    // (PC_PEN_UP, PC_PEN_UP) lifts the pen.
    std::vector<int8_t> points;
};
constexpr int8_t PC_PEN_UP = -128;
constexpr int PC_STROKE_BASELINE = 9;
constexpr int PC_STROKE_CAP = 21;      // units from capital top to baseline

struct pc_stroke_font {
    double scale = 1.0;               // pixels per unit at size 4 / user 1:1
    pc_stroke_glyph glyphs[95];       // characters 32..126
};
// Font 1 triplex, 2 small, 3 sans-serif, 4 gothic; null when its file is
// missing or unreadable.
const pc_stroke_font *pc_font_stroke(int font);

// Drop every loaded font so the next use reads the files again (for tests
// that change PCL_CONSOLEFONTS or PCL_HERSHEY).
void pc_font_forget(void);
