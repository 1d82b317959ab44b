// The decoder's reports: the VUI, stream parameters and error log of the
// selected bank, the chip-wide NAL, VLD and memory-manager error status, and
// the macroblock throughput the DRAM clock allows.
#include <velt/decoder.h>
#include <velt/regs.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <iterator>

#include "dec/decoder_checks.h"
#include "core/vui_fields.h"
#include "hal/typed.h"

static_assert(sizeof(QV_CSL_H264_VUI) == 64);
static_assert(offsetof(QV_CSL_H264_VUI, sar_height) == 24 && offsetof(QV_CSL_H264_VUI, num_units_in_tick) == 28);
static_assert(offsetof(QV_CSL_H264_VUI, matrix_coefficients) == 36);
static_assert(offsetof(QV_CSL_H264_VUI, cpb_size_value_minus1_0) == 56);
static_assert(sizeof(QV_CSL_DEC_H264DECODER_STREAMPARAMS) == 20);
static_assert(offsetof(QV_CSL_DEC_H264DECODER_STREAMPARAMS, numRefFrames) == 4);
static_assert(offsetof(QV_CSL_DEC_H264DECODER_STREAMPARAMS, clear) == 17);
static_assert(sizeof(QV_CSL_DEC_H264DECODER_ERRORLOG) == 8);
static_assert(offsetof(QV_CSL_DEC_H264DECODER_ERRORLOG, dpbSizeExceeded) == 6);
static_assert(sizeof(QV_CSL_DEC_H264DECODER_NALERRSTATUS) == 16);
static_assert(offsetof(QV_CSL_DEC_H264DECODER_NALERRSTATUS, dataFifoUnderflow) == 12);
static_assert(sizeof(QV_CSL_DEC_H264DECODER_MMERRSTATUS) == 8);
static_assert(offsetof(QV_CSL_DEC_H264DECODER_MMERRSTATUS, reqFifoUnderflow) == 7);

namespace {

using velt::dec::checkRecord;
using namespace velt::vui;  // Vui, the register lists kVui0 to kVui8 and read

using StreamParams = QV_CSL_DEC_H264DECODER_STREAMPARAMS;
using ErrorLog = QV_CSL_DEC_H264DECODER_ERRORLOG;
using NalStatus = QV_CSL_DEC_H264DECODER_NALERRSTATUS;
using MmStatus = QV_CSL_DEC_H264DECODER_MMERRSTATUS;
namespace regs = velt::regs;

// One register read whole, each field stored in the record member listed in
// its place (most significant field first); nothing is stored on a failed read.
template <regs::Register R, typename Rec, typename... T>
std::uint32_t fill(QV_CSL_HANDLE *h, Rec &rec, T Rec::*...members)
{
    static_assert(sizeof...(T) == std::size(R::kFields), "one member per field");
    std::uint32_t word = 0;
    if (std::uint32_t s = regs::read(h, regs::addressOf<R>(), &word)) return s;
    std::size_t i = 0;
    ((rec.*members = static_cast<T>(regs::take(word, R::kFields[i++]))), ...);
    return QV_CSL_OK;
}

}  // namespace

