// The board host platform through a file: window and real POSIX shared
// memory: where register accesses land, the window's bounds, stream
// selection, the shared blocks between processes, names, the lock and the log.
#include <gtest/gtest.h>

#include <velt/board.h>
#include <velt/csl.h>
#include <velt/osal.h>

#include "board/board.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Uses a temporary file as the register window, so that a board write can be checked with pread
// and a value planted with pwrite must show up in a board read. The Board fixture opens one chip
// under a fresh name for each test, attaches a handle, and at the end closes the board before it
// removes the chip's objects, an order the removal depends on. Tests that need other processes
// fork children, which open the same file and name for themselves and report through a pipe or
// their exit status. The BoardOpen tests do without the fixture and make their own windows and
// names.
constexpr std::uint32_t kWindow = 0x40000;
constexpr std::uint32_t kEncSelect = 0x13000;
constexpr std::uint32_t kDecSelect = 0x24000;
constexpr std::uint32_t kScratchPad = 0x21004;  // DcdScratchPad

// A chip name no other test run uses.
std::string uniqueName()
{
    // The process number keeps concurrent runs apart and the counter keeps names within one
    // process apart, even if the clock reads the same twice. Digits, letters and hyphens alone
    // keep the result a valid chip name.
    static unsigned counter = 0;
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return "test-" + std::to_string(getpid()) + "-" + std::to_string(now % 1000000007) + "-" +
           std::to_string(counter++);
}

// A regular file standing in for the register window, removed at the end.
class WindowFile {
public:
    explicit WindowFile(off_t size = kWindow)
    {
        const char *dir = std::getenv("TMPDIR");
        path_ = std::string(dir && *dir ? dir : "/tmp") + "/velt-board-XXXXXX";
        // mkstemp fills in the six X's inside path_ itself, so path_ holds the real name from here
        // on. It makes the file with mode 0600, and a file window must not be writable by group or
        // others.
        fd_ = mkstemp(path_.data());
        // ftruncate extends the file with zeros, so a register nobody has written reads 0. A
        // constructor cannot use the ASSERT macros, hence the abort.
        if (fd_ < 0 || ftruncate(fd_, size) != 0) std::abort();
    }
    ~WindowFile()
    {
        close(fd_);
        unlink(path_.c_str());
    }
    // A copy would close the same descriptor and unlink the same path a second time.
    WindowFile(const WindowFile &) = delete;
    WindowFile &operator=(const WindowFile &) = delete;

    std::string window() const { return "file:" + path_; }
    const std::string &path() const { return path_; }

