// e4run: the expression evaluator.
//
// The code of a compiled expression is walked recursively from its first
// byte.  An element evaluates its operands into consecutive space of the
// work area, the right operand first at the element's own place and the left
// one after it, then combines them in place; only a type and a length go back
// up the recursion.  Every element checks its space against the end of the
// area before it writes.  The area's last byte is kept spare, so the zero
// after a result always has its place.
#include "datafile/e4run.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "datafile/c4date.h"
#include "datafile/d4file.h"
#include "datafile/d4record.h"
#include "datafile/e4compile.h"
#include "datafile/f4field.h"
#include "datafile/h4pool.h"
#include "datafile/u4report.h"
#include "platform/pcclock.h"

namespace {

struct e3value {
    uint8_t type;     // 'C', 'N', 'D', 'L'; 0 for an argument not given
    int32_t length;
};

const uint8_t *ip;          // position in the code
const char *running = "";   // source text of the running expression
uint8_t *area_end;          // end of the usable work area (spare byte after)
uint8_t last_type = 0xFF;
int32_t last_length = 0;

int32_t E3ROOM(const uint8_t *p) { return static_cast<int32_t>(area_end - p); }

const char *E3TYPE_NAME(uint8_t t) {
    switch (t) {
    case 'C': return "Character";
    case 'D': return "Date";
    case 'L': return "Logical";
    case 'N': return "Numeric";
    default: return nullptr;
    }
}

const char *E3CODE_NAME(uint8_t code) {
    static const char *const operators[] = {
        "+", "-", "*", "/", "**  or  ^", ".AND.", ".OR.", ".NOT.", ">=", "<=",
        ">", "<", "=", "# or <>", "$"};
    static const char *const functions[] = {
        "DATE", "DTOC", "CTOD", "RECNO", "RECCOUNT", "TIME", "STR",
        "VAL", "SUBSTR", "IIF", "DELETED", "DEL", "UPPER", "DTOS"};
    if (code >= E4_ADD && code <= E4_IN) return operators[code - E4_ADD];
    if (code >= E4_FIRST_FUNCTION && code <= E4_LAST_FUNCTION)
        return functions[code - E4_FIRST_FUNCTION];
    return "";
}

int E3FAIL(int16_t number) {
    const char *texts[1] = {running};
    E3REPORT(number, texts, 1);
    return -1;
}

// Error 550 with up to three operand types; a type without a name (an
// argument not given) ends the list after its label.
int E3WRONG(uint8_t code, int count, uint8_t t1, uint8_t t2 = 0, uint8_t t3 = 0) {
    const char *n1 = E3TYPE_NAME(t1);
    const char *n2 = count >= 2 ? E3TYPE_NAME(t2) : nullptr;
    const char *n3 = count >= 3 ? E3TYPE_NAME(t3) : nullptr;
    const char *l2 = count >= 2 ? "Second Operand Type:" : nullptr;
    const char *l3 = count >= 3 ? "Third Operand Type:" : nullptr;
    const char *texts[] = {"Expression:", running, "Operator or Function:", E3CODE_NAME(code),
                           "First Operand Type:", n1, l2, n2, l3, n3};
    E3REPORT(550, texts, 10);
    return -1;
}

double E3DOUBLE(const uint8_t *p) {
    double v;
    std::memcpy(&v, p, 8);
    return v;
}
void E3SET_DOUBLE(uint8_t *p, double v) { std::memcpy(p, &v, 8); }
int16_t E3LOGICAL(const uint8_t *p) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
int E3SET_LOGICAL(uint8_t *p, bool v, e3value *out) {
    if (E3ROOM(p) < 2) return E3FAIL(540);
    const int16_t w = v ? 1 : 0;
    std::memcpy(p, &w, 2);
    *out = {'L', 2};
    return 0;
}

uint8_t E3UPPER(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c; }

// Texts and dates compare over the shorter length, letters as capitals.
int E3COMPARE(const uint8_t *a, int32_t alen, const uint8_t *b, int32_t blen) {
    const int32_t n = alen < blen ? alen : blen;
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t x = E3UPPER(a[i]), y = E3UPPER(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// A $ B: A empty, or A found in B with its first byte matching exactly.
bool E3CONTAINED(const uint8_t *a, int32_t alen, const uint8_t *b, int32_t blen) {
    if (alen == 0) return true;
    for (int32_t i = 0; i + alen <= blen; ++i)
        if (b[i] == a[0] && E3COMPARE(a, alen, b + i, alen) == 0) return true;
    return false;
}

// The data file that RECNO(), DELETED() and DEL() read, or null after 240.
database_entry *E3SELECTED() {
    database_entry *e = d4entry_of(selected_database);
    if (!e) E3FAIL(240);
    return e;
}

// Zero-padded digits of a date or time part (c4ltoa writes no terminator).
void E3DIGITS(uint8_t *out, int32_t value, int width) {
    (void)c4ltoa(value, reinterpret_cast<char *>(out), -width);
}

int E3EVAL(uint8_t *p, e3value *v);

int E3FIELD(uint8_t *p, field_ref ref, e3value *v) {
    const field_descriptor *d = f4descriptor(ref);
    const uint8_t *at = d ? f4pointer(ref) : nullptr;
    if (!d || !at) return E3FAIL(580);
    switch (d->type) {
    case 'N':
    case 'F':
        if (E3ROOM(p) < 8) return E3FAIL(540);
        E3SET_DOUBLE(p, f4value(ref));
        *v = {'N', 8};
        return 0;
    case 'D': {
        if (E3ROOM(p) < 8) return E3FAIL(540);
        const int32_t n = d->length < 8 ? (d->length > 0 ? d->length : 0) : 8;
        std::memcpy(p, at, static_cast<size_t>(n));
        std::memset(p + n, ' ', static_cast<size_t>(8 - n));
        *v = {'D', 8};
        return 0;
    }
    case 'L':
        return E3SET_LOGICAL(p, f4true(ref) == 1, v);
    case 'C': {
        const int32_t n = d->length > 0 ? d->length : 0;
        if (E3ROOM(p) < n) return E3FAIL(540);
        std::memcpy(p, at, static_cast<size_t>(n));
        *v = {'C', n};
        return 0;
    }
    default:
        return E3FAIL(580);
    }
}

int E3BINARY(uint8_t op, uint8_t *p, e3value *v) {
    e3value b, a;
    if (E3EVAL(p, &b) < 0) return -1;
    uint8_t *pa = p + b.length;
    if (E3EVAL(pa, &a) < 0) return -1;
    const bool arithmetic = op <= E4_POW;
    // Arithmetic names the left operand first, the others the right one.
    auto wrong = [&] {
        return arithmetic ? E3WRONG(op, 2, a.type, b.type) : E3WRONG(op, 2, b.type, a.type);
    };
    if (a.type != b.type) return wrong();
    const uint8_t t = a.type;
    switch (op) {
    case E4_ADD:
    case E4_SUB:
        if (t == 'N') {
            const double x = E3DOUBLE(pa), y = E3DOUBLE(p);
            E3SET_DOUBLE(p, op == E4_ADD ? x + y : x - y);
            *v = {'N', 8};
            return 0;
        }
        if (t != 'C') return wrong();
        // [B][A] becomes [A][B]; for "-" A's trailing blanks then move
        // behind B.
        std::rotate(p, pa, pa + a.length);
        if (op == E4_SUB) {
            int32_t blanks = 0;
            while (blanks < a.length && p[a.length - 1 - blanks] == ' ') ++blanks;
            std::rotate(p + a.length - blanks, p + a.length, p + a.length + b.length);
        }
        *v = {'C', a.length + b.length};
        return 0;
    case E4_MUL:
    case E4_DIV:
    case E4_POW: {
        if (t != 'N') return wrong();
        const double x = E3DOUBLE(pa), y = E3DOUBLE(p);
        double r;
        if (op == E4_MUL) r = x * y;
        else if (op == E4_DIV) r = y == 0 ? 0.0 : x / y;
        else r = std::pow(x, y);
        E3SET_DOUBLE(p, r);
        *v = {'N', 8};
        return 0;
    }
    case E4_AND:
    case E4_OR: {
        if (t != 'L') return wrong();
        const bool x = E3LOGICAL(pa) != 0, y = E3LOGICAL(p) != 0;
        return E3SET_LOGICAL(p, op == E4_AND ? (x && y) : (x || y), v);
    }
    case E4_IN:
        if (t != 'C') return wrong();
        return E3SET_LOGICAL(p, E3CONTAINED(pa, a.length, p, b.length), v);
    default: {   // the comparisons
        int c;
        if (t == 'N') {
            const double x = E3DOUBLE(pa), y = E3DOUBLE(p);
            bool r;
            switch (op) {
            case E4_GE: r = x >= y; break;
            case E4_LE: r = x <= y; break;
            case E4_GT: r = x > y; break;
            case E4_LT: r = x < y; break;
            case E4_EQ: r = x == y; break;
            default: r = !(x == y); break;
            }
            return E3SET_LOGICAL(p, r, v);
        }
        if (t != 'C' && t != 'D') return wrong();
        c = E3COMPARE(pa, a.length, p, b.length);
        bool r;
        switch (op) {
        case E4_GE: r = c >= 0; break;
        case E4_LE: r = c <= 0; break;
        case E4_GT: r = c > 0; break;
        case E4_LT: r = c < 0; break;
        case E4_EQ: r = c == 0; break;
        default: r = c != 0; break;
        }
        return E3SET_LOGICAL(p, r, v);
    }
    }
}

int E3FUNCTION(uint8_t fn, uint8_t *p, e3value *v) {
    if (E3ROOM(p) < 10) return E3FAIL(540);
    int32_t remaining = *ip++;
    e3value arg[3] = {{0, 0}, {0, 0}, {0, 0}};
    uint8_t *at[3] = {p, p, p};
    const bool three = remaining >= 3;
    // Arguments beyond the second are evaluated at p in turn, so p ends up
    // holding the third; then the second after it and the first after both.
    while (remaining > 2) {
        if (E3EVAL(p, &arg[2]) < 0) return -1;
        --remaining;
    }
    uint8_t *q = three ? p + arg[2].length : p;
    if (remaining == 2) {
        at[1] = q;
        if (E3EVAL(q, &arg[1]) < 0) return -1;
        q += arg[1].length;
        --remaining;
    }
    if (remaining == 1) {
        at[0] = q;
        if (E3EVAL(q, &arg[0]) < 0) return -1;
    }
    const uint8_t t1 = arg[0].type, t2 = arg[1].type, t3 = arg[2].type;

    switch (fn) {
    case E4_DATE: {
        pc_date d;
        pc_getdate(&d);
        E3DIGITS(p, d.year, 4);
        E3DIGITS(p + 4, d.month, 2);
        E3DIGITS(p + 6, d.day, 2);
        *v = {'D', 8};
        return 0;
    }
    case E4_DTOC:
    case E4_DTOS:
        if (t1 != 'D') return E3WRONG(fn, 1, t1);
        std::memmove(p, at[0], 8);
        *v = {'C', 8};
        return 0;
    case E4_CTOD: {
        if (t1 != 'C') return E3WRONG(fn, 1, t1);
        // A text shorter than a date is padded with blanks.
        const int32_t n = arg[0].length < 8 ? arg[0].length : 8;
        std::memmove(p, at[0], static_cast<size_t>(n));
        std::memset(p + n, ' ', static_cast<size_t>(8 - n));
        *v = {'D', 8};
        return 0;
    }
    case E4_RECNO: {
        const database_entry *e = E3SELECTED();
        if (!e) return -1;
        E3SET_DOUBLE(p, static_cast<double>(e->current_record));
        *v = {'N', 8};
        return 0;
    }
    case E4_RECCOUNT:
        E3SET_DOUBLE(p, static_cast<double>(d4count()));
        *v = {'N', 8};
        return 0;
    case E4_TIME: {
        pc_time t;
        pc_gettime(&t);
        E3DIGITS(p, t.hour, 2);
        p[2] = ':';
        E3DIGITS(p + 3, t.minute, 2);
        p[5] = ':';
        E3DIGITS(p + 6, t.second, 2);
        *v = {'C', 8};
        return 0;
    }
    case E4_STR: {
        if (t1 != 'N' || (t2 != 0 && t2 != 'N') || (t3 != 0 && t3 != 'N'))
            return E3WRONG(fn, 3, t1, t2, t3);
        const double value = E3DOUBLE(at[0]);
        int64_t width = t2 ? d4trunc(E3DOUBLE(at[1])) : 10;
        const int32_t decimals = t3 ? d4trunc(E3DOUBLE(at[2])) : 2;
        // The number text is at most 128 characters; a width outside
        // 1..128 counts by its size, and 0 gives an empty text.
        if (width < 0) width = -width;
        if (width > 128) width = 128;
        if (E3ROOM(p) < width) return E3FAIL(540);
        if (width > 0) {
            const int16_t d = static_cast<int16_t>(
                decimals > 128 ? 128 : (decimals < -128 ? -128 : decimals));
            const char *text = c4dtoa(value, static_cast<int16_t>(width), d);
            std::memcpy(p, text, static_cast<size_t>(width));
        }
        *v = {'C', static_cast<int32_t>(width)};
        return 0;
    }
    case E4_VAL: {
        if (t1 != 'C') return E3WRONG(fn, 1, t1);
        const char *text = reinterpret_cast<const char *>(at[0]);
        int32_t n = arg[0].length, i = 0;
        while (i < n && static_cast<uint8_t>(text[i]) >= 1 && static_cast<uint8_t>(text[i]) <= 32)
            ++i;
        double value = 0;
        E3NUMBER(text + i, n - i, &value);
        E3SET_DOUBLE(p, value);
        *v = {'N', 8};
        return 0;
    }
    case E4_SUBSTR: {
        if (t1 != 'C' || t2 != 'N' || t3 != 'N') return E3WRONG(fn, 3, t1, t2, t3);
        const int32_t len = arg[0].length;
        int64_t start = d4trunc(E3DOUBLE(at[1]));
        int64_t count = d4trunc(E3DOUBLE(at[2]));
        if (len == 0 || count < 0) count = 0;
        if (start < 1) start = 1;
        if (start > len) start = len;
        if (count > len - start + 1) count = len - start + 1;
        if (count > 0) std::memmove(p, at[0] + start - 1, static_cast<size_t>(count));
        *v = {'C', static_cast<int32_t>(count)};
        return 0;
    }
    case E4_IIF:
        if (t1 != 'L' || t2 == 0 || t3 != t2) return E3WRONG(fn, 3, t1, t2, t3);
        if (E3LOGICAL(at[0]) != 0) {
            std::memmove(p, at[1], static_cast<size_t>(arg[1].length));
            *v = arg[1];
        } else {
            *v = arg[2];   // already at p
        }
        return 0;
    case E4_DELETED: {
        const database_entry *e = E3SELECTED();
        if (!e) return -1;
        return E3SET_LOGICAL(p, e->record_buffer[0] == '*', v);
    }
    case E4_DEL: {
        const database_entry *e = E3SELECTED();
        if (!e) return -1;
        p[0] = e->record_buffer[0];
        *v = {'C', 1};
        return 0;
    }
    case E4_UPPER: {
        if (t1 != 'C') return E3WRONG(fn, 1, t1);
        const int32_t n = arg[0].length;
        std::memmove(p, at[0], static_cast<size_t>(n));
        for (int32_t i = 0; i < n && p[i] != 0; ++i) p[i] = E3UPPER(p[i]);
        *v = {'C', n};
        return 0;
    }
    default:
        return E3FAIL(580);
    }
}

int E3EVAL(uint8_t *p, e3value *v) {
    const uint8_t code = *ip++;
    switch (code) {
    case E4_TRUE:
    case E4_FALSE:
        return E3SET_LOGICAL(p, code == E4_TRUE, v);
    case E4_TEXT: {
        const int32_t n = *ip++;
        if (E3ROOM(p) < n) return E3FAIL(540);
        std::memcpy(p, ip, static_cast<size_t>(n));
        ip += n;
        *v = {'C', n};
        return 0;
    }
    case E4_NUMBER:
        if (E3ROOM(p) < 8) return E3FAIL(540);
        E3SET_DOUBLE(p, D3GETDOUBLE(ip));
        ip += 8;
        *v = {'N', 8};
        return 0;
    case E4_FIELD: {
        const field_ref ref = D3GET32(ip);
        ip += 4;
        return E3FIELD(p, ref, v);
    }
    case E4_NOT: {
        e3value a;
        if (E3EVAL(p, &a) < 0) return -1;
        if (a.type != 'L') return E3WRONG(code, 1, a.type);
        return E3SET_LOGICAL(p, E3LOGICAL(p) == 0, v);
    }
    default:
        if (code >= E4_ADD && code <= E4_IN) return E3BINARY(code, p, v);
        if (code >= E4_FIRST_FUNCTION && code <= E4_LAST_FUNCTION)
            return E3FUNCTION(code, p, v);
        return E3FAIL(580);
    }
}

}  // namespace

char *e4run(const uint8_t *expression) {
    E3CLEAR_ERROR();
    if (!expression) {
        E3REPORT(510, nullptr, 0);
        return nullptr;
    }
    const database_number saved = selected_database;
    const int32_t db = d4trunc(D3GETDOUBLE(expression + 1));
    // A data file closed since the compilation counts as none, so the
    // record functions report 240 rather than reading a freed entry.
    selected_database = (db >= INT16_MIN && db <= INT16_MAX &&
                         d4is_open(static_cast<database_number>(db)))
                            ? static_cast<database_number>(db) : -1;
    const int32_t n = expression[10];
    running = reinterpret_cast<const char *>(expression + E4_SOURCE_AT);
    ip = expression + E4_SOURCE_AT + n;

    int32_t size = expr_work ? expr_work_size : 0;
    area_end = expr_work + (size > 0 ? size - 1 : 0);
    e3value v = {0, 0};
    const int rc = expr_work ? E3EVAL(expr_work, &v) : E3FAIL(540);
    selected_database = saved;
    if (rc < 0) {
        last_type = 0xFF;
        last_length = 0;
        return nullptr;
    }
    expr_work[v.length] = 0;
    last_type = v.type;
    last_length = v.length;
    return reinterpret_cast<char *>(expr_work);
}

uint8_t e4type(void) { return last_type; }

int32_t e4length(void) { return last_length; }

char *e4eval(const char *text) {
    uint8_t *compiled = nullptr;
    if (e4compile(text, &compiled) < 0) {
        last_type = 0xFF;   // this evaluation failed too
        last_length = 0;
        return nullptr;
    }
    char *result = e4run(compiled);
    h4release(compiled);
    return result;
}

const char *e4source(const uint8_t *expression) {
    return expression ? reinterpret_cast<const char *>(expression + E4_SOURCE_AT) : nullptr;
}

database_number e4database(const uint8_t *expression) {
    if (!expression) return -1;
    const int32_t db = d4trunc(D3GETDOUBLE(expression + 1));
    return (db >= INT16_MIN && db <= INT16_MAX) ? static_cast<database_number>(db) : -1;
}
