// pcfile: DOS file handles over the host's file descriptors.
//
// Handles 0, 1 and 2 are the host's standard input, output and error; every
// other handle is an index into the table plus PC_FIRST_HANDLE, so a handle
// handed out is always 5 or above and a failure (minus a DOS error code) is
// always negative.  Handles 1 and 2 are the console while a screen is active:
// their text goes through the teletype (and, under the script screen, also to
// the real output so runs can be logged).  The printer names open the device
// or file of the printer setting.
#include "platform/pcfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/pcscreen.h"
#include "platform/pcscreen_impl.h"
#include "platform/pcvideo.h"

namespace {

constexpr int PC_FIRST_HANDLE = 5;

struct F3HANDLE {
    int fd = -1;
    bool device = false;   // printer or null device: a character device
};

std::vector<F3HANDLE> handles;

// DOS error code of a host error.
int F3ERROR(int err) {
    switch (err) {
    case ENOENT: return PC_ERR_NOT_FOUND;
    case ENOTDIR: return PC_ERR_PATH;
    case EMFILE: case ENFILE: return PC_ERR_TOO_MANY;
    case EBADF: return PC_ERR_HANDLE;
    case EEXIST: return PC_ERR_EXISTS;
    case ENOSPC: case EDQUOT: case EFBIG: return PC_ERR_DISK_FULL;
    case EIO: return PC_ERR_READ;
    default: return PC_ERR_ACCESS;
    }
}

// Not found in a directory that itself is missing is "path not found".
int F3OPEN_ERROR(int err, const std::string &path) {
    if (err != ENOENT) return F3ERROR(err);
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return PC_ERR_NOT_FOUND;
    struct stat st;
    const std::string dir = path.substr(0, slash);
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return PC_ERR_PATH;
    return PC_ERR_NOT_FOUND;
}

F3HANDLE *F3GET(int handle) {
    if (handle < PC_FIRST_HANDLE) return nullptr;
    const std::size_t i = std::size_t(handle - PC_FIRST_HANDLE);
    if (i >= handles.size() || handles[i].fd < 0) return nullptr;
    return &handles[i];
}

// The host descriptor of a handle, or -1.
int F3FD(int handle) {
    if (handle >= 0 && handle <= 2) return handle;
    const F3HANDLE *h = F3GET(handle);
    return h ? h->fd : -1;
}

int F3ADD(int fd, bool device) {
    for (std::size_t i = 0; i < handles.size(); ++i)
        if (handles[i].fd < 0) {
            handles[i] = F3HANDLE{fd, device};
            return int(i) + PC_FIRST_HANDLE;
        }
    handles.push_back(F3HANDLE{fd, device});
    return int(handles.size() - 1) + PC_FIRST_HANDLE;
}

// Upper-cased copy of a name with trailing blanks and one trailing ':'
// removed, for the device names.
std::string F3DEVICE_NAME(const char *name) {
    std::string s(name);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    if (!s.empty() && s.back() == ':') s.pop_back();
    for (char &c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return s;
}

bool F3IS_PRINTER(const char *name) {
    const std::string s = F3DEVICE_NAME(name);
    return s == "LPT1" || s == "PRN";
}

bool F3IS_NULL(const char *name) { return F3DEVICE_NAME(name) == "NUL"; }

int F3OPEN_PRINTER() {
    const char *dev = std::getenv("PCL_PRINTER");
    if (!dev || !*dev) return -PC_ERR_NOT_READY;
    int fd;
    do fd = ::open(dev, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return -PC_ERR_NOT_READY;
    return F3ADD(fd, true);
}

int F3OPEN(const char *name, int flags, bool creating) {
    if (!name) return -PC_ERR_NOT_FOUND;
    if (F3IS_PRINTER(name)) return F3OPEN_PRINTER();
    if (F3IS_NULL(name)) {
        const int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        return fd < 0 ? -F3ERROR(errno) : F3ADD(fd, true);
    }
    std::string path;
    if (!pc_resolve(name, path)) return creating ? -PC_ERR_PATH : -PC_ERR_NOT_FOUND;
    // Opened without waiting, so that a name that turns out to be a pipe
    // (a name read from a data file may be anything) cannot hang the open;
    // pipes, sockets and directories are refused, and the descriptor of a
    // file or device is switched back to waiting reads and writes.
    int fd;
    do fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return -F3OPEN_ERROR(errno == ENXIO ? EACCES : errno, path);
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || S_ISFIFO(st.st_mode) ||
        S_ISSOCK(st.st_mode)) {
        ::close(fd);
        return -PC_ERR_ACCESS;
    }
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0) (void)::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return F3ADD(fd, false);
}

bool F3CONSOLE(int handle) {
    if (handle != 1 && handle != 2) return false;
    const pc_screen_kind k = pc_screen_now();
    if (k == PC_SCREEN_SCRIPT) return true;
    if (k == PC_SCREEN_NONE) return false;
    return ::isatty(handle) != 0;
}

int32_t F3WRITE_ALL(int fd, const uint8_t *p, uint32_t count) {
    uint32_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (done > 0) break;   // a short count shows the failure
            return -F3ERROR(errno);
        }
        if (n == 0) break;
        done += uint32_t(n);
    }
    return int32_t(done);
}

}  // namespace

