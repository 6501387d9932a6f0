// m4layers: layer colours (COLORS.DAT) and visibility thresholds
// (LAYERSEL.DBF).  Both are loaded at start-up and written back at the end
// of every map-mode run.  Every colour in layer_colors is a BGI colour 0-15
// and every layer has a threshold text, whatever the files held.  COLORS.DAT
// is replaced through a temporary file, so a failed write never leaves a
// half-written or empty file behind.
#include "mapview/m4layers.h"

#include <cmath>
#include <cstring>
#include <string>

#include "datafile/c4date.h"
#include "datafile/d4file.h"
#include "datafile/d4pack.h"
#include "datafile/d4record.h"
#include "datafile/f4field.h"
#include "mapview/m4start.h"
#include "mapview/m4state.h"
#include "platform/pcfile.h"

namespace {

constexpr int16_t L3DEFAULT_COLOURS[10] = {M4_YELLOW, 15, 15, 15, 15,
                                            M4_GREEN, M4_LIGHT_RED, M4_YELLOW,
                                            M4_LIGHT_BLUE, M4_LIGHT_BLUE};
constexpr int L3COLOUR_BYTES = 20;
const char L3COLOURS_NAME[] = "COLORS.DAT";
const char L3COLOURS_TEMP[] = "COLORS.$$$";

void L3SET_TEXT(char out[4], const char *text) {
    std::memset(out, 0, 4);
    for (int i = 0; i < 3 && text[i] != '\0'; ++i) out[i] = text[i];
}

// The default thresholds for a whole area w miles wide: A for the primary
// roads and the shoreline, B for the other roads and features, "999" for
// the county boundaries.
void L3DEFAULT(int layer, double w, char out[4]) {
    char a[4], b[4];
    if (w < 100.0) L3SET_TEXT(a, c4dtoa(std::ceil(w), 3, 0));
    else L3SET_TEXT(a, "100");
    if (w < 5.0) {
        std::memcpy(b, a, 4);
    } else {
        int32_t n = d4trunc(w) - 1;
        if (n > 999) n = 999;   // three characters is all the field holds
        L3SET_TEXT(b, std::to_string(n).c_str());
    }
    if (layer == 0) L3SET_TEXT(out, "999");
    else if (layer == 1 || layer == 8) std::memcpy(out, a, 4);
    else std::memcpy(out, b, 4);
}

// The MILES field of the selected file, or null.
field_descriptor *L3MILES_FIELD(uint8_t **at) {
    const field_ref f = f4byname("MILES");
    if (f < 0) return nullptr;
    *at = f4pointer(f);
    return f4descriptor(f);
}

}  // namespace

void load_layer_colours(void) {
    uint8_t bytes[L3COLOUR_BYTES] = {};
    bool read = false;
    const int h = pc_open(L3COLOURS_NAME, PC_READ);
    if (h >= 0) {
        read = pc_read(h, bytes, L3COLOUR_BYTES) >= 0;
        (void)pc_close(h);
    }
    for (int i = 0; i < 10; ++i) {
        // Colours a short file does not cover stay 0; numbers no adapter
        // has take the layer's default.
        const int16_t c = int16_t(D3GET16(bytes + 2 * i));
        layer_colors[i] = read && c >= 0 && c <= 15 ? c : L3DEFAULT_COLOURS[i];
    }
}

void load_layer_thresholds(void) {
    const database_number db = m4open_on_path("LAYERSEL.DBF", 0, nullptr);
    if (db < 0) m4fatal("File LAYERSEL.DBF not found.  Program aborting.  Press any key.", true);
    d4choose(db);

    const double w = current_view.width_miles;
    uint8_t *at = nullptr;
    field_descriptor *fd = L3MILES_FIELD(&at);
    const record_number count = d4count();
    bool more = fd != nullptr && count > 0 && d4first() == 0;
    for (int i = 0; i < 10; ++i) {
        L3SET_TEXT(layer_table[i].override_, "   ");
        if (more) {
            // The field text, cut or blank-padded to three characters.
            char text[4] = "   ";
            at = f4pointer(f4byname("MILES"));
            for (int k = 0; k < 3 && k < fd->length; ++k) text[k] = char(at[k]);
            std::memcpy(layer_table[i].miles, text, 4);
            more = d4step(1) == 0;
        } else {
            // Layers without a record of their own take the defaults.
            L3DEFAULT(i, w, layer_table[i].miles);
        }
    }
    d4choose(db);
    (void)d4closefile();
}

void set_layer_flags(void) {
    char *flags = current_view.layer_flags;
    std::memset(flags, ' ', 10);
    for (int i = 0; i < 10; ++i) {
        const char *ov = layer_table[i].override_;
        if (std::memcmp(ov, "ON ", 3) == 0) {
            flags[i] = 'Y';
        } else if (std::memcmp(ov, "OFF", 3) != 0 &&
                   double(c4atol(layer_table[i].miles, 3)) >= double(current_view.width_miles)) {
            flags[i] = 'Y';
        }
    }
}

int save_layer_thresholds(void) {
    const database_number db = m4open_on_path("LAYERSEL.DBF", 0, nullptr);
    // Nothing is removed unless LAYERSEL.DBF itself is open and selected.
    if (db < 0) return -1;
    d4choose(db);
    uint8_t *at = nullptr;
    field_descriptor *fd = L3MILES_FIELD(&at);
    int rc = 0;
    if (fd == nullptr) {
        rc = -1;
    } else if (d4remove_range(1, d4count()) < 0) {
        rc = -1;
    } else {
        for (int i = 0; i < 10 && rc == 0; ++i) {
            uint8_t *buf = d4buffer();
            std::memset(buf, ' ', size_t(d4reclen()));
            at = f4pointer(f4byname("MILES"));
            const size_t n = std::strlen(layer_table[i].miles);
            for (int k = 0; k < fd->length; ++k) at[k] = k < int(n) ? uint8_t(layer_table[i].miles[k]) : ' ';
            if (d4save(0) != 0) rc = -1;
        }
    }
    d4choose(db);
    if (d4closefile() < 0) rc = -1;
    return rc;
}

int save_layer_colours(void) {
    uint8_t bytes[L3COLOUR_BYTES];
    for (int i = 0; i < 10; ++i) D3PUT16(bytes + 2 * i, layer_colors[i]);
    const int h = pc_create(L3COLOURS_TEMP);
    if (h < 0) return -1;
    const bool written = pc_write(h, bytes, L3COLOUR_BYTES) == L3COLOUR_BYTES;
    const bool closed = pc_close(h) == 0;
    if (!written || !closed || pc_replace(L3COLOURS_TEMP, L3COLOURS_NAME) != 0) {
        (void)pc_delete(L3COLOURS_TEMP);
        return -1;
    }
    return 0;
}
