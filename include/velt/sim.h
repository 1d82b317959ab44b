/** @file
 * The simulated VELT chip: a model of the chip that provides every host
 * platform function (OSAL_ReadReg, OSAL_WriteReg, OSAL_MallocShm, OSAL_FreeShm,
 * OSAL_SetSid, print_to_file), for tests, tools and development without
 * hardware. Link libveltsim together with libveltcsl.
 *
 * The model
 * - Registers: every register of the chip's register map, with its access
 *   rules. A write of a read-only register, or of the bits of a read-only
 *   field, has no effect (the write still returns 0). A write-only register
 *   reads as 0 but keeps its last written value for peek(). Bits that belong
 *   to no field are stored as written. Reset values are 0 unless configured
 *   (ChipConfig). An address that is no register of the map gives kNoRegister.
 * - Stream banks and their selection: the per-stream registers of the encoder
 *   (0x13004 to 0x1307C) and of the decoder (0x24010 to 0x24054) exist once
 *   per stream 0 to 31. EncStreamIdSelect (0x13000) selects whose encoder
 *   copy later accesses reach, DecStreamIdSelect (0x24000) whose decoder
 *   copy, each on its own: a write keeps only the stream field (4:0), a read
 *   gives the selection in force. OSAL_SetSid writes both, as the board
 *   platform does; its trace shows one stream selection ("S stream 5"), not
 *   two writes. The selections belong to the chip (every handle bound to it
 *   shares them), start at 0 and return to 0 on a soft reset.
 * - Memories: the six lookup tables of the encoder core and the font memory
 *   (Memory) are memories indexed as their write ports address them: a write
 *   of MesCostTable stores cost (9:0) at address (21:16), IspCostTable and
 *   IspQpOffsetTable cost at qp (29:24), MesStaticTable data at addr (21:16),
 *   PatternTableWr data (21:0) at addr (29:22), DsfThrCmd with r_wn 0 data
 *   (16:9) at addr (8:1), osdFont data (15:0) at addr (27:16). The start bit
 *   of a table port is kept in the port register and changes nothing else.
 *   A DsfThrCmd write with r_wn 1 is a read command: it puts the entry at addr
 *   into DsfThrRdData and stores nothing in the table. Each memory has 2 to
 *   the power of its index field's width words (64 for the per-quantiser
 *   tables, 256 for the pattern and DSF tables, 4096 for the font).
 * - One cell, two registers: on this host interface the FIFO windows and the
 *   port registers at the same numbers are one cell. The host-interface
 *   registers share the numbers 0x0000, 0x0100, 0x0200 and 0x1000 to 0x1700
 *   with chip registers, and the library passes the same number for both, so
 *   the model cannot tell them apart: it keeps ONE value per number, under the
 *   access rules of the chip register. 0x1400 is the read/write Port4Cfg0,
 *   also read as VlcInfoFifo, so after a port configuration an encoder FIFO
 *   report describes the port's porches as a block; every word written to
 *   VldDataFifo (0x1600) overwrites Port6Cfg0. Tests give the FIFO words
 *   their contents with script() or a fed FIFO (setFifoQueue, pushFifo). The
 *   numbers only a host-interface register has (0x0300 to 0x0600) follow that
 *   register's rules.
 * - Motion, off by default: with ChipConfig::busyPolls N, every MrfMemoryCfg
 *   write makes MrfBusy read 1 for the next N reads of that stream's
 *   MrfMemoryCfg. With a fed FIFO (ChipConfig::fifoQueue), every read of
 *   VlcInfoFifo's number takes the next block from the queue (0 when it is
 *   empty) and VlcTimestampFifo's number then reads that block's timestamp.
 * - Side effects: IntStatus is write-one-to-clear and raiseInterrupt() sets
 *   its bits; a write of ResetControl with softReset (bit 31) = 1 is a soft
 *   reset (ResetControl then keeps the written value for peek).
 * - What a soft reset loses. Stated for the chip: softReset resets it, so
 *   every register of every bank returns to its reset value and both stream
 *   selections to 0. Implied, not stated: the lookup tables, the font memory
 *   and the OSD text are cleared and a busy memory manager turns idle, since
 *   the host must fill the tables after every reset and a forced open exists
 *   to bring a reset chip up again (tables, font and per-stream registers).
 *   Scripts, faults, the fed FIFO, the shared blocks and the configuration
 *   stay: they are the host's, not the chip's.
 * - Shared state blocks: one per chip and side (0 encoder, 448 bytes; 1
 *   decoder, 412 bytes), zero-filled when created, each allocated with exactly
 *   its size. OSAL_MallocShm stores the block in *slot and sets *existed to 0
 *   when it created the block, 1 when the block was there already.
 *   OSAL_FreeShm sets the handle's slot of that side (encState or decState)
 *   to null and keeps the block and its contents, like a persistent
 *   shared-memory segment, so that a later open attaches to them.
 * - Handles: a handle's host word points to its Chip; several handles may
 *   share one chip (attach()). A null handle or a null host word gives kNoChip.
 * - Log lines: print_to_file has no handle, so it cannot tell chips apart: it
 *   delivers each line to the trace of every live chip. The live chips are
 *   kept in a small registry guarded by a mutex, maintained by Chip's
 *   constructor and destructor; it is the only state the model shares between
 *   chips.
 * - Threads: a chip is driven by one thread at a time (as the library
 *   requires per chip); only the log delivery may come from other threads.
 *   Read a trace while its chip is idle.
 *
 * C++ programs use velt::sim::Chip; C programs use the velt_sim_ functions at
 * the end of this header. The C++ part needs C++17 or later. */
