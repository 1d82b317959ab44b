// The board: opening and closing, register access with the host's
// device-memory ordering, stream selection, the shared blocks and the lock.
#include "board/board.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velt::board;

namespace {

// ---- device-memory access ------------------------------------------------------
// One aligned 32-bit load or store of the host's own byte order. PowerPC: the
// kernel's in_be32 / out_be32 (sync before the access; after a load, twi on
// the loaded value and isync, so that nothing later runs before the load has
// completed). x86: device memory is mapped uncached and ordered; the compiler
// must not move other accesses across. Elsewhere a full fence on both sides.

#if defined(__powerpc__) || defined(__powerpc64__)

std::uint32_t loadWord(const volatile std::uint32_t *p)
{
    std::uint32_t v;
    __asm__ __volatile__("sync\n\tlwz%U1%X1 %0,%1\n\ttwi 0,%0,0\n\tisync" : "=r"(v) : "m"(*p) : "memory");
    return v;
}

void storeWord(volatile std::uint32_t *p, std::uint32_t v)
{
    __asm__ __volatile__("sync\n\tstw%U0%X0 %1,%0" : "=m"(*p) : "r"(v) : "memory");
}

#elif defined(__x86_64__) || defined(__i386__)

std::uint32_t loadWord(const volatile std::uint32_t *p)
{
    __asm__ __volatile__("" ::: "memory");
    const std::uint32_t v = *p;
    __asm__ __volatile__("" ::: "memory");
    return v;
}

void storeWord(volatile std::uint32_t *p, std::uint32_t v)
{
    __asm__ __volatile__("" ::: "memory");
    *p = v;
    __asm__ __volatile__("" ::: "memory");
}

#else

std::uint32_t loadWord(const volatile std::uint32_t *p)
{
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    const std::uint32_t v = *p;
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    return v;
}

void storeWord(volatile std::uint32_t *p, std::uint32_t v)
{
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    *p = v;
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}

#endif

bool inWindow(std::uint32_t address) { return address < kWindowSize && address % 4 == 0; }

// ---- names ----------------------------------------------------------------------

// The chip's shared objects: its two blocks by side, its lock, and the
// marker every open board holds a shared flock on.
constexpr const char *kObjectSuffix[] = {".enc", ".dec", ".lock", ".open"};
constexpr std::uint32_t kLockObject = 2;
constexpr std::uint32_t kOpenObject = 3;
constexpr std::uint32_t kObjects = 4;
constexpr std::uint32_t kBlockSize[] = {sizeof(velt::state::EncoderState), sizeof(velt::state::DecoderState)};

// "/velt.NAME.enc" and its siblings; name already checked.
struct ObjectName {
    char text[6 + kNameMax + 6];
    ObjectName(const char *name, std::uint32_t object)
    {
        std::snprintf(text, sizeof text, "/velt.%s%s", name, kObjectSuffix[object]);
    }
};

// ---- shared objects ---------------------------------------------------------------

// An object another process made is used only when it is ours alone.
std::uint32_t checkOwner(const struct stat &st)
{
    return st.st_uid == geteuid() && (st.st_mode & 077) == 0 ? 0 : VELT_BOARD_ERR_FOREIGN;
}

// Creates the object exclusively, so that exactly one opener learns that it
// is new, or else opens it. Sets fd and created on success.
std::uint32_t openBlock(const char *objectName, std::uint32_t size, int &fd, bool &created)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        fd = shm_open(objectName, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            // A umask may have taken bits away; none can have been added.
            if (fchmod(fd, 0600) != 0 || ftruncate(fd, size) != 0) {
                close(fd);
                shm_unlink(objectName);
                return VELT_BOARD_ERR_SHM;
            }
            created = true;
            return 0;
        }
        if (errno == EINTR) continue;
        if (errno != EEXIST) return VELT_BOARD_ERR_SHM;

        fd = shm_open(objectName, O_RDWR | O_CLOEXEC, 0);
        if (fd < 0) {
            if (errno == ENOENT || errno == EINTR) continue;  // removed meanwhile: create it again
            return VELT_BOARD_ERR_SHM;
        }
        struct stat st;
        std::uint32_t s = fstat(fd, &st) == 0 ? checkOwner(st) : VELT_BOARD_ERR_SHM;
        // Size 0: its creator is between creating and sizing it (or died
        // there); sizing it to the same size is harmless either way.
        if (!s && st.st_size == 0 && ftruncate(fd, size) == 0) st.st_size = size;
        if (!s && st.st_size != static_cast<off_t>(size)) s = VELT_BOARD_ERR_SIZE;
        if (s) {
            close(fd);
            return s;
        }
        created = false;
        return 0;
    }
    return VELT_BOARD_ERR_SHM;
}

