// The board: a mapped register window, the chip's name and its lock, and the
// shared blocks this board has mapped.
#pragma once

#include <cstddef>
#include <cstdint>

#include <velt/board.h>

#include "core/state.h"

#pragma GCC visibility push(hidden)

namespace velt::board {

constexpr std::uint32_t kWindowSize = 0x40000;
constexpr std::size_t kNameMax = 64;
constexpr std::size_t kMaxBlocks = 16;
constexpr std::uint32_t kStreams = velt::state::kStreams;
constexpr std::uint32_t kBus = 1;
constexpr std::uint32_t kEncStreamIdSelect = 0x13000;
constexpr std::uint32_t kDecStreamIdSelect = 0x24000;

// A mapping made with mmap, to be given back with munmap.
struct Mapping {
    void *address = nullptr;
    std::size_t length = 0;
};

// The register window: the mapping, and where the chip's offset 0 lies in it
// (a UIO map need not start on a page boundary).
struct Window {
    Mapping mapping;
    volatile std::uint32_t *registers = nullptr;
};

// What a window string names, once its form is checked.
struct Target {
    enum class Kind { Uio, Pci, Mem, File } kind = Kind::File;
    unsigned uio = 0;            // uio: the device number
    char pci[13] = {};           // pci: "dddd:bb:dd.f", lower case
    std::uint64_t base = 0;      // mem: the physical base
    const char *path = nullptr;  // file: the path, in the caller's string
};

// The form of a window string (VELT_BOARD_ERR_WINDOW); touches nothing else.
std::uint32_t parseWindow(const char *window, Target &out);
// A chip name: letters, digits, '_', '-', '.', 1 to 64 of them.
bool validName(const char *name);
// A UIO map as sysfs gives it: its start within its first page 4-aligned and
// inside the page (VELT_BOARD_ERR_DEVICE), its size at least the window, so
// that the window lies inside the map (VELT_BOARD_ERR_WINDOW_SIZE).
std::uint32_t checkMap(std::uint64_t start, std::uint64_t size, std::size_t page);

// Maps the window a "kind:argument" string names: its form is checked first
// (VELT_BOARD_ERR_WINDOW), then the device or file (VELT_BOARD_ERR_DEVICE,
// VELT_BOARD_ERR_WINDOW_SIZE).
std::uint32_t mapWindow(const char *window, Window &out);

}  // namespace velt::board

struct velt_board {
    velt::board::Window window;
    char name[velt::board::kNameMax + 1];
    int lockFd;
    int openFd;  // the open marker, held shared while the board lives
    bool locked;
    struct Block {
        void *address;
        std::uint32_t side;
    } blocks[velt::board::kMaxBlocks];
};

#pragma GCC visibility pop
