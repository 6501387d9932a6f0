// pcfont: PSF bitmap faces and Hershey stroked fonts, loaded once on first
// use.  See pcfont.h for the files and the fixed metrics.
#include "platform/pcfont.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "platform/pcvideo.h"

namespace {


// Look-alikes tried when a face lacks a code point.
const std::pair<uint16_t, uint16_t> substitutes[] = {
    {0x2219, 0x00B7}, {0x00B7, 0x2219}, {0x03B5, 0x2208}, {0x00DF, 0x03B2},
    {0x03B2, 0x00DF}, {0x00B5, 0x03BC}, {0x03A9, 0x2126}, {0x2126, 0x03A9},
    {0x2022, 0x2219}, {0x00A0, 0x0020}, {0x2310, 0x00AC}, {0x25AC, 0x2582},
    {0x03A3, 0x2211}, {0x220F, 0x03A0},
};

bool F3READ_GZ(const std::string &path, std::vector<uint8_t> &out) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t buf[16384];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
    gzclose(f);
    // The loop ends with 0 at the end of the data and with a negative count on a read error, so a
    // damaged file is refused even though part of it has already reached out.
    return n == 0 && !out.empty();
}

std::string F3DIR(const char *var, const char *fallback) {
    // A variable that is set but empty counts as unset.
    const char *d = std::getenv(var);
    return std::string(d && *d ? d : fallback);
}

// Decode a PSF 1 or 2 file into glyph rows and a Unicode -> glyph map.
bool F3PARSE_PSF(const std::vector<uint8_t> &f, int want_height,
                 std::vector<uint8_t> &glyphs, std::unordered_map<uint32_t, int> &map,
                 int &count) {
    // When the file carries no Unicode table the map stays empty, which F3LOAD_BITMAP takes as the
    // sign to index glyphs by character code.
    std::size_t pos;
    int height, bytes_per_glyph;
    bool unicode;
    bool psf2 = false;
    if (f.size() > 4 && f[0] == 0x36 && f[1] == 0x04) {
        count = (f[2] & 1) ? 512 : 256;
        unicode = (f[2] & 6) != 0;
        height = f[3];
        bytes_per_glyph = height;
        pos = 4;
    } else if (f.size() > 32 && f[0] == 0x72 && f[1] == 0xB5 && f[2] == 0x4A && f[3] == 0x86) {
        auto u32 = [&](std::size_t o) {
            return uint32_t(f[o]) | uint32_t(f[o + 1]) << 8 | uint32_t(f[o + 2]) << 16 |
                   uint32_t(f[o + 3]) << 24;
        };
        // PSF 2 stores its own header length, so the glyphs start at that offset and not at a
        // fixed one.
        pos = u32(8);
        unicode = (u32(12) & 1) != 0;
        count = int(u32(16));
        bytes_per_glyph = int(u32(20));
        height = int(u32(24));
        // The count is bounded before it is multiplied into an offset, and only a width of 8 fits
        // the one byte a row used everywhere else.
        if (u32(28) != 8 || count <= 0 || count > 4096) return false;
        psf2 = true;
    } else {
        return false;
    }
    if (height != want_height || bytes_per_glyph != height) return false;
    const std::size_t end = pos + std::size_t(count) * std::size_t(bytes_per_glyph);
    if (end > f.size()) return false;
    glyphs.assign(f.begin() + long(pos), f.begin() + long(end));
    if (!unicode) return true;
    pos = end;
    int g = 0;
    bool in_sequence = false;
    while (pos < f.size() && g < count) {
        uint32_t cp;
        if (!psf2) {
            if (pos + 1 >= f.size()) break;
            cp = uint32_t(f[pos]) | uint32_t(f[pos + 1]) << 8;
            pos += 2;
            // 0xFFFF ends the entry of one glyph. 0xFFFE starts its combining sequences, whose
            // code points are skipped until that end, because a sequence does not stand for a
            // single character.
            if (cp == 0xFFFF) { ++g; in_sequence = false; continue; }
            if (cp == 0xFFFE) { in_sequence = true; continue; }
        } else {
            const uint8_t b = f[pos];
            // 0xFF and 0xFE cannot occur in UTF-8, so PSF 2 uses them as one-byte markers for the
            // same two purposes.
            if (b == 0xFF) { ++pos; ++g; in_sequence = false; continue; }
            if (b == 0xFE) { ++pos; in_sequence = true; continue; }
            // The lead byte tells how many continuation bytes follow, each adding 6 bits: E2 96 88
            // has two, and 2, 0x16 and 0x08 combine to U+2588.
            int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
            cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
            ++pos;
            for (int i = 0; i < extra && pos < f.size(); ++i) cp = cp << 6 | (f[pos++] & 0x3F);
        }
        // The first glyph that claims a code point keeps it.
        if (!in_sequence && !map.count(cp)) map[cp] = g;
    }
    return true;
}