int pc_open(const char *name, int access) {
    int flags = O_RDONLY;
    if ((access & 3) == PC_WRITE) flags = O_WRONLY;
    else if ((access & 3) == PC_READ_WRITE) flags = O_RDWR;
    return F3OPEN(name, flags, false);
}

int pc_create(const char *name) { return F3OPEN(name, O_RDWR | O_CREAT | O_TRUNC, true); }

int pc_create_new(const char *name) {
    if (name && (F3IS_PRINTER(name) || F3IS_NULL(name))) return -PC_ERR_EXISTS;
    return F3OPEN(name, O_RDWR | O_CREAT | O_EXCL, true);
}

uint64_t pc_bytes_read = 0;

int32_t pc_read(int handle, void *buf, uint32_t count) {
    const int fd = F3FD(handle);
    if (fd < 0) return -PC_ERR_HANDLE;
    if (count > 0x7FFFFFFFu) count = 0x7FFFFFFFu;
    for (;;) {
        const ssize_t n = ::read(fd, buf, count);
        if (n >= 0) {
            pc_bytes_read += uint64_t(n);
            return int32_t(n);
        }
        if (errno != EINTR) return -(errno == EBADF ? PC_ERR_HANDLE : PC_ERR_READ);
    }
}

int32_t pc_write(int handle, const void *buf, uint32_t count) {
    const int fd = F3FD(handle);
    if (fd < 0) return -PC_ERR_HANDLE;
    if (count > 0x7FFFFFFFu) count = 0x7FFFFFFFu;
    const uint8_t *p = static_cast<const uint8_t *>(buf);
    if (F3CONSOLE(handle)) {
        pc_console_write(reinterpret_cast<const char *>(p), count);
        if (pc_screen_now() == PC_SCREEN_SCRIPT) (void)F3WRITE_ALL(fd, p, count);
        return int32_t(count);
    }
    return F3WRITE_ALL(fd, p, count);
}

int64_t pc_seek(int handle, int64_t offset, int origin) {
    const int fd = F3FD(handle);
    if (fd < 0) return -PC_ERR_HANDLE;
    const int whence = origin == PC_SEEK_CUR ? SEEK_CUR : origin == PC_SEEK_END ? SEEK_END : SEEK_SET;
    if (origin < 0 || origin > 2) return -PC_ERR_FUNCTION;
    const off_t r = ::lseek(fd, off_t(offset), whence);
    if (r < 0) return errno == ESPIPE ? 0 : -PC_ERR_FUNCTION;
    return int64_t(r);
}

int64_t pc_length(int handle) {
    const int fd = F3FD(handle);
    if (fd < 0) return -PC_ERR_HANDLE;
    struct stat st;
    if (::fstat(fd, &st) != 0) return -F3ERROR(errno);
    return S_ISREG(st.st_mode) ? int64_t(st.st_size) : 0;
}

int pc_set_length(int handle, int64_t length) {
    const int fd = F3FD(handle);
    if (fd < 0) return -PC_ERR_HANDLE;
    if (length < 0) return -PC_ERR_FUNCTION;
    const F3HANDLE *h = F3GET(handle);
    if (h && h->device) return 0;
    int r;
    do r = ::ftruncate(fd, off_t(length));
    while (r != 0 && errno == EINTR);
    return r == 0 ? 0 : -F3ERROR(errno);
}

int pc_sync(int handle) {
    const int fd = F3FD(handle);
    if (fd < 0) return -PC_ERR_HANDLE;
    const F3HANDLE *h = F3GET(handle);
    if (h && h->device) return 0;
    int r;
    do r = ::fsync(fd);
    while (r != 0 && errno == EINTR);
    return r == 0 ? 0 : -F3ERROR(errno);
}

int pc_close(int handle) {
    if (handle >= 0 && handle <= 2) return 0;   // the standard handles stay
    F3HANDLE *h = F3GET(handle);
    if (!h) return -PC_ERR_HANDLE;
    const int fd = h->fd;
    h->fd = -1;
    h->device = false;
    // close is not retried on EINTR: the descriptor is gone either way.
    return ::close(fd) == 0 || errno == EINTR ? 0 : -F3ERROR(errno);
}

