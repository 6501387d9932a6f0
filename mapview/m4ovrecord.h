// m4ovrecord: the overlay actions of the object screen that write the
// overlay files: plot a record at the map cursor, find a plotted record on
// the map, remove a record's overlay, and the MAP__ID bookkeeping of
// related objects and deleted objects.
//
// Links kept: a linked overlay's number is in the MAP__ID of the record it
// was plotted from and of the related objects' records tied to it; removing
// the overlay blanks every one of them, and an action that cannot finish
// (an abandoned drawing, a missing index, no number left) writes nothing at
// all.  Each action closes exactly the files and indexes its own opens
// added, never one that was open before it (OVERLAYS.DBF above all).
#pragma once

#include <cstdint>

#include "mapview/m4objects.h"

extern char overlay_number_text[9];   // "%08ld", or eight blanks
extern char overlay_label[21];        // 20 characters, blank-padded
extern char overlay_key[51];          // 50 characters, or empty

// The drawing step of a LINES or POLYGON plot: paints the map in graphics,
// runs draw_line with drawing_colour set and leaves graphics; the count of
// drawn_points.  Tests put their own routine here.
using map_drawing_fn = int16_t (*)(void);
extern map_drawing_fn map_drawing;
int16_t draw_on_map(void);

// The actions on object_table[index]: 1 when done (the map is to be
// repainted with overlays on), 0 when abandoned or refused.
int16_t plot_record(int32_t index);
int16_t find_record(int32_t index);
int16_t remove_overlay(int32_t index);

// Writes the overlay of object o at the cursor from the buffers; data_db is
// the data file of the chosen record (-1 none), data_ours whether the
// action opened it (then it is closed here), data_index an index the action
// opened on a file that was open before (-1 none).  1 written, 0 not.
int16_t write_overlay(const object_def &o, database_number data_db, bool data_ours,
                      index_number data_index);
// Stores drawn_points of the line under overlay_number_text in OVERLAY2.DBF
// and puts NUM_POINTS and the average position into *shape; 0 when the
// drawing was abandoned or the point files cannot be had (nothing written).
int16_t draw_overlay_line(const object_def &o, overlay_fields *shape);
// The label prompt: 1 with overlay_label filled, 0 after Esc.
int16_t ask_overlay_label(void);
// Moves the cursor (and when needed the view) to the current OVERLAYS.DBF
// record; false when its position is not a number (nothing changes).
bool centre_on_overlay(void);
// With a related object's file selected (its index, when any, ordering it):
// puts `number` into MAP__ID of every record whose field `field` holds key;
// with `only` set, only of those whose MAP__ID is `only`.
void stamp_related_records(const char *field, const char *value, const char *number,
                           const char *only);
// After a RELATED object is added: its records get their parents' numbers.
void stamp_new_related_object(const object_def &o);
// F7's deletion of an object's overlays (and their points) in OVERLAYS.DBF
// and OVERLAY2.DBF; false, with nothing marked, when the object has lines
// or polygons and the point files cannot be had.
bool delete_object_overlays(const object_def &o);
// After an object is deleted: MAP__IDs naming no live overlay are blanked
// in its data file and in those of the objects related to it.
void clear_stale_map_ids(const object_def &o);
// Filter of OVERLAYS.DBF while one object's overlays are browsed: 0 keeps a
// record whose OBJNAME is filter_objname (25 characters).
extern char filter_objname[26];
int16_t filter_by_objname(void);

// The key lines of an action on screen rows 23 and 24 (key_line_window).
enum : int { ACTION_PLOT = 0, ACTION_REMOVE = 1, ACTION_FIND = 2 };
void action_key_lines(int action);
void release_key_lines(void);
