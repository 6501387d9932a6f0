// pcresolve: DOS names to host paths, PATH search and directory search.
//
// The system spells names the DOS way: upper case, backslashes, a drive
// letter now and then, trailing blanks from fixed-width fields.  One resolver
// maps every such name to a host path: blanks trimmed, '\' read as '/', the
// drive dropped, then each component matched exactly first and without regard
// to (ASCII) case second.  Where a component does not exist the system's own
// spelling is kept from there on, so new files get the name it gave them.
#include "platform/pcfile.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

char R3LOWER(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

bool R3SAME_NOCASE(const std::string &a, const char *b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (R3LOWER(a[i]) != R3LOWER(b[i])) return false;
    return i == a.size() && !b[i];
}

bool R3EXISTS(const std::string &path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// The entry of 'dir' whose name equals 'comp' without regard to case; the
// smallest such name when several do, so the choice is repeatable.
bool R3MATCH(const std::string &dir, const std::string &comp, std::string &found) {
    DIR *d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return false;
    bool any = false;
    while (const dirent *e = ::readdir(d)) {
        if (!R3SAME_NOCASE(comp, e->d_name)) continue;
        if (!any || found > e->d_name) found = e->d_name;
        any = true;
    }
    ::closedir(d);
    return any;
}

// DOS wildcard match without regard to case: '*' any run, '?' any one
// character.  "*.*" and a pattern ending in ".*" also match names that have
// no extension, as DOS's did.
bool R3WILD(const char *p, const char *n) {
    if (!*p) return !*n;
    if (*p == '*') {
        while (p[1] == '*') ++p;   // a run of stars is one star: no blow-up
        for (const char *q = n;; ++q) {
            if (R3WILD(p + 1, q)) return true;
            if (!*q) return false;
        }
    }
    if (p[0] == '.' && p[1] == '*' && !p[2] && !*n) return true;
    if (!*n) return *p == '?' && R3WILD(p + 1, n);   // '?' may match nothing at the end
    if (*p == '?' || R3LOWER(*p) == R3LOWER(*n)) return R3WILD(p + 1, n + 1);
    return false;
}

struct R3ENTRY {
    std::string name;
    uint32_t size;
    uint8_t attrib;
};

bool R3ORDER(const R3ENTRY &a, const R3ENTRY &b) {
    const std::size_t n = std::min(a.name.size(), b.name.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char x = R3LOWER(a.name[i]), y = R3LOWER(b.name[i]);
        if (x != y) return uint8_t(x) < uint8_t(y);
    }
    if (a.name.size() != b.name.size()) return a.name.size() < b.name.size();
    return a.name < b.name;
}

}  // namespace

bool pc_resolve(const char *name, std::string &host_path) {
    if (!name) return false;
    std::string s(name);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.pop_back();
    for (char &c : s)
        if (c == '\\') c = '/';
    if (s.size() >= 2 && s[1] == ':' && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')))
        s.erase(0, 2);
    if (s.empty()) return false;
    // A control character is in no DOS name; a name read from a data file
    // that holds one is refused rather than handed to the host.
    for (const char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    if (R3EXISTS(s)) {   // the common case: spelled as it is
        host_path = s;
        return true;
    }
    std::string out = s[0] == '/' ? "/" : "";
    std::size_t i = 0;
    bool lost = false;   // a component did not exist: keep the rest as spelled
    while (i < s.size()) {
        std::size_t j = s.find('/', i);
        if (j == std::string::npos) j = s.size();
        const std::string comp = s.substr(i, j - i);
        i = j + 1;
        if (comp.empty()) continue;
        std::string next = comp;
        if (!lost && comp != "." && comp != "..") {
            if (!R3EXISTS(out + comp)) {
                std::string found;
                if (R3MATCH(out, comp, found)) next = found;
                else lost = true;
            }
        }
        out += next;
        if (j < s.size()) out += '/';
    }
    host_path = out;
    return true;
}

bool pc_path_search(const char *name, std::string &found) {
    if (!name) return false;
    std::string host;
    if (!pc_resolve(name, host)) return false;
    struct stat st;
    if (::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        found = host;
        return true;
    }
    // A name with a directory part is not searched for along PATH.
    std::string n(name);
    while (!n.empty() && n.back() == ' ') n.pop_back();
    if (n.find('/') != std::string::npos || n.find('\\') != std::string::npos ||
        (n.size() >= 2 && n[1] == ':'))
        return false;
    const char *path = std::getenv("PATH");
    if (!path) return false;
    std::string dirs(path);
    std::size_t i = 0;
    while (i <= dirs.size()) {
        std::size_t j = dirs.find_first_of(":;", i);
        if (j == std::string::npos) j = dirs.size();
        std::string dir = dirs.substr(i, j - i);
        i = j + 1;
        if (dir.empty()) continue;
        if (dir.back() != '/') dir += '/';
        if (pc_resolve((dir + n).c_str(), host) && ::stat(host.c_str(), &st) == 0 &&
            S_ISREG(st.st_mode)) {
            found = host;
            return true;
        }
    }
    return false;
}

int pc_findfirst(const char *pattern, pc_find *f) {
    if (!f) return -PC_ERR_NOT_FOUND;
    pc_findclose(f);
    if (!pattern) return -PC_ERR_NOT_FOUND;
    std::string s(pattern);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    for (char &c : s)
        if (c == '\\') c = '/';
    if (s.size() >= 2 && s[1] == ':') s.erase(0, 2);
    const std::size_t slash = s.rfind('/');
    std::string dir = slash == std::string::npos ? "" : s.substr(0, slash + 1);
    f->pattern = slash == std::string::npos ? s : s.substr(slash + 1);
    if (f->pattern.empty()) return -PC_ERR_NOT_FOUND;
    std::string host_dir = ".";
    if (!dir.empty() && !pc_resolve(dir.c_str(), host_dir)) return -PC_ERR_NOT_FOUND;
    if (!dir.empty() && dir == "/") host_dir = "/";
    f->dir = dir;
    DIR *d = ::opendir(host_dir.c_str());
    if (!d) return -PC_ERR_NOT_FOUND;
    auto *list = new std::vector<R3ENTRY>;
    while (const dirent *e = ::readdir(d)) {
        const std::string nm = e->d_name;
        if (nm == "." || nm == "..") continue;
        if (!R3WILD(f->pattern.c_str(), nm.c_str())) continue;
        struct stat st;
        const std::string full = host_dir + "/" + nm;
        if (::stat(full.c_str(), &st) != 0) continue;
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
        const uint64_t size = S_ISREG(st.st_mode) ? uint64_t(st.st_size) : 0;
        list->push_back(R3ENTRY{nm, size > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(size),
                                uint8_t(S_ISDIR(st.st_mode) ? 0x10 : 0x20)});
    }
    ::closedir(d);
    std::sort(list->begin(), list->end(), R3ORDER);
    f->entries = list;
    f->next = 0;
    return pc_findnext(f);
}

int pc_findnext(pc_find *f) {
    if (!f || !f->entries) return -PC_ERR_NOT_FOUND;
    auto *list = static_cast<std::vector<R3ENTRY> *>(f->entries);
    if (f->next >= list->size()) {
        pc_findclose(f);
        return -PC_ERR_NOT_FOUND;
    }
    const R3ENTRY &e = (*list)[f->next++];
    f->name = e.name;
    f->size = e.size;
    f->attrib = e.attrib;
    return 0;
}

void pc_findclose(pc_find *f) {
    if (!f || !f->entries) return;
    delete static_cast<std::vector<R3ENTRY> *>(f->entries);
    f->entries = nullptr;
    f->next = 0;
}
