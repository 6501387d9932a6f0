// m4icon: the icon editor (see m4icon.h).
//
// Screen: the two help lines in a viewport over the bottom 29 rows; the grid
// in the viewport (250, 90)-(350, 190), where cell (x, y) covers the square
// (10 x, 10 y)-(10 x + 9, 10 y + 9), framed by a three-pixel rectangle
// (247, 87)-(353, 193); the preview in the viewport (400, 140)-(410, 150),
// one pixel a cell.  The cursor is a dotted square drawn in XOR, so that
// drawing it again takes it away; it is on the screen only while a key is
// awaited.
#include "mapview/m4icon.h"

#include <cstdlib>
#include <cstring>

#include "datafile/u4report.h"
#include "datafile/w4window.h"
#include "mapview/m4lines.h"
#include "platform/pcgraph.h"
#include "platform/pckey.h"

namespace {

constexpr int CELLS = 10;
constexpr int32_t GRID_LEFT = 250, GRID_TOP = 90, GRID_RIGHT = 350, GRID_BOTTOM = 190;
constexpr int32_t PREVIEW_LEFT = 400, PREVIEW_TOP = 140, PREVIEW_RIGHT = 410,
                  PREVIEW_BOTTOM = 150;

int I3START_GRAPHICS(void) {
    int driver = DETECT, mode = 0;
    initgraph(&driver, &mode, "");
    return graphresult();
}

struct icon_state {
    char cells[CELLS * CELLS];
    int colour;
    void *blank;
};

void I3GRID(void) { setviewport(GRID_LEFT, GRID_TOP, GRID_RIGHT, GRID_BOTTOM, 1); }
void I3PREVIEW(void) { setviewport(PREVIEW_LEFT, PREVIEW_TOP, PREVIEW_RIGHT, PREVIEW_BOTTOM, 1); }

void I3PREVIEW_PIXEL(int x, int y, int colour) {
    I3PREVIEW();
    putpixel(x, y, colour);
    I3GRID();
}

void icon_clear_cell(const icon_state &s, int x, int y) {
    putimage(10 * x, 10 * y, s.blank, COPY_PUT);
}

void icon_set_cell(const icon_state &s, int x, int y) {
    icon_clear_cell(s, x, y);
    setcolor(15);
    rectangle(10 * x, 10 * y, 10 * x + 9, 10 * y + 9);
    setfillstyle(SOLID_FILL, s.colour);
    floodfill(10 * x + 5, 10 * y + 5, 15);
    I3PREVIEW_PIXEL(x, y, s.colour);
}

// Draws the cursor at (x, y), or takes it away when it is there.
void icon_cursor(int x, int y) {
    setwritemode(XOR_PUT);
    setlinestyle(DOTTED_LINE, 0, NORM_WIDTH);
    setcolor(15);
    rectangle(10 * x, 10 * y, 10 * x + 10, 10 * y + 10);
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    setwritemode(COPY_PUT);
}

int32_t I3READ_KEY(void) {
    const int c = pc_getch();
    if (c != 0) return c & 0xFF;
    return static_cast<int32_t>(pc_getch() & 0xFF) * 256;
}

void *I3IMAGE(uint32_t bytes) {
    void *p = std::malloc(bytes);
    if (p == nullptr) {
        free_segment_cache();
        p = std::malloc(bytes);
    }
    check_alloc(p);
    return p;
}

}  // namespace

int (*icon_start_graphics)(void) = I3START_GRAPHICS;

void edit_icon(char *icon, int colour) {
    icon_state s{};
    std::memcpy(s.cells, icon, sizeof s.cells);
    s.colour = colour >= 1 && colour <= 15 ? colour : 15;

    // 1. Graphics.  A start that fails leaves the icon as it was and the
    // program running, so that nothing the user has not saved is lost.
    if (icon_start_graphics() != grOk) {
        if (getgraphmode() >= 0) closegraph();
        (void)w4alert("", "GRAPHICS MODE CANNOT BE STARTED", "THE ICON IS UNCHANGED",
                      "Press any key to continue", nullptr);
        return;
    }

    // 2. Help lines, frame, preview and the blank image.
    setviewport(0, getmaxy() - 28, getmaxx(), getmaxy(), 1);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    setcolor(15);
    outtextxy(200, 0, "SPACE BAR TOGGLES CELL ON/OFF");
    outtextxy(0, 12, "Esc:ABORT   Arrows:MOVE TO NEW CELL   Del:CLEAR ICON   F10:SAVE AND RETURN");
    setviewport(0, 0, getmaxx(), getmaxy(), 1);
    setlinestyle(SOLID_LINE, 0, THICK_WIDTH);
    rectangle(247, 87, 353, 193);
    I3PREVIEW();
    clearviewport();
    s.blank = I3IMAGE(imagesize(0, 0, 9, 9));
    getimage(0, 0, 9, 9, s.blank);
    I3GRID();
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);

    // 3. Every cell.
    for (int x = 0; x < CELLS; ++x)
        for (int y = 0; y < CELLS; ++y) {
            if (s.cells[10 * x + y] == '1') icon_set_cell(s, x, y);
            else icon_clear_cell(s, x, y);
        }

    // 4. The keys.
    int cx = 0, cy = 0;
    int32_t k = 0;
    while (k != KEY_ESC && k != KEY_F10) {
        icon_cursor(cx, cy);
        k = I3READ_KEY();
        icon_cursor(cx, cy);
        switch (k) {
        case ' ': {
            char &c = s.cells[10 * cx + cy];
            if (c == '1') {
                c = ' ';
                icon_clear_cell(s, cx, cy);
                I3PREVIEW_PIXEL(cx, cy, 0);
            } else {
                c = '1';
                icon_set_cell(s, cx, cy);
            }
            break;
        }
        case KEY_UP:
            if (cy > 0) --cy;
            break;
        case KEY_DOWN:
            if (cy < CELLS - 1) ++cy;
            break;
        case KEY_LEFT:
            if (cx > 0) --cx;
            break;
        case KEY_RIGHT:
            if (cx < CELLS - 1) ++cx;
            break;
        case KEY_DEL:
            std::memset(s.cells, ' ', sizeof s.cells);
            I3PREVIEW();
            clearviewport();
            I3GRID();
            clearviewport();
            cx = cy = 0;
            break;
        default:
            break;   // a key not in the table does nothing
        }
    }

    // 5. Back to text mode; the copy is kept only on F10.
    std::free(s.blank);
    closegraph();
    if (k == KEY_F10) std::memcpy(icon, s.cells, sizeof s.cells);
}
