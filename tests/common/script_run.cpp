// script_run: child processes under the script screen, for screen tests.
#include "tests/common/script_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/pckey.h"
#include "platform/pcmouse.h"
#include "platform/pcscreen.h"
#include "platform/pcvideo.h"

namespace {

// Paths of one run's own temporary directory: make_files fills them in, the child writes to them,
// and finish reads and deletes them.
struct run_files {
    std::string dir, script, screen, out, err;
};

// mkdtemp replaces the X's with a unique suffix, so runs going on side by side don't share files.
// The unnamed ofstream is closed at the end of its statement, so the script is complete on disk
// before the caller forks.
bool make_files(run_files *f, const std::string &script) {
    char templ[] = "/tmp/script_run.XXXXXX";
    if (!::mkdtemp(templ)) return false;
    f->dir = templ;
    f->script = f->dir + "/keys.txt";
    f->screen = f->dir + "/screen.txt";
    f->out = f->dir + "/stdout.txt";
    f->err = f->dir + "/stderr.txt";
    std::ofstream(f->script, std::ios::binary) << script;
    return true;
}

// A file that was never created reads as empty text, so a child that died early simply gives empty
// results.
std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// In the child: the script screen's settings and the output files.
void child_setup(const run_files &f, const std::string &cwd) {
    ::setenv("PCL_SCREEN", "script", 1);
    ::setenv("PCL_SCRIPT", f.script.c_str(), 1);
    ::setenv("PCL_TEXT_AT_EXIT", f.screen.c_str(), 1);
    const int out = ::open(f.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(f.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // With /dev/null as standard input, a child that reads it gets end of file at once instead of
    // waiting on the terminal.
    const int in = ::open("/dev/null", O_RDONLY);
    if (out >= 0) ::dup2(out, 1);
    if (err >= 0) ::dup2(err, 2);
    if (in >= 0) ::dup2(in, 0);
    // _exit leaves without running the exit handlers or flushing the stdio buffers copied from the
    // parent.
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) _exit(126);
}

// Polls the child every 10 ms, so a 30 second timeout is 3000 polls. A failed fork arrives here as
// a negative pid and keeps the default exit code of -1.
script_result finish(pid_t pid, const run_files &f, int timeout_seconds) {
    script_result r;
    if (pid < 0) return r;
    int status = 0;
    const int limit = timeout_seconds * 100;
    int waited = 0;
    for (;;) {
        const pid_t w = ::waitpid(pid, &status, WNOHANG);
        if (w == pid) break;
        if (w < 0 && errno != EINTR) { status = -1; break; }
        // The second waitpid blocks until the killed child is reaped, so no zombie stays behind.
        // The status is then overwritten, as SIGKILL would otherwise be reported as 128 + 9 = 137.
        if (++waited > limit) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            status = -1;
            break;
        }
        ::usleep(10000);
    }
    // Tested before the macros, because -1 is a marker set above and not a status they can decode.
    if (status == -1) r.exit_code = -1;
    else if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) r.exit_code = 128 + WTERMSIG(status);
    const std::string screen = slurp(f.screen);
    // Splits at newlines and keeps empty lines: "a\n\nb\n" gives "a", "" and "b". The final
    // newline adds no extra line, and a last line without one is still taken.
    std::size_t at = 0;
    while (at < screen.size()) {
        std::size_t end = screen.find('\n', at);
        if (end == std::string::npos) end = screen.size();
        r.screen.push_back(screen.substr(at, end - at));
        at = end + 1;
    }
    r.out = slurp(f.out);
    r.err = slurp(f.err);
    // The files go first, since rmdir removes only an empty directory.
    for (const std::string *p : {&f.script, &f.screen, &f.out, &f.err}) ::unlink(p->c_str());
    ::rmdir(f.dir.c_str());
    return r;
}

}  // namespace

script_result run_script(std::function<int()> body, const std::string &script,
                         const std::string &cwd, int timeout_seconds) {
    run_files f;
    if (!make_files(&f, script)) return {};
    // Text still waiting in stdio buffers would be copied by fork and could come out twice, once
    // from each process.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        child_setup(f, cwd);
        pc_stop();    // whatever screen the parent had is not the child's
        pc_start();
        // A blank screen, an empty keyboard and a fresh mouse, whatever the
        // parent process left in them.
        pc_video_set_mode(PC_MODE_TEXT80);
        pc_key_clear();
        pc_mouse_forget();
        const int code = body();
        pc_exit(code);
    }
    return finish(pid, f, timeout_seconds);
}

script_result run_script_program(const std::string &exe, const std::vector<std::string> &args,
                                 const std::string &script, const std::string &cwd,
                                 const std::vector<std::string> &env, int timeout_seconds) {
    run_files f;
    if (!make_files(&f, script)) return {};
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        child_setup(f, cwd);
        // Applied after child_setup, so an entry here can override the screen settings. The split
        // is at the first '=': "A=b=c" sets A to "b=c". An entry without '=' is passed over.
        for (const std::string &e : env) {
            const std::size_t eq = e.find('=');
            if (eq != std::string::npos) ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        // The pointers lead into exe and args, which outlive the call; execv needs the closing
        // null pointer.
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(exe.c_str()));
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(exe.c_str(), argv.data());
        // Reached only when execv fails; 127 is also what shells return for a command not found.
        _exit(127);
    }
    return finish(pid, f, timeout_seconds);
}

int run_script_child(std::function<int()> body, const std::string &script,
                     std::vector<std::string> *screen_lines) {
    script_result r = run_script(std::move(body), script);
    if (screen_lines) *screen_lines = r.screen;
    return r.exit_code;
}

int run_program(const std::string &exe, const std::vector<std::string> &args,
                const std::string &script, const std::string &cwd,
                std::vector<std::string> *screen_lines) {
    script_result r = run_script_program(exe, args, script, cwd);
    if (screen_lines) *screen_lines = r.screen;
    return r.exit_code;
}

std::vector<std::string> script_screen_lines(void) {
    std::vector<std::string> lines;
    pc_text_lines(&lines);
    return lines;
}
