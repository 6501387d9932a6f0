// w4window: text windows, written straight into text video memory.
//
// Invariants:
// - the stack holds every defined window once, linked through the pool links
//   (up = word 0, down = word 1), bottom_window at its lower end and
//   top_window at its upper end;
// - top, left, height and width always describe the usable interior; the
//   border ring, when there is one, lies one cell outside it, and image and
//   behind buffers hold the rectangle with that ring;
// - every transfer to or from video memory is clipped to the screen cells,
//   and every buffer transfer to the buffer's recorded size, so a window
//   partly off the screen or a buffer of an older size never overruns;
// - a window whose interior has no row or no column takes no output.
// Entry addresses are fetched afresh after any call that may grow a pool.
#include "datafile/w4window.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <vector>

#include "datafile/c4date.h"
#include "datafile/u4report.h"
#include "platform/pcfile.h"
#include "platform/pckey.h"
#include "platform/pcscreen.h"
#include "platform/pcvideo.h"

// A null window_table means that the window system is not set up yet; w4entry, w4setup, w4create
// and w4erase test it. The field and item pools stay null until a w4setup call asks for them.
entry_pool window_table = nullptr;
entry_pool field_table = nullptr;
entry_pool item_table = nullptr;

// The value -1 stands for no window in all four. The current window takes the output and need not
// be the top one: w4select changes only the former, w4show changes both.
window_number current_window = -1;
window_number error_window = -1;
window_number bottom_window = -1;
window_number top_window = -1;

// w4create copies these into each new window, so a change here affects only windows created after
// it.
int32_t w4default_exit_key1 = 27;
int32_t w4default_exit_key2 = 3;
int32_t w4default_exit_low = 0;
int32_t w4default_exit_high = 0;

// The order is the one w4box indexes by: top edge, bottom edge, left side, right side, then the
// corners top left, top right, bottom left, bottom right. There is no closing NUL, so these arrays
// must not be used as strings.
const char w4single_line[8] = {'\xC4', '\xC4', '\xB3', '\xB3',
                               '\xDA', '\xBF', '\xC0', '\xD9'};
const char w4double_line[8] = {'\xCD', '\xCD', '\xBA', '\xBA',
                               '\xC9', '\xBB', '\xC8', '\xBC'};

