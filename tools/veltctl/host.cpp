// The tool's own host platform functions. They take precedence over those of
// libveltsim (and libveltboard), so every host call of the library passes
// through here: to the simulated chip's model, or to a board through the
// board platform's handle-free calls, and into the tool's record.
#include "veltctl/host.h"
#include "veltctl/kept_chips.h"

#include <cstdarg>
#include <cstdio>
#include <system_error>

#include <velt/context.h>
#include <velt/osal.h>
#include <velt/status.h>

#ifdef VELTCTL_BOARD
#include <velt/board.h>
#endif

namespace veltctl {

namespace sim = velt::sim;
using sim::Call;
using sim::Event;

namespace {

// The Host whose construction finished last, not owned. print_to_file gets no handle, so this
// pointer is its only way to a Host. The constructor sets it as its last step, so a constructor
// that throws leaves no pointer to a dead object here.
Host *g_current = nullptr;

constexpr std::uint32_t kEncStreamIdSelect = 0x13000;  // EncStreamIdSelect.stream, 4:0
constexpr std::uint32_t kChipId = 0x0000;               // ChipId.id, 31:0
constexpr std::uint32_t kVeltChipId = 0x56454C54;       // "VELT"

// Pads to eight digits, so 0x1F becomes 0x0000001F; the ten characters and the terminator fit the
// 16-byte buffer.
std::string hexWord(std::uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(v));
    return text;
}

struct SimStatus {
    std::uint32_t status;
    const char *text;
};

constexpr SimStatus kSimStatuses[] = {
    {sim::kNoChip, "simulated chip: no chip behind the handle"},
    {sim::kNoRegister, "simulated chip: no register at that address"},
    {sim::kBadStream, "simulated chip: stream above 31"},
    {sim::kBadSide, "simulated chip: no such shared-block side"},
    {sim::kBadSize, "simulated chip: wrong shared-block size"},
    {sim::kBadBlock, "simulated chip: not the side's shared block"},
    {sim::kNullArgument, "simulated chip: null argument"},
    {sim::kBadBus, "simulated chip: bus other than 1"},
    {sim::kInjected, "simulated chip: injected fault"},
    {kNoBoard, "no board behind the handle"},
};

}  // namespace

// Later sources win: the library's text is fetched first, an entry in kSimStatuses replaces it,
// and in a board build a board status replaces both. A status that none of them names reads "?".
std::string statusText(std::uint32_t status)
{
    const char *text = nullptr;
    QV_CSL_statusText(status, &text);
    for (const SimStatus &s : kSimStatuses)
        if (s.status == status) text = s.text;
    std::string meaning = text ? text : "?";
#ifdef VELTCTL_BOARD
    // Only the upper 16 bits decide, so 0xB0000003 counts as a board status whatever its lower
    // half says.
    if ((status & 0xFFFF0000u) == 0xB0000000u)  // the board platform's own statuses
        meaning = std::string("board: ") + velt_board_status_text(status);
#endif
    char head[32];
    std::snprintf(head, sizeof head, "status 0x%08X", static_cast<unsigned>(status));
    return std::string(head) + " (" + meaning + ")";
}

Host *Host::current() { return g_current; }

