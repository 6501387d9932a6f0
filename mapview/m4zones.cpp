// m4zones: the mouse zones of the text screens (see m4zones.h).
#include "mapview/m4zones.h"

click_row click_zones[CLICK_ROWS];

void click_zones_clear(void) {
    for (click_row &r : click_zones) r = click_row{};
}

// Leaves the row's y alone, so the caller must store click_zones[r].y itself.
void click_zone_set(int r, int z, int16_t limit, int32_t key) {
    if (r < 0 || r >= CLICK_ROWS || z < 0 || z >= CLICK_ZONES) return;
    click_zones[r].zones[z] = click_zone{limit, key};
}

int32_t click_zone_key(int16_t x, int16_t y, int first, int last) {
    if (first < 0) first = 0;
    if (last >= CLICK_ROWS) last = CLICK_ROWS - 1;
    for (int r = first; r <= last; ++r) {
        const click_row &row = click_zones[r];
        // y 0 is also the top screen line, so only a nonzero limit marks such a row as used.
        bool empty = row.y == 0;
        for (const click_zone &z : row.zones)
            if (z.limit != 0) empty = false;
        if (empty || row.y != y) continue;
        // Limits must ascend: with 80 and 160, x = 80 takes the second key. Past the last limit,
        // later rows are still tried.
        for (const click_zone &z : row.zones)
            if (z.limit > x) return z.key;
    }
    return 0;
}