namespace {

constexpr int32_t W3_ROWS = 25;
constexpr int32_t W3_PIECE = 120;     // w4repeat writes in pieces of this size
constexpr int32_t W3_TEXT_MAX = 128;  // number texts of w4printlong/w4printdouble

// Screen geometry, read from the video BIOS at every window creation.
int32_t w3columns = 80;
int32_t w3row_bytes = 160;
int32_t w3screen_bytes = 4000;
uint16_t w3segment = 0xB800;
bool w3retrace = true;

// Everything below computes offsets from these values, so they must be read before any size that
// depends on w3columns. The monochrome adapter has its memory at another segment and is written
// without waiting for a retrace.
void W3VIDEO() {
    uint8_t mode = PC_MODE_TEXT80, columns = 80;
    pc_video_get_mode(&mode, &columns);
    w3columns = columns > 0 ? columns : 80;
    w3row_bytes = w3columns * 2;
    w3screen_bytes = w3row_bytes * W3_ROWS;
    w3segment = mode == PC_MODE_MONO ? 0xB000 : 0xB800;
    w3retrace = mode != PC_MODE_MONO;
}

// Waits for the start of a display retrace (bit 0 of the input status
// register clear, then set), so that colour adapters show no snow.  The
// loops are bounded: a port that never changes must not hang the program.
void W3WAIT() {
    // A retrace already under way is left to run out first, so that the second loop catches one at
    // its beginning and the transfer gets the whole interval.
    for (int i = 0; i < 65536 && (pc_inp(0x3DA) & 1) != 0; ++i) {}
    for (int i = 0; i < 65536 && (pc_inp(0x3DA) & 1) == 0; ++i) {}
}

uint8_t W3GETB(int32_t offset) {
    if (w3retrace) W3WAIT();
    return pc_peekb(w3segment, static_cast<uint16_t>(offset));
}

void W3PUTB(int32_t offset, uint8_t value) {
    if (w3retrace) W3WAIT();
    pc_pokeb(w3segment, static_cast<uint16_t>(offset), value);
}

bool W3ON_SCREEN(int32_t row, int32_t column) {
    return row >= 0 && row < W3_ROWS && column >= 0 && column < w3columns;
}

// A cell is two bytes, character then attribute. On an 80-column screen row 2, column 5 starts at
// 2 * 160 + 5 * 2 = 330, with its attribute at 331.
void W3PUTCELL(int32_t row, int32_t column, uint8_t ch, uint8_t attribute) {
    if (!W3ON_SCREEN(row, column)) return;
    const int32_t offset = row * w3row_bytes + column * 2;
    W3PUTB(offset, ch);
    W3PUTB(offset + 1, attribute);
}

// The whole screen rectangle of a window: its interior plus the border ring.
struct w3rect {
    int32_t top, left, height, width;
};

// This undoes the shrinking done by w4frame: an interior of 3 x 18 at (6, 11) with a border gives
// 5 x 20 at (5, 10). Without a border the result is the interior itself.
w3rect W3OUTER(const window_entry *w) {
    w3rect r{w->top, w->left, w->height, w->width};
    if (w->border != nullptr) {
        r.top -= 1;
        r.left -= 1;
        r.height += 2;
        r.width += 2;
    }
    return r;
}

// An empty or inverted rectangle counts as 0 bytes, so W3BUFFER never turns a negative size into a
// huge unsigned one.
int32_t W3RECT_BYTES(const w3rect &r) {
    return r.height > 0 && r.width > 0 ? r.height * r.width * 2 : 0;
}

// Copies a rectangle between the screen and a buffer laid out row by row,
// width x 2 bytes a row.  Cells off the screen are skipped (their buffer
// bytes are left as they are); the copy stops at the buffer's size.
void W3COPY(const w3rect &r, uint8_t *buffer, int32_t bytes, bool to_screen) {
    if (buffer == nullptr) return;
    for (int32_t i = 0; i < r.height; ++i) {
        for (int32_t j = 0; j < r.width; ++j) {
            const int32_t at = (i * r.width + j) * 2;
            // The position in the buffer only grows, so once one cell does not fit no later one
            // can, and the copy ends.
            if (at + 2 > bytes) return;
            const int32_t row = r.top + i, column = r.left + j;
            if (!W3ON_SCREEN(row, column)) continue;
            const int32_t offset = row * w3row_bytes + column * 2;
            if (to_screen) {
                W3PUTB(offset, buffer[at]);
                W3PUTB(offset + 1, buffer[at + 1]);
            } else {
                buffer[at] = W3GETB(offset);
                buffer[at + 1] = W3GETB(offset + 1);
            }
        }
    }
}

// Blanks (count 0) or scrolls a rectangle through the video BIOS, clipped to
// the screen.
void W3SCROLL(const w3rect &r, bool up, int32_t lines, uint8_t attribute) {
    // Clipping works on the edges and not on the size, so a window hanging over the top or the
    // left keeps its right and bottom edges where they are.
    const int32_t top = std::max(r.top, int32_t{0});
    const int32_t left = std::max(r.left, int32_t{0});
    const int32_t bottom = std::min(r.top + r.height - 1, W3_ROWS - 1);
    const int32_t right = std::min(r.left + r.width - 1, w3columns - 1);
    if (top > bottom || left > right) return;
    // For the BIOS a count of 0 blanks the rectangle. The test uses the clipped height: ten rows
    // from row 20 leave five on the screen, so a scroll by six becomes a blanking.
    if (lines >= bottom - top + 1) lines = 0;
    pc_video_scroll(up, static_cast<uint8_t>(lines), static_cast<uint8_t>(top),
                    static_cast<uint8_t>(left), static_cast<uint8_t>(bottom),
                    static_cast<uint8_t>(right), attribute);
}

uint8_t W3ATTR(int32_t colour) { return static_cast<uint8_t>(colour & 0xFF); }

// A fresh zero-filled buffer for the window's whole rectangle.
uint8_t *W3BUFFER(const window_entry *w, int32_t *bytes) {
    *bytes = W3RECT_BYTES(W3OUTER(w));
    return static_cast<uint8_t *>(h4alloc(static_cast<uint32_t>(*bytes)));
}

// Makes the existing buffers of window n again for its present size.
void W3REMAKE(window_number n) {
    // Only buffers that exist are made again, and their saved cells are dropped, because they were
    // laid out for the old size. When the allocation gives null the size is recorded as 0, in step
    // with the missing buffer.
    window_entry *w = w4entry(n);
    if (w->image != nullptr) {
        h4release(w->image);
        int32_t bytes = 0;
        uint8_t *b = W3BUFFER(w, &bytes);
        w = w4entry(n);
        w->image = b;
        w->image_bytes = b ? bytes : 0;
    }
    if (w->behind != nullptr) {
        h4release(w->behind);
        int32_t bytes = 0;
        uint8_t *b = W3BUFFER(w, &bytes);
        w = w4entry(n);
        w->behind = b;
        w->behind_bytes = b ? bytes : 0;
    }
}

// A window that is not shown is skipped, since its rectangle then holds the cells of whatever else
// is on the screen.
void W3SAVE_IMAGE(window_number n) {
    const window_entry *w = w4entry(n);
    if (w != nullptr && w->shown && w->image != nullptr)
        W3COPY(W3OUTER(w), w->image, w->image_bytes, false);
}

bool W3HAS_INTERIOR(const window_entry *w) { return w->width > 0 && w->height > 0; }

// Writes bytes to the window's output handle (callers track the position).
void W3HANDLE_WRITE(window_entry *w, const char *text, int32_t n) {
    if (n > 0) pc_write(w->handle, text, static_cast<uint32_t>(n));
}

// The limits keep coordinates, and the extents computed from them (at most 300 + 32 + 1 = 333),
// well inside the int16 fields, while still allowing windows partly off the screen.
int32_t W3CLAMP(int32_t v) { return std::clamp(v, int32_t{-32}, int32_t{300}); }

// Draws the border and the title of window n on its ring: the window's
// geometry is widened to the whole rectangle for the time of the drawing.
void W3DECORATE(window_number n) {
    // The drawing goes through w4box and w4printn, which write to the current window, so n must be
    // current when this is called; w4show sees to that. The widening is needed because those
    // functions wrap at the window's edges and could not reach the ring otherwise.
    window_entry *w = w4entry(n);
    if (w->border == nullptr && w->title == nullptr) return;
    const window_entry saved = *w;
    const w3rect r = W3OUTER(w);
    w->top = static_cast<int16_t>(r.top);
    w->left = static_cast<int16_t>(r.left);
    w->height = static_cast<int16_t>(r.height);
    w->width = static_cast<int16_t>(r.width);
    // The box comes first and the title second, so that a title on row 0 overwrites part of the
    // top edge.
    if (saved.border != nullptr) {
        w->colour = saved.border_colour;
        w4box(saved.border, 0, 0, r.height - 1, r.width - 1);
    }
    if (saved.title != nullptr) {
        w = w4entry(n);
        const int32_t length = static_cast<int32_t>(std::strlen(saved.title));
        int32_t column = saved.title_column;
        // Column -1 asks for centring over the whole rectangle: a title of 6 characters in a width
        // of 20 starts at column 7. A title longer than the width gives a negative column, which
        // becomes 0.
        if (column == -1) column = (r.width - length) / 2;
        if (column < 0) column = 0;
        // A title wider than its row is cut, not wrapped into the window.
        const int32_t room = std::max(r.width - column, int32_t{0});
        w->colour = saved.title_colour;
        w4printn(saved.title_row, column, saved.title, std::min(length, room));
    }
    // The print position is put back along with the geometry and the colour, since drawing the
    // ring has moved it.
    w = w4entry(n);
    w->top = saved.top;
    w->left = saved.left;
    w->height = saved.height;
    w->width = saved.width;
    w->colour = saved.colour;
    w->row = saved.row;
    w->column = saved.column;
}

}  // namespace

