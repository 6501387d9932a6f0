// m4highlight: the highlighted street in the inset (see m4highlight.h).
//
// FEANME1.NDX keys TIGER1.DBF by the first 36 characters of FEAT_NAME, so
// all lines of one name follow each other: one seek and a walk while the
// name holds.  The index is open only during the call.
#include "mapview/m4highlight.h"

#include <cmath>
#include <cstring>
#include <string>

#include "datafile/c4date.h"
#include "datafile/d4file.h"
#include "datafile/d4record.h"
#include "datafile/i4index.h"
#include "mapview/m4plot.h"
#include "mapview/m4refview.h"
#include "mapview/m4state.h"
#include "platform/pcfile.h"
#include "platform/pcgraph.h"

int32_t highlight_lines_drawn = 0;

namespace {

constexpr int HIGHLIGHT_COLOUR = 13;
constexpr int NAME_LENGTH = 36;

// A view whose pixel sizes are zero or not finite cannot be projected.
bool G3PROJECTABLE(const map_view &v) {
    return std::isfinite(v.lon_per_px) && std::isfinite(v.lat_per_px) && v.lon_per_px != 0.0f &&
           v.lat_per_px != 0.0f;
}

}  // namespace

void draw_highlight_inset(void) {
    highlight_lines_drawn = 0;
    if (static_cast<uint8_t>(highlight_name[0]) <= ' ') return;
    if (!d4is_open(tiger1_db) || tiger1_buffer == nullptr) return;
    if (!G3PROJECTABLE(shown_view)) return;
    std::string found;
    if (!pc_path_search("FEANME1.NDX", found)) return;

    d4choose(tiger1_db);
    const database_entry *e = d4entry();
    if (e == nullptr) return;
    const index_number order = e->selected_index;
    const index_number newest = e->newest_index;
    const index_number ndx = i4openfile(found.c_str());
    e = d4entry();
    const bool added = ndx >= 0 && ndx != newest && e && e->newest_index == ndx;
    if (ndx < 0) return;
    (void)i4choose(ndx);

    char name_key[NAME_LENGTH + 1];
    std::memset(name_key, ' ', NAME_LENGTH);
    const size_t n = strnlen(highlight_name, NAME_LENGTH);
    std::memcpy(name_key, highlight_name, n);
    name_key[NAME_LENGTH] = '\0';
    (void)d4seek(name_key);   // the name comparison below decides

    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    setcolor(HIGHLIGHT_COLOUR);
    const map_view saved = current_view;
    inset_mode = true;
    current_view = shown_view;
    setviewport(map_w + 4, 16, getmaxx() - 4, m4inset_bottom(), 1);
    const uint8_t *rec = tiger1_buffer;
    while (d4current() > 0 && std::memcmp(rec + T1_FEAT_NAME, name_key, NAME_LENGTH) == 0) {
        line_segment.from_lon = c4atol(reinterpret_cast<const char *>(rec + T1_FRLONG), 9);
        line_segment.from_lat = c4atol(reinterpret_cast<const char *>(rec + T1_FRLAT), 8);
        line_segment.to_lon = c4atol(reinterpret_cast<const char *>(rec + T1_TOLONG), 9);
        line_segment.to_lat = c4atol(reinterpret_cast<const char *>(rec + T1_TOLAT), 8);
        world_to_screen();
        line(line_segment.x1, line_segment.y1, line_segment.x2, line_segment.y2);
        ++highlight_lines_drawn;
        if (d4step(1) != 0) break;
    }
    d4choose(tiger1_db);
    if (added) (void)i4closefile(ndx);
    (void)i4choose(order);
    inset_mode = false;
    current_view = saved;
    m4map_viewport();
}
