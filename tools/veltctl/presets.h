// The library's presets as the tool names them: the port timings by their
// format ("720p60"), the whole-chip configurations by theirs ("720p_VP3"),
// and the listing of every preset by kind, each timing beside the standard
// it is named after. The names come from the library's one preset list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <velt/presets.h>

#include "preset_list.h"
#include "veltctl/command.h"

namespace veltctl {

// name (the format: "720p60"), enc, dec: both sides' records.
using TimingPreset = velt::preset_list::SidedPreset<QV_CSL_ENC_VIDEOPORTS_PORT_CFG, QV_CSL_DEC_VIDEOPORTS_PORT_CFG>;

struct ChipPreset {
    const char *name;  // "720p_VP3"
    QV_CSL_ENC_GLOBAL_ALL *all;
};

// By name; a ToolError naming the nearest names when there is none.
const TimingPreset &findTiming(std::string_view name);
const ChipPreset &findChipPreset(std::string_view name);

// Bit p set: the preset configures port p (it must be an input port).
std::uint32_t presetPorts(const QV_CSL_ENC_GLOBAL_ALL &all);

// The timing preset whose size, porches and field mode a port reads back
// with (the encoder-side record for an input port or a port carrying the
// reconstruction, the decoder-side one for a display port); null for none.
const TimingPreset *matchTiming(const QV_CSL_ENC_VIDEOPORTS_PORT_CFG &cfg, bool display);

// On stderr, a warning saying how the record of one side (the decoder
// side's for a display port) differs from the standard the timing is named
// after, if it does; the command goes on.
void warnIfNonStandard(const TimingPreset &timing, bool display);

// Every preset by kind with its key values.
void listPresets(Output &out);

}  // namespace veltctl