    // The word at an offset, in the host's byte order.
    std::uint32_t word(std::uint32_t offset) const
    {
        std::uint32_t v = 0;
        // pread leaves the file position alone and sees what was stored through a shared mapping
        // of the file without any msync.
        if (pread(fd_, &v, sizeof v, offset) != sizeof v) std::abort();
        return v;
    }
    void setWord(std::uint32_t offset, std::uint32_t v) const
    {
        if (pwrite(fd_, &v, sizeof v, offset) != sizeof v) std::abort();
    }
    std::vector<std::uint8_t> contents() const
    {
        // Reads kWindow bytes whatever size the file was given, so calling this on a smaller
        // window file ends in the abort.
        std::vector<std::uint8_t> bytes(kWindow);
        if (pread(fd_, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) std::abort();
        return bytes;
    }
    void fill(std::uint8_t byte) const
    {
        const std::vector<std::uint8_t> bytes(kWindow, byte);
        if (pwrite(fd_, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) std::abort();
    }

private:
    std::string path_;
    int fd_ = -1;
};

// Runs body in a child process; its result is the child's exit status (or
// 100 + the signal that ended it).
int inChild(const std::function<int()> &body)
{
    const pid_t pid = fork();
    // _exit ends the child here. If it returned into the test instead, it would run the destructor
    // of its copy of WindowFile and unlink the file the parent is still using.
    if (pid == 0) _exit(body());
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    // For example, SIGKILL (9) comes back as 109. A body should return less than 100, so that its
    // results and the signals stay apart.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// Offsets of the words that differ between two images of the window.
std::vector<std::uint32_t> changedWords(const std::vector<std::uint8_t> &before, const std::vector<std::uint8_t> &after)
{
    std::vector<std::uint32_t> offsets;
    // Goes up one word at a time, so the offsets come out in ascending order and a test can
    // compare the whole vector. Both images must be kWindow bytes long.
    for (std::uint32_t i = 0; i < kWindow; i += 4)
        if (std::memcmp(&before[i], &after[i], 4) != 0) offsets.push_back(i);
    return offsets;
}

struct ShmInfo {
    // Stays false whenever the object cannot be opened for reading, whether it is absent or access
    // is denied.
    bool exists = false;
    mode_t mode = 0;
    off_t size = 0;
};

ShmInfo shmInfo(const std::string &object)
{
    ShmInfo info;
    const int fd = shm_open(object.c_str(), O_RDONLY, 0);
    if (fd < 0) return info;
    struct stat st;
    // The mask drops the file type bits, so that the mode compares equal to a plain 0600.
    if (fstat(fd, &st) == 0) info = ShmInfo{true, st.st_mode & 07777, st.st_size};
    close(fd);
    return info;
}

// One chip: a window file, a name, a board open on them and a handle attached.
class Board : public ::testing::Test {
protected:
    void SetUp() override
    {
        // If the open fails, the test body is skipped but TearDown still runs. The board pointer
        // is null then, and velt_board_close accepts null.
        ASSERT_EQ(velt_board_open(file.window().c_str(), name.c_str(), &board), 0u);
        velt_board_attach(board, &h);
        ASSERT_EQ(h.host, board);
    }
    void TearDown() override
    {
        // The close has to come first: an open board holds the marker with a shared flock, and the
        // removal would return VELT_BOARD_ERR_BUSY. A 0 from the removal also shows that the test
        // left no other board of this chip open.
        velt_board_close(board);
        EXPECT_EQ(velt_board_remove(name.c_str()), 0u);
    }
    std::string object(const char *suffix) const { return "/velt." + name + suffix; }

    // A child process that opens the chip (and takes its lock, if asked),
    // then runs body; returns once the child has done the first part, -1 if
    // it could not.
    pid_t openInChild(bool lock, const std::function<void(velt_board *)> &body)
    {
        int ready[2];
        if (pipe(ready) != 0) return -1;
        const pid_t pid = fork();
        if (pid == 0) {
            // The child opens a board of its own instead of using the inherited one. A flock
            // belongs to the open file description, which fork shares, so through the inherited
            // board parent and child would hold one and the same lock.
            velt_board *mine = nullptr;
            if (velt_board_open(file.window().c_str(), name.c_str(), &mine) != 0 ||
                (lock && velt_board_lock(mine) != 0))
                _exit(1);
            if (write(ready[1], "R", 1) != 1) _exit(2);
            body(mine);
            _exit(3);
        }
        // With the parent's write end closed, the child holds the only one. If the child exits
        // before it writes its byte, the read below returns 0 at once instead of waiting forever.
        close(ready[1]);
        char byte = 0;
        const bool ok = pid > 0 && read(ready[0], &byte, 1) == 1;
        close(ready[0]);
        return ok ? pid : -1;
    }

    WindowFile file;
    std::string name = uniqueName();
    velt_board *board = nullptr;
    // Value-initialised, so both block slots start null, and the first mapping through either
    // takes a free table entry instead of replacing a block.
    QV_CSL_HANDLE h{};
};

// ---- registers ------------------------------------------------------------------

TEST_F(Board, AccessesLandAtTheirOffsetInTheHostsByteOrder)
{
    // Takes in both ends of the window: 0x3FFFC is the last whole word, 0x40000 - 4.
    for (std::uint32_t address : {0x0u, 0x4u, kEncSelect, kScratchPad, 0x3FFFCu}) {
        SCOPED_TRACE(address);
        // The address is mixed in so that each register gets its own value and a store at the
        // wrong offset shows. At 0x13000 the value is 0x01033304, which a byte swap would turn
        // into 0x04330301.
        const std::uint32_t value = 0x01020304u ^ address;
        ASSERT_EQ(OSAL_WriteReg(&h, 1, address, value), 0u);
        EXPECT_EQ(file.word(address), value);
        // Planting the complement behind the board's back proves that the read goes to the window
        // and does not hand back the value written just before.
        file.setWord(address, ~value);
        std::uint32_t read = 0;
        ASSERT_EQ(OSAL_ReadReg(&h, 1, address, &read), 0u);
        EXPECT_EQ(read, ~value);
    }
    // Through the library's accessors, unchanged.
    ASSERT_EQ(QV_CSL_VELT_REGS_set_DcdScratchPad(&h, 0x5CA1AB1Eu), 0u);
    EXPECT_EQ(file.word(kScratchPad), 0x5CA1AB1Eu);
    std::uint32_t back = 0;
    ASSERT_EQ(QV_CSL_VELT_REGS_get_DcdScratchPad(&h, &back), 0u);
    EXPECT_EQ(back, 0x5CA1AB1Eu);
}

TEST_F(Board, AddressesOutsideTheWindowOrUnalignedAreRefusedUntouched)
{
    // The refused writes below carry the value 0, which would leave no trace in a new file of
    // zeros. Over 0x5A bytes even a stray zero shows in the final comparison.
    file.fill(0x5A);
    const auto before = file.contents();
    // kWindow is the first address past the end, and 0x3FFFD and 0x3FFFE are inside but unaligned.
    // 0xFFFFFFFC is aligned, yet adding 4 to it wraps to 0 in 32 bits, so a bounds check on the
    // end of the access would let it through.
    for (std::uint32_t address : {kWindow, kWindow + 4, 0x3FFFDu, 0x3FFFEu, kScratchPad + 1, 0x80000000u, 0xFFFFFFFCu}) {
        SCOPED_TRACE(address);
        std::uint32_t value = 0xDEADBEEF;
        EXPECT_EQ(OSAL_ReadReg(&h, 1, address, &value), VELT_BOARD_ERR_ADDRESS);
        // A refused read must leave the caller's variable as it was.
        EXPECT_EQ(value, 0xDEADBEEFu);
        EXPECT_EQ(OSAL_WriteReg(&h, 1, address, 0), VELT_BOARD_ERR_ADDRESS);
        EXPECT_EQ(velt_board_write(board, address, 0), VELT_BOARD_ERR_ADDRESS);
    }
    // The library hands the platform's status back unchanged.
    EXPECT_EQ(QV_CSL_HAL_writeRegister(&h, kWindow, 0), VELT_BOARD_ERR_ADDRESS);
    // 0x100 is a valid address, so the bus is the one thing wrong here. In the read below it is
    // the null value pointer.
    EXPECT_EQ(OSAL_WriteReg(&h, 0, 0x100, 0), VELT_BOARD_ERR_BUS);
    EXPECT_EQ(OSAL_WriteReg(&h, 2, 0x100, 0), VELT_BOARD_ERR_BUS);
    EXPECT_EQ(OSAL_ReadReg(&h, 1, 0x100, nullptr), VELT_BOARD_ERR_NULL);
    EXPECT_EQ(file.contents(), before);
}

TEST_F(Board, HandlesWithoutABoardAreRefused)
{
    QV_CSL_HANDLE bare{};
    std::uint32_t value = 0;
    void *slot = nullptr;
    EXPECT_EQ(OSAL_ReadReg(nullptr, 1, 0, &value), VELT_BOARD_ERR_NO_BOARD);
    EXPECT_EQ(OSAL_ReadReg(&bare, 1, 0, &value), VELT_BOARD_ERR_NO_BOARD);
    EXPECT_EQ(OSAL_WriteReg(&bare, 1, 0, 0), VELT_BOARD_ERR_NO_BOARD);
    EXPECT_EQ(OSAL_SetSid(&bare, 0), VELT_BOARD_ERR_NO_BOARD);
    EXPECT_EQ(OSAL_MallocShm(&bare, 0, 448, &bare.encState, &value), VELT_BOARD_ERR_NO_BOARD);
    // The block is null as well, but the board is checked first and decides the status.
    EXPECT_EQ(OSAL_FreeShm(&bare, 0, nullptr), VELT_BOARD_ERR_NO_BOARD);
    EXPECT_EQ(velt_board_read(nullptr, 0, &value), VELT_BOARD_ERR_NO_BOARD);
    EXPECT_EQ(velt_board_unmap_block(nullptr, 0, &slot), VELT_BOARD_ERR_NO_BOARD);
    EXPECT_EQ(velt_board_lock(nullptr), VELT_BOARD_ERR_NO_BOARD);
    EXPECT_EQ(velt_board_unlock(nullptr), VELT_BOARD_ERR_NO_BOARD);
}

// ---- streams ----------------------------------------------------------------------

TEST_F(Board, StreamSelectionWritesBothSelectsEveryTime)
{
    for (std::uint32_t stream : {0u, 7u, 31u}) {
        SCOPED_TRACE(stream);
        for (int again = 0; again < 2; ++again) {  // no memory of the last selection
            // 0xFFFFFFFF is not a stream number, so finding the stream here afterwards proves a
            // store took place. On the second pass the stream is the same as before, and code that
            // skipped a repeated selection would leave this value standing.
            file.setWord(kEncSelect, 0xFFFFFFFF);
            file.setWord(kDecSelect, 0xFFFFFFFF);
            ASSERT_EQ(OSAL_SetSid(&h, stream), 0u);
            EXPECT_EQ(file.word(kEncSelect), stream);
            EXPECT_EQ(file.word(kDecSelect), stream);
        }
    }
    const auto before = file.contents();
    // 32 is the first number past the range. The check comes before either register is written, so
    // a refused stream cannot leave the encoder and the decoder on different streams.
    EXPECT_EQ(OSAL_SetSid(&h, 32), VELT_BOARD_ERR_STREAM);
    EXPECT_EQ(OSAL_SetSid(&h, 0xFFFFFFFF), VELT_BOARD_ERR_STREAM);
    EXPECT_EQ(file.contents(), before);
}

// ---- shared blocks ----------------------------------------------------------------

TEST_F(Board, BlocksAreOwnerOnlyObjectsOfTheSidesSize)
{
    // Under this mask a creation mode of 0600 comes out as 0400, without the owner's write bit.
    // The expected 0600 is reached only through the fchmod in openBlock.
    const mode_t mask = umask(0277);  // the mode is exact whatever the umask
    // Starts as neither 0 nor 1, so the check below cannot pass unless the call stored something.
    std::uint32_t existed = 7;
    ASSERT_EQ(OSAL_MallocShm(&h, 0, 448, &h.encState, &existed), 0u);
    EXPECT_EQ(existed, 0u);
    ASSERT_EQ(OSAL_MallocShm(&h, 1, 412, &h.decState, &existed), 0u);
    EXPECT_EQ(existed, 0u);
    umask(mask);
    for (auto [suffix, size] : {std::pair{".enc", 448}, std::pair{".dec", 412}}) {
        const ShmInfo info = shmInfo(object(suffix));
        EXPECT_TRUE(info.exists) << suffix;
        EXPECT_EQ(info.mode, 0600u) << suffix;
        EXPECT_EQ(info.size, size) << suffix;
    }
    // This object dates from SetUp, before the mask was changed, so it says nothing about the
    // mask. TheLockIsOwnerReadWriteWhateverTheUmask covers that case.
    EXPECT_EQ(shmInfo(object(".lock")).mode, 0600u);
    EXPECT_NE(h.encState, h.decState);
}

TEST_F(Board, FreeUnmapsAndNullsTheSlotAndKeepsTheObject)
{
    std::uint32_t existed = 0;
    ASSERT_EQ(QV_CSL_DEC_init(&h, 0, 0), 0u);
    ASSERT_NE(h.decState, nullptr);
    std::uint32_t magic = 0;
    // The first word of an initialised decoder block is 2; the encoder's is 1, as the two-process
    // test checks.
    std::memcpy(&magic, h.decState, 4);
    EXPECT_EQ(magic, 2u);
    EXPECT_EQ(file.word(0x20000), 1u);  // NalEndianCfg.endian_type for endian 0

    void *other = nullptr;  // a second mapping of the same object, through another slot
    // The slot is null, so the board finds no block to replace and takes a second table entry. It
    // also opens the object that the decoder start has already made, which is why existed comes
    // back as 1.
    ASSERT_EQ(velt_board_map_block(board, 1, 412, &other, &existed), 0u);
    EXPECT_EQ(existed, 1u);
    EXPECT_EQ(OSAL_FreeShm(&h, 1, other), VELT_BOARD_ERR_BLOCK);  // not the slot's block
    // Side 0 compares the block with encState, which is still null here.
    EXPECT_EQ(OSAL_FreeShm(&h, 0, h.decState), VELT_BOARD_ERR_BLOCK);  // not the side's
    EXPECT_EQ(OSAL_FreeShm(&h, 2, h.decState), VELT_BOARD_ERR_SIDE);
    ASSERT_NE(h.decState, nullptr);

    ASSERT_EQ(QV_CSL_DEC_delete(&h), 0u);
    EXPECT_EQ(h.decState, nullptr);
    // The first delete nulled the slot, so the library itself answers that the decoder is not
    // open.
    EXPECT_EQ(QV_CSL_DEC_delete(&h), QV_CSL_ERR_NOT_OPEN);
    // Block and slot are both null and therefore equal, yet a null block must not pass as a match.
    EXPECT_EQ(OSAL_FreeShm(&h, 1, nullptr), VELT_BOARD_ERR_BLOCK);
    EXPECT_TRUE(shmInfo(object(".dec")).exists);
    // The second mapping is still in place, and unmapping the first neither removed nor cleared
    // the object.
    std::memcpy(&magic, other, 4);
    EXPECT_EQ(magic, 2u);  // the contents stay

    ASSERT_EQ(OSAL_MallocShm(&h, 1, 412, &h.decState, &existed), 0u);
    EXPECT_EQ(existed, 1u);
    ASSERT_EQ(velt_board_unmap_block(board, 1, &other), 0u);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(velt_board_unmap_block(board, 1, &other), VELT_BOARD_ERR_BLOCK);
}

TEST_F(Board, BadBlockRequestsAreRefusedUntouched)
{
    void *slot = nullptr;
    std::uint32_t existed = 9;
    EXPECT_EQ(OSAL_MallocShm(&h, 2, 448, &slot, &existed), VELT_BOARD_ERR_SIDE);
    // 412 is the decoder's size and 448 the encoder's, so a size that belongs to the other side is
    // refused as well.
    EXPECT_EQ(OSAL_MallocShm(&h, 0, 412, &slot, &existed), VELT_BOARD_ERR_SIZE);
    EXPECT_EQ(OSAL_MallocShm(&h, 1, 448, &slot, &existed), VELT_BOARD_ERR_SIZE);
    EXPECT_EQ(OSAL_MallocShm(&h, 0, 448, nullptr, &existed), VELT_BOARD_ERR_NULL);
    EXPECT_EQ(OSAL_MallocShm(&h, 0, 448, &slot, nullptr), VELT_BOARD_ERR_NULL);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(existed, 9u);
    // The arguments are checked before openBlock runs, so a bad request does not even create the
    // object.
    EXPECT_FALSE(shmInfo(object(".enc")).exists);
}

// Objects under the chip's names that this platform did not make as it makes them.
TEST_F(Board, ObjectsOfAnotherSizeOrOpenToOthersAreRefused)
{
    struct Case {
        const char *what;
        mode_t mode;
        off_t size;
        std::uint32_t status;
    };
    const Case cases[] = {
        {"another size", 0600, 100, VELT_BOARD_ERR_SIZE},
        {"the other side's size", 0600, 412, VELT_BOARD_ERR_SIZE},
        {"readable by others", 0644, 448, VELT_BOARD_ERR_FOREIGN},
        {"writable by the group", 0620, 448, VELT_BOARD_ERR_FOREIGN},
        {"not sized yet", 0600, 0, 0},
    };
    // Mode and owner are tested before the size. For 0644, the bits in 077 leave 044, which is not
    // 0, so the object counts as foreign although its size is right.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int fd = shm_open(object(".enc").c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        // Set explicitly because the umask would cut bits from the mode passed to shm_open, and
        // the cases open to others would no longer be open.
        ASSERT_EQ(fchmod(fd, c.mode), 0);
        ASSERT_EQ(ftruncate(fd, c.size), 0);
        close(fd);
        void *slot = nullptr;
        std::uint32_t existed = 9;
        EXPECT_EQ(OSAL_MallocShm(&h, 0, 448, &slot, &existed), c.status);
        if (c.status == 0) {
            // The object was there already, so the board did not create it, even though openBlock
            // had to give it its 448 bytes.
            EXPECT_EQ(existed, 1u);
            EXPECT_EQ(shmInfo(object(".enc")).size, 448);
            EXPECT_EQ(velt_board_unmap_block(board, 0, &slot), 0u);
        } else {
            EXPECT_EQ(slot, nullptr);
            EXPECT_EQ(existed, 9u);
            // An object that is turned down keeps its size; only one of size 0 is ever resized.
            EXPECT_EQ(shmInfo(object(".enc")).size, c.size);
        }
        // The next case creates the object with O_EXCL and would fail if this one were still
        // there.
        shm_unlink(object(".enc").c_str());
    }
}

TEST_F(Board, AnOpenThroughTheSameSlotReplacesItsBlockAndTheTableHasALimit)
{
    std::uint32_t existed = 0;
    // The table has 16 entries, and this open and the 40 that follow would overrun it if each took
    // a new one. The address in h.encState is found in the table instead, so its entry is used
    // again and the old mapping given back.
    ASSERT_EQ(QV_CSL_ENC_init(&h, 0, 1, 0), 0u);
    // Opening again and again through one slot keeps one block mapped.
    for (int i = 0; i < 40; ++i) ASSERT_EQ(QV_CSL_ENC_init(&h, 0, 1, 0), 0u) << i;
    // These 15 and the block in h.encState make 16, which fills the table. All of them map the
    // same object, each at its own address.
    std::vector<void *> slots(15, nullptr);
    for (void *&slot : slots) ASSERT_EQ(velt_board_map_block(board, 0, 448, &slot, &existed), 0u);
    void *oneMore = nullptr;
    EXPECT_EQ(velt_board_map_block(board, 0, 448, &oneMore, &existed), VELT_BOARD_ERR_BLOCKS);
    EXPECT_EQ(oneMore, nullptr);
    // Frees exactly one entry, which the request that has just been refused can then take.
    ASSERT_EQ(velt_board_unmap_block(board, 0, &slots[3]), 0u);
    EXPECT_EQ(velt_board_map_block(board, 0, 448, &oneMore, &existed), 0u);
}

TEST_F(Board, RemoveTakesTheChipsObjectsAwayOnlyWhenNoBoardIsOpen)
{
    std::uint32_t existed = 0;
    ASSERT_EQ(OSAL_MallocShm(&h, 0, 448, &h.encState, &existed), 0u);
    ASSERT_EQ(OSAL_MallocShm(&h, 1, 412, &h.decState, &existed), 0u);
    ASSERT_EQ(OSAL_FreeShm(&h, 0, h.encState), 0u);
    ASSERT_EQ(OSAL_FreeShm(&h, 1, h.decState), 0u);
    const char *const objects[] = {".enc", ".dec", ".lock", ".open"};
    // Flocks taken through separate opens of the marker conflict even within one process, so the
    // removal cannot get its exclusive one.
    EXPECT_EQ(velt_board_remove(name.c_str()), VELT_BOARD_ERR_BUSY);  // this process's own board counts
    // The flock is asked for before anything is unlinked, so a busy chip keeps all four objects
    // and not just some of them.
    for (const char *suffix : objects) EXPECT_TRUE(shmInfo(object(suffix)).exists) << suffix;
    velt_board_close(board);
    ASSERT_EQ(velt_board_remove(name.c_str()), 0u);
    for (const char *suffix : objects) EXPECT_FALSE(shmInfo(object(suffix)).exists) << suffix;
    // The removal makes a marker of its own to lock and unlinks it with the rest. Names that do
    // not exist are not counted as errors.
    EXPECT_EQ(velt_board_remove(name.c_str()), 0u);  // nothing left: still fine
    ASSERT_EQ(velt_board_open(file.window().c_str(), name.c_str(), &board), 0u);
    velt_board_attach(board, &h);
    ASSERT_EQ(OSAL_MallocShm(&h, 0, 448, &h.encState, &existed), 0u);
    // 0 again shows a new object, not the one from before the removal.
    EXPECT_EQ(existed, 0u);
}

// Another process with the chip open keeps it from being removed, and the
// lock from being split, until it is gone, even when it dies without closing.
TEST_F(Board, RemoveIsRefusedWhileAnotherProcessHasTheChipOpen)
{
    // This process's own board would answer busy by itself, and the forked child would inherit its
    // descriptors and keep the marker held.
    velt_board_close(board);
    board = nullptr;
    const pid_t pid = openInChild(false, [](velt_board *) { pause(); });
    ASSERT_GT(pid, 0);
    EXPECT_EQ(velt_board_remove(name.c_str()), VELT_BOARD_ERR_BUSY);
    EXPECT_TRUE(shmInfo(object(".lock")).exists);
    kill(pid, SIGKILL);
    int status = 0;
    // Once the child is reaped, its descriptors are closed and the marker's flock is gone with
    // them, so the removal below does not race with its death.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(velt_board_remove(name.c_str()), 0u);
    EXPECT_FALSE(shmInfo(object(".lock")).exists);
    ASSERT_EQ(velt_board_open(file.window().c_str(), name.c_str(), &board), 0u);
}

// ---- two processes ---------------------------------------------------------------------

// The first process brings the encoder up; the second attaches and makes the
// two writes of a plain open, VlcEndian and FrameDropCfg, and nothing else.
TEST_F(Board, ASecondProcessAttachesToTheSameBlockWithTwoWrites)
{
    h.fontLoad = 0;
    ASSERT_EQ(QV_CSL_ENC_init(&h, 0, 1, 0), 0u);
    auto *block = static_cast<std::uint8_t *>(h.encState);
    std::uint32_t magic = 0;
    std::memcpy(&magic, block, 4);
    EXPECT_EQ(magic, 1u);
    EXPECT_EQ(file.word(kEncSelect), 31u);  // the bring-up's stream loop ends on 31
    EXPECT_EQ(file.word(kDecSelect), 31u);
    EXPECT_EQ(file.word(0x13018) >> 16 & 0x1FFF, 0x1FFFu);  // CodingCfg1.sliceMbs
    // Here the streams lie 8 bytes apart from offset 192, so stream 5 is at byte 232 and stream 6,
    // used further down, at byte 240.
    block[192 + 5 * 8] = 25;  // stream 5's frame rate

    // Wipes out what the bring-up wrote. The second open is expected to write 1 and 0, and both
    // differ from 0xA5A5A5A5, so each write shows up as a changed word.
    file.fill(0xA5);
    const auto before = file.contents();
    const int child = inChild([&] {
        velt_board *mine = nullptr;
        // A board of its own gives the child a separate block table and a new mapping, so what it
        // sees comes through the shared object and not through memory inherited by the fork.
        if (velt_board_open(file.window().c_str(), name.c_str(), &mine) != 0) return 1;
        QV_CSL_HANDLE other{};
        velt_board_attach(mine, &other);
        if (QV_CSL_ENC_init(&other, 0, 1, 0) != 0) return 2;
        auto *seen = static_cast<std::uint8_t *>(other.encState);
        std::uint32_t m = 0;
        std::memcpy(&m, seen, 4);
        // The 25 set by the first process is still there, so attaching did not reset the block.
        if (m != 1 || seen[192 + 5 * 8] != 25) return 3;
        seen[192 + 6 * 8] = 30;  // and the first process sees this one
        if (QV_CSL_ENC_delete(&other) != 0 || other.encState) return 4;
        velt_board_close(mine);
        return 0;
    });
    ASSERT_EQ(child, 0);
    EXPECT_EQ(block[192 + 6 * 8], 30);
    const auto after = file.contents();
    // Exact equality: one more register touched by the second open, or one fewer, fails the test.
    EXPECT_EQ(changedWords(before, after), (std::vector<std::uint32_t>{0x0200, 0x10024}));
    EXPECT_EQ(file.word(0x0200), 1u);   // VlcEndian.bigEndian
    EXPECT_EQ(file.word(0x10024), 0u);  // FrameDropCfg.data
}

// Processes that open the chip and both sides at the same moment: exactly
// one creates each block.
TEST_F(Board, ExactlyOneOfManyRacingOpenersCreatesTheBlocks)
{
    constexpr int kOpeners = 64;
    // The starting signal. Each child blocks on reading one byte, so that all of them exist before
    // the first one opens the chip.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> pids;
    for (int i = 0; i < kOpeners; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            char byte;
            if (read(go[0], &byte, 1) != 1) _exit(2);
            velt_board *mine = nullptr;
            if (velt_board_open(file.window().c_str(), name.c_str(), &mine) != 0) _exit(1);
            void *enc = nullptr, *dec = nullptr;
            std::uint32_t encExisted = 7, decExisted = 7;
            if (velt_board_map_block(mine, 0, 448, &enc, &encExisted) != 0 ||
                velt_board_map_block(mine, 1, 412, &dec, &decExisted) != 0 || encExisted > 1 || decExisted > 1)
                _exit(3);
            // Packs both answers into 10 to 13, clear of the error codes 1 to 3. For example, 12
            // means the encoder block existed and the decoder block was created here.
            _exit(static_cast<int>(10 + encExisted * 2 + decExisted));
        }
        ASSERT_GT(pid, 0);
        pids.push_back(pid);
    }
    const char bytes[kOpeners] = {};
    // One byte for each child, in a single write, so that they are let go as nearly together as
    // possible.
    ASSERT_EQ(write(go[1], bytes, kOpeners), kOpeners);
    int createdEnc = 0, createdDec = 0;
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        const int code = WEXITSTATUS(status) - 10;
        ASSERT_TRUE(code >= 0 && code <= 3) << WEXITSTATUS(status);
        // A clear bit means created. Code 2 counts towards the decoder only, and code 0 towards
        // both. The two blocks may have different creators, so they are counted separately.
        createdEnc += (code & 2) == 0;
        createdDec += (code & 1) == 0;
    }
    close(go[0]);
    close(go[1]);
    EXPECT_EQ(createdEnc, 1);
    EXPECT_EQ(createdDec, 1);
}

