// m4print: printer choice and the print command.
#pragma once
#include <cstdint>
extern int16_t printer_number;
void read_printer_number(void);
int16_t print_screen(int32_t answer, const char *file_name);   // 1 printed, 0 not
void choose_printer(void);
