// m4start: start-up (placeholder bodies; see m4start.h).
#include "mapview/m4start.h"

#include "platform/pcscreen.h"

void m4main(void) { pc_exit(1); }
void m4register_hooks(void) {}
void take_map_request(void) {}
void start_graphics(void) {}
void leave_graphics(void) {}
void reenter_graphics(void) {}
void m4fatal(const char *, bool) { pc_exit(1); }