// Opens (creating it if need be) one of the chip's lock objects: ours alone, mode 0600.
std::uint32_t openLockObject(const char *name, std::uint32_t object, int &fd)
{
    const ObjectName objectName(name, object);
    do {
        fd = shm_open(objectName.text, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return VELT_BOARD_ERR_SHM;
    struct stat st;
    std::uint32_t s = fstat(fd, &st) == 0 ? checkOwner(st) : VELT_BOARD_ERR_SHM;
    // A umask may have taken the owner's own bits away when it was made, and
    // then no later process of the owner could open it for writing.
    if (!s && (st.st_mode & 0777) != 0600 && fchmod(fd, 0600) != 0) s = VELT_BOARD_ERR_SHM;
    if (s) close(fd);
    return s;
}

int flockRetrying(int fd, int operation)
{
    int r;
    do {
        r = flock(fd, operation);
    } while (r != 0 && errno == EINTR);
    return r;
}

// Whether the chip's object of that kind is still the one fd has open (a
// remove may have unlinked it, and an open made a new one, meanwhile).
bool stillNamed(const char *name, std::uint32_t object, int fd)
{
    const ObjectName objectName(name, object);
    struct stat held, named;
    const int now = shm_open(objectName.text, O_RDONLY | O_CLOEXEC, 0);
    const bool same = now >= 0 && fstat(fd, &held) == 0 && fstat(now, &named) == 0 &&
                      held.st_dev == named.st_dev && held.st_ino == named.st_ino;
    if (now >= 0) close(now);
    return same;
}

constexpr int kMarkerAttempts = 10000;  // each one lost to a remove; only a remove loop loses many

// Holds the open marker with a flock of the given kind, on the marker the
// name leads to once the flock is had. Openers hold it shared for the
// board's life, a remove exclusively while it unlinks; either may have opened
// a marker that a remove unlinked before the flock was had, and then starts
// over with the new one, so that every holder holds the one marker.
std::uint32_t holdOpenMarker(const char *name, int operation, int &fd)
{
    for (int attempt = 0; attempt < kMarkerAttempts; ++attempt) {
        if (std::uint32_t s = openLockObject(name, kOpenObject, fd)) return s;
        if (flockRetrying(fd, operation) != 0) {
            const std::uint32_t s = errno == EWOULDBLOCK ? VELT_BOARD_ERR_BUSY : VELT_BOARD_ERR_LOCK;
            close(fd);
            return s;
        }
        if (stillNamed(name, kOpenObject, fd)) return 0;
        close(fd);
    }
    return VELT_BOARD_ERR_SHM;
}

velt_board::Block *findBlock(velt_board *b, void *address, std::uint32_t side)
{
    if (!address) return nullptr;
    for (velt_board::Block &block : b->blocks)
        if (block.address == address && block.side == side) return &block;
    return nullptr;
}

velt_board::Block *freeEntry(velt_board *b)
{
    for (velt_board::Block &block : b->blocks)
        if (!block.address) return &block;
    return nullptr;
}

}  // namespace

extern "C" {

uint32_t velt_board_open(const char *window, const char *name, velt_board **board)
{
    if (!board) return VELT_BOARD_ERR_NULL;
    *board = nullptr;
    if (!window || !name) return VELT_BOARD_ERR_NULL;
    if (!validName(name)) return VELT_BOARD_ERR_NAME;
    Window w;
    if (uint32_t s = mapWindow(window, w)) return s;
    int openFd = -1, lockFd = -1;
    uint32_t s = holdOpenMarker(name, LOCK_SH, openFd);
    if (!s) s = openLockObject(name, kLockObject, lockFd);
    velt_board *b = s ? nullptr : new (std::nothrow) velt_board{};
    if (!s && !b) s = VELT_BOARD_ERR_NO_MEMORY;
    if (s) {
        if (lockFd >= 0) close(lockFd);
        if (openFd >= 0) close(openFd);
        munmap(w.mapping.address, w.mapping.length);
        return s;
    }
    b->window = w;
    std::snprintf(b->name, sizeof b->name, "%s", name);
    b->lockFd = lockFd;
    b->openFd = openFd;
    b->locked = false;
    *board = b;
    return 0;
}

void velt_board_attach(velt_board *board, QV_CSL_HANDLE *handle)
{
    if (handle) handle->host = board;
}

void velt_board_close(velt_board *board)
{
    if (!board) return;
    for (velt_board::Block &block : board->blocks)
        if (block.address) munmap(block.address, kBlockSize[block.side]);
    munmap(board->window.mapping.address, board->window.mapping.length);
    close(board->lockFd);  // lets go of the lock
    close(board->openFd);  // and of the open marker
    delete board;
}

uint32_t velt_board_remove(const char *name)
{
    if (!name) return VELT_BOARD_ERR_NULL;
    if (!validName(name)) return VELT_BOARD_ERR_NAME;
    int openFd = -1;
    if (uint32_t s = holdOpenMarker(name, LOCK_EX | LOCK_NB, openFd)) return s;
    uint32_t status = 0;
    for (uint32_t object = 0; object < kObjects; ++object) {
        const ObjectName objectName(name, object);
        if (shm_unlink(objectName.text) != 0 && errno != ENOENT && !status) status = VELT_BOARD_ERR_SHM;
    }
    close(openFd);
    return status;
}

uint32_t velt_board_lock(velt_board *board)
{
    if (!board) return VELT_BOARD_ERR_NO_BOARD;
    if (board->locked) return VELT_BOARD_ERR_LOCK;
    if (flockRetrying(board->lockFd, LOCK_EX) != 0) return VELT_BOARD_ERR_LOCK;
    board->locked = true;
    return 0;
}

uint32_t velt_board_trylock(velt_board *board)
{
    if (!board) return VELT_BOARD_ERR_NO_BOARD;
    if (board->locked) return VELT_BOARD_ERR_LOCK;
    if (flockRetrying(board->lockFd, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? VELT_BOARD_ERR_BUSY : VELT_BOARD_ERR_LOCK;
    board->locked = true;
    return 0;
}

// Tries again and again, 1 ms apart at first and at most 16 ms apart, until
// the lock is had or the time is up (one try more at the end).
uint32_t velt_board_lock_timeout(velt_board *board, uint32_t milliseconds)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    std::chrono::microseconds pause{1000};
    for (;;) {
        const uint32_t s = velt_board_trylock(board);
        if (s != VELT_BOARD_ERR_BUSY) return s;
        const Clock::time_point now = Clock::now();
        if (now >= deadline) return VELT_BOARD_ERR_TIMEOUT;
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now);
        std::this_thread::sleep_for(std::min(pause, left + std::chrono::microseconds(1)));
        pause = std::min(pause * 2, std::chrono::microseconds(16000));
    }
}

uint32_t velt_board_unlock(velt_board *board)
{
    if (!board) return VELT_BOARD_ERR_NO_BOARD;
    if (!board->locked) return VELT_BOARD_ERR_LOCK;
    if (flock(board->lockFd, LOCK_UN) != 0) return VELT_BOARD_ERR_LOCK;
    board->locked = false;
    return 0;
}

uint32_t velt_board_read(velt_board *board, uint32_t address, uint32_t *value)
{
    if (!board) return VELT_BOARD_ERR_NO_BOARD;
    if (!inWindow(address)) return VELT_BOARD_ERR_ADDRESS;
    if (!value) return VELT_BOARD_ERR_NULL;
    *value = loadWord(board->window.registers + address / 4);
    return 0;
}

uint32_t velt_board_write(velt_board *board, uint32_t address, uint32_t value)
{
    if (!board) return VELT_BOARD_ERR_NO_BOARD;
    if (!inWindow(address)) return VELT_BOARD_ERR_ADDRESS;
    storeWord(board->window.registers + address / 4, value);
    return 0;
}

uint32_t velt_board_select_stream(velt_board *board, uint32_t stream)
{
    if (!board) return VELT_BOARD_ERR_NO_BOARD;
    if (stream >= kStreams) return VELT_BOARD_ERR_STREAM;
    if (uint32_t s = velt_board_write(board, kEncStreamIdSelect, stream)) return s;
    return velt_board_write(board, kDecStreamIdSelect, stream);
}

uint32_t velt_board_map_block(velt_board *board, uint32_t side, uint32_t size, void **slot, uint32_t *existed)
{
    if (!board) return VELT_BOARD_ERR_NO_BOARD;
    if (side > 1) return VELT_BOARD_ERR_SIDE;
    if (size != kBlockSize[side]) return VELT_BOARD_ERR_SIZE;
    if (!slot || !existed) return VELT_BOARD_ERR_NULL;
    // A slot that holds this board's block of the side gets the object anew
    // (it may have been removed and made again) and the old block goes.
    velt_board::Block *entry = findBlock(board, *slot, side);
    const bool replacing = entry != nullptr;
    if (!entry) entry = freeEntry(board);
    if (!entry) return VELT_BOARD_ERR_BLOCKS;

    const ObjectName objectName(board->name, side);
    int fd = -1;
    bool created = false;
    if (uint32_t s = openBlock(objectName.text, size, fd, created)) return s;
    void *p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (p == MAP_FAILED) {
        if (created) shm_unlink(objectName.text);  // so that the next open creates it again
        return VELT_BOARD_ERR_SHM;
    }
    if (replacing) munmap(entry->address, size);
    *entry = velt_board::Block{p, side};
    *slot = p;
    *existed = created ? 0 : 1;
    return 0;
}

uint32_t velt_board_unmap_block(velt_board *board, uint32_t side, void **slot)
{
    if (!board) return VELT_BOARD_ERR_NO_BOARD;
    if (side > 1) return VELT_BOARD_ERR_SIDE;
    if (!slot) return VELT_BOARD_ERR_NULL;
    velt_board::Block *entry = findBlock(board, *slot, side);
    if (!entry) return VELT_BOARD_ERR_BLOCK;
    munmap(entry->address, kBlockSize[side]);
    *entry = velt_board::Block{nullptr, 0};
    *slot = nullptr;
    return 0;
}

}  // extern "C"