// Null covers both a missing table and a number that is not in use; most callers turn it into
// doing nothing or into a default result.
window_entry *w4entry(window_number n) {
    if (window_table == nullptr || !h4in_use(window_table, n)) return nullptr;
    return h4entry<window_entry>(window_table, n);
}

window_entry *w4current(void) { return w4entry(current_window); }

// This may be called more than once: only pools that do not exist yet are made, so a later call
// can add the field or item pool to a running window system.
int w4setup(int16_t windows, int16_t fields, int16_t items) {
    // The table must exist before the error window is created, because w4create calls w4setup
    // while window_table is null and the two would otherwise call each other without end.
    if (window_table == nullptr) {
        if (h4create(&window_table, std::max<int16_t>(windows, 1),
                     static_cast<int16_t>(sizeof(window_entry)), 5) < 0)
            return -1;
        error_window = w4create(0, 0, 24, 79);
        if (error_window < 0) return -1;
    }
    if (fields > 0 && field_table == nullptr &&
        h4create(&field_table, fields, W4_FIELD_ENTRY_SIZE, W4_FIELD_GROWTH) < 0)
        return -1;
    if (items > 0 && item_table == nullptr &&
        h4create(&item_table, items, W4_ITEM_ENTRY_SIZE, W4_ITEM_GROWTH) < 0)
        return -1;
    return 0;
}

// The new window goes to the lower end of the stack and becomes current but is not drawn. The
// caller can therefore set its frame, title and buffers through the functions that work on the
// current window, then call w4show.
window_number w4create(int32_t r1, int32_t c1, int32_t r2, int32_t c2) {
    if (window_table == nullptr && w4setup(10, 0, 0) < 0) return -1;
    const window_number n = h4get(&window_table, -1);
    if (n < 0) return -1;
    // Direction 1 is the down link, so the new window goes below the present bottom one. The very
    // first window is both ends of the stack.
    if (bottom_window >= 0) h4link(&window_table, bottom_window, n, 1);
    if (top_window < 0) top_window = n;
    bottom_window = n;
    current_window = n;

    W3VIDEO();
    r1 = W3CLAMP(r1);
    c1 = W3CLAMP(c1);
    r2 = W3CLAMP(r2);
    c2 = W3CLAMP(c2);
    // A lower right corner before the upper left one means the edge of the screen. With 80
    // columns, (5, 0, -1, -1) gives rows 5 to 24 and columns 0 to 79, a window of 20 x 80.
    if (r2 < r1) r2 = W3_ROWS - 1;
    if (c2 < c1) c2 = w3columns - 1;

    window_entry *w = w4entry(n);
    // A handle of -1 means output to the screen; w4handle can send it to a file or device instead.
    w->handle = -1;
    w->top = static_cast<int16_t>(r1);
    w->left = static_cast<int16_t>(c1);
    w->row = 0;
    w->column = 0;
    w->height = static_cast<int16_t>(r2 - r1 + 1);
    w->width = static_cast<int16_t>(c2 - c1 + 1);
    w->area_bytes = w->height * w->width * 2;
    w->shown = 0;
    w->border = nullptr;
    w->border_colour = 7;
    w->colour = 7;
    w->image = nullptr;
    w->behind = nullptr;
    w->title_row = 0;
    w->title_column = -1;
    w->title = nullptr;
    w->title_colour = 7;
    // Here -1 marks an empty chain; w4discard frees a chain only when its first entry is 0 or
    // more.
    w->first_field = -1;
    w->last_field = -1;
    w->release_fields = -1;
    w->delimiters[0] = 0;
    w->delimiters[1] = 0;
    w->field_colour = 0x70;
    w->first_item = -1;
    w->last_item = -1;
    w->preselected = -1;
    w->horizontal = 0;
    w->item_width = 0;
    w->hotkey_mode = 1;
    w->hotkey_ignore_case = 1;
    w->menu_colour = 7;
    w->highlight_colour = 0x70;
    w->redraw = 0;
    w->arrows_exit = 0;
    w->exit_key1 = w4default_exit_key1;
    w->exit_key2 = w4default_exit_key2;
    w->exit_low = w4default_exit_low;
    w->exit_high = w4default_exit_high;
    w->image_bytes = 0;
    w->behind_bytes = 0;
    w->out_row = 0;
    w->out_column = 0;
    return n;
}