#ifndef VELT_SIM_H
#define VELT_SIM_H

#include <stdio.h>
#include <velt/types.h>

#ifdef __cplusplus

#include <array>
#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velt::sim {

namespace detail {
struct RegisterSlot;
}

/// Statuses of the simulated chip, distinct from every library status.
inline constexpr std::uint32_t kNoChip = 0xE0000001;       ///< null handle, or a handle bound to no chip
inline constexpr std::uint32_t kNoRegister = 0xE0000002;   ///< the address is no register of the map
inline constexpr std::uint32_t kBadStream = 0xE0000003;    ///< stream above 31
inline constexpr std::uint32_t kBadSide = 0xE0000004;      ///< side other than 0 and 1
inline constexpr std::uint32_t kBadSize = 0xE0000005;      ///< block size other than 448 (side 0) or 412 (side 1)
inline constexpr std::uint32_t kBadBlock = 0xE0000006;     ///< freeing a block that is not the side's block
inline constexpr std::uint32_t kNullArgument = 0xE0000007; ///< null value, slot or existed pointer
inline constexpr std::uint32_t kBadBus = 0xE0000008;       ///< bus other than 1
inline constexpr std::uint32_t kBadMemory = 0xE0000009;    ///< no such memory, or an index past its end
inline constexpr std::uint32_t kFifoFull = 0xE000000A;     ///< the fed FIFO holds kFifoDepth blocks already
inline constexpr std::uint32_t kInjected = 0xE00000FF;     ///< the default status of an injected fault

inline constexpr std::uint32_t kStreams = 32;            ///< streams of each side, 0 to 31
inline constexpr std::uint32_t kEncoderSide = 0;         ///< the encoder's side number
inline constexpr std::uint32_t kDecoderSide = 1;         ///< the decoder's side number
inline constexpr std::uint32_t kEncoderBlockSize = 448;  ///< bytes of the encoder's shared state block
inline constexpr std::uint32_t kDecoderBlockSize = 412;  ///< bytes of the decoder's shared state block
inline constexpr std::size_t kFontWords = 4096;          ///< 16-bit words of the font memory
inline constexpr std::size_t kFifoDepth = 256;           ///< blocks a fed FIFO holds

/// The chip's memories, in the order bring-up fills them.
enum class Memory : std::uint8_t {
    MesCost,      ///< MesCostTable's: cost per quantiser
    IspCost,      ///< IspCostTable's: cost per quantiser
    IspQpOffset,  ///< IspQpOffsetTable's: offset per quantiser
    MesStatic,    ///< MesStaticTable's: static threshold per quantiser
    Pattern,      ///< PatternTableWr's: the search pattern
    DsfThr,       ///< DsfThrCmd's: the DSF thresholds
    Font,         ///< osdFont's: the OSD font
};
inline constexpr std::size_t kMemories = 7;  ///< memories of the chip
/// Words of a memory (64, 64, 64, 64, 256, 256, 4096), from its port's index field.
std::size_t memoryWords(Memory memory);
/// Its port register's name ("MesCostTable", ... "DsfThrCmd", "osdFont").
const char *memoryName(Memory memory);

