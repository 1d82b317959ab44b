// What the encoder and the decoder side share about a video port: the port
// type, the side's status codes and context, and how the side switches a
// port on and off. The port and layer engines take a side description and
// do the rest the same way for both.
#pragma once

#include <cstdint>

#include <velt/types.h>
#include <velt/videoports.h>

#include "core/state.h"
#include "hal/bits.h"
#include "hal/typed.h"

#pragma GCC visibility push(hidden)

namespace velt::vp {

constexpr std::uint32_t kLastPort = 7;
constexpr std::uint32_t kLastLayer = 3;

enum PortType : std::uint32_t { kInput = 0, kRecon = 1, kDisplay = 2 };

using regs::bit;

// A port already checked (0 to 7). Held in 8 bits, its bank address is known
// to stay off the host's direct route, so its accesses need no route check.
using CheckedPort = std::uint8_t;
constexpr CheckedPort checkedPort(std::uint32_t port) { return static_cast<CheckedPort>(port); }

constexpr std::uint32_t kPortBits = 0xFF;  // vpType bit p: port p is an output port

// The port's type as the chip tells it now: vpType says input or output,
// an output port's PortCfg4.recon says which kind. *type is written only on
// success. Inline: every port and layer call starts with it, and out of line
// it would keep the caller's arguments in registers of its own across the read.
inline std::uint32_t portType(QV_CSL_HANDLE *h, CheckedPort port, std::uint32_t *type)
{
    std::uint32_t outputs;  // filled by a read that succeeds, looked at only then
    if (std::uint32_t s = regs::read(h, regs::addressOf<regs::vpType>(), &outputs)) return s;
    if (!(outputs & kPortBits & bit(port))) {
        *type = kInput;
        return 0;
    }
    std::uint32_t recon;
    if (std::uint32_t s = regs::readField<&regs::PortCfg4::recon>(h, &recon, port)) return s;
    *type = recon ? kRecon : kDisplay;
    return 0;
}

// The encoder's port setter past its context, record and port checks: the
// last step of the whole-port configuration, which has made them already.
std::uint32_t writeEncoderPort(QV_CSL_HANDLE *h, CheckedPort port, const QV_CSL_ENC_VIDEOPORTS_PORT_CFG &cfg);

// Sets or clears the port's bit of VpClkOutSelect.clkSel (one read, one write).
std::uint32_t setClkOutBit(QV_CSL_HANDLE *h, CheckedPort port, bool on);

// One side of the chip as the port and layer engines see it.
struct Side {
    bool (*open)(QV_CSL_HANDLE *h);  // the side's context is open (false for a null handle)
    std::uint32_t portCode;          // port above 7
    std::uint32_t layerCode;         // layer above 3
    std::uint32_t rangeCode;         // a record field out of range
    // Switches the port on or off, the context and port already checked: on
    // the encoder side as its enable function does (the port type read
    // first), on the decoder side by a plain update of PortCfg4.enable.
    std::uint32_t (*setEnable)(QV_CSL_HANDLE *h, CheckedPort port, std::uint8_t enable);
    bool refusesInputPorts;    // input ports are not this side's (0x30000005)
    bool checksTypeFirst;      // the layer setter reads the port type before its range checks
    bool keepsStreamTable;     // layers record their port and layer per stream, groups end at stream 31
};

// The port type for a call of the side: input ports refused where the side
// refuses them (0x30000005), else only a failed read counts.
inline std::uint32_t sideType(QV_CSL_HANDLE *h, const Side &side, CheckedPort port, std::uint32_t *type)
{
    if (std::uint32_t s = portType(h, port, type)) return s;
    if (side.refusesInputPorts && *type == kInput) return QV_CSL_VP_ERR_PORT_TYPE;
    return 0;
}

inline bool encoderOpen(QV_CSL_HANDLE *h) { return state::encoderState(h) != nullptr; }
inline bool decoderOpen(QV_CSL_HANDLE *h) { return state::decoderState(h) != nullptr; }

// The encoder's port enable once its checks are done: the port type is read
// (only a failure counts), then the bit. The port and layer engines call it
// directly, having checked the context and the port themselves; inline, as
// the port type is, so that it uses the registers its caller already holds.
inline std::uint32_t encoderEnable(QV_CSL_HANDLE *h, CheckedPort port, std::uint8_t enable)
{
    std::uint32_t type = 0;
    if (std::uint32_t s = portType(h, port, &type)) return s;
    return regs::setField<&regs::PortCfg4::enable>(h, enable ? 1u : 0u, port);
}

// The decoder side writes the byte as it is: the field keeps its bit 0.
inline std::uint32_t decoderEnable(QV_CSL_HANDLE *h, CheckedPort port, std::uint8_t enable)
{
    return regs::setField<&regs::PortCfg4::enable>(h, enable, port);
}

// The two sides, known to the compiler in every engine that takes one, so
// that a side's codes and rules fold into each call of the engine.
inline constexpr Side kEncoder = {
    encoderOpen,
    QV_CSL_ENC_VP_ERR_PORT,
    QV_CSL_ENC_VP_ERR_LAYER,
    QV_CSL_ENC_VP_ERR_RANGE,
    encoderEnable,
    /*refusesInputPorts=*/false,
    /*checksTypeFirst=*/false,
    /*keepsStreamTable=*/true,
};

inline constexpr Side kDecoder = {
    decoderOpen,
    QV_CSL_DEC_VP_ERR_PORT,
    QV_CSL_DEC_VP_ERR_LAYER,
    QV_CSL_DEC_VP_ERR_RANGE,
    decoderEnable,
    /*refusesInputPorts=*/true,
    /*checksTypeFirst=*/true,
    /*keepsStreamTable=*/false,
};

}  // namespace velt::vp

#pragma GCC visibility pop
