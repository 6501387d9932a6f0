// m4browse: the record browser and the full-record view (see m4browse.h).
#include "mapview/m4browse.h"

database_number linked_database = -1;
int32_t key_line_window = -1;

int32_t browse_records(const char *, const char *, const char *, const char *, int, int,
                       int32_t) {
    return 0;
}

void show_full_record(int, int) {}
