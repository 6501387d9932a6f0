// m4refview: reference views RFVIEWnn.PIC in the directory of TGRPARMS.DBF.
//
// A view file is a 2-byte image size N (little-endian), the 83-byte view
// record and N bytes of the inset's picture in the saved-image format.  The
// views are numbered 01 to 99; view 01, the entry view, is stored without a
// name being asked for on the first repaint of an area.
//
// Invariants:
// - a view is only taken from its file when the whole file is sound (the
//   image's own header agrees with N, the record describes a view that can
//   be shown); a damaged view shows as the empty inset and never becomes the
//   first, shown or current view;
// - shown_view always holds a view that can be shown (read soundly, or the
//   current view when none has been), so the inset cursor never reads 0/0;
// - a view is written to a temporary file beside the views, every write and
//   the close checked, and only then put in place: a failed save leaves the
//   old file byte for byte and last_no as they were;
// - numbers stay 1 to 99: nothing is read or stored past view 99.
#include "mapview/m4refview.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "datafile/c4date.h"
#include "datafile/u4report.h"
#include "datafile/w4window.h"
#include "mapview/m4identify.h"
#include "mapview/m4labels.h"
#include "mapview/m4lines.h"
#include "mapview/m4mouse.h"
#include "mapview/m4objects.h"
#include "mapview/m4plot.h"
#include "mapview/m4status.h"
#include "platform/pcfile.h"
#include "platform/pcgraph.h"
#include "platform/pckey.h"

std::string view_path;
int16_t current_no = 0, last_no = 0;
map_view shown_view;
bool shown_view_read = false;

