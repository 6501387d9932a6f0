// pcfont: PSF bitmap faces and Hershey stroked fonts, loaded once on first
// use.  See pcfont.h for the files and the fixed metrics.
#include "platform/pcfont.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

namespace {

// Unicode of every CP437 code; 0 for code 0 (an empty cell).
const uint16_t cp437_unicode[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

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
    return n == 0 && !out.empty();
}

std::string F3DIR(const char *var, const char *fallback) {
    const char *d = std::getenv(var);
    return std::string(d && *d ? d : fallback);
}

// Decode a PSF 1 or 2 file into glyph rows and a Unicode -> glyph map.
bool F3PARSE_PSF(const std::vector<uint8_t> &f, int want_height,
                 std::vector<uint8_t> &glyphs, std::unordered_map<uint32_t, int> &map,
                 int &count) {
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
        pos = u32(8);
        unicode = (u32(12) & 1) != 0;
        count = int(u32(16));
        bytes_per_glyph = int(u32(20));
        height = int(u32(24));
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
            if (cp == 0xFFFF) { ++g; in_sequence = false; continue; }
            if (cp == 0xFFFE) { in_sequence = true; continue; }
        } else {
            const uint8_t b = f[pos];
            if (b == 0xFF) { ++pos; ++g; in_sequence = false; continue; }
            if (b == 0xFE) { ++pos; in_sequence = true; continue; }
            int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
            cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
            ++pos;
            for (int i = 0; i < extra && pos < f.size(); ++i) cp = cp << 6 | (f[pos++] & 0x3F);
        }
        if (!in_sequence && !map.count(cp)) map[cp] = g;
    }
    return true;
}

// The symbols a face may lack, drawn on an 8 x 8 design grid and stretched
// to the face's height.  Each row: bit 7 left.
struct F3DRAWN { uint8_t code; uint8_t rows[8]; };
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

struct F3BITMAP {
    bool tried = false;
    bool ok = false;
    std::vector<uint8_t> rows;   // 256 * height
};
F3BITMAP bitmaps[3];   // 8, 14, 16

bool F3LOAD_BITMAP(int height, std::vector<uint8_t> &rows) {
    const std::string dir = F3DIR("PCL_CONSOLEFONTS", "/usr/share/consolefonts");
    const char *faces[] = {"Uni2-VGA", "Lat15-VGA"};
    for (const char *face : faces) {
        std::vector<uint8_t> file;
        if (!F3READ_GZ(dir + "/" + face + std::to_string(height) + ".psf.gz", file)) continue;
        std::vector<uint8_t> glyphs;
        std::unordered_map<uint32_t, int> map;
        int count = 0;
        if (!F3PARSE_PSF(file, height, glyphs, map, count)) continue;
        rows.assign(std::size_t(256) * std::size_t(height), 0);
        for (int c = 1; c < 256; ++c) {
            uint32_t cp = cp437_unicode[c];
            auto it = map.find(cp);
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
            if (!blank || c == 0x20 || c == 0xFF) continue;
            if (F3BLOCK(c, height, out)) continue;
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
F3STROKE strokes[5];

// A Hershey .jhf file: per glyph a 5-column number, a 3-column count of
// coordinate pairs (the bounds pair included), then the pairs as letters
// offset from 'R'; long glyphs continue on the next lines.
bool F3LOAD_HERSHEY(const std::string &path, pc_stroke_font &font) {
    std::vector<uint8_t> data;
    if (!F3READ_GZ(path, data)) return false;
    std::size_t pos = 0;
    int g = 0;
    while (pos < data.size() && g < 95) {
        // Skip blank lines.
        while (pos < data.size() && (data[pos] == '\n' || data[pos] == '\r')) ++pos;
        if (pos + 8 > data.size()) break;
        int count = 0;
        for (int i = 5; i < 8; ++i) {
            const uint8_t c = data[pos + std::size_t(i)];
            if (c >= '0' && c <= '9') count = count * 10 + (c - '0');
        }
        pos += 8;
        std::vector<int> values;
        while (int(values.size()) < 2 * count && pos < data.size()) {
            const uint8_t c = data[pos++];
            if (c == '\n' || c == '\r') continue;
            values.push_back(c);
        }
        while (pos < data.size() && data[pos] != '\n') ++pos;
        if (int(values.size()) < 2 * count || count < 1) return false;
        pc_stroke_glyph &gl = font.glyphs[g++];
        gl.left = int16_t(values[0] - 'R');
        gl.right = int16_t(values[1] - 'R');
        for (int i = 1; i < count; ++i) {
            const int a = values[std::size_t(2 * i)], b = values[std::size_t(2 * i + 1)];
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
        b.tried = true;
        b.ok = F3LOAD_BITMAP(height, b.rows);
    }
    return b.ok ? b.rows.data() : nullptr;
}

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
        s.font.scale = font == 2 ? 1.0 / 3.0 : 1.0;
    }
    return s.ok ? &s.font : nullptr;
}
