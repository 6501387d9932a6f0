// mapsuite: writes the suite's files that the map program's start-up and
// commands open, for an area whose map data set is already in OUTDIR.
//
//   mapsuite OUTDIR SUITEDIR
//
// SUITEDIR holds the synonym sample (CHMNAME1.DBF and CH1_I1.NDX), which is
// copied, and whose chemical ids the inventories use.  Made in OUTDIR:
// PARAMS.DBF (no request pending), OBJECTS.DBF, OVERLAYS.DBF with
// OVERLAYS.NDX, OVERLAY2.DBF with OVERLAY2.NDX, FACILITY.DBF with MAP__ID,
// FAC_I1.NDX and FAC_I2.NDX, INVENLOC.DBF with INL_I1.NDX, CODE.DBF with
// COD_I1.NDX, empty SITEPLAN.DBF with SIT_I1.NDX and STLOCTMP.DBF with
// STLOCTMP.NDX, PRINTERS.DBF with PRT_I1.NDX, PRT_SEL.DBF, PRINTER.DAT,
// KEYCLEAR.MEM and ICONS.PIC (the site plan's icons, drawn on the graphics
// screen and taken with getimage: run under PCL_SCREEN=script so that no
// window opens).  The facilities and their names are invented; they stand
// on the area's own streets, taken from TGSTREET.DBF.  Exit status 0, or 1
// with a message on standard error.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "datafile/d4base.h"
#include "datafile/d4file.h"
#include "datafile/d4record.h"
#include "datafile/f4field.h"
#include "datafile/i4index.h"
#include "datafile/r4request.h"
#include "platform/pcfile.h"
#include "platform/pcgraph.h"
#include "platform/pcscreen.h"
#include "tools/t4index.h"
#include "tools/t4text.h"

