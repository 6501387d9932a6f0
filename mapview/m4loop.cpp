// m4loop: the main loop (placeholder bodies; see m4loop.h).
#include "mapview/m4loop.h"

#include "platform/pcscreen.h"

void run_main_loop(void) { pc_exit(1); }
void repaint(void) {}
