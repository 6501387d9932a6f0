// e4compile: the expression compiler.
//
// One pass of operator-priority parsing: an operand, an operator, an
// operand, ...  Pending operators wait on a byte stack in the first 64 bytes
// of the work area, growing down from byte 64; an operator pops and writes
// every waiting one of greater or equal priority before it is pushed, so
// equal priorities group from the left.  Elements are written downward from
// the end of the area, each in front of the one written before, so the code
// read forward is the reverse of the postfix order: operator first, then its
// operands from the last to the first.
//
// Prefix operators (.NOT. and a sign in front of something that is not a
// number) are pushed without popping anything: they apply to everything
// after them up to the first operator that does not bind tighter.  A prefix
// sign writes the number 0 first, so -X is the code of 0 - X.
//
// Invariant: nothing is written below byte 0 of the stack or below byte 64
// by the code; an overflow ends the compilation at once (error 540).
#include "datafile/e4compile.h"
#include "datafile/e4run.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "datafile/d4base.h"
#include "datafile/d4file.h"
#include "datafile/f4field.h"
#include "datafile/h4pool.h"
#include "datafile/u4lock.h"
#include "datafile/u4report.h"

namespace {

// Stack entries besides the operator codes.
constexpr uint8_t E3MARK = 0xFE;   // open bracket or open argument list
constexpr uint8_t E3NEG = 0xF5;    // prefix "-": writes E4_SUB
constexpr uint8_t E3POS = 0xF4;    // prefix "+": writes E4_ADD

const char *pos;          // parse position
const char *source;       // the text quoted in error reports
uint8_t *stack_bottom;    // empty stack: top == bottom (byte 64)
uint8_t *stack_top;       // newest entry; entries lie from here to bottom
uint8_t *stack_floor;     // byte 0
uint8_t *code;            // first byte of the code built so far
uint8_t *code_floor;      // the code may not reach below here (byte 64)

// Priorities, doubled so that the prefix sign finds room between ** and *.
int E3PRIORITY(uint8_t entry) {
    switch (entry) {
    case E4_POW: return 18;
    case E3NEG: case E3POS: return 17;
    case E4_MUL: case E4_DIV: return 16;
    case E4_ADD: case E4_SUB: return 14;
    case E4_GE: case E4_LE: case E4_GT: case E4_LT: case E4_EQ: case E4_NE:
    case E4_IN: return 12;
    case E4_NOT: return 10;
    case E4_AND: return 8;
    case E4_OR: return 6;
    case E3MARK: return 4;
    default: return 0;
    }
}

bool E3BLANK(char c) {
    const uint8_t u = static_cast<uint8_t>(c);
    return u >= 1 && u <= 32;
}
void E3SKIP() {
    while (E3BLANK(*pos)) ++pos;
}
char E3UPPER(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
bool E3DIGIT(char c) { return c >= '0' && c <= '9'; }

// True when text begins with word, letters in any case.  Stops at the first
// difference, so it never reads past the text's zero.
bool E3WORD(const char *text, const char *word) {
    for (; *word; ++word, ++text)
        if (E3UPPER(*text) != *word) return false;
    return true;
}

int E3FAIL(int16_t number) {
    const char *texts[1] = {source};
    E3REPORT(number, texts, 1);
    return -1;
}

// Room for n more bytes of code in front of the code built so far.
uint8_t *E3RESERVE(int32_t n) {
    if (code - code_floor < n) return nullptr;
    code -= n;
    return code;
}
int E3WRITE1(uint8_t c) {
    uint8_t *p = E3RESERVE(1);
    if (!p) return E3FAIL(540);
    *p = c;
    return 0;
}
int E3WRITE_NUMBER(double v) {
    uint8_t *p = E3RESERVE(9);
    if (!p) return E3FAIL(540);
    p[0] = E4_NUMBER;
    D3PUTDOUBLE(p + 1, v);
    return 0;
}
int E3WRITE_TEXT(const char *text, int32_t n) {
    uint8_t *p = E3RESERVE(n + 2);
    if (!p) return E3FAIL(540);
    p[0] = E4_TEXT;
    p[1] = static_cast<uint8_t>(n);
    if (n > 0) std::memcpy(p + 2, text, static_cast<size_t>(n));
    return 0;
}

int E3PUSH(uint8_t entry) {
    if (stack_top <= stack_floor) return E3FAIL(540);
    *--stack_top = entry;
    return 0;
}
uint8_t E3TOP() { return stack_top < stack_bottom ? *stack_top : 0; }
int E3POP_WRITE() {
    const uint8_t e = *stack_top++;
    if (e == E3NEG) return E3WRITE1(E4_SUB);
    if (e == E3POS) return E3WRITE1(E4_ADD);
    return E3WRITE1(e);
}
// Pops and writes every entry down to the nearest bracket marker (kept).
int E3POP_TO_MARK() {
    while (stack_top < stack_bottom && *stack_top != E3MARK)
        if (E3POP_WRITE() < 0) return -1;
    return 0;
}

int E3EXPRESSION();

struct function_name {
    const char *name;
    uint8_t code;
};
constexpr function_name functions[] = {
    {"STR", E4_STR},       {"VAL", E4_VAL},         {"IIF", E4_IIF},
    {"DEL", E4_DEL},       {"DATE", E4_DATE},       {"DTOC", E4_DTOC},
    {"DTOS", E4_DTOS},     {"CTOD", E4_CTOD},       {"TIME", E4_TIME},
    {"RECNO", E4_RECNO},   {"UPPER", E4_UPPER},     {"SUBSTR", E4_SUBSTR},
    {"DELETED", E4_DELETED}, {"RECCOUNT", E4_RECCOUNT},
};

// A function call; pos is at the "(" after the name of n characters.
int E3FUNCTION(const char *name, int32_t n) {
    uint8_t fn = 0;
    for (const function_name &f : functions)
        if (static_cast<int32_t>(std::strlen(f.name)) == n && E3WORD(name, f.name)) {
            fn = f.code;
            break;
        }
    if (fn == 0) return E3FAIL(570);
    ++pos;
    if (E3PUSH(E3MARK) < 0) return -1;
    int32_t count = 0;
    for (;;) {
        E3SKIP();
        if (*pos == 0) return E3FAIL(560);
        if (*pos == ')') break;
        if (E3EXPRESSION() < 0) return -1;
        E3SKIP();
        ++count;
        if (*pos == ')') break;
        if (*pos == ',') {
            ++pos;
            continue;
        }
        return E3FAIL(520);   // the text ends after the argument
    }
    ++pos;
    ++stack_top;   // the marker
    // A source of at most 254 characters has fewer than 128 arguments; a
    // longer text fails its length check once the parse is done.
    if (E3WRITE1(static_cast<uint8_t>(count)) < 0) return -1;
    return E3WRITE1(fn);
}

// A name: a field, an alias and its field, or a function call.  1 when an
// element was written, 0 when the name is no field (pos then stands where
// the number and text rules go on), -1 on failure.
int E3NAME() {
    const char *start = pos;
    const char *end = start;
    while (*end && u4namechar(*end)) ++end;
    if (end == start) return 0;
    const char *after = end;
    while (E3BLANK(*after)) ++after;
    if (*after == '(') {
        pos = after;
        return E3FUNCTION(start, static_cast<int32_t>(end - start)) < 0 ? -1 : 1;
    }
    database_number db = selected_database;
    if (end[0] == '-' && end[1] == '>') {
        char alias[65];
        const int32_t n = static_cast<int32_t>(end - start) < 64
                              ? static_cast<int32_t>(end - start) : 64;
        std::memcpy(alias, start, static_cast<size_t>(n));
        alias[n] = 0;
        db = d4named(alias);
        if (db < 0) return E3FAIL(500);
        pos = end + 2;
        start = pos;
        end = start;
        while (*end && u4namechar(*end)) ++end;
    }
    const int32_t n = static_cast<int32_t>(end - start);
    if (n < 1 || n > 10) return 0;
    char name[11];
    std::memcpy(name, start, static_cast<size_t>(n));
    name[n] = 0;
    const database_number saved = selected_database;
    selected_database = db;
    const field_ref ref = f4byname(name);
    selected_database = saved;
    if (ref < 0) return 0;
    uint8_t *p = E3RESERVE(5);
    if (!p) return E3FAIL(540);
    p[0] = E4_FIELD;
    D3PUT32(p + 1, ref);
    pos = end;
    return 1;
}

// One operand, with any prefix operators in front of it.
int E3OPERAND() {
    for (;;) {
        E3SKIP();
        const char c = *pos;
        if (c == '(') {
            ++pos;
            if (E3PUSH(E3MARK) < 0) return -1;
            if (E3EXPRESSION() < 0) return -1;
            E3SKIP();
            if (*pos != ')') return E3FAIL(560);
            ++pos;
            ++stack_top;   // the marker
            return 0;
        }
        if (c == '.') {
            if (E3WORD(pos, ".TRUE.")) { pos += 6; return E3WRITE1(E4_TRUE); }
            if (E3WORD(pos, ".FALSE.")) { pos += 7; return E3WRITE1(E4_FALSE); }
            if (E3WORD(pos, ".T.")) { pos += 3; return E3WRITE1(E4_TRUE); }
            if (E3WORD(pos, ".F.")) { pos += 3; return E3WRITE1(E4_FALSE); }
            if (E3WORD(pos, ".NOT.")) {
                pos += 5;
                if (E3PUSH(E4_NOT) < 0) return -1;
                continue;
            }
        }
        const int named = E3NAME();
        if (named != 0) return named < 0 ? -1 : 0;
        const char d = *pos;
        if (E3DIGIT(d) || d == '-' || d == '+') {
            double v = 0;
            const int32_t used = E3NUMBER(pos, INT32_MAX, &v);
            if (used == 0) {
                // A sign in front of something that is not a number: 0,
                // then the sign as a prefix operator.
                if (E3WRITE_NUMBER(0.0) < 0) return -1;
                ++pos;
                if (E3PUSH(d == '-' ? E3NEG : E3POS) < 0) return -1;
                continue;
            }
            pos += used;
            // "2.AND.X": the point belongs to the operator word.
            if (pos[-1] == '.' && (std::strncmp(pos - 1, ".AND.", 5) == 0 ||
                                   std::strncmp(pos - 1, ".OR.", 4) == 0 ||
                                   std::strncmp(pos - 1, ".NOT.", 5) == 0))
                --pos;
            return E3WRITE_NUMBER(v);
        }
        if (d == '\'' || d == '"') {
            const char *close = std::strchr(pos + 1, d);
            if (!close) return E3FAIL(590);
            const int64_t n = close - (pos + 1);
            if (n > E4_MAX_TEXT) return E3FAIL(540);
            if (E3WRITE_TEXT(pos + 1, static_cast<int32_t>(n)) < 0) return -1;
            pos = close + 1;
            return 0;
        }
        return E3FAIL(580);
    }
}

// An operator code, or 0 after error 575.
uint8_t E3OPERATOR() {
    E3SKIP();
    const char c = *pos;
    switch (c) {
    case '+': ++pos; return E4_ADD;
    case '-': ++pos; return E4_SUB;
    case '*':
        if (pos[1] == '*') { pos += 2; return E4_POW; }
        ++pos; return E4_MUL;
    case '/': ++pos; return E4_DIV;
    case '^': ++pos; return E4_POW;
    case '>':
        if (pos[1] == '=') { pos += 2; return E4_GE; }
        ++pos; return E4_GT;
    case '<':
        if (pos[1] == '=') { pos += 2; return E4_LE; }
        if (pos[1] == '>') { pos += 2; return E4_NE; }
        ++pos; return E4_LT;
    case '=': ++pos; return E4_EQ;
    case '#': ++pos; return E4_NE;
    case '$': ++pos; return E4_IN;
    case '.':
        if (E3WORD(pos, ".AND.")) { pos += 5; return E4_AND; }
        if (E3WORD(pos, ".OR.")) { pos += 4; return E4_OR; }
        if (E3WORD(pos, ".NOT.")) { pos += 5; return E4_NOT; }
        break;
    default:
        break;
    }
    E3FAIL(575);
    return 0;
}

// An expression up to the end of the text, a ")" or a "," (not passed).
int E3EXPRESSION() {
    for (;;) {
        if (E3OPERAND() < 0) return -1;
        E3SKIP();
        if (*pos == 0 || *pos == ')' || *pos == ',') return E3POP_TO_MARK();
        const uint8_t op = E3OPERATOR();
        if (op == 0) return -1;
        while (E3PRIORITY(E3TOP()) >= E3PRIORITY(op))
            if (E3POP_WRITE() < 0) return -1;
        if (E3PUSH(op) < 0) return -1;
    }
}

// The last report, copied so that it outlives the expression it names.
int16_t report_number = 0;
std::string report_texts[E4_REPORT_TEXTS];   // a report is no hot path
int report_count = 0;

bool E3DIGITS_AT(const char *t, int32_t i, int32_t length) {
    return i < length && t[i] >= '0' && t[i] <= '9';
}

}  // namespace

void E3REPORT(int16_t number, const char *const *texts, int count) {
    const char *t[E4_REPORT_TEXTS] = {};
    report_number = number;
    report_count = 0;
    for (int i = 0; i < count && i < E4_REPORT_TEXTS && texts[i]; ++i) {
        report_texts[i] = texts[i];
        t[i] = texts[i];
        ++report_count;
    }
    u4report(number, t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9],
             static_cast<const char *>(nullptr));
}