/// One block of encoder output as the fed FIFO reports it.
struct FifoBlock {
    std::uint32_t info = 0;       ///< the VlcInfoFifo word
    std::uint32_t timestamp = 0;  ///< the VlcTimestampFifo word
};

/// As a stream argument of peek, poke, reg, field, setField: the stream
/// selected now in the register's bank.
inline constexpr std::uint32_t kSelected = 0xFFFFFFFFu;

/// A print_to_file line formatted whole, however long; nullopt when the
/// format fails. For hosts that define print_to_file over a simulated chip.
std::optional<std::string> formatLine(const char *format, std::va_list args);

/// The kinds of host call.
enum class Call : std::uint8_t { Read, Write, SetSid, MallocShm, FreeShm, Log };

/// One host call as the chip saw it.
struct Event {
    Call call = Call::Read;     ///< the kind of call
    std::uint32_t address = 0;  ///< Read, Write
    std::uint32_t value = 0;    ///< Read: value returned (0 when failed); Write: value written;
                                ///< SetSid: stream asked for; MallocShm: existed flag stored
    std::uint32_t status = 0;   ///< what the call returned
    std::uint32_t stream = 0;   ///< stream selected when the call was made, in the register's bank
                                ///< (other registers and SetSid: the encoder bank's; SetSid: before it)
    std::uint32_t side = 0;     ///< MallocShm, FreeShm
    std::uint32_t size = 0;     ///< MallocShm
    bool injected = false;      ///< the status is an injected fault
    std::string text;           ///< Log: the line as formatted
};

/// Identity, reset state and motion of a simulated chip.
struct ChipConfig {
    std::uint32_t chipId = 0x56454C54;   ///< ChipId
    std::uint32_t chipRev = 0x24031501;  ///< ChipRev: year 0x24, month 0x03, day 0x15, rev 1
    std::uint32_t vpType = 0x00;         ///< vpType: bit p set = port p is an output port; default all inputs
    std::map<std::uint32_t, std::uint32_t> resetValues{};  ///< more reset values by address (every stream);
                                                         ///< an address of no register throws
    std::uint32_t fontLoad = 0;          ///< font-load word of the chip's own handle
    bool echoLog = false;                ///< also write every log line to stderr
    std::uint32_t busyPolls = 0;         ///< reads of MrfMemoryCfg that find MrfBusy set after each write
    bool fifoQueue = false;              ///< VlcInfoFifo and VlcTimestampFifo reads come from the fed FIFO
};

/// The record of every host call of one chip.
class Trace {
public:
    Trace() = default;
    Trace(const Trace &) = delete;
    Trace &operator=(const Trace &) = delete;

    void enable(bool on = true) { enabled_.store(on, std::memory_order_relaxed); }  ///< starts or stops recording
    bool enabled() const { return enabled_.load(std::memory_order_relaxed); }       ///< recording now
    void clear();  ///< drops every event

    const std::vector<Event> &events() const { return events_; }  ///< every event, oldest first
    std::size_t size() const { return events_.size(); }           ///< events recorded
    std::size_t reads() const { return count(Call::Read); }       ///< register reads recorded
    std::size_t writes() const { return count(Call::Write); }     ///< register writes recorded
    std::size_t count(Call call) const;                           ///< events of one kind
    std::size_t readsOf(std::uint32_t address) const;             ///< reads of one address
    std::size_t writesTo(std::uint32_t address) const;            ///< writes to one address
    std::vector<std::uint32_t> valuesWrittenTo(std::uint32_t address) const;  ///< the values written to one address, in order

    /// Symbolic text, one line per event, for example
    /// "W 0x13018 CodingCfg1 = 0x1FFF0000 {constrIntra=0 patTable=0 sliceMbs=0x1fff fixedSliceEnable=0 bytesPerSlice=0} [stream 3]".
    static std::string format(const Event &event);
    std::string str() const;  ///< every event as format() writes it, one line each

private:
    friend class Chip;
    void add(Event event);

    std::atomic<bool> enabled_{true};
    mutable std::mutex mutex_;
    std::vector<Event> events_;
};

