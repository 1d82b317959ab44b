// up, status and chip: bringing a chip up, its report, and the kept chips.
#include <ctime>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include <velt/csl.h>

#include "veltctl/run.h"

#ifdef VELTCTL_BOARD
#include <velt/board.h>
#endif

#include "veltctl/kept_chips.h"
#include "veltctl/presets.h"
#include "veltctl/registers.h"

namespace veltctl {
namespace {

// ---- the kept chip ----------------------------------------------------------------

struct ChipOptions {
    // An empty string stands for an option that was not given; cmdChip chooses its action by that.
    std::string create, remove;
    bool list = false;
};

// Removes a kept simulated chip, or with --board the board chip's shared
// blocks and lock (only while no process uses the chip).
int chipRemove(const Run &run, const std::string &name, Output &out)
{
    if (!run.options.board.empty()) {
#ifdef VELTCTL_BOARD
        // Any non-zero status is a failure; it is reported as text and becomes the exit code
        // through failed().
        if (std::uint32_t s = velt_board_remove(name.c_str()))
            return failed("chip --remove: cannot remove the board chip " + name + "'s shared blocks: " + statusText(s));
        out.field("removed", name, "removed the board chip %s's shared blocks and lock\n");
        out.field("board", true, nullptr);
        return 0;
#else
        return failed("chip --remove --board: the board host platform is not available in this build");
#endif
    }
    bool removed = false;
    try {
        removed = velt::sim::PersistentChip::remove(name);
    } catch (const std::exception &e) {
        return failed(std::string("chip --remove: ") + e.what());
    }
    // A false result means no chip had that name, which is kept apart from the exceptions caught
    // above; the message lists the kept chips so the user can correct the name.
    if (!removed) return failed("chip --remove: there is no simulated chip " + name + " (" + keptChipList() + ")");
    out.field("removed", name, "removed the simulated chip %s\n");
    return 0;
}

int chipCreate(const std::string &name, Output &out)
{
    // An existing name is refused before a PersistentChip is constructed for it, so create does
    // not store over a chip that is already kept.
    if (keptChipExists(name)) return failed("chip --create: the kept chip " + name + " exists already");
    try {
        // The temporary is constructed, stored and destroyed within this one statement, and an
        // exception from either the constructor or store() ends in the catch below.
        velt::sim::PersistentChip(name).store();
    } catch (const std::exception &e) {
        return failed(std::string("chip --create: ") + e.what());
    }
    out.field("created", name, "created the simulated chip %s (fresh: not brought up)\n");
    return 0;
}

void chipList(Output &out)
{
    const std::vector<KeptChipInfo> chips = keptChips();
    auto list = out.array("chips");
    for (const KeptChipInfo &c : chips) {
        // The "?" is what gets printed when gmtime_r cannot convert the time. A four-digit year
        // gives 23 characters, as in "2024-01-31 08:05:09 UTC", plus the terminator, so 32 bytes
        // are enough.
        char when[32] = "?";
        std::tm tm{};
        if (gmtime_r(&c.stored, &tm)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S UTC", &tm);
        auto item = out.item();
        out.field("name", c.name, "%-20s ");
        out.field("owner", c.owner, "%-12s ");
        out.field("bytes", c.bytes, "%10llu bytes  ");
        out.field("stored", std::string(when), "stored %s\n");
    }
    if (chips.empty()) out.words("there are no kept chips\n");
}

int cmdChip(const Run &run, const ChipOptions &o)
{
    // Both names are checked before any action starts, and the same rule holds for a board chip's
    // name. Empty ones are skipped because they were not given.
    for (const std::string *name : {&o.create, &o.remove})
        if (!name->empty() && !velt::sim::PersistentChip::validName(*name))
            throw UsageError("chip: bad chip name \"" + *name + "\": use 1 to 64 letters, digits, '_', '-' or '.'");
    if (!o.create.empty() && !run.options.board.empty())
        throw UsageError("chip --create makes a simulated chip; a board chip's blocks are made by its bring-up");
    Output out;
    // Remove is tested first, then create, and with both names empty the kept chips are listed.
    // chipList returns nothing, so the comma expression supplies its 0 as the result.
    const int rc = !o.remove.empty() ? chipRemove(run, o.remove, out) : !o.create.empty() ? chipCreate(o.create, out)
                                                                                           : (chipList(out), 0);
    // On failure the collected output is dropped.
    if (rc == 0) print(run.options, out, nullptr);
    return rc;
}

// ---- bring-up and the report -------------------------------------------------------

struct UpOptions {
    std::string preset = "720p_VP3";
    bool font = false;
    // Optional because 0 is a valid setting (never busy) and must differ from "not given", which
    // leaves the chip's motion unchanged.
    std::optional<std::uint32_t> busyPolls;
    std::string fifoQueue;  // "on", "off" or empty: unchanged
    std::optional<std::uint32_t> outputs;  // the simulated chip's port directions: bit p = output port
};

// The ports of a mask: "port 5", "ports 3 and 4".
std::string portList(std::uint32_t mask)
{
    // mask & (mask - 1) clears the lowest set bit, so a non-zero result means at least two ports:
    // 0x20 & 0x1F is 0 and gives "port", 0x18 & 0x17 is 0x10 and gives "ports".
    std::string list = mask & (mask - 1) ? "ports " : "port ";
    for (std::uint32_t p = 0, first = 1; p < 8; ++p)
        if (mask & (1u << p)) {
            // Bits left above p mean more ports follow, so a comma is used; otherwise this is the
            // last one. For 0x38, port 4 sees 0x38 >> 5 = 1 and port 5 sees 0x38 >> 6 = 0, giving
            // "ports 3, 4 and 5".
            if (!first) list += mask >> (p + 1) ? ", " : " and ";
            list += std::to_string(p);
            first = 0;
        }
    return list;
}

inline constexpr std::uint32_t kMaxBusyPolls = 65535;

// Takes Run by value because it changes create and inputPorts for this bring-up; the caller's copy
// stays as it was.
int cmdUp(Run run, const UpOptions &o)
{
    run.options.create = true;
    const ChipPreset *preset = nullptr;
    try {
        preset = &findChipPreset(o.preset);
    } catch (const ToolError &e) {
        // A preset lookup that fails is rethrown as a usage error, since the name came from the
        // command line.
        throw UsageError(e.what());
    }
    // The ports a whole-chip preset configures must be input ports.
    run.inputPorts = presetPorts(*preset->all);
    // Tests whether the options were given, not their values: --busy-polls 0 counts as motion too
    // and is refused with --board.
    const bool motion = o.busyPolls || !o.fifoQueue.empty();
    if (motion && !run.options.board.empty())
        throw UsageError("up --busy-polls and --fifo-queue set the simulated chip's motion; a board's chip has its own");
    if (o.outputs && !run.options.board.empty())
        throw UsageError("up --outputs sets the simulated chip's port directions; a board's ports are wired");
    // One shared bit is enough to refuse the mask. With preset ports 0x01 and MASK 0x03 the
    // overlap is 0x01, and the message asks to leave port 0 out.
    if (o.outputs && (*o.outputs & run.inputPorts))
        throw UsageError("up --outputs " + hex(*o.outputs, 2) + ": the preset " + o.preset + " configures " +
                         portList(run.inputPorts) + " as encoder input ports; leave " +
                         portList(*o.outputs & run.inputPorts) + " out of MASK");
    // Asked only after every usage check above has passed; declining returns 1 before onChip is
    // called.
    if (!confirmed(run, "up resets and reconfigures")) return 1;
    return onChip(run, Mode::Changes, [&](Host &host, Output &out) {
        QV_CSL_HANDLE *h = host.handle();
        // Before the reset, which keeps the configuration: bring-up already
        // meets the motion, and a kept chip keeps it for later runs.
        if (o.busyPolls) host.chip()->setBusyPolls(*o.busyPolls);
        // The parser admits only "on" and "off", so whatever is not "on" here means off. The
        // host.chip() calls are reached only without --board, because the checks above refuse
        // these options for a board.
        if (!o.fifoQueue.empty()) host.chip()->setFifoQueue(o.fifoQueue == "on");
        if (o.outputs) host.chip()->setPortDirections(*o.outputs);
        // Must be set before the forced inits below, as the font is loaded during bring-up.
        h->fontLoad = o.font ? 1 : 0;
        // A full bring-up also of a chip whose blocks are kept: the reset
        // clears the registers, so the open must initialise again.
        check("QV_CSL_ENC_forcedInit", QV_CSL_ENC_forcedInit(h, 1, 1, 0));
        check("QV_CSL_DEC_forcedInit", QV_CSL_DEC_forcedInit(h, 0, 1));
        // Comes after both inits and applies the same preset->all from which the input ports were
        // derived above.
        check("QV_CSL_ENC_GLOBAL_config", QV_CSL_ENC_GLOBAL_config(h, preset->all));
        out.field("preset", o.preset, "brought up with preset %s\n");
        report(host, out, false);
    });
}

int cmdStatus(const Run &run)
{
    return onChip(run, Mode::Shows, [&](Host &host, Output &out) {
        // Nothing is initialised in this command, so the contexts of both sides are attached
        // before the report uses them.
        attachContexts(host, Sides::Both);
        report(host, out, true);
    });
}

}  // namespace

void addChipCommands(Commands &cmds)
{
    // CLI11 writes parsed values into these fields after this function has returned. The
    // callback's copy of the shared pointer keeps them alive until cmdUp reads them.
    auto up = std::make_shared<UpOptions>();
    CLI::App *cUp = cmds.add("up", "reset and open the chip, apply a whole-chip preset, print the report",
                             [up](Run run) { return cmdUp(run, *up); });
    cUp->add_option("--preset", up->preset, "whole-chip preset (default 720p_VP3; veltctl presets lists them)")
        ->check(kNonEmpty);
    cUp->add_flag("--font", up->font, "load the default OSD font during bring-up");
    // The transform runs before the range check, so the check sees the converted number. cmdUp
    // relies on this limit and does not test it again.
    cUp->add_option("--busy-polls", up->busyPolls,
                    "simulated chip: MrfBusy reads 1 for the next N reads of a stream's MrfMemoryCfg after "
                    "each write of it (N reads, 0 to 65535; 0, the default, never busy); kept by a kept chip")
        ->transform(kNumber)
        ->check(CLI::Range(0u, kMaxBusyPolls));
    cUp->add_option("--fifo-queue", up->fifoQueue,
                    "simulated chip: on, VlcInfoFifo reads pop blocks of the fed FIFO (empty: 0); off, the "
                    "default, they read the cell shared with Port4Cfg0; kept by a kept chip")
        ->check(CLI::IsMember({"on", "off"}));
    cUp->add_option("--outputs", up->outputs,
                    "simulated chip: its port directions, 0 to 0xFF: bit p set makes port p an output port "
                    "(the decoder side's display ports), clear an input port; the preset's ports must be "
                    "inputs; kept by a kept chip (without it, the preset's ports become inputs, the others "
                    "keep their direction)")
        ->transform(kNumber)
        ->check(CLI::Range(0u, 0xFFu));

    cmds.addWatchable("status",
                      "the report for the chip as it stands (writes nothing); on a simulated chip \"tables loaded\" "
                      "and \"font loaded\" mean that each of the six lookup tables and the font memory holds a "
                      "non-zero word (a reset clears them to 0); on a board these memories are not readable",
                      [](Run run) { return cmdStatus(run); });

    auto o = std::make_shared<ChipOptions>();
    CLI::App *cChip = cmds.add("chip", "list, create or remove kept chips", [o](Run run) { return cmdChip(run, *o); });
    auto *create = cChip->add_option("--create", o->create, "make the kept simulated chip NAME (fresh)");
    auto *list = cChip->add_flag("--list", o->list, "list the kept chips: name, owner, size, last stored");
    auto *remove = cChip->add_option("--remove", o->remove,
                                     "remove the kept simulated chip NAME; with --board, the board chip "
                                     "NAME's shared blocks and lock");
    // These two statements cover all three pairs, so no two of the actions can be combined and
    // cmdChip's order of tests never has to settle a conflict.
    create->excludes(list)->excludes(remove);
    list->excludes(remove);
    // A bare "chip" is refused by the parser; without this it would reach cmdChip with both names
    // empty and list the chips.
    cChip->require_option(1);
}

}  // namespace veltctl
