// tabstar: turns tab-separated text files into the star-delimited form that
// the front end imports.  filelist.txt in the current directory names the
// files in pairs (input, then output), separated by blanks or line ends.
// Each output begins with "*"; a tab becomes "*,*", a line end "*", a line
// end and "*"; every other character is copied.  Input and output are DOS
// text files.
//
// Every way the run stops short (no filelist.txt, an input or output that
// cannot be opened, an output that is the input itself, a failed read or
// write) prints its message
// and ends with exit status 1, leaving the outputs of the earlier pairs
// complete.  After a full run the status is the result of the last close.
#include <cstdint>
#include <cstring>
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

// A read error is no end of the input: a cut file must not pass for a
// converted one.
[[noreturn]] void fail_reading(const std::string &name) {
    say("Can't read file " + name);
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

// The conversion works on raw blocks and does the DOS text-file rules in
// the same pass: a CR is dropped, a 1Ah ends the input, and each line end is
// written as CR LF.  One pass over the bytes, a megabyte at a time, keeps it
// close to the cost of copying the file.
constexpr uint32_t BLOCK = 1u << 20;
uint8_t block[BLOCK + 16];             // 16 spare: pieces are loaded whole
uint8_t starred[4 * BLOCK + 32];      // a line end grows to four bytes

// The rewritten forms of the special bytes, four bytes each, with the
// number that count; a 1Ah has none and ends the input.
struct Special {
    uint8_t bytes[4];
    uint8_t length;
};
inline const Special &special_form(uint8_t c) {
    static const Special tab = {{'*', ',', '*', 0}, 3}, lf = {{'*', '\r', '\n', '*'}, 4},
                         cr = {{0, 0, 0, 0}, 0}, eof = {{0, 0, 0, 0}, 0};
    return c == '\t' ? tab : c == '\n' ? lf : c == '\r' ? cr : eof;
}

// Writes the rewritten form of one byte that is a tab, CR, LF or 1Ah.
// Returns false at a 1Ah.
inline bool star_special(uint8_t c, uint8_t *out, uint32_t &used) {
    const Special &form = special_form(c);
    std::memcpy(out + used, form.bytes, 4);
    used += form.length;
    return c != 0x1A;
}

// Rewrites n bytes of 'in' into 'out'; returns the bytes written, and sets
// 'ended' when a 1Ah was met (nothing after it counts).  Sixteen bytes are
// looked at a time: a piece without special bytes is stored whole, and in a
// piece with some the runs between them are stored and each is rewritten.
uint32_t star_block(const uint8_t *in, uint32_t n, uint8_t *out, bool &ended) {
    uint32_t used = 0, i = 0;
    ended = false;
#if defined(__SSE2__)
    const __m128i tab = _mm_set1_epi8('\t'), lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r'), eof = _mm_set1_epi8(0x1A);
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        unsigned special = unsigned(_mm_movemask_epi8(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, lf)),
                         _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, eof)))));
        if (special == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + used), v);
            used += 16;
            continue;
        }
        unsigned from = 0;
        while (special != 0) {
            const unsigned k = unsigned(__builtin_ctz(special));
            // The whole piece from 'from' on is stored; only its first
            // k - from bytes count before the rewritten one.
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + used),
                             _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i + from)));
            used += k - from;
            if (!star_special(in[i + k], out, used)) {
                ended = true;
                return used;
            }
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
        if (c == '\t' || c == '\n' || c == '\r' || c == 0x1A) {
            if (!star_special(c, out, used)) {
                ended = true;
                break;
            }
        } else {
            out[used++] = c;
        }
    }
    return used;
}

bool write_all(int handle, const uint8_t *bytes, uint32_t n) {
    while (n > 0) {
        const int32_t w = pc_write(handle, bytes, n);
        if (w <= 0) return false;
        bytes += w;
        n -= uint32_t(w);
    }
    return true;
}

// Converts one pair; returns the result of the output's close.
int convert(const std::string &in_name, const std::string &out_name) {
    const int in = pc_open(in_name.c_str(), PC_READ);
    if (in < 0) fail_on(in_name);
    if (same_file(in, out_name)) {
        (void)pc_close(in);
        fail_on(out_name);
    }
    const int out = pc_create(out_name.c_str());
    if (out < 0) {
        (void)pc_close(in);
        fail_on(out_name);
    }
    static const uint8_t star = '*';
    bool written = write_all(out, &star, 1);
    for (bool ended = false; written && !ended;) {
        const int32_t n = pc_read(in, block, BLOCK);
        if (n < 0) {
            (void)pc_close(in);
            (void)pc_close(out);
            fail_reading(in_name);
        }
        if (n == 0) break;
        const uint32_t used = star_block(block, uint32_t(n), starred, ended);
        written = write_all(out, starred, used);
    }
    (void)pc_close(in);
    const int closed = pc_close(out);
    if (!written || closed < 0) {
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
    if (list.error < 0) fail_reading("filelist.txt");
    // An unpaired last name has no output to go to: it is left alone.
    for (std::size_t i = 0; i + 1 < names.size(); i += 2)
        status = convert(names[i], names[i + 1]);
    return status < 0 ? 1 : status;
}
