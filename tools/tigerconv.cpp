// tigerconv: prepares the map data set of one area from the Census
// Bureau's TIGER/Line shapefiles (edges and faces of a county), and the
// small synthetic and large repeated areas of the tests and benchmarks.
//
//   tigerconv county [-places FILE] INDIR OUTDIR [AREA NAME]
//                      the shapefiles tl_*_edges and tl_*_faces of INDIR
//   tigerconv synth OUTDIR                      the synthetic test area
//   tigerconv large [-places FILE] INDIR OUTDIR [N]
//                      the county repeated N x N (N at least 1, default 2)
//
// Place names of the street list come from data: the places file (given
// with -places, else places.txt in INDIR when there is one) and the TIGER
// place file (tl_*_place.dbf, PLACEFP and NAME) when INDIR holds one.  The
// places file is text, one entry a line, '#' starting a comment:
//
//   area FLOYD COUNTY, VIRGINIA     the area name (the command line's wins)
//   place 28544 FLOYD               the place of the faces' PLACEFP20 code
//   zip 24380 WILLIS                the place of a ZIP code, for lines
//                                   outside the places
//
// Names are UTF-8 in the shapefiles and on the command line and are stored
// in code page 437, upper case; a letter that code page 437 lacks is written
// as its plain letter (Ł as L, Œ as OE).
//
// Every file is written through the data-file library: the empty files by
// r4create_table, the records by f4put and d4save, the indexes by an empty
// index header that i4reindex then fills.  Exit status 0, or 1 with a
// one-line message on standard error.  Everything read is checked before
// the first file is written, so a refused conversion leaves no output:
// shapefiles whose .shp and .dbf disagree or are cut short, duplicate or
// non-numeric TLIDs, an empty county, eastern longitudes and southern
// latitudes (the map stores western longitudes and northern latitudes
// without a sign), faces without block numbers, names with characters
// that code page 437 cannot show.  Null shapes are skipped and counted.
//
// The band rule that the plot pass relies on: the area's longitudes are cut
// into bands of band_width millionths of a degree, counted westward from
// FIRST_BAND at the east edge (band = FIRST_BAND + (lon - east) / width,
// at most LAST_BAND).  A line is filed under the band of its westernmost
// point, and the band count is chosen so that no line is wider than one
// band: a line then touches its own band and at most the next band east,
// which is why the plot pass reads one band more to the west of the view.
// Band bytes start at 'A', so the seek key never holds a NUL.
//
// Feature classes: see class_table below (MTFCC to CFCC and layer).
// Census blocks: the outline of each block is chained from the edges whose
// two faces lie in different blocks; the ring of largest area is kept, and
// rings of more than 999 points are thinned by Douglas-Peucker with a
// growing tolerance until they fit.
#include <shapefil.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "datafile/d4base.h"
#include "datafile/d4file.h"
#include "datafile/d4record.h"
#include "datafile/f4field.h"
#include "datafile/i4index.h"
#include "datafile/r4request.h"
#include "platform/pcfile.h"
#include "platform/pcscreen.h"
#include "platform/pcvideo.h"
#include "tools/t4index.h"
#include "tools/t4text.h"