namespace {

// shown_view holds a real view (read, or taken from the current view).
bool shown_view_set = false;
// The save of the entry view, unasked: a failure is not reported.
bool quiet_save = false;

// A view record that can be shown and applied.
bool R3RECORD_SOUND(const map_view &r) {
    const float width = r.width_miles;
    if (!std::isfinite(width) || width < 0.05f || width > m4max_width()) return false;
    if (!std::isfinite(r.lat_per_px) || r.lat_per_px == 0.0f) return false;
    if (!std::isfinite(r.lon_per_px) || r.lon_per_px == 0.0f) return false;
    if (!(r.top_lat > r.bottom_lat) || !(r.left_lon > r.right_lon)) return false;
    for (char c : r.layer_flags)
        if (c != 'Y' && c != ' ') return false;
    return std::memchr(r.view_name, '\0', sizeof r.view_name) != nullptr;
}

// The view number's two digits sit sixth and fifth from the end of the path.
void R3SET_DIGITS(std::string &path, const char digits[2]) {
    if (path.size() < 6) return;
    path[path.size() - 6] = digits[0];
    path[path.size() - 5] = digits[1];
}

// The two digits of a found name as a view number, or 0 when they are not
// two digits.
int16_t R3NAME_NUMBER(const std::string &name) {
    if (name.size() < 6) return 0;
    const char a = name[name.size() - 6], b = name[name.size() - 5];
    if (a < '0' || a > '9' || b < '0' || b > '9') return 0;
    return int16_t((a - '0') * 10 + (b - '0'));
}

// The inset picture's rectangle in whole-screen coordinates.
int32_t R3LEFT(void) { return map_w + 4; }
int32_t R3RIGHT(void) { return getmaxx() - 4; }
constexpr int32_t R3TOP = 16;

void R3INSET_VIEWPORT(void) { setviewport(R3LEFT(), R3TOP, R3RIGHT(), m4inset_bottom(), 1); }

// A buffer that may fail: the segment cache gives its memory back and the
// request is made once more; then the run stops as out of memory.
uint8_t *R3ALLOC(std::size_t n) {
    void *p = std::malloc(n);
    if (p == nullptr) {
        free_segment_cache();
        p = std::malloc(n);
    }
    check_alloc(p);
    return static_cast<uint8_t *>(p);
}

// The empty inset: the panel cleared and its frame drawn in colour 14.
void R3EMPTY_INSET(void) {
    setwritemode(COPY_PUT);
    setviewport(R3LEFT(), R3TOP, R3RIGHT(), m4inset_frame_bottom(), 1);
    clearviewport();
    m4whole_viewport();
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    setcolor(M4_YELLOW);
    rectangle(map_w + 3, STATUS_HEIGHT, getmaxx() - 3, m4inset_frame_bottom());
}

// "%02d: %s" below the picture, in colour 15 and the small stroked font.
void R3CAPTION(void) {
    const int32_t top = d4trunc(map_h * 0.33 + 18.0);
    setviewport(map_w + 8, top, getmaxx() - 5, d4trunc(map_h * 0.33 + 30.0), 1);
    clearviewport();
    settextstyle(SMALL_FONT, HORIZ_DIR, 0);
    settextjustify(LEFT_TEXT, TOP_TEXT);
    setcolor(15);
    char text[40];
    const int n = current_no < 0 ? 0 : current_no > 99 ? 99 : current_no;
    text[0] = char('0' + n / 10);
    text[1] = char('0' + n % 10);
    text[2] = ':';
    text[3] = ' ';
    std::size_t len = 0;
    while (len < 20 && shown_view.view_name[len]) ++len;
    std::memcpy(text + 4, shown_view.view_name, len);
    text[4 + len] = '\0';
    outtextxy(0, 0, text);
    m4whole_viewport();
}

// The image in the inset, cut to the inset's size when another screen mode
// stored a larger one (putimage clips only at the screen's edges).
void R3PUT_IMAGE(const uint8_t *image) {
    const int32_t w = int32_t(D3GET16(image)) + 1, h = int32_t(D3GET16(image + 2)) + 1;
    const int32_t iw = R3RIGHT() - R3LEFT() + 1, ih = m4inset_bottom() - R3TOP + 1;
    m4whole_viewport();
    setwritemode(COPY_PUT);
    // A smaller picture leaves nothing of the view shown before it.
    if (w < iw || h < ih) {
        R3INSET_VIEWPORT();
        clearviewport();
        m4whole_viewport();
    }
    if (w <= iw && h <= ih) {
        putimage(R3LEFT(), R3TOP, image, COPY_PUT);
        return;
    }
    const int32_t cw = w < iw ? w : iw, ch = h < ih ? h : ih;
    const int32_t bpr = (w + 7) / 8, cbpr = (cw + 7) / 8;
    std::vector<uint8_t> cut(4 + std::size_t(ch) * 4 * std::size_t(cbpr), 0);
    D3PUT16(cut.data(), cw - 1);
    D3PUT16(cut.data() + 2, ch - 1);
    const uint8_t keep = uint8_t(0xFF << ((8 - cw % 8) % 8));
    for (int32_t row = 0; row < ch; ++row)
        for (int32_t plane = 0; plane < 4; ++plane) {
            const uint8_t *from = image + 4 + (std::size_t(row) * 4 + std::size_t(plane)) * std::size_t(bpr);
            uint8_t *to = cut.data() + 4 + (std::size_t(row) * 4 + std::size_t(plane)) * std::size_t(cbpr);
            std::memcpy(to, from, std::size_t(cbpr));
            to[cbpr - 1] &= keep;
        }
    putimage(R3LEFT(), R3TOP, cut.data(), COPY_PUT);
}

// The current view's outline inside the shown view's picture, when the two
// views differ in their centre or their north and south edges.
void R3OUTLINE(void) {
    uint8_t a[MAP_VIEW_BYTES], b[MAP_VIEW_BYTES];
    m4view_pack(shown_view, a);
    m4view_pack(current_view, b);
    if (std::memcmp(a, b, 16) == 0) return;
    const map_view &s = shown_view, &v = current_view;
    const int32_t x1 = m4pixel(double(int64_t(s.left_lon) - v.left_lon) / s.lon_per_px * 0.33);
    const int32_t y1 = m4pixel(double(int64_t(s.top_lat) - v.top_lat) / s.lat_per_px * 0.33);
    const int32_t x2 = m4pixel(double(int64_t(s.left_lon) - v.right_lon) / s.lon_per_px * 0.33);
    const int32_t y2 = m4pixel(double(int64_t(s.top_lat) - v.bottom_lat) / s.lat_per_px * 0.33);
    R3INSET_VIEWPORT();
    setwritemode(COPY_PUT);
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    setcolor(M4_YELLOW);
    rectangle(x1, y1, x2, y2);
    m4whole_viewport();
}

// Reads view n whole: its record into *v and its image into *image.  False
// when the view is missing, outside 1-99 or damaged.
bool R3READ(int16_t n, map_view *v, std::vector<uint8_t> *image) {
    if (n < 1 || n > REF_VIEW_LAST || view_path.empty()) return false;
    const std::string path = reference_view_name(n);
    const int h = pc_open(path.c_str(), PC_READ);
    if (h < 0) return false;
    const int64_t length = pc_length(h);
    std::vector<uint8_t> bytes;
    bool ok = length >= REF_VIEW_HEAD;
    if (ok) {
        bytes.resize(REF_VIEW_HEAD);
        ok = pc_read(h, bytes.data(), REF_VIEW_HEAD) == REF_VIEW_HEAD;
    }
    if (ok) {
        const uint32_t size = D3GET16(bytes.data());
        ok = length >= int64_t(REF_VIEW_HEAD) + size;
        if (ok && size > 0) {
            // Only the bytes the head announces; the image buffer is one
            // that may fail.
            uint8_t *buffer = R3ALLOC(size);
            ok = pc_read(h, buffer, size) == int32_t(size);
            bytes.insert(bytes.end(), buffer, buffer + size);
            std::free(buffer);
        }
    }
    (void)pc_close(h);
    if (!ok || !reference_view_sound(bytes.data(), int64_t(bytes.size()), v)) return false;
    if (image) image->assign(bytes.begin() + REF_VIEW_HEAD, bytes.end());
    return true;
}

// Writes the view file of path through a temporary beside it.  True when
// every write and the close went through and the file is in place.
bool R3WRITE(const std::string &path, const uint8_t *head, const uint8_t *image, uint32_t n) {
    std::string temp = path;
    if (temp.size() < 3) return false;
    temp.replace(temp.size() - 3, 3, "$$$");
    (void)pc_delete(temp.c_str());   // a leftover of an earlier failure
    const int h = pc_create(temp.c_str());
    if (h < 0) return false;
    bool ok = pc_write(h, head, REF_VIEW_HEAD) == REF_VIEW_HEAD;
    ok = ok && pc_write(h, image, n) == int32_t(n);
    ok = pc_close(h) == 0 && ok;
    ok = ok && pc_replace(temp.c_str(), path.c_str()) == 0;
    if (!ok) (void)pc_delete(temp.c_str());
    return ok;
}

// The status line after a save or its cancel; the default font.
void R3SAVE_END(void) {
    draw_status_line(0);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
}

// The status strip cleared with a message of the save in it.
void R3STATUS_MESSAGE(const char *text) {
    setviewport(0, 0, getmaxx(), 14, 1);
    clearviewport();
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    settextjustify(LEFT_TEXT, TOP_TEXT);
    setwritemode(COPY_PUT);
    setcolor(15);
    outtextxy(map_w / 4, 4, text);
    m4whole_viewport();
}

}  // namespace