// A negative or unused number changes nothing, so w4select(-1) asks for the current window, and
// giving back the result of an earlier call restores it. Neither the stack nor the screen is
// touched.
window_number w4select(window_number n) {
    const window_number before = current_window;
    if (n >= 0 && w4entry(n) != nullptr) current_window = n;
    return before;
}

// The order matters: the old top window is saved, then the cells behind n, and only then is n
// drawn, because each save reads the screen as the step before left it. The window becomes current
// even when nothing needs drawing.
window_number w4show(window_number n) {
    if (n < 0 || w4entry(n) == nullptr) return n;
    current_window = n;
    window_entry *w = w4entry(n);
    if (n == top_window && w->shown) return n;
    // A window that writes to a handle has no place on the screen or at the top of the stack.
    if (w->handle >= 0) return n;

    // The top window's cells are taken while n does not yet cover them; w4hide and a later w4show
    // paint from this image.
    if (top_window >= 0) W3SAVE_IMAGE(top_window);

    w = w4entry(n);
    // A window with a negative corner or size gets the whole screen. A one-row window with a
    // border comes here too, since w4frame leaves it a height of -1. The buffers must follow the
    // new size before they are filled below.
    if (w->top < 0 || w->left < 0 || w->height < 0 || w->width < 0) {
        w->top = 0;
        w->left = 0;
        w->height = static_cast<int16_t>(W3_ROWS - w->top);
        w->width = static_cast<int16_t>(w3columns - w->left);
        w->area_bytes = w->height * w->width * 2;
        W3REMAKE(n);
        w = w4entry(n);
    }

    const w3rect r = W3OUTER(w);
    // When the window is already on the screen this is skipped, because the copy would pick up the
    // window's own cells in place of those behind it.
    if (!w->shown && w->behind != nullptr) W3COPY(r, w->behind, w->behind_bytes, false);

    // Only a window that was shown and then covered gets its contents back. One that comes from
    // hiding, or has no image buffer, starts blank with its border and title drawn anew.
    if (w->image != nullptr && w->shown) {
        W3COPY(r, w->image, w->image_bytes, true);
    } else {
        W3SCROLL(r, true, 0, W3ATTR(w->colour));
        W3DECORATE(n);
    }

    w = w4entry(n);
    w->shown = 1;
    if (n != top_window) {
        // The bottom must move to the next window up while n's up link still holds its old
        // neighbour, that is, before h4link places n above the top.
        if (n == bottom_window) bottom_window = w->up;
        h4link(&window_table, top_window, n, 0);
        top_window = n;
    }
    return n;
}

// There are two ways to clear the window away. The top window with a behind buffer is undone by
// putting those cells back; otherwise the area is blanked and the remaining windows are painted
// again from their images.
void w4hide(window_number n) {
    window_entry *w = w4entry(n);
    if (n < 0 || w == nullptr || !w->shown) return;
    const window_number remembered = current_window;
    const bool was_top = n == top_window;

    // This must come before shown is cleared and before anything is blanked: the repainting below
    // relies on the top window's image being up to date.
    if (top_window >= 0) W3SAVE_IMAGE(top_window);

    w = w4entry(n);
    w->shown = 0;
    // A hidden window moves to the lower end of the stack. If it was the top one, the window under
    // it takes over, read from the down link before h4link changes it.
    if (n != bottom_window) {
        if (n == top_window) top_window = w->down;
        h4link(&window_table, bottom_window, n, 1);
        bottom_window = n;
    }

    w = w4entry(n);
    const w3rect r = W3OUTER(w);
    if (was_top && w->behind != nullptr) {
        W3COPY(r, w->behind, w->behind_bytes, true);
        // On this path the current window stays what it was, even if that is the window just
        // hidden; on the path below, a shown top window becomes current.
        current_window = remembered;
        return;
    }

    W3SCROLL(r, true, 0, W3ATTR(w->colour));
    // Painting runs from the bottom up, so that upper windows overwrite lower ones where they
    // overlap. Shown windows without an image are passed over, so their cells in the blanked area
    // stay blank.
    for (window_number k = bottom_window; k >= 0;) {
        const window_entry *s = w4entry(k);
        if (s == nullptr) break;
        if (s->shown && s->image != nullptr)
            W3COPY(W3OUTER(s), s->image, s->image_bytes, true);
        k = s->up;
    }
    const window_entry *t = w4entry(top_window);
    current_window = (t != nullptr && t->shown) ? top_window : remembered;
}

// The screen is left as it is, so a visible window should go through w4hide first, while its
// behind buffer still exists. The border and title texts are not released, since the window only
// points to the caller's strings.
void w4discard(window_number n) {
    window_entry *w = w4entry(n);
    if (n < 0 || w == nullptr) return;
    h4release(w->image);
    h4release(w->behind);
    w->image = nullptr;
    w->behind = nullptr;
    const int16_t first_item = w->first_item;
    const int16_t first_field = w->first_field;
    if (first_item >= 0 && item_table != nullptr) h4freechain(&item_table, first_item);
    if (first_field >= 0 && field_table != nullptr) h4freechain(&field_table, first_field);

    // The neighbour that H4FREE returns takes over whichever end of the stack n held. If n was the
    // only window, both ends are meant to become -1 together.
    const window_number neighbour = H4FREE(&window_table, n);
    if (n == bottom_window) bottom_window = neighbour;
    if (n == top_window) top_window = neighbour;
    // After this u4report has no window to use: it writes its short message to standard error and
    // ends the program.
    if (n == error_window) error_window = -1;
    if (n == current_window) current_window = top_window;
}