// The symbols a face may lack, drawn on an 8 x 8 design grid and stretched
// to the face's height.  Each row: bit 7 left.
struct F3DRAWN { uint8_t code; uint8_t rows[8]; };
// Searched by code page 437 code, and only after F3BLOCK has declined. A code found in neither
// place keeps its blank rows.
const F3DRAWN drawn_symbols[] = {
    {0x01, {0x7E, 0x81, 0xA5, 0x81, 0xBD, 0x99, 0x81, 0x7E}},
    {0x02, {0x7E, 0xFF, 0xDB, 0xFF, 0xC3, 0xE7, 0xFF, 0x7E}},
    {0x03, {0x6C, 0xFE, 0xFE, 0xFE, 0x7C, 0x38, 0x10, 0x00}},
    {0x04, {0x10, 0x38, 0x7C, 0xFE, 0x7C, 0x38, 0x10, 0x00}},
    {0x05, {0x38, 0x7C, 0x38, 0xFE, 0xFE, 0xD6, 0x10, 0x38}},
    {0x06, {0x10, 0x38, 0x7C, 0xFE, 0xFE, 0x7C, 0x10, 0x38}},
    {0x07, {0x00, 0x00, 0x18, 0x3C, 0x3C, 0x18, 0x00, 0x00}},
    {0x08, {0xFF, 0xFF, 0xE7, 0xC3, 0xC3, 0xE7, 0xFF, 0xFF}},
    {0x09, {0x00, 0x3C, 0x66, 0x42, 0x42, 0x66, 0x3C, 0x00}},
    {0x0A, {0xFF, 0xC3, 0x99, 0xBD, 0xBD, 0x99, 0xC3, 0xFF}},
    {0x0B, {0x0F, 0x07, 0x0F, 0x7D, 0xCC, 0xCC, 0xCC, 0x78}},
    {0x0C, {0x3C, 0x66, 0x66, 0x66, 0x3C, 0x18, 0x7E, 0x18}},
    {0x0D, {0x3F, 0x33, 0x3F, 0x30, 0x30, 0x70, 0xF0, 0xE0}},
    {0x0E, {0x7F, 0x63, 0x7F, 0x63, 0x63, 0x67, 0xE6, 0xC0}},
    {0x0F, {0x99, 0x5A, 0x3C, 0xE7, 0xE7, 0x3C, 0x5A, 0x99}},
    {0x10, {0x80, 0xE0, 0xF8, 0xFE, 0xF8, 0xE0, 0x80, 0x00}},
    {0x11, {0x02, 0x0E, 0x3E, 0xFE, 0x3E, 0x0E, 0x02, 0x00}},
    {0x12, {0x18, 0x3C, 0x7E, 0x18, 0x18, 0x7E, 0x3C, 0x18}},
    {0x13, {0x66, 0x66, 0x66, 0x66, 0x66, 0x00, 0x66, 0x00}},
    {0x14, {0x7F, 0xDB, 0xDB, 0x7B, 0x1B, 0x1B, 0x1B, 0x00}},
    {0x16, {0x00, 0x00, 0x00, 0x00, 0x7E, 0x7E, 0x7E, 0x00}},
    {0x17, {0x18, 0x3C, 0x7E, 0x18, 0x7E, 0x3C, 0x18, 0xFF}},
    {0x1C, {0x00, 0x00, 0xC0, 0xC0, 0xC0, 0xFE, 0x00, 0x00}},
    {0x1D, {0x00, 0x24, 0x66, 0xFF, 0x66, 0x24, 0x00, 0x00}},
    {0x1E, {0x00, 0x18, 0x3C, 0x7E, 0xFF, 0xFF, 0x00, 0x00}},
    {0x1F, {0x00, 0xFF, 0xFF, 0x7E, 0x3C, 0x18, 0x00, 0x00}},
    {0x7F, {0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0x00}},
    {0x9E, {0xF8, 0xCC, 0xCC, 0xFA, 0xC6, 0xCF, 0xC6, 0xC7}},
    {0xA9, {0x00, 0x00, 0x00, 0xFC, 0xC0, 0xC0, 0x00, 0x00}},
    {0xEC, {0x00, 0x00, 0x7E, 0xDB, 0xDB, 0x7E, 0x00, 0x00}},
    {0xEF, {0x78, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0x00}},
    {0xF0, {0x00, 0xFE, 0x00, 0xFE, 0x00, 0xFE, 0x00, 0x00}},
    {0xF4, {0x0E, 0x1B, 0x1B, 0x18, 0x18, 0x18, 0x18, 0x18}},
    {0xF5, {0x18, 0x18, 0x18, 0x18, 0x18, 0xD8, 0xD8, 0x70}},
    {0xFC, {0x78, 0x6C, 0x6C, 0x6C, 0x00, 0x00, 0x00, 0x00}},
};