std::string reference_view_name(int16_t n) {
    std::string path = view_path;
    if (n < 0) n = 0;
    if (n > REF_VIEW_LAST) n = REF_VIEW_LAST;
    const char digits[2] = {char('0' + n / 10), char('0' + n % 10)};
    R3SET_DIGITS(path, digits);
    return path;
}

bool reference_view_sound(const uint8_t *bytes, int64_t length, map_view *v) {
    if (length < REF_VIEW_HEAD) return false;
    const uint32_t size = D3GET16(bytes);
    if (size < 4 || length < int64_t(REF_VIEW_HEAD) + size) return false;
    const uint8_t *image = bytes + REF_VIEW_HEAD;
    const int64_t w = int64_t(D3GET16(image)) + 1, h = int64_t(D3GET16(image + 2)) + 1;
    if (4 + h * 4 * ((w + 7) / 8) != int64_t(size)) return false;
    // The name must end within its 21 bytes (unpacking ends it anyway).
    if (std::memchr(bytes + 2 + 46, '\0', 21) == nullptr) return false;
    map_view r{};
    m4view_unpack(bytes + 2, &r);
    if (!R3RECORD_SOUND(r)) return false;
    if (v) *v = r;
    return true;
}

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
    shown_view_set = false;
    if (view_path.empty()) return;

    // Every RFVIEW01-99 counts, with or without view 01, so that the entry
    // view never lands on or hides a stored view; other names are not views.
    std::string pattern = view_path;
    R3SET_DIGITS(pattern, "??");
    pc_find f;
    bool entry_view = false;
    for (int rc = pc_findfirst(pattern.c_str(), &f); rc == 0; rc = pc_findnext(&f)) {
        if (f.attrib & 0x10) continue;   // a directory is no view
        const int16_t n = R3NAME_NUMBER(f.name);
        if (n < 1 || n > REF_VIEW_LAST) continue;
        if (n == 1) entry_view = true;
        if (n > last_no) last_no = n;
    }
    pc_findclose(&f);
    if (!entry_view) return;
    current_no = 1;
    map_view v{};
    shown_view_read = R3READ(1, &v, nullptr);
    if (shown_view_read) {
        shown_view = v;
        shown_view_set = true;
    }
}

void show_reference_view(int16_t hide_cursor) {
    if (hide_cursor) {
        m4map_viewport();
        if (mouse_present) mouse_show(0);
        m4draw_cursor();
    }
    setwritemode(COPY_PUT);
    m4whole_viewport();
    map_view v{};
    std::vector<uint8_t> image;
    if (current_no <= last_no && R3READ(current_no, &v, &image)) {
        shown_view = v;
        shown_view_set = true;
        R3PUT_IMAGE(image.data());
        R3CAPTION();
        R3OUTLINE();
    } else {
        R3EMPTY_INSET();
        // The empty slot keeps the last view read; before any, the view on
        // the screen, so that the inset's cursor reads a real place.
        if (!shown_view_set) {
            shown_view = current_view;
            shown_view_set = true;
        }
        std::memset(shown_view.view_name, ' ', 20);
        shown_view.view_name[20] = '\0';
    }
    m4map_viewport();
    if (hide_cursor) {
        m4draw_cursor();
        if (mouse_present) mouse_show(1);
    }
}