void w4frame(const char *border, int32_t colour) {
    window_entry *w = w4current();
    if (w == nullptr) return;
    // An old border is taken off first, so that a second call does not shrink the interior again.
    // The outer rectangle stays the same throughout, as long as the border only comes or goes, so
    // existing buffers keep their right size.
    if (w->border != nullptr) {
        w->top -= 1;
        w->left -= 1;
        w->height += 2;
        w->width += 2;
    }
    // Only the pointer is kept, so the eight characters must stay in place as long as the window
    // uses them. Nothing is drawn until w4show paints the window afresh.
    w->border = border;
    w->border_colour = colour;
    if (border != nullptr) {
        w->top += 1;
        w->left += 1;
        w->height -= 2;
        w->width -= 2;
    }
    // A border round one or two rows leaves a height of -1 or 0; the area then counts as 0 rather
    // than as a negative or false product.
    w->area_bytes = std::max<int32_t>(w->height, 0) * std::max<int32_t>(w->width, 0) * 2;
}

// The text is kept by pointer and must outlive its use by the window. Row and column count from
// the outer rectangle, so row 0 is the top border line when there is a border, and column -1
// centres the title.
void w4heading(int32_t row, int32_t column, const char *text, int32_t colour) {
    window_entry *w = w4current();
    if (w == nullptr) return;
    w->title_row = static_cast<int16_t>(W3CLAMP(row));
    w->title_column = static_cast<int16_t>(W3CLAMP(column));
    w->title = text;
    w->title_colour = colour;
}

// This only provides the buffer. It is filled by W3SAVE_IMAGE when the window is shown and on top
// while another one is shown or some window is hidden.
void w4keepimage(void) {
    const window_number n = current_window;
    window_entry *w = w4entry(n);
    if (w == nullptr) return;
    h4release(w->image);
    w->image = nullptr;
    int32_t bytes = 0;
    uint8_t *b = W3BUFFER(w, &bytes);
    w = w4entry(n);
    w->image = b;
    w->image_bytes = b ? bytes : 0;
}

// Call this before w4show: the cells behind are saved only at the moment a hidden window appears.
void w4remember(void) {
    const window_number n = current_window;
    window_entry *w = w4entry(n);
    if (w == nullptr) return;
    h4release(w->behind);
    w->behind = nullptr;
    int32_t bytes = 0;
    uint8_t *b = W3BUFFER(w, &bytes);
    w = w4entry(n);
    w->behind = b;
    w->behind_bytes = b ? bytes : 0;
}

// Zero or a negative number only asks for the width. A new width takes effect for later output and
// remakes the buffers, but redraws nothing.
int32_t w4width(int32_t n) {
    window_entry *w = w4current();
    if (w == nullptr) return -1;
    n = W3CLAMP(n);
    if (n > 0 && n != w->width) {
        w->width = static_cast<int16_t>(n);
        w->area_bytes = w->height * w->width * 2;
        W3REMAKE(current_window);
        w = w4current();
    }
    return w->width;
}

int32_t w4height(int32_t n) {
    window_entry *w = w4current();
    if (w == nullptr) return -1;
    n = W3CLAMP(n);
    if (n > 0 && n != w->height) {
        w->height = static_cast<int16_t>(n);
        w->area_bytes = w->height * w->width * 2;
        W3REMAKE(current_window);
        w = w4current();
    }
    return w->height;
}

// A value below -1 only asks, and -1 returns the output to the screen. Setting any handle restarts
// the tracked output position at (0, 0), on the assumption that a new page begins there.
int16_t w4handle(int16_t h) {
    window_entry *w = w4current();
    if (w == nullptr) return -1;
    const int16_t old = w->handle;
    if (h >= -1) {
        w->handle = h;
        w->out_row = 0;
        w->out_column = 0;
    }
    return old;
}

// Keys without a character arrive as a 0 followed by a second code, which is returned times 256: 0
// and then 59 gives 15104. Ordinary keys stay within 1 to 255, so the two kinds cannot be
// confused.
int32_t g4waitkey(void) {
    const int c = pc_getch();
    if (c != 0) return c & 0xFF;
    return static_cast<int32_t>(pc_getch() & 0xFF) * 256;
}

// Exactly |width| characters are written and no NUL, so the caller must carry the length. A
// positive width blanks leading zeros (42 in 5 gives three blanks and 42); a negative one keeps
// them (42 in -5 gives 00042).
char *c4ltoa(int32_t value, char *out, int width) {
    const int n = width < 0 ? -width : width;
    if (out == nullptr || n == 0) return out;
    // The magnitude in 64 bits, so that the most negative int32 has one.
    uint64_t magnitude = value < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(value))
                                   : static_cast<uint64_t>(value);
    for (int i = n - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    }
    // Digits left over mean that the number does not fit, as with 1234 in a width of 3, and the
    // field is filled with stars.
    if (magnitude != 0) {
        std::memset(out, '*', static_cast<size_t>(n));
        return out;
    }
    if (width > 0) {
        int first = 0;   // first shown digit: leading zeros become blanks
        while (first < n - 1 && out[first] == '0') out[first++] = ' ';
        // The sign takes the last blanked position: -42 in 5 gives two blanks and -42. In a width
        // of 2 there is no blank to take, so the result is stars, as for any negative value in the
        // zero-filled form.
        if (value < 0) {
            if (first == 0)
                std::memset(out, '*', static_cast<size_t>(n));
            else
                out[first - 1] = '-';
        }
    } else if (value < 0) {
        std::memset(out, '*', static_cast<size_t>(n));
    }
    return out;
}