// ---- OSD overlay ----------------------------------------------------------
inline constexpr std::size_t kOsdLines = 4;          ///< OSD lines of a stream
inline constexpr std::size_t kOsdLineColumns = 62;   ///< character columns of an OSD line
inline constexpr std::size_t kOsdGridRows = 68;      ///< rows of the full-screen grid
inline constexpr std::size_t kOsdGridColumns = 120;  ///< columns of the full-screen grid

/// One character cell: the glyph code (the font's glyph, 0 = blank) and its colour.
struct OsdCell {
    std::uint8_t code = 0;    ///< glyph code, 0 = blank
    std::uint8_t colour = 0;  ///< colour byte
};

/// The properties byte pair of a properties command, taken apart.
struct OsdProperties {
    bool set = false;            ///< a properties command has arrived
    std::uint8_t textAttr = 0;   ///< colour byte
    std::uint8_t attrA = 0;      ///< flags bits 2:0
    std::uint8_t attrB = 0;      ///< flags bits 5:3
    bool stats = false;          ///< flags bit 6
    bool encode = false;         ///< flags bit 7
};

/// One OSD line of a stream: its cells and where it is placed.
struct OsdLine {
    std::array<OsdCell, kOsdLineColumns> cells{};  ///< columns 0 to 61
    bool placed = false;         ///< a line-position command has arrived
    std::uint8_t vpos = 0;       ///< in 16-line rows
    std::uint8_t hpos = 0;       ///< in 16-pixel columns

    /// The codes of count cells from column `from` on, as characters (cut at the line's end).
    std::string text(std::size_t from = 0, std::size_t count = kOsdLineColumns) const;
};

/// The OSD text of one stream in per-stream mode.
struct OsdStreamText {
    bool enabled = false;        ///< osdEnable bit of the stream, now
    std::array<OsdLine, kOsdLines> lines{};  ///< lines 0 to 3
    OsdProperties properties{};  ///< the stream's last properties command
};

/// The full-screen grid of 68 x 120 cells.
struct OsdScreen {
    std::array<OsdCell, kOsdGridRows * kOsdGridColumns> cells{};  ///< row * 120 + column
    OsdProperties properties{};  ///< the screen's last properties command

    /// The cell at row, column; outside the grid: std::out_of_range.
    const OsdCell &at(std::size_t row, std::size_t column) const;
    /// The codes of count cells of a row from `column` on, as characters (cut at the row's end).
    std::string text(std::size_t row, std::size_t column = 0, std::size_t count = kOsdGridColumns) const;
};

/// What the chip's OSD shows, rebuilt from the osdData command words it
/// received, for tests and tools that check or draw the overlay. Each word is
/// read in the mode that osdCfg.osdFullScreen holds when it arrives:
/// - per stream: streamId 28:24, line 23:22, column 21:16, colour 15:8, code
///   7:0. Columns 0 to 61 are characters; the character 0x0A ends its line,
///   so the cells after it are emptied (code 0, colour 0). Column 62 places
///   the line (colour byte = vertical position in 16-line rows, code byte =
///   horizontal position in 16-pixel columns). Line 3, column 63 sets the
///   stream's text properties (colour byte = textAttr, code byte = flags).
/// - full screen: position 28:16 = row * 120 + column, colour 15:8, code 7:0
///   for the cells of the 68 x 120 grid; position 0x1FFF sets the properties.
/// Words with bits 31:29 set, per-stream words for column 63 of lines 0 to 2
/// and full-screen positions past the grid reach nothing and are counted.
/// A soft reset clears the text, like the font memory.
struct OsdOverlay {
    bool fullScreen = false;     ///< osdCfg.osdFullScreen now: the chip shows the screen, else the streams' lines
    std::array<OsdStreamText, kStreams> streams{};  ///< the per-stream text, streams 0 to 31
    OsdScreen screen{};          ///< the full-screen grid
    std::size_t commands = 0;    ///< osdData words this chip object received (not in its state image)
    std::size_t ignored = 0;     ///< of those, words that reached nothing
};

/// The simulated chip: registers, stream banks, shared state blocks, memories
/// and OSD, the host platform calls over them, and what tests and
/// tools need to look inside (direct access, scripted reads, injected faults,
/// the trace). See the top of this header for the model.
class Chip {
public:
    /// A chip of the default configuration.
    Chip() : Chip(ChipConfig{}) {}
    /// A chip of the given identity and reset values; every register holds its reset value.
    explicit Chip(ChipConfig config);
    ~Chip();
    Chip(const Chip &) = delete;
    Chip &operator=(const Chip &) = delete;