int16_t save_reference_view(void) {
    // 1-2. The current view drawn into the inset at its scale.
    R3EMPTY_INSET();
    inset_mode = true;
    const int16_t pass = plot_map_layers(draw_map_segment, 0);
    free_label_table();
    inset_mode = false;
    if (pass == 12 || current_no < 1 || current_no > REF_VIEW_LAST) {
        show_reference_view(0);
        R3SAVE_END();
        return 0;
    }

    // 3-5. The record and the picture's buffer.
    shown_view = current_view;
    shown_view_set = true;
    const std::string path = reference_view_name(current_no);
    const uint32_t size = imagesize(R3LEFT(), R3TOP, R3RIGHT(), m4inset_bottom());
    uint8_t *image = size <= 0xFFFF ? R3ALLOC(size) : nullptr;

    // 6. The name: asked for above view 1; view 1 is the entry view.
    bool cancelled = false;
    if (current_no > 1) {
        R3STATUS_MESSAGE("Please Enter Name for Reference View");
        std::memset(shown_view.view_name, ' ', 20);
        shown_view.view_name[20] = '\0';
        const int32_t y = d4trunc(map_h * 0.33 + 20.0);
        m4whole_viewport();
        if (cursor_image) putimage(map_w + 2, y, cursor_image, XOR_PUT);
        settextstyle(SMALL_FONT, HORIZ_DIR, 0);
        settextjustify(LEFT_TEXT, TOP_TEXT);
        setwritemode(COPY_PUT);
        setcolor(15);
        char name[81];
        std::memcpy(name, shown_view.view_name, 21);
        const int16_t ended = graphics_entry(map_w + 24, y, name, 20);
        m4whole_viewport();
        if (cursor_image) putimage(map_w + 2, y, cursor_image, XOR_PUT);
        if (ended == ENTRY_ESC) {
            cancelled = true;
            --current_no;
        } else {
            std::memset(shown_view.view_name, 0, sizeof shown_view.view_name);
            std::size_t len = 0;
            while (len < 20 && name[len]) ++len;
            std::memcpy(shown_view.view_name, name, len);
        }
    } else {
        std::memcpy(shown_view.view_name, "Entry View          ", 21);
        // A look at the keyboard that draws nothing and waits for nothing.
        if (pc_key_poll() && g4waitkey() == KEY_ESC) cancelled = true;
    }

    // 7. Cancelled: the files stay as they were.
    if (cancelled) {
        std::free(image);
        show_reference_view(0);
        R3SAVE_END();
        return 0;
    }

    // 8. The file, through a temporary put in place only when whole.
    bool stored = false;
    if (image != nullptr) {
        m4whole_viewport();
        getimage(R3LEFT(), R3TOP, R3RIGHT(), m4inset_bottom(), image);
        uint8_t head[REF_VIEW_HEAD];
        D3PUT16(head, int32_t(size));
        m4view_pack(shown_view, head + 2);
        stored = R3WRITE(path, head, image, size);
        std::free(image);
    }
    if (!stored) {
        // The entry view is stored unasked (the area may be read-only): its
        // failure stays silent.  A view the user asked for is reported.
        if (!quiet_save) {
            char text[64];
            std::strcpy(text, "Cannot write RFVIEW01.PIC.  Press any key.");
            text[18] = char('0' + current_no / 10);
            text[19] = char('0' + current_no % 10);
            R3STATUS_MESSAGE(text);
            (void)g4waitkey();
        }
        show_reference_view(0);
        R3SAVE_END();
        return 0;
    }
    if (current_no > last_no) last_no = current_no;
    R3CAPTION();
    R3SAVE_END();
    return 1;
}

int16_t store_entry_view(void) {
    current_no = 1;
    quiet_save = true;
    const int16_t stored = save_reference_view();
    quiet_save = false;
    return stored;
}

void apply_reference_view(void) {
    // The point under the cursor, for the repaint to put the cursor back on.
    const map_view &v = current_view;
    line_segment.from_lon = d4trunc(v.left_lon - double(v.lon_per_px) * cursor_x);
    line_segment.from_lat = d4trunc(v.top_lat - double(v.lat_per_px) * cursor_y);
    // shown_view was checked when it was read; a record that cannot be
    // shown is never applied.
    if (!R3RECORD_SOUND(shown_view)) return;
    current_view = shown_view;
    cursor_x = -1;
    free_segment_cache();
}
