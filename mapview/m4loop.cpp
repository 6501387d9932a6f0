// m4loop: the map's main loop.
//
// The outer loop repaints the whole screen (frames, view, map, inset, key
// help, status line); the inner loop draws the cursor, reads one key (a
// queued help-panel key, a key, or a mouse button as a click) and carries
// it out through the one key table.  A command that changes the view takes
// previous_view first and sets redraw, which ends the inner loop; F10, Esc
// and a closed window also set quit, and the ending writes the settings
// back and ends the run with exit code 1.
//
// Invariants of the inner loop: between commands the drawing viewport is
// the map area; the cursor image is on the screen exactly while
// cursor_drawn is set, at (last_cursor_x, last_cursor_y), so that removing
// it (XOR once more) never leaves a ghost, even for a cursor at (0, 0).
// The cursor stays where keys can bring it: inside the map area (up to 3
// pixels past its right and lower edges, where the last step lands) or,
// right of it, inside the inset's picture.
#include "mapview/m4loop.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "datafile/d4file.h"
#include "datafile/d4pack.h"
#include "datafile/d4record.h"
#include "datafile/f4field.h"
#include "datafile/i4index.h"
#include "datafile/r4request.h"
#include "datafile/w4window.h"
#include "mapview/m4blocks.h"
#include "mapview/m4circle.h"
#include "mapview/m4help.h"
#include "mapview/m4highlight.h"
#include "mapview/m4identify.h"
#include "mapview/m4labels.h"
#include "mapview/m4layers.h"
#include "mapview/m4layerscr.h"
#include "mapview/m4lines.h"
#include "mapview/m4mouse.h"
#include "mapview/m4objects.h"
#include "mapview/m4overlay.h"
#include "mapview/m4plot.h"
#include "mapview/m4print.h"
#include "mapview/m4refview.h"
#include "mapview/m4search.h"
#include "mapview/m4siteplan.h"
#include "mapview/m4start.h"
#include "mapview/m4state.h"
#include "mapview/m4status.h"
#include "mapview/m4view.h"
#include "platform/pcclock.h"
#include "platform/pcfile.h"
#include "platform/pcgraph.h"
#include "platform/pckey.h"
#include "platform/pcscreen.h"
#include "platform/pcvideo.h"