// Shades and block elements, drawn for any height.
bool F3BLOCK(int c, int height, uint8_t *out) {
    // The code does not change inside the loop, so an unknown one returns false on the first row,
    // before anything is written to out.
    for (int r = 0; r < height; ++r) {
        uint8_t v;
        switch (c) {
        case 0xB0: v = (r & 1) ? 0x22 : 0x88; break;
        case 0xB1: v = (r & 1) ? 0x55 : 0xAA; break;
        case 0xB2: v = (r & 1) ? 0xDD : 0x77; break;
        case 0xDB: v = 0xFF; break;
        case 0xDC: v = r >= height / 2 ? 0xFF : 0x00; break;
        case 0xDD: v = 0xF0; break;
        case 0xDE: v = 0x0F; break;
        case 0xDF: v = r < height / 2 ? 0xFF : 0x00; break;
        default: return false;
        }
        out[r] = v;
    }
    return true;
}

// A failed load is remembered as well: tried without ok keeps later calls from going back to the
// disk until pc_font_forget.
struct F3BITMAP {
    bool tried = false;
    bool ok = false;
    std::vector<uint8_t> rows;   // 256 * height
};
F3BITMAP bitmaps[3];   // 8, 14, 16

bool F3LOAD_BITMAP(int height, std::vector<uint8_t> &rows) {
    const std::string dir = F3DIR("PCL_CONSOLEFONTS", "/usr/share/consolefonts");
    const char *faces[] = {"Uni2-VGA", "Lat15-VGA"};
    // The first face that both reads and parses wins; an unreadable file or a wrong height just
    // moves on to the next name.
    for (const char *face : faces) {
        std::vector<uint8_t> file;
        if (!F3READ_GZ(dir + "/" + face + std::to_string(height) + ".psf.gz", file)) continue;
        std::vector<uint8_t> glyphs;
        std::unordered_map<uint32_t, int> map;
        int count = 0;
        if (!F3PARSE_PSF(file, height, glyphs, map, count)) continue;
        rows.assign(std::size_t(256) * std::size_t(height), 0);
        // Code 0 is left out and stays blank.
        for (int c = 1; c < 256; ++c) {
            uint32_t cp = pc_cp437_unicode[c];
            auto it = map.find(cp);
            // One substitution is tried, without chaining: if U+00DF is missing, U+03B2 is looked
            // up, and if that fails too the iterator is left at the end.
            if (it == map.end())
                for (const auto &s : substitutes)
                    if (s.first == cp && (it = map.find(s.second)) != map.end()) break;
            uint8_t *out = &rows[std::size_t(c) * std::size_t(height)];
            if (it != map.end())
                std::memcpy(out, &glyphs[std::size_t(it->second) * std::size_t(height)],
                            std::size_t(height));
            else if (map.empty() && c < count)
                std::memcpy(out, &glyphs[std::size_t(c) * std::size_t(height)], std::size_t(height));
            // A glyph the face lacks, or holds blank, is drawn here.
            bool blank = true;
            for (int r = 0; r < height; ++r) blank = blank && out[r] == 0;
            // Space and 0xFF are meant to be blank, so they are not treated as lacking.
            if (!blank || c == 0x20 || c == 0xFF) continue;
            if (F3BLOCK(c, height, out)) continue;
            // r * 8 / height picks the design row. At height 16 each is used twice; at height 14
            // rows 3 and 7 appear once and the others twice.
            for (const auto &d : drawn_symbols)
                if (d.code == c)
                    for (int r = 0; r < height; ++r) out[r] = d.rows[r * 8 / height];
        }
        return true;
    }
    return false;
}

