// g4field: entry fields and their editor.
//
// The editor works on one field at a time through two work areas of
// G4_WORK_SIZE bytes, the edit text and the edit picture; nothing is
// allocated while editing.  It names the window and the fields by number
// and takes their addresses afresh after every call that may grow a pool
// (the alert, the key and validation routines).
#include "datafile/g4field.h"

#include <cstring>

#include "datafile/c4date.h"
#include "datafile/n4menu.h"
#include "datafile/u4lock.h"
#include "datafile/u4report.h"
#include "datafile/w4window.h"
#include "platform/pcfile.h"
#include "platform/pckey.h"

// g4number turns an address into a field number by dividing by W4_FIELD_ENTRY_SIZE, which only
// works while the record has exactly that size.
static_assert(sizeof(get_entry) == W4_FIELD_ENTRY_SIZE,
              "the entry-field pool holds get_entry records");

// A key handed to g4edit in place of the next one typed; 0 means none. The editor takes it once
// and clears it, and g4menu sets it for the time its menu runs.
int32_t pending_key = 0;

static int16_t g3insert = 0;    // insert mode, one setting for all fields
static int16_t g3bell = 0;      // bell on every move between fields
// Set once at the start of g4edit. Delimiters are redrawn in it when a field is left, and the
// window gets it back at the end.
static int32_t g3saved_colour = 7;   // text colour of the window being edited

// Printable picture characters outside this list are literals: they are shown, stepped over by the
// cursor and never typed over. Adding a letter here also needs a case in G3ACCEPTS, which refuses
// what it does not know.
static const char G3PICTURE_LETTERS[] = "!9#ALNYXCMD";
static const char G3DATE_PICTURE[] = "MMM/DD/YY";

// Control keys of the editor.
enum : int32_t {
    G3_CTRL_A = 1, G3_CTRL_B = 2, G3_CTRL_D = 4, G3_CTRL_F = 6, G3_CTRL_G = 7,
    G3_CTRL_L = 12, G3_CTRL_Q = 17, G3_CTRL_S = 19, G3_CTRL_V = 22,
    G3_CTRL_W = 23, G3_CTRL_Y = 25, G3_CTRL_Z = 26,
};

// Null for a number out of range or a free slot, so a chain can be followed until it gives null.
// The pointer is good only until the pool grows; keep the number instead.
get_entry *g4entry(int16_t n) {
    if (field_table == nullptr || n < 0 || n >= h4capacity(field_table) ||
        !h4in_use(field_table, n))
        return nullptr;
    return h4entry<get_entry>(field_table, n);
}

// Works from the distance to entry 0 and refuses an address that is not on a record boundary. It
// does not ask whether the slot is in use; g4entry does.
int16_t g4number(const get_entry *field) {
    if (field_table == nullptr || field == nullptr) return -1;
    const ptrdiff_t at = reinterpret_cast<const uint8_t *>(field) - h4addr(field_table, 0);
    if (at < 0 || at % W4_FIELD_ENTRY_SIZE != 0) return -1;
    const ptrdiff_t n = at / W4_FIELD_ENTRY_SIZE;
    return n < h4capacity(field_table) ? static_cast<int16_t>(n) : -1;
}

static void G3BELL(void) { (void)pc_write(1, "\a", 1); }

// A zero is not a literal, which lets G3PICTURE_AT return it for positions behind the picture and
// have them count as free.
static bool G3IS_LITERAL(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 0x20 && u <= 0x7E && std::strchr(G3PICTURE_LETTERS, c) == nullptr;
}

static int G3LENGTH(const char *text, int limit) {
    int n = 0;
    if (text != nullptr)
        while (n < limit && text[n] != '\0') ++n;
    return n;
}

