// Coding options (ADVANCED), GOP and slices (NAL), the sequence parameter
// set's frame cropping (SPSCROP) and the chip-wide intra refresh mode. The
// per-stream groups work on the stream bank the host selected last.
#include <velt/encoder.h>
#include <velt/regs.h>

#include <cstdint>

#include "enc/encoder_checks.h"
#include "enc/groups.h"
#include "enc/rate_control_math.h"
#include "hal/typed.h"

namespace regs = velt::regs;

namespace velt::enc {
namespace {

using Advanced = QV_CSL_ENC_H264ENCODER_ADVANCED;
using Nal = QV_CSL_ENC_H264ENCODER_NAL;
using Crop = QV_CSL_ENC_H264ENCODER_SPSCROP;

// The records cross the exported C interface, so a change of layout that alters a size stops the
// build here.
static_assert(sizeof(Advanced) == 28 && sizeof(Nal) == 12 && sizeof(Crop) == 20);

// The ADVANCED limits are inclusive: setAdvancedUnchecked refuses a larger value before it touches
// a register.
constexpr std::uint32_t kMaxFieldRefMode = 3;
constexpr std::uint32_t kMaxProfileIdc = 15;
constexpr std::uint32_t kMaxDbfDisable = 2;  // 3 would be the two-bit field's unused code

// CodingCfg1.bytesPerSlice holds the slice size less the slice header
// allowance, in 15 bits; CodingCfg0.intThresh the size plus 64, in 16 bits.
constexpr std::uint32_t kSliceHeaderBytes = 32;
// A fixed slice size of 1500 bytes gives an intThresh of 1564 and a bytesPerSlice field of 1468.
constexpr std::uint32_t kIntraThresholdExtra = 64;
// At 32 the field becomes 0; at 31 the unsigned subtraction in setNalUnchecked would wrap.
constexpr std::uint32_t kMinSliceBytes = kSliceHeaderBytes;
constexpr std::uint32_t kMaxSliceBytes = 0x7FFF + kSliceHeaderBytes;  // 32799: byte count and threshold fit
// Used whenever fixedSliceEnable is 0, whatever bytesPerSlice says.
constexpr std::uint32_t kIntraThresholdNoSlices = 4096;

// With fixed slices off any byte count passes, since the threshold then does not depend on it.
// With them on, both ends are inclusive: 32 and 32799 pass, 31 and 32800 are refused.
constexpr bool sliceSizeFits(const Nal &n)
{
    return !n.fixedSliceEnable || (n.bytesPerSlice >= kMinSliceBytes && n.bytesPerSlice <= kMaxSliceBytes);
}

}  // namespace
}  // namespace velt::enc

using namespace velt::enc;

// CodingCfg0 is rewritten whole; its fieldMode (frame size) and intThresh
// (NAL group) are read first and kept.
std::uint32_t velt::enc::setAdvancedUnchecked(QV_CSL_HANDLE *handle, const Advanced &a)
{
    if (!sizeMatches(a)) return QV_CSL_ENC_ERR_SIZE;
    // Both refusals come before the first register access, so a rejected record changes nothing on
    // the chip. levelIdc has no range check here.
    if (a.profileIdc > kMaxProfileIdc || a.fieldRefMode > kMaxFieldRefMode || a.dbfDisable > kMaxDbfDisable)
        return QV_CSL_ENC_ERR_RANGE;
    std::uint32_t intThresh = 0;
    std::uint32_t fieldMode = 0;
    // Both reads must succeed before the write below: a failure here returns with CodingCfg0
    // untouched, and without the values read the whole-register write would put 0 in both fields.
    if (std::uint32_t s = regs::readField<&regs::CodingCfg0::intThresh>(handle, &intThresh)) return s;
    if (std::uint32_t s = regs::readField<&regs::CodingCfg0::fieldMode>(handle, &fieldMode)) return s;
    if (std::uint32_t s = regs::write(handle, regs::CodingCfg0{.fieldMode = fieldMode,
                                                               .fieldRefMode = a.fieldRefMode,
                                                               .profileIdc = a.profileIdc,
                                                               .levelIdc = a.levelIdc,
                                                               .intThresh = intThresh}))
        return s;
    // constrIntra shares CodingCfg1 with the slice fields of the NAL group, so it is set as a
    // single field. From here on a failure returns at once and leaves the earlier writes in place,
    // so the group can end up partly applied.
    if (std::uint32_t s = regs::setField<&regs::CodingCfg1::constrIntra>(handle, a.constrIntra)) return s;
    if (std::uint32_t s = regs::setField<&regs::IntraRefreshCtrl::count>(handle, a.intraRefreshCount)) return s;
    if (std::uint32_t s = regs::setField<&regs::FilterCfg::interSpatFltrEn>(handle, a.spatialFilterEnable)) return s;
    if (std::uint32_t s = regs::setField<&regs::FilterCfg::intraSpatFltrEn>(handle, a.spatialFilterEnable)) return s;
    if (std::uint32_t s = regs::setField<&regs::FilterCfg::interTempFltrEn>(handle, a.temporalFilterEnable)) return s;
    if (std::uint32_t s = regs::setField<&regs::FilterCfg::intraTempFltrEn>(handle, a.temporalFilterEnable)) return s;
    if (std::uint32_t s = regs::setField<&regs::FilterCfg::dbfDisable>(handle, a.dbfDisable)) return s;
    return regs::setField<&regs::FilterCfg::present>(handle, a.present);
}