namespace {

bool cursor_drawn = false;

constexpr int32_t KEY_ALT_B = 0x3000, KEY_ALT_C = 0x2E00, KEY_ALT_H = 0x2300,
                  KEY_ALT_M = 0x3200, KEY_ALT_O = 0x1800, KEY_ALT_P = 0x1900,
                  KEY_ALT_S = 0x1F00;

// Letters in either case.
int32_t M3UPPER(int32_t k) { return (k >= 'a' && k <= 'z') ? k - 'a' + 'A' : k; }

void M3POINTER(int16_t on) {
    if (mouse_present) mouse_show(on);
}

void M3PREVIOUS(void) { previous_view = current_view; }

// The cursor image on and off the screen at the cursor's place.
void M3CURSOR_ON(void) {
    m4map_viewport();
    m4draw_cursor();
    last_cursor_x = cursor_x;
    last_cursor_y = cursor_y;
    cursor_drawn = true;
}
void M3CURSOR_OFF(void) {
    if (!cursor_drawn) return;
    m4map_viewport();
    const int32_t x = cursor_x, y = cursor_y;
    cursor_x = last_cursor_x;
    cursor_y = last_cursor_y;
    m4draw_cursor();
    cursor_x = x;
    cursor_y = y;
    cursor_drawn = false;
}

// The last row of the inset's picture in map-area coordinates.
int32_t M3INSET_LAST_ROW(void) { return m4inset_bottom() - STATUS_HEIGHT; }

void M3CURSOR_UP(int32_t step) {
    if (cursor_y > step) cursor_y -= step;
}

// Right of the frame's gap (cursor_x > map_w + 3) the cursor stands on the
// inset and reads the view shown there.
bool M3IN_INSET(int32_t x) { return x > map_w + 3; }

void M3CURSOR_DOWN(int32_t step) {
    if (cursor_y >= map_h) return;
    if (M3IN_INSET(cursor_x)) {
        // On the inset the cursor stays on its picture.
        const int32_t last = M3INSET_LAST_ROW();
        if (cursor_y >= last) return;
        cursor_y = cursor_y + step > last ? last : cursor_y + step;
        return;
    }
    cursor_y += step;
}

void M3CURSOR_LEFT(int32_t step) {
    if (cursor_x > step) cursor_x -= step;
}

void M3CURSOR_RIGHT(int32_t step) {
    const bool beside_inset = cursor_y < map_h * 0.33;
    const int32_t right = getmaxx() - 4;   // the inset picture's last column
    int32_t x = cursor_x;
    if (x < map_w) {
        x += step;
        // Lower down the last step ends in the frame's gap, off the inset.
        if (!beside_inset && M3IN_INSET(x)) x = map_w + 3;
    } else if (beside_inset) {
        x += step;
    } else {
        return;
    }
    if (x > right) x = right;
    if (x > cursor_x) cursor_x = x;
}

void M3LEFT_CLICK(void) {
    const int32_t x = mouse_x, y = mouse_y;
    if (x > map_w + 4 && y > map_h * 0.33 + 36.0) {
        queued_key = help_key_at(y);
        return;
    }
    cursor_x = x;
    cursor_y = y - STATUS_HEIGHT;
    // A click on the inset keeps the cursor on its picture.
    if (cursor_x > getmaxx() - 4) cursor_x = getmaxx() - 4;
    if (M3IN_INSET(cursor_x)) {
        const int32_t last = M3INSET_LAST_ROW();
        if (cursor_y < 1) cursor_y = 1;
        if (cursor_y > last) cursor_y = last;
    }
}

// The text-mode screens run between leaving and re-entering graphics.
void M3TEXT_SCREEN(void (*screen)(void)) {
    M3POINTER(0);
    cursor_drawn = false;   // the screen is cleared with graphics
    leave_graphics();
    screen();
    reenter_graphics();
    redraw = true;
}

void M3STREET_SEARCH(void) { (void)street_search(); }
void M3LAYER_SCREEN(void) {
    (void)layer_selection_screen();
    set_layer_flags();
    free_segment_cache();
}
void M3OBJECT_SCREEN(void) {
    (void)overlay_objects("SCREEN");
    M3PREVIOUS();
}
void M3PRINTER_SCREEN(void) {
    choose_printer();
    M3PREVIOUS();
}

// The request's circle with its footprint and information lines, over the
// present map.
void M3CIRCLE_NOW(void) {
    M3POINTER(0);
    M3CURSOR_OFF();
    setwritemode(COPY_PUT);
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    setcolor(M4_LIGHT_RED);
    // By the repaint's colour rule: a circle of the radius entry (MILES
    // blanked) is drawn too, in colour 14.
    draw_request_circle(m4request_blank(R4_MILES, 5) ? M4_YELLOW : M4_LIGHT_RED);
    if (!m4request_blank(R4_FOOTPRINT, 7)) draw_footprint();
    draw_request_info();
    M3CURSOR_ON();
    M3POINTER(1);
}

void M3KEY_C(void) {
    if (circle_on) {
        circle_on = false;
        info_lines_on = false;
        M3PREVIOUS();
        redraw = true;
        return;
    }
    if (circle_radius == 0.0f) {
        (void)enter_circle_radius();
        show_cursor_position();
        return;
    }
    circle_on = true;
    info_lines_on = true;
    if (!m4request_blank(R4_MILES2, 5)) {
        M3PREVIOUS();
        redraw = true;
        return;
    }
    M3CIRCLE_NOW();
}

void M3KEY_P(void) {
    M3POINTER(0);
    M3CURSOR_OFF();
    setcolor(15);
    setviewport(map_w + 4, m4panel_top(), getmaxx() - 4, map_h + 14, 1);
    clearviewport();
    settextstyle(SMALL_FONT, HORIZ_DIR, 0);
    setwritemode(COPY_PUT);
    outtextxy(1, 10, "VORDA DOS MAP PRINT");
    char date[25];
    pc_datetext(date);
    date[24] = '\0';
    outtextxy(1, 30, date);
    outtextxy(1, 50, "Please Stand By");
    draw_status_line(3);
    const map_view &v = current_view;
    const double lat = (v.top_lat - double(cursor_y) * v.lat_per_px) / 1000000.0;
    const double lon = (v.left_lon - double(cursor_x) * v.lon_per_px) / 1000000.0;
    char text[64];
    position_text(lat, lon, text);
    m4whole_viewport();
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    setcolor(15);
    outtextxy(266, 5, text);
    m4map_viewport();
    const int16_t printed = print_answer == KEY_ESC ? 0 : print_screen(print_answer, "MAP.PRN");
    if (!printed) {
        M3PREVIOUS();
        redraw = true;
        return;
    }
    draw_status_line(0);
    show_key_help(1, help_page);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    M3CURSOR_ON();
    M3POINTER(1);
    show_cursor_position();
}

void M3KEY_ALT_S(void) {
    const int32_t recno = find_nearest_overlay();
    if (recno <= 0 || overlays_db < 0) return;
    d4choose(overlays_db);
    if (d4fetch(recno) != 0) return;
    const field_ref objname = f4byname("OBJNAME");
    if (objname < 0 || std::strncmp(f4text(objname), "FACIL", 5) != 0) return;
    const uint8_t *record = d4buffer();
    if (record == nullptr || d4reclen() < 93) return;
    uint8_t saved[MAP_REQUEST_BYTES];
    std::memcpy(saved, map_request, sizeof saved);
    M3PREVIOUS();
    std::memset(map_request + R4_LONGITUDE, ' ', 9);
    std::memcpy(map_request + R4_OVRNUMBER, record + 88, 5);
    close_street_files();
    M3POINTER(0);
    (void)site_plan_editor();
    std::memcpy(map_request, saved, sizeof saved);
    open_street_files();
    cursor_drawn = false;
    redraw = true;
}

void M3KEY_H(void) {
    M3POINTER(0);
    named_roads_only = true;
    find_nearest_line();
    named_roads_only = false;
    if (nearest_recno > 0 && tiger1_db >= 0) {
        d4choose(tiger1_db);
        if (d4fetch(nearest_recno) == 0) {
            const field_ref name = f4byname("FEAT_NAME");
            if (name >= 0) {
                const char *text = f4text(name);
                bool blank = true;
                for (int i = 0; i < 20 && text[i]; ++i)
                    if (text[i] != ' ') blank = false;
                if (!blank) {
                    std::memset(highlight_name, 0, sizeof highlight_name);
                    std::strncpy(highlight_name, text, 36);
                }
            }
        }
    }
    M3PREVIOUS();
    redraw = true;
}

void M3KEY_I(int32_t k) {
    M3POINTER(0);
    M3CURSOR_OFF();
    int32_t what = k == KEY_ALT_M ? 'M' : k == KEY_ALT_O ? 'O' : M3UPPER(g4waitkey());
    if (what == 'M') {
        M3PREVIOUS();
        (void)identify_map_feature();
        show_key_help(1, help_page);
        settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
        M3CURSOR_ON();
        show_cursor_position();
        M3POINTER(1);
    } else if (what == 'O') {
        (void)identify_overlay();
        M3PREVIOUS();
        redraw = true;
    } else {
        M3CURSOR_ON();
        M3POINTER(1);
    }
}

void M3KEY_F5(void) {
    if (overlays_on) {
        M3PREVIOUS();
        overlays_on = false;
        redraw = true;
        return;
    }
    overlays_on = true;
    M3POINTER(0);
    M3CURSOR_OFF();
    plot_overlays();
    draw_deferred_lines();
    M3CURSOR_ON();
    M3POINTER(1);
    draw_status_line(0);
    show_cursor_position();
}

void M3KEY_F4(void) {
    M3PREVIOUS();
    if (names_on) {
        names_on = false;
        redraw = true;
        return;
    }
    names_on = true;
    // The pass draws over the map in copy mode: the cursor comes off first
    // so that its XOR removal cannot leave marks on the new lines.
    M3POINTER(0);
    M3CURSOR_OFF();
    (void)plot_map_layers(draw_map_segment, 0);
    free_label_table();
    M3CURSOR_ON();
    M3POINTER(1);
    draw_status_line(0);
    show_cursor_position();
}

void M3KEY_F2(void) {
    if (!(cursor_x < map_w + 4)) return;
    zoom_box();
    if (key == KEY_ENTER) {
        redraw = true;
        return;
    }
    // The box is gone; the cursor is still drawn where it is.
    show_key_help(1, help_page);
    m4map_viewport();
    show_cursor_position();
    M3POINTER(1);
}

void M3KEY_F8(void) {
    M3PREVIOUS();
    centre_on_cursor();
    redraw = true;
}

void M3SHOW_VIEW(void) { show_reference_view(1); }

// Packs one overlay file and its index (the ending, after deletions).
void M3PACK(const char *dbf, const char *ndx) {
    std::string found;
    if (!pc_path_search(dbf, found)) found = dbf;
    read_ahead_size = 0;
    const database_number db = d4openfile(found.c_str());
    if (db < 0) return;
    std::string index;
    if (!pc_path_search(ndx, index)) index = ndx;
    if (i4openfile(index.c_str()) < 0) {
        // Packing without the index would leave it pointing at old places.
        (void)d4closefile();
        return;
    }
    (void)d4compact();
    (void)d4closefile();
}

}  // namespace

