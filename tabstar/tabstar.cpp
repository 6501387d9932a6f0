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
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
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

// Rewrites one block of text into 'out' (room for three bytes per input
// byte and 16 more); returns the bytes written.  Sixteen bytes are looked at
// a time: a piece without tab or line end is stored whole, and in a piece
// with some the runs between them are stored and each is rewritten.
uint32_t star_block(const uint8_t *in, uint32_t n, uint8_t *out) {
    uint32_t used = 0, i = 0;
#if defined(__SSE2__)
    const __m128i tab = _mm_set1_epi8('\t'), lf = _mm_set1_epi8('\n');
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        unsigned special = unsigned(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, lf))));
        unsigned from = 0;
        while (special != 0) {
            const unsigned k = unsigned(__builtin_ctz(special));
            // The whole piece from 'from' on is stored; only its first
            // k - from bytes count before the rewritten one.
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + used),
                             _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i + from)));
            used += k - from;
            out[used] = '*';
            out[used + 1] = in[i + k] == '\t' ? ',' : '\n';
            out[used + 2] = '*';
            used += 3;
            from = k + 1;
            special &= special - 1;
        }
        if (from < 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + used),
                             _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i + from)));
            used += 16 - from;
        }
    }
#endif
    for (; i < n; ++i) {
        const uint8_t c = in[i];
        if (c == '\t' || c == '\n') {
            out[used++] = '*';
            out[used++] = c == '\t' ? ',' : '\n';
            out[used++] = '*';
        } else {
            out[used++] = c;
        }
    }
    return used;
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
    // Whole runs at a time.
    static uint8_t text[65536 + 16];   // 16 spare: pieces are loaded whole
    static uint8_t starred[3 * 65536 + 32];
    int written = put_text(&out, "*");
    for (;;) {
        const int32_t n = pc_text_read(&in, text, 65536);
        if (n <= 0 || written < 0) break;
        const uint32_t used = star_block(text, uint32_t(n), starred);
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