// IntraRefreshCtrl is write-only: intraRefreshCount keeps what the caller put there.
std::uint32_t velt::enc::getAdvancedUnchecked(QV_CSL_HANDLE *handle, Advanced &a)
{
    if (!sizeMatches(a)) return QV_CSL_ENC_ERR_SIZE;
    // One read supplies the three members below. The fieldMode and intThresh that come with it
    // belong to other groups and are not reported.
    regs::CodingCfg0 cfg0;
    if (std::uint32_t s = regs::read(handle, cfg0)) return s;
    a.fieldRefMode = cfg0.fieldRefMode;
    a.profileIdc = cfg0.profileIdc;
    a.levelIdc = static_cast<std::uint8_t>(cfg0.levelIdc);
    std::uint32_t constrIntra = 0;
    // If this or a later read fails, the members already copied into the record stay overwritten.
    if (std::uint32_t s = regs::readField<&regs::CodingCfg1::constrIntra>(handle, &constrIntra)) return s;
    a.constrIntra = static_cast<std::uint8_t>(constrIntra);
    regs::FilterCfg filter;
    if (std::uint32_t s = regs::read(handle, filter)) return s;
    // The inter filter bits stand for both: the setter writes the same flag to inter and intra.
    a.spatialFilterEnable = static_cast<std::uint8_t>(filter.interSpatFltrEn);
    a.temporalFilterEnable = static_cast<std::uint8_t>(filter.interTempFltrEn);
    a.dbfDisable = filter.dbfDisable;
    a.present = static_cast<std::uint8_t>(filter.present);
    return 0;
}

// Reports the GOP lengths and the slice settings by undoing the header allowance that
// setNalUnchecked subtracts. The intra threshold and sliceMbs are not reported, as the record does
// not supply them on the way in either.
std::uint32_t velt::enc::getNalUnchecked(QV_CSL_HANDLE *handle, Nal &n)
{
    if (!sizeMatches(n)) return QV_CSL_ENC_ERR_SIZE;
    regs::GopCfg gop;
    if (std::uint32_t s = regs::read(handle, gop)) return s;
    n.spsGop = static_cast<std::uint16_t>(gop.spsGop);
    n.gopSize = static_cast<std::uint16_t>(gop.gopSize);
    std::uint32_t v = 0;
    if (std::uint32_t s = regs::readField<&regs::CodingCfg1::fixedSliceEnable>(handle, &v)) return s;
    n.fixedSliceEnable = static_cast<std::uint8_t>(v);
    if (std::uint32_t s = regs::readField<&regs::CodingCfg1::bytesPerSlice>(handle, &v)) return s;
    // A field value of 1468 reads back as 1500, and 0 reads back as 32. The largest 15-bit value
    // gives 32799, which still fits the 16-bit member.
    n.bytesPerSlice = static_cast<std::uint16_t>(v + kSliceHeaderBytes);
    return 0;
}