// A negative attribute only asks. The result is the colour now in force, not the former one, so a
// caller who wants to restore it must ask first.
int32_t w4colour(int32_t attribute) {
    window_entry *w = w4current();
    if (w == nullptr) return -1;
    if (attribute >= 0) w->colour = attribute;
    return w->colour;
}

void w4goto(int32_t row, int32_t column) {
    window_entry *w = w4current();
    if (w == nullptr || !W3HAS_INTERIOR(w)) return;
    if (row < 0) row = 0;
    if (column < 0) column = 0;
    // Columns past the right edge run on into the following rows: with a width of 20, row 2 and
    // column 45 become row 4 and column 5.
    if (column >= w->width) {
        row += column / w->width;
        column %= w->width;
    }
    if (w->handle < 0) {
        row %= w->height;
    } else {
        // Positioned by writing: back to the top of a new page, down line by
        // line, then across with blanks.
        int32_t at_row = w->out_row, at_column = w->out_column;
        // Output to a handle can only move forward, so a target before the tracked position starts
        // a new page with a form feed and counts from its top.
        if (row < at_row || (row == at_row && column < at_column)) {
            W3HANDLE_WRITE(w, "\x0C", 1);
            at_row = 0;
            at_column = 0;
        }
        // From row 3, column 10 the target (5, 4) is reached with two line ends and four blanks;
        // the column restarts at 0 after each line end.
        for (; at_row < row; ++at_row) {
            W3HANDLE_WRITE(w, "\r\n", 2);
            at_column = 0;
        }
        static const char blanks[81] =
            "                                                                                ";
        while (at_column < column) {
            const int32_t piece = std::min(column - at_column, int32_t{80});
            W3HANDLE_WRITE(w, blanks, piece);
            at_column += piece;
        }
        w->out_row = static_cast<int16_t>(std::min(at_row, int32_t{INT16_MAX}));
        w->out_column = static_cast<int16_t>(at_column);
    }
    w->row = static_cast<int16_t>(std::min(row, int32_t{INT16_MAX}));
    w->column = static_cast<int16_t>(column);
}

// Exactly n bytes are taken and a NUL does not stop the output, which lets callers print parts of
// texts and texts without an end byte. With n of 0 or less only the position is set.
void w4printn(int32_t row, int32_t column, const char *text, int32_t n) {
    window_entry *w = w4current();
    if (w == nullptr || !W3HAS_INTERIOR(w)) return;
    if (row < 0) row = 0;
    if (column < 0) column = 0;
    if (column >= w->width) {
        row += column / w->width;
        column %= w->width;
    }
    if (n <= 0 || text == nullptr) {
        w4goto(row, column);
        return;
    }
    const bool screen = w->handle < 0;
    const uint8_t attribute = W3ATTR(w->colour);
    int32_t done = 0;
    while (done < n) {
        // Each pass writes up to the right edge: 12 characters from column 15 in a width of 20 go
        // out as 5 on this row and 7 on the next. On the screen the row after the last wraps to
        // the top of the window; on a handle it keeps counting.
        const int32_t piece = std::min(n - done, w->width - column);
        if (screen) {
            row %= w->height;
            for (int32_t i = 0; i < piece; ++i)
                W3PUTCELL(w->top + row, w->left + column + i,
                          static_cast<uint8_t>(text[done + i]), attribute);
        } else {
            // w4goto brings the handle to the start of the piece. After a full row out_column
            // equals the width, and the next call, for a later row, writes the line end.
            w4goto(row, column);
            w = w4current();
            W3HANDLE_WRITE(w, text + done, piece);
            w->out_column = static_cast<int16_t>(w->out_column + piece);
        }
        done += piece;
        column += piece;
        if (column >= w->width) {
            ++row;
            if (screen) row %= w->height;
            column = 0;
        }
    }
    // The position is left just behind the last character, which is what w4printhere and w4repeat
    // continue from.
    w->row = static_cast<int16_t>(std::min(row, int32_t{INT16_MAX}));
    w->column = static_cast<int16_t>(column);
}

void w4print(int32_t row, int32_t column, const char *text) {
    if (text == nullptr) return;
    w4printn(row, column, text, static_cast<int32_t>(std::strlen(text)));
}

// A text longer than the window gives a negative column, which w4printn treats as 0, so it starts
// at the left edge and wraps.
void w4printmid(int32_t row, const char *text) {
    const window_entry *w = w4current();
    if (w == nullptr || text == nullptr) return;
    const int32_t length = static_cast<int32_t>(std::strlen(text));
    w4print(row, (w->width - length) / 2, text);
}

int32_t w4printcolour(int32_t row, int32_t column, const char *text, int32_t n,
                      int32_t colour) {
    window_entry *w = w4current();
    if (w == nullptr) return -1;
    const int32_t before = w->colour;
    w->colour = colour;
    w4printn(row, column, text, n);
    w = w4current();
    w->colour = before;
    return before;
}

void w4printhere(const char *text) {
    const window_entry *w = w4current();
    if (w == nullptr) return;
    w4print(w->row, w->column, text);
}

void w4printlong(int32_t row, int32_t column, int32_t value, int32_t width) {
    char text[W3_TEXT_MAX];
    // The width is limited in both directions to the size of the local text; its sign is kept
    // because c4ltoa uses it to choose between blanks and zeros.
    width = std::clamp(width, -W3_TEXT_MAX, W3_TEXT_MAX);
    c4ltoa(value, text, width);
    w4printn(row, column, text, width < 0 ? -width : width);
}

