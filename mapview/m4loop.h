// m4loop: the main loop: the repaint (outer loop), the key reading and the
// one key table (inner loop), and the ending that writes the settings back.
#pragma once

[[noreturn]] void run_main_loop(void);
void repaint(void);