    /// The chip's own handle (host word = this chip).
    QV_CSL_HANDLE *handle() { return &handle_; }
    /// Binds a further handle to the chip (its host word = this chip).
    void attach(QV_CSL_HANDLE &handle) { handle.host = this; }

    /// @name Host platform calls
    /// The OSAL_ functions forward here once they have found the chip; each
    /// is recorded in the trace.
    ///@{
    /// OSAL_ReadReg: the register's value under its access rules, scripts and faults.
    std::uint32_t readReg(std::uint32_t bus, std::uint32_t address, std::uint32_t *value);
    /// OSAL_WriteReg: stores the writable bits and runs the register's side effects.
    std::uint32_t writeReg(std::uint32_t bus, std::uint32_t address, std::uint32_t value);
    /// OSAL_SetSid: writes the stream to both selection registers, as the board platform does.
    std::uint32_t setSid(std::uint32_t stream);
    /// OSAL_MallocShm: the side's block into *slot, creating it zero-filled when there is none.
    std::uint32_t mallocShm(std::uint32_t side, std::uint32_t size, void **slot, std::uint32_t *existed);
    /// OSAL_FreeShm: nulls the handle's slot of the side; the block and its contents stay.
    std::uint32_t freeShm(QV_CSL_HANDLE &handle, std::uint32_t side, void *block);
    void log(std::string_view line);  ///< records a Log event (print_to_file calls it for every live chip)
    ///@}

    /// @name Direct access
    /// For tests and tools: no access rules, no scripts, no faults, no trace.
    /// Unknown addresses and names throw std::invalid_argument, streams above
    /// 31 std::out_of_range. For a register that is not per-stream the stream
    /// is ignored.
    ///@{
    /// The stream selected now, of the encoder (side 0) or decoder (side 1) bank; other sides throw.
    std::uint32_t selectedStream(std::uint32_t side = kEncoderSide) const;
    /// The stored value of the register at address.
    std::uint32_t peek(std::uint32_t address, std::uint32_t stream = kSelected) const;
    /// Stores value in the register at address.
    void poke(std::uint32_t address, std::uint32_t value, std::uint32_t stream = kSelected);
    std::uint32_t reg(std::string_view name, std::uint32_t stream = kSelected) const;       ///< by name: "CodingCfg1"
    std::uint32_t field(std::string_view name, std::uint32_t stream = kSelected) const;     ///< by name: "CodingCfg1.sliceMbs"
    /// Stores value in the named field ("CodingCfg1.sliceMbs"), keeping the other bits.
    void setField(std::string_view name, std::uint32_t value, std::uint32_t stream = kSelected);
    void raiseInterrupt(std::uint32_t bits);  ///< sets IntStatus bits
    void softReset();                         ///< what a ResetControl.softReset write does, untraced
    ///@}

    /// @name Scripted reads
    ///@{
    /// The next reads of address return values in turn, then the stored value again.
    /// With a stream, only reads while that stream is selected in the register's bank take them (they are
    /// taken before the values scripted for every stream).
    void script(std::uint32_t address, std::vector<std::uint32_t> values,
                std::optional<std::uint32_t> stream = std::nullopt);
    /// The scripted values of address (and stream) not read yet.
    std::size_t scriptRemaining(std::uint32_t address, std::optional<std::uint32_t> stream = std::nullopt) const;
    void clearScripts() { scripts_.clear(); }  ///< drops every script
    ///@}

    /// @name Fault injection
    /// For Read, Write, SetSid, MallocShm and FreeShm. A failed call changes
    /// nothing: a failed read leaves the caller's value unchanged.
    ///@{
    /// The n-th call of that kind from now on (n = 1: the next) fails, once.
    void failNth(Call call, std::uint64_t n, std::uint32_t status = kInjected);
    /// Every call of that kind fails until clearFaults().
    void failEvery(Call call, std::uint32_t status = kInjected);
    /// Every read and write of address fails (or only those of kind `only`).
    void failAddress(std::uint32_t address, std::uint32_t status = kInjected,
                     std::optional<Call> only = std::nullopt);
    void clearFaults();  ///< drops every injected fault
    ///@}

