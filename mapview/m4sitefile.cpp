// m4sitefile: the site-plan files (see the header for the layouts).
//
// build_location_list works on four data files at once: INVENLOC.DBF walked
// by its index, CHMNAME1.DBF and CODE.DBF sought for every location, and
// STLOCTMP.DBF appended to.  Each record buffer belongs to its own file, so
// a location is assembled in a local record and copied into STLOCTMP's
// buffer just before the append.  A file that was already open when the
// rebuild began is left open: only what it opened is closed.
#include "mapview/m4sitefile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "datafile/d4file.h"
#include "datafile/d4pack.h"
#include "datafile/d4record.h"
#include "datafile/f4field.h"
#include "datafile/i4index.h"
#include "mapview/m4lines.h"
#include "platform/pcfile.h"
#include "platform/pcgraph.h"

char facility_id[6] = "     ";
database_number location_db = -1;
uint8_t *icon_table[SITE_ICONS] = {};

namespace {

void *S3ALLOCATE(uint32_t bytes) {
    void *p = std::malloc(bytes);
    if (p == nullptr) {
        free_segment_cache();
        p = std::malloc(bytes);
    }
    return p;
}

// INVENLOC.DBF by place: the facility, the chemical, the three codes and
// the location text.
constexpr int INV_FACLROUTID = 1, INV_CHEMID = 6, INV_CODES = 12, INV_STORGE_LOC = 15;
constexpr int16_t INV_RECORD_MIN = 85;

// One data file with its index as the rebuild opened it.
struct s3file {
    database_number db = -1;
    index_number index = -1;
    bool opened_db = false, opened_index = false;
};

// Opens name (with its index) unless it is open already, and chooses the
// index.  False when either cannot be had; whatever this call opened is
// closed again then.
bool S3OPEN(s3file *f, const std::string &name, const std::string &index, int16_t read_ahead) {
    *f = s3file{};
    f->opened_db = d4named(name.c_str()) < 0;
    if (f->opened_db) read_ahead_size = read_ahead;
    f->db = d4openfile(name.c_str());
    read_ahead_size = 0;
    if (f->db < 0) return false;
    (void)d4choose(f->db);
    f->opened_index = i4named(index.c_str()) < 0;
    f->index = i4openfile(index.c_str());
    if (f->index < 0) {
        (void)d4choose(f->db);
        if (f->opened_db) (void)d4closefile();
        *f = s3file{};
        return false;
    }
    (void)i4choose(f->index);
    return true;
}

void S3CLOSE(s3file *f) {
    if (f->db < 0) return;
    (void)d4choose(f->db);
    if (f->opened_db) {
        (void)d4closefile();
    } else if (f->opened_index && i4is_open(f->index)) {
        (void)i4closefile(f->index);
    }
    *f = s3file{};
}

// Copies a field's text, at most width characters, blank-padded.
void S3COPY_TEXT(uint8_t *to, field_ref f, int width) {
    std::memset(to, ' ', static_cast<size_t>(width));
    const char *t = f4text(f);
    if (t == nullptr) return;
    const size_t n = std::min(std::strlen(t), static_cast<size_t>(width));
    std::memcpy(to, t, n);
}

}  // namespace

void *(*site_icon_allocate)(uint32_t bytes) = S3ALLOCATE;

// ------------------------------------------------------------ number fields

void write_site_number(uint8_t *field, int width, int32_t value) {
    int32_t top = 1;
    for (int k = 0; k < width; ++k) top *= 10;
    if (value < 0) value = 0;
    if (value > top - 1) value = top - 1;
    char digits[8];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    std::memset(field, 0, static_cast<size_t>(width));
    for (int k = 0; k < n; ++k) field[k] = static_cast<uint8_t>(digits[n - 1 - k]);
}

int16_t read_site_number(const uint8_t *field, int width) {
    // The field is read as text ending at its first zero byte.
    char text[8] = {};
    std::memcpy(text, field, static_cast<size_t>(width));
    int16_t v = 0;
    for (int k = 0; k < width && text[k] >= '0' && text[k] <= '9'; ++k)
        v = static_cast<int16_t>(v * 10 + (text[k] - '0'));
    return v;
}