void handle_map_key(int32_t k) {
    key = k;
    switch (M3UPPER(k)) {
    case KEY_ESC:
        quit = true;
        redraw = true;
        // The front end's saved keystrokes are cancelled only by a real Esc.
        if (!pc_close_requested()) (void)pc_command("COPY KEYCLEAR.MEM KEYSTROK.MEM");
        break;
    case KEY_F10:
        quit = true;
        redraw = true;
        break;
    case 'S':
        if (enter_scale()) redraw = true;
        break;
    case 'M':
        if (enter_miles()) redraw = true;
        break;
    case KEY_F2:
    case KEY_MOUSE_OTHER:
        M3KEY_F2();
        break;
    case KEY_F8: M3KEY_F8(); break;
    case '8': M3CURSOR_UP(1); break;
    case KEY_UP: M3CURSOR_UP(4); break;
    case '2': M3CURSOR_DOWN(1); break;
    case KEY_DOWN: M3CURSOR_DOWN(4); break;
    case '4': M3CURSOR_LEFT(1); break;
    case KEY_LEFT: M3CURSOR_LEFT(4); break;
    case KEY_CTRL_LEFT: M3CURSOR_LEFT(8); break;
    case '6': M3CURSOR_RIGHT(1); break;
    case KEY_RIGHT: M3CURSOR_RIGHT(4); break;
    case KEY_CTRL_RIGHT: M3CURSOR_RIGHT(8); break;
    case KEY_MOUSE_LEFT: M3LEFT_CLICK(); break;
    case 'C': M3KEY_C(); break;
    case KEY_ALT_C:
        (void)enter_circle_radius();
        show_cursor_position();
        break;
    case 'H': M3KEY_H(); break;
    case KEY_ALT_H:
        std::memset(highlight_name, 0, sizeof highlight_name);
        M3PREVIOUS();
        redraw = true;
        break;
    case 'I':
    case KEY_ALT_M:
    case KEY_ALT_O:
        M3KEY_I(k);
        break;
    case 'T':
        M3POINTER(0);
        M3CURSOR_OFF();
        plot_text_overlays();
        M3CURSOR_ON();
        M3POINTER(1);
        break;
    case KEY_F5: M3KEY_F5(); break;
    case KEY_F4: M3KEY_F4(); break;
    case KEY_ALT_B:
        M3PREVIOUS();
        blocks_on = !blocks_on;
        redraw = true;
        break;
    case KEY_F3:
        std::memset(highlight_name, 0, sizeof highlight_name);
        if (view_code[0] == '9') {
            M3PREVIOUS();
            find_nearest_line();
        }
        M3TEXT_SCREEN(M3STREET_SEARCH);
        break;
    case KEY_F6: M3TEXT_SCREEN(M3LAYER_SCREEN); break;
    case KEY_F7: M3TEXT_SCREEN(M3OBJECT_SCREEN); break;
    case KEY_ALT_P: M3TEXT_SCREEN(M3PRINTER_SCREEN); break;
    case 'P': M3KEY_P(); break;
    case KEY_ALT_S: M3KEY_ALT_S(); break;
    case KEY_F1:
        show_key_help(6, 0);
        show_key_help(1, help_page);
        settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
        m4map_viewport();
        break;
    case KEY_TAB:
        show_key_help(1, int16_t(help_page == 0 ? 1 : 0));
        settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
        m4map_viewport();
        break;
    case KEY_HOME:
        current_no = 1;
        M3SHOW_VIEW();
        break;
    case KEY_END:
        current_no = last_no;
        M3SHOW_VIEW();
        break;
    case KEY_PGUP:
        if (current_no > 1) {
            --current_no;
            M3SHOW_VIEW();
        }
        break;
    case KEY_PGDN:
        // Numbers end at 99: no slot past it.
        if (current_no <= last_no && current_no < REF_VIEW_LAST) {
            ++current_no;
            M3SHOW_VIEW();
        }
        break;
    case KEY_CTRL_PGUP:
        M3PREVIOUS();
        // The inset is drawn over while the view is stored: the cursor
        // comes off first (the next pass draws it again).
        M3POINTER(0);
        M3CURSOR_OFF();
        (void)save_reference_view();
        show_cursor_position();
        break;
    case KEY_CTRL_PGDN:
        apply_reference_view();
        redraw = true;
        break;
    default:
        break;   // a key not in the table does nothing
    }
}