// ---- the lock ----------------------------------------------------------------------

TEST_F(Board, TheLockExcludesOtherBoardsOfTheChipAndIsNotNested)
{
    // A second board in the same process is enough: it opens the lock object for itself, and
    // flocks from separate opens exclude each other.
    velt_board *second = nullptr;
    ASSERT_EQ(velt_board_open(file.window().c_str(), name.c_str(), &second), 0u);
    EXPECT_EQ(velt_board_unlock(board), VELT_BOARD_ERR_LOCK);
    ASSERT_EQ(velt_board_lock(board), 0u);
    // A flock on a descriptor that already holds the lock succeeds at once, so it is the board's
    // locked flag that refuses this. Otherwise a single unlock would undo two locks.
    EXPECT_EQ(velt_board_lock(board), VELT_BOARD_ERR_LOCK);

    std::atomic<bool> got{false};
    std::thread waiter([&] {
        if (velt_board_lock(second) == 0) got = true;
    });
    // Gives the waiter time to reach the lock and block there, so that a lock that failed to
    // exclude it would show in the next check.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(got);
    ASSERT_EQ(velt_board_unlock(board), 0u);
    // Joining first makes the value of got final before it is checked.
    waiter.join();
    EXPECT_TRUE(got);
    velt_board_close(second);  // closing lets go of the lock
    ASSERT_EQ(velt_board_lock(board), 0u);
    ASSERT_EQ(velt_board_unlock(board), 0u);
}