void write_site_page(uint8_t *record, int16_t page) {
    if (page < 0) page = 0;
    if (page > 99) page = 99;
    record[site_object::PAGE] = static_cast<uint8_t>('0' + page / 10);
    record[site_object::PAGE + 1] = static_cast<uint8_t>('0' + page % 10);
}

void write_corners(uint8_t *record, const site_corners &c) {
    write_site_number(record + site_object::X1, 3, c.x1);
    write_site_number(record + site_object::X2, 3, c.x2);
    write_site_number(record + site_object::Y1, 3, c.y1);
    write_site_number(record + site_object::Y2, 3, c.y2);
}

void read_corners(const uint8_t *record, site_corners *c) {
    c->x1 = read_site_number(record + site_object::X1, 3);
    c->x2 = read_site_number(record + site_object::X2, 3);
    c->y1 = read_site_number(record + site_object::Y1, 3);
    c->y2 = read_site_number(record + site_object::Y2, 3);
}

// ------------------------------------------------------------ location list

int16_t build_location_list(void) {
    if (!d4is_open(location_db)) return 0;
    (void)d4choose(location_db);
    if (d4reclen() != site_location::RECORD) return 0;

    // 1. The facility's first location.
    s3file inv, chm, code;
    if (!S3OPEN(&inv, "INVENLOC.DBF", "INL_I1.NDX", 1)) return 0;
    (void)d4choose(inv.db);
    if (d4reclen() < INV_RECORD_MIN) {
        S3CLOSE(&inv);
        return 0;
    }
    const int found = d4seek(facility_id);
    if (found != seek_exact && found != seek_partial) {
        S3CLOSE(&inv);
        return 0;
    }
    // 2. The chemical names (PATH search) and the code texts, with the
    // fields taken from them.
    std::string chm_name, chm_index;
    bool ready = pc_path_search("CHMNAME1.DBF", chm_name) && pc_path_search("CH1_I1.NDX", chm_index) &&
                 S3OPEN(&chm, chm_name, chm_index, 0);
    field_ref name_ref = -1, cas_ref = -1, value_ref = -1;
    if (ready) {
        (void)d4choose(chm.db);
        name_ref = f4byname("CHEM_NAME");
        cas_ref = f4byname("CAS");
        ready = name_ref >= 0 && cas_ref >= 0 && S3OPEN(&code, "CODE.DBF", "COD_I1.NDX", 0);
    }
    if (ready) {
        (void)d4choose(code.db);
        value_ref = f4byname("CODE_VAL");
        ready = value_ref >= 0;
    }
    // 3. Only now the old list goes.
    if (ready) {
        (void)d4choose(location_db);
        const record_number count = d4count();
        ready = count >= 0 && (count == 0 || d4remove_range(1, count) == 0);
    }
    // 4. One record per location whose chemical is known.
    static const char *const code_fields[3] = {"STORGE_TYP", "STORGE_PRS", "STORGE_TMP"};
    static const int code_texts[3] = {site_location::TYP_TEXT, site_location::PRS_TEXT,
                                      site_location::TMP_TEXT};
    for (int step = 0; ready && step == 0;) {
        (void)d4choose(inv.db);
        uint8_t location[INV_RECORD_MIN];
        std::memcpy(location, d4buffer(), sizeof location);
        if (std::memcmp(location + INV_FACLROUTID, facility_id, 5) != 0) break;

        uint8_t rec[site_location::RECORD];
        std::memset(rec, ' ', sizeof rec);
        char chemid[6] = {};
        std::memcpy(chemid, location + INV_CHEMID, 5);
        (void)d4choose(chm.db);
        if (d4seek(chemid) == seek_exact) {
            std::memcpy(rec + site_location::CHEMID, chemid, 5);
            S3COPY_TEXT(rec + site_location::CHEM_NAME, name_ref, 20);
            S3COPY_TEXT(rec + site_location::CAS, cas_ref, 11);
            std::memcpy(rec + site_location::STOR_CODES, location + INV_CODES, 3);
            std::memcpy(rec + site_location::STORGE_LOC, location + INV_STORGE_LOC, 70);
            (void)d4choose(code.db);
            for (int k = 0; k < 3; ++k) {
                char code_key[15];
                std::memset(code_key, ' ', 14);
                std::memcpy(code_key, code_fields[k], 10);
                code_key[10] = static_cast<char>(location[INV_CODES + k]);
                code_key[14] = '\0';
                if (d4seek(code_key) == seek_exact) S3COPY_TEXT(rec + code_texts[k], value_ref, 30);
            }
            (void)d4choose(location_db);
            std::memcpy(d4buffer(), rec, sizeof rec);
            if (d4save(0) < 0) ready = false;
        }
        (void)d4choose(inv.db);
        step = d4step(1);
        if (step < 0) ready = false;
    }
    // 5. Close what was opened here, INVENLOC.DBF last.
    S3CLOSE(&chm);
    S3CLOSE(&code);
    S3CLOSE(&inv);
    (void)d4choose(location_db);
    return ready ? 1 : 0;
}

