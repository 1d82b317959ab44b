// veltctl's host layer: the chip a run talks to (a fresh simulated chip, a
// simulated chip kept between processes, or a board) and the record of every
// host call the library makes to it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <velt/sim.h>
#include <velt/types.h>

#include "veltctl/shared_blocks.h"

struct velt_board;

namespace veltctl {

struct GlobalOptions {
    std::string chip;   // --chip NAME: a kept simulated chip
    std::string board;  // --board WINDOW
    bool trace = false;
    bool json = false;
    bool create = false;     // the command may make the kept chip --chip names (up, chip --create)
    bool force = false;      // --force: run on a board whatever its ChipId says
    bool rawAccess = false;  // the command only reads and writes registers by name (read, write, regs)
    bool yes = false;        // --yes: a command that resets a board's chip runs without asking
};

// A failure of the tool itself (not of a library call): the message says it all.
struct ToolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Traffic {
    std::size_t reads = 0;
    std::size_t writes = 0;
    std::size_t selections = 0;
    std::size_t shm = 0;
    std::size_t logLines = 0;
    double seconds = 0;
};

class Host {
public:
    // inputPorts: bit p set makes port p of the simulated chip an input port
    // (a fresh chip has only input ports; a kept one keeps its other ports'
    // directions); ignored on a board.
    Host(const GlobalOptions &options, std::uint32_t inputPorts = 0);
    ~Host();
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;

    QV_CSL_HANDLE *handle() { return &handle_; }
    velt::sim::Chip *chip() { return chip_; }  // null on a board
    std::string describe() const;              // "simulated chip", "kept simulated chip NAME", "board WINDOW"

    // The host calls, as the OSAL functions hand them over.
    std::uint32_t read(std::uint32_t bus, std::uint32_t address, std::uint32_t *value);
    std::uint32_t write(std::uint32_t bus, std::uint32_t address, std::uint32_t value);
    std::uint32_t setSid(std::uint32_t stream);
    std::uint32_t mallocShm(std::uint32_t side, std::uint32_t size, void **slot, std::uint32_t *existed);
    std::uint32_t freeShm(QV_CSL_HANDLE &handle, std::uint32_t side, void *block);
    void log(std::string_view line);

    std::uint32_t selectedStream() const;

    // Attaches the handle to the side's shared block as bring-up left it,
    // with the host's shared-memory call and no register traffic. False when
    // the chip was never brought up on that side (no block, or one that was
    // never initialised); a block this call had to make is given back.
    bool attach(const blocks::Side &side);

    // The stream selection found when the command started, put back at the
    // end of a command that only shows (its own selections are the only
    // change it may make to the chip).
    void restoreSelection();

    // Recording: the calls between start() and stop() are the command's traffic.
    void start();
    void stop();
    Traffic traffic() const;
    const std::vector<velt::sim::Event> &events() const { return events_; }
    std::string traceText() const;  // one symbolic line per host call

    // Closes the open sides and keeps a kept chip's state (store: false
    // after a command that only showed and changed nothing). Untraced.
    void finish(bool store = true);

    // The host whose calls print_to_file's lines belong to (it has no handle).
    static Host *current();

private:
    void record(velt::sim::Event event);

    GlobalOptions options_;
    QV_CSL_HANDLE handle_{};
    std::unique_ptr<velt::sim::Chip> ownChip_;
    std::unique_ptr<velt::sim::PersistentChip> kept_;
    velt::sim::Chip *chip_ = nullptr;
    velt_board *board_ = nullptr;
    std::uint32_t boardStream_ = 0;
    std::uint32_t foundStream_ = 0;
    bool recording_ = false;
    std::vector<velt::sim::Event> events_;
    std::chrono::steady_clock::time_point started_{};
    double seconds_ = 0;
};

// Status codes of the tool's host layer on a board that cannot be reached.
inline constexpr std::uint32_t kNoBoard = 0xE1000001;

// "status 0x264E0003 (encoder stream number above 31)"
std::string statusText(std::uint32_t status);

}  // namespace veltctl