int32_t read_map_key(void) {
    int32_t k = queued_key;
    queued_key = 0;
    if (k != 0) return k;
    if (mouse_present) {
        for (;;) {
            if (pc_close_requested()) return KEY_F10;
            if (pc_kbhit()) {
                k = g4waitkey();
                break;
            }
            const int16_t buttons = mouse_poll();
            if (buttons != 0) {
                k = (buttons & 1) ? KEY_MOUSE_LEFT : KEY_MOUSE_OTHER;
                break;
            }
        }
    } else {
        k = g4waitkey();
    }
    // The close of a window arrives as Esc as well; it ends the map as F10.
    if (pc_close_requested()) return KEY_F10;
    return k;
}

void repaint(void) {
    // 1. The frames on a clear screen.
    cleardevice();
    m4draw_frames();
    cursor_drawn = false;
    // 2-3. The view, the cursor, the cache.
    compute_view();
    place_cursor();
    if (!view_contains_previous()) free_segment_cache();
    // 4. The mouse (its reset also hides the pointer).
    if (mouse_present) (void)mouse_reset();
    // 5-9. Blocks, overlays, the map layers, deferred lines.
    if (blocks_on) draw_census_blocks();
    if (overlays_on) plot_overlays();
    view_code[0] = ' ';
    (void)plot_map_layers(draw_map_segment, 1);
    if (deferred_lines_exist()) draw_deferred_lines();
    free_label_table();
    // 10. The request's circle.
    if (circle_on && circle_radius > 0.0f) {
        m4map_viewport();
        draw_request_circle(m4request_blank(R4_MILES, 5) ? M4_YELLOW : M4_LIGHT_RED);
        if (!m4request_blank(R4_FOOTPRINT, 7)) draw_footprint();
        if (info_lines_on) draw_request_info();
    }
    // 11-12. The inset: the entry view is stored on the first repaint.
    if (current_no == 0) {
        (void)store_entry_view();
    } else {
        show_reference_view(0);
    }
    if (static_cast<uint8_t>(highlight_name[0]) > ' ') draw_highlight_inset();
    // 13-15. Key help, status line, loop state.
    show_key_help(1, help_page);
    m4map_viewport();
    setcolor(15);
    redraw = false;
    draw_status_line(0);
    last_cursor_x = last_cursor_y = 0;
    queued_key = 0;
}

