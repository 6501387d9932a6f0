// m4help: the key-help panel below the reference-view inset.
//
// The panel's metrics (help_line_height, help_lines) are set by the
// graphics start-up; this module keeps which map-mode page is shown
// (help_page) and the index of its first entry (help_first_line), which the
// main loop adds to the clicked line to find the key in help_keys.  The
// panel lists the map's commands in two pages (mode 1), the keys of the
// scale-and-position box (2), of line drawing (3) and of street tracing (4),
// and two messages that wait for a key or a button (5, 6); mode 9 browses
// the map entries with a bar.  help_key_at reads the same line layout the
// map pages are drawn in: line n of the panel starts at its row
// 1 + n * help_line_height.
#include "mapview/m4help.h"

#include <cstring>

#include "datafile/w4window.h"
#include "mapview/m4mouse.h"
#include "mapview/m4state.h"
#include "platform/pcgraph.h"
#include "platform/pckey.h"

// The key behind each map-mode entry, in the panel's order (0 = none).
const int32_t help_keys[HELP_MAP_ENTRIES] = {
    KEY_F1, KEY_F2, KEY_F3, KEY_F4, KEY_F5, KEY_F6, KEY_F7, KEY_F8, KEY_F10,
    0,
    KEY_TAB, 'H', 'M', 'S',
    0x3200,   // Alt-M: identify map feature
    0x1800,   // Alt-O: identify overlay
    'P',
    0,
    KEY_PGUP, KEY_PGDN, KEY_CTRL_PGUP, KEY_CTRL_PGDN, KEY_HOME, KEY_END,
    KEY_TAB,
};

namespace {

struct help_entry {
    const char *key;
    const char *text;
};

const help_entry map_entries[HELP_MAP_ENTRIES] = {
    {"F1:", "HELP"},
    {"F2:", "SCALE/POSITION"},
    {"F3:", "STREET SEARCH"},
    {"F4:", "STREET NAMES ON/OFF"},
    {"F5:", "OVERLAYS ON/OFF"},
    {"F6:", "MAP LAYERS ON/OFF/COLRS"},
    {"F7:", "OVERLAY OBJECT CONTROL"},
    {"F8:", "CENTER MAP"},
    {"F10:", "EXIT"},
    {" ", " "},
    {"Tab:", "NEXT PAGE"},
    {"H: ", "HIGHLIGHT STREET"},
    {"M: ", "RESCALE BY MILES"},
    {"S: ", "RESCALE BY SCALE VALUE"},
    {"IM:", "IDENTIFY MAP FEATURE"},
    {"IO:", "IDENTIFY OVERLAY"},
    {"P: ", "PRINT THE SCREEN"},
    {" ", " "},
    {"PgUp:", "PAGE THRU REFERENCE"},
    {"PgDn:", "       VIEWS"},
    {"Ctrl_PgUp", "MAIN VIEW TO REF VIEW"},
    {"Ctrl_PgDn", "REF VIEW TO MAIN VIEW"},
    {"Home:", "FIRST REFERENCE VIEW"},
    {"End:", " LAST REFERENCE VIEW"},
    {"Tab:", "NEXT PAGE"},
};

// The scale-and-position box: the first five without a mouse.
const help_entry box_entries[] = {
    {"F4:", "EXPAND BOX"},  {"F5:", "CONTRACT BOX"}, {"Esc:", "ABORT"},
    {"Arrows:", "MOVE BOX"}, {"Enter:", "DRAW MAP"},  {" ", " "},
    {" ", " "},             {"MOUSE", " "},           {" ", " "},
    {"LeftButton:", "MOVE BOX"}, {"RightButton:", "EXPAND/CONTRACT BOX"},
};
constexpr int BOX_WITHOUT_MOUSE = 5;

const help_entry drawing_entries[] = {
    {"DRAWING LINE OR POLYGON", " "}, {" ", " "}, {"Arrows:", "DRAW LINE SEGMENT"},
    {"Enter:", "END LINE SEGMENT"},   {"Esc:", "ABORT"}, {"F9:", "TRACE STREET"},
    {"F10:", "DRAWING COMPLETED"},
};

const help_entry tracing_entries[] = {
    {" ", " "}, {" ", " "}, {"Arrows:", "TRACE NEXT SEGMENT"}, {"Esc:", "ABORT"},
    {"F10:", "TRACING COMPLETED"},
};

const char *const trace_message[] = {"CANNOT TRACE", "BLANK STREET NAME", " ",
                                     "PRESS ANY KEY TO CONTINUE"};
const char *const help_message[] = {"HELP NOT AVAILABLE", " ", "PRESS ANY KEY TO CONTINUE"};

template <typename T, int N> constexpr int H3COUNT(const T (&)[N]) { return N; }

// Line n of the panel starts at this row of the panel's viewport.
int32_t H3ROW(int32_t line) { return 1 + line * help_line_height; }

// One entry on panel line 'line': the key name in colour 11, its
// description in colour 10 right after it.
void H3ENTRY(const help_entry &e, int32_t line, int key_colour, int text_colour) {
    const int32_t y = H3ROW(line);
    setcolor(key_colour);
    outtextxy(1, y, e.key);
    setcolor(text_colour);
    outtextxy(textwidth("A") * int32_t(std::strlen(e.key)) + 3, y, e.text);
}

void H3ENTRIES(const help_entry *entries, int from, int count) {
    for (int i = from; i < count; ++i) H3ENTRY(entries[i], i - from, 11, 10);
}

// A message: key names only, in the colour current at the call.
void H3MESSAGE(const char *const *lines, int count) {
    for (int i = 0; i < count; ++i) outtextxy(1, H3ROW(i), lines[i]);
}

int H3FIRST_OF_PAGE(int16_t page) {
    return page != 0 && HELP_MAP_ENTRIES > help_lines ? int(page) * int(help_lines) : 0;
}

// The map page 'page' drawn on the cleared panel.
void H3MAP_PAGE(int16_t page) {
    help_page = page;
    help_first_line = int16_t(H3FIRST_OF_PAGE(page));
    H3ENTRIES(map_entries, help_first_line, HELP_MAP_ENTRIES);
}

// The browse bar behind entry 'entry' of the page shown, or its removal.
void H3BAR(int entry, bool on) {
    const int32_t line = entry - help_first_line;
    const int32_t top = H3ROW(line) - 1, bottom = top + help_line_height - 1;
    const int32_t bar[10] = {1, top, 200, top, 200, bottom, 1, bottom, 1, top};
    setfillstyle(SOLID_FILL, on ? M4_RED : 0);
    setcolor(0);
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    fillpoly(5, bar);
    if (on)
        H3ENTRY(map_entries[entry], line, 15, 15);
    else
        H3ENTRY(map_entries[entry], line, 11, 10);
}

// Mode 9: a bar that Up and Down move over the map entries of the page;
// Tab, PgUp and PgDn turn to the other page; Esc ends.
int16_t H3BROWSE(void) {
    for (;;) {
        const int first = help_first_line;
        int last = first + int(help_lines) - 1;
        if (last > HELP_MAP_ENTRIES - 1) last = HELP_MAP_ENTRIES - 1;
        int at = help_page == 0 ? 1 : first;
        if (at > last) at = last;
        H3BAR(at, true);
        for (;;) {
            const int32_t k = g4waitkey();
            if (k == KEY_ESC) return 0;
            int16_t other = -1;
            if (k == KEY_TAB) other = int16_t(help_page == 0 ? 1 : 0);
            if (k == KEY_PGUP && help_page != 0) other = 0;
            if (k == KEY_PGDN && help_page == 0) other = 1;
            if (other >= 0) {
                clearviewport();
                H3MAP_PAGE(other);
                break;
            }
            const int next = k == KEY_UP ? at - 1 : k == KEY_DOWN ? at + 1 : at;
            if (next != at && next >= first && next <= last) {
                H3BAR(at, false);
                at = next;
                H3BAR(at, true);
            }
        }
    }
}

}  // namespace

