// prxtable: writes the printer table file PRX_TBL.BIN from a readable text
// description.
//
//   prxtable printers.txt PRX_TBL.BIN
//
// The description is a series of printer blocks:
//
//   printer 3 "HP LaserJet 300 dpi"
//   passes 2      reverse 0   shift 0   or 0   add 0   double 0
//   dots 8        band 1      hres 300  vres 300
//   seq0 "\eE\e*t<R>R"
//   ...
//   end
//
// Numbers are decimal or 0x hexadecimal.  A sequence is a quoted string with
// the escapes \e (1Bh), \r, \n, \f, \0, \\, \" and \xHH; sequences not given
// are empty.  Each sequence gets its closing FFh; a sequence must not hold
// FFh itself.  Lines starting with '#' are comments.
#include <cstdint>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {
// One printer block while it is being read. Each 'printer' line starts from a fresh one, so a
// parameter the block leaves out is written as 0 and a sequence it leaves out as an empty one.
struct printer {
    int number = 0;
    std::string name;
    // Laid out as in the file: eight single bytes, then hres at 8 and vres at 10, two bytes each.
    // The offsets come from the keys table.
    uint8_t params[12] = {};
    std::string seq[9];
    // True between a 'printer' line and its 'end'. Other lines are accepted only while it is set.
    bool open = false;
};

// Counts every line read, blank ones and comments too, so that fail() can name the line as an
// editor shows it.
int line_no = 0;

// The result is false each time, so a parser can report and give up in one return statement.
bool fail(const std::string &why) {
    std::cerr << "prxtable: line " << line_no << ": " << why << "\n";
    return false;
}

// Reads an optional minus sign and decimal or 0x digits up to a magnitude of 65535; "-0x10" gives
// -16. The narrower range of each value is left to the caller, and out is set only on success.
bool parse_number(const std::string &t, int32_t &out) {
    if (t.empty()) return false;
    size_t i = 0;
    bool neg = false;
    if (t[0] == '-') { neg = true; i = 1; }
    int base = 10;
    if (t.size() > i + 2 && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) { base = 16; i += 2; }
    if (i >= t.size()) return false;
    int64_t v = 0;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        v = v * base + d;
        // Tested after each digit, so v stays small and a long row of digits cannot overflow it.
        if (v > 65535) return false;
    }
    out = int32_t(neg ? -v : v);
    return true;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a quoted string starting at line[pos] == '"'.
bool parse_string(const std::string &line, size_t pos, std::string &out) {
    out.clear();
    if (pos >= line.size() || line[pos] != '"') return fail("a quoted string is expected");
    for (size_t i = pos + 1; i < line.size(); ++i) {
        char c = line[i];
        if (c == '"') return true;
        if (c != '\\') { out += c; continue; }
        // A backslash that ends the line has nothing to escape and is reported as an unterminated
        // string.
        if (++i >= line.size()) break;
        c = line[i];
        switch (c) {
        case 'e': out += '\x1b'; break;
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 'f': out += '\f'; break;
        // The string keeps its own length, so a zero byte does not end it and emit() writes it
        // like the others.
        case '0': out += '\0'; break;
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 'x': {
            // A digit beyond the end of the line counts as -1 and is refused below. For \x1B, h is
            // 1 and l is 11, which gives 27.
            const int h = i + 1 < line.size() ? hex_digit(line[i + 1]) : -1;
            const int l = i + 2 < line.size() ? hex_digit(line[i + 2]) : -1;
            if (h < 0 || l < 0) return fail("\\x needs two hexadecimal digits");
            out += char(h * 16 + l);
            // Stops on the second digit; the loop's own step then moves past it.
            i += 2;
            break;
        }
        default: return fail(std::string("unknown escape \\") + c);
        }
    }
    return fail("unterminated string");
}

// Low byte first, negative values in two's complement: -2 is stored as FEh FFh.
void put16(std::vector<uint8_t> &b, size_t at, int32_t v) {
    b[at] = uint8_t(v & 0xFF);
    b[at + 1] = uint8_t((v >> 8) & 0xFF);
}

