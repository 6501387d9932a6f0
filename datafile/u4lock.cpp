// u4lock: byte-range locks between programs, and the shared file utilities.
//
// A lock answer falls into one of three classes of DOS error: "locking not
// available" counts as locked (a machine without file sharing runs alone),
// "held elsewhere" is -2 or a wait, anything else is error 400.  Only the
// held-elsewhere class is ever retried, so a waiting lock cannot loop on a
// failure that will never go away.
#include "datafile/u4lock.h"

#include <cstring>
#include <utility>

#include "datafile/d4file.h"
#include "datafile/i4index.h"
#include "datafile/u4report.h"
#include "datafile/w4window.h"
#include "platform/pcclock.h"
#include "platform/pcfile.h"
#include "platform/pcvideo.h"

namespace {

enum lock_class { lock_ok, lock_held, lock_failed };

lock_class U3CLASS(int rc) {
    if (rc >= 0) return lock_ok;
    switch (-rc) {
    case 1: case 13: case 60: case 71: case 87:
        return lock_ok;
    case 5: case 12: case 16: case 32: case 33: case 65:
        return lock_held;
    default:
        return lock_failed;
    }
}

int32_t U3SECOND() {
    pc_time t;
    pc_gettime(&t);
    return t.hour * 3600 + t.minute * 60 + t.second;
}

// Waits until the clock shows a later second than 'second'.
void U3NEXT_SECOND(int32_t second) {
    while (U3SECOND() == second) pc_delay(50);
}

}  // namespace

int u4lock(int16_t handle, int64_t offset, int64_t length, int16_t wait) {
    for (;;) {
        switch (U3CLASS(pc_lock(handle, offset, length))) {
        case lock_ok:
            return 0;
        case lock_failed:
            u4report(400, nullptr);
            return -1;
        case lock_held:
            if (!wait) return -2;
            U3NEXT_SECOND(U3SECOND());
            break;
        }
    }
}

int u4unlock(int16_t handle, int64_t offset, int64_t length) {
    if (U3CLASS(pc_unlock(handle, offset, length)) == lock_ok) return 0;
    u4report(450, nullptr);
    return -1;
}

int D3LOCK(database_number db, record_number n, int16_t wait) {
    database_entry *e = d4entry_of(db);
    if (e == nullptr) {
        u4report(240, nullptr);
        return -1;
    }
    if (e->lock_state == lock_whole) return 0;
    if (n > 0 && e->locked_record == n) return 0;
    if (n == 0 && e->lock_state == lock_header) return 0;

    if (n < 0) {
        if (D3UNLOCK(db, -1) < 0) return -1;
    } else if (n > 0 && e->locked_record != 0) {
        if (D3UNLOCK(db, e->locked_record) < 0) return -1;
    }
    e = d4entry_of(db);
    int64_t offset = lock_base, length = 1;
    if (n < 0) length = LOCK_WHOLE_LENGTH;
    else offset += n;
    const int rc = u4lock(e->handle, offset, length, wait);
    if (rc == 0) {
        if (n < 0) e->lock_state = lock_whole;
        else if (n == 0) e->lock_state = lock_header;
        else e->locked_record = n;
    }
    return rc;
}

int D3UNLOCK(database_number db, record_number n) {
    database_entry *e = d4entry_of(db);
    if (e == nullptr) {
        u4report(240, nullptr);
        return -1;
    }
    if (n < 0) {
        for (index_number i = e->newest_index; i >= 0; i = i4older(i))
            if (i4unlock(i) < 0) return -1;
        e = d4entry_of(db);
        if (e->lock_state == lock_whole) {
            const int rc = u4unlock(e->handle, lock_base, LOCK_WHOLE_LENGTH);
            e->lock_state = lock_none;
            e->locked_record = 0;
            return rc;
        }
    }
    int rc = 0;
    if (e->lock_state == lock_header && n <= 0) {
        rc = u4unlock(e->handle, lock_base, 1);
        e->lock_state = lock_none;
    }
    if (e->locked_record != 0 && n != 0) {
        rc = u4unlock(e->handle, int64_t{lock_base} + e->locked_record, 1);
        e->locked_record = 0;
    }
    return rc;
}

int d4lock(record_number n, int16_t wait) {
    return D3LOCK(selected_database, n, wait);
}

int d4unlock(record_number n) { return D3UNLOCK(selected_database, n); }

database_number d4openlocked(const char *name) {
    const database_number n = d4openfile(name);
    if (n < 0) return -1;
    if (D3LOCK(n, -1, 1) < 0) return -1;
    return n;
}

int16_t u4openfile(const char *path, int16_t mode) {
    int handle;
    switch (mode) {
    case open_existing:
        handle = pc_open(path, PC_READ_WRITE);
        if (handle < 0) u4report(120, path, nullptr);
        break;
    case open_create_new:
        // Exclusive: an existing file is never replaced, and no other
        // program can slip a file in between a test and the create.
        handle = pc_create_new(path);
        if (handle < 0) u4report(100, path, nullptr);
        break;
    default:
        // Emptied in place, so that other programs holding the file see
        // the same file, not a deleted one.
        handle = pc_create(path);
        if (handle < 0) u4report(100, path, nullptr);
        break;
    }
    return static_cast<int16_t>(handle < 0 ? -1 : handle);
}

