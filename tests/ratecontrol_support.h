// A simulated chip with an open encoder and one stream selected, for the
// rate-control tests: its GOP and input frame rate set up as a test needs.
#pragma once

#include <cstdint>

#include <gtest/gtest.h>
#include <velt/context.h>
#include <velt/osal.h>
#include <velt/ratecontrol.h>
#include <velt/sim.h>

#include "core/state.h"

namespace velt::test {

// The index is the number in the register's name, and the registers lie four bytes apart: entry i
// is 0x13020 + 4 * i.
inline constexpr std::uint32_t kRateCtrlCfg[8] = {0x13020, 0x13024, 0x13028, 0x1302C,
                                                  0x13030, 0x13034, 0x13038, 0x1303C};
inline constexpr std::uint32_t kCodingCfg1 = 0x13018;
inline constexpr std::uint32_t kGopCfg = 0x1300C;
inline constexpr std::uint32_t kFrameRateCfg = 0x13008;
inline constexpr std::uint32_t kFrameSizeCfg = 0x13010;

struct RcStream {
    // Not stream 0, which a fresh chip has selected, so access to the wrong stream can show.
    static constexpr std::uint32_t kStream = 2;

    sim::Chip chip;
    // Must stay below chip, since members are initialised in the order they are declared.
    QV_CSL_HANDLE *h = chip.handle();

    RcStream()
    {
        EXPECT_EQ(QV_CSL_ENC_init(h, 0, 1, 0), 0u);
        EXPECT_EQ(OSAL_SetSid(h, kStream), 0u);
        gop(30);
        // Drops the host calls made by the setup, so tests count just their own.
        chip.trace().clear();
    }

    // Valid once QV_CSL_ENC_init has run; it refers to the library's live state, so changes affect
    // the next call.
    state::EncoderStream &entry() { return static_cast<state::EncoderState *>(chip.block(0))->streams[kStream]; }
    void gop(std::uint32_t frames) { chip.setField("GopCfg.gopSize", frames, kStream); }
    std::uint32_t field(const char *name) const { return chip.field(name, kStream); }
    std::uint32_t reg(std::uint32_t address) const { return chip.peek(address, kStream); }

    std::uint32_t set(void *rec) { return QV_CSL_ENC_H264ENCODER_setParams_RC(h, kStream, rec); }
    std::uint32_t get(void *rec) { return QV_CSL_ENC_H264ENCODER_getParams_RC(h, kStream, rec); }
};

}  // namespace velt::test