extern "C" {

std::uint32_t QV_CSL_DEC_H264DECODER_getParams_VUI(QV_CSL_HANDLE *h, std::uint32_t, Vui *rec)
{
    if (std::uint32_t s = checkRecord(h, rec)) return s;
    Vui &v = *rec;
    if (std::uint32_t s = read<velt::regs::VuiParam0>(h, v, kVui0)) return s;
    if (std::uint32_t s = read<velt::regs::VuiParam1>(h, v, kVui1)) return s;
    if (std::uint32_t s = read<velt::regs::VuiParam2>(h, v, kVui2)) return s;
    if (std::uint32_t s = read<velt::regs::VuiParam3>(h, v, kVui3)) return s;
    if (std::uint32_t s = read<velt::regs::VuiParam4>(h, v, kVui4)) return s;
    if (std::uint32_t s = read<velt::regs::VuiParam5>(h, v, kVui5)) return s;
    if (std::uint32_t s = read<velt::regs::VuiParam6>(h, v, kVui6)) return s;
    if (std::uint32_t s = read<velt::regs::VuiParam7>(h, v, kVui7)) return s;
    return read<velt::regs::VuiParam8>(h, v, kVui8);
}

std::uint32_t QV_CSL_DEC_H264DECODER_getParams_STREAMPARAMS(QV_CSL_HANDLE *h, std::uint32_t, StreamParams *rec)
{
    if (std::uint32_t s = checkRecord(h, rec)) return s;
    StreamParams &p = *rec;
    if (std::uint32_t s = fill<regs::SpsPpsLog>(h, p, &StreamParams::numRefFrames,
                               &StreamParams::constrainedIntra, &StreamParams::dbfControl, &StreamParams::frameOnly,
                               &StreamParams::mbRows, &StreamParams::mbCols))
        return s;
    if (std::uint32_t s = fill<regs::FrameCropParams>(h, p, &StreamParams::cropTop,
                               &StreamParams::cropBottom, &StreamParams::cropLeft, &StreamParams::cropRight))
        return s;
    if (std::uint32_t s = fill<regs::DcdStreamParamData>(h, p, &StreamParams::fieldMode,
                               &StreamParams::height, &StreamParams::width))
        return s;
    if (!p.clear) return QV_CSL_OK;
    return QV_CSL_VELT_REGS_set_DcdStreamParamClear_flds(h, p.clear & 1u);  // clear 2 writes 0
}

std::uint32_t QV_CSL_DEC_H264DECODER_getParams_ERRORLOG(QV_CSL_HANDLE *h, std::uint32_t, ErrorLog *rec)
{
    if (std::uint32_t s = checkRecord(h, rec)) return s;
    if (std::uint32_t s = fill<regs::VldErrLog>(h, *rec, &ErrorLog::errorCount,
                               &ErrorLog::errorId))
        return s;
    return fill<regs::MrfErrorStatus>(h, *rec, &ErrorLog::dpbSizeExceeded);
}

std::uint32_t QV_CSL_DEC_H264DECODER_getNALERRSTATUS(QV_CSL_HANDLE *h, NalStatus *rec)
{
    if (std::uint32_t s = checkRecord(h, rec)) return s;
    return fill<regs::NalErrStatus>(h, *rec, &NalStatus::badInfo, &NalStatus::twoEnds,
                &NalStatus::twoStarts, &NalStatus::streamIdMismatch, &NalStatus::writeConflict,
                &NalStatus::infoFifoOverflow, &NalStatus::infoFifoUnderflow, &NalStatus::dataFifoOverflow,
                &NalStatus::dataFifoUnderflow);
}

std::uint32_t QV_CSL_DEC_H264DECODER_getVLDERRSTATUS(QV_CSL_HANDLE *h, std::uint32_t *rec)
{
    if (!h) return QV_CSL_ERR_NOT_OPEN;
    if (!rec) return QV_CSL_ERR_NULL_POINTER;
    std::uint32_t streamErr = 0;
    if (std::uint32_t s = QV_CSL_VELT_REGS_get_VldErrStatus(h, &streamErr)) return s;
    *rec = streamErr;
    return QV_CSL_OK;
}

std::uint32_t QV_CSL_DEC_H264DECODER_getMMERRSTATUS(QV_CSL_HANDLE *h, MmStatus *rec)
{
    if (std::uint32_t s = checkRecord(h, rec)) return s;
    return fill<regs::MmErrStatus>(h, *rec, &MmStatus::dramFifoOverflow,
                &MmStatus::dramFifoUnderflow, &MmStatus::reqFifoOverflow, &MmStatus::reqFifoUnderflow);
}

// DRAM clock = refClock, or N x refClock / M through the PLL; usable clock =
// (DRAM clock / refreshInterval) x (refreshInterval - refreshLength); slots =
// usable clock / tdmCycles; speed = slots x num / den. Every step is exact:
// N is 6 bits and refreshInterval 12, so everything up to the slots fits 64
// bits, and a slots x num beyond 64 bits divided by a 32-bit den is beyond 32.
std::uint32_t QV_CSL_DEC_H264DECODER_getSpeedMb(QV_CSL_HANDLE *h, std::uint32_t refClock, std::uint32_t den,
                                                std::uint32_t num, std::uint32_t *speedMb)
{
    if (!h) return QV_CSL_ERR_NOT_OPEN;
    // The function has no code of its own for an unusable divisor or a speed
    // beyond 32 bits: each is refused with the null-record code.
    if (!speedMb || den == 0) return QV_CSL_ERR_NULL_POINTER;

    regs::DramPllControl pll;
    if (std::uint32_t s = regs::read(h, pll)) return s;
    if (!pll.bypass && pll.M == 0) return QV_CSL_ERR_NULL_POINTER;
    const std::uint64_t dramClock = pll.bypass ? refClock : std::uint64_t{pll.N} * refClock / pll.M;

    regs::DrcCfg2 refresh;
    if (std::uint32_t s = regs::read(h, refresh)) return s;
    const std::uint32_t interval = refresh.refreshInterval, length = refresh.refreshLength;
    if (interval == 0 || length > interval) return QV_CSL_ERR_NULL_POINTER;
    const std::uint64_t usable = dramClock / interval * (interval - length);

    std::uint32_t tdmCycles = 0;
    if (std::uint32_t s = QV_CSL_VELT_REGS_get_DrcCfg3_flds(h, &tdmCycles)) return s;
    if (tdmCycles == 0) return QV_CSL_ERR_NULL_POINTER;
    const std::uint64_t slots = usable / tdmCycles;

    if (num != 0 && slots > std::numeric_limits<std::uint64_t>::max() / num) return QV_CSL_ERR_NULL_POINTER;
    const std::uint64_t speed = slots * num / den;
    if (speed > std::numeric_limits<std::uint32_t>::max()) return QV_CSL_ERR_NULL_POINTER;
    *speedMb = static_cast<std::uint32_t>(speed);
    return QV_CSL_OK;
}

}  // extern "C"
