// pcfile: the PC layer's file services, in place of DOS interrupt 21h.
//
// Handles are small integers.  Handles 0, 1 and 2 are standard input, output
// and error; every handle that an open hands out is 5 or above, so a failed
// open (a negative value, minus the DOS error code) is never mistaken for a
// handle, even when standard input is closed.  Every name goes through one
// resolver (see pc_resolve) so the system may spell names the DOS way.
#pragma once

#include <cstdint>
#include <string>

// DOS error codes.  Failing calls answer with the code negated.
enum : int {
    PC_ERR_FUNCTION = 1,     // invalid function (also: locking not supported)
    PC_ERR_NOT_FOUND = 2,
    PC_ERR_PATH = 3,
    PC_ERR_TOO_MANY = 4,
    PC_ERR_ACCESS = 5,
    PC_ERR_HANDLE = 6,
    PC_ERR_NOT_READY = 21,   // the printer device without a printer setting
    PC_ERR_WRITE = 29,
    PC_ERR_READ = 30,
    PC_ERR_SHARING = 32,
    PC_ERR_LOCK = 33,        // the range is held elsewhere
    PC_ERR_DISK_FULL = 39,
    PC_ERR_EXISTS = 80,
};

// Access modes of pc_open (the low bits of DOS function 3Dh's AL).
enum : int { PC_READ = 0, PC_WRITE = 1, PC_READ_WRITE = 2 };

// Seek origins (DOS function 42h).
enum : int { PC_SEEK_SET = 0, PC_SEEK_CUR = 1, PC_SEEK_END = 2 };

[[nodiscard]] int pc_open(const char *name, int access);   // existing file
[[nodiscard]] int pc_create(const char *name);             // create or truncate to 0
[[nodiscard]] int pc_create_new(const char *name);         // exclusive create
// Bytes moved (short at the end of the file), or minus the DOS error.
[[nodiscard]] int32_t pc_read(int handle, void *buf, uint32_t count);
// Bytes delivered by pc_read since the program started (for inspection).
extern uint64_t pc_bytes_read;
int32_t pc_write(int handle, const void *buf, uint32_t count);
// New position from the start, or minus the DOS error.
int64_t pc_seek(int handle, int64_t offset, int origin);
int64_t pc_length(int handle);
// Shrinks, or grows with zero bytes; the position is not moved.
int pc_set_length(int handle, int64_t length);
// Flushes what was written through the handle to the disk (fsync).  0 or -err.
int pc_sync(int handle);
int pc_close(int handle);
int pc_delete(const char *name);
int pc_rename(const char *from, const char *to);
// Renames onto an existing file, replacing it in one step (a file written
// aside and then put in place is never seen half-written).  0, or -err.
int pc_replace(const char *from, const char *to);
bool pc_exists(const char *name);

// Byte-range locks (DOS function 5Ch) at 64-bit offsets.  0 = done;
// -PC_ERR_LOCK = the range is held through another handle or program;
// -PC_ERR_FUNCTION = locking is not supported on this file; any other
// negative value is a plain failure.  Locks belong to the handle: two handles
// of one process conflict, and closing one handle drops only its own locks.
int pc_lock(int handle, int64_t offset, int64_t length);
int pc_unlock(int handle, int64_t offset, int64_t length);

// Identity of an open file or of a name: device and inode.  0, or negative.
int pc_file_id(int handle, uint64_t *device, uint64_t *inode);
int pc_name_id(const char *name, uint64_t *device, uint64_t *inode);

// Device information (IOCTL 4400h / 4401h).  The printer and the console
// answer as character devices; setting changes nothing.
int pc_ioctl_get(int handle, uint16_t *info);
int pc_ioctl_set(int handle, uint16_t info);

// The name resolver: trailing blanks trimmed, '\' taken as '/', a drive
// prefix "X:" dropped, then every path component matched exactly first and
// without regard to case second.  A component that does not exist keeps the
// system's own spelling (so new files get the name as the system spells it).
// Returns false for an empty name.
bool pc_resolve(const char *name, std::string &host_path);

// PATH search: the current directory, then each directory of PATH (':' or
// ';' separated).  On success 'found' holds a name that pc_open accepts.
bool pc_path_search(const char *name, std::string &found);

// Directory search (DOS find first / find next) with '*' and '?' matched
// without regard to case; results in ascending name order.
struct pc_find {
    std::string name;        // file name without directory
    uint32_t size = 0;
    uint8_t attrib = 0;      // 10h for a directory
    // search state, owned by the layer
    std::string dir;
    std::string pattern;
    std::size_t next = 0;
    void *entries = nullptr;
};
int pc_findfirst(const char *pattern, pc_find *f);  // 0, or -PC_ERR_NOT_FOUND
int pc_findnext(pc_find *f);                        // 0, or -PC_ERR_NOT_FOUND
void pc_findclose(pc_find *f);

// DOS text files over a handle: reading drops CR and stops at 1Ah; writing
// turns LF into CR LF.  Buffered, so a character at a time is cheap.
struct pc_textfile {
    int handle = -1;
    bool writing = false;
    bool at_end = false;
    int32_t error = 0;   // the read error that ended the input (-err), or 0
    uint32_t pos = 0, len = 0;
    uint8_t buf[65536];
};
int pc_text_open(pc_textfile *t, const char *name, bool writing);  // 0 or -err
int pc_text_close(pc_textfile *t);     // flushes; the close's result
// Whole runs: up to 'count' bytes of text (CRs dropped, ending at 1Ah), 0 at
// the end, or -err; and 'count' bytes written with LF turned into CR LF
// (0, or -err).
int32_t pc_text_read(pc_textfile *t, void *buf, uint32_t count);
int pc_text_write(pc_textfile *t, const void *buf, uint32_t count);
// The slow halves of getc and putc (buffer refills and flushes, CR, 1Ah,
// LF); the inline halves below take the common byte in a few instructions.
int pc_text_getc_slow(pc_textfile *t);
int pc_text_putc_slow(pc_textfile *t, int c);
// A byte 0..255, or -1 at the end (or at a read error: see 'error').
inline int pc_text_getc(pc_textfile *t) {
    if (t->pos < t->len) {
        const uint8_t c = t->buf[t->pos];
        if (c != '\r' && c != 0x1A) {
            ++t->pos;
            return c;
        }
    }
    return pc_text_getc_slow(t);
}
// 0, or -err.
inline int pc_text_putc(pc_textfile *t, int c) {
    if (t->writing && c != '\n' && t->len < sizeof t->buf) {
        t->buf[t->len++] = uint8_t(c);
        return 0;
    }
    return pc_text_putc_slow(t, c);
}

// The command interpreter, in place of COMSPEC.  Only "COPY src dst" (a
// binary copy) is known; no shell is ever started.  0 on success, else -1.
int pc_command(const char *line);
