// pcmouse: the mouse driver.
#include "platform/pcscreen_impl.h"

void pc_mouse_event(int32_t, int32_t, unsigned) {}