// With fixed slices, a size whose byte count or threshold would wrap is refused.
std::uint32_t velt::enc::setNalUnchecked(QV_CSL_HANDLE *handle, const Nal &n)
{
    if (!sizeMatches(n)) return QV_CSL_ENC_ERR_SIZE;
    if (!sliceSizeFits(n)) return QV_CSL_ENC_ERR_RANGE;
    const std::uint32_t bytes = n.bytesPerSlice;
    // The top accepted size, 32799, gives 32863, well inside the 16 bits of intThresh.
    const std::uint32_t intThresh = n.fixedSliceEnable ? bytes + kIntraThresholdExtra : kIntraThresholdNoSlices;
    if (std::uint32_t s = regs::write(handle, regs::GopCfg{.spsGop = n.spsGop, .gopSize = n.gopSize}))
        return s;
    // The CodingCfg1 fields are set one by one because constrIntra in the same register belongs to
    // the ADVANCED group.
    if (std::uint32_t s = regs::setField<&regs::CodingCfg1::fixedSliceEnable>(handle, n.fixedSliceEnable)) return s;
    if (std::uint32_t s = regs::setField<&regs::CodingCfg1::bytesPerSlice>(handle, bytes - kSliceHeaderBytes))
        return s;
    // The most macroblocks per slice that the field holds.
    if (std::uint32_t s = regs::setField<&regs::CodingCfg1::sliceMbs>(handle, velt::rc::kMaxSliceMbs)) return s;
    // Only this field of CodingCfg0 is the NAL group's. setAdvancedUnchecked reads it back before
    // rewriting the register, so the threshold survives a later ADVANCED call.
    return regs::setField<&regs::CodingCfg0::intThresh>(handle, intThresh);
}

extern "C" {

// The stream argument is unused here and in the other group entries below: the caller must have
// selected the stream's bank beforehand, or the settings land in another stream.
uint32_t QV_CSL_ENC_H264ENCODER_setParams_ADVANCED(QV_CSL_HANDLE *handle, uint32_t, QV_CSL_ENC_H264ENCODER_ADVANCED *rec)
{
    return checkedGroup<setAdvancedUnchecked>(handle, rec);
}

// The record is input as well as output: it has to pass the size check before anything is read
// into it.
uint32_t QV_CSL_ENC_H264ENCODER_getParams_ADVANCED(QV_CSL_HANDLE *handle, uint32_t, QV_CSL_ENC_H264ENCODER_ADVANCED *rec)
{
    return checkedGroup<getAdvancedUnchecked>(handle, rec);
}

uint32_t QV_CSL_ENC_H264ENCODER_setParams_NAL(QV_CSL_HANDLE *handle, uint32_t, QV_CSL_ENC_H264ENCODER_NAL *rec)
{
    return checkedGroup<setNalUnchecked>(handle, rec);
}

uint32_t QV_CSL_ENC_H264ENCODER_getParams_NAL(QV_CSL_HANDLE *handle, uint32_t, QV_CSL_ENC_H264ENCODER_NAL *rec)
{
    return checkedGroup<getNalUnchecked>(handle, rec);
}

// Cropping has no unchecked path because the ALL group does not include it, so the checks and the
// write sit together here. The four offsets are passed on without a range check.
uint32_t QV_CSL_ENC_H264ENCODER_setParams_SPSCROP(QV_CSL_HANDLE *handle, uint32_t, QV_CSL_ENC_H264ENCODER_SPSCROP *rec)
{
    if (std::uint32_t s = checkHandleAndRecord(handle, rec)) return s;
    const Crop &c = *rec;
    if (!sizeMatches(c)) return QV_CSL_ENC_ERR_SIZE;
    return regs::write(handle, regs::FrameCropCtrl{.FrameCropTop = c.cropTop,
                                                   .FrameCropBottom = c.cropBottom,
                                                   .FrameCropLeft = c.cropLeft,
                                                   .FrameCropRight = c.cropRight});
}

// The mode comes by pointer so that the setter and the getter share the ModeFn signature that
// chipWide calls through. Any nonzero value turns random refresh on: 5 is written as 1.
uint32_t QV_CSL_ENC_H264ENCODER_setIntraRefreshMode(QV_CSL_HANDLE *handle, uint32_t *mode)
{
    if (std::uint32_t s = checkHandleAndRecord(handle, mode)) return s;
    return regs::setField<&regs::IipCfg::randomRefresh>(handle, *mode ? 1u : 0u);
}

uint32_t QV_CSL_ENC_H264ENCODER_getIntraRefreshMode(QV_CSL_HANDLE *handle, uint32_t *mode)
{
    if (std::uint32_t s = checkHandleAndRecord(handle, mode)) return s;
    // The read goes to a local, so a failure leaves the caller's value as it was.
    std::uint32_t on = 0;
    if (std::uint32_t s = regs::readField<&regs::IipCfg::randomRefresh>(handle, &on)) return s;
    *mode = on ? 1u : 0u;
    return 0;
}

}  // extern "C"
