// pctext: DOS text files over a handle.
//
// Reading drops every CR and ends at the first 1Ah (the DOS end-of-file
// mark) or at the end of the file; writing puts CR before every LF.  Both
// directions go through the record's 64 KB buffer, so one system call moves
// a buffer-full; the common byte of getc and putc is handled inline in the
// header.  Invariant: while reading, buf[pos..len) is unread file data and
// at_end is set once the end or 1Ah was met (pos = len = 0 from then on, so
// the inline path never sees bytes after the mark); while writing,
// buf[0..len) waits to be written.
#include "platform/pcfile.h"

#include <cstring>

namespace {

int T3FLUSH(pc_textfile *t) {
    uint32_t done = 0;
    while (done < t->len) {
        const int32_t n = pc_write(t->handle, t->buf + done, t->len - done);
        if (n <= 0) {
            t->len = 0;
            return n < 0 ? int(n) : -PC_ERR_DISK_FULL;
        }
        done += uint32_t(n);
    }
    t->len = 0;
    return 0;
}

// Refills the read buffer; false at the end of the file.
bool T3FILL(pc_textfile *t) {
    if (t->at_end || t->handle < 0 || t->writing) return false;
    const int32_t n = pc_read(t->handle, t->buf, sizeof t->buf);
    t->pos = 0;
    t->len = n > 0 ? uint32_t(n) : 0;
    if (n <= 0) t->at_end = true;
    if (n < 0) t->error = n;   // a failed read is no end of the text
    return n > 0;
}

void T3END(pc_textfile *t) {
    t->at_end = true;
    t->pos = t->len = 0;
}

}  // namespace

int pc_text_open(pc_textfile *t, const char *name, bool writing) {
    t->writing = writing;
    t->at_end = false;
    t->error = 0;
    t->pos = t->len = 0;
    const int h = writing ? pc_create(name) : pc_open(name, PC_READ);
    t->handle = h < 0 ? -1 : h;
    if (h < 0) t->at_end = true;
    return h < 0 ? h : 0;
}

int pc_text_getc_slow(pc_textfile *t) {
    for (;;) {
        if (t->pos >= t->len && !T3FILL(t)) return -1;
        const uint8_t c = t->buf[t->pos++];
        if (c == '\r') continue;
        if (c == 0x1A) {
            T3END(t);
            return -1;
        }
        return c;
    }
}

int32_t pc_text_read(pc_textfile *t, void *buf, uint32_t count) {
    uint8_t *out = static_cast<uint8_t *>(buf);
    uint32_t done = 0;
    while (done < count) {
        if (t->pos >= t->len && !T3FILL(t)) break;
        const uint8_t *p = t->buf + t->pos;
        uint32_t n = t->len - t->pos;
        if (n > count - done) n = count - done;
        // The 1Ah mark is looked for once per piece; CRs are dropped while
        // the runs between them are copied, so each byte is seen a bounded
        // number of times.
        const void *eof = std::memchr(p, 0x1A, n);
        const uint32_t limit = eof ? uint32_t(static_cast<const uint8_t *>(eof) - p) : n;
        uint32_t i = 0;
        while (i < limit) {
            const void *cr = std::memchr(p + i, '\r', limit - i);
            const uint32_t run = cr ? uint32_t(static_cast<const uint8_t *>(cr) - (p + i)) : limit - i;
            std::memcpy(out + done, p + i, run);
            done += run;
            i += run;
            if (cr) ++i;
        }
        t->pos += limit;
        if (eof) {
            T3END(t);
            break;
        }
    }
    if (done == 0 && t->error < 0) return t->error;
    return int32_t(done);
}

int pc_text_putc_slow(pc_textfile *t, int c) {
    if (t->handle < 0 || !t->writing) return -PC_ERR_HANDLE;
    if (t->len + 2 > sizeof t->buf) {
        const int r = T3FLUSH(t);
        if (r < 0) return r;
    }
    if (c == '\n') t->buf[t->len++] = '\r';
    t->buf[t->len++] = uint8_t(c);
    return 0;
}

int pc_text_write(pc_textfile *t, const void *buf, uint32_t count) {
    if (t->handle < 0 || !t->writing) return -PC_ERR_HANDLE;
    const uint8_t *p = static_cast<const uint8_t *>(buf);
    while (count > 0) {
        if (t->len + 2 > sizeof t->buf) {
            const int r = T3FLUSH(t);
            if (r < 0) return r;
        }
        const uint32_t room = uint32_t(sizeof t->buf) - t->len - 1;   // one byte for a CR
        uint32_t n = count < room ? count : room;
        const void *lf = std::memchr(p, '\n', n);
        if (lf) n = uint32_t(static_cast<const uint8_t *>(lf) - p);
        std::memcpy(t->buf + t->len, p, n);
        t->len += n;
        p += n;
        count -= n;
        if (lf) {
            t->buf[t->len++] = '\r';
            t->buf[t->len++] = '\n';
            ++p;
            --count;
        }
    }
    return 0;
}

int pc_text_close(pc_textfile *t) {
    if (t->handle < 0) return -PC_ERR_HANDLE;
    int r = 0;
    if (t->writing) r = T3FLUSH(t);
    const int c = pc_close(t->handle);
    t->handle = -1;
    t->pos = t->len = 0;
    t->at_end = true;
    return r < 0 ? r : c;
}