TEST_F(Board, ALockWhoseHolderDiedIsTakenOver)
{
    const pid_t pid = openInChild(true, [](velt_board *mine) {
        // The parent has its ready byte by now, and this pause gives it time to block in its own
        // lock call before the holder dies.
        usleep(300 * 1000);
        velt_board_write(mine, 0x100, 0xDEAD);  // still holding the lock
        kill(getpid(), SIGKILL);                // dies without letting go
    });
    ASSERT_GT(pid, 0);
    ASSERT_EQ(velt_board_lock(board), 0u);  // waits for the holder to die
    // The holder wrote this just before it died, so seeing it proves that the lock came only after
    // that and not during the pause.
    EXPECT_EQ(file.word(0x100), 0xDEADu);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(velt_board_unlock(board), 0u);
}

// Processes that open the chip, count one up under its lock and close it
// again, over and over, while others keep trying to remove the chip: a
// remove that went through while a board was open, or an opener that kept a
// marker or lock a remove had taken away, would let two of them count at once.
TEST_F(Board, RemovesRacingOpensNeverSplitTheLock)
{
    // A board left open here would turn every removal away as busy, and the race under test would
    // never happen.
    velt_board_close(board);
    board = nullptr;
    constexpr int kCounters = 8, kRounds = 150, kRemovers = 3;
    constexpr std::uint32_t kCount = 0x100;
    std::vector<pid_t> removers;
    for (int i = 0; i < kRemovers; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            // Runs until the parent kills it. The results do not matter: busy is the usual answer
            // while counters have the chip open.
            for (;;) velt_board_remove(name.c_str());
        }
        ASSERT_GT(pid, 0);
        removers.push_back(pid);
    }
    std::vector<pid_t> counters;
    for (int i = 0; i < kCounters; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            for (int round = 0; round < kRounds; ++round) {
                velt_board *mine = nullptr;
                std::uint32_t v = 0;
                // An open may lose its marker to a removal any number of times, but holdOpenMarker
                // starts over with the new one. It also waits for the shared flock, so an open has
                // to succeed here and not report busy.
                if (std::uint32_t s = velt_board_open(file.window().c_str(), name.c_str(), &mine))
                    _exit(static_cast<int>(s & 0xFF));  // the status's last byte
                if (velt_board_lock(mine) != 0 || velt_board_read(mine, kCount, &v) != 0) _exit(1);
                // Yields between the read and the write to widen the gap in which a second holder
                // of the lock would read the same count.
                sched_yield();
                if (velt_board_write(mine, kCount, v + 1) != 0) _exit(2);
                // Closes without unlocking, since closing the lock's descriptor releases the
                // flock.
                velt_board_close(mine);
            }
            _exit(0);
        }
        ASSERT_GT(pid, 0);
        counters.push_back(pid);
    }
    for (pid_t pid : counters) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << std::hex << status;
    }
    for (pid_t pid : removers) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    // 8 counters times 150 rounds make 1200. If two had held the lock at once, both could have
    // read the same v and written v + 1, and the total would fall short.
    EXPECT_EQ(file.word(kCount), static_cast<std::uint32_t>(kCounters * kRounds));
    ASSERT_EQ(velt_board_open(file.window().c_str(), name.c_str(), &board), 0u);
}