// Sets up one of three back ends: a board, a kept simulated chip, or a fresh simulated chip owned
// by this object. Failures leave as ToolError. The destructor does not run for an object whose
// constructor threw, so each board failure path has to release the board itself.
Host::Host(const GlobalOptions &options, std::uint32_t inputPorts) : options_(options)
{
    // The OSAL_ functions find their way back to this object through this pointer, so the Host
    // must stay at the same address for as long as the handle is in use.
    handle_.host = this;
    if (!options.board.empty()) {
#ifdef VELTCTL_BOARD
        const std::string name = options.chip.empty() ? "velt" : options.chip;
        if (std::uint32_t s = velt_board_open(options.board.c_str(), name.c_str(), &board_))
            throw ToolError("cannot open the board " + options.board + ": " + statusText(s));
        // The lock was not obtained here, so this path closes the board without unlocking it; the
        // ChipId path below has to do both.
        if (std::uint32_t s = velt_board_lock(board_)) {
            velt_board_close(board_);
            board_ = nullptr;
            throw ToolError("cannot lock the board " + options.board + ": " + statusText(s));
        }
        // Before anything else: is there a VELT chip behind the window?
        std::uint32_t id = 0;
        // A failed read ends the command even with force or rawAccess; those two only excuse an id
        // that differs. The read goes straight to the board, past Host::read, so it makes no
        // event.
        const std::uint32_t s = velt_board_read(board_, kChipId, &id);
        if (s || (id != kVeltChipId && !options.force && !options.rawAccess)) {
            velt_board_unlock(board_);
            velt_board_close(board_);
            board_ = nullptr;
            if (s) throw ToolError("cannot read ChipId on the board " + options.board + ": " + statusText(s));
            throw ToolError("the board " + options.board + " holds no VELT chip (ChipId " + hexWord(id) +
                            ", a VELT chip has " + hexWord(kVeltChipId) +
                            "): only read, write and regs run on it, or give --force");
        }
        // The stream the chip has selected: the board's select register holds it.
        std::uint32_t selected = 0;
        // A failed read is no error here and leaves boardStream_ at its initial value. The mask
        // keeps bits 4:0, so a register value of 0x25 gives stream 5.
        if (velt_board_read(board_, kEncStreamIdSelect, &selected) == 0) boardStream_ = selected & 0x1F;
#else
        throw ToolError("--board: the board host platform is not available in this build");
#endif
    } else {
        sim::ChipConfig config;
        // Clears the bits given in inputPorts: a vpType of 0xF with inputPorts 0x5 becomes 0xA.
        config.vpType &= ~inputPorts;
        if (!options.chip.empty()) {
            if (!options.create && !keptChipExists(options.chip))
                throw ToolError("there is no kept chip " + options.chip + " (" + keptChipList() +
                                "); `veltctl --chip " + options.chip + " up` or `veltctl chip --create " +
                                options.chip + "` makes one");
            try {
                kept_ = std::make_unique<sim::PersistentChip>(options.chip, config, false, inputPorts);
            } catch (const std::exception &e) {
                throw ToolError(std::string("--chip: ") + e.what());
            }
            // chip_ only borrows from kept_ or ownChip_. The other methods test it to choose the
            // back end: null means board.
            chip_ = &kept_->chip();
        } else {
            ownChip_ = std::make_unique<sim::Chip>(config);
            chip_ = ownChip_.get();
        }
        chip_->trace().enable(false);  // the tool keeps its own record
    }
    g_current = this;
}

// Undoes the lock and the open in reverse order. It neither deletes the library's contexts nor
// calls store(); that is the work of finish(), which has to be called before.
Host::~Host()
{
    if (g_current == this) g_current = nullptr;
#ifdef VELTCTL_BOARD
    if (board_) {
        velt_board_unlock(board_);
        velt_board_close(board_);
    }
#endif
}

// The board is tested first because both options can be set together: with a board, the chip
// option is merely the name handed to velt_board_open.
std::string Host::describe() const
{
    if (!options_.board.empty()) return "board " + options_.board;
    if (!options_.chip.empty()) return "kept simulated chip " + options_.chip;
    return "simulated chip";
}

// Events outside start() and stop() are dropped here, so callers need not test recording_
// themselves.
void Host::record(Event event)
{
    if (recording_) events_.push_back(std::move(event));
}

// For a board this is the remembered selection, so asking costs no register access and adds
// nothing to the traffic.
std::uint32_t Host::selectedStream() const { return chip_ ? chip_->selectedStream() : boardStream_; }

std::uint32_t Host::read(std::uint32_t bus, std::uint32_t address, std::uint32_t *value)
{
    // Taken before the access, so the event shows the stream that was selected when the call came
    // in.
    const std::uint32_t stream = selectedStream();
    std::uint32_t status = kNoBoard;
    if (chip_) {
        status = chip_->readReg(bus, address, value);
    } else {
#ifdef VELTCTL_BOARD
        status = bus != 1 ? sim::kBadBus : !value ? sim::kNullArgument : velt_board_read(board_, address, value);
#endif
    }
    // Failed reads are recorded too, with value 0. Testing status and value first keeps a null
    // pointer from being dereferenced.
    record(Event{Call::Read, address, status || !value ? 0 : *value, status, stream, 0, 0, false, {}});
    return status;
}

