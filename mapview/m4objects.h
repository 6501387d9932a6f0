// m4objects: overlay object definitions (OBJECTS.DBF), the overlay files and
// the overlay object screen.
#pragma once
#include <cstdint>
extern bool objects_changed;
extern bool overlays_deleted;
// "LOAD", "SAVE", or anything else: the overlay object screen.
int16_t overlay_objects(const char *operation);
void free_object_tables(void);
