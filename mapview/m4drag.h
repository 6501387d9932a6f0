// m4drag: interactive placing and reshaping of a site-plan shape.
//
// drag_shape shows the shape as an outline drawn in XOR with the current
// line style (the editor keeps it dashed), moves the cursor, an edge or the
// whole shape by keys and the mouse, and ends on Enter, an accepted text
// edit or Alt-D (1) or on Esc (0).  Every outline and cursor image drawn in
// a pass is erased in the same pass, so the screen shows afterwards what it
// showed before; the caller stores and draws the result.
//
// Invariant: whatever moves, the corners stay on the page, x in
// 0..width and y in 14..bottom.  A move of the whole shape (mouse, Ctrl-C,
// the Ctrl shifts, a new shape started near an edge) shifts it back inside;
// a move of one corner (mouse, a text box) clamps that corner.
//
// The cursor is the graphics current position (moveto/getx/gety), shown as
// cursor_image in XOR at (x - 7, y - 7).
#pragma once

#include <cstdint>

// The site-plan editor's state that a drag reads and changes.  The editor
// (m4siteplan) sets the corners (for a selected object), cursor_step,
// selected_object, line_across and obj_text before a drag and reads the
// corners, cursor_step, copy_request and the text back; width and bottom
// are set from the screen by every call below.
struct site_edit_state {
    int16_t x1, y1, x2, y2;     // corners of the shape, screen pixels
    int16_t width, bottom;      // the page: x 0..width, y SITE_TOP..bottom
    int16_t cursor_step;        // 1..10, pixels per cursor or digit key
    int32_t selected_object;    // SITEPLAN.DBF record of the object, 0: new shape
    int16_t line_across;        // a new line goes right of its start (Alt-F3), not down
    int16_t copy_request;       // set to 1 when Alt-D accepted the shape
    uint8_t *obj_text;          // OBJ_TEXT (30 bytes) of the selected text's record, or null
    char text[31];              // the text buffer (at most 30 characters, zero-ended)
    int32_t key;                // the key variable: the last key read
    int16_t dx, dy;             // mouse motion of the last 5C00h / 5D00h key
};
extern site_edit_state site_edit;

constexpr int16_t SITE_TOP = 14;   // top of the page frame; the heading lies above

// Shape types.
enum : int16_t { DRAG_LINE = 0, DRAG_RECTANGLE = 1, DRAG_CIRCLE = 2, DRAG_ICON = 3,
                 DRAG_TEXT = 4 };
// Mouse motion keys: the left button moves the whole shape, the right one
// the second corner.
constexpr int32_t DRAG_MOVE_KEY = 0x5C00;
constexpr int32_t DRAG_CORNER_KEY = 0x5D00;

// Places or reshapes a shape of the given type on site_edit's corners.
// Without a selected object the shape starts at the cursor.  1 accepted,
// 0 abandoned (the corners then hold the last position shown).
int16_t drag_shape(int16_t type);

// The page rule for corners the editor sets itself: drag_keep_on_page
// shifts the whole shape back onto the page (size kept); drag_clamp_second
// clamps x2, y2 to it (a text box whose text runs past the right edge).
void drag_keep_on_page(void);
void drag_clamp_second(void);

// Reads one key for the drag into site_edit.key and answers it.  With a
// mouse, a button held away from the second corner gives DRAG_MOVE_KEY or
// DRAG_CORNER_KEY with the motion in site_edit.dx, dy, in even steps.
int32_t read_drag_key(void);
