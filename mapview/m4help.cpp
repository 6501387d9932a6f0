// m4help: the key-help panel below the reference-view inset.
//
// The panel's metrics (help_line_height, help_lines) are set by the
// graphics start-up; this module keeps which map-mode page is shown
// (help_page) and the index of its first entry (help_first_line), which the
// main loop adds to the clicked line to find the key in help_keys.  The
// panel's texts come with the key-help work: until then every mode only
// clears the panel, and the messages of modes 5 and 6 neither show nor wait.
#include "mapview/m4help.h"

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

void show_key_help(int16_t mode, int16_t page) {
    if (mouse_present) mouse_show(0);
    setviewport(map_w + 4, m4panel_top(), getmaxx() - 4, map_h + 14, 1);
    setwritemode(COPY_PUT);
    if (mode != 9) clearviewport();
    settextstyle(SMALL_FONT, HORIZ_DIR, 0);
    if (mode == 1) {
        help_page = page;
        help_first_line = int16_t(page != 0 && HELP_MAP_ENTRIES > help_lines
                                      ? int32_t(page) * help_lines
                                      : 0);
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
