// m4refview: reference views RFVIEWnn.PIC in the directory of TGRPARMS.DBF.
// view_path, the count at start-up and the reading of view 01 for the first
// view are here; showing, storing and applying views come with the
// reference-view work (until then the inset stays as its frame left it).
//
// A view file is a 2-byte image size N, the 83-byte view record and N image
// bytes.  View 01 is taken for the first view only when its length says
// exactly that and its numbers describe a real view; a damaged file leaves
// the first view on the whole area.
#include "mapview/m4refview.h"

#include <cmath>
#include <cstring>

#include "datafile/c4date.h"
#include "mapview/m4identify.h"
#include "mapview/m4labels.h"
#include "mapview/m4objects.h"
#include "platform/pcfile.h"

std::string view_path;
int16_t current_no = 0, last_no = 0;
map_view shown_view;
bool shown_view_read = false;

namespace {

// The view number's two digits sit sixth and fifth from the end of the path.
void R3SET_DIGITS(std::string &path, const char digits[2]) {
    if (path.size() < 6) return;
    path[path.size() - 6] = digits[0];
    path[path.size() - 5] = digits[1];
}

bool R3FINITE_POSITIVE(float v) { return std::isfinite(v) && v > 0.0f; }

// A view record that can be shown: positive finite sizes, edges around a
// positive span.
bool R3SOUND_VIEW(const map_view &v) {
    return R3FINITE_POSITIVE(v.width_miles) && R3FINITE_POSITIVE(v.height_miles) &&
           R3FINITE_POSITIVE(v.lat_per_px) && R3FINITE_POSITIVE(v.lon_per_px) &&
           v.lon_span > 0 && v.lat_span > 0 && v.top_lat > v.bottom_lat &&
           v.left_lon > v.right_lon && v.centre_lat >= v.bottom_lat &&
           v.centre_lat <= v.top_lat && v.centre_lon >= v.right_lon &&
           v.centre_lon <= v.left_lon;
}

// Reads the view record of the file at path into *v.  True when the file
// holds exactly N + 85 bytes and the record is a sound view.
bool R3READ_VIEW(const std::string &path, map_view *v) {
    const int h = pc_open(path.c_str(), PC_READ);
    if (h < 0) return false;
    uint8_t head[2 + MAP_VIEW_BYTES];
    const int32_t got = pc_read(h, head, sizeof head);
    const int64_t length = pc_length(h);
    (void)pc_close(h);
    if (got != int32_t(sizeof head)) return false;
    const uint16_t image = D3GET16(head);
    if (length != int64_t(image) + 2 + MAP_VIEW_BYTES) return false;
    map_view read{};
    m4view_unpack(head + 2, &read);
    if (!R3SOUND_VIEW(read)) return false;
    *v = read;
    return true;
}

}  // namespace

void set_view_path(const std::string &tgrparms_path) {
    const size_t cut = tgrparms_path.find_last_of("/\\:");
    view_path = (cut == std::string::npos ? std::string() : tgrparms_path.substr(0, cut + 1)) +
                "RFVIEW01.PIC";
}

void count_reference_views(void) {
    // The per-run state that the views and the commands start from.
    free_label_table();
    circle_on = false;
    info_lines_on = false;
    objects_changed = false;
    overlays_deleted = false;
    named_roads_only = false;
    help_page = 0;
    std::memset(highlight_name, 0, sizeof highlight_name);

    current_no = 0;
    last_no = 0;
    shown_view_read = false;
    if (view_path.empty()) return;

    std::string pattern = view_path;
    R3SET_DIGITS(pattern, "??");
    pc_find f;
    if (pc_findfirst(pattern.c_str(), &f) != 0) return;
    const std::string &first = f.name;
    if (first.size() < 6 || first.compare(first.size() - 6, 2, "01") != 0) {
        pc_findclose(&f);
        return;
    }
    current_no = 1;
    last_no = 1;
    std::string path = view_path;
    R3SET_DIGITS(path, "01");
    shown_view_read = R3READ_VIEW(path, &shown_view);
    while (pc_findnext(&f) == 0) {
        if (f.name.size() < 6) continue;
        const int16_t n = c4atoi(f.name.c_str() + f.name.size() - 6, 2);
        if (n > last_no) last_no = n;
    }
    pc_findclose(&f);
}

void show_reference_view(int16_t) {}
int16_t save_reference_view(void) { return 0; }
void apply_reference_view(void) {}
