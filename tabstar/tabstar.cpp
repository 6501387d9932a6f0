// tabstar: turns tab-separated text files into the star-delimited form that
// the front end imports.  filelist.txt in the current directory names the
// files in pairs (input, then output), separated by blanks or line ends.
// Each output begins with "*"; a tab becomes "*,*", a line end "*", a line
// end and "*"; every other character is copied.  Input and output are DOS
// text files.
//
// Every way the run stops short (no filelist.txt, an input or output that
// cannot be opened, an output that is the input itself) prints its message
// and ends with exit status 1, leaving the outputs of the earlier pairs
// complete.  After a full run the status is the result of the last close.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/pcfile.h"
#include "platform/pcscreen.h"

namespace {

void say(const std::string &text) {
    (void)pc_write(1, text.data(), static_cast<uint32_t>(text.size()));
}

[[noreturn]] void fail_on(const std::string &name) {
    say("Can't open file " + name);
    pc_exit(1);
}

bool is_blank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads the names of filelist.txt, blank-separated, in order.
int read_names(pc_textfile *list, std::vector<std::string> &names) {
    std::string name;
    for (int c = pc_text_getc(list);; c = pc_text_getc(list)) {
        if (c < 0 || is_blank(c)) {
            if (!name.empty()) names.push_back(name);
            name.clear();
            if (c < 0) break;
        } else {
            name.push_back(static_cast<char>(c));
        }
    }
    return pc_text_close(list);
}

// True when the output name is the very file the input handle reads.
bool same_file(int input, const std::string &output) {
    uint64_t in_dev, in_ino, out_dev, out_ino;
    if (pc_file_id(input, &in_dev, &in_ino) < 0) return false;
    if (pc_name_id(output.c_str(), &out_dev, &out_ino) < 0) return false;
    return in_dev == out_dev && in_ino == out_ino;
}

int put_text(pc_textfile *out, const char *text) {
    for (; *text; ++text)
        if (pc_text_putc(out, static_cast<unsigned char>(*text)) < 0) return -1;
    return 0;
}

// Converts one pair; returns the result of the last close.
int convert(const std::string &in_name, const std::string &out_name) {
    static pc_textfile in, out;
    if (pc_text_open(&in, in_name.c_str(), false) < 0) fail_on(in_name);
    if (same_file(in.handle, out_name)) {
        (void)pc_text_close(&in);
        fail_on(out_name);
    }
    if (pc_text_open(&out, out_name.c_str(), true) < 0) {
        (void)pc_text_close(&in);
        fail_on(out_name);
    }
    // Whole runs at a time: a run of ordinary bytes is copied as it is, and
    // only tabs and line ends are rewritten.
    static uint8_t text[65536];
    static uint8_t starred[3 * sizeof text];
    int written = put_text(&out, "*");
    for (;;) {
        const int32_t n = pc_text_read(&in, text, sizeof text);
        if (n <= 0 || written < 0) break;
        uint32_t used = 0;
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t c = text[i];
            if (c == '\t') {
                starred[used++] = '*';
                starred[used++] = ',';
                starred[used++] = '*';
            } else if (c == '\n') {
                starred[used++] = '*';
                starred[used++] = '\n';
                starred[used++] = '*';
            } else {
                starred[used++] = c;
            }
        }
        written = pc_text_write(&out, starred, used);
    }
    (void)pc_text_close(&in);
    const int closed = pc_text_close(&out);
    if (written < 0 || closed < 0) {
        // A full disk must not pass for a converted file.
        say("Can't write file " + out_name);
        pc_exit(1);
    }
    return closed;
}

}  // namespace

int main() {
    static pc_textfile list;
    if (pc_text_open(&list, "filelist.txt", false) < 0) {
        say("Can't open file filelist.txt");
        return 1;
    }
    std::vector<std::string> names;
    int status = read_names(&list, names);
    // An unpaired last name has no output to go to: it is left alone.
    for (std::size_t i = 0; i + 1 < names.size(); i += 2)
        status = convert(names[i], names[i + 1]);
    return status < 0 ? 1 : status;
}
