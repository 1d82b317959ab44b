// Device contexts: attach a handle to a side's shared state block and, the
// first time (or when forced), bring that side of the chip up.
#include <velt/context.h>
#include <velt/global.h>
#include <velt/hal.h>
#include <velt/osal.h>
#include <velt/osd.h>
#include <velt/regs.h>

#include "core/state.h"
#include "hal/typed.h"

namespace regs = velt::regs;

namespace velt {
namespace {

using state::DecoderState;
using state::EncoderState;

enum : std::uint32_t { kEncoderSide = 0, kDecoderSide = 1 };

// Per-stream registers from RateCtrlCfg4 to Blk1End, zeroed at bring-up;
// 0x1306C holds no register.
constexpr std::uint32_t kStreamZeroFirst = 0x13030;
constexpr std::uint32_t kStreamZeroLast = 0x1307C;
constexpr std::uint32_t kStreamZeroHole = 0x1306C;
constexpr std::uint32_t kSliceMbsAll = 0x1FFF;

// Soft reset (bit 0 of reset) and PLL/DRAM set-up, when a reset is asked for.
std::uint32_t resetChip(QV_CSL_HANDLE *h, std::uint8_t reset)
{
    if (!reset) return 0;
    if (std::uint32_t s = QV_CSL_VELT_REGS_set_ResetControl_flds(h, reset & 1u)) return s;
    return QV_CSL_VELT_GLOBAL_setupDRC(h);
}

// The part of the block both sides share. magic goes first, so that a block
// whose bring-up fails later still reads as initialised.
template <typename Block>
void initCommon(Block &b, std::uint32_t magic)
{
    b.magic = magic;
    b.osdEnabled = 0;
    b.osdFullScreen = 0;
    for (std::size_t i = 0; i < state::kOsdSlots; ++i) {
        b.osdTextAttr[i] = 0;
        b.osdAttrA[i] = 7;
        b.osdAttrB[i] = 4;
        b.osdStats[i] = 0;
    }
}

template <typename Block>
std::uint32_t readIdentity(QV_CSL_HANDLE *h, Block &b)
{
    if (std::uint32_t s = regs::readWord<regs::ChipRev>(h, &b.chipRev)) return s;
    if (std::uint32_t s = regs::readWord<regs::ChipId>(h, &b.chipId)) return s;
    b.reserved = 0;
    return 0;
}

std::uint32_t writeEncoderTables(QV_CSL_HANDLE *h)
{
    if (std::uint32_t s = QV_CSL_ENC_GLOBAL_writeMesCostTable(h)) return s;
    if (std::uint32_t s = QV_CSL_ENC_GLOBAL_writeIspCostTable(h)) return s;
    if (std::uint32_t s = QV_CSL_ENC_GLOBAL_writeIspQpOffsetTable(h)) return s;
    if (std::uint32_t s = QV_CSL_ENC_GLOBAL_writeMesStaticTable(h)) return s;
    if (std::uint32_t s = QV_CSL_ENC_GLOBAL_writePatternTable(h)) return s;
    return QV_CSL_ENC_GLOBAL_writeDsfThrTable(h);
}

// The initial registers of the selected stream.
std::uint32_t initStreamRegisters(QV_CSL_HANDLE *h)
{
    if (std::uint32_t s = regs::write(h, regs::IntraRefreshCtrl{.count = 0})) return s;
    if (std::uint32_t s = regs::writeWord<regs::FrameCropCtrl>(h, 0)) return s;
    if (std::uint32_t s = regs::writeWord<regs::MotionDetectCfg>(h, 0)) return s;
    if (std::uint32_t s = regs::writeWord<regs::FilterCfg>(h, 1)) return s;
    if (std::uint32_t s = regs::setField<&regs::CodingCfg1::sliceMbs>(h, kSliceMbsAll)) return s;
    for (std::uint32_t a = kStreamZeroFirst; a <= kStreamZeroLast; a += 4) {
        if (a == kStreamZeroHole) continue;
        if (std::uint32_t s = regs::write(h, a, 0)) return s;  // the routed write of QV_CSL_HAL_writeRegister
    }
    return 0;
}

// The encoder block's initial values. Out of line, as the decoder's, so that
// the cost of the values can be counted apart from the open's host calls.
[[gnu::noinline]] void fillBlock(EncoderState &b)
{
    initCommon(b, state::kEncoderMagic);
    for (std::size_t i = 0; i < state::kOsdSlots; ++i) b.osdEncode[i] = 0;
    for (state::EncoderStream &e : b.streams) {
        e.frameRate = 60;
        e.fieldMode = 0;
        e.port = state::kNone;
        e.layer = state::kNone;
        e.unused[0] = 0;
        e.unused[1] = 0;
    }
}

// Out of line: the bring-up is the open's rare path.
[[gnu::noinline]] std::uint32_t initEncoder(QV_CSL_HANDLE *h, EncoderState &b)
{
    fillBlock(b);
    if (std::uint32_t s = readIdentity(h, b)) return s;
    if (std::uint32_t s = writeEncoderTables(h)) return s;
    if (h->fontLoad == 1)
        if (std::uint32_t s = QV_CSL_VELT_OSD_loadFont(h)) return s;
    for (std::uint32_t stream = 0; stream < state::kStreams; ++stream) {
        if (std::uint32_t s = OSAL_SetSid(h, stream)) return s;
        if (std::uint32_t s = initStreamRegisters(h)) return s;
    }
    return 0;  // stream 31 stays selected
}

// The decoder block's initial values. The stream loop is unrolled: each
// entry's second byte is never written, so the table cannot be filled as one
// block and a rolled loop costs more than its three stores an entry.
[[gnu::noinline]] void fillBlock(DecoderState &b)
{
    initCommon(b, state::kDecoderMagic);
#pragma GCC unroll 32
    for (state::DecoderStream &e : b.streams) {
        e.numDecodedPictureBuffers = 0;
        e.baseAddress = 0;
        e.displayTime = 0;
        e.speedMb = 0;
    }
}

std::uint32_t initDecoder(QV_CSL_HANDLE *h, DecoderState &b)
{
    fillBlock(b);
    return readIdentity(h, b);
}

// Forced is a template argument, so that the open keeps one argument fewer
// across its shared-block call.
template <bool Forced>
std::uint32_t openEncoder(QV_CSL_HANDLE *h, std::uint8_t reset, std::uint32_t endian, std::uint8_t frameDrop)
{
    if (!h) return QV_CSL_ERR_NOT_OPEN;
    std::uint32_t existed = 0;
    if (std::uint32_t s = OSAL_MallocShm(h, kEncoderSide, sizeof(EncoderState), &h->encState, &existed))
        return s;
    EncoderState *b = state::encoderState(h);
    if (!b) return QV_CSL_ERR_NOT_OPEN;
    if (std::uint32_t s = resetChip(h, reset)) return s;
    if (!existed || b->magic != state::kEncoderMagic || Forced)
        if (std::uint32_t s = initEncoder(h, *b)) return s;
    if (std::uint32_t s = regs::write(h, regs::VlcEndian{.bigEndian = endian & 1u})) return s;
    return regs::write(h, regs::FrameDropCfg{.data = frameDrop & 1u});
}

std::uint32_t openDecoder(QV_CSL_HANDLE *h, std::uint8_t reset, std::uint32_t endian, bool forced)
{
    if (!h) return QV_CSL_ERR_NOT_OPEN;
    std::uint32_t existed = 0;
    if (std::uint32_t s = OSAL_MallocShm(h, kDecoderSide, sizeof(DecoderState), &h->decState, &existed))
        return s;
    DecoderState *b = state::decoderState(h);
    if (!b) return QV_CSL_ERR_NOT_OPEN;
    if (std::uint32_t s = resetChip(h, reset)) return s;
    if (!existed || b->magic != state::kDecoderMagic || forced)
        if (std::uint32_t s = initDecoder(h, *b)) return s;
    return regs::write(h, regs::NalEndianCfg{.endian_type = endian == 0 ? 1u : 0u});
}

}  // namespace
}  // namespace velt