void end_map(void) {
    (void)save_layer_thresholds();
    (void)d4closefiles();
    leave_graphics();
    free_segment_cache();
    std::free(cursor_image);
    cursor_image = nullptr;
    if (objects_changed) (void)overlay_objects("SAVE");
    if (overlays_deleted) {
        pc_video_scroll(true, 0, 0, 0, 24, 79, 0x07);
        pc_video_set_cursor(0, 0);
        const char *message = "PACKING OVERLAYS.........";
        (void)pc_write(1, message, uint32_t(std::strlen(message)));
        pc_touch();
        M3PACK("OVERLAYS.DBF", "OVERLAYS.NDX");
        M3PACK("OVERLAY2.DBF", "OVERLAY2.NDX");
    }
    free_object_tables();
    (void)save_layer_colours();
    pc_exit(1);
}

void run_main_loop(void) {
    for (;;) {
        repaint();
        cursor_drawn = false;
        while (!redraw) {
            // 1. The cursor where it now is.
            if (!cursor_drawn || cursor_x != last_cursor_x || cursor_y != last_cursor_y) {
                show_cursor_position();
                M3CURSOR_ON();
                M3POINTER(1);
            }
            // 2-3. One key, through the table.
            handle_map_key(read_map_key());
            // 4. A cursor that moved comes off its old place.
            if (cursor_drawn && (cursor_x != last_cursor_x || cursor_y != last_cursor_y)) {
                M3POINTER(0);
                M3CURSOR_OFF();
            }
        }
        if (quit) end_map();
    }
}