struct F3STROKE {
    bool tried = false;
    bool ok = false;
    pc_stroke_font font;
};
// Indexed by font number, which starts at 1, so slot 0 is never used.
F3STROKE strokes[5];

// A Hershey .jhf file: per glyph a 5-column number, a 3-column count of
// coordinate pairs (the bounds pair included), then the pairs as letters
// offset from 'R'; long glyphs continue on the next lines.
bool F3LOAD_HERSHEY(const std::string &path, pc_stroke_font &font) {
    std::vector<uint8_t> data;
    if (!F3READ_GZ(path, data)) return false;
    std::size_t pos = 0;
    int g = 0;
    // The glyphs carry no usable character code here; their order in the file assigns them to
    // characters 32 to 126.
    while (pos < data.size() && g < 95) {
        // Skip blank lines.
        while (pos < data.size() && (data[pos] == '\n' || data[pos] == '\r')) ++pos;
        if (pos + 8 > data.size()) break;
        // The count is right-aligned in its three columns, so blanks are passed over and only
        // digits add to it.
        int count = 0;
        for (int i = 5; i < 8; ++i) {
            const uint8_t c = data[pos + std::size_t(i)];
            if (c >= '0' && c <= '9') count = count * 10 + (c - '0');
        }
        pos += 8;
        std::vector<int> values;
        // The count, not the line end, decides where a glyph stops, which is how continuation
        // lines are joined.
        while (int(values.size()) < 2 * count && pos < data.size()) {
            const uint8_t c = data[pos++];
            if (c == '\n' || c == '\r') continue;
            values.push_back(c);
        }
        while (pos < data.size() && data[pos] != '\n') ++pos;
        // A file cut short inside a glyph, or a glyph without its bounds pair, fails the whole
        // font.
        if (int(values.size()) < 2 * count || count < 1) return false;
        pc_stroke_glyph &gl = font.glyphs[g++];
        // The letter R is zero: bounds M and W give -5 and 5, an advance of 10.
        gl.left = int16_t(values[0] - 'R');
        gl.right = int16_t(values[1] - 'R');
        for (int i = 1; i < count; ++i) {
            const int a = values[std::size_t(2 * i)], b = values[std::size_t(2 * i + 1)];
            // A blank followed by R is the pen-up mark. Printable letters give offsets from -50 to
            // 44, so no real coordinate equals PC_PEN_UP.
            if (a == ' ' && b == 'R') {
                gl.points.push_back(PC_PEN_UP);
                gl.points.push_back(PC_PEN_UP);
            } else {
                gl.points.push_back(int8_t(a - 'R'));
                gl.points.push_back(int8_t(b - 'R'));
            }
        }
    }
    return g == 95;
}
}  // namespace

const uint8_t *pc_font_bitmap(int height) {
    const int slot = height == 8 ? 0 : height == 14 ? 1 : height == 16 ? 2 : -1;
    if (slot < 0) return nullptr;
    F3BITMAP &b = bitmaps[slot];
    if (!b.tried) {
        // Set before loading so that a failure is not retried on each call.
        b.tried = true;
        b.ok = F3LOAD_BITMAP(height, b.rows);
    }
    return b.ok ? b.rows.data() : nullptr;
}

// Pointers handed out earlier must not be used after this: the bitmap rows are freed and the
// stroke fonts are emptied in place.
void pc_font_forget(void) {
    for (auto &b : bitmaps) b = F3BITMAP{};
    for (auto &s : strokes) s = F3STROKE{};
}

const pc_stroke_font *pc_font_stroke(int font) {
    if (font < 1 || font > 4) return nullptr;
    F3STROKE &s = strokes[font];
    if (!s.tried) {
        s.tried = true;
        const char *files[5] = {nullptr, "rowmant", "rowmans", "futural", "gothiceng"};
        const std::string dir = F3DIR("PCL_HERSHEY", "/usr/share/hershey-fonts");
        s.ok = F3LOAD_HERSHEY(dir + "/" + files[font] + ".jhf", s.font);
        // One third of a pixel a unit makes the small font's 21-unit capitals 7 pixels high.
        s.font.scale = font == 2 ? 1.0 / 3.0 : 1.0;
    }
    return s.ok ? &s.font : nullptr;
}