// A holder that is stopped keeps the lock: trylock says so at once, and a
// wait with a timeout gives up in about its time.
TEST_F(Board, AStoppedHolderTimesOutTheWaitAndTrylockSaysBusy)
{
    const pid_t pid = openInChild(true, [](velt_board *) {
        for (;;) pause();
    });
    ASSERT_GT(pid, 0);
    // A stopped process keeps its descriptors open, and with them the flock; only its end or an
    // unlock gives the lock up.
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    EXPECT_EQ(velt_board_trylock(board), VELT_BOARD_ERR_BUSY);
    // With 0 ms the lock is still tried once before the timeout is reported. With 150 ms the
    // pauses are 1, 2, 4 and 8 ms, then 16 ms each, and the last is cut to the time left.
    for (std::uint32_t ms : {0u, 150u}) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(velt_board_lock_timeout(board, ms), VELT_BOARD_ERR_TIMEOUT);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_GE(took, std::chrono::milliseconds(ms));
        // The extra second leaves room for a busy machine; the lower bound above is the strict
        // one.
        EXPECT_LT(took, std::chrono::milliseconds(ms + 1000));
    }
    // SIGKILL ends a stopped process too, with no need to continue it first.
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(velt_board_lock_timeout(board, 5000), 0u);
    EXPECT_EQ(velt_board_trylock(board), VELT_BOARD_ERR_LOCK);  // held by this board already
    // Only a busy answer is tried again. Any other status, this one or a null board, comes back at
    // once without using up the time.
    EXPECT_EQ(velt_board_lock_timeout(board, 10), VELT_BOARD_ERR_LOCK);
    ASSERT_EQ(velt_board_unlock(board), 0u);
    EXPECT_EQ(velt_board_trylock(board), 0u);
    ASSERT_EQ(velt_board_unlock(board), 0u);
    EXPECT_EQ(velt_board_trylock(nullptr), VELT_BOARD_ERR_NO_BOARD);
    EXPECT_EQ(velt_board_lock_timeout(nullptr, 1), VELT_BOARD_ERR_NO_BOARD);
}

