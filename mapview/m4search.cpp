// m4search: street, intersection and address search (to come): leaves the
// view as it was.
#include "mapview/m4search.h"

int16_t street_search(void) { return 0; }