void show_key_help(int16_t mode, int16_t page) {
    if (mouse_present) mouse_show(0);
    setviewport(map_w + 4, m4panel_top(), getmaxx() - 4, map_h + 14, 1);
    setwritemode(COPY_PUT);
    if (mode != 9) clearviewport();
    settextstyle(SMALL_FONT, HORIZ_DIR, 0);
    settextjustify(LEFT_TEXT, TOP_TEXT);
    switch (mode) {
    case 1: H3MAP_PAGE(page); break;
    case 2: H3ENTRIES(box_entries, 0, mouse_present ? H3COUNT(box_entries) : BOX_WITHOUT_MOUSE); break;
    case 3: H3ENTRIES(drawing_entries, 0, H3COUNT(drawing_entries)); break;
    case 4:
        H3ENTRIES(tracing_entries, 0, H3COUNT(tracing_entries));
        outtextxy(1, 1, text_buffer);
        break;
    case 5:
        H3MESSAGE(trace_message, H3COUNT(trace_message));
        wait_key_or_click();
        break;
    case 6:
        // The click that asked for help must not also end the message.
        if (mouse_present)
            while (mouse_poll() != 0) {
            }
        H3MESSAGE(help_message, H3COUNT(help_message));
        wait_key_or_click();
        break;
    case 9: (void)H3BROWSE(); break;
    default: break;
    }
    if (mouse_present) mouse_show(1);
}

void wait_key_or_click(void) {
    if (mouse_present) {
        while (!pc_kbhit() && mouse_poll() == 0) {
        }
    } else {
        g4waitkey();
    }
    while (pc_kbhit()) g4waitkey();
}

int32_t help_key_at(int32_t y) {
    if (help_line_height <= 0) return 0;
    const int32_t from_top = y - d4trunc(map_h * 0.33) - 37;
    if (from_top < 0) return 0;
    const int32_t line = from_top / help_line_height;
    // Entry i is drawn on line i - help_first_line, starting at row
    // 1 + line * help_line_height of the panel; one whose line starts below
    // the panel's last row is clipped away.
    const int32_t panel_rows = map_h + 14 - m4panel_top() + 1;
    if (1 + line * help_line_height >= panel_rows) return 0;
    const int32_t entry = line + help_first_line;
    if (entry < 0 || entry >= HELP_MAP_ENTRIES) return 0;
    return help_keys[entry];
}