// ---- names and windows -------------------------------------------------------------------

TEST(BoardOpen, NamesAreCheckedBeforeAnythingElse)
{
    WindowFile file;
    // 64 characters is the most a name may have, so this one is accepted below and the same with
    // one more is refused.
    const std::string longest(64, 'n');
    for (std::string bad : {std::string(""), longest + "n", std::string("a/b"), std::string("../x"),
                            std::string("a b"), std::string("tab\t"), std::string("caf\xc3\xa9"),
                            std::string("star*"), std::string("/lead")}) {
        SCOPED_TRACE(bad);
        // Any non-null pointer would do, as it is never followed. It shows that a failed open sets
        // the caller's pointer to null.
        velt_board *board = reinterpret_cast<velt_board *>(&file);
        EXPECT_EQ(velt_board_open(file.window().c_str(), bad.c_str(), &board), VELT_BOARD_ERR_NAME);
        EXPECT_EQ(board, nullptr);
        EXPECT_EQ(velt_board_open("nonsense", bad.c_str(), &board), VELT_BOARD_ERR_NAME);  // the name first
        EXPECT_EQ(velt_board_remove(bad.c_str()), VELT_BOARD_ERR_NAME);
    }
    for (const std::string &good : {longest, std::string("a"), std::string("Chip_0-1.x")}) {
        SCOPED_TRACE(good);
        velt_board *board = nullptr;
        EXPECT_EQ(velt_board_open(file.window().c_str(), good.c_str(), &board), 0u);
        velt_board_close(board);
        EXPECT_EQ(velt_board_remove(good.c_str()), 0u);
    }
    velt_board *board = nullptr;
    EXPECT_EQ(velt_board_open(file.window().c_str(), nullptr, &board), VELT_BOARD_ERR_NULL);
    EXPECT_EQ(velt_board_open(nullptr, "a", &board), VELT_BOARD_ERR_NULL);
    EXPECT_EQ(velt_board_open(file.window().c_str(), "a", nullptr), VELT_BOARD_ERR_NULL);
    EXPECT_EQ(velt_board_remove(nullptr), VELT_BOARD_ERR_NULL);
}

