// m4objects: overlay object definitions and the object screen.  Until the
// overlay work lands, LOAD only closes OBJECTS.DBF (the start-up opened and
// selected it), SAVE and the screen do nothing, and nothing is ever changed
// or deleted.
#include "mapview/m4objects.h"

#include <cstring>

#include "datafile/d4file.h"

bool objects_changed = false;
bool overlays_deleted = false;

int16_t overlay_objects(const char *operation) {
    if (std::strcmp(operation, "LOAD") == 0) d4closefile();
    return 0;
}

void free_object_tables(void) {}