std::uint32_t Host::write(std::uint32_t bus, std::uint32_t address, std::uint32_t value)
{
    const std::uint32_t stream = selectedStream();
    std::uint32_t status = kNoBoard;
    if (chip_) {
        status = chip_->writeReg(bus, address, value);
    } else {
#ifdef VELTCTL_BOARD
        status = bus != 1 ? sim::kBadBus : velt_board_write(board_, address, value);
#endif
    }
    record(Event{Call::Write, address, value, status, stream, 0, 0, false, {}});
    return status;
}

// The event holds both ends of the change: going from stream 2 to 5 records 5 as its value and 2
// as its stream. On a board the remembered selection moves only when the call succeeds.
std::uint32_t Host::setSid(std::uint32_t stream)
{
    const std::uint32_t before = selectedStream();
    std::uint32_t status = kNoBoard;
    if (chip_) {
        status = chip_->setSid(stream);
    } else {
#ifdef VELTCTL_BOARD
        status = velt_board_select_stream(board_, stream);
        if (!status) boardStream_ = stream;
#endif
    }
    record(Event{Call::SetSid, 0, stream, status, before, 0, 0, false, {}});
    return status;
}

std::uint32_t Host::mallocShm(std::uint32_t side, std::uint32_t size, void **slot, std::uint32_t *existed)
{
    std::uint32_t status = kNoBoard;
    if (chip_) {
        status = chip_->mallocShm(side, size, slot, existed);
    } else {
#ifdef VELTCTL_BOARD
        status = velt_board_map_block(board_, side, size, slot, existed);
#endif
    }
    record(Event{Call::MallocShm, 0, status || !existed ? 0 : *existed, status, selectedStream(), side, size, false,
                 {}});
    return status;
}

std::uint32_t Host::freeShm(QV_CSL_HANDLE &handle, std::uint32_t side, void *block)
{
    std::uint32_t status = kNoBoard;
    if (chip_) {
        status = chip_->freeShm(handle, side, block);
    } else {
#ifdef VELTCTL_BOARD
        // Side 0 is the encoder's slot and side 1 the decoder's. The block must be the one the
        // handle holds, and null is refused even when the slot is null as well, so nothing
        // unmapped reaches the unmap call.
        void **slot = side == 0 ? &handle.encState : side == 1 ? &handle.decState : nullptr;
        if (!slot)
            status = sim::kBadSide;
        else if (!block || block != *slot)
            status = sim::kBadBlock;
        else
            status = velt_board_unmap_block(board_, side, slot);
#endif
    }
    record(Event{Call::FreeShm, 0, 0, status, selectedStream(), side, 0, false, {}});
    return status;
}

void Host::log(std::string_view line)
{
    record(Event{Call::Log, 0, 0, 0, selectedStream(), 0, 0, false, std::string(line)});
}

// Returns true only for a block that was there before and carries the side's magic; the slot then
// stays filled. Otherwise the block is given back, the slot is cleared and the result is false.
// The cleared slot matters later: finish() deletes a context for each slot that is not null.
bool Host::attach(const blocks::Side &side)
{
    void **slot = side.side == blocks::kEncoder.side ? &handle_.encState : &handle_.decState;
    std::uint32_t existed = 0;
    if (std::uint32_t s = mallocShm(side.side, side.size, slot, &existed))
        throw ToolError(std::string("cannot attach to the ") + side.name + " shared block: " + statusText(s));
    if (existed && blocks::magicOf(*slot) == side.magic) return true;
    // A block just made on a simulated chip is discarded. The rest, a block with another magic or
    // one on a board, goes through freeShm, which compares it with the slot, so the slot may be
    // cleared only afterwards.
    if (chip_ && !existed)
        chip_->discardBlock(side.side);  // the chip keeps no block it did not have
    else if (std::uint32_t s = freeShm(handle_, side.side, *slot)) {
        throw ToolError(std::string("cannot give back the ") + side.name + " shared block: " + statusText(s));
    }
    *slot = nullptr;
    return false;
}

// Relies on start() having noted the selection. When nothing changed it makes no call, so no
// selection is counted; a call made while recording does count.
void Host::restoreSelection()
{
    if (selectedStream() == foundStream_) return;
    if (std::uint32_t s = setSid(foundStream_))
        throw ToolError("cannot put back the stream selection " + std::to_string(foundStream_) + ": " + statusText(s));
}

