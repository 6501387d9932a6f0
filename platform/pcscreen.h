// pcscreen: the screen that presents the adapter and delivers keys and mouse
// events.  One of three, chosen by PCL_SCREEN (window, terminal, script); by
// default the window where a display is available, the terminal where
// standard input and output are a terminal, and the script screen otherwise.
//
// The layer starts itself at the first call that needs a screen; programs may
// call pc_start() first to make the choice explicit.  Every way out of the
// program (pc_exit, exit(), a return from main, a fatal signal) goes through
// pc_stop(), which presents the last picture and restores the terminal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum pc_screen_kind : int { PC_SCREEN_NONE, PC_SCREEN_WINDOW, PC_SCREEN_TERMINAL,
                            PC_SCREEN_SCRIPT };

// Exit code of a program that waits for input after its key script ended.
constexpr int PC_EXIT_SCRIPT_END = 86;
// Exit code of a run whose key script cannot be read or has a bad line.
constexpr int PC_EXIT_SCRIPT_BAD = 85;

void pc_start(void);
void pc_stop(void);
[[noreturn]] void pc_exit(int code);
pc_screen_kind pc_screen(void);

// Present the picture now if it changed (the layer calls this when input is
// polled or waited for, and at a bounded rate otherwise).
void pc_present(void);
// Mark video memory changed.  Cheap; callable per drawing call.
void pc_touch(void);
// Pictures the screen presented since the program started (for inspection:
// a drawing pass must not present more than a few times a second).
extern uint64_t pc_presents;

// Wait for something to happen on the screen's input (a key, a mouse event,
// a script line) for at most the given milliseconds; the keyboard and mouse
// services use it so that waiting burns no CPU.
void pc_wait_input(uint32_t milliseconds);

// What closing the window does.  PC_CLOSE_ESC_THEN_EXIT (the default): the
// first close arrives as Esc, a second ends the run through pc_exit(1).
// PC_CLOSE_FLAG: every close raises the close flag, which the program
// reads and ends itself in its normal way; the first close also arrives as
// Esc so that a screen waiting for a key returns; no close ends the run.
enum pc_close_rule : int { PC_CLOSE_ESC_THEN_EXIT, PC_CLOSE_FLAG };
void pc_set_close_rule(pc_close_rule rule);
bool pc_close_requested(void);

// The text screen (current text page) as 25 UTF-8 lines, code page 437
// mapped, trailing blanks trimmed.
void pc_text_lines(std::vector<std::string> *lines);
// Writes those lines to a file, one per line.  0, or -1.
int pc_save_text(const char *path);