int16_t e4error(void) { return report_number; }

const char *e4error_text(int i) {
    return (i >= 0 && i < report_count) ? report_texts[i].c_str() : nullptr;
}

void E3CLEAR_ERROR() { report_number = 0; report_count = 0; }

int32_t E3NUMBER(const char *text, int32_t length, double *value) {
    *value = 0;
    int32_t i = 0;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const int32_t digits_at = i;
    int32_t digits = 0;
    while (E3DIGITS_AT(text, i, length)) ++i, ++digits;
    int32_t point_end = i;
    if (i < length && text[i] == '.') {
        int32_t j = i + 1;
        while (E3DIGITS_AT(text, j, length)) ++j, ++digits;
        point_end = j;
    }
    if (digits == 0) return 0;
    i = point_end;
    if (i < length && (text[i] == 'e' || text[i] == 'E')) {
        int32_t j = i + 1;
        if (j < length && (text[j] == '+' || text[j] == '-')) ++j;
        if (E3DIGITS_AT(text, j, length)) {
            while (E3DIGITS_AT(text, j, length)) ++j;
            i = j;
        }
    }
    // The span is known to be a plain decimal number, so the conversion
    // (correctly rounded, locale-free) sees nothing it could read otherwise.
    double v = 0;
    const char *first = text + digits_at;
    const std::from_chars_result r =
        std::from_chars(first, text + i, v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Beyond the double range: an infinity when the number is large,
        // 0 when it is tiny.  Its decimal magnitude decides: the place of
        // the first non-zero digit relative to the point, plus the exponent.
        int64_t place = 0;
        bool seen = false, after_point = false;
        const char *e = first;
        for (; e < text + i && *e != 'e' && *e != 'E'; ++e) {
            if (*e == '.') { after_point = true; continue; }
            if (!seen && *e == '0') { if (after_point) --place; continue; }
            if (!seen) seen = true;
            if (!after_point) ++place;
        }
        int64_t exponent = 0;
        if (e < text + i) {
            ++e;
            const bool minus = *e == '-';
            if (*e == '+' || *e == '-') ++e;
            for (; e < text + i; ++e)
                if (exponent < 100000) exponent = exponent * 10 + (*e - '0');
            if (minus) exponent = -exponent;
        }
        v = (seen && place + exponent > 0) ? HUGE_VAL : 0.0;
    }
    *value = negative ? -v : v;
    return i;
}