using namespace velt;

extern "C" {

uint32_t QV_CSL_ENC_init(QV_CSL_HANDLE *handle, uint8_t reset, uint32_t endian, uint8_t frameDrop)
{
    return openEncoder<false>(handle, reset, endian, frameDrop);
}

uint32_t QV_CSL_ENC_forcedInit(QV_CSL_HANDLE *handle, uint8_t reset, uint32_t endian, uint8_t frameDrop)
{
    return openEncoder<true>(handle, reset, endian, frameDrop);
}

uint32_t QV_CSL_DEC_init(QV_CSL_HANDLE *handle, uint8_t reset, uint32_t endian)
{
    return openDecoder(handle, reset, endian, false);
}

uint32_t QV_CSL_DEC_forcedInit(QV_CSL_HANDLE *handle, uint8_t reset, uint32_t endian)
{
    return openDecoder(handle, reset, endian, true);
}

// A side that is not open is refused: handing the host a released or null
// block would be a double free.
uint32_t QV_CSL_ENC_delete(QV_CSL_HANDLE *handle)
{
    if (!state::encoderState(handle)) return QV_CSL_ERR_NOT_OPEN;
    return OSAL_FreeShm(handle, kEncoderSide, handle->encState);
}

uint32_t QV_CSL_DEC_delete(QV_CSL_HANDLE *handle)
{
    if (!state::decoderState(handle)) return QV_CSL_ERR_NOT_OPEN;
    return OSAL_FreeShm(handle, kDecoderSide, handle->decState);
}

uint32_t QV_CSL_ENC_GLOBAL_reset(QV_CSL_HANDLE *handle)
{
    if (!state::encoderState(handle)) return QV_CSL_ERR_NOT_OPEN;
    return QV_CSL_VELT_REGS_set_ResetControl_flds(handle, 1);
}

uint32_t QV_CSL_DEC_GLOBAL_reset(QV_CSL_HANDLE *handle)
{
    if (!state::decoderState(handle)) return QV_CSL_ERR_NOT_OPEN;
    return QV_CSL_VELT_REGS_set_ResetControl_flds(handle, 1);
}

uint32_t QV_CSL_isVeltLib(QV_CSL_HANDLE *, uint8_t *isVelt)
{
    if (!isVelt) return QV_CSL_ERR_NULL_POINTER;
    *isVelt = 1;
    return 0;
}

}  // extern "C"
