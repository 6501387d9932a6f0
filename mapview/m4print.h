// m4print: printer choice and the print command.
//
// The printer is a number that selects a printer description in the screen
// dump's table file PRX_TBL.BIN.  It is read once at start-up (PRT_SEL.DBF,
// else PRINTER.DAT, else 0) and used by every print of the run; PRINTER
// SELECTION stores a new choice for the next start.  print_screen dumps the
// graphics screen on display to the printer port or to a print file.
#pragma once
#include <cstdint>

// The printer of every print of this run; 0 when none is defined.
extern int16_t printer_number;

// Sets printer_number from record 1 of PRT_SEL.DBF, else from the first
// three characters of PRINTER.DAT, else 0.  A PRT_SEL.DBF that is not there
// is looked for first, so that its absence shows no open error.
void read_printer_number(void);

// Prints the screen on display.  'answer' is the key given to "Output to
// Printer or File?": Esc prints nothing; P or p prints to LPT1; anything else
// to 'file_name'.  1 when the dump ran and succeeded; 0 when nothing was
// printed or the print failed, after a console message and a key (the
// caller then redraws its screen).
int16_t print_screen(int32_t answer, const char *file_name);

// The PRINTER SELECTION screen over PRINTERS.DBF (index PRT_I1.NDX), in
// text mode; the choice is stored as record 1 of PRT_SEL.DBF.
// printer_number is not changed: the choice counts from the next start.
void choose_printer(void);