int16_t e4compile(const char *text, uint8_t **out) {
    E3CLEAR_ERROR();
    if (!expr_work) d4startup();
    source = text ? text : "";
    pos = source;
    int32_t size = expr_work ? expr_work_size : 0;
    if (size < 0) size = 0;
    const int32_t stack_bytes = size < E4_STACK_BYTES ? size : E4_STACK_BYTES;
    stack_floor = expr_work;
    stack_bottom = expr_work + stack_bytes;
    stack_top = stack_bottom;
    code_floor = stack_bottom;
    code = expr_work + size;
    if (!text || !out) return static_cast<int16_t>(E3FAIL(510));

    if (E3EXPRESSION() < 0) return -1;
    const size_t n = std::strlen(text);
    if (n > static_cast<size_t>(E4_MAX_SOURCE)) return static_cast<int16_t>(E3FAIL(540));
    if (E3WRITE_TEXT(text, static_cast<int32_t>(n) + 1) < 0) return -1;
    if (E3WRITE_NUMBER(static_cast<double>(selected_database)) < 0) return -1;

    const int32_t length = static_cast<int32_t>(expr_work + size - code);
    uint8_t *block = static_cast<uint8_t *>(h4alloc(static_cast<uint32_t>(length)));
    if (!block) return -1;
    std::memcpy(block, code, static_cast<size_t>(length));
    *out = block;
    return static_cast<int16_t>(length);
}