// The lock object is made by whichever process opens the chip first; under a
// umask without the owner's write bit it must still be owner read-write, or
// the owner's next process could not open it.
TEST(BoardOpen, TheLockIsOwnerReadWriteWhateverTheUmask)
{
    WindowFile file;
    const std::string name = uniqueName();
    const mode_t mask = umask(0277);
    velt_board *board = nullptr;
    // The status is kept and checked after the umask is put back, so that a failure here cannot
    // leave the mask in force for later tests.
    const std::uint32_t opened = velt_board_open(file.window().c_str(), name.c_str(), &board);
    umask(mask);
    ASSERT_EQ(opened, 0u);
    EXPECT_EQ(shmInfo("/velt." + name + ".lock").mode, 0600u);
    velt_board_close(board);
    EXPECT_EQ(velt_board_remove(name.c_str()), 0u);
}

TEST(BoardOpen, WindowStringsAreCheckedToTheCharacter)
{
    const std::string name = uniqueName();
    // Some entries are close to valid ones. PCI device 20 is above 1f, the highest, and function 8
    // is above 7. 0x10000000000000000 does not fit in 64 bits, and a window of 0x40000 bytes from
    // 0xfffffffffffff000 would run past the end of the address space.
    const char *const malformed[] = {
        "", "file", "file:", "disk:/x", "FILE:/tmp/x", " file:/tmp/x",
        "uio:", "uio:/dev/uio", "uio:/dev/uio01", "uio:/dev/uio12345", "uio:/dev/uio1x", "uio:/dev/uio0/",
        "uio:/dev/../dev/uio0", "uio:/dev/uio-1", "uio:dev/uio0",
        "pci:", "pci:0000:00:02", "pci:0000:00:02.0x", "pci:0000:00:20.0", "pci:0000:00:1f.8",
        "pci:0000:0g:00.0", "pci:000:000:00.0", "pci:../../../../etc", "pci:0000:00:02.0/../../x",
        "mem:", "mem:0x", "mem:1000", "mem:0X1000", "mem: 0x1000", "mem:0x1001", "mem:0x10000000000000000",
        "mem:0xfffffffffffff000", "mem:0x1000g",
    };
    for (const char *window : malformed) {
        SCOPED_TRACE(window);
        velt_board *board = nullptr;
        EXPECT_EQ(velt_board_open(window, name.c_str(), &board), VELT_BOARD_ERR_WINDOW);
        EXPECT_EQ(board, nullptr);
    }
    // The path is 4096 characters with its slash, one more than Linux takes in a path, where the
    // limit of 4096 includes the terminator.
    const std::string tooLong = "file:/" + std::string(4095, 'p');
    velt_board *board = nullptr;
    EXPECT_EQ(velt_board_open(tooLong.c_str(), name.c_str(), &board), VELT_BOARD_ERR_WINDOW);
    EXPECT_FALSE(shmInfo("/velt." + name + ".lock").exists);  // refused before any object was made
}

TEST(BoardOpen, WindowsThatCannotBeMappedAreRefused)
{
    const std::string name = uniqueName();
    // One word short of a full window.
    WindowFile small(kWindow - 4);
    const std::string smallWindow = small.window();
    struct Case {
        std::string window;
        std::uint32_t status;
    };
    // Each string has a valid form, so these opens get past the check of the string and fail on
    // the file or device it names.
    const Case cases[] = {
        {"file:/nonexistent-dir/window", VELT_BOARD_ERR_DEVICE},
        {"file:/", VELT_BOARD_ERR_DEVICE},          // a directory
        {"file:/dev/null", VELT_BOARD_ERR_DEVICE},  // a device
        {smallWindow, VELT_BOARD_ERR_WINDOW_SIZE},
        {"uio:/dev/uio9999", VELT_BOARD_ERR_DEVICE},
        {"pci:FFFF:FF:1F.7", VELT_BOARD_ERR_DEVICE},  // well formed, no such device
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.window);
        velt_board *board = nullptr;
        EXPECT_EQ(velt_board_open(c.window.c_str(), name.c_str(), &board), c.status);
        EXPECT_EQ(board, nullptr);
    }
    // No failed open may keep the marker held, or this would answer busy.
    EXPECT_EQ(velt_board_remove(name.c_str()), 0u);
}