// Appends one printer to the output: a 44-byte header, then its nine sequences. Both checks come
// before the first insert, so a refused printer adds nothing to out.
bool emit(const printer &p, std::vector<uint8_t> &out) {
    std::vector<uint8_t> entry;
    for (const std::string &s : p.seq) {
        for (char c : s) {
            // FFh marks the end of a sequence, so one inside would cut it short and shift those
            // after it.
            if (uint8_t(c) == 0xFF) return fail("a sequence holds FFh");
            entry.push_back(uint8_t(c));
        }
        entry.push_back(0xFF);
    }
    // The length goes into a 16-bit header field; 32767 is the largest value that is positive when
    // read as signed.
    if (entry.size() > 32767) return fail("entry too long");
    std::vector<uint8_t> header(44, 0);
    // A longer name is cut at 25 characters, so byte 25 stays 0 and ends the name.
    for (size_t i = 0; i < p.name.size() && i < 25; ++i) header[i] = uint8_t(p.name[i]);
    put16(header, 26, p.number);
    put16(header, 28, int32_t(entry.size()));
    for (int i = 0; i < 12; ++i) header[32 + size_t(i)] = p.params[i];
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), entry.begin(), entry.end());
    return true;
}

// Maps a word of the description to its offset in printer::params; a wide one takes two bytes
// there.
struct key { const char *name; int offset; bool wide; };
const key keys[] = {
    {"passes", 0, false}, {"reverse", 1, false}, {"shift", 2, false}, {"or", 3, false},
    {"add", 4, false},    {"double", 5, false},  {"dots", 6, false},  {"band", 7, false},
    {"hres", 8, true},    {"vres", 10, true},
};
}  // namespace

// The output is gathered in memory and its file opened only after the whole description has
// passed, so a mistake in the text leaves an existing table untouched.
int main(int argc, char **argv) {
    if (argc != 3) {
        std::cerr << "usage: prxtable DESCRIPTION.txt PRX_TBL.BIN\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "prxtable: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::vector<uint8_t> out;
    printer cur;
    std::string line;
    while (std::getline(in, line)) {
        ++line_no;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string word;
        if (!(words >> word) || word[0] == '#') continue;
        if (word == "printer") {
            if (cur.open) { fail("'end' missing"); return 1; }
            cur = printer{};
            std::string num;
            words >> num;
            int32_t n;
            if (!parse_number(num, n)) { fail("printer number expected"); return 1; }
            // parse_number lets through up to 65535 with either sign, but the number is kept as a
            // signed 16-bit value.
            if (n < -32768 || n > 32767) { fail("printer number " + num + " out of range"); return 1; }
            cur.number = n;
            const size_t q = line.find('"');
            if (q != std::string::npos && !parse_string(line, q, cur.name)) return 1;
            cur.open = true;
            continue;
        }
        if (!cur.open) { fail("'printer' expected"); return 1; }
        if (word == "end") {
            if (!emit(cur, out)) return 1;
            cur.open = false;
            continue;
        }
        // Only seq0 to seq8 match, one for each element of seq. A word such as seq9 goes on to the
        // pairs below and is refused there.
        if (word.size() == 4 && word.compare(0, 3, "seq") == 0 && word[3] >= '0' && word[3] <= '8') {
            // Searched in the raw line, since a sequence may hold blanks that would split it into
            // words.
            const size_t q = line.find('"');
            if (q == std::string::npos || !parse_string(line, q, cur.seq[word[3] - '0'])) return 1;
            continue;
        }
        // A line of "name value" pairs.
        std::istringstream pairs(line);
        std::string name, value;
        // Reads the line again from its start, because the first name was already taken out of
        // words.
        while (pairs >> name) {
            if (!(pairs >> value)) { fail("number expected for " + name); return 1; }
            const key *k = nullptr;
            for (const key &c : keys)
                if (name == c.name) k = &c;
            int32_t v;
            if (!k) { fail("unknown word '" + name + "'"); return 1; }
            if (!parse_number(value, v)) { fail("number expected for " + name); return 1; }
            // A byte takes 0 to 255; a 16-bit value its signed or unsigned
            // range.  Anything else would be stored as another number.
            const int32_t low = k->wide ? -32768 : 0, high = k->wide ? 65535 : 255;
            if (v < low || v > high) { fail(name + " " + value + " out of range"); return 1; }
            if (k->wide) {
                // Low byte first, as in put16: 300 is 012Ch and is stored as 2Ch 01h.
                cur.params[k->offset] = uint8_t(v & 0xFF);
                cur.params[k->offset + 1] = uint8_t((v >> 8) & 0xFF);
            } else {
                cur.params[k->offset] = uint8_t(v & 0xFF);
            }
        }
    }
    if (cur.open) { fail("'end' missing at the end"); return 1; }
    // Binary mode keeps a 0Ah inside a sequence from being turned into a line end pair on some
    // systems.
    std::ofstream o(argv[2], std::ios::binary | std::ios::trunc);
    o.write(reinterpret_cast<const char *>(out.data()), std::streamsize(out.size()));
    if (!o) {
        std::cerr << "prxtable: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