namespace {

[[noreturn]] void fail(const std::string &text) { t4fail("tigerconv", text); }

// ---------------------------------------------------------------- helpers

// Degrees to millionths, rounded to the nearest.
int32_t millionths(double degrees) {
    const double m = degrees * 1000000.0;
    return d4trunc(m < 0 ? m - 0.5 : m + 0.5);
}

std::string pad(const std::string &s, size_t width) {
    std::string t = s.substr(0, width);
    t.resize(width, ' ');
    return t;
}

// ------------------------------------------------- names in code page 437

// The letter without its accent of the Latin letters U+00C0 to U+017F, '#'
// where the letter is written as two (see P3PAIR), '.' where there is none.
const char latin_base[] =
    "AAAAAA#CEEEEIIIIDNOOOOO.OUUUUY#s"    // C0-DF
    "aaaaaa#ceeeeiiiidnooooo.ouuuuy#y"    // E0-FF
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi##JjKkkLlLlLlLlLlNnNnNnnNnOoOoOo##"
    "RrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";   // 100-17F

const char *latin_pair(uint32_t u) {
    switch (u) {
    case 0xC6: case 0xE6: return "AE";
    case 0xDE: case 0xFE: return "TH";
    case 0xDF: return "SS";
    case 0x132: case 0x133: return "IJ";
    case 0x152: case 0x153: return "OE";
    default: return nullptr;
    }
}

// Upper case of the Latin letters up to U+017F (others are their own).
uint32_t latin_upper(uint32_t u) {
    if (u >= 'a' && u <= 'z') return u - 32;
    if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return u - 32;
    if (u == 0xFF) return 0x178;
    if (u == 0x131) return 'I';
    if (u == 0x17F) return 'S';
    const bool even_upper = (u >= 0x100 && u <= 0x137) || (u >= 0x14A && u <= 0x177);
    const bool odd_upper = (u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E);
    if (even_upper && (u & 1)) return u - 1;
    if (odd_upper && !(u & 1)) return u - 1;
    return u;
}

// Code page 437 byte of a code point, -1 when it has none.
int cp437_of(uint32_t u) {
    if (u < 0x80) return static_cast<int>(u);
    for (int i = 0x80; i < 256; ++i)
        if (pc_cp437_unicode[i] == u) return i;
    return -1;
}

// A UTF-8 text in code page 437, upper case.  False (with 'why') for a text
// that is not UTF-8 or holds a character that neither code page 437 nor its
// plain letter can show.
bool to_cp437_upper(const std::string &text, std::string &out, std::string &why) {
    out.clear();
    for (size_t i = 0; i < text.size();) {
        const uint8_t b0 = static_cast<uint8_t>(text[i]);
        uint32_t u = b0;
        size_t n = 1;
        if (b0 >= 0x80) {
            if ((b0 & 0xE0) == 0xC0) u = b0 & 0x1F, n = 2;
            else if ((b0 & 0xF0) == 0xE0) u = b0 & 0x0F, n = 3;
            else if ((b0 & 0xF8) == 0xF0) u = b0 & 0x07, n = 4;
            else n = 0;
            if (n == 0 || i + n > text.size()) { why = "is not UTF-8"; return false; }
            for (size_t k = 1; k < n; ++k) {
                const uint8_t b = static_cast<uint8_t>(text[i + k]);
                if ((b & 0xC0) != 0x80) { why = "is not UTF-8"; return false; }
                u = (u << 6) | (b & 0x3F);
            }
            static const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
            if (u < least[n] || (u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF) {
                why = "is not UTF-8";
                return false;
            }
        }
        i += n;
        if (u < 0x20 || u == 0x7F) { why = "holds a control character"; return false; }
        const uint32_t up = latin_upper(u);
        const int c = cp437_of(up);
        if (c >= 0) { out += static_cast<char>(c); continue; }
        // Punctuation that has a plain form.
        if (u == 0x2018 || u == 0x2019) { out += '\''; continue; }
        if (u == 0x201C || u == 0x201D) { out += '"'; continue; }
        if (u == 0x2013 || u == 0x2014) { out += '-'; continue; }
        if (const char *pair = latin_pair(u)) { out += pair; continue; }
        const uint32_t base = up >= 0xC0 && up <= 0x17F ? up : u;
        if (base >= 0xC0 && base <= 0x17F && latin_base[base - 0xC0] != '.') {
            out += static_cast<char>(latin_upper(static_cast<uint8_t>(latin_base[base - 0xC0])));
            continue;
        }
        why = "holds a character that code page 437 cannot show";
        return false;
    }
    return true;
}

// A name for the files, or a refusal naming what it belongs to.
std::string stored_name(const std::string &text, const std::string &what) {
    std::string out, why;
    if (!to_cp437_upper(text, out, why)) fail(what + " '" + text + "' " + why);
    return out;
}

// A text that is a plain decimal number of at most 'digits' digits.
bool plain_number(const std::string &s, size_t digits) {
    if (s.empty() || s.size() > digits) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

void build_index(const std::string &dbf, const std::string &ndx, const char *expression,
                 int key_length) {
    if (!t4build_index(dbf, ndx, expression, key_length)) fail("cannot build " + ndx);
}

// A data file being written: created empty, then filled record by record.
struct table_writer {
    std::vector<field_ref> refs;
    int count = 0;
    void open(const std::string &path, const r4field_spec *fields, int n) {
        if (r4create_table(path.c_str(), fields, n) < 0) fail("cannot create " + path);
        if (d4openfile(path.c_str()) < 0) fail("cannot open " + path);
        refs.clear();
        for (int i = 0; i < n; ++i) refs.push_back(f4byname(fields[i].name));
        count = 0;
    }
    void add(const std::vector<std::string> &values) {
        uint8_t *buffer = d4buffer();
        std::memset(buffer, ' ', static_cast<size_t>(d4reclen()));
        for (size_t i = 0; i < refs.size() && i < values.size(); ++i)
            (void)f4put(refs[i], values[i].c_str());
        if (d4save(0) < 0) fail("cannot append a record");
        ++count;
    }
    void close() {
        if (d4closefile() < 0) fail("cannot close a data file");
    }
};

// ---------------------------------------------------------------- model

struct point {
    int32_t lon, lat;   // millionths of a degree, longitude positive west
    bool operator==(const point &o) const { return lon == o.lon && lat == o.lat; }
    bool operator<(const point &o) const { return lon != o.lon ? lon < o.lon : lat < o.lat; }
};

struct map_line {
    int64_t tlid = 0;
    std::string seg_code = "     ";
    std::string name;        // upper case, at most 40
    std::string cfcc;        // 3 characters
    int layer = 4;
    std::vector<point> pts;  // start point, shape points, end point
    std::string lfrom, lto, rfrom, rto, zipl, zipr;
    std::string place;       // place name for the street list
};

struct census_block {
    std::string id;          // 15 characters
    std::vector<point> ring; // without the closing point
    int color = 2;
};

struct data_set {
    std::string area_name;
    std::vector<map_line> lines;
    std::vector<census_block> blocks;
    int max_bands = 16;
    int null_shapes = 0;     // skipped while reading
};

// Place names of the street list, from the data (see the head comment).
struct place_names {
    std::string area;                          // code page 437
    std::map<std::string, std::string> place;  // PLACEFP20 code -> name
    std::map<std::string, std::string> zip;    // ZIP code -> name
};

// ------------------------------------------------------- feature classes

struct feature_class {
    const char *mtfcc;   // TIGER/Line MTFCC; "" = any of the letter
    const char *cfcc;
    int layer;
    const char *name;    // CFCC_NAME of FEATURES.DBF
};

// MTFCC -> CFCC and layer.  Roads: S1100 limited-access primary, S1200
// other primary and secondary roads, S1400 local roads (named ones on the
// county-road layer), S1500 trails, S16xx ramps and service drives, S17xx
// walkways, alleys and private roads.  R1011 railroads.  Water: P0002
// perennial shoreline is H01, P0003 intermittent shoreline H02, streams by
// their PERSIST flag.  P0001 and the other non-visible edges are
// boundaries.  A line whose one face lies outside the county is put on the
// county-boundary layer whatever its class.
const feature_class class_table[] = {
    {"S1100", "A11", 1, "PRIMARY ROAD, LIMITED ACCESS"},
    {"S1200", "A21", 1, "PRIMARY ROAD WITHOUT LIMITED ACCESS"},
    {"S1200S", "A31", 2, "SECONDARY AND CONNECTING ROAD"},
    {"S1400", "A41", 3, "LOCAL, NEIGHBORHOOD OR RURAL ROAD"},
    {"S1400U", "A41", 4, "LOCAL, NEIGHBORHOOD OR RURAL ROAD"},
    {"S1500", "A51", 4, "VEHICULAR TRAIL"},
    {"S1630", "A63", 4, "ACCESS RAMP"},
    {"S1640", "A64", 4, "SERVICE DRIVE"},
    {"S1710", "A71", 4, "WALKWAY OR PEDESTRIAN TRAIL"},
    {"S1720", "A72", 4, "STAIRWAY"},
    {"S1730", "A73", 4, "ALLEY"},
    {"S1740", "A74", 4, "PRIVATE ROAD OR DRIVE"},
    {"S1750", "A70", 4, "OTHER THOROUGHFARE"},
    {"S1780", "A74", 4, "PRIVATE ROAD OR DRIVE"},
    {"S", "A40", 4, "LOCAL ROAD, UNCLASSIFIED"},
    {"R1011", "B11", 5, "RAILROAD MAIN LINE"},
    {"R", "B10", 5, "RAILROAD"},
    {"P0002", "H01", 8, "SHORELINE OF PERENNIAL WATER"},
    {"P0003", "H02", 9, "SHORELINE OF INTERMITTENT WATER"},
    {"H3010P", "H11", 9, "PERENNIAL STREAM"},
    {"H3010I", "H12", 9, "INTERMITTENT STREAM"},
    {"H3020", "H21", 9, "CANAL OR DITCH"},
    {"H", "H10", 9, "STREAM, UNCLASSIFIED"},
    {"P0001", "F10", 7, "NON-VISIBLE LEGAL OR STATISTICAL BOUNDARY"},
    {"P0004", "F70", 7, "OTHER NON-VISIBLE BOUNDING EDGE"},
    {"L4140", "F80", 7, "PROPERTY LINE"},
    {"P", "F00", 7, "NON-VISIBLE BOUNDARY"},
    {"L4010", "C10", 6, "PIPELINE"},
    {"L4020", "C20", 6, "POWER TRANSMISSION LINE"},
    {"", "X00", 6, "UNCLASSIFIED FEATURE"},
};

// The class of an edge.  The variant letter after the MTFCC picks between
// the rows of one code: S for a state route, U for an unnamed local road,
// P or I for a stream's persistence.
const feature_class &classify(const std::string &mtfcc, const std::string &name,
                              const std::string &persist) {
    std::string key = mtfcc;
    if (mtfcc == "S1200" && name.rfind("STATE RTE", 0) == 0) key += "S";
    if (mtfcc == "S1400" && name.empty()) key += "U";
    if (mtfcc == "H3010") key += persist.empty() ? "" : persist.substr(0, 1);
    for (const feature_class &c : class_table)
        if (key == c.mtfcc) return c;
    for (const feature_class &c : class_table)
        if (c.mtfcc[0] != 0 && c.mtfcc[1] == 0 && !mtfcc.empty() && mtfcc[0] == c.mtfcc[0])
            return c;
    return class_table[sizeof class_table / sizeof class_table[0] - 1];
}

// ------------------------------------------------------- reading TIGER

std::string dbf_text(DBFHandle d, int record, int field) {
    if (field < 0 || DBFIsAttributeNULL(d, record, field)) return "";
    const char *s = DBFReadStringAttribute(d, record, field);
    return s ? t4trim(s) : std::string();
}

// The shapefile set of INDIR whose name ends in 'suffix' (without ".shp");
// "" when there is none and it is not 'needed'.
std::string find_file(const std::string &dir, const char *suffix, bool needed = true) {
    pc_find f;
    const std::string pattern = dir + "/*" + suffix;
    if (pc_findfirst(pattern.c_str(), &f) != 0) {
        if (!needed) return "";
        fail("no *" + std::string(suffix) + " in " + dir);
    }
    std::string name = f.name;
    pc_findclose(&f);
    const size_t cut = name.size() - 4;   // without ".shp" or ".dbf"
    return dir + "/" + name.substr(0, cut);
}

// Records of a .dbf by its header, after checking that the file holds them
// all: shapelib reads a record past a cut-short end as blanks.
int dbf_records(const std::string &path) {
    const int h = pc_open(path.c_str(), PC_READ);
    if (h < 0) fail("cannot read " + path);
    uint8_t head[12] = {};
    const int32_t got = pc_read(h, head, sizeof head);
    const int64_t length = pc_length(h);
    (void)pc_close(h);
    if (got != static_cast<int32_t>(sizeof head)) fail(path + " is cut short");
    const int64_t count = static_cast<uint32_t>(D3GET32(head + 4)), header = D3GET16(head + 8),
                  record = D3GET16(head + 10);
    if (header + count * record > length)
        fail(path + " is cut short: " + std::to_string(count) + " records in its header, " +
             std::to_string(record > 0 && length > header ? (length - header) / record : 0) +
             " in the file");
    return static_cast<int>(count);
}

// The places file: "area NAME", "place CODE NAME", "zip CODE NAME".
void read_places_file(const std::string &path, place_names &names) {
    pc_textfile t;
    if (pc_text_open(&t, path.c_str(), false) != 0) fail("cannot read " + path);
    std::string line;
    int number = 0;
    bool more = true;
    while (more) {
        line.clear();
        int c;
        while ((c = pc_text_getc(&t)) >= 0 && c != '\n') line += static_cast<char>(c);
        more = c >= 0;
        if (!more && line.empty()) break;
        ++number;
        const std::string where = path + " line " + std::to_string(number);
        const std::string text = t4trim(line.substr(0, line.find('#')));
        if (text.empty()) continue;
        const size_t sp = text.find(' ');
        const std::string word = text.substr(0, sp);
        const std::string rest = sp == std::string::npos ? "" : t4trim(text.substr(sp + 1));
        if (word == "area" && !rest.empty()) {
            names.area = stored_name(rest, where + ": area name");
            continue;
        }
        const size_t sp2 = rest.find(' ');
        const std::string code = rest.substr(0, sp2);
        const std::string name = sp2 == std::string::npos ? "" : t4trim(rest.substr(sp2 + 1));
        if ((word != "place" && word != "zip") || code.empty() || name.empty())
            fail(where + ": expected 'area NAME', 'place CODE NAME' or 'zip CODE NAME'");
        (word == "place" ? names.place : names.zip)[code] = stored_name(name, where + ": name");
    }
    (void)pc_text_close(&t);
}

// The TIGER place file of INDIR, when there is one: PLACEFP and NAME.
// Entries of the places file win.
void read_place_shapefile(const std::string &dir, place_names &names) {
    const std::string base = find_file(dir, "_place.dbf", false);
    if (base.empty()) return;
    const std::string path = base + ".dbf";
    const int count = dbf_records(path);
    DBFHandle d = DBFOpen(path.c_str(), "rb");
    if (!d) fail("cannot read " + path);
    const int fp = DBFGetFieldIndex(d, "PLACEFP"), nm = DBFGetFieldIndex(d, "NAME");
    if (fp < 0 || nm < 0) fail(path + " has no PLACEFP and NAME fields");
    for (int r = 0; r < count; ++r) {
        const std::string code = dbf_text(d, r, fp);
        if (!code.empty() && !names.place.count(code))
            names.place[code] = stored_name(dbf_text(d, r, nm), path + ": place name");
    }
    DBFClose(d);
}

struct face_info {
    std::string block;   // 15-character block id
    std::string place;   // PLACEFP20
};

// Chains the block outlines from the edges that separate two blocks.
void build_blocks(data_set &set, const std::vector<std::vector<point>> &edge_pts,
                  const std::vector<std::string> &left_block,
                  const std::vector<std::string> &right_block);

void read_county(const std::string &dir, const place_names &names, data_set &set) {
    const std::string edges = find_file(dir, "_edges.shp");
    const std::string faces = find_file(dir, "_faces.shp");

    // Faces: block and place of each face id.
    std::unordered_map<int64_t, face_info> face_of;
    {
        const std::string path = faces + ".dbf";
        const int count = dbf_records(path);
        DBFHandle d = DBFOpen(path.c_str(), "rb");
        if (!d) fail("cannot read " + path);
        const int tfid = DBFGetFieldIndex(d, "TFID"), st = DBFGetFieldIndex(d, "STATEFP20"),
                  co = DBFGetFieldIndex(d, "COUNTYFP20"), tr = DBFGetFieldIndex(d, "TRACTCE20"),
                  bl = DBFGetFieldIndex(d, "BLOCKCE20"), pl = DBFGetFieldIndex(d, "PLACEFP20");
        if (tfid < 0 || st < 0 || co < 0 || tr < 0 || bl < 0)
            fail(path + " holds no census blocks (TFID, STATEFP20, COUNTYFP20, TRACTCE20, "
                        "BLOCKCE20)");
        for (int r = 0; r < count; ++r) {
            face_info f;
            f.block = dbf_text(d, r, st) + dbf_text(d, r, co) + dbf_text(d, r, tr) +
                      dbf_text(d, r, bl);
            const std::string id = dbf_text(d, r, tfid);
            if (!plain_number(id, 18)) fail(path + ": face " + std::to_string(r + 1) + " has no TFID");
            if (f.block.size() != 15 || !plain_number(f.block, 15))
                fail(path + ": face " + id + " has no 15-digit block number");
            f.place = dbf_text(d, r, pl);
            face_of[t4parse_int(id)] = f;
        }
        DBFClose(d);
    }

    const int dbf_count = dbf_records(edges + ".dbf");
    SHPHandle shp = SHPOpen((edges + ".shp").c_str(), "rb");
    DBFHandle d = DBFOpen((edges + ".dbf").c_str(), "rb");
    if (!shp || !d) fail("cannot read " + edges);
    int count = 0, type = 0;
    SHPGetInfo(shp, &count, &type, nullptr, nullptr);
    if (count != dbf_count || DBFGetRecordCount(d) != dbf_count)
        fail(edges + ": " + std::to_string(count) + " shapes but " + std::to_string(dbf_count) +
             " records in the .dbf");
    auto field = [&](const char *n) { return DBFGetFieldIndex(d, n); };
    const int f_st = field("STATEFP"), f_co = field("COUNTYFP"), f_tlid = field("TLID"),
              f_tfl = field("TFIDL"), f_tfr = field("TFIDR"), f_mt = field("MTFCC"),
              f_name = field("FULLNAME"), f_lf = field("LFROMADD"), f_lt = field("LTOADD"),
              f_rf = field("RFROMADD"), f_rt = field("RTOADD"), f_zl = field("ZIPL"),
              f_zr = field("ZIPR"), f_pe = field("PERSIST");
    if (f_tlid < 0) fail(edges + ".dbf has no TLID field");
    std::vector<std::vector<point>> edge_pts;
    std::vector<std::string> left_block, right_block;
    std::set<int64_t> tlids;
    for (int r = 0; r < count; ++r) {
        SHPObject *o = SHPReadObject(shp, r);
        if (!o) fail("cannot read shape " + std::to_string(r + 1) + " of " + edges + ".shp");
        if (o->nSHPType == SHPT_NULL || o->nVertices == 0) {   // legal, and nothing to draw
            SHPDestroyObject(o);
            ++set.null_shapes;
            continue;
        }
        const std::string tlid_text = dbf_text(d, r, f_tlid);
        if (!plain_number(tlid_text, 10) || t4parse_int(tlid_text) == 0)
            fail(edges + ".dbf record " + std::to_string(r + 1) + ": TLID '" + tlid_text +
                 "' is not a number of 1 to 10 digits");
        map_line l;
        l.tlid = t4parse_int(tlid_text);
        if (!tlids.insert(l.tlid).second) fail(edges + ".dbf: TLID " + tlid_text + " appears twice");
        for (int v = 0; v < o->nVertices; ++v) {
            const point p{millionths(-o->padfX[v]), millionths(o->padfY[v])};
            if (l.pts.empty() || !(l.pts.back() == p)) l.pts.push_back(p);
        }
        SHPDestroyObject(o);
        if (l.pts.size() == 1) l.pts.push_back(l.pts[0]);
        l.seg_code = pad(dbf_text(d, r, f_st) + dbf_text(d, r, f_co), 5);
        l.name = stored_name(dbf_text(d, r, f_name), "line " + tlid_text + ": name").substr(0, 40);
        const std::string mtfcc = dbf_text(d, r, f_mt);
        const feature_class &c = classify(mtfcc, l.name, dbf_text(d, r, f_pe));
        l.cfcc = c.cfcc;
        l.layer = c.layer;
        const auto fl = face_of.find(t4parse_int(dbf_text(d, r, f_tfl)));
        const auto fr = face_of.find(t4parse_int(dbf_text(d, r, f_tfr)));
        if (fl == face_of.end() || fr == face_of.end()) l.layer = 0;   // the county's edge
        l.lfrom = dbf_text(d, r, f_lf);
        l.lto = dbf_text(d, r, f_lt);
        l.rfrom = dbf_text(d, r, f_rf);
        l.rto = dbf_text(d, r, f_rt);
        l.zipl = dbf_text(d, r, f_zl);
        l.zipr = dbf_text(d, r, f_zr);
        const face_info *any = fl != face_of.end() ? &fl->second
                               : fr != face_of.end() ? &fr->second : nullptr;
        if (any && !any->place.empty()) {
            const auto p = names.place.find(any->place);
            if (p != names.place.end()) l.place = p->second;
        }
        if (l.place.empty()) {
            const auto z = names.zip.find(l.zipl.empty() ? l.zipr : l.zipl);
            if (z != names.zip.end()) l.place = z->second;
        }
        edge_pts.push_back(l.pts);
        left_block.push_back(fl != face_of.end() ? fl->second.block : "");
        right_block.push_back(fr != face_of.end() ? fr->second.block : "");
        set.lines.push_back(std::move(l));
    }
    SHPClose(shp);
    DBFClose(d);
    if (set.lines.empty()) fail("no lines in " + edges + ".shp");
    build_blocks(set, edge_pts, left_block, right_block);
}

double ring_area(const std::vector<point> &r) {
    double a = 0;
    for (size_t i = 0; i < r.size(); ++i) {
        const point &p = r[i], &q = r[(i + 1) % r.size()];
        a += static_cast<double>(p.lon) * q.lat - static_cast<double>(q.lon) * p.lat;
    }
    return a / 2;
}

// Douglas-Peucker: keeps the points of r[a..b] farther than tol from the chord.
void thin(const std::vector<point> &r, size_t a, size_t b, double tol, std::vector<char> &keep) {
    if (b <= a + 1) return;
    const double ax = r[a].lon, ay = r[a].lat, bx = r[b].lon, by = r[b].lat;
    const double dx = bx - ax, dy = by - ay, len = std::sqrt(dx * dx + dy * dy);
    double best = -1;
    size_t at = a;
    for (size_t i = a + 1; i < b; ++i) {
        const double px = r[i].lon - ax, py = r[i].lat - ay;
        const double d = len > 0 ? std::fabs(px * dy - py * dx) / len : std::sqrt(px * px + py * py);
        if (d > best) best = d, at = i;
    }
    if (best > tol) {
        keep[at] = 1;
        thin(r, a, at, tol, keep);
        thin(r, at, b, tol, keep);
    }
}

std::vector<point> simplify(const std::vector<point> &ring, size_t limit) {
    if (ring.size() <= limit) return ring;
    std::vector<point> closed = ring;
    closed.push_back(ring[0]);
    // A closed ring has no chord: thin its two halves, each against its own.
    for (double tol = 2.0;; tol *= 1.5) {
        std::vector<char> keep(closed.size(), 0);
        keep[0] = keep[closed.size() - 1] = 1;
        const size_t half = closed.size() / 2;
        keep[half] = 1;
        thin(closed, 0, half, tol, keep);
        thin(closed, half, closed.size() - 1, tol, keep);
        std::vector<point> out;
        for (size_t i = 0; i + 1 < closed.size(); ++i)
            if (keep[i]) out.push_back(closed[i]);
        if (out.size() <= limit) return out;
    }
}

void build_blocks(data_set &set, const std::vector<std::vector<point>> &edge_pts,
                  const std::vector<std::string> &left_block,
                  const std::vector<std::string> &right_block) {
    // Directed boundary pieces per block: with the block on the left the
    // edge is walked forward, on the right backward.
    std::map<std::string, std::vector<std::vector<point>>> pieces;
    std::map<std::string, std::set<std::string>> neighbours;
    for (size_t e = 0; e < edge_pts.size(); ++e) {
        const std::string &lb = left_block[e], &rb = right_block[e];
        if (lb == rb) continue;
        if (!lb.empty()) pieces[lb].push_back(edge_pts[e]);
        if (!rb.empty()) {
            std::vector<point> rev(edge_pts[e].rbegin(), edge_pts[e].rend());
            pieces[rb].push_back(rev);
        }
        if (!lb.empty() && !rb.empty()) {
            neighbours[lb].insert(rb);
            neighbours[rb].insert(lb);
        }
    }
    std::map<std::string, int> colour;
    static const int palette[] = {2, 3, 5, 6, 8, 4, 7};
    for (auto &[id, list] : pieces) {
        std::multimap<point, size_t> from;
        for (size_t i = 0; i < list.size(); ++i) from.emplace(list[i].front(), i);
        std::vector<char> used(list.size(), 0);
        std::vector<point> best;
        double best_area = -1;
        for (size_t s = 0; s < list.size(); ++s) {
            if (used[s]) continue;
            std::vector<point> ring;
            size_t cur = s;
            while (true) {
                used[cur] = 1;
                for (size_t k = 0; k + 1 < list[cur].size(); ++k) ring.push_back(list[cur][k]);
                const point end = list[cur].back();
                if (end == list[s].front()) break;
                size_t next = list.size();
                auto range = from.equal_range(end);
                for (auto it = range.first; it != range.second; ++it)
                    if (!used[it->second]) { next = it->second; break; }
                if (next == list.size()) break;   // an open chain: kept as it is
                cur = next;
            }
            const double a = std::fabs(ring_area(ring));
            if (ring.size() >= 3 && a > best_area) best_area = a, best = ring;
        }
        census_block b;
        b.id = pad(id, 15);
        b.ring = simplify(best, 999);
        std::set<int> taken;
        for (const std::string &n : neighbours[id])
            if (colour.count(n)) taken.insert(colour[n]);
        b.color = palette[std::hash<std::string>{}(id) % 7];
        for (int c : palette)
            if (!taken.count(c)) { b.color = c; break; }
        colour[id] = b.color;
        set.blocks.push_back(std::move(b));
    }
}

// ---------------------------------------------------------- writing

struct extent {
    int32_t south = 0, north = 0, east = 0, west = 0;   // west > east
    int first_band = 'A', last_band = 'A';
    int32_t band_width = 1;
    int band_of(int32_t lon) const {
        int64_t b = first_band + (static_cast<int64_t>(lon) - east) / band_width;
        if (b > last_band) b = last_band;
        if (b < first_band) b = first_band;
        return static_cast<int>(b);
    }
};

extent make_extent(const data_set &set) {
    extent x;
    x.south = x.east = INT32_MAX;
    x.north = x.west = INT32_MIN;
    int32_t widest = 1;
    auto take = [&](const point &p) {
        x.south = std::min(x.south, p.lat);
        x.north = std::max(x.north, p.lat);
        x.east = std::min(x.east, p.lon);
        x.west = std::max(x.west, p.lon);
    };
    for (const map_line &l : set.lines) {
        int32_t lo = INT32_MAX, hi = INT32_MIN;
        for (const point &p : l.pts) take(p), lo = std::min(lo, p.lon), hi = std::max(hi, p.lon);
        widest = std::max(widest, hi - lo);
    }
    for (const census_block &b : set.blocks)
        for (const point &p : b.ring) take(p);
    int64_t span = static_cast<int64_t>(x.west) - x.east;
    int64_t bands = span / widest;
    if (bands < 1) bands = 1;
    if (bands > set.max_bands) bands = set.max_bands;
    // Band bytes stay below 128, where the plot pass would read them once
    // as signed and once as unsigned bytes.
    if (bands > 127 - x.first_band + 1) bands = 127 - x.first_band + 1;
    // The plot pass numbers the view's east edge from the east and its west
    // edge from the west; the two agree only while the bands together are
    // wider than the extent.  An extent of exactly bands x width would let
    // a view whose west edge lies on a band boundary miss the band beyond,
    // so the west edge moves out by one millionth.
    if (bands > 1 && span % bands == 0) ++x.west, ++span;
    x.last_band = x.first_band + static_cast<int>(bands) - 1;
    x.band_width = static_cast<int32_t>((span + bands - 1) / bands);
    if (x.band_width < 1) x.band_width = 1;
    return x;
}

std::string lat8(int32_t v) { return t4num(v, 8, true); }
std::string lon9(int32_t v) { return t4num(v, 9, true); }

struct street {
    std::string seg_code, name, place, id;
    std::vector<size_t> lines;   // indexes into the sorted lines
    point at{};
};

// Refuses a point the files cannot hold: longitudes are stored west of
// Greenwich and latitudes north of the equator, without a sign, in 9 and 8
// digits of millionths.
void check_point(const point &p, const std::string &what) {
    if (p.lon < 0) fail(what + ": eastern longitude " + std::to_string(-p.lon / 1e6) +
                        " (the map holds western longitudes only)");
    if (p.lat < 0) fail(what + ": southern latitude " + std::to_string(-p.lat / 1e6) +
                        " (the map holds northern latitudes only)");
    if (p.lon > 180000000) fail(what + ": longitude beyond 180 degrees");
    if (p.lat > 90000000) fail(what + ": latitude beyond 90 degrees");
}

void check_set(const data_set &in) {
    if (in.lines.empty()) fail("no lines");
    for (const map_line &l : in.lines)
        for (const point &p : l.pts) check_point(p, "line " + std::to_string(l.tlid));
    for (const census_block &b : in.blocks)
        for (const point &p : b.ring) check_point(p, "block " + b.id);
}

// One address of a range as stored: a plain number right-aligned, other
// source text (LO01, 145-101) right-aligned as it is.  False when it does
// not fit the 9 characters.
bool stored_address(const std::string &s, std::string &out) {
    if (s.empty()) out = std::string(9, ' ');
    else if (plain_number(s, 9)) out = t4num(t4parse_int(s), 9, false);
    else if (s.size() <= 9) out = std::string(9 - s.size(), ' ') + s;
    else return false;
    return true;
}

// The two ends of one side's range; both blank when either does not fit,
// so that side is left out rather than stored as another range.
bool stored_range(const std::string &from, const std::string &to, std::string &f, std::string &t) {
    if (stored_address(from, f) && stored_address(to, t)) return true;
    f = t = std::string(9, ' ');
    return false;
}

void write_set(const data_set &in, const std::string &dir, bool layer_defaults) {
    const std::string out = dir + "/";
    check_set(in);
    const extent x = make_extent(in);

    // Sort the lines by layer, band, southernmost latitude (then TLID).
    struct sorted {
        const map_line *l;
        int band;
        int32_t south, north;
    };
    std::vector<sorted> lines;
    for (const map_line &l : in.lines) {
        sorted s{&l, 0, INT32_MAX, INT32_MIN};
        int32_t west = INT32_MIN;
        for (const point &p : l.pts)
            s.south = std::min(s.south, p.lat), s.north = std::max(s.north, p.lat),
            west = std::max(west, p.lon);
        s.band = x.band_of(west);
        lines.push_back(s);
    }
    std::stable_sort(lines.begin(), lines.end(), [](const sorted &a, const sorted &b) {
        if (a.l->layer != b.l->layer) return a.l->layer < b.l->layer;
        if (a.band != b.band) return a.band < b.band;
        if (a.south != b.south) return a.south < b.south;
        return a.l->tlid < b.l->tlid;
    });

    // TIGER2.DBF: the shape points, ten to a record.
    static const r4field_spec t2_head[] = {{"RT_VERSION", 'C', 5, 0}, {"TLID", 'C', 10, 0},
                                           {"RTSQ", 'C', 3, 0}};
    std::vector<r4field_spec> t2_fields(t2_head, t2_head + 3);
    static std::vector<std::string> t2_names;
    t2_names.clear();
    for (int k = 1; k <= 10; ++k) {
        t2_names.push_back("LONG" + std::to_string(k));
        t2_names.push_back("LAT" + std::to_string(k));
    }
    for (int k = 0; k < 10; ++k) {
        t2_fields.push_back({t2_names[2 * k].c_str(), 'C', 9, 0});
        t2_fields.push_back({t2_names[2 * k + 1].c_str(), 'C', 8, 0});
    }
    std::vector<int32_t> tiger2_no(lines.size(), 0);
    {
        table_writer w;
        w.open(out + "TIGER2.DBF", t2_fields.data(), static_cast<int>(t2_fields.size()));
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::vector<point> &p = lines[i].l->pts;
            if (p.size() <= 2) continue;
            tiger2_no[i] = w.count + 1;
            int seq = 1;
            for (size_t k = 1; k + 1 < p.size(); k += 10, ++seq) {
                std::vector<std::string> v = {"22020", t4num(lines[i].l->tlid, 10, false),
                                              t4num(seq, 3, true)};
                for (size_t j = k; j < k + 10; ++j) {
                    if (j + 1 < p.size()) {
                        v.push_back(lon9(p[j].lon));
                        v.push_back(lat8(p[j].lat));
                    } else {
                        v.push_back("000000000");
                        v.push_back("00000000");
                    }
                }
                w.add(v);
            }
        }
        w.close();
    }

    // TIGER1.DBF and TIGER1X.DBF, one record each per line, in key order.
    static const r4field_spec t1_fields[] = {
        {"TLID", 'C', 10, 0},      {"SEG_CODE", 'C', 5, 0},   {"FEAT_NAME", 'C', 40, 0},
        {"CFCC", 'C', 3, 0},       {"LAYER", 'C', 2, 0},      {"BAND", 'C', 1, 0},
        {"SORT_LAT", 'C', 8, 0},   {"MAXLAT_KEY", 'C', 9, 0}, {"FRLONG", 'C', 9, 0},
        {"FRLAT", 'C', 8, 0},      {"TOLONG", 'C', 9, 0},     {"TOLAT", 'C', 8, 0},
        {"TIGER1X_NO", 'C', 8, 0}, {"TIGER2_NO", 'C', 8, 0}};
    static const r4field_spec tx_fields[] = {
        {"FILE_CODE", 'C', 6, 0}, {"FRADDL", 'C', 9, 0}, {"FRADDL_F", 'C', 2, 0},
        {"TOADDL", 'C', 9, 0},    {"TOADDL_F", 'C', 2, 0}, {"FRADDR", 'C', 9, 0},
        {"FRADDR_F", 'C', 2, 0},  {"TOADDR", 'C', 9, 0}, {"TOADDR_F", 'C', 2, 0},
        {"ZIPL", 'C', 5, 0},      {"ZIPR", 'C', 5, 0},   {"TLID", 'C', 10, 0}};
    struct ranges {
        std::string lf, lt, rf, rt;
        bool left = false, right = false;   // the side has a range that fits
    };
    std::vector<ranges> range_of(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        const map_line &l = *lines[i].l;
        ranges &r = range_of[i];
        r.left = stored_range(l.lfrom, l.lto, r.lf, r.lt) && !l.lfrom.empty();
        r.right = stored_range(l.rfrom, l.rto, r.rf, r.rt) && !l.rfrom.empty();
    }
    {
        table_writer t1, tx;
        t1.open(out + "TIGER1.DBF", t1_fields, 14);
        const database_number db1 = selected_database;
        tx.open(out + "TIGER1X.DBF", tx_fields, 12);
        const database_number dbx = selected_database;
        for (size_t i = 0; i < lines.size(); ++i) {
            const map_line &l = *lines[i].l;
            const std::string band(1, static_cast<char>(lines[i].band));
            d4choose(dbx);
            const ranges &r = range_of[i];
            tx.add({"1X2020", r.lf, "", r.lt, "", r.rf, "", r.rt, "", l.zipl, l.zipr,
                    t4num(l.tlid, 10, false)});
            d4choose(db1);
            t1.add({t4num(l.tlid, 10, false), l.seg_code, l.name, l.cfcc, t4num(l.layer, 2, true),
                    band, lat8(lines[i].south), band + lat8(lines[i].north),
                    lon9(l.pts.front().lon), lat8(l.pts.front().lat), lon9(l.pts.back().lon),
                    lat8(l.pts.back().lat), t4num(tx.count, 8, true),
                    tiger2_no[i] ? t4num(tiger2_no[i], 8, true) : std::string(8, ' ')});
        }
        d4choose(db1);
        t1.close();
        d4choose(dbx);
        tx.close();
    }
    build_index(out + "TIGER1.DBF", out + "TIGER1.NDX", "LAYER+BAND+SORT_LAT", 11);
    build_index(out + "TIGER1.DBF", out + "FEANME1.NDX", "SUBSTR(FEAT_NAME,1,36)", 36);

    // TGRPARMS.DBF: the extent, the bands and the area's name.
    {
        static const r4field_spec f[] = {
            {"SOUTH_SIGN", 'C', 1, 0}, {"SOUTH_LAT", 'C', 8, 0}, {"EAST_SIGN", 'C', 1, 0},
            {"EAST_LONG", 'C', 9, 0},  {"NORTH_SIGN", 'C', 1, 0}, {"NORTH_LAT", 'C', 8, 0},
            {"WEST_SIGN", 'C', 1, 0},  {"WEST_LONG", 'C', 9, 0}, {"FIRST_BAND", 'C', 1, 0},
            {"LAST_BAND", 'C', 1, 0},  {"AREA_NAME", 'C', 30, 0}};
        table_writer w;
        w.open(out + "TGRPARMS.DBF", f, 11);
        w.add({"+", lat8(x.south), "-", lon9(x.east), "+", lat8(x.north), "-", lon9(x.west),
               std::string(1, static_cast<char>(x.first_band)),
               std::string(1, static_cast<char>(x.last_band)), in.area_name});
        w.close();
    }

    // Census blocks, largest first so that smaller blocks are drawn over
    // the ones around them.
    {
        std::vector<const census_block *> order;
        for (const census_block &b : in.blocks) order.push_back(&b);
        std::stable_sort(order.begin(), order.end(), [](const census_block *a, const census_block *b) {
            return std::fabs(ring_area(a->ring)) > std::fabs(ring_area(b->ring));
        });
        static const r4field_spec f1[] = {{"BLOCK_ID", 'C', 15, 0}, {"FIRST_PT", 'C', 8, 0},
                                          {"NUM_PTS", 'C', 3, 0},   {"FIRST_BAND", 'C', 1, 0},
                                          {"LAST_BAND", 'C', 1, 0}, {"FILL_COLOR", 'C', 2, 0}};
        static const r4field_spec f2[] = {{"LONG", 'C', 9, 0}, {"LAT", 'C', 8, 0}};
        table_writer b1, b2;
        b1.open(out + "TGRBLK1.DBF", f1, 6);
        const database_number d1 = selected_database;
        b2.open(out + "TGRBLK2.DBF", f2, 2);
        const database_number d2 = selected_database;
        for (const census_block *b : order) {
            int32_t lo = INT32_MAX, hi = INT32_MIN;
            const int32_t first = b2.count + 1;
            d4choose(d2);
            for (const point &p : b->ring) {
                b2.add({lon9(p.lon), lat8(p.lat)});
                lo = std::min(lo, p.lon);
                hi = std::max(hi, p.lon);
            }
            d4choose(d1);
            b1.add({b->id, b->ring.empty() ? t4num(0, 8, true) : t4num(first, 8, true),
                    t4num(static_cast<int64_t>(b->ring.size()), 3, true),
                    std::string(1, static_cast<char>(x.band_of(b->ring.empty() ? x.east : lo))),
                    std::string(1, static_cast<char>(x.band_of(b->ring.empty() ? x.east : hi))),
                    t4num(b->color, 2, true)});
        }
        d4choose(d1);
        b1.close();
        d4choose(d2);
        b2.close();
    }

    // FEATURES.DBF: one record per feature class code.
    {
        static const r4field_spec f[] = {{"CFCC", 'C', 3, 0}, {"CFCC_NAME", 'C', 45, 0}};
        table_writer w;
        w.open(out + "FEATURES.DBF", f, 2);
        std::set<std::string> seen;
        for (const feature_class &c : class_table)
            if (seen.insert(c.cfcc).second) w.add({c.cfcc, c.name});
        w.close();
        build_index(out + "FEATURES.DBF", out + "FEATURES.NDX", "CFCC", 3);
    }

    // Streets: one per SEG_CODE and name of the named roads.
    std::map<std::pair<std::string, std::string>, street> streets;
    for (size_t i = 0; i < lines.size(); ++i) {
        const map_line &l = *lines[i].l;
        if (l.cfcc[0] != 'A' || l.name.empty()) continue;
        street &s = streets[{l.seg_code, l.name}];
        s.seg_code = l.seg_code;
        s.name = l.name;
        s.lines.push_back(i);
        if (s.place.empty()) s.place = l.place;
    }
    int sequence = 0;
    for (auto &[key, s] : streets) {
        s.id = s.seg_code + t4num(++sequence, 8, true);
        // The street's position: its end point nearest the middle of them all.
        double sx = 0, sy = 0, n = 0;
        for (size_t i : s.lines)
            for (const point *p : {&lines[i].l->pts.front(), &lines[i].l->pts.back()})
                sx += p->lon, sy += p->lat, ++n;
        sx /= n, sy /= n;
        double best = -1;
        for (size_t i : s.lines)
            for (const point *p : {&lines[i].l->pts.front(), &lines[i].l->pts.back()}) {
                const double d = (p->lon - sx) * (p->lon - sx) + (p->lat - sy) * (p->lat - sy);
                if (best < 0 || d < best) best = d, s.at = *p;
            }
        if (s.place.empty()) s.place = t4upper(t4trim(in.area_name.substr(0, in.area_name.find(','))));
    }
    {
        static const r4field_spec f[] = {{"STREET", 'C', 50, 0},    {"PLACE_NAME", 'C', 20, 0},
                                         {"STREET_ID", 'C', 13, 0}, {"LONG", 'C', 9, 0},
                                         {"LAT", 'C', 8, 0},        {"SEG_CODE", 'C', 5, 0}};
        table_writer w;
        w.open(out + "TGSTREET.DBF", f, 6);
        for (const auto &[key, s] : streets)
            w.add({s.name, s.place, s.id, lon9(s.at.lon), lat8(s.at.lat), s.seg_code});
        w.close();
        build_index(out + "TGSTREET.DBF", out + "TGSTREET.NDX", "SEG_CODE+STREET", 55);
    }

    // Intersections: end points shared by lines of two different streets.
    {
        std::map<point, std::set<std::string>> at;   // street ids at each end point
        std::map<std::string, const street *> by_id;
        for (const auto &[key, s] : streets) {
            by_id[s.id] = &s;
            for (size_t i : s.lines) {
                at[lines[i].l->pts.front()].insert(s.id);
                at[lines[i].l->pts.back()].insert(s.id);
            }
        }
        static const r4field_spec f[] = {{"CROSS_ST", 'C', 50, 0}, {"STREET", 'C', 50, 0},
                                         {"STREET_ID", 'C', 13, 0}, {"LONG", 'C', 9, 0},
                                         {"LAT", 'C', 8, 0}};
        table_writer w;
        w.open(out + "TGRISECT.DBF", f, 5);
        for (const auto &[p, set] : at) {
            if (set.size() < 2) continue;
            for (const std::string &a : set)
                for (const std::string &b : set)
                    if (a != b)
                        w.add({by_id[b]->name, by_id[a]->name, a, lon9(p.lon), lat8(p.lat)});
        }
        w.close();
        build_index(out + "TGRISECT.DBF", out + "TGRISECT.NDX", "STREET_ID+CROSS_ST", 63);
    }

    // Address ranges: one record per side of a street line with addresses.
    {
        static const r4field_spec f[] = {{"FROM_ADDR", 'C', 9, 0}, {"TO_ADDR", 'C', 9, 0},
                                         {"SIDE", 'C', 1, 0},      {"ZIP", 'C', 5, 0},
                                         {"STREET", 'C', 50, 0},   {"STREET_ID", 'C', 13, 0},
                                         {"LONG", 'C', 9, 0},      {"LAT", 'C', 8, 0}};
        table_writer w;
        w.open(out + "TGRADDR.DBF", f, 8);
        for (const auto &[key, s] : streets)
            for (size_t i : s.lines) {
                const map_line &l = *lines[i].l;
                const point &mid = l.pts[l.pts.size() / 2];
                const ranges &r = range_of[i];
                if (r.left)
                    w.add({r.lf, r.lt, "L", l.zipl, s.name, s.id, lon9(mid.lon), lat8(mid.lat)});
                if (r.right)
                    w.add({r.rf, r.rt, "R", l.zipr, s.name, s.id, lon9(mid.lon), lat8(mid.lat)});
            }
        w.close();
        build_index(out + "TGRADDR.DBF", out + "TGRADDR.NDX", "STREET_ID+FROM_ADDR", 22);
    }

    // LAYERSEL.DBF: the layer thresholds in miles, or empty for the
    // program's own defaults.
    {
        static const r4field_spec f[] = {{"MILES", 'C', 3, 0}};
        static const char *const miles[10] = {"999", " 40", " 40", " 20", " 10",
                                              " 20", " 10", " 20", " 40", " 20"};
        table_writer w;
        w.open(out + "LAYERSEL.DBF", f, 1);
        if (!layer_defaults)
            for (const char *m : miles) w.add({m});
        w.close();
    }

    int per_layer[10] = {};
    for (const sorted &s : lines) ++per_layer[s.l->layer];
    std::string summary = std::to_string(lines.size()) + " lines (per layer";
    for (int n : per_layer) summary += " " + std::to_string(n);
    summary += "), bands " + std::to_string(x.first_band) + ".." + std::to_string(x.last_band) +
               " of " + std::to_string(x.band_width) + ", " + std::to_string(in.blocks.size()) +
               " blocks, " + std::to_string(streets.size()) + " streets";
    if (in.null_shapes) summary += ", " + std::to_string(in.null_shapes) + " null shapes skipped";
    summary += "\n";
    t4say(summary);
}

// ---------------------------------------------------------- synthetic area

// A small area of about 0.2 by 0.1 degrees with the cases the map's edge
// lists need: more than 55 lines in one layer and band, lines reaching into
// a view from the south, names sharing their first 15 characters, every
// layer, curved lines over several shape records, blocks across bands.
void make_synthetic(data_set &set) {
    set.area_name = "SYNTHETIC TEST AREA";
    set.max_bands = 4;
    const int32_t east = 80000000, south = 37000000;
    int64_t tlid = 1000;
    auto line = [&](int layer, const char *cfcc, const std::string &name, std::vector<point> pts) {
        map_line l;
        l.tlid = tlid++;
        l.seg_code = "10001";
        l.name = name;
        l.cfcc = cfcc;
        l.layer = layer;
        l.pts = std::move(pts);
        if (cfcc[0] == 'A' && !name.empty()) {
            l.lfrom = "101", l.lto = "199", l.rfrom = "100", l.rto = "198";
            l.zipl = l.zipr = "99999";
        }
        set.lines.push_back(std::move(l));
    };
    // The frame: county boundary around the area, 0.2 x 0.1 degrees, in
    // pieces narrower than a band.
    const int32_t w = east + 200000, n = south + 100000;
    for (int32_t x = east; x < w; x += 40000) {
        line(0, "F10", "", {{x, south}, {x + 40000, south}});
        line(0, "F10", "", {{x + 40000, n}, {x, n}});
    }
    line(0, "F10", "", {{w, south}, {w, n}});
    line(0, "F10", "", {{east, n}, {east, south}});
    // 60 short local roads stacked in one band of layer 4.
    for (int i = 0; i < 60; ++i) {
        const int32_t lat = south + 10000 + i * 1000;
        line(4, "A41", "LOCAL ROAD " + std::to_string(i + 1), {{east + 2000, lat}, {east + 4000, lat + 500}});
    }
    // Long north-south roads that start south of the middle.
    line(3, "A41", "LONG NORTH ROAD", {{east + 30000, south + 1000}, {east + 30000, n - 1000}});
    line(3, "A41", "LONG NORTH ROAD EXTENSION", {{east + 32000, south + 2000}, {east + 32000, n - 2000}});
    // Names sharing their first 15 characters.
    line(2, "A31", "SHARED PREFIX NAME ONE", {{east + 60000, south + 50000}, {east + 70000, south + 50000}});
    line(2, "A31", "SHARED PREFIX NAME TWO", {{east + 70000, south + 50000}, {east + 80000, south + 60000}});
    // A curved primary road with 25 shape points (three shape records).
    std::vector<point> curve;
    for (int k = 0; k <= 26; ++k)
        curve.push_back({east + 100000 + k * 1500, south + 20000 + (k % 2) * 3000 + k * 500});
    line(1, "A21", "CURVED PRIMARY HWY", curve);
    // One line of each remaining layer.
    line(5, "B11", "", {{east + 5000, south + 90000}, {east + 45000, south + 90000}});
    line(6, "C20", "", {{east + 150000, south + 10000}, {east + 160000, south + 80000}});
    line(7, "F10", "", {{east + 120000, south + 5000}, {east + 120000, south + 95000}});
    line(8, "H01", "", {{east + 40000, south + 70000}, {east + 45000, south + 75000}, {east + 50000, south + 70000}});
    line(9, "H11", "SYNTHETIC CRK", {{east + 140000, south + 30000}, {east + 145000, south + 40000}});
    // Blocks: one inside a band, one across all bands.
    census_block a;
    a.id = "100010000001000";
    a.ring = {{east + 1000, south + 1000}, {east + 20000, south + 1000}, {east + 20000, south + 20000}};
    a.color = 3;
    census_block b;
    b.id = "100010000001001";
    b.ring = {{east + 1000, south + 80000}, {w - 1000, south + 80000}, {w - 1000, n - 1000}, {east + 1000, n - 1000}};
    b.color = 5;
    set.blocks = {a, b};
}

// The county repeated over an n x n grid: each copy moved by the county's
// own width and height, with TLIDs renumbered and a SEG_CODE of its own.
void make_large(data_set &set, int n) {
    data_set one = set;
    set.lines.clear();
    set.blocks.clear();
    set.max_bands = 16 * n;
    int32_t e = INT32_MAX, wl = INT32_MIN, s = INT32_MAX, nl = INT32_MIN;
    for (const map_line &l : one.lines)
        for (const point &p : l.pts)
            e = std::min(e, p.lon), wl = std::max(wl, p.lon), s = std::min(s, p.lat), nl = std::max(nl, p.lat);
    // The copies take county codes of their own, counting up by two from
    // the county's own: the last must stay below 900, since a first "9"
    // would read as the map's mark for a view of mixed codes.
    const std::string own = one.lines.front().seg_code;
    const std::string state = own.substr(0, 2);
    const int64_t county = plain_number(t4trim(own.substr(2)), 3) ? t4parse_int(own.substr(2)) : -1;
    if (county < 0) fail("the county has no numeric county code");
    if (county + 2 * (int64_t(n) * n - 1) > 899) fail("too many copies for the county codes");
    int64_t tlid = 1;
    for (int gx = 0; gx < n; ++gx)
        for (int gy = 0; gy < n; ++gy) {
            const int32_t dx = gx * (wl - e + 1000), dy = gy * (nl - s + 1000);
            const std::string code = state + t4num(county + 2 * (gx * n + gy), 3, true);
            for (map_line l : one.lines) {
                for (point &p : l.pts) p.lon += dx, p.lat += dy;
                l.tlid = tlid++;
                l.seg_code = code;
                set.lines.push_back(std::move(l));
            }
            for (census_block b : one.blocks) {
                for (point &p : b.ring) p.lon += dx, p.lat += dy;
                b.id = code + b.id.substr(5);
                set.blocks.push_back(std::move(b));
            }
        }
    set.area_name = "REPEATED " + t4trim(one.area_name);
}

}  // namespace

namespace {
const char usage[] =
    "usage: tigerconv county [-places FILE] INDIR OUTDIR [AREA NAME]\n"
    "       tigerconv synth OUTDIR\n"
    "       tigerconv large [-places FILE] INDIR OUTDIR [N]\n";

[[noreturn]] void usage_exit() {
    t4say(usage);
    pc_exit(1);
}

// Refuses an output folder that is missing or cannot be written before
// anything is made, so the library never meets it.
void check_output_folder(const std::string &dir) {
    if (!pc_exists(dir.c_str()) || !pc_exists((dir + "/.").c_str()))
        fail("no folder " + dir);
    const std::string probe = dir + "/TIGERCNV.$$$";
    const int h = pc_create_new(probe.c_str());
    if (h < 0) fail("cannot write in " + dir);
    (void)pc_close(h);
    (void)pc_delete(probe.c_str());
}

// The place names of a county: the places file, then the TIGER place file.
place_names county_names(const std::string &dir, const std::string &places_file) {
    place_names names;
    const std::string beside = dir + "/places.txt";
    if (!places_file.empty()) read_places_file(places_file, names);
    else if (pc_exists(beside.c_str())) read_places_file(beside, names);
    read_place_shapefile(dir, names);
    return names;
}

// The area name when neither the command line nor the data gives one.
std::string area_of(const data_set &set, const place_names &names) {
    if (!names.area.empty()) return names.area;
    const std::string code = set.lines.front().seg_code;
    return "STATE " + code.substr(0, 2) + " COUNTY " + code.substr(2);
}
}  // namespace

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) usage_exit();
    const std::string mode = args[0];
    args.erase(args.begin());
    std::string places_file;
    if (mode != "synth" && !args.empty() && args[0] == "-places") {
        if (args.size() < 2) usage_exit();
        places_file = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    const bool county = mode == "county" && (args.size() == 2 || args.size() == 3);
    const bool synth = mode == "synth" && args.size() == 1;
    const bool large = mode == "large" && (args.size() == 2 || args.size() == 3);
    if (!county && !synth && !large) usage_exit();
    int copies = 2;
    if (large && args.size() == 3) {
        if (!plain_number(args[2], 3) || t4parse_int(args[2]) < 1) {
            t4say("tigerconv: N must be a whole number from 1 to 999, not '" + args[2] + "'\n");
            pc_exit(1);
        }
        copies = static_cast<int>(t4parse_int(args[2]));
    }
    if (d4startup() < 0) fail("cannot set up the library");
    data_set set;
    if (synth) {
        check_output_folder(args[0]);
        make_synthetic(set);
        write_set(set, args[0], true);
    } else {
        check_output_folder(args[1]);
        const place_names names = county_names(args[0], places_file);
        if (county && args.size() == 3) set.area_name = stored_name(args[2], "area name");
        read_county(args[0], names, set);
        if (set.area_name.empty()) set.area_name = area_of(set, names);
        if (large) make_large(set, copies);
        write_set(set, args[1], false);
    }
    if (d4closefiles() < 0) fail("cannot close the files");
    return 0;
}