namespace {

[[noreturn]] void fail(const std::string &text) { t4fail("mapsuite", text); }

void build_index(const std::string &dbf, const std::string &ndx, const char *expression,
                 int key_length) {
    if (!t4build_index(dbf, ndx, expression, key_length)) fail("cannot build " + ndx);
}

// Writes a whole data file: its fields, then one record per row of texts.
void write_table(const std::string &path, const std::vector<r4field_spec> &fields,
                 const std::vector<std::vector<std::string>> &rows) {
    if (r4create_table(path.c_str(), fields.data(), static_cast<int>(fields.size())) < 0)
        fail("cannot create " + path);
    if (d4openfile(path.c_str()) < 0) fail("cannot open " + path);
    std::vector<field_ref> refs;
    for (const r4field_spec &f : fields) refs.push_back(f4byname(f.name));
    for (const std::vector<std::string> &row : rows) {
        std::memset(d4buffer(), ' ', static_cast<size_t>(d4reclen()));
        for (size_t i = 0; i < refs.size() && i < row.size(); ++i) (void)f4put(refs[i], row[i].c_str());
        if (d4save(0) < 0) fail("cannot append to " + path);
    }
    if (d4closefile() < 0) fail("cannot close " + path);
}

// Every record's texts of the named fields.
std::vector<std::vector<std::string>> read_table(const std::string &path,
                                                 const std::vector<const char *> &names) {
    std::vector<std::vector<std::string>> rows;
    if (d4openfile(path.c_str()) < 0) fail("cannot open " + path);
    std::vector<field_ref> refs;
    for (const char *n : names) refs.push_back(f4byname(n));
    for (int rc = d4first(); rc == 0; rc = d4step(1)) {
        std::vector<std::string> row;
        for (field_ref f : refs) row.push_back(f < 0 ? "" : f4text(f));
        rows.push_back(row);
    }
    (void)d4closefile();
    return rows;
}

void write_bytes(const std::string &path, const std::string &bytes) {
    const int h = pc_create(path.c_str());
    if (h < 0) fail("cannot create " + path);
    const int32_t n = pc_write(h, bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (pc_close(h) < 0 || n != static_cast<int32_t>(bytes.size())) fail("cannot write " + path);
}

void copy_file(const std::string &from, const std::string &to) {
    const int h = pc_open(from.c_str(), 0);
    if (h < 0) fail("cannot read " + from);
    std::string bytes;
    char buf[8192];
    for (int32_t n; (n = pc_read(h, buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<size_t>(n));
    (void)pc_close(h);
    write_bytes(to, bytes);
}

// A 10 x 10 icon from ten rows of ten characters ('#' set); the stored
// order is column by column from the left, each from the top.
std::string icon(const char *const rows[10]) {
    std::string s(100, ' ');
    for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 10; ++y)
            if (rows[y][x] == '#') s[static_cast<size_t>(10 * x + y)] = '1';
    return s;
}

// ICONS.PIC: an int16 image size, then 17 images of 10 x 10 pixels in
// putimage's form.  The icon picker offers images 4, 7, 12 (the chemical
// marker), 13, 14, 15 and 16; the others are blank.  Each picture is ten
// rows of ten characters, a letter standing for its colour.
void write_site_icons(const std::string &path) {
    struct picture {
        int number;
        const char *rows[10];
    };
    static const picture pictures[] = {
        {4, {"WWWWWWWWWW", "W........W", "W...RR...W", "W...RR...W", "W.RRRRRR.W",   // first aid
             "W.RRRRRR.W", "W...RR...W", "W...RR...W", "W........W", "WWWWWWWWWW"}},
        {7, {".WWWWWWWW.", "WWWWWWWWWW", "WW......WW", "....WW....", "...WWWW...",   // telephone
             "..WW..WW..", ".WW.WW.WW.", ".WWWWWWWW.", ".WWWWWWWW.", ".WWWWWWWW."}},
        {12, {"...YYYY...", "....YY....", "....YY....", "...YYYY...", "..YY..YY..",  // chemical
              ".YY....YY.", "YY.YYYY.YY", "YYYYYYYYYY", "YYYYYYYYYY", ".YYYYYYYY."}},
        {13, {"..CCCCCC..", "....CC....", "....CC....", "C...CC...C", "CC..CC..CC",  // valve
              "CCC.CC.CCC", "CCCCCCCCCC", "CCC....CCC", "CC......CC", "C........C"}},
        {14, {"..WWWW....", "...rr.WW..", "..rrrr..W.", ".rrrrrr.W.", ".rrrrrr.W.",  // fire extinguisher
              ".rrWWrr...", ".rrWWrr...", ".rrrrrr...", ".rrrrrr...", "..rrrr...."}},
        {15, {"....RR....", "..RRRRRR..", "..RRRRRR..", "RRRRRRRRRR", "RRRRRRRRRR",  // fire hydrant
              "..RRRRRR..", "..RRRRRR..", "..RRRRRR..", ".RRRRRRRR.", ".RRRRRRRR."}},
        {16, {".BBBBBBBB.", "B........B", ".BBBBBBBB.", ".B......B.", ".BBBBBBBB.",  // drum
              ".B......B.", ".BBBBBBBB.", ".B......B.", ".B......B.", ".BBBBBBBB."}},
    };
    int driver = DETECT, mode = 0;
    initgraph(&driver, &mode, "");
    if (driver < 0) fail("graphics cannot start for ICONS.PIC");
    const uint32_t size = imagesize(0, 0, 9, 9);
    std::string bytes;
    bytes += static_cast<char>(size & 0xFF);
    bytes += static_cast<char>((size >> 8) & 0xFF);
    std::vector<uint8_t> image(size);
    for (int k = 0; k < 17; ++k) {
        setviewport(0, 0, getmaxx(), getmaxy(), 1);
        clearviewport();
        for (const picture &p : pictures) {
            if (p.number != k) continue;
            for (int y = 0; y < 10; ++y)
                for (int x = 0; x < 10; ++x) {
                    const char c = p.rows[y][x];
                    const int colour = c == 'W' ? 15 : c == 'R' ? 12 : c == 'r' ? 4 : c == 'Y' ? 14
                                       : c == 'C' ? 11 : c == 'B' ? 9 : 0;
                    if (colour != 0) putpixel(x, y, colour);
                }
        }
        getimage(0, 0, 9, 9, image.data());
        bytes.append(reinterpret_cast<const char *>(image.data()), size);
    }
    closegraph();
    write_bytes(path, bytes);
}

struct place {
    std::string street;
    int32_t lon = 0, lat = 0;
};

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        t4say("usage: mapsuite OUTDIR SUITEDIR\n");
        return 2;
    }
    if (d4startup() < 0) fail("cannot set up the library");
    const std::string out = std::string(argv[1]) + "/", suite = std::string(argv[2]) + "/";

    // Positions on the area's streets, chosen by name where the area has
    // them, else the streets in file order.
    const auto streets = read_table(out + "TGSTREET.DBF", {"STREET", "LONG", "LAT"});
    if (streets.empty()) fail("TGSTREET.DBF holds no street");
    auto at = [&](const char *name, size_t fallback) {
        for (const auto &s : streets)
            if (t4trim(s[0]) == name) return place{t4trim(s[0]), static_cast<int32_t>(t4parse_int(s[1])), static_cast<int32_t>(t4parse_int(s[2]))};
        const auto &s = streets[fallback % streets.size()];
        return place{t4trim(s[0]), static_cast<int32_t>(t4parse_int(s[1])), static_cast<int32_t>(t4parse_int(s[2]))};
    };

    // Request file: one record, no request pending.
    if (r4create((out + "PARAMS.DBF").c_str()) < 0) fail("cannot create PARAMS.DBF");
    const database_number params = d4openfile((out + "PARAMS.DBF").c_str());
    if (params < 0 || r4put(params, "ON_OFF", "0") < 0 || r4save(params) < 0 || r4close(params) < 0)
        fail("cannot write PARAMS.DBF");

    // Chemicals of the synonym sample.
    copy_file(suite + "CHMNAME1.DBF", out + "CHMNAME1.DBF");
    copy_file(suite + "CH1_I1.NDX", out + "CH1_I1.NDX");
    const auto chemicals = read_table(out + "CHMNAME1.DBF", {"CHEMID", "CHEM_NAME"});
    if (chemicals.size() < 6) fail("CHMNAME1.DBF holds too few chemicals");

    // Facilities, each plotted as an overlay of the FACILITIES object.
    struct facility {
        const char *id, *name, *street;
        size_t fallback;
    };
    const facility facilities[] = {
        {"00001", "BLUE RIDGE FEED AND SUPPLY", "E MAIN ST", 10},
        {"00002", "LITTLE RIVER WATER TREATMENT", "WEBBS MILL RD N", 20},
        {"00003", "INDIAN VALLEY PROPANE", "INDIAN VALLEY RD NW", 30},
        {"00004", "BUFFALO MOUNTAIN ORCHARDS", "BUFFALO MTN RD SW", 40},
        {"00005", "FLOYD HWY AUTO AND TRACTOR", "FLOYD HWY S", 50},
    };
    const char *const tank[10] = {"  ######  ", " #      # ", "#        #", "#  ####  #", "#  #  #  #",
                                  "#  #  #  #", "#  ####  #", "#        #", " #      # ", "  ######  "};
    const char *const flame[10] = {"    #     ", "   ##     ", "   ###    ", "  #####   ", "  ## ###  ",
                                   " ##   ### ", " ##    ## ", " ###  ### ", "  ######  ", "   ####   "};
    const char *const house[10] = {"    ##    ", "   ####   ", "  ######  ", " ######## ", "##########",
                                   " #      # ", " # ## # # ", " # ## # # ", " #    # # ", " ######## "};
    const std::vector<r4field_spec> object_fields = {
        {"OBJNAME", 'C', 25, 0},    {"OBJTYPE", 'C', 7, 0},    {"FILENAME", 'C', 12, 0},
        {"INDEXNAME", 'C', 12, 0},  {"LABELFIELD", 'C', 11, 0}, {"LABEL_LEN", 'C', 2, 0},
        {"OBJ_RELATD", 'C', 25, 0}, {"RELATD_FLD", 'C', 11, 0}, {"COLOR", 'C', 2, 0},
        {"DISP_ICON", 'C', 1, 0},   {"DISP_LABEL", 'C', 1, 0}, {"POLY_FILL", 'C', 1, 0},
        {"ICON_IMAGE", 'C', 100, 0}};
    write_table(out + "OBJECTS.DBF", object_fields,
                {{"FACILITIES", "POINT", "FACILITY.DBF", "FAC_I2.NDX", "FACL_NAME", "20", "", "", "12",
                  "Y", "Y", "N", icon(tank)},
                 {"FIRE STATIONS", "POINT", "", "", "", "", "", "", "4", "Y", "Y", "N", icon(flame)},
                 {"SCHOOLS", "POINT", "", "", "", "", "", "", "14", "Y", "Y", "N", icon(house)},
                 {"HAZMAT ROUTES", "LINES", "", "", "", "", "", "", "13", "N", "Y", "N", ""}});

    const std::vector<r4field_spec> overlay_fields = {
        {"OBJNAME", 'C', 25, 0},  {"OVRNUMBER", 'C', 8, 0}, {"OBJTYPE", 'C', 7, 0},
        {"LONG", 'C', 9, 0},      {"LAT", 'C', 8, 0},       {"OVRLABEL", 'C', 20, 0},
        {"KEYVAL", 'C', 50, 0},   {"FREE_STAND", 'C', 1, 0}, {"NUM_POINTS", 'C', 6, 0}};
    std::vector<std::vector<std::string>> overlays, points, facility_rows;
    int number = 0;
    for (const facility &f : facilities) {
        const place p = at(f.street, f.fallback);
        const std::string ovr = t4num(++number, 8, true);
        // KEYVAL is the record's key in the object's index FAC_I2.NDX: ten
        // characters of the name, then the id at characters 11 to 15, where
        // the map's Alt-S takes the facility of a site plan from.
        std::string keyval = std::string(f.name).substr(0, 10);
        keyval.resize(10, ' ');
        keyval += f.id;
        overlays.push_back({"FACILITIES", ovr, "POINT", t4num(p.lon, 9, false), t4num(p.lat, 8, false),
                            std::string(f.name).substr(0, 20), keyval, "0", "000001"});
        facility_rows.push_back({f.id, f.name, p.street, "FLOYD", "VA", "24091", ovr});
    }
    const struct {
        const char *object, *label, *street;
        size_t fallback;
    } marks[] = {
        {"FIRE STATIONS", "FLOYD VOL FIRE DEPT", "FLOYD HWY N", 60},
        {"FIRE STATIONS", "CHECK VOL FIRE DEPT", "CHRISTIANSBURG PIKE NE", 70},
        {"FIRE STATIONS", "WILLIS VOL FIRE DEPT", "CONNER GROVE RD SW", 80},
        {"SCHOOLS", "FLOYD ELEMENTARY", "ALUM RIDGE RD NW", 90},
        {"SCHOOLS", "CHECK ELEMENTARY", "FRANKLIN PIKE SE", 100},
    };
    for (const auto &m : marks) {
        const place p = at(m.street, m.fallback);
        overlays.push_back({m.object, t4num(++number, 8, true), "POINT", t4num(p.lon, 9, false),
                            t4num(p.lat, 8, false), m.label, "", "1", "000001"});
    }
    // One route through three streets' positions; its position is the
    // average of its points.
    {
        const place route[] = {at("FLOYD HWY N", 1), at("E MAIN ST", 2), at("FLOYD HWY S", 3)};
        const std::string ovr = t4num(++number, 8, true);
        int64_t lon = 0, lat = 0;
        int seq = 0;
        for (const place &p : route) {
            points.push_back({ovr, t4num(++seq, 6, true), t4num(p.lon, 9, true), t4num(p.lat, 8, true)});
            lon += p.lon, lat += p.lat;
        }
        overlays.push_back({"HAZMAT ROUTES", ovr, "LINES", t4num(lon / 3, 9, true), t4num(lat / 3, 8, true),
                            "US 221 TRUCK ROUTE", "", "1", t4num(seq, 6, true)});
    }
    write_table(out + "OVERLAYS.DBF", overlay_fields, overlays);
    build_index(out + "OVERLAYS.DBF", out + "OVERLAYS.NDX", "OVRNUMBER", 8);
    write_table(out + "OVERLAY2.DBF",
                {{"OVRNUMBER", 'C', 8, 0}, {"SEQ", 'C', 6, 0}, {"LONG", 'C', 9, 0}, {"LAT", 'C', 8, 0}},
                points);
    build_index(out + "OVERLAY2.DBF", out + "OVERLAY2.NDX", "OVRNUMBER+SEQ", 14);

    write_table(out + "FACILITY.DBF",
                {{"FACLROUTID", 'C', 5, 0}, {"FACL_NAME", 'C', 30, 0}, {"FACL_ADDR", 'C', 30, 0},
                 {"FACL_CITY", 'C', 20, 0}, {"FACL_STATE", 'C', 2, 0}, {"FACL_ZIP", 'C', 5, 0},
                 {"MAP__ID", 'C', 8, 0}},
                facility_rows);
    build_index(out + "FACILITY.DBF", out + "FAC_I1.NDX", "FACLROUTID", 5);
    // FAC_I1 is sought with the 5-character id (site plan); FAC_I2 orders
    // the pick list by name and is the FACILITIES object's index.
    build_index(out + "FACILITY.DBF", out + "FAC_I2.NDX", "SUBSTR(FACL_NAME,1,10)+FACLROUTID", 15);

    // Inventories: storage type, pressure and temperature codes of the
    // Tier II forms.
    std::vector<std::vector<std::string>> inventory;
    const char *const where[] = {"WAREHOUSE, NORTH WALL", "TANK FARM BEHIND SHOP", "LOADING DOCK",
                                 "CHEMICAL STORAGE ROOM 2", "PUMP HOUSE"};
    const char *const codes[] = {"D14", "A14", "L24", "N14", "E14", "A24"};
    for (size_t f = 0; f < 5; ++f)
        for (size_t k = 0; k < 2 + f % 2; ++k) {
            const size_t c = (f * 3 + k) % chemicals.size();
            const std::string code = codes[(f + k) % 6];
            inventory.push_back({facilities[f].id, chemicals[c][0], "1", code.substr(0, 1),
                                 code.substr(1, 1), code.substr(2, 1), where[(f + k) % 5]});
        }
    // Two locations of one chemical that differ in their codes.
    inventory.push_back({facilities[0].id, chemicals[0][0], "2", "A", "1", "4", where[1]});
    write_table(out + "INVENLOC.DBF",
                {{"FACLROUTID", 'C', 5, 0}, {"CHEMID", 'C', 5, 0}, {"QTY_CODE", 'C', 1, 0},
                 {"STORGE_TYP", 'C', 1, 0}, {"STORGE_PRS", 'C', 1, 0}, {"STORGE_TMP", 'C', 1, 0},
                 {"STORGE_LOC", 'C', 70, 0}},
                inventory);
    build_index(out + "INVENLOC.DBF", out + "INL_I1.NDX", "FACLROUTID", 5);

    const char *const code_rows[][3] = {
        {"STORGE_TYP", "A", "ABOVE GROUND TANK"}, {"STORGE_TYP", "B", "BELOW GROUND TANK"},
        {"STORGE_TYP", "C", "TANK INSIDE BUILDING"}, {"STORGE_TYP", "D", "STEEL DRUM"},
        {"STORGE_TYP", "E", "PLASTIC OR NON-METALLIC DRUM"}, {"STORGE_TYP", "F", "CAN"},
        {"STORGE_TYP", "G", "CARBOY"}, {"STORGE_TYP", "H", "SILO"},
        {"STORGE_TYP", "I", "FIBER DRUM"}, {"STORGE_TYP", "J", "BAG"},
        {"STORGE_TYP", "K", "BOX"}, {"STORGE_TYP", "L", "CYLINDER"},
        {"STORGE_TYP", "M", "GLASS BOTTLE OR JUG"}, {"STORGE_TYP", "N", "PLASTIC BOTTLE OR JUG"},
        {"STORGE_TYP", "O", "TOTE BIN"}, {"STORGE_TYP", "P", "TANK WAGON"},
        {"STORGE_TYP", "Q", "RAIL CAR"}, {"STORGE_TYP", "R", "OTHER"},
        {"STORGE_PRS", "1", "AMBIENT PRESSURE"}, {"STORGE_PRS", "2", "GREATER THAN AMBIENT PRESSURE"},
        {"STORGE_PRS", "3", "LESS THAN AMBIENT PRESSURE"}, {"STORGE_TMP", "4", "AMBIENT TEMPERATURE"},
        {"STORGE_TMP", "5", "GREATER THAN AMBIENT TEMPERATURE"},
        {"STORGE_TMP", "6", "LESS THAN AMBIENT TEMPERATURE"},
        {"STORGE_TMP", "7", "CRYOGENIC CONDITIONS"}};
    std::vector<std::vector<std::string>> code_table;
    for (const auto &c : code_rows) code_table.push_back({c[0], c[1], c[2]});
    write_table(out + "CODE.DBF", {{"FIELD_NAME", 'C', 10, 0}, {"CODE", 'C', 4, 0}, {"CODE_VAL", 'C', 40, 0}},
                code_table);
    build_index(out + "CODE.DBF", out + "COD_I1.NDX", "FIELD_NAME+CODE", 14);

    // The site-plan files start empty.
    write_table(out + "SITEPLAN.DBF",
                {{"FACLROUTID", 'C', 5, 0}, {"PAGE", 'C', 2, 0}, {"KIND", 'C', 1, 0}, {"X1", 'C', 3, 0},
                 {"X2", 'C', 3, 0}, {"Y1", 'C', 3, 0}, {"Y2", 'C', 3, 0}, {"OBJ_TEXT", 'C', 30, 0},
                 {"STOR_CODES", 'C', 3, 0}, {"CHEMID", 'C', 5, 0}, {"ICON_NO", 'C', 2, 0}},
                {});
    build_index(out + "SITEPLAN.DBF", out + "SIT_I1.NDX", "FACLROUTID+PAGE", 7);
    write_table(out + "STLOCTMP.DBF",
                {{"CHEMID", 'C', 5, 0}, {"CHEM_NAME", 'C', 20, 0}, {"CAS", 'C', 11, 0},
                 {"STOR_CODES", 'C', 3, 0}, {"TYP_TEXT", 'C', 30, 0}, {"PRS_TEXT", 'C', 30, 0},
                 {"TMP_TEXT", 'C', 30, 0}, {"RESERVED", 'C', 10, 0}, {"STORGE_LOC", 'C', 70, 0}},
                {});
    build_index(out + "STLOCTMP.DBF", out + "STLOCTMP.NDX", "CHEMID+STOR_CODES+SUBSTR(STORGE_LOC,1,30)", 38);

    // Printers of the shipped printer table, and the choice of printer 3.
    const char *const printers[][2] = {{"1", "Epson FX 9-pin"},     {"2", "Epson LQ 24-pin"},
                                       {"3", "HP LaserJet 300 dpi"}, {"4", "Epson Stylus ESC/P2 360 dpi"},
                                       {"5", "Epson LQ colour 24-pin"}, {"6", "HP PaintJet colour 180 dpi"},
                                       {"7", "HP LaserJet 75 dpi"},  {"8", "HP LaserJet 600 dpi"}};
    std::vector<std::vector<std::string>> printer_rows;
    for (const auto &p : printers) printer_rows.push_back({t4num(t4parse_int(p[0]), 3, false), p[1]});
    const std::vector<r4field_spec> printer_fields = {{"PRT_NO", 'C', 3, 0}, {"PRINTER", 'C', 30, 0}};
    write_table(out + "PRINTERS.DBF", printer_fields, printer_rows);
    build_index(out + "PRINTERS.DBF", out + "PRT_I1.NDX", "PRT_NO", 3);
    write_table(out + "PRT_SEL.DBF", printer_fields, {printer_rows[2]});
    write_bytes(out + "PRINTER.DAT", "  3\r\n");
    // An empty dBASE memory file: no variables, the end byte alone.
    write_bytes(out + "KEYCLEAR.MEM", std::string(1, '\x1a'));
    write_site_icons(out + "ICONS.PIC");

    if (d4closefiles() < 0) fail("cannot close the files");
    t4say(std::to_string(overlays.size()) + " overlays, " + std::to_string(facility_rows.size()) +
        " facilities, " + std::to_string(inventory.size()) + " storage locations\n");
    return 0;
}
