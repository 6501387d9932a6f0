// p4band: band rendering and dithering.
//
// column_bands drives dot-matrix heads (one graphics byte per column of d
// dots, colour passes for colour ribbons); raster_rows drives raster
// printers one row of dots at a time, with up to four colour planes.  Both
// walk printer dots through the scale map, so the screen is read once per
// run, and send every image byte through put_image_byte.
#pragma once

#include <cstdint>

// Built-in data.
extern const uint8_t dump_builtin_patterns[16][8];
extern const uint8_t dump_builtin_colour_map[16];
extern const uint8_t dump_palette[16][3];

int16_t column_bands(void);
int16_t raster_rows(void);

// Sends one image byte through the printer's byte transformation.
void put_image_byte(uint16_t value);
// Prepares the colour patterns and the colour map for a dump.
void setup_patterns(void);
// The S (plane letter), T (palette) and Z (configuration block) items.
void send_plane_letter(void);
void send_palette(void);
void send_configuration(void);

void dump_set_patterns(const uint8_t *patterns);   // 128 bytes, or null
void dump_set_colour_map(const uint8_t *map);      // 16 bytes, or null
void dump_set_solid_colours(const uint8_t *solid); // 16 bytes
void dump_set_progress(int16_t (*routine)(int16_t, int16_t, int16_t, int16_t));

// The patterns and colour map of the running dump (after setup_patterns).
extern uint8_t dump_patterns[16][8];
extern uint8_t dump_colour_map[16];
