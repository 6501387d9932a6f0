// pcwindow: the window screen (SDL).  Not built yet: no window is offered.
#include "platform/pcscreen_impl.h"

const pc_screen_driver *pc_window_screen(void) { return nullptr; }
