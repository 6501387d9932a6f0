// m4objects: overlay object definitions (OBJECTS.DBF), the list of data
// files the overlay pass walks, overlay numbers and the record layouts of the
// overlay files.
//
// object_table holds every definition of OBJECTS.DBF for the whole run,
// sorted by OBJNAME after every load and change; each slot is a terminated
// text of its field's full width (blank-padded), so a name is always 25
// characters and an icon 100.  plot_files follows the table: the distinct
// data files of the displayed objects, POLYGON objects' first.
//
// The save writes the definitions back into the very file the load opened,
// after copying it to OBJECTS.BAK beside it; any failed write puts the copy
// back, so the file is either the new set or the old one, never half.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "datafile/d4base.h"

extern bool objects_changed;
extern bool overlays_deleted;

struct object_def {
    char OBJNAME[26];
    char OBJTYPE[8];
    char FILENAME[13];
    char INDEXNAME[13];
    char LABELFIELD[12];
    char LABEL_LEN[3];
    char OBJ_RELATD[26];
    char RELATD_FLD[12];
    char COLOR[3];
    char DISP_ICON[2];
    char DISP_LABEL[2];
    char POLY_FILL[2];
    char ICON_IMAGE[101];
    int16_t display_on;
};

struct plot_file_slot {
    char name[13];     // FILENAME text, 12 characters and NUL
};

extern std::vector<object_def> object_table;
extern std::vector<plot_file_slot> plot_files;
int32_t object_count(void);
int32_t plot_file_count(void);
// Where the load found OBJECTS.DBF (the name it was opened under).
extern std::string objects_path;

// "LOAD", "SAVE", or anything else: the overlay object screen.
int16_t overlay_objects(const char *operation);
// Loads the table from the selected data file and closes it (0), keeping
// its name for the save.
int16_t load_objects(void);
// Writes the table back; 0 saved, -1 not saved (a message says so).
int16_t save_objects(void);
void sort_objects(void);
void build_plot_files(void);
void free_object_tables(void);
// A blank definition (every slot blank-filled to its width, COLOR "15").
void object_clear(object_def *o);
// The first object of that name (25 characters) and type (7), or null.
object_def *find_object(const char *objname, const char *objtype);
// The first object whose FILENAME equals name over 12 characters, or null.
object_def *find_object_by_file(const char *name);
// A slot text as the pass and the forms read it: COLOR as a palette index
// (outside 1..15 gives 15), LABEL_LEN clamped to 0..20.
int object_colour(const object_def &o);
int object_label_len(const object_def &o);

// ------------------------------------------------------- overlay numbers
// With OVERLAYS.DBF selected and OVERLAYS.NDX its order: the number to
// write for a record whose MAP__ID is map_id (8 characters).  *rewrite gets
// the live record to rewrite in place (0: append).  0, or -1 when the
// numbers are used up (past 99999999: nothing may be written).
int16_t next_overlay_number(const char *map_id, char number[9], record_number *rewrite);

// ------------------------------------------------------- record layouts
// OVERLAYS.DBF: 135 bytes a record.
constexpr int OVR_RECORD = 135;
constexpr int OVR_OBJNAME = 1, OVR_OVRNUMBER = 26, OVR_OBJTYPE = 34, OVR_LONG = 41,
              OVR_LAT = 50, OVR_OVRLABEL = 58, OVR_KEYVAL = 78, OVR_FREE_STAND = 128,
              OVR_NUM_POINTS = 129;
// OVERLAY2.DBF: 32 bytes a record.
constexpr int OV2_RECORD = 32;
constexpr int OV2_OVRNUMBER = 1, OV2_SEQ = 9, OV2_LONG = 15, OV2_LAT = 24;

// One overlay as its fields hold it (terminated texts at the field widths).
struct overlay_fields {
    char objname[26];
    char ovrnumber[9];
    char objtype[8];
    char lon[10];
    char lat[9];
    char label[21];
    char keyval[51];
    char free_stand[2];
    char num_points[7];
};
// Position texts: a point "%9ld" / "%8ld", a line or polygon "%09ld" /
// "%08ld"; counts "%06d"; numbers "%08ld".
void format_point_position(int32_t lon, int32_t lat, char lon_text[10], char lat_text[9]);
void format_shape_position(int32_t lon, int32_t lat, char lon_text[10], char lat_text[9]);
void format_count(int32_t n, char out[7]);
void format_overlay_number(int32_t n, char out[9]);
// Reads / writes the selected OVERLAYS.DBF record buffer by field name.
void overlay_read(overlay_fields *o);
void overlay_put(const overlay_fields &o);
// Puts one OVERLAY2.DBF point into the selected file's buffer.
void overlay2_put(const char *ovrnumber, int32_t seq, int32_t lon, int32_t lat);
// MAP__ID of the selected data file's buffer: the 8 characters into out
// (terminated); false when the file has no such field.
bool map_id_read(char out[9]);
bool map_id_put(const char *number);
// A decimal text of millionths: false when it holds no number.
bool overlay_coordinate(const char *text, int width, int32_t *out);