// Has to run before the command selects a stream, or restoreSelection() would go back to the wrong
// one.
void Host::start()
{
    foundStream_ = selectedStream();
    recording_ = true;
    started_ = std::chrono::steady_clock::now();
}

// A second call returns at once, so the time is not added twice. Times add up over several
// recordings: 0.2 s and 0.3 s give 0.5 s.
void Host::stop()
{
    if (!recording_) return;
    recording_ = false;
    seconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
}

// Counts calls whether they succeeded or failed. The time covers only recordings already ended, so
// stop() comes before this.
Traffic Host::traffic() const
{
    Traffic t;
    for (const Event &e : events_) {
        switch (e.call) {
        case Call::Read: ++t.reads; break;
        case Call::Write: ++t.writes; break;
        case Call::SetSid: ++t.selections; break;
        case Call::MallocShm:
        case Call::FreeShm: ++t.shm; break;
        case Call::Log: ++t.logLines; break;
        }
    }
    t.seconds = seconds_;
    return t;
}

std::string Host::traceText() const
{
    std::string text;
    for (const Event &e : events_) {
        text += sim::Trace::format(e);
        text += '\n';
    }
    return text;
}

// Recording stops first, so host calls made by the two deletes stay out of the traffic and the
// trace. The kept chip is stored after the deletes, in the state they leave; without store its
// changes are not written here.
void Host::finish(bool store)
{
    stop();
    if (handle_.encState) QV_CSL_ENC_delete(&handle_);
    if (handle_.decState) QV_CSL_DEC_delete(&handle_);
    if (kept_ && store) {
        try {
            kept_->store();
        } catch (const std::exception &e) {
            throw ToolError(std::string("--chip: ") + e.what());
        }
    }
}

}  // namespace veltctl

// ---- the host platform functions ------------------------------------------------

namespace {

// Null for a null handle as well as for one without a host. The callers below then answer kNoChip
// and record nothing, whereas a Host with no back end answers kNoBoard and records the call.
veltctl::Host *hostOf(QV_CSL_HANDLE *handle)
{
    return handle ? static_cast<veltctl::Host *>(handle->host) : nullptr;
}

}  // namespace

extern "C" {

uint32_t OSAL_ReadReg(QV_CSL_HANDLE *handle, uint32_t bus, uint32_t address, uint32_t *value)
{
    veltctl::Host *host = hostOf(handle);
    return host ? host->read(bus, address, value) : velt::sim::kNoChip;
}

uint32_t OSAL_WriteReg(QV_CSL_HANDLE *handle, uint32_t bus, uint32_t address, uint32_t value)
{
    veltctl::Host *host = hostOf(handle);
    return host ? host->write(bus, address, value) : velt::sim::kNoChip;
}

uint32_t OSAL_MallocShm(QV_CSL_HANDLE *handle, uint32_t side, uint32_t size, void **slot, uint32_t *existed)
{
    veltctl::Host *host = hostOf(handle);
    return host ? host->mallocShm(side, size, slot, existed) : velt::sim::kNoChip;
}

// Hands over the caller's own handle, because Host::freeShm checks the block against the slots in
// it.
uint32_t OSAL_FreeShm(QV_CSL_HANDLE *handle, uint32_t side, void *block)
{
    veltctl::Host *host = hostOf(handle);
    return host ? host->freeShm(*handle, side, block) : velt::sim::kNoChip;
}

uint32_t OSAL_SetSid(QV_CSL_HANDLE *handle, uint32_t stream)
{
    veltctl::Host *host = hostOf(handle);
    return host ? host->setSid(stream) : velt::sim::kNoChip;
}

// Returns the length of the formatted line, even when no Host exists to log it, and -1 for a null
// format or a failed formatting. va_end comes before the result is tested, so both ways out have
// passed it.
int print_to_file(const char *format, ...)
{
    if (!format) return -1;
    va_list args;
    va_start(args, format);
    const std::optional<std::string> line = velt::sim::formatLine(format, args);
    va_end(args);
    if (!line) return -1;
    if (veltctl::Host *host = veltctl::Host::current()) host->log(*line);
    return static_cast<int>(line->size());
}

}  // extern "C"