    /// An observer called at the start of every host call (Read, Write, SetSid,
    /// MallocShm, FreeShm) with its kind, before faults apply, so that it sees
    /// the chip and its blocks as the call finds them. One at a time; an empty
    /// function removes it. It must not make host calls itself.
    void observeCalls(std::function<void(Call)> observer) { observer_ = std::move(observer); }

    /// @name Shared state blocks
    /// Side 0 encoder, 1 decoder; other sides throw std::invalid_argument.
    ///@{
    void *block(std::uint32_t side) const;  ///< null when there is none
    void *createBlock(std::uint32_t side);  ///< makes a zero-filled block unless there is one; returns it
    void discardBlock(std::uint32_t side);  ///< drops it; the chip's own handle's slot is nulled if it held it
    ///@}

    /// @name Memories and motion
    ///@{
    /// A memory of the chip, word by word.
    const std::vector<std::uint32_t> &memory(Memory memory) const;
    /// One word of a memory; indexes past the end throw std::out_of_range.
    std::uint32_t memoryWord(Memory memory, std::size_t index) const { return this->memory(memory).at(index); }
    /// Stores a word, cut to the memory's data field, untraced.
    void setMemoryWord(Memory memory, std::size_t index, std::uint32_t word);
    /// The font memory, written through osdFont.
    const std::vector<std::uint32_t> &fontMemory() const { return memory(Memory::Font); }
    /// MrfBusy reads 1 for the next polls reads of MrfMemoryCfg after each write; 0 turns it off.
    void setBusyPolls(std::uint32_t polls) { config_.busyPolls = polls; }
    /// On: VlcInfoFifo reads pop blocks of the fed FIFO; off: they read the stored cell.
    void setFifoQueue(bool on) { config_.fifoQueue = on; }
    /// Adds a block at the end of the fed FIFO; false when it holds kFifoDepth blocks.
    bool pushFifo(FifoBlock block);
    std::size_t fifoBlocks() const { return fifo_.size(); }  ///< blocks in the fed FIFO
    /// The port directions, as a board's straps give them: bit p set makes
    /// port p an output port. vpType reads it from now on, also after a reset.
    void setPortDirections(std::uint32_t vpType);
    ///@}

    /// What the OSD shows now (see OsdOverlay): no text before the first osdData write.
    OsdOverlay osd() const;
    /// Puts back the text, line positions and properties of an overlay osd()
    /// gave, untraced. The mode and the enables are registers and stay as they
    /// are; the counts of words received start again at 0.
    void setOsd(const OsdOverlay &overlay);

    /// @name Whole state
    /// The chip's whole state as one image, and back, for keeping a chip
    /// between processes (PersistentChip): every register cell of every bank
    /// (so both stream selections), the memories, both shared blocks (with
    /// whether each exists), the configuration that shapes the model (reset
    /// values of every cell, busyPolls, fifoQueue), the motion in progress
    /// (busy memory managers, the fed FIFO) and the OSD overlay (every line
    /// and screen cell written, the line positions and properties). The image
    /// is a row of tagged sections of fixed sizes. Scripts, faults, the trace,
    /// the identity (chipId, chipRev, vpType: the configuration's, whatever
    /// the image holds) and the host's words (fontLoad, echoLog) are not part of it.
    ///@{
    std::size_t stateSize() const;            ///< bytes of the image
    std::vector<std::byte> saveState() const; ///< the image of the state now
    /// Loads an image saveState() made. Loading keeps the blocks at their
    /// addresses when they exist on both sides; an image of another size or
    /// shape throws std::invalid_argument and leaves the chip as it was.
    void loadState(const void *image, std::size_t size);
    ///@}

    Trace &trace() { return trace_; }                    ///< the record of the host calls
    const Trace &trace() const { return trace_; }        ///< the record of the host calls
    const ChipConfig &config() const { return config_; } ///< the configuration, as made, loaded or changed since

private:
    struct Script {
        std::uint32_t address;
        std::optional<std::uint32_t> stream;
        std::vector<std::uint32_t> values;
        std::size_t next;
    };
    struct Fault {
        std::optional<Call> call;              ///< null: reads and writes (address faults only)
        std::optional<std::uint32_t> address;  ///< null: every call of the kind
        std::uint64_t remaining;               ///< n-th call from now; 0: every matching call
        std::uint32_t status;
    };