void w4printdouble(int32_t row, int32_t column, double value, int32_t width,
                   int32_t decimals) {
    width = std::clamp(width, -W3_TEXT_MAX, W3_TEXT_MAX);
    const char *text = c4dtoa(value, width, decimals);
    w4printn(row, column, text, static_cast<int32_t>(std::strlen(text)));
}

void w4repeat(int32_t row, int32_t column, char ch, int32_t n) {
    if (n < 0) return;
    char piece[W3_PIECE];
    std::memset(piece, ch, sizeof piece);
    // The starting point is normalised once, and each piece then goes on from the position the
    // last one left: 250 characters are written as 120, 120 and 10.
    w4goto(row, column);
    const window_entry *w = w4current();
    if (w == nullptr) return;
    while (n > 0) {
        const int32_t k = std::min(n, W3_PIECE);
        w4printn(w->row, w->column, piece, k);
        w = w4current();
        n -= k;
    }
}

// Both corners are included. A box from (0, 0) to (4, 19) has 18 characters on each horizontal
// edge and sides on rows 1 to 3. It must fit in the window, since the printing functions wrap at
// the edges.
void w4box(const char *border, int32_t row1, int32_t col1, int32_t row2,
           int32_t col2) {
    if (border == nullptr) return;
    w4repeat(row1, col1 + 1, border[0], col2 - col1 - 1);
    w4repeat(row2, col1 + 1, border[1], col2 - col1 - 1);
    for (int32_t row = row1 + 1; row < row2; ++row) {
        w4printn(row, col1, &border[2], 1);
        w4printn(row, col2, &border[3], 1);
    }
    w4printn(row1, col1, &border[4], 1);
    w4printn(row1, col2, &border[5], 1);
    w4printn(row2, col1, &border[6], 1);
    w4printn(row2, col2, &border[7], 1);
}

void w4erase(int32_t row) {
    // A negative row clears the whole screen, whatever windows are on it, in attribute 7. The
    // setup call is there because creating the error window reads the screen's real number of
    // columns.
    if (row < 0) {
        if (window_table == nullptr) w4setup(10, 0, 0);
        W3SCROLL(w3rect{0, 0, W3_ROWS, w3columns}, true, 0, 7);
        return;
    }
    window_entry *w = w4current();
    if (w == nullptr) return;
    // Clearing runs from this row to the last one; a row past the end clears nothing, and a window
    // on a handle is only positioned.
    if (w->handle < 0 && row < w->height)
        W3SCROLL(w3rect{w->top + row, w->left, w->height - row, w->width}, true, 0,
                 W3ATTR(w->colour));
    w4goto(row, 0);
}

// A positive n moves the text up and a negative one down. A count of the window's height or more
// is passed as 0, which blanks the interior; the print position does not move.
void w4scroll(int32_t n) {
    const window_entry *w = w4current();
    if (w == nullptr || n == 0 || w->handle >= 0 || !W3HAS_INTERIOR(w)) return;
    const int32_t count = n < 0 ? -n : n;
    W3SCROLL(w3rect{w->top, w->left, w->height, w->width}, n > 0,
             count >= w->height ? 0 : count, W3ATTR(w->colour));
}

int32_t w4row(void) {
    const window_entry *w = w4current();
    return w == nullptr ? 0 : w->row;
}

int32_t w4column(void) {
    const window_entry *w = w4current();
    return w == nullptr ? 0 : w->column;
}

void w4caret(int32_t row, int32_t column) {
    int32_t r = row, c = column;
    if (const window_entry *w = w4current()) {
        r += w->top;
        c += w->left;
    }
    // The signs are tested on the caller's values, not on the sums: in a window at row 5 a row of
    // -1 would otherwise land on screen row 4 instead of hiding the cursor.
    if (row < 0 || column < 0 || !W3ON_SCREEN(r, c)) {
        pc_video_set_cursor(W3_ROWS, 0);   // off the visible screen
        return;
    }
    pc_video_set_cursor(static_cast<uint8_t>(r), static_cast<uint8_t>(c));
}

void w4cursor_shape(int32_t first, int32_t last) {
    // Here w3retrace is false only in the monochrome mode, so it serves as the test for it. The
    // cursor lines are scaled by 12/7: 6 and 7 become 10 and 12.
    if (!w3retrace) {
        first = first * 12 / 7;
        last = last * 12 / 7;
    }
    pc_video_cursor_shape(static_cast<uint8_t>(first), static_cast<uint8_t>(last));
}

namespace {

// Clips a transfer of units of 'unit' bytes starting at the cell (row,
// column) to the screen: cells at negative columns and before the first
// cell are dropped as cells past the last one are.  Gives the screen offset
// of the first unit moved and how many units to skip and to move.
bool W3CLIP(int32_t row, int32_t column, int32_t units, int32_t unit,
            int32_t *offset, int32_t *skip, int32_t *count) {
    if (units <= 0) return false;
    int64_t first = 0;
    // Each column left of the screen is two bytes. At column -3 a run of 10 units of 2 bytes skips
    // 3 and moves 7; with units of 1 byte it skips 6.
    if (column < 0) {
        first = -static_cast<int64_t>(column) * 2 / unit;
        column = 0;
    }
    int64_t at = static_cast<int64_t>(row) * w3row_bytes + static_cast<int64_t>(column) * 2;
    // Only a row above the screen leads here. The number of lost units is rounded up, so that the
    // start cannot stay negative: row -1, column 70 of 80 gives -20, which is 10 cells lost and a
    // start at 0.
    if (at < 0) {
        const int64_t lost = (-at + unit - 1) / unit;
        first += lost;
        at += lost * unit;
    }
    if (first >= units || at >= w3screen_bytes) return false;
    int64_t n = units - first;
    // The run is cut at the end of the screen but not at the end of a row, so a long transfer
    // continues on the next row.
    n = std::min<int64_t>(n, (w3screen_bytes - at) / unit);
    if (n <= 0) return false;
    *offset = static_cast<int32_t>(at);
    *skip = static_cast<int32_t>(first);
    *count = static_cast<int32_t>(n);
    return true;
}

}  // namespace