void location_seek_text(const uint8_t *record, char text[site_location::KEY + 1]) {
    std::memcpy(text, record + site_object::CHEMID, 5);
    std::memcpy(text + 5, record + site_object::STOR_CODES, 3);
    std::memcpy(text + 8, record + site_object::OBJ_TEXT, 30);
    for (int k = 0; k < site_location::KEY; ++k)
        if (text[k] == '\0') text[k] = ' ';
    text[site_location::KEY] = '\0';
}

bool location_index_fits(void) {
    if (!d4is_open(location_db)) return false;
    (void)d4choose(location_db);
    const index_number i = i4current();
    return i >= 0 && i4type(i) == 'C' && i4keylength(i) >= site_location::KEY;
}

int16_t find_location(const char text[site_location::KEY + 1]) {
    if (!location_index_fits()) return 0;
    const int rc = d4seek(text);
    if (rc == seek_exact) return 1;
    if (rc != seek_partial) return 0;
    const void *found_key = i4key(i4current());
    return found_key != nullptr && std::memcmp(found_key, text, site_location::KEY) == 0 ? 1 : 0;
}

// ------------------------------------------------------------ icons

void free_site_icons(void) {
    for (uint8_t *&slot : icon_table) {
        std::free(slot);
        slot = nullptr;
    }
}

void load_site_icons(void) {
    free_site_icons();
    const int h = pc_open("ICONS.PIC", PC_READ);
    if (h < 0) return;
    uint8_t head[2];
    if (pc_read(h, head, 2) == 2) {
        const auto n = static_cast<int16_t>(D3GET16(head));
        for (int k = 0; n >= 4 && k < SITE_ICONS; ++k) {
            auto *image = static_cast<uint8_t *>(site_icon_allocate(static_cast<uint32_t>(n)));
            if (image == nullptr) break;
            int32_t have = 0;
            while (have < n) {
                const int32_t got = pc_read(h, image + have, static_cast<uint32_t>(n - have));
                if (got <= 0) break;
                have += got;
            }
            // The image's own size must fit the bytes read for it, or
            // putimage would read past them.
            bool whole = have == n;
            if (whole) {
                const int64_t w = int64_t(D3GET16(image)) + 1, rows = int64_t(D3GET16(image + 2)) + 1;
                whole = 4 + rows * 4 * ((w + 7) / 8) <= n;
            }
            if (!whole) {
                std::free(image);
                break;
            }
            icon_table[k] = image;
        }
    }
    (void)pc_close(h);
}

const uint8_t *site_icon(int32_t icon_no) {
    if (icon_no < 0 || icon_no >= SITE_ICONS) return nullptr;
    return icon_table[icon_no];
}

void draw_site_icon(int32_t icon_no, int32_t x, int32_t y) {
    const uint8_t *image = site_icon(icon_no);
    if (image != nullptr) putimage(x, y, image, XOR_PUT);
}
