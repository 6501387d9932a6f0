// pcgraph: the graphics interface, in place of the BGI and its driver and
// font files.  The familiar BGI calls with the BGI's global state (viewport,
// colours, line and fill settings, write mode, current position, text
// settings), drawing into the adapter's planes at A000h in the layout of the
// EGA/VGA 16-colour modes.  Coordinates are 32-bit everywhere and are
// relative to the viewport; what falls outside it is clipped exactly (a
// clipped figure sets the same pixels inside the viewport as the whole one).
//
// Fixed choices the map's layout relies on (see pcfont.h for the fonts):
// - driver 0 detects VGA (driver 9, mode 2, 640 x 480, aspect 10000:10000),
//   or EGA (driver 3, mode 1, 640 x 350, aspect 7750:10000) with PCL_ADAPTER=ega;
// - XOR write mode applies to line, lineto, linerel, rectangle and drawpoly
//   only; line patterns restart at every line; rectangle and drawpoly set
//   every corner pixel once, so a figure drawn twice in XOR is gone;
// - text is transparent, in the current colour, never XOR; the placement of
//   every justification is written down in pcgraphtext.cpp;
// - a stroked font whose file is missing leaves the default font selected
//   and graphresult reports grFontNotFound; without the 8 x 8 face
//   initgraph fails with grFontNotFound.
#pragma once

#include <cstdint>

// graphresult codes.
enum : int {
    grOk = 0, grNoInitGraph = -1, grNotDetected = -2, grFileNotFound = -3,
    grInvalidDriver = -4, grNoLoadMem = -5, grNoScanMem = -6, grNoFloodMem = -7,
    grFontNotFound = -8, grNoFontMem = -9, grInvalidMode = -10, grError = -11,
    grIOerror = -12, grInvalidFont = -13, grInvalidFontNum = -14,
    grInvalidVersion = -18,
};

// Drivers and modes.
enum : int {
    DETECT = 0, CGA = 1, MCGA = 2, EGA = 3, EGA64 = 4, EGAMONO = 5, IBM8514 = 6,
    HERCMONO = 7, ATT400 = 8, VGA = 9, PC3270 = 10,
};
enum : int { EGALO = 0, EGAHI = 1, VGALO = 0, VGAMED = 1, VGAHI = 2 };

enum : int { COPY_PUT = 0, XOR_PUT = 1, OR_PUT = 2, AND_PUT = 3, NOT_PUT = 4 };

enum : int {
    SOLID_LINE = 0, DOTTED_LINE = 1, CENTER_LINE = 2, DASHED_LINE = 3, USERBIT_LINE = 4,
};
enum : int { NORM_WIDTH = 1, THICK_WIDTH = 3 };

enum : int {
    EMPTY_FILL = 0, SOLID_FILL = 1, LINE_FILL = 2, LTSLASH_FILL = 3, SLASH_FILL = 4,
    BKSLASH_FILL = 5, LTBKSLASH_FILL = 6, HATCH_FILL = 7, XHATCH_FILL = 8,
    INTERLEAVE_FILL = 9, WIDE_DOT_FILL = 10, CLOSE_DOT_FILL = 11, USER_FILL = 12,
};

enum : int {
    DEFAULT_FONT = 0, TRIPLEX_FONT = 1, SMALL_FONT = 2, SANS_SERIF_FONT = 3,
    GOTHIC_FONT = 4,
};
enum : int { HORIZ_DIR = 0, VERT_DIR = 1 };
enum : int { LEFT_TEXT = 0, CENTER_TEXT = 1, RIGHT_TEXT = 2 };
enum : int { BOTTOM_TEXT = 0, TOP_TEXT = 2 };

struct viewporttype { int32_t left, top, right, bottom; int clip; };
struct linesettingstype { int linestyle; unsigned upattern; int thickness; };
struct fillsettingstype { int pattern; int color; };
struct textsettingstype { int font, direction, charsize, horiz, vert; };

// Start and end.  initgraph sets the video mode (12h or 10h) through the
// video BIOS, clears the screen and resets every setting; on failure
// *graphdriver holds the error code and graphics stays closed.  The path of
// the driver files is ignored: there are none.
void initgraph(int *graphdriver, int *graphmode, const char *pathtodriver);
void detectgraph(int *graphdriver, int *graphmode);
void closegraph(void);            // back to a cleared 80 x 25 text mode
void graphdefaults(void);
int graphresult(void);            // the last error, then grOk again
const char *grapherrormsg(int errorcode);
int getgraphmode(void);           // negative while graphics is closed
int32_t getmaxx(void);
int32_t getmaxy(void);
int getmaxcolor(void);
void getaspectratio(int *xasp, int *yasp);

// Viewport and clearing.
void setviewport(int32_t left, int32_t top, int32_t right, int32_t bottom, int clip);
void getviewsettings(viewporttype *vp);
void clearviewport(void);         // background colour; position to (0, 0)
void cleardevice(void);

// Colours and modes.
void setcolor(int color);
int getcolor(void);
void setbkcolor(int color);       // what colour number 0 shows
int getbkcolor(void);
void setwritemode(int mode);      // COPY_PUT or XOR_PUT
void setlinestyle(int linestyle, unsigned upattern, int thickness);
void getlinesettings(linesettingstype *ls);
void setfillstyle(int pattern, int color);
void setfillpattern(const char *upattern, int color);   // 8 rows, bit 7 left
void getfillsettings(fillsettingstype *fs);

// Current position and lines.
void moveto(int32_t x, int32_t y);
void moverel(int32_t dx, int32_t dy);
int32_t getx(void);
int32_t gety(void);
void line(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void lineto(int32_t x, int32_t y);
void linerel(int32_t dx, int32_t dy);
void rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom);
// 'points' holds numpoints (x, y) pairs.
void drawpoly(int numpoints, const int32_t *points);
void fillpoly(int numpoints, const int32_t *points);   // fill, then outline
void bar(int32_t left, int32_t top, int32_t right, int32_t bottom);
void circle(int32_t x, int32_t y, int32_t radius);
// Angles in degrees, counter-clockwise from three o'clock.
void arc(int32_t x, int32_t y, int stangle, int endangle, int32_t radius);
void ellipse(int32_t x, int32_t y, int stangle, int endangle, int32_t xradius,
             int32_t yradius);
void floodfill(int32_t x, int32_t y, int border);

// Pixels.
void putpixel(int32_t x, int32_t y, int color);
unsigned getpixel(int32_t x, int32_t y);

// Images: two little-endian words (width - 1, height - 1), then for every row
// the four planes (plane 0 first), each ceil(width / 8) bytes, bit 7 left.
// imagesize gives the true size in 32 bits (no 64 KB limit).  Pixels off the
// screen read as 0; putimage is clipped at the screen edges, not the viewport.
uint32_t imagesize(int32_t left, int32_t top, int32_t right, int32_t bottom);
void getimage(int32_t left, int32_t top, int32_t right, int32_t bottom, void *bitmap);
void putimage(int32_t left, int32_t top, const void *bitmap, int op);

// Text.
void settextstyle(int font, int direction, int charsize);
void setusercharsize(int multx, int divx, int multy, int divy);
void settextjustify(int horiz, int vert);
void gettextsettings(textsettingstype *ts);
void outtext(const char *text);
void outtextxy(int32_t x, int32_t y, const char *text);
int32_t textwidth(const char *text);
int32_t textheight(const char *text);