// Row and column are screen coordinates and do not depend on the current window. The bytes
// alternate character and attribute; those for cells off the screen keep their old value in the
// buffer.
void w4peek(int32_t row, int32_t column, void *buffer, int32_t bytes) {
    int32_t offset = 0, skip = 0, count = 0;
    if (buffer == nullptr || !W3CLIP(row, column, bytes, 1, &offset, &skip, &count)) return;
    uint8_t *b = static_cast<uint8_t *>(buffer) + skip;
    for (int32_t i = 0; i < count; ++i) b[i] = W3GETB(offset + i);
}

void w4poke(int32_t row, int32_t column, const void *buffer, int32_t bytes) {
    int32_t offset = 0, skip = 0, count = 0;
    if (buffer == nullptr || !W3CLIP(row, column, bytes, 1, &offset, &skip, &count)) return;
    const uint8_t *b = static_cast<const uint8_t *>(buffer) + skip;
    for (int32_t i = 0; i < count; ++i) W3PUTB(offset + i, b[i]);
    pc_touch();
}

// Unlike w4poke, n counts characters here, and each is paired with the one colour.
void w4pokechars(int32_t row, int32_t column, const char *text, int32_t n,
                 int32_t colour) {
    int32_t offset = 0, skip = 0, count = 0;
    if (text == nullptr || !W3CLIP(row, column, n, 2, &offset, &skip, &count)) return;
    for (int32_t i = 0; i < count; ++i) {
        W3PUTB(offset + 2 * i, static_cast<uint8_t>(text[skip + i]));
        W3PUTB(offset + 2 * i + 1, W3ATTR(colour));
    }
}

// Only the interior is copied, without the border. The buffer must hold height x width x 2 bytes,
// and the layout is the one that w4paste expects.
int32_t w4grab(window_number n, void *buffer) {
    const window_entry *w = w4entry(n);
    if (n < 0 || w == nullptr || buffer == nullptr) return 0;
    const w3rect r{w->top, w->left, w->height, w->width};
    W3COPY(r, static_cast<uint8_t *>(buffer), W3RECT_BYTES(r), false);
    return w->height;
}

void w4paste(window_number n, const void *buffer) {
    const window_entry *w = w4entry(n);
    if (n < 0 || w == nullptr || buffer == nullptr) return;
    // The size comes from the window as it is now, so the window must have the same width and
    // height as when w4grab filled the buffer.
    const w3rect r{w->top, w->left, w->height, w->width};
    // The const_cast holds because W3COPY only reads the buffer when it copies to the screen.
    W3COPY(r, const_cast<uint8_t *>(static_cast<const uint8_t *>(buffer)), W3RECT_BYTES(r),
           true);
}

int32_t w4alert(const char *title, ...) {
    if (title == nullptr) return -1;
    // The lines are collected before anything is drawn, because the window's size depends on their
    // number and on the longest one.
    std::vector<const char *> lines;
    va_list args;
    va_start(args, title);
    for (const char *t = va_arg(args, const char *); t != nullptr;
         t = va_arg(args, const char *))
        lines.push_back(t);
    va_end(args);

    const int32_t k = static_cast<int32_t>(lines.size()) + 1;
    int32_t longest = static_cast<int32_t>(std::strlen(title));
    for (const char *t : lines)
        longest = std::max(longest, static_cast<int32_t>(std::strlen(t)));

    // The centring below needs the present number of columns, before w4create reads it again.
    W3VIDEO();
    const window_number previous = current_window;
    // Two lines of at most 20 characters on 80 columns give k = 3, top 9 and left 27, so rows 9 to
    // 15 and columns 27 to 52. The border leaves 5 x 24, and text from column 2 keeps two blank
    // columns on the right.
    const int32_t top = (W3_ROWS - k - 3) / 2;
    const int32_t left = (w3columns - longest - 5) / 2;
    const window_number n = w4create(top, left, top + k + 3, left + longest + 5);
    if (n < 0) return -1;
    w4heading(0, -1, title, 15);
    w4frame(w4double_line, 7);
    // The behind buffer must exist before w4show, which fills it; w4hide can then put back the
    // cells under the message.
    w4remember();
    w4caret(-1, -1);
    w4show(n);
    for (size_t i = 0; i < lines.size(); ++i)
        w4print(static_cast<int32_t>(i) + 1, 2, lines[i]);

    const int32_t key = g4waitkey();
    // Hiding comes before discarding, since it needs the entry and its saved cells. w4discard may
    // make the top window current, so the caller's window is selected last.
    w4hide(n);
    w4discard(n);
    w4select(previous);
    return key;
}

// The cursor is placed relative to the error window; the one made by w4setup starts at (0, 0), so
// it lands on screen row 23.
void w4exit(int code) {
    w4select(error_window);
    w4goto(23, 0);
    w4caret(23, 0);
    pc_exit(code);
}