static char U3UPPER(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

void u4defaultext(std::string &out, const char *name, const char *extension) {
    out.assign(name ? name : "");
    while (!out.empty() && (out.back() == ' ' || out.back() == '\0')) out.pop_back();
    for (char &c : out) c = U3UPPER(c);
    for (size_t k = out.size(); k > 0; --k) {
        const char c = out[k - 1];
        if (c == '.') return;
        if (c == '\\' || c == '/') break;
    }
    if (extension) out.append(extension);
}

static void U3COPY_OUT(char *out, size_t out_size, const std::string &s) {
    if (out == nullptr || out_size == 0) return;
    const size_t n = s.size() < out_size - 1 ? s.size() : out_size - 1;
    std::memcpy(out, s.data(), n);
    out[n] = '\0';
}

void u4defaultext(char *out, size_t out_size, const char *name,
                  const char *extension) {
    std::string s;
    u4defaultext(s, name, extension);
    U3COPY_OUT(out, out_size, s);
}

void u4basename(std::string &out, const char *path, int16_t keep_directory,
                int16_t keep_extension) {
    out.assign(path ? path : "");
    size_t last_part = 0;   // where the part after the last separator begins
    for (size_t k = 0; k < out.size(); ++k)
        if (out[k] == ':' || out[k] == '\\' || out[k] == '/') last_part = k + 1;
    if (!keep_directory) {
        out.erase(0, last_part);
        last_part = 0;
    }
    if (!keep_extension) {
        size_t limit = out.size();
        if (!keep_directory && limit > 9) limit = 9;
        size_t dot = std::string::npos;
        for (size_t k = last_part; k < limit; ++k)
            if (out[k] == '.') dot = k;
        if (dot != std::string::npos) out.resize(dot);
        else if (!keep_directory && out.size() > 8) out.resize(8);
    }
}

void u4basename(char *out, size_t out_size, const char *path,
                int16_t keep_directory, int16_t keep_extension) {
    std::string s;
    u4basename(s, path, keep_directory, keep_extension);
    U3COPY_OUT(out, out_size, s);
}

int16_t u4namechar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= '0' && c <= '9') || c == '.' || c == '\\' || c == '_';
}

// The sort: a quicksort with a median-of-three pivot kept in the first
// element.  Sorting the smaller part by recursion and the larger by the loop
// keeps the depth logarithmic; the parts are independent, so the order in
// which they are sorted does not change the result.
namespace {

struct sort_state {
    size_t size;
    u4compare_fn compare;
};

inline uint8_t *U3AT(uint8_t *base, size_t i, size_t size) { return base + i * size; }

void U3EXCHANGE(uint8_t *a, uint8_t *b, size_t size) {
    if (a == b) return;
    for (size_t k = 0; k < size; ++k) std::swap(a[k], b[k]);
}

void U3SORT(uint8_t *first, size_t count, const sort_state &s) {
    const size_t size = s.size;
    while (count >= 2) {
        if (count == 2) {
            if (s.compare(first, first + size) > 0) U3EXCHANGE(first, first + size, size);
            return;
        }
        uint8_t *middle = U3AT(first, count / 2, size);
        uint8_t *last = U3AT(first, count - 1, size);
        if (s.compare(middle, last) > 0) U3EXCHANGE(middle, last, size);
        if (s.compare(middle, first) > 0) U3EXCHANGE(middle, first, size);
        else if (s.compare(first, last) > 0) U3EXCHANGE(first, last, size);
        if (count == 3) {
            U3EXCHANGE(first, middle, size);
            return;
        }
        uint8_t *pivot = first;
        uint8_t *lo = first + size;
        uint8_t *hi = last;
        while (lo < hi) {
            if (s.compare(lo, pivot) < 0) {
                lo += size;
                continue;
            }
            // hi is looked at before it moves, so the last element is
            // compared too.
            while (hi > lo && !(s.compare(pivot, hi) > 0)) hi -= size;
            if (hi > lo) {
                U3EXCHANGE(lo, hi, size);
                hi -= size;
                lo += size;
            }
        }
        if (s.compare(lo, pivot) < 0) U3EXCHANGE(lo, pivot, size);
        const size_t left = static_cast<size_t>(lo - first) / size;
        const size_t right = count - left;
        if (left < right) {
            U3SORT(first, left, s);
            first = lo;
            count = right;
        } else {
            U3SORT(lo, right, s);
            count = left;
        }
    }
}

}  // namespace

void u4sort(void *array, int16_t count, int16_t size, u4compare_fn compare) {
    if (array == nullptr || count < 2 || size < 1 || compare == nullptr) return;
    const sort_state s{static_cast<size_t>(size), compare};
    U3SORT(static_cast<uint8_t *>(array), static_cast<size_t>(count), s);
}

// Message lines.
int16_t u4menumessage_row = 24;

// The current window's normal menu colour; grey on black without a window.
static uint8_t U3MESSAGE_ATTRIBUTE() {
    const window_entry *w = w4current();
    return w ? static_cast<uint8_t>(w->menu_colour) : 0x07;
}

static void U3MESSAGE(int row, const char *text, int16_t *width) {
    size_t len = text ? std::strlen(text) : 0;
    if (len > 80) len = 80;
    if (len == 0 && *width == 0) return;
    const size_t shown = len > static_cast<size_t>(*width) ? len : static_cast<size_t>(*width);
    uint8_t *mem = pc_text_memory();
    if (mem != nullptr && row >= 0 && row < 25) {
        const uint8_t attribute = U3MESSAGE_ATTRIBUTE();
        uint8_t *cell = mem + row * 160;
        for (size_t k = 0; k < shown && k < 80; ++k) {
            cell[2 * k] = static_cast<uint8_t>(k < len ? text[k] : ' ');
            cell[2 * k + 1] = attribute;
        }
    }
    *width = static_cast<int16_t>(len);
}

static int16_t menu_message_width = 0;
static int16_t get_message_width = 0;

void u4menumessage(const char *text) {
    U3MESSAGE(u4menumessage_row, text, &menu_message_width);
}

void u4getmessage(const char *text) { U3MESSAGE(24, text, &get_message_width); }