    const detail::RegisterSlot &slotAt(std::uint32_t address) const;
    std::uint32_t &cell(const detail::RegisterSlot &slot, std::uint32_t stream);
    std::uint32_t cell(const detail::RegisterSlot &slot, std::uint32_t stream) const;
    std::uint32_t streamArg(const detail::RegisterSlot &slot, std::uint32_t stream) const;
    std::uint32_t selected(const detail::RegisterSlot &slot) const;
    void memoryPortWrite(const detail::RegisterSlot &slot, std::uint32_t value);
    std::uint32_t readEffect(const detail::RegisterSlot &slot, std::uint32_t value);
    std::uint32_t injectedFault(Call call, std::uint32_t address);
    bool takeScripted(const detail::RegisterSlot &slot, std::uint32_t address, std::uint32_t &value);
    std::unique_ptr<std::byte[]> &blockOf(std::uint32_t side);
    const std::unique_ptr<std::byte[]> &blockOf(std::uint32_t side) const;

    ChipConfig config_;
    QV_CSL_HANDLE handle_{};
    std::vector<std::uint32_t> values_;  ///< one cell per register, 32 per per-stream register
    std::vector<std::uint32_t> reset_;   ///< the reset value of every cell
    std::vector<Script> scripts_;
    std::vector<Fault> faults_;
    std::function<void(Call)> observer_;
    std::unique_ptr<std::byte[]> encoderBlock_;
    std::unique_ptr<std::byte[]> decoderBlock_;
    std::array<std::vector<std::uint32_t>, kMemories> memories_;
    std::array<std::uint32_t, kStreams> busy_{};  ///< reads of MrfMemoryCfg left that find MrfBusy set
    std::vector<FifoBlock> fifo_;                   ///< the fed FIFO, head first
    std::uint32_t fifoTimestamp_ = 0;               ///< timestamp of the block read last
    Trace trace_;
    void osdCommand(std::uint32_t word);
    static std::size_t osdStateSize();
    std::byte *saveOsd(std::byte *to) const;
    const std::byte *loadOsd(const std::byte *from);
    std::unique_ptr<OsdOverlay> osd_;  ///< made by the first osdData write
};

/// A simulated chip kept between processes, as a board keeps its chip: its
/// whole state (Chip::saveState) and identity live in the POSIX shared-memory
/// object "/veltsim.NAME", created owner-only (0600). Opening takes an
/// exclusive lock on the object that lasts as long as the PersistentChip
/// (another process opening the same name waits), loads the kept state into
/// chip(), and store() writes chip()'s state back; nothing is stored without
/// store(). Names: letters, digits, '_', '-' and '.', 1 to 64 characters;
/// anything else is refused before it reaches shm_open.
///
/// Stores are atomic: the object keeps two images, each with its generation
/// and a crc32 checksum, and a commit word naming the valid one, switched
/// last with one aligned store. A process killed at any instant of store()
/// leaves the previous image or the new one, whole; one killed during its
/// first store leaves the object as if the chip had never been stored (the
/// next open makes a fresh chip). An object that is not a chip, is damaged
/// or fails its checksum is refused with a message naming the chip and what
/// is wrong, and nothing of it is loaded.
///
/// Kept chips need zlib (its crc32). In a build without it (the PowerPC
/// cross build) available() is false and the constructor, fromObject and
/// store() throw std::runtime_error; validName and remove work.
class PersistentChip {
public:
    /// True for a usable chip name: 1 to 64 letters, digits, '_', '-' or '.'.
    static bool validName(std::string_view name);
    /// False in a build without zlib, which has no kept chips.
    static bool available();

    /// config: the identity and reset values (chipId, chipRev, vpType) of a new
    /// chip; for a kept one, those it was stored with unless replace is set.
    /// inputPorts: bit p set makes port p an input port (clears it from the
    /// vpType the chip gets, given or kept; stored with the next store()).
    /// Throws std::invalid_argument for a bad name or an object that holds no
    /// chip, std::system_error when the object cannot be opened, locked or read.
    explicit PersistentChip(std::string_view name, ChipConfig config = {}, bool replace = false,
                            std::uint32_t inputPorts = 0);
    ~PersistentChip();
    PersistentChip(const PersistentChip &) = delete;
    PersistentChip &operator=(const PersistentChip &) = delete;

