// m4print: printer choice and printing (to come): the printer number stays
// 0 and print_screen prints nothing, so the map repaints.
#include "mapview/m4print.h"

int16_t printer_number = 0;

void read_printer_number(void) {}
int16_t print_screen(int32_t, const char *) { return 0; }
void choose_printer(void) {}
