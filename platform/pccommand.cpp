// pccommand: the command interpreter, in place of COMSPEC.
//
// The system hands its command lines to the interpreter; the layer runs the
// one command it uses itself and never starts a shell, so nothing in a name
// can become a command.  COPY src dst copies the bytes (the /A and /B
// switches change nothing: files are bytes); a destination that is a
// directory receives the file under its own name.
#include "platform/pcfile.h"

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

bool C3IS_DIR(const std::string &name) {
    std::string host;
    struct stat st;
    return pc_resolve(name.c_str(), host) && ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The kind of file a name stands for: 0 none, 1 a regular file, 2 anything
// else (a directory, a pipe, a device).
int C3KIND(const std::string &name) {
    std::string host;
    struct stat st;
    if (!pc_resolve(name.c_str(), host) || ::stat(host.c_str(), &st) != 0) return 0;
    return S_ISREG(st.st_mode) ? 1 : 2;
}

int C3COPY(const std::string &src, std::string dst) {
    if (C3IS_DIR(dst)) {
        std::size_t cut = src.find_last_of("/\\:");
        const std::string base = cut == std::string::npos ? src : src.substr(cut + 1);
        if (dst.back() != '/' && dst.back() != '\\') dst += '/';
        dst += base;
    }
    // Only regular files are copied: a pipe or a device as either name
    // would block the copy or never end it.
    if (C3KIND(src) != 1 || C3KIND(dst) == 2) return -1;
    uint64_t d1, i1, d2, i2;
    if (pc_name_id(src.c_str(), &d1, &i1) == 0 && pc_name_id(dst.c_str(), &d2, &i2) == 0 &&
        d1 == d2 && i1 == i2)
        return -1;   // a file cannot be copied onto itself
    const int in = pc_open(src.c_str(), PC_READ);
    if (in < 0) return -1;
    const int out = pc_create(dst.c_str());
    if (out < 0) {
        (void)pc_close(in);
        return -1;
    }
    std::vector<uint8_t> buf(65536);
    int result = 0;
    for (;;) {
        const int32_t n = pc_read(in, buf.data(), uint32_t(buf.size()));
        if (n < 0) { result = -1; break; }
        if (n == 0) break;
        if (pc_write(out, buf.data(), uint32_t(n)) != n) { result = -1; break; }
    }
    (void)pc_close(in);
    if (pc_close(out) < 0) result = -1;
    return result;
}

}  // namespace

int pc_command(const char *line) {
    if (!line) return -1;
    std::vector<std::string> words;
    std::string w;
    for (const char *p = line;; ++p) {
        const char c = *p;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0) {
            if (!w.empty()) words.push_back(w);
            w.clear();
            if (!c) break;
        } else {
            w += c;
        }
    }
    if (words.empty()) return -1;
    std::string verb = words[0];
    for (char &c : verb)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    if (verb != "COPY") return -1;
    std::vector<std::string> names;
    for (std::size_t i = 1; i < words.size(); ++i) {
        std::string a = words[i];
        if (a[0] == '/' && a.size() == 2 && (a[1] == 'a' || a[1] == 'A' || a[1] == 'b' || a[1] == 'B' ||
                                             a[1] == 'v' || a[1] == 'V' || a[1] == 'y' || a[1] == 'Y'))
            continue;
        names.push_back(a);
    }
    if (names.size() != 2) return -1;
    return C3COPY(names[0], names[1]);
}