static char G3UPPER(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
static bool G3DIGIT(char c) { return c >= '0' && c <= '9'; }
static bool G3LETTER(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// ---------------------------------------------------------------- defining

get_entry *g4define(int32_t row, int32_t column, void *variable, char type) {
    const window_number wn = current_window;
    if (w4entry(wn) == nullptr) return nullptr;
    if (field_table == nullptr && w4setup(1, 20, 0) < 0) return nullptr;
    const int16_t after = w4entry(wn)->last_field;
    const int16_t f = h4get(&field_table, after);
    if (f < 0) return nullptr;
    window_entry *w = w4entry(wn);
    if (w->first_field < 0) w->first_field = f;
    w->last_field = f;
    get_entry *g = h4entry<get_entry>(field_table, f);
    g->row = static_cast<int16_t>(row);
    g->column = static_cast<int16_t>(column);
    g->window = wn;
    // Marks the decimals as not yet known; G3SIZE settles them for number fields, and G3POINT
    // leaves fields with -1 alone.
    g->decimals = -1;
    g->colour = w->field_colour;
    g->delimiters[0] = w->delimiters[0];
    g->delimiters[1] = w->delimiters[1];
    g->type = type;
    g->variable = variable;
    return g;
}

// The case of the type letter matters: L is a logical in an int16, l a 32-bit integer. C, D and N
// edit characters in the caller's buffer, while d, i and l convert to and from a binary variable.
get_entry *g4addtext(int32_t r, int32_t c, char *v) { return g4define(r, c, v, 'C'); }
get_entry *g4adddate(int32_t r, int32_t c, char *v) { return g4define(r, c, v, 'D'); }
get_entry *g4addnumber(int32_t r, int32_t c, char *v) { return g4define(r, c, v, 'N'); }
get_entry *g4adddouble(int32_t r, int32_t c, double *v) { return g4define(r, c, v, 'd'); }
get_entry *g4addint(int32_t r, int32_t c, int16_t *v) { return g4define(r, c, v, 'i'); }
get_entry *g4addlong(int32_t r, int32_t c, int32_t *v) { return g4define(r, c, v, 'l'); }
get_entry *g4addlogical(int32_t r, int32_t c, int16_t *v) { return g4define(r, c, v, 'L'); }

// The current window's last field, or null.
static get_entry *G3LAST(void) {
    const window_entry *w = w4current();
    return w ? g4entry(w->last_field) : nullptr;
}

// Like the setters below, this changes the field defined last in the current window, so it must
// follow that field's g4add call and come before the next one. The picture is kept by address and
// read again at every display and edit.
void g4template(const char *picture) {
    if (get_entry *g = G3LAST()) g->picture = picture;
}
void g4capitals(void) {
    if (get_entry *g = G3LAST()) g->upper = 1;
}
// The routine runs after the new value has been stored, and a nonzero result keeps the cursor in
// the field. The refused value stays in the variable until it is edited again.
void g4check(g4check_fn routine) {
    if (get_entry *g = G3LAST()) g->check = routine;
}
// A value of 0 or less leaves that size to G3SIZE. A width below the text length gives a field
// that scrolls.
void g4size(int32_t text_length, int32_t width) {
    get_entry *g = G3LAST();
    if (g == nullptr) return;
    if (text_length > 0) g->text_length = static_cast<int16_t>(text_length);
    if (width > 0) g->width = static_cast<int16_t>(width);
}
// g4edit calls the routine before each key it would read. A result of -1 redraws the field and
// calls again, 0 reads the keyboard, and any other value is used as the key.
void g4keyroutine(g4key_fn routine, int16_t argument) {
    if (get_entry *g = G3LAST()) {
        g->key_routine = routine;
        g->key_argument = argument;
    }
}
void g4message(const char *text) {
    if (get_entry *g = G3LAST()) g->message = text;
}

// Only fields defined after this call get the colour, because g4define copies it.
int32_t g4colour(int32_t attribute) {
    if (window_entry *w = w4current()) w->field_colour = attribute;
    return attribute;
}

// The first character goes just left of the field and the second just right of it. A zero draws
// nothing, so null turns both off.
void g4delimiters(const char *two) {
    window_entry *w = w4current();
    if (w == nullptr) return;
    w->delimiters[0] = two ? two[0] : 0;
    w->delimiters[1] = two ? two[1] : 0;
}

// A nonzero flag frees the window's present fields at once and also makes g4edit free the fields
// it has edited. Field pointers the caller still holds are then dead.
int g4release(int16_t flag) {
    window_entry *w = w4current();
    if (w == nullptr) return 0;
    w->release_fields = flag;
    if (flag != 0 && w->first_field >= 0 && field_table != nullptr) {
        h4freechain(&field_table, w->first_field);
        w = w4current();
        w->first_field = -1;
        w->last_field = -1;
    }
    return 0;
}

int16_t g4bell(int16_t flag) {
    if (flag >= 0) g3bell = flag;
    return flag;
}

int16_t g4insert_mode(void) { return g3insert; }

// ----------------------------------------------------------------- sizing

// Sizes a field from its type, picture and variable (every time fields are
// shown).  Text lengths stay within the work areas.
static void G3SIZE(get_entry *g) {
    const int p = G3LENGTH(g->picture, G4_MAX_TEXT);
    switch (g->type) {
    case 'C': case 'D': case 'N': {
        // First choice is the size from g4size, then the picture, then 9 for a date (the length of
        // G3DATE_PICTURE) or the variable's present text, and at last 1. The result is kept in
        // text_length, so a field sized from its variable keeps that length on later calls even
        // when the text changes.
        int tl = g->text_length;
        if (tl <= 0) tl = p;
        if (tl <= 0) tl = g->type == 'D' ? 9 : G3LENGTH(static_cast<const char *>(g->variable), G4_MAX_TEXT);
        if (tl <= 0) tl = 1;
        if (tl > G4_MAX_TEXT) tl = G4_MAX_TEXT;
        // A numeric text is stored back through c4dtoa, whose widest text
        // is 128 characters: a longer field would copy past its result.
        if (g->type == 'N' && tl > 128) tl = 128;
        g->text_length = static_cast<int16_t>(tl);
        if (g->width <= 0 || g->width > tl) g->width = static_cast<int16_t>(tl);
        if (g->type == 'N') {
            const char *source = g->picture ? g->picture : static_cast<const char *>(g->variable);
            // Decimals are counted behind the first point of the picture, or of the variable's
            // text when there is no picture. Picture 999.99 has n = 6 and the point at 3, so 6 - 3
            // - 1 = 2.
            const int n = g->picture ? (p < tl ? p : tl) : G3LENGTH(source, tl);
            int decimals = 0;
            for (int i = 0; i < n; ++i)
                if (source[i] == '.') {
                    decimals = n - i - 1;
                    break;
                }
            g->decimals = static_cast<int16_t>(decimals);
        }
        break;
    }
    case 'L':
        g->width = 1;
        g->text_length = 1;
        break;
    case 'd':
        if (p == 0) {
            if (g->width <= 0) g->width = 8;
            if (g->decimals < 0) g->decimals = 2;
            // Without this a width of 2 would keep the default 2 decimals and leave no room for
            // the point.
            if (g->decimals >= g->width) g->decimals = 0;
        } else {
            // For a double the picture decides the width and overrides one given to g4size.
            g->width = static_cast<int16_t>(p);
            int decimals = 0;
            for (int i = 0; i < p; ++i)
                if (g->picture[i] == '.') {
                    decimals = p - i - 1;
                    break;
                }
            g->decimals = static_cast<int16_t>(decimals);
        }
        if (g->width > 128) g->width = 128;   // the widest number text
        g->text_length = g->width;
        break;
    default:   // i, l
        if (g->width <= 0) g->width = static_cast<int16_t>(p > 0 ? p : (g->type == 'i' ? 4 : 8));
        if (g->width > G4_MAX_TEXT) g->width = G4_MAX_TEXT;
        g->text_length = g->width;
        break;
    }
}

// Formats a field's value into out (G4_WORK_SIZE bytes); its length.
static int G3FORMAT(get_entry *g, char *out) {
    G3SIZE(g);
    const int tl = g->text_length;
    int n = 0;
    switch (g->type) {
    case 'C': {
        std::memcpy(out, g->variable, static_cast<size_t>(tl));
        n = tl;
        // Literals replace what the variable holds at their place: under 999-9999 the character at
        // index 3 is shown as a dash, whatever is stored there.
        for (int i = 0; g->picture != nullptr && i < tl && g->picture[i] != '\0'; ++i)
            if (G3IS_LITERAL(g->picture[i])) out[i] = g->picture[i];
        break;
    }
    case 'D': {
        char date[9];
        std::memcpy(date, g->variable, 8);
        date[8] = '\0';
        const char *text = c4format_date(date, g->picture ? g->picture : G3DATE_PICTURE);
        n = G3LENGTH(text, G4_MAX_TEXT);
        std::memcpy(out, text, static_cast<size_t>(n));
        break;
    }
    case 'N': {
        char *v = static_cast<char *>(g->variable);
        // Writes into the caller's variable, not only into the output: with length 6 and 2
        // decimals the point goes to index 3. Merely displaying the field can therefore change it.
        if (g->decimals > 0 && tl - g->decimals - 1 >= 0) v[tl - g->decimals - 1] = '.';
        std::memcpy(out, v, static_cast<size_t>(tl));
        n = tl;
        break;
    }
    case 'd': {
        const char *text = c4dtoa(*static_cast<double *>(g->variable), g->width, g->decimals);
        n = g->width;
        std::memcpy(out, text, static_cast<size_t>(n));
        break;
    }
    case 'i':
        c4ltoa(*static_cast<int16_t *>(g->variable), out, g->width);
        n = g->width;
        break;
    case 'l':
        c4ltoa(*static_cast<int32_t *>(g->variable), out, g->width);
        n = g->width;
        break;
    case 'L': {
        // No picture, or one that starts with L, shows T or F; any other picture shows Y or N.
        const bool yes_no = g->picture != nullptr && g->picture[0] != 'L';
        const bool value = *static_cast<int16_t *>(g->variable) != 0;
        out[0] = yes_no ? (value ? 'Y' : 'N') : (value ? 'T' : 'F');
        n = 1;
        break;
    }
    default:
        n = 0;
        break;
    }
    out[n] = '\0';
    return n;
}

// Writes count characters of text at a field position, blanks past its end.
static void G3PUT(const get_entry *g, int offset, const char *text, int length, int count) {
    char line[G4_WORK_SIZE];
    for (int i = 0; i < count && i < G4_MAX_TEXT; ++i) {
        const int at = offset + i;
        line[i] = at < length ? text[at] : ' ';
    }
    w4printn(g->row, g->column, line, count < G4_MAX_TEXT ? count : G4_MAX_TEXT);
}

// Shows field f with its current value; delimiters in delimiter_colour.  The
// window's text colour is left at the field's colour.
static void G3SHOW(int16_t f, int32_t delimiter_colour) {
    get_entry *g = g4entry(f);
    if (g == nullptr) return;
    char text[G4_WORK_SIZE];
    const int n = G3FORMAT(g, text);
    w4colour(delimiter_colour);
    if (g->delimiters[0] != 0) w4printn(g->row, g->column - 1, &g->delimiters[0], 1);
    if (g->delimiters[1] != 0) w4printn(g->row, g->column + g->width, &g->delimiters[1], 1);
    w4colour(g->colour);
    G3PUT(g, 0, text, n, g->width);
}

void g4display(void) {
    const window_entry *w = w4current();
    if (w == nullptr) return;
    // G3SHOW leaves the window in the colour of the field it drew, so the window's own colour is
    // kept for the delimiters and put back after the loop.
    const int32_t colour = w->colour;
    for (int16_t f = w->last_field; f >= 0;) {
        G3SHOW(f, colour);
        const get_entry *g = g4entry(f);
        f = g ? g->previous : -1;
    }
    w4colour(colour);
}

// ------------------------------------------------------------------ editing

namespace {

// The field being edited: its number, edit text and edit picture.
struct g3edit {
    // A number and not a pointer, because key and check routines may make the pool grow and move
    // the record.
    int16_t field;
    char text[G4_WORK_SIZE];
    char picture[G4_WORK_SIZE];
    // G3STORE compares this with text to tell an edited date from one that was only passed
    // through.
    char loaded[G4_WORK_SIZE];   // the edit text as loaded: was it edited?
    int picture_length;   // 0: every position free
    int length;           // n, the formatted length
    // Index into text. It may equal length, which means the field is full and makes g4edit act as
    // if Enter had been pressed.
    int position;
    // Index of the first character shown. Before each key is read, position - scroll is brought
    // into 0 to width - 1.
    int scroll;
};

}  // namespace

static char G3PICTURE_AT(const g3edit &e, int position) {
    return position < e.picture_length ? e.picture[position] : '\0';
}

static bool G3EDITABLE(const g3edit &e, int position) {
    return position >= 0 && position < e.length && !G3IS_LITERAL(G3PICTURE_AT(e, position));
}

// End of the editable run that starts at the position (exclusive).
static int G3RUN_END(const g3edit &e) {
    int end = e.position;
    while (G3EDITABLE(e, end)) ++end;
    return end;
}

static int G3NEXT_EDITABLE(const g3edit &e, int from) {
    for (int p = from + 1; p < e.length; ++p)
        if (G3EDITABLE(e, p)) return p;
    return -1;
}

static int G3PREVIOUS_EDITABLE(const g3edit &e, int from) {
    for (int p = from - 1; p >= 0; --p)
        if (G3EDITABLE(e, p)) return p;
    return -1;
}

static void G3LOAD(g3edit &e, int16_t f) {
    e.field = f;
    get_entry *g = g4entry(f);
    u4getmessage(g->message ? g->message : "");
    // Must come before the picture is built: it also sets the width and decimals used below.
    e.length = G3FORMAT(g, e.text);
    e.text[e.length] = '\0';
    e.picture_length = 0;
    if (g->picture != nullptr) {
        e.picture_length = G3LENGTH(g->picture, G4_MAX_TEXT);
        std::memcpy(e.picture, g->picture, static_cast<size_t>(e.picture_length));
    } else if (g->type == 'D') {
        e.picture_length = static_cast<int>(sizeof G3DATE_PICTURE) - 1;
        std::memcpy(e.picture, G3DATE_PICTURE, sizeof G3DATE_PICTURE);
    } else if (g->type == 'N' || g->type == 'd' || g->type == 'i') {
        // Number fields without a picture get one. Width 8 with 2 decimals puts the point at 8 - 2
        // - 1 = 5 and gives #####.##, so the cursor steps over the point as over any literal. An i
        // field still has decimals -1 and gets no point.
        e.picture_length = g->width;
        std::memset(e.picture, '#', static_cast<size_t>(g->width));
        const int point = g->width - g->decimals - 1;
        if (g->decimals >= 1 && point >= 0) {
            e.picture[point] = '.';
            if (point < e.length) e.text[point] = '.';
        }
    } else if (g->type == 'L') {
        e.picture_length = 1;
        e.picture[0] = 'L';
    }
    e.picture[e.picture_length] = '\0';
    std::memcpy(e.loaded, e.text, static_cast<size_t>(e.length) + 1);
    e.position = 0;
    e.scroll = 0;
}

// Stores the edit text into the field's variable by its type.
static void G3STORE(const g3edit &e) {
    get_entry *g = g4entry(e.field);
    const int tl = g->text_length;
    switch (g->type) {
    case 'C':
        std::memcpy(g->variable, e.text, static_cast<size_t>(tl));
        break;
    case 'D': {
        // A date the user only passed through keeps its stored text: the
        // picture may not hold all of it (the century).
        if (std::memcmp(e.text, e.loaded, static_cast<size_t>(e.length)) == 0) break;
        char *stored = static_cast<char *>(g->variable);
        const char *date = c4parse_date(e.text, e.picture);
        const bool century = std::strchr(e.picture, 'C') != nullptr;
        const bool blank = std::memcmp(date, "        ", 8) == 0;
        const bool stored_century = G3DIGIT(stored[0]) && G3DIGIT(stored[1]);
        // Taken before the parsed date overwrites them. A stored 19850312 whose year is edited to
        // 87 stays in 1987, whichever century the parser chose.
        const char keep[2] = {stored[0], stored[1]};
        std::memcpy(stored, date, 8);
        // Without a century in the picture an edited date stays in the
        // century it had; a blank date takes the parser's default.
        if (!century && !blank && stored_century) std::memcpy(stored, keep, 2);
        break;
    }
    case 'N': {
        // Reading the text and formatting it again gives the stored number one form, whatever
        // blanks or missing decimals were typed.
        const char *text = c4dtoa(c4atod(e.text, tl), tl, g->decimals < 0 ? 0 : g->decimals);
        std::memcpy(g->variable, text, static_cast<size_t>(tl));
        break;
    }
    case 'd':
        *static_cast<double *>(g->variable) = c4atod(e.text, g->width);
        break;
    case 'i':
        *static_cast<int16_t *>(g->variable) = c4atoi(e.text, g->width);
        break;
    case 'l':
        *static_cast<int32_t *>(g->variable) = c4atol(e.text, g->width);
        break;
    case 'L': {
        // Anything but Y or T, a blank included, is stored as 0.
        const char c = e.text[0];
        *static_cast<int16_t *>(g->variable) = (c == 'Y' || c == 'y' || c == 'T' || c == 't') ? 1 : 0;
        break;
    }
    default:
        break;
    }
}

// Does the number the edit text reads as (blanks, sign, digits, as c4atoi
// and c4atol read it) fit an i (int16) or l (int32) field?  Other types
// always fit.
static bool G3FITS(const char *text, int width, char type) {
    if (type != 'i' && type != 'l') return true;
    const uint32_t limit = type == 'i' ? 32767u : 2147483647u;
    int i = 0;
    while (i < width && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < width && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    uint32_t v = 0;
    for (; i < width && G3DIGIT(text[i]); ++i) {
        v = v * 10u + static_cast<uint32_t>(text[i] - '0');
        if (v > limit + 1u) return false;
    }
    // The negative side reaches one further: for an i field 32768 fits with a minus sign and is
    // refused without one.
    return v <= limit + (negative ? 1u : 0u);
}

// Does the picture character at the position accept the typed character?
// The character is made a capital where the picture asks for one.
static bool G3ACCEPTS(const g3edit &e, char type, char *c) {
    const char pc = G3PICTURE_AT(e, e.position);
    const bool date = type == 'D';
    switch (pc) {
    // For ! the capital has been made already, when g4edit read the key. The zero stands for a
    // position behind the picture, or for a field without one.
    case '\0': case '!': case 'X':
        return true;
    case '9':
        return G3DIGIT(*c);
    case '#':
        return G3DIGIT(*c) || *c == '+' || *c == '-' || *c == ' ';
    case 'A':
        return G3LETTER(*c);
    case 'N':
        return G3LETTER(*c) || G3DIGIT(*c);
    case 'L':
        *c = G3UPPER(*c);
        return *c == 'T' || *c == 'F' || *c == 'Y' || *c == 'N';
    case 'Y':
        // Y has two meanings: a digit of the year in a date field, a yes or no answer in other
        // fields.
        if (date) return G3DIGIT(*c) || *c == ' ';
        *c = G3UPPER(*c);
        return *c == 'Y' || *c == 'N';
    case 'C': case 'D':
        return date && (G3DIGIT(*c) || *c == ' ');
    case 'M': {
        if (!date) return false;
        if (*c == ' ') return true;
        int ms = 0;
        // The number of Ms in the whole picture decides: MM takes the month as digits, MMM as
        // letters of its name.
        for (int i = 0; i < e.picture_length; ++i) ms += e.picture[i] == 'M';
        return ms <= 2 ? G3DIGIT(*c) : G3LETTER(*c);
    }
    default:
        return false;
    }
}

// A "." typed into a numeric position: the integer part goes right-aligned
// before the point, the decimals become 0.  False when it does not apply.
static bool G3POINT(g3edit &e, const get_entry *g) {
    const char pc = G3PICTURE_AT(e, e.position);
    if ((pc != '9' && pc != '#') || g->decimals <= 0) return false;
    const int width = g->width;
    const int k = width - g->decimals - 1;
    if (k < 0 || width > e.length) return false;
    const int t = k - e.position;
    const char before = e.text[e.position > 0 ? e.position - 1 : 0];
    // At or behind the point, or after a blank, there is nothing to align; only the decimals are
    // set to 0 and the cursor moves behind the point.
    if (t > 0 && before != ' ') {
        std::memmove(e.text + t, e.text, static_cast<size_t>(width - t));
        std::memset(e.text, ' ', static_cast<size_t>(t));
    }
    for (int i = k + 1; i < width; ++i) e.text[i] = '0';
    e.text[k] = '.';
    e.position = k + 1;
    return true;
}

// Number of fields of a window (stops at 2: only "one" matters).
static int G3FIELDS(const window_entry *w) {
    if (w->first_field < 0) return 0;
    const get_entry *g = g4entry(w->first_field);
    return (g != nullptr && g->next >= 0) ? 2 : 1;
}

// Each pass of the loop gets one key, from pending_key, from a full field, from the key routine or
// from the keyboard. Keys that edit or move within the field go straight to the next pass, which
// redraws. Keys that leave it set next, and then the text is stored, checked, shown again and the
// next field loaded. Returns the key that ended the edit, or 0 when there is no window or no
// field.
int32_t g4edit(void) {
    const window_number wn = current_window;
    if (w4entry(wn) == nullptr) return 0;
    w4show(wn);
    g3saved_colour = w4colour(-1);
    g4display();
    if (w4entry(wn)->first_field < 0) return 0;

    g3edit e;
    G3LOAD(e, w4entry(wn)->first_field);
    int32_t key = 0;
    for (;;) {
        get_entry *g = g4entry(e.field);
        w4colour(g->colour);
        // Comes first, so a waiting key acts before the field is redrawn or its key routine is
        // called, and it is not made a capital.
        if (pending_key != 0) {
            key = pending_key;
            pending_key = 0;
        } else if (e.position >= e.length) {
            // The cursor has passed the last position: the field is finished as if Enter had been
            // pressed, and its text is drawn from the start instead of scrolled.
            key = KEY_ENTER;
            G3PUT(g, 0, e.text, e.length, g->width);
        } else if (G3IS_LITERAL(G3PICTURE_AT(e, e.position))) {
            // Copied from the picture again as the cursor steps over it, so the separator is right
            // whatever a key routine did to the text. After 12 in 99/99 the cursor moves from 2 to
            // 3.
            e.text[e.position] = e.picture[e.position];
            ++e.position;
            continue;
        } else {
            // Scrolls just far enough: with width 10, scroll 0 and the cursor at 10, scroll
            // becomes 1, characters 1 to 10 are shown and the caret stands in the last column.
            if (e.position - g->width >= e.scroll) e.scroll = e.position + 1 - g->width;
            if (e.position < e.scroll) e.scroll = e.position;
            G3PUT(g, e.scroll, e.text, e.length, g->width);
            w4caret(g->row, g->column + e.position - e.scroll);
            if (g->key_routine != nullptr) {
                e.text[e.length] = '\0';
                const int32_t r = g->key_routine(g, e.text, g->key_argument);
                // The next pass redraws the text, which the routine may have changed, and calls
                // the routine again.
                if (r == -1) continue;
                key = r == 0 ? g4waitkey() : r;
            } else {
                key = g4waitkey();
            }
            g = g4entry(e.field);
            if (key >= 0x20 && key <= 0x7F &&
                (g->upper != 0 || G3PICTURE_AT(e, e.position) == '!'))
                key = static_cast<unsigned char>(G3UPPER(static_cast<char>(key)));
        }
        g = g4entry(e.field);

        // Keys that stay in the field.
        int next = -2;   // -2 stay; -1 end; else the field to load
        // A continue here goes on with the outer loop, so the next pass redraws the field; break
        // leads to the keys that leave it.
        switch (key) {
        case KEY_HOME: case G3_CTRL_A:
            e.position = 0;
            continue;
        case KEY_END: case G3_CTRL_F: {
            int last = -1;
            for (int i = 0; i < e.length; ++i)
                if (e.text[i] != ' ' && e.text[i] != '\0') last = i;
            if (last < 0) {
                e.position = 0;
            } else {
                // Goes behind the last character that is not blank: SMITH in a field of 10 gives
                // position 5. In a full field there is no such place and the cursor stands on the
                // last character.
                const int p = G3NEXT_EDITABLE(e, last);
                e.position = p >= 0 ? p : last;
            }
            continue;
        }
        case KEY_RIGHT: case G3_CTRL_D: {
            const int p = G3NEXT_EDITABLE(e, e.position);
            if (p >= 0) e.position = p;
            continue;
        }
        case KEY_LEFT: case G3_CTRL_S: {
            const int p = G3PREVIOUS_EDITABLE(e, e.position);
            if (p >= 0) e.position = p;
            continue;
        }
        case KEY_BACKSPACE: case KEY_DEL: case G3_CTRL_G: {
            // Backspace steps back to the previous editable position, over literals if need be,
            // and then deletes as Del does. Del at index 1 of a run ABCD leaves ACD and a blank.
            if (key == KEY_BACKSPACE) {
                const int p = G3PREVIOUS_EDITABLE(e, e.position);
                if (p < 0) continue;
                e.position = p;
            }
            const int end = G3RUN_END(e);
            if (end > e.position) {
                std::memmove(e.text + e.position, e.text + e.position + 1,
                             static_cast<size_t>(end - e.position - 1));
                e.text[end - 1] = ' ';
            }
            continue;
        }
        case G3_CTRL_Y: {
            const int end = G3RUN_END(e);
            for (int i = e.position; i < end; ++i) e.text[i] = ' ';
            continue;
        }
        case KEY_INS: case G3_CTRL_V:
            g3insert = g3insert ? 0 : 1;
            if (g3insert) w4cursor_shape(4, 7);
            else w4cursor_shape(6, 7);
            continue;
        default:
            break;
        }

        // Keys that leave the field.
        bool silent = false;   // Up and the like ending a one-field window
        switch (key) {
        case KEY_ENTER: case KEY_TAB: case G3_CTRL_B: case KEY_DOWN:
            // Behind the last field this is -1, the same value that ends the edit.
            next = g->next;
            break;
        case KEY_UP: case KEY_SHIFT_TAB: case G3_CTRL_Z:
            if (G3FIELDS(w4entry(wn)) == 1) {
                next = -1;
                silent = true;
            } else {
                // Up in the first of several fields loads that field again, after it has been
                // stored and checked like any field that is left.
                next = g->previous >= 0 ? g->previous : e.field;
            }
            break;
        case KEY_CTRL_HOME:
            next = w4entry(wn)->first_field;
            break;
        case KEY_CTRL_END:
            next = w4entry(wn)->last_field;
            break;
        default:
            // Codes above FFh that no case above took end the edit and are returned, so the caller
            // can act on function keys. Other keys leave next at -2 and are treated as typed.
            if (key == KEY_ESC || key == G3_CTRL_W || key == G3_CTRL_Q || key > 0xFF) next = -1;
            break;
        }

        if (next == -2) {
            // A typed character, or a key that does nothing.
            if (key < 0x20 || key > 0x7E) continue;
            char c = static_cast<char>(key);
            // Tried before G3ACCEPTS, which refuses a point at a 9 or # position.
            if (c == '.' && G3POINT(e, g)) continue;
            if (!G3ACCEPTS(e, g->type, &c)) {
                G3BELL();
                continue;
            }
            const int end = G3RUN_END(e);
            char before[G4_WORK_SIZE];
            // Kept because an insert also pushes characters along; putting back the typed one
            // alone would not undo it.
            std::memcpy(before, e.text, static_cast<size_t>(e.length));
            // Inserting drops the last character of the run: X typed at index 1 of ABCD gives
            // AXBC.
            if (g3insert && end - e.position > 1)
                std::memmove(e.text + e.position + 1, e.text + e.position,
                             static_cast<size_t>(end - e.position - 1));
            e.text[e.position] = c;
            // A number the field cannot hold is refused like a character
            // the picture refuses, never stored wrapped.
            if (!G3FITS(e.text, g->width, g->type)) {
                std::memcpy(e.text, before, static_cast<size_t>(e.length));
                G3BELL();
                continue;
            }
            ++e.position;
            continue;
        }

        // Deleting a blank can still join digits into a number the field
        // cannot hold: nothing is stored, and the cursor stays in the field
        // unless Esc or Ctrl-Q leave it.
        const bool fits = G3FITS(e.text, g->width, g->type);
        if (!fits && key != KEY_ESC && key != G3_CTRL_Q) {
            G3BELL();
            // A cursor left behind the text would make Enter again on the next pass, and the loop
            // would ring the bell without ever reading a key.
            if (e.position >= e.length) {
                const int p = G3PREVIOUS_EDITABLE(e, e.length);
                e.position = p >= 0 ? p : 0;
            }
            continue;
        }
        if (g3bell && !silent) G3BELL();
        // Esc and Ctrl-Q also store what was typed; they skip only the checks below. A caller that
        // wants to cancel must keep the old value itself. A number that does not fit is the
        // exception and leaves the variable alone.
        if (fits) G3STORE(e);
        if (key != KEY_ESC && key != G3_CTRL_Q) {
            g = g4entry(e.field);
            bool refused = g->check != nullptr && g->check(g) != 0;
            // The check routine may have made the pool grow, so the address from before the call
            // is not used again.
            g = g4entry(e.field);
            if (!refused && g->type == 'D') {
                double julian = 0.0;
                // Only -1 refuses the date; any other result of c4julian lets the field be left.
                if (c4julian(static_cast<const char *>(g->variable), &julian) == -1) {
                    w4alert(" Illegal Date: ", e.text, nullptr);
                    // Makes the edited window current again after the alert, since the drawing
                    // calls that follow work on the current window.
                    w4select(wn);
                    refused = true;
                }
            }
            if (refused) {
                // The cursor stays in the field.  A field typed full would
                // end again at once: the cursor goes back onto its text.
                if (e.position >= e.length) {
                    const int p = G3PREVIOUS_EDITABLE(e, e.length);
                    e.position = p >= 0 ? p : 0;
                }
                continue;
            }
        }
        // Formats the field again from its variable, so the screen shows the value as stored and a
        // scrolled text is back at its start.
        G3SHOW(e.field, g3saved_colour);
        if (next >= 0) {
            G3LOAD(e, static_cast<int16_t>(next));
            continue;
        }
        break;
    }

    // Fetched anew and tested, because the routines called during the edit may have changed the
    // window pool. Once the fields are released, the window's chain is marked empty so that no
    // freed number is followed.
    window_entry *w = w4entry(wn);
    if (w != nullptr && w->release_fields != 0 && w->first_field >= 0 && field_table != nullptr) {
        h4freechain(&field_table, w->first_field);
        w = w4entry(wn);
        w->first_field = -1;
        w->last_field = -1;
    }
    w4select(wn);
    w4colour(g3saved_colour);
    u4getmessage("");
    w4caret(-1, -1);
    return key;
}

// ------------------------------------------------------------- pick menus

int32_t g4pickkey(get_entry *field, char *edit_text, int16_t menu_window) {
    const int32_t key = g4waitkey();
    if (key != KEY_F1 && key != G3_CTRL_L) return key;
    const int32_t r = g4menu(field, edit_text, menu_window);
    // Leaving the menu by Esc or Ctrl-Q only closes it: -1 makes g4edit redraw and wait again,
    // where the key itself would end the whole edit.
    return (r == KEY_ESC || r == G3_CTRL_Q) ? -1 : r;
}

// Set directly as a key routine, it runs the menu as soon as the cursor waits in the field.
// n4getmenus must have prepared the menu, because the result is read by its coding: 0 or less
// names the chosen item, above 0 is the key that left the menu.
int32_t g4menu(get_entry *field, char *edit_text, int16_t menu_window) {
    // Copies of what is needed after the menu ran: it may grow the pools.
    const int tl = field->text_length;
    const char *message = field->message;
    u4getmessage("");
    const window_number previous = w4select(menu_window);
    if (tl < 0 || tl > G4_MAX_TEXT) {
        u4report(950, "g4menu", nullptr);
        return -1;
    }
    // Starts the menu on the item that matches the present text, if there is one.
    const item_number found = n4find(edit_text);
    if (found >= 0) n4preselect(found);
    // The menu loop only draws its menu while pending_key is 0, and the
    // editor has consumed it by now: the pick menu is meant to run.
    const int32_t saved_pending = pending_key;
    if (pending_key == 0) pending_key = 1;
    int16_t wn = menu_window;
    int32_t r = n4run(&wn);
    // Without this the 1 set above would stay behind, and g4edit would take it as Ctrl-A.
    pending_key = saved_pending;
    w4select(previous);
    // 7FFFh is the code n4getmenus gives item 0; it must be turned back before the sign is tested,
    // or it would pass for a key.
    if (r == 0x7FFF) r = 0;
    if (r <= 0) {
        const menu_item *item = n4entry(static_cast<item_number>(-r));
        // An item of another menu is not copied, though the field is still left with Enter.
        if (item != nullptr && item->window == menu_window) {
            // Cuts the item text to the field or pads it with blanks, so no rest of a longer old
            // text remains. The buffer must hold tl + 1 characters.
            const int n = G3LENGTH(item->text, tl);
            std::memcpy(edit_text, item->text, static_cast<size_t>(n));
            std::memset(edit_text + n, ' ', static_cast<size_t>(tl - n));
            edit_text[tl] = '\0';
        }
        u4getmessage(message ? message : "");
        return KEY_ENTER;
    }
    // The first group goes back to the editor as it is. Keys that lead backwards become Shift-Tab,
    // for the previous field, and the rest become Enter, for the next.
    switch (r) {
    case 2: case 3: case 14: case 17: case 18: case KEY_ESC:
    case KEY_PGUP: case KEY_PGDN: case KEY_CTRL_END: case KEY_CTRL_HOME:
        return r;
    case 5: case 19: case 26: case KEY_SHIFT_TAB: case KEY_UP: case KEY_LEFT:
        return KEY_SHIFT_TAB;
    default:
        return KEY_ENTER;
    }
}

// Prepares the pick menus of a window's fields for g4menu. Call it after the fields, their key
// routines and the menu items are defined and before g4edit, since fields or items added later are
// not reached.
void n4getmenus(window_number window) {
    const window_entry *w = w4entry(window);
    if (w == nullptr) return;
    for (int16_t f = w->first_field; f >= 0;) {
        const get_entry *g = g4entry(f);
        if (g == nullptr) break;
        // Read before the calls below, which may move the pools and leave g pointing at old
        // memory.
        const int16_t next = g->next;
        if (g->key_routine == g4menu || g->key_routine == g4pickkey) {
            const window_number m = g->key_argument;
            w = w4entry(window);
            // The menu drops down one row below its field: window top 5 and field row 2 give row
            // 8.
            const int32_t row = w->top + g->row + 1;
            const int32_t column = w->left + g->column;
            if (window_entry *mw = w4entry(m)) {
                mw->exit_key1 = KEY_ESC;
                mw->exit_key2 = KEY_SHIFT_TAB;
                mw->exit_low = 0;
                mw->exit_high = 127;
                n4dropdown(m, row, column);
                mw = w4entry(m);
                for (item_number i = mw ? mw->first_item : -1; i >= 0;) {
                    menu_item *item = n4entry(i);
                    if (item == nullptr) break;
                    // Replaces whatever the item did before, so a menu prepared here serves as a
                    // pick list only.
                    item->choose = nullptr;
                    // Codes the item number as a negative so that g4menu can tell it from a key:
                    // item 5 becomes FFFBh, which is -5 as an int16. Item 0 has no negative and
                    // gets 7FFFh.
                    item->choose_argument1 = i == 0 ? 0x7FFF : static_cast<uint16_t>(-i);
                    i = item->next;
                }
            }
        }
        f = next;
        w = w4entry(window);
        if (w == nullptr) break;
    }
}