// A file: window that is anything but the caller's own regular file, writable
// by nobody else, is refused before it is opened for reading and writing:
// the FIFO behind a symlink never sees an open.
TEST(BoardOpen, FileWindowsAreCheckedBeforeTheyAreOpened)
{
    const std::string name = uniqueName();
    WindowFile good;
    const std::string dir = good.path() + ".d";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    const std::string fifo = dir + "/fifo", toFifo = dir + "/to-fifo", toGood = dir + "/to-good";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(symlink(fifo.c_str(), toFifo.c_str()), 0);
    ASSERT_EQ(symlink(good.path().c_str(), toGood.c_str()), 0);
    // Non-blocking, so that the read at the end returns -1 when there is no event instead of
    // waiting for one.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Needed because Linux opens a FIFO for reading and writing without blocking, so an open made
    // before the check would not show in the status. The watch is on the FIFO itself and catches
    // an open through the symlink too.
    ASSERT_GE(inotify_add_watch(watch, fifo.c_str(), IN_OPEN), 0);

    struct Case {
        std::string path;
        mode_t mode;  // given to the good file first
        std::uint32_t status;
    };
    // Others may read the file, hence 0644 passes, but 0620 and 0602 let the group or others write
    // and are refused.
    const Case cases[] = {
        {fifo, 0600, VELT_BOARD_ERR_DEVICE},
        {toFifo, 0600, VELT_BOARD_ERR_DEVICE},
        {toGood, 0600, VELT_BOARD_ERR_DEVICE},  // a symlink, even to a good file
        {good.path(), 0666, VELT_BOARD_ERR_FOREIGN},
        {good.path(), 0620, VELT_BOARD_ERR_FOREIGN},
        {good.path(), 0602, VELT_BOARD_ERR_FOREIGN},
        {good.path(), 0644, 0},
        {good.path(), 0600, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.mode));
        ASSERT_EQ(chmod(good.path().c_str(), c.mode), 0);
        velt_board *board = nullptr;
        EXPECT_EQ(velt_board_open(("file:" + c.path).c_str(), name.c_str(), &board), c.status);
        EXPECT_EQ(board == nullptr, c.status != 0);
        // Also reached with a null board after a refusal, which the close accepts.
        velt_board_close(board);
    }
    char events[4096];
    EXPECT_LT(read(watch, events, sizeof events), 0) << "the FIFO was opened";
    close(watch);
    unlink(toGood.c_str());
    unlink(toFifo.c_str());
    unlink(fifo.c_str());
    rmdir(dir.c_str());
    EXPECT_EQ(velt_board_remove(name.c_str()), 0u);
}

// A UIO map is used only when its start is aligned inside its first page and
// the window fits in it.
TEST(BoardOpen, UioMapsAreCheckedBeforeMapping)
{
    // The page is 0x1000 bytes here, so 0xFFC is the last aligned start inside it, 0xFFE is
    // unaligned and 0x1000 lies outside. ~0ull - 3 is a multiple of 4 as well, but far beyond the
    // page.
    const struct {
        std::uint64_t start, size;
        std::uint32_t status;
    } cases[] = {
        {0, kWindow, 0},
        {0xFFC, kWindow, 0},
        {0x800, 0x100000, 0},
        {2, kWindow, VELT_BOARD_ERR_DEVICE},
        {0xFFE, kWindow, VELT_BOARD_ERR_DEVICE},
        {0x1000, kWindow, VELT_BOARD_ERR_DEVICE},
        {~0ull - 3, kWindow, VELT_BOARD_ERR_DEVICE},
        {0, kWindow - 4, VELT_BOARD_ERR_WINDOW_SIZE},
        {0x100, 0, VELT_BOARD_ERR_WINDOW_SIZE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " " + std::to_string(c.size));
        // Calls the check directly with a fixed page size, so the test needs no UIO device and
        // does not depend on the host's own page size.
        EXPECT_EQ(velt::board::checkMap(c.start, c.size, 0x1000), c.status);
    }
}

// Every status has the meaning board.h gives it, word for word.
TEST(BoardStatus, EveryStatusHasTheTextOfTheHeader)
{
    FILE *header = std::fopen(VELT_BOARD_HEADER, "r");
    ASSERT_NE(header, nullptr);
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, header)) > 0;) text.append(buffer, n);
    std::fclose(header);
    unsigned seen = 0;
    for (std::size_t at = 0; (at = text.find("#define VELT_BOARD_ERR_", at)) != std::string::npos; ++seen) {
        // Relies on the header's layout: after each define come first the number and then a
        // comment with its meaning.
        const std::size_t value = text.find("0x", at), open = text.find("/*", at), close = text.find("*/", at);
        // Ten characters are 0x and eight hex digits, and stoul accepts the prefix when told base
        // 16.
        const std::uint32_t status = static_cast<std::uint32_t>(std::stoul(text.substr(value, 10), nullptr, 16));
        std::string meaning;
        bool space = false;
        std::size_t from = open + 2;
        while (text[from] == '*' || text[from] == '<') ++from;  // a documentation comment's marks
        // Folds each run of spaces and line breaks into one space, so that a meaning wrapped over
        // two lines equals the single string in the table. A space is added only ahead of a
        // further character, which drops leading and trailing blanks.
        for (std::size_t i = from; i < close; ++i) {
            const bool blank = text[i] == ' ' || text[i] == '\n';
            if (!blank && space && !meaning.empty()) meaning += ' ';
            if (!blank) meaning += text[i];
            space = blank;
        }
        EXPECT_EQ(velt_board_status_text(status), meaning) << std::hex << status;
        at = close;
    }
    // The table holds 19 errors besides success. Without this count, a search that found no define
    // at all would pass.
    EXPECT_GE(seen, 19u);
    EXPECT_STREQ(velt_board_status_text(0), "success");
    EXPECT_STREQ(velt_board_status_text(0xB0000000u), "not a status of the board platform");
    EXPECT_STREQ(velt_board_status_text(0x10000002u), "not a status of the board platform");
}

// ---- the log ------------------------------------------------------------------------------

TEST_F(Board, EachLogLineGoesWholeToTheChosenStream)
{
    FILE *log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    velt_board_log_to(log);
    EXPECT_EQ(print_to_file("first %d\n", 1), 8);
    // The 15 counts the text alone; the newline that is added to the line is not part of the
    // result.
    EXPECT_EQ(print_to_file("no newline %s", "here"), 15);
    std::uint32_t value = 0;
    // The library reports this through the same log, and its line is expected in the text below,
    // between the others.
    EXPECT_EQ(QV_CSL_HAL_readDirectRegister(&h, 0xA0000000u, &value), QV_CSL_ERR_NOT_SUPPORTED);
    const std::string longLine(2000, 'x');
    // The result is the full 2000 although the line is cut to 1023 characters and a newline.
    EXPECT_EQ(print_to_file("%s", longLine.c_str()), 2000);
    EXPECT_EQ(print_to_file(nullptr), -1);
    // Goes back to standard error before the file is closed, as the log would otherwise keep a
    // pointer to a closed stream.
    velt_board_log_to(nullptr);

    // The file was written through this same stream, and C requires a reposition or a flush before
    // reading from it.
    std::rewind(log);
    std::string text;
    char chunk[512];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, log)) > 0;) text.append(chunk, n);
    std::fclose(log);
    EXPECT_EQ(text, "first 1\nno newline here\nCSL: How to read direct register???\n" + std::string(1023, 'x') + "\n");
}

}  // namespace
