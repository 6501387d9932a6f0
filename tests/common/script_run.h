// script_run: runs a function or a program under the script screen with a
// given key script, in a child process bounded by a timeout, and hands back
// its exit code, the text screen it left and what it wrote.
//
// The screen comes back as 25 UTF-8 lines (code page 437 mapped), trailing
// blanks trimmed.  Exit code: the child's exit status; 128 + signal when a
// signal ended it; -1 when it ran past the timeout (it is then killed) or
// could not be started.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct script_result {
    int exit_code = -1;
    std::vector<std::string> screen;   // final text screen, 25 lines
    std::string out;                   // the child's standard output
    std::string err;                   // the child's standard error
};

// Runs body() in a forked child under a fresh script screen; the child
// exits with body's result (through pc_exit, so everything is closed as at
// any exit).  'cwd' empty: the current directory.
script_result run_script(std::function<int()> body, const std::string &script,
                         const std::string &cwd = "", int timeout_seconds = 30);

// Runs a program (path to an executable) with arguments under the script
// screen.  'env' holds extra "NAME=value" entries.
script_result run_script_program(const std::string &exe, const std::vector<std::string> &args,
                                 const std::string &script, const std::string &cwd = "",
                                 const std::vector<std::string> &env = {},
                                 int timeout_seconds = 60);

// Shorter forms: exit code, and the screen lines when asked for.
int run_script_child(std::function<int()> body, const std::string &script,
                     std::vector<std::string> *screen_lines);
int run_program(const std::string &exe, const std::vector<std::string> &args,
                const std::string &script, const std::string &cwd,
                std::vector<std::string> *screen_lines);

// The text screen of the calling process now, as run_script reports it.
std::vector<std::string> script_screen_lines(void);