int pc_delete(const char *name) {
    std::string path;
    if (!name || !pc_resolve(name, path)) return -PC_ERR_NOT_FOUND;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return -PC_ERR_ACCESS;
    return ::unlink(path.c_str()) == 0 ? 0 : -F3OPEN_ERROR(errno, path);
}

int pc_rename(const char *from, const char *to) {
    std::string a, b;
    if (!from || !pc_resolve(from, a)) return -PC_ERR_NOT_FOUND;
    if (!to || !pc_resolve(to, b)) return -PC_ERR_PATH;
    struct stat st;
    if (::lstat(a.c_str(), &st) != 0) return -F3OPEN_ERROR(errno, a);
    // DOS refuses to rename onto an existing file; a different spelling of
    // the same file (a case change) is allowed.
    struct stat st2;
    if (::lstat(b.c_str(), &st2) == 0 && !(st2.st_dev == st.st_dev && st2.st_ino == st.st_ino))
        return -PC_ERR_ACCESS;
    return ::rename(a.c_str(), b.c_str()) == 0 ? 0 : -F3OPEN_ERROR(errno, b);
}

int pc_replace(const char *from, const char *to) {
    std::string a, b;
    if (!from || !pc_resolve(from, a)) return -PC_ERR_NOT_FOUND;
    if (!to || !pc_resolve(to, b)) return -PC_ERR_PATH;
    struct stat st;
    if (::lstat(a.c_str(), &st) != 0) return -F3OPEN_ERROR(errno, a);
    return ::rename(a.c_str(), b.c_str()) == 0 ? 0 : -F3OPEN_ERROR(errno, b);
}

bool pc_exists(const char *name) {
    std::string path;
    if (!name || !pc_resolve(name, path)) return false;
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

namespace {
int F3LOCK(int handle, int64_t offset, int64_t length, short type) {
    const int fd = F3FD(handle);
    if (fd < 0) return -PC_ERR_HANDLE;
    const F3HANDLE *h = F3GET(handle);
    if (!h || h->device) return -PC_ERR_FUNCTION;
    if (offset < 0 || length <= 0) return -PC_ERR_FUNCTION;
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(offset);
    fl.l_len = off_t(length);
    fl.l_pid = 0;
    int r;
    do r = ::fcntl(fd, F_OFD_SETLK, &fl);
    while (r != 0 && errno == EINTR);
    if (r == 0) return 0;
    switch (errno) {
    case EAGAIN: case EACCES: return -PC_ERR_LOCK;
    case ENOLCK: case EINVAL: case EOPNOTSUPP: return -PC_ERR_FUNCTION;
    case EBADF: return -PC_ERR_HANDLE;
    default: return -PC_ERR_READ;
    }
}
}  // namespace

int pc_lock(int handle, int64_t offset, int64_t length) {
    return F3LOCK(handle, offset, length, F_WRLCK);
}

int pc_unlock(int handle, int64_t offset, int64_t length) {
    return F3LOCK(handle, offset, length, F_UNLCK);
}

int pc_file_id(int handle, uint64_t *device, uint64_t *inode) {
    const int fd = F3FD(handle);
    if (fd < 0) return -PC_ERR_HANDLE;
    struct stat st;
    if (::fstat(fd, &st) != 0) return -F3ERROR(errno);
    if (device) *device = uint64_t(st.st_dev);
    if (inode) *inode = uint64_t(st.st_ino);
    return 0;
}

int pc_name_id(const char *name, uint64_t *device, uint64_t *inode) {
    std::string path;
    if (!name || !pc_resolve(name, path)) return -PC_ERR_NOT_FOUND;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return -F3OPEN_ERROR(errno, path);
    if (device) *device = uint64_t(st.st_dev);
    if (inode) *inode = uint64_t(st.st_ino);
    return 0;
}

int pc_ioctl_get(int handle, uint16_t *info) {
    const int fd = F3FD(handle);
    if (fd < 0) return -PC_ERR_HANDLE;
    const F3HANDLE *h = F3GET(handle);
    uint16_t v;
    if (h && h->device) {
        v = 0x80C0;                           // character device, not EOF
    } else if (handle <= 2) {
        v = 0x80C0 | (handle == 0 ? 0x01 : 0x02);   // console input / output
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && !F3CONSOLE(handle)) v = 0x0000;
    } else {
        v = 0x0000;                           // a disk file on drive A
    }
    if (info) *info = v;
    return 0;
}

int pc_ioctl_set(int handle, uint16_t info) {
    (void)info;
    return F3FD(handle) < 0 ? -PC_ERR_HANDLE : 0;
}
