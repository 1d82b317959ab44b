// The register window: the four forms of window string and the chip's name,
// checked to the character, and the mapping of each window.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "board/board.h"

namespace velt::board {

namespace {

constexpr std::size_t kPathMax = 4095;        // longest file: path
constexpr std::size_t kWindowMax = 5 + kPathMax;  // "file:" and the path
constexpr std::uint64_t kBaseMax = 0x7FFFFFFFFFFFFFFFull - kWindowSize;  // base + window fits an off_t

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
unsigned hexValue(char c)
{
    if (isDigit(c)) return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    return static_cast<unsigned>(c - 'A' + 10);
}
char lower(char c) { return c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWith(const char *s, const char *prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

std::size_t pageSize()
{
    const long page = sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<std::size_t>(page) : 4096;
}

// "/dev/uioN": N decimal, 1 to 4 digits, no leading zero.
bool parseUio(const char *s, Target &t)
{
    if (!startsWith(s, "/dev/uio")) return false;
    const char *digits = s + std::strlen("/dev/uio");
    std::size_t n = 0;
    unsigned value = 0;
    while (isDigit(digits[n])) {
        if (n == 4) return false;
        value = value * 10 + static_cast<unsigned>(digits[n] - '0');
        ++n;
    }
    if (n == 0 || digits[n] != '\0' || (n > 1 && digits[0] == '0')) return false;
    t.kind = Target::Kind::Uio;
    t.uio = value;
    return true;
}

// "DDDD:BB:DD.F": hexadecimal domain, bus and device (up to 1f), function 0 to 7.
bool parsePci(const char *s, Target &t)
{
    static constexpr char kShape[] = "hhhh:hh:hh.f";
    for (std::size_t i = 0; i < sizeof kShape - 1; ++i) {
        const char c = s[i];
        const bool ok = kShape[i] == 'h' ? isHex(c) : kShape[i] == 'f' ? (c >= '0' && c <= '7') : c == kShape[i];
        if (!ok) return false;
        t.pci[i] = lower(c);
    }
    if (s[sizeof kShape - 1] != '\0') return false;
    const unsigned device = hexValue(s[8]) << 4 | hexValue(s[9]);
    if (device > 0x1F) return false;
    t.kind = Target::Kind::Pci;
    return true;
}

// "0xBASE": 1 to 16 hexadecimal digits, page-aligned, the window inside an off_t.
bool parseMem(const char *s, Target &t)
{
    if (s[0] != '0' || s[1] != 'x') return false;
    const char *digits = s + 2;
    std::size_t n = 0;
    std::uint64_t value = 0;
    while (isHex(digits[n])) {
        if (n == 16) return false;
        value = value << 4 | hexValue(digits[n]);
        ++n;
    }
    if (n == 0 || digits[n] != '\0' || value > kBaseMax || value % pageSize() != 0) return false;
    t.kind = Target::Kind::Mem;
    t.base = value;
    return true;
}

bool parseFile(const char *s, Target &t)
{
    const std::size_t n = std::strlen(s);  // bounded: the whole string was measured
    if (n == 0 || n > kPathMax) return false;
    t.kind = Target::Kind::File;
    t.path = s;
    return true;
}

}  // namespace

std::uint32_t parseWindow(const char *window, Target &t)
{
    if (strnlen(window, kWindowMax + 1) > kWindowMax) return VELT_BOARD_ERR_WINDOW;
    bool ok = false;
    if (startsWith(window, "uio:"))
        ok = parseUio(window + 4, t);
    else if (startsWith(window, "pci:"))
        ok = parsePci(window + 4, t);
    else if (startsWith(window, "mem:"))
        ok = parseMem(window + 4, t);
    else if (startsWith(window, "file:"))
        ok = parseFile(window + 5, t);
    return ok ? 0 : VELT_BOARD_ERR_WINDOW;
}

bool validName(const char *name)
{
    std::size_t n = 0;
    while (name[n] != '\0') {
        const char c = name[n];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '_' || c == '-' ||
                        c == '.';
        if (n == kNameMax || !ok) return false;
        ++n;
    }
    return n > 0;
}

std::uint32_t checkMap(std::uint64_t start, std::uint64_t size, std::size_t page)
{
    if (start % 4 != 0 || start >= page) return VELT_BOARD_ERR_DEVICE;
    if (size < kWindowSize) return VELT_BOARD_ERR_WINDOW_SIZE;
    return 0;
}

namespace {

// A sysfs number: "0x" and hexadecimal digits, then an optional newline.
bool readSysfsHex(const char *path, std::uint64_t &value)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[64];
    ssize_t n;
    do {
        n = read(fd, text, sizeof text - 1);
    } while (n < 0 && errno == EINTR);
    close(fd);
    if (n <= 0) return false;
    std::size_t len = static_cast<std::size_t>(n);
    if (text[len - 1] == '\n') --len;
    if (len < 3 || len > 18 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
    value = 0;
    for (std::size_t i = 2; i < len; ++i) {
        if (!isHex(text[i])) return false;
        value = value << 4 | hexValue(text[i]);
    }
    return true;
}

std::uint32_t mapFd(int fd, std::size_t length, off_t offset, std::size_t start, Window &out)
{
    void *p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
    close(fd);
    if (p == MAP_FAILED) return VELT_BOARD_ERR_DEVICE;
    out.mapping = Mapping{p, length};
    out.registers = reinterpret_cast<volatile std::uint32_t *>(static_cast<char *>(p) + start);
    return 0;
}

int openDevice(const char *path, int extra = 0)
{
    int fd;
    do {
        fd = open(path, O_RDWR | O_CLOEXEC | O_NOCTTY | extra);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

std::uint32_t mapUio(const Target &t, Window &out)
{
    char path[64];
    std::snprintf(path, sizeof path, "/sys/class/uio/uio%u/maps/map0/size", t.uio);
    std::uint64_t size = 0;
    if (!readSysfsHex(path, size)) return VELT_BOARD_ERR_DEVICE;
    // The map's start within its first page (0 where the kernel does not say).
    std::snprintf(path, sizeof path, "/sys/class/uio/uio%u/maps/map0/offset", t.uio);
    std::uint64_t start = 0;
    if (!readSysfsHex(path, start)) start = 0;
    if (std::uint32_t s = checkMap(start, size, pageSize())) return s;
    const std::size_t page = pageSize();

    std::snprintf(path, sizeof path, "/dev/uio%u", t.uio);
    const int fd = openDevice(path, O_SYNC);
    if (fd < 0) return VELT_BOARD_ERR_DEVICE;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
        close(fd);
        return VELT_BOARD_ERR_DEVICE;
    }
    const std::size_t length = (static_cast<std::size_t>(start) + kWindowSize + page - 1) / page * page;
    return mapFd(fd, length, 0, static_cast<std::size_t>(start), out);  // offset 0: map 0
}

// The window from the start of an open regular file of at least the
// window's size (a PCI resource file, or a stand-in file); fd is consumed.
std::uint32_t mapRegularFile(int fd, Window &out)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return VELT_BOARD_ERR_DEVICE;
    }
    if (st.st_size < static_cast<off_t>(kWindowSize)) {
        close(fd);
        return VELT_BOARD_ERR_WINDOW_SIZE;
    }
    return mapFd(fd, kWindowSize, 0, 0, out);
}

std::uint32_t mapPci(const Target &t, Window &out)
{
    char path[64];
    std::snprintf(path, sizeof path, "/sys/bus/pci/devices/%s/resource0", t.pci);
    const int fd = openDevice(path, O_SYNC);
    if (fd < 0) return VELT_BOARD_ERR_DEVICE;
    return mapRegularFile(fd, out);
}

std::uint32_t mapMem(const Target &t, Window &out)
{
    const int fd = openDevice("/dev/mem", O_SYNC);
    if (fd < 0) return VELT_BOARD_ERR_DEVICE;
    return mapFd(fd, kWindowSize, static_cast<off_t>(t.base), 0, out);
}

bool sameFile(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// What the path names is known before anything with side effects is opened:
// an O_PATH descriptor (which opens nothing: no FIFO, no device, no symlink's
// target) must show a regular file of the caller's, writable by nobody else,
// large enough; only then is that same inode opened for reading and writing,
// through the descriptor, and checked to be the same file again.
std::uint32_t mapFile(const Target &t, Window &out)
{
    int pathFd;
    do {
        pathFd = open(t.path, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    } while (pathFd < 0 && errno == EINTR);
    if (pathFd < 0) return VELT_BOARD_ERR_DEVICE;
    struct stat st;
    std::uint32_t s = 0;
    if (fstat(pathFd, &st) != 0 || !S_ISREG(st.st_mode))  // a last component that is a symlink shows as one
        s = VELT_BOARD_ERR_DEVICE;
    else if (st.st_uid != geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)))
        s = VELT_BOARD_ERR_FOREIGN;
    else if (st.st_size < static_cast<off_t>(kWindowSize))
        s = VELT_BOARD_ERR_WINDOW_SIZE;
    int fd = -1;
    if (!s) {
        char self[40];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", pathFd);
        fd = openDevice(self, O_NONBLOCK);
        struct stat opened;
        if (fd < 0 || fstat(fd, &opened) != 0 || !sameFile(st, opened)) s = VELT_BOARD_ERR_DEVICE;
    }
    close(pathFd);
    if (s) {
        if (fd >= 0) close(fd);
        return s;
    }
    return mapRegularFile(fd, out);
}

}  // namespace

std::uint32_t mapWindow(const char *window, Window &out)
{
    Target t;
    if (std::uint32_t s = parseWindow(window, t)) return s;
    switch (t.kind) {
    case Target::Kind::Uio: return mapUio(t, out);
    case Target::Kind::Pci: return mapPci(t, out);
    case Target::Kind::Mem: return mapMem(t, out);
    case Target::Kind::File: return mapFile(t, out);
    }
    return VELT_BOARD_ERR_WINDOW;
}

}  // namespace velt::board
