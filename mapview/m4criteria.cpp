// m4criteria: display criteria, their file, the overlay pass's matching and
// the DISPLAY CRITERIA editor.
//
// criteria_set holds one set at a time.  Its texts are always terminated
// inside their slots (byte 120 is NUL whatever the file held), and a
// compiled expression exists only between criteria_load and
// criteria_release.  The file is read into a zero-filled image of its full
// size, so a short file reads as zeros past its end, and written whole.
#include "mapview/m4criteria.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "datafile/d4file.h"
#include "datafile/e4compile.h"
#include "datafile/e4run.h"
#include "datafile/f4field.h"
#include "datafile/g4field.h"
#include "datafile/h4pool.h"
#include "datafile/n4menu.h"
#include "datafile/u4lock.h"
#include "datafile/u4report.h"
#include "datafile/w4window.h"
#include "mapview/m4state.h"
#include "platform/pcfile.h"
#include "platform/pckey.h"

criteria_set_rec criteria_set{};
int16_t criteria_colour = 0;

namespace {

// The editor's message window while it runs (-1 otherwise).
window_number m3message_window = -1;
std::string m3example;

constexpr int M3NAME_SLOT = 11;   // a field name as the file stores it, NUL-padded
using m3field_slot = std::array<char, M3NAME_SLOT>;

// A line counts when its first character is printable ASCII (33 to 127).
bool M3LINE_USED(const char *text) {
    const auto c = static_cast<uint8_t>(text[0]);
    return c >= 33 && c <= 127;
}

int16_t M3GET16(const uint8_t *p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

void M3PUT16(uint8_t *p, int16_t v) {
    const auto u = static_cast<uint16_t>(v);
    p[0] = static_cast<uint8_t>(u & 0xFF);
    p[1] = static_cast<uint8_t>(u >> 8);
}

// Reads the criteria file into colours and texts.  False when it cannot be
// opened (colours and texts are then left as they were).  Bytes past a short
// file's end read as zeros; every text ends at byte 120 of its slot.
bool M3READ_FILE(const char *name) {
    if (name[0] == '\0') return false;
    const int handle = pc_open(name, PC_READ);
    if (handle < 0) return false;
    uint8_t image[CRITERIA_FILE_BYTES] = {};
    uint32_t have = 0;
    while (have < CRITERIA_FILE_BYTES) {
        const int32_t got = pc_read(handle, image + have, CRITERIA_FILE_BYTES - have);
        if (got <= 0) break;
        have += static_cast<uint32_t>(got);
    }
    (void)pc_close(handle);
    for (int n = 0; n < CRITERIA_LINES; ++n) {
        criteria_set.colors[n] = M3GET16(image + 2 * n);
        std::memcpy(criteria_set.texts[n], image + 2 * CRITERIA_LINES + n * CRITERIA_SLOT,
                    CRITERIA_SLOT);
        criteria_set.texts[n][CRITERIA_TEXT] = '\0';
    }
    return true;
}

// Writes the whole 861-byte file.  0, or -1 when it could not be created or
// written in full.
int M3WRITE_FILE(const char *name) {
    if (name[0] == '\0') return -1;
    uint8_t image[CRITERIA_FILE_BYTES];
    for (int n = 0; n < CRITERIA_LINES; ++n) {
        M3PUT16(image + 2 * n, criteria_set.colors[n]);
        std::memcpy(image + 2 * CRITERIA_LINES + n * CRITERIA_SLOT, criteria_set.texts[n],
                    CRITERIA_SLOT);
    }
    const int handle = pc_create(name);
    if (handle < 0) return -1;
    const int32_t put = pc_write(handle, image, CRITERIA_FILE_BYTES);
    const int closed = pc_close(handle);
    return put == CRITERIA_FILE_BYTES && closed == 0 ? 0 : -1;
}

void M3DEFAULTS(void) {
    for (int n = 0; n < CRITERIA_LINES; ++n) {
        criteria_set.colors[n] = static_cast<int16_t>(15 - n);
        std::memset(criteria_set.texts[n], 0, CRITERIA_SLOT);
    }
}

// Compiles one line against the selected data file and checks that it
// gives a truth value.  The compiled expression, or null after the report
// (the compiler's, or error 550 with the line for a value that is not
// logical).
uint8_t *M3COMPILE_LOGICAL(const char *text) {
    uint8_t *code = nullptr;
    if (e4compile(text, &code) < 0) return nullptr;
    // The type is known only from a value: the line is run once on the
    // current record buffer.  A failed run has been reported already.
    if (e4run(code) == nullptr) {
        h4release(code);
        return nullptr;
    }
    if (e4type() != 'L') {
        h4release(code);
        u4report(550, text, nullptr);
        return nullptr;
    }
    return code;
}

// Appends a blank (when asked and the line holds anything) and a text to a
// line, stopping at the slot's 120 characters.
void M3APPEND(char *line, const char *text, bool blank_if_used) {
    size_t length = std::strlen(line);
    if (blank_if_used && length > 0 && length < CRITERIA_TEXT) line[length++] = ' ';
    for (const char *c = text; *c != '\0' && length < CRITERIA_TEXT; ++c) line[length++] = *c;
    line[length] = '\0';
}

void M3SHOW_LINES(window_number window) {
    w4show(window);
    for (int n = 0; n < CRITERIA_LINES; ++n) {
        const int32_t colour = criteria_set.colors[n];
        const char sample[2] = {'\x02', '\0'};
        w4printcolour(n, 3, sample, 1, colour);
        char shown[51];
        std::memset(shown, ' ', 50);
        shown[50] = '\0';
        const size_t length = std::min<size_t>(std::strlen(criteria_set.texts[n]), 50);
        std::memcpy(shown, criteria_set.texts[n], length);
        w4printcolour(n, 13, shown, 50, colour);
    }
}

// A pick list: framed, coloured 30 / 112, item n returning -n.
window_number M3LIST(int32_t top, int32_t left, int32_t bottom, int32_t right,
                     const std::vector<const char *> &texts, bool hot_first_letter,
                     std::vector<item_number> *items) {
    const window_number window = w4create(top, left, bottom, right);
    if (window < 0) return -1;
    w4frame(w4single_line, 30);
    w4colour(30);
    n4colours(30, 112);
    for (size_t i = 0; i < texts.size(); ++i) {
        const item_number item = n4additem(texts[i]);
        if (item < 0) break;
        if (items != nullptr) items->push_back(item);
        if (hot_first_letter) n4hotkey(static_cast<uint8_t>(texts[i][0]), 0, 0);
        n4onselect(nullptr, static_cast<int16_t>(-static_cast<int32_t>(i + 1)), 0, 0, 0);
    }
    return window;
}

// Runs a pick list (any key) or only draws it (pending_key 0).
int32_t M3RUN_LIST(window_number window, bool run) {
    int16_t w = window;
    pending_key = run ? 1 : 0;
    const int32_t result = n4run(&w);
    pending_key = 0;
    return result;
}

const char *const m3operators[] = {"= ", "< ", "> ", "<=", ">=", "<> ", "$ "};
const char *const m3connectors[] = {".AND.", ".OR. ", ".NOT."};

}  // namespace

void criteria_file_name(const char *file_name, char *out) {
    out[0] = '\0';
    if (file_name == nullptr) return;
    // A name taken from a blank-padded field ends at its last non-blank.
    std::string name(file_name);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    char base[13];
    u4basename(base, sizeof base, name.c_str(), 0, 0);
    if (base[0] == '\0') return;
    // The suite keeps its own settings in .DAT files of the current
    // directory; a data file of the same name must not read or overwrite them.
    std::string upper(base);
    for (char &c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (upper == "PRINTER" || upper == "COLORS") return;
    std::strcpy(out, base);
    std::strcat(out, ".DAT");
}

void criteria_release(void) {
    for (uint8_t *&code : criteria_set.compiled) {
        if (code != nullptr) h4release(code);
        code = nullptr;
    }
}

void criteria_load(const char *file_name) {
    criteria_release();
    char name[13];
    criteria_file_name(file_name, name);
    for (char(&text)[CRITERIA_SLOT] : criteria_set.texts) text[0] = '\0';
    if (!M3READ_FILE(name)) return;
    for (int n = 0; n < CRITERIA_LINES; ++n) {
        if (!M3LINE_USED(criteria_set.texts[n])) continue;
        uint8_t *code = nullptr;
        if (e4compile(criteria_set.texts[n], &code) >= 0) criteria_set.compiled[n] = code;
    }
}

int16_t criteria_match(void) {
    criteria_colour = 0;
    bool any = false;
    for (int n = 0; n < CRITERIA_LINES; ++n) {
        const uint8_t *code = criteria_set.compiled[n];
        if (code == nullptr) continue;
        any = true;
        const char *value = e4run(code);
        // Only a truth value decides: the first word of a text or a number
        // says nothing about the record.
        if (value == nullptr || e4type() != 'L') continue;
        int16_t truth = 0;
        std::memcpy(&truth, value, sizeof truth);
        if (truth != 0) {
            criteria_colour = criteria_set.colors[n];
            return 1;
        }
    }
    return any ? 0 : -1;
}

void criteria_help_lines(void) {
    if (m3message_window < 0) return;
    w4show(m3message_window);
    w4erase(0);
    w4printmid(1, "Enter Statements in the form of FIELD  OPERATOR   VALUE");
    w4printmid(2, m3example.c_str());
    w4printmid(3, "ESC: CLEAR CRITERIA and RETURN          F10: SAVE CRITERIA and RETURN");
}

int16_t criteria_final_check(int16_t *failed) {
    int16_t used = 0, bad = 0;
    for (const char *text : criteria_set.texts) {
        if (!M3LINE_USED(text)) continue;
        used = 1;
        uint8_t *code = M3COMPILE_LOGICAL(text);
        if (code == nullptr)
            ++bad;
        else
            h4release(code);
    }
    if (failed != nullptr) *failed = bad;
    return used;
}

int16_t criteria_edit(const char *file_name) {
    if (file_name == nullptr) file_name = "";
    std::string name(file_name);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    const bool overlays = name == "OVERLAYS";

    // 1. The data file.
    w4erase(-1);
    const database_number previous_selection = selected_database;
    database_number db = -1;
    bool opened = false;
    if (overlays) {
        db = d4is_open(overlays_db) ? overlays_db : -1;
    } else {
        // Only a file this open added is closed again: one already open
        // (under this or another name) belongs to someone else.
        db = d4openfile(name.c_str());
        opened = d4open_added;
    }
    if (db < 0) {
        const std::string line = "CANNOT OPEN FILE " + name;
        w4alert("", line.c_str(), "Press any key to continue", nullptr);
        return 0;
    }
    d4choose(db);

    // 2-4. Field names, the MAP__ID warning, the example line.
    std::vector<m3field_slot> fields;
    bool plottable = false;
    const int16_t count = f4count();
    for (int16_t i = 1; i <= count; ++i) {
        const field_descriptor *d = f4descriptor(f4bynumber(i));
        if (d == nullptr) continue;
        m3field_slot slot{};
        std::memcpy(slot.data(), d->name, M3NAME_SLOT);
        slot[M3NAME_SLOT - 1] = '\0';
        if (std::strncmp(slot.data(), "MAP__ID", 7) == 0) plottable = true;
        fields.push_back(slot);
    }
    std::sort(fields.begin(), fields.end(), [](const m3field_slot &a, const m3field_slot &b) {
        return std::memcmp(a.data(), b.data(), M3NAME_SLOT) < 0;
    });
    if (!plottable && !overlays)
        w4alert("", "WARNING: FIELD MAP__ID NOT FOUND", "CANNOT PLOT THIS DATA ON MAP",
                "Press any key to continue", nullptr);
    const std::string first = fields.empty() ? std::string() : std::string(fields[0].data());
    m3example = "Examples: " + first + " = 'X' .OR. " + first + " = 'Y'";

    // 5. The criteria file.
    char criteria_name[13];
    criteria_file_name(name.c_str(), criteria_name);

    // 6. The windows; the message window stands in for the error window.
    const window_number message = w4create(20, 2, 23, 77);
    const window_number saved_error = error_window;
    if (message >= 0) error_window = message;
    m3message_window = message;

    const window_number main = w4create(0, 0, 24, 79);
    w4frame(w4double_line, 15);
    w4heading(0, -1, file_name, 15);
    w4colour(15);
    w4show(main);
    w4print(11, 15, "COLOR (F2)  CRITERIA");
    w4print(0, 3, "Fields (F3)");

    std::vector<const char *> field_texts;
    for (const m3field_slot &slot : fields) field_texts.push_back(slot.data());
    std::vector<item_number> field_items;
    const window_number field_list = M3LIST(2, 1, 19, 15, field_texts, true, &field_items);

    w4show(main);
    w4print(0, 27, "Operators (F4)");
    const window_number operator_list = M3LIST(
        2, 30, 10, 36, std::vector<const char *>(std::begin(m3operators), std::end(m3operators)),
        false, nullptr);
    w4show(main);
    w4print(0, 48, "Connectors (F5)");
    const window_number connector_list =
        M3LIST(2, 50, 6, 58,
               std::vector<const char *>(std::begin(m3connectors), std::end(m3connectors)),
               false, nullptr);
    M3RUN_LIST(field_list, false);
    M3RUN_LIST(operator_list, false);
    M3RUN_LIST(connector_list, false);

    const window_number lines = w4create(13, 16, 19, 78);

    // 7. The set as stored, or a new one.
    if (!M3READ_FILE(criteria_name)) M3DEFAULTS();

    // 8-9. The edit loop.
    int line = 0;
    criteria_help_lines();
    int32_t queued = 0;
    for (;;) {
        M3SHOW_LINES(lines);
        char *text = criteria_set.texts[line];
        w4select(lines);
        g4colour(criteria_set.colors[line]);
        g4addtext(line, 13, text);
        g4size(CRITERIA_TEXT, 50);
        pending_key = queued;
        queued = 0;
        const int32_t command = g4edit();
        pending_key = 0;
        text[CRITERIA_TEXT] = '\0';

        const bool unchecked = command == KEY_ESC || command == KEY_F1 || command == KEY_F2 ||
                               command == KEY_F3 || command == KEY_F4 || command == KEY_F5;
        if (M3LINE_USED(text) && !unchecked) {
            uint8_t *code = M3COMPILE_LOGICAL(text);
            if (code == nullptr) {
                criteria_help_lines();
                continue;
            }
            h4release(code);
        }

        if (command == KEY_ENTER || command == KEY_DOWN || command == KEY_PGDN) {
            line = (line + 1) % CRITERIA_LINES;
        } else if (command == KEY_UP || command == KEY_PGUP) {
            line = (line + CRITERIA_LINES - 1) % CRITERIA_LINES;
        } else if (command == KEY_F2) {
            // Colours cycle through 15 .. 1; a colour outside that range (a
            // file's zeros) starts again at 15.
            int16_t &colour = criteria_set.colors[line];
            colour = colour > 1 && colour <= 15 ? static_cast<int16_t>(colour - 1) : 15;
        } else if (command == KEY_F3 || command == KEY_F4 || command == KEY_F5) {
            const window_number list = command == KEY_F3   ? field_list
                                       : command == KEY_F4 ? operator_list
                                                           : connector_list;
            const int32_t chosen = M3RUN_LIST(list, true);
            if (chosen < 0) {
                const size_t item = static_cast<size_t>(-chosen) - 1;
                if (command == KEY_F3 && item < field_texts.size()) {
                    w4select(field_list);
                    n4preselect(field_items[item]);
                    M3APPEND(text, field_texts[item], true);
                } else if (command == KEY_F4 && item < std::size(m3operators)) {
                    w4show(lines);
                    M3APPEND(text, " ", false);
                    M3APPEND(text, m3operators[item], false);
                } else if (command == KEY_F5 && item < std::size(m3connectors)) {
                    w4show(lines);
                    M3APPEND(text, " ", false);
                    M3APPEND(text, m3connectors[item], false);
                }
            }
            M3RUN_LIST(list, false);
            queued = KEY_END;
        } else if (command == KEY_ESC) {
            M3DEFAULTS();
            break;
        } else if (command == KEY_F10) {
            break;
        }
    }

    // 10. Close the windows, give the error window back.
    w4discard(field_list);
    w4discard(lines);
    w4discard(operator_list);
    w4discard(connector_list);
    w4discard(main);
    w4discard(message);
    m3message_window = -1;
    error_window = saved_error;

    // 11. The final check, reported on the full screen.
    const int16_t result = criteria_final_check(nullptr);

    // 12. The data file, if this editor opened it.
    if (opened) {
        d4choose(db);
        (void)d4closefile();
    }
    if (d4is_open(previous_selection)) d4choose(previous_selection);

    // 13. The file, written on F10 and Esc alike.
    (void)M3WRITE_FILE(criteria_name);
    return result;
}
