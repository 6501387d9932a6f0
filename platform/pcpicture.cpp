// pcpicture: PNG pictures of the presented screen.
#include "platform/pcscreen_impl.h"

int pc_save_picture(const char *) { return -1; }
void pc_graphics_cell(int, int, uint8_t, uint8_t) {}