    Chip &chip() { return *chip_; }  ///< the chip, loaded from the kept state
    bool created() const { return created_; }  ///< this open made the chip
    void store();                    ///< writes chip()'s whole state back to the object

    /// Removes the object; false when there was none. Throws like the constructor.
    static bool remove(std::string_view name);

    /// The chip that the bytes of a kept object (all of it, as read) hold, with
    /// config, replace and inputPorts as for the constructor; null when the
    /// object is a header with nothing committed yet. Reads nothing outside the
    /// size bytes; throws std::invalid_argument naming the chip for anything
    /// else than a whole, checked image of this build. generation and capacity,
    /// when given, receive the committed generation and the slots' size.
    static std::unique_ptr<Chip> fromObject(std::string_view name, const void *object, std::size_t size,
                                            ChipConfig config = {}, bool replace = false,
                                            std::uint32_t inputPorts = 0, std::uint32_t *generation = nullptr,
                                            std::uint32_t *capacity = nullptr);

private:
    int fd_ = -1;
    bool created_ = false;
    std::uint32_t generation_ = 0;  ///< of the committed image; 0 when none
    std::uint32_t capacity_ = 0;    ///< image room of each slot; 0 until the first store
    std::unique_ptr<Chip> chip_;
};

}  // namespace velt::sim

#endif /* __cplusplus */

/** C interface: a simulated chip with default configuration, for C programs. */
VELT_EXTERN_C_BEGIN

typedef struct velt_sim_chip velt_sim_chip;

velt_sim_chip *velt_sim_create(void);                    /**< null when out of memory */
void velt_sim_destroy(velt_sim_chip *chip);              /**< null is ignored */
QV_CSL_HANDLE *velt_sim_handle(velt_sim_chip *chip);     /**< the chip's own handle */
/** Stored value of a register (stream 0xFFFFFFFF: the selected one); 0 for an unknown address. */
uint32_t velt_sim_peek(const velt_sim_chip *chip, uint32_t address, uint32_t stream);
/** Sets a register's stored value; returns 0, or the sim status of a bad address or stream. */
uint32_t velt_sim_poke(velt_sim_chip *chip, uint32_t address, uint32_t value, uint32_t stream);
/** Starts (on non-zero) or stops recording the chip's host calls. */
void velt_sim_trace_enable(velt_sim_chip *chip, int on);
/** Writes the symbolic trace, one line per host call, to file. */
void velt_sim_trace_print(const velt_sim_chip *chip, FILE *file);

/** The chip's memories (see the model at the top for how their ports address them). */
typedef enum velt_sim_memory {
    VELT_SIM_MES_COST_TABLE,      /**< MesCostTable's, 64 words */
    VELT_SIM_ISP_COST_TABLE,      /**< IspCostTable's, 64 words */
    VELT_SIM_ISP_QP_OFFSET_TABLE, /**< IspQpOffsetTable's, 64 words */
    VELT_SIM_MES_STATIC_TABLE,    /**< MesStaticTable's, 64 words */
    VELT_SIM_PATTERN_TABLE,       /**< PatternTableWr's, 256 words */
    VELT_SIM_DSF_THR_TABLE,       /**< DsfThrCmd's, 256 words */
    VELT_SIM_FONT_MEMORY          /**< osdFont's, 4096 words */
} velt_sim_memory;
/** Words of a memory; 0 for no memory. */
uint32_t velt_sim_memory_words(uint32_t memory);
/** One word of a memory into *word; 0, or kBadMemory, kNullArgument, kNoChip. */
uint32_t velt_sim_memory_read(const velt_sim_chip *chip, uint32_t memory, uint32_t index, uint32_t *word);
/** MrfBusy reads 1 for the next polls reads of MrfMemoryCfg after each write; 0 turns it off. */
void velt_sim_set_busy_polls(velt_sim_chip *chip, uint32_t polls);
/** Non-zero: VlcInfoFifo reads pop blocks of the fed FIFO; 0: they read the stored cell. */
void velt_sim_set_fifo_queue(velt_sim_chip *chip, int on);
/** Adds a block (info word, timestamp) to the fed FIFO; 0, or kFifoFull, kNoChip. */
uint32_t velt_sim_fifo_push(velt_sim_chip *chip, uint32_t info, uint32_t timestamp);

VELT_EXTERN_C_END

#endif
