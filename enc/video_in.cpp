// The VIDEOIN group: input frame rate and its conversion, frame size in
// macroblocks with the pattern-table choice, encode threshold and stream
// offset. The frame rate (held by no register) and the field mode live in the
// stream's entry of the encoder's shared stream table.
#include <velt/encoder.h>
#include <velt/regs.h>

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "enc/encoder_checks.h"
#include "enc/groups.h"
#include "core/state.h"
#include "hal/typed.h"

namespace regs = velt::regs;

namespace velt::enc {
namespace {

using FrameRate = QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE;
using FrameSize = QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE;
using Advanced = QV_CSL_ENC_H264ENCODER_VIDEOIN_ADVANCED;
using All = QV_CSL_ENC_H264ENCODER_VIDEOIN_ALL;
using state::EncoderStream;

static_assert(sizeof(FrameRate) == 12 && sizeof(FrameSize) == 20);
static_assert(sizeof(Advanced) == 12 && sizeof(All) == 24);

constexpr std::uint32_t kMaxMacroblocks = 128;  // per row and per column
constexpr std::uint32_t kMaxEncodeThreshold = 127;
constexpr std::uint32_t kMaxStreamOffset = 1023;
constexpr std::uint8_t kMaxFieldMode = 1;

// Macroblocks (16 pixels or lines) that cover n, the last one perhaps partly.
constexpr std::uint32_t macroblocks(std::uint32_t n) { return (n >> 4) + ((n & 15u) ? 1u : 0u); }

// CodingCfg1.patTable by the picture's macroblock count:
//   macroblocks below   field mode   frames
struct PatternRow {
    std::uint32_t below;
    std::uint32_t fields;
    std::uint32_t frames;
};
constexpr PatternRow kPatternTables[] = {
    {396, 0, 0},
    {3960, 2, 3},
    {UINT32_MAX, 1, 1},
};

constexpr std::uint32_t patternTable(std::uint32_t mbs, std::uint8_t fieldMode)
{
    for (const PatternRow &row : kPatternTables)
        if (mbs < row.below) return fieldMode ? row.fields : row.frames;
    return kPatternTables[std::size(kPatternTables) - 1].frames;  // 128 x 128 stays below the last row
}

// ---- type 1: frame rate

std::uint32_t setFrameRate(QV_CSL_HANDLE *h, EncoderStream &e, const FrameRate &r)
{
    e.frameRate = r.frameRate;
    if (std::uint32_t s = regs::setField<&regs::FrameRateCfg::frameRateDiv>(h, r.frameRateDiv)) return s;
    return regs::setField<&regs::FrameRateCfg::frameRateMult>(h, r.frameRateMult);
}

std::uint32_t getFrameRate(QV_CSL_HANDLE *h, const EncoderStream &e, FrameRate &r)
{
    r.frameRate = e.frameRate;
    std::uint32_t v = 0;
    if (std::uint32_t s = regs::readField<&regs::FrameRateCfg::frameRateDiv>(h, &v)) return s;
    r.frameRateDiv = static_cast<std::uint8_t>(v);
    if (std::uint32_t s = regs::readField<&regs::FrameRateCfg::frameRateMult>(h, &v)) return s;
    r.frameRateMult = static_cast<std::uint8_t>(v);
    return 0;
}

// ---- type 2: frame size

// A field mode above 1 would shift the height by more than a field.
std::uint32_t setFrameSize(QV_CSL_HANDLE *h, EncoderStream &e, const FrameSize &r)
{
    if (r.fieldMode > kMaxFieldMode) return QV_CSL_ENC_ERR_RANGE;
    e.fieldMode = r.fieldMode;  // kept even when the size is refused below
    const std::uint32_t columns = macroblocks(r.width);
    const std::uint32_t rows = macroblocks(r.height >> r.fieldMode);  // rows of one field in field mode
    if (columns == 0 || rows == 0 || columns > kMaxMacroblocks || rows > kMaxMacroblocks)
        return QV_CSL_ENC_ERR_RANGE;
    if (std::uint32_t s = regs::setField<&regs::FrameSizeCfg::maxRow>(h, rows - 1)) return s;
    if (std::uint32_t s = regs::setField<&regs::FrameSizeCfg::maxCol>(h, columns - 1)) return s;
    if (std::uint32_t s = regs::setField<&regs::CodingCfg0::fieldMode>(h, r.fieldMode)) return s;
    // A new size also moves the encode threshold to the last macroblock row.
    if (std::uint32_t s = regs::setField<&regs::FrameSizeCfg::encodeThreshold>(h, rows - 1)) return s;
    return regs::setField<&regs::CodingCfg1::patTable>(h, patternTable(columns * rows, r.fieldMode));
}

// Whole macroblocks: 1080 lines read back as 1088.
std::uint32_t getFrameSize(QV_CSL_HANDLE *h, const EncoderStream &e, FrameSize &r)
{
    r.fieldMode = e.fieldMode;
    std::uint32_t maxRow = 0;
    std::uint32_t maxCol = 0;
    if (std::uint32_t s = regs::readField<&regs::FrameSizeCfg::maxRow>(h, &maxRow)) return s;
    if (std::uint32_t s = regs::readField<&regs::FrameSizeCfg::maxCol>(h, &maxCol)) return s;
    r.width = (maxCol + 1) * 16;
    r.height = (maxRow + 1) * 16 << (e.fieldMode & 1u);  // the setter stores only 0 and 1
    return 0;
}

// ---- type 3: encode threshold and stream offset

std::uint32_t setAdvanced(QV_CSL_HANDLE *h, EncoderStream &, const Advanced &r)
{
    if (r.encodeThreshold > kMaxEncodeThreshold || r.streamOffset > kMaxStreamOffset) return QV_CSL_ENC_ERR_RANGE;
    if (std::uint32_t s = regs::setField<&regs::FrameSizeCfg::encodeThreshold>(h, r.encodeThreshold)) return s;
    return regs::setField<&regs::FrameSizeCfg::streamOffset>(h, r.streamOffset);
}

std::uint32_t getAdvanced(QV_CSL_HANDLE *h, const EncoderStream &, Advanced &r)
{
    std::uint32_t v = 0;
    if (std::uint32_t s = regs::readField<&regs::FrameSizeCfg::encodeThreshold>(h, &v)) return s;
    r.encodeThreshold = static_cast<std::uint8_t>(v);
    if (std::uint32_t s = regs::readField<&regs::FrameSizeCfg::streamOffset>(h, &v)) return s;
    r.streamOffset = static_cast<std::uint16_t>(v);
    return 0;
}

// ---- type 4: the three in one record

FrameRate frameRateOf(const All &r)
{
    return {sizeof(FrameRate), QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_FRAMERATE, r.frameRate, r.frameRateMult,
            r.frameRateDiv};
}
FrameSize frameSizeOf(const All &r)
{
    return {sizeof(FrameSize), QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_FRAMESIZE, r.width, r.height, r.fieldMode};
}
Advanced advancedOf(const All &r)
{
    return {sizeof(Advanced), QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_ADVANCED, r.encodeThreshold, r.streamOffset};
}

// The frame size resets the encode threshold; the record's own one follows it.
std::uint32_t setAll(QV_CSL_HANDLE *h, EncoderStream &e, const All &r)
{
    // Checked before the frame rate is written, not only by the frame size.
    if (r.fieldMode > kMaxFieldMode) return QV_CSL_ENC_ERR_RANGE;
    if (std::uint32_t s = setFrameRate(h, e, frameRateOf(r))) return s;
    if (std::uint32_t s = setFrameSize(h, e, frameSizeOf(r))) return s;
    return setAdvanced(h, e, advancedOf(r));
}

// The caller's record is written only when all three parts were read.
std::uint32_t getAll(QV_CSL_HANDLE *h, const EncoderStream &e, All &r)
{
    FrameRate rate{};
    FrameSize frame{};
    Advanced adv{};
    if (std::uint32_t s = getFrameRate(h, e, rate)) return s;
    if (std::uint32_t s = getFrameSize(h, e, frame)) return s;
    if (std::uint32_t s = getAdvanced(h, e, adv)) return s;
    r.frameRate = rate.frameRate;
    r.frameRateMult = rate.frameRateMult;
    r.frameRateDiv = rate.frameRateDiv;
    r.width = frame.width;
    r.height = frame.height;
    r.fieldMode = frame.fieldMode;
    r.encodeThreshold = adv.encodeThreshold;
    r.streamOffset = adv.streamOffset;
    return 0;
}

// One worker pair per record type, indexed by the type word. The type word
// chose the worker, so only the size word is checked here, once, before it;
// the workers themselves take records of their own type (the type-4 pair
// hands its parts to the others as records of the parts' types).
template <typename Record, std::uint32_t (*Set)(QV_CSL_HANDLE *, EncoderStream &, const Record &)>
std::uint32_t setAs(QV_CSL_HANDLE *h, EncoderStream &e, void *rec)
{
    const Record &r = *static_cast<const Record *>(rec);
    if (!sizeMatches(r)) return QV_CSL_ENC_ERR_SIZE;
    return Set(h, e, r);
}

template <typename Record, std::uint32_t (*Get)(QV_CSL_HANDLE *, const EncoderStream &, Record &)>
std::uint32_t getAs(QV_CSL_HANDLE *h, EncoderStream &e, void *rec)
{
    Record &r = *static_cast<Record *>(rec);
    if (!sizeMatches(r)) return QV_CSL_ENC_ERR_SIZE;
    return Get(h, e, r);
}

struct Worker {
    std::uint32_t (*set)(QV_CSL_HANDLE *, EncoderStream &, void *);
    std::uint32_t (*get)(QV_CSL_HANDLE *, EncoderStream &, void *);
};

constexpr Worker kWorkers[] = {
    {nullptr, nullptr},
    {setAs<FrameRate, setFrameRate>, getAs<FrameRate, getFrameRate>},
    {setAs<FrameSize, setFrameSize>, getAs<FrameSize, getFrameSize>},
    {setAs<Advanced, setAdvanced>, getAs<Advanced, getAdvanced>},
    {setAs<All, setAll>, getAs<All, getAll>},
};

// The worker of the record's type.
template <auto Worker::*Side>
std::uint32_t runUnchecked(QV_CSL_HANDLE *h, EncoderStream &e, void *rec)
{
    const std::uint32_t type = headerOf(rec).type;
    if (type == 0 || type >= std::size(kWorkers)) return QV_CSL_ERR_NOT_SUPPORTED;
    return (kWorkers[type].*Side)(h, e, rec);
}

// The checks of both sides, then the worker.
template <auto Worker::*Side>
std::uint32_t run(QV_CSL_HANDLE *h, std::uint32_t stream, void *rec)
{
    if (std::uint32_t s = checkOpenRecordAndStream(h, rec, stream)) return s;
    return runUnchecked<Side>(h, state::encoderState(h)->streams[stream], rec);
}

}  // namespace

std::uint32_t setVideoInUnchecked(QV_CSL_HANDLE *h, EncoderStream &e, void *rec)
{
    return runUnchecked<&Worker::set>(h, e, rec);
}

std::uint32_t getVideoInUnchecked(QV_CSL_HANDLE *h, EncoderStream &e, void *rec)
{
    return runUnchecked<&Worker::get>(h, e, rec);
}
}  // namespace velt::enc

using namespace velt::enc;

extern "C" {

uint32_t QV_CSL_ENC_H264ENCODER_setParams_VIDEOIN(QV_CSL_HANDLE *handle, uint32_t stream, void *rec)
{
    return run<&Worker::set>(handle, stream, rec);
}

uint32_t QV_CSL_ENC_H264ENCODER_getParams_VIDEOIN(QV_CSL_HANDLE *handle, uint32_t stream, void *rec)
{
    return run<&Worker::get>(handle, stream, rec);
}

}  // extern "C"
