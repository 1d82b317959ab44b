// The library's operations on the board platform through a file: window,
// where a host call is one mapped load or store: what a user of a board pays.
// Only the operations of bench/operations.h that start from a fresh chip run
// here, under the same names (the others set their chip up through the
// simulated chip, which this program does not link: it would bring a second
// set of host functions); bench/instructions.py --board counts their
// instructions under callgrind against the same operations' host-call
// counts, each call at the cost of a bare board call.
//   velt_board_bench --list          the operations it runs
//   velt_board_bench --once NAME     one run of NAME on a fresh window
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <velt/board.h>

#include "bench/operations.h"

namespace {

namespace ops = velt::bench::ops;

struct Operation {
    const char *name;  // its name in bench/operations.h
    std::uint32_t (*run)(QV_CSL_HANDLE *);
};

const Operation kOperations[] = {
    {"bare host call (OSAL_ReadReg)", ops::bareHostRead},
    {"bare host call (OSAL_WriteReg)", ops::bareHostWrite},
    {"whole getter (get_ChipRev)", ops::wholeGetter},
    {"whole setter (set_CodingCfg1)", ops::wholeSetter},
    {"_flds setter (set_CodingCfg1_flds)", ops::fieldsSetter},
    {"field setter (set_CodingCfg1_sliceMbs_fld)", ops::fieldSetter},
    {"font load (OSD_loadFont)", QV_CSL_VELT_OSD_loadFont},
    {"pattern table (writePatternTable)", QV_CSL_ENC_GLOBAL_writePatternTable},
    {"GPIO level (setGPIO 6, 1)", [](QV_CSL_HANDLE *h) { return QV_CSL_VELT_GLOBAL_setGPIO(h, 6, 1); }},
};

constexpr off_t kWindowBytes = 0x40000;

[[gnu::noinline]] std::uint32_t libraryRun(const Operation &op, QV_CSL_HANDLE *h) { return op.run(h); }

// The window: a new regular file, the caller's alone (0600), in a directory
// of its own, zero-filled to the window's size.
struct WindowFile {
    std::string dir, path;
    bool made = false;

    WindowFile()
    {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/velt-board-bench.XXXXXX";
        if (!mkdtemp(pattern.data())) return;
        dir = pattern;
        path = dir + "/window";
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return;
        made = ftruncate(fd, kWindowBytes) == 0;
        close(fd);
    }
    ~WindowFile()
    {
        if (!path.empty()) unlink(path.c_str());
        if (!dir.empty()) rmdir(dir.c_str());
    }
};

int runOnce(const char *name)
{
    for (const Operation &op : kOperations) {
        if (std::string_view(op.name) != name) continue;
        WindowFile file;
        if (!file.made) {
            std::perror("velt_board_bench: window file");
            return 1;
        }
        // A chip name of this process's own, so that no other run shares its blocks.
        const std::string chip = "velt-bench-" + std::to_string(getpid());
        velt_board *board = nullptr;
        if (std::uint32_t s = velt_board_open(("file:" + file.path).c_str(), chip.c_str(), &board)) {
            std::fprintf(stderr, "velt_board_bench: opening the board: 0x%08X\n", s);
            return 1;
        }
        QV_CSL_HANDLE h{};
        velt_board_attach(board, &h);
        const std::uint32_t s = libraryRun(op, &h);
        velt_board_close(board);
        velt_board_remove(chip.c_str());
        if (s != 0) std::fprintf(stderr, "velt_board_bench: %s: 0x%08X\n", name, s);
        return s == 0 ? 0 : 1;
    }
    std::fprintf(stderr, "velt_board_bench: no operation named \"%s\" runs on a board\n", name);
    return 2;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::string_view(argv[1]) == "--once") return runOnce(argv[2]);
    if (argc == 2 && std::string_view(argv[1]) == "--list") {
        for (const Operation &op : kOperations) std::printf("%s\n", op.name);
        return 0;
    }
    std::fprintf(stderr, "usage: velt_board_bench --list | --once NAME\n");
    return 2;
}
