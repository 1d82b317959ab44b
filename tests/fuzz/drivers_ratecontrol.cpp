// Driver rows of the rate-control entry points.
#include <cstdint>
#include <span>

#include <velt/ratecontrol.h>

#include "tests/fuzz/driver_util.h"
#include "tests/fuzz/harness.h"

namespace velt::fuzz {
namespace {

using RcConstantQ = QV_CSL_ENC_H264ENCODER_RC_ConstantQ;
using RcCbr = QV_CSL_ENC_H264ENCODER_RC_CBR;
using RcVbr = QV_CSL_ENC_H264ENCODER_RC_VBR;
using RcAll = QV_CSL_ENC_H264ENCODER_RC_ALL;
using Blob = std::uint8_t[56];  // as large as any rate-control record

// Fields mostly inside their ranges, so that calls get past the checks.
void tame(RcConstantQ &r, Args &a) { r.qp = static_cast<std::uint8_t>(a.upTo(51)); }

void tame(RcCbr &r, Args &a)
{
    // For 32 of the 256 byte values the rate stays as drawn, any 32-bit number; otherwise it is
    // folded into 0 to 200001.
    r.bitRate = a.u8() < 32 ? r.bitRate : r.bitRate % 200002;
    // The bound of 8 goes past 3, the highest level getRc accepts in a read-back.
    r.tuningLevel = static_cast<std::uint8_t>(a.upTo(8));
}

// The same steps as for CBR, as an overload so that rcRecord can call tame for each record type.
void tame(RcVbr &r, Args &a)
{
    r.bitRate = a.u8() < 32 ? r.bitRate : r.bitRate % 200002;
    r.tuningLevel = static_cast<std::uint8_t>(a.upTo(8));
}

// last is inclusive: with last 51, a value of 200 becomes 200 % 52 = 48. The sum is made in 32
// bits, so even 255 would not wrap to a zero divisor.
std::uint8_t within(std::uint8_t v, std::uint32_t last) { return static_cast<std::uint8_t>(v % (last + 1)); }

// Draws nothing further and folds the bytes the record already has; the unnamed Args only keeps
// the signature that rcRecord calls.
void tame(RcAll &r, Args &)
{
    for (std::uint8_t *qp : {&r.maxQpP, &r.minQpP, &r.fixedQpP, &r.maxQpI, &r.minQpI, &r.fixedQpI})
        *qp = within(*qp, 51);
    // Has to follow the folding, which can leave the pair in either order: a minimum of 40 with a
    // maximum of 12 becomes 40 and 40. The fixed QP is not brought between the two.
    if (r.maxQpP < r.minQpP) r.maxQpP = r.minQpP;
    if (r.maxQpI < r.minQpI) r.maxQpI = r.minQpI;
    for (std::uint8_t *v : {&r.mbLimitQpP, &r.frameDampStepQpP, &r.mbLimitQpI, &r.frameDampStepQpI})
        *v = within(*v, 63);
    r.mbShiftP = within(r.mbShiftP, 7);
    r.mbShiftI = within(r.mbShiftI, 7);
    r.recoveryWindow = within(r.recoveryWindow, 31);
    r.iFrameMultPercent = within(r.iFrameMultPercent, 100);
}

// A record of type R (heap block of exactly its size), its size word mostly
// right, its type word mostly R's own but now and then another mode's. Never
// both wrong at once: a size word that claims more than the block holds is
// the caller's fault, not the library's.
template <typename R>
R *rcRecord(Args &a, std::uint32_t type)
{
    R *r = a.record<R>();
    if (!r) return nullptr;
    const std::uint8_t pick = a.u8();
    // One byte decides both words, which is what keeps them from being wrong together. At 230 the
    // size is drawn from 0 to 63 and the type is R's own; at 47 the size is right and, as 47 % 16
    // is 15, the type is drawn.
    r->size = pick < 224 ? sizeof(R) : a.u32() % 64;
    r->type = pick < 224 && pick % 16 == 15 ? a.upTo(4) : type;
    // A quarter of the byte values leave the fields as drawn, so that the range checks are reached
    // too.
    if (a.u8() < 192) tame(*r, a);
    return r;
}

std::uint32_t setRc(Args &a)
{
    const std::uint32_t stream = a.stream();
    // The draw picks the record type first, so that the heap block has the size of the struct its
    // type word mostly names.
    switch (a.upTo(4)) {
    case QV_CSL_ENC_H264ENCODER_RC_TYPE_CBR:
        return QV_CSL_ENC_H264ENCODER_setParams_RC(a.h, stream, rcRecord<RcCbr>(a, QV_CSL_ENC_H264ENCODER_RC_TYPE_CBR));
    case QV_CSL_ENC_H264ENCODER_RC_TYPE_VBR:
        return QV_CSL_ENC_H264ENCODER_setParams_RC(a.h, stream, rcRecord<RcVbr>(a, QV_CSL_ENC_H264ENCODER_RC_TYPE_VBR));
    case QV_CSL_ENC_H264ENCODER_RC_TYPE_CONSTANTQ:
        return QV_CSL_ENC_H264ENCODER_setParams_RC(a.h, stream,
                                                   rcRecord<RcConstantQ>(a, QV_CSL_ENC_H264ENCODER_RC_TYPE_CONSTANTQ));
    case QV_CSL_ENC_H264ENCODER_RC_TYPE_ALL:
        return QV_CSL_ENC_H264ENCODER_setParams_RC(a.h, stream, rcRecord<RcAll>(a, QV_CSL_ENC_H264ENCODER_RC_TYPE_ALL));
    default:
        // A blob with its size and type words as drawn, or null.
        return QV_CSL_ENC_H264ENCODER_setParams_RC(a.h, stream, a.record<Blob>());
    }
}

std::uint32_t getRc(Args &a)
{
    const std::uint32_t stream = a.stream();
    switch (a.upTo(4)) {
    case QV_CSL_ENC_H264ENCODER_RC_TYPE_CBR: {
        RcCbr *r = rcRecord<RcCbr>(a, QV_CSL_ENC_H264ENCODER_RC_TYPE_CBR);
        const std::uint32_t status = QV_CSL_ENC_H264ENCODER_getParams_RC(a.h, stream, r);
        // The record is read only on success, so a null one must have been refused by then.
        if (status == QV_CSL_OK) expect(r->tuningLevel <= 3, "a CBR read-back level above 3");
        return status;
    }
    case QV_CSL_ENC_H264ENCODER_RC_TYPE_VBR: {
        RcVbr *r = rcRecord<RcVbr>(a, QV_CSL_ENC_H264ENCODER_RC_TYPE_VBR);
        const std::uint32_t status = QV_CSL_ENC_H264ENCODER_getParams_RC(a.h, stream, r);
        if (status == QV_CSL_OK) expect(r->tuningLevel <= 3, "a VBR read-back level above 3");
        return status;
    }
    case QV_CSL_ENC_H264ENCODER_RC_TYPE_CONSTANTQ: {
        RcConstantQ *r = rcRecord<RcConstantQ>(a, QV_CSL_ENC_H264ENCODER_RC_TYPE_CONSTANTQ);
        const std::uint32_t status = QV_CSL_ENC_H264ENCODER_getParams_RC(a.h, stream, r);
        // The limit is the width of the field, 63, and not the 51 that tame keeps to.
        if (status == QV_CSL_OK) expect(r->qp <= 63, "a QP wider than its six-bit field");
        return status;
    }
    case QV_CSL_ENC_H264ENCODER_RC_TYPE_ALL: {
        RcAll *r = rcRecord<RcAll>(a, QV_CSL_ENC_H264ENCODER_RC_TYPE_ALL);
        const std::uint32_t status = QV_CSL_ENC_H264ENCODER_getParams_RC(a.h, stream, r);
        // rcRecord may have given this block another mode's type word, and success then says
        // nothing about the fields of RcAll, so the type is tested as well.
        if (status == QV_CSL_OK && r->type == QV_CSL_ENC_H264ENCODER_RC_TYPE_ALL) {
            expect(isBit(r->enableP) && isBit(r->enableI) && isBit(r->mbLimitModeP) && isBit(r->mbLimitModeI),
                   "a rate-control flag read back other than 0 or 1");
            expect(r->sliceMbs <= 8191, "a slice count wider than its field");
            // 31/32 of 100 is 96.875, which is 96 in whole percent, although tame lets a setter
            // ask for up to 100.
            expect(r->iFrameMultPercent <= 96, "an I-frame multiplier above 31/32");
        }
        return status;
    }
    default:
        return QV_CSL_ENC_H264ENCODER_getParams_RC(a.h, stream, a.record<Blob>());
    }
}

// Both rows are kPlain, unlike the setters in the encoder table that can apply part of a record
// before they refuse.
constexpr Driver kDrivers[] = {
    {"QV_CSL_ENC_H264ENCODER_setParams_RC", setRc, kPlain},
    {"QV_CSL_ENC_H264ENCODER_getParams_RC", getRc, kPlain},
};

}  // namespace

// The span refers to static storage and does not expire.
std::span<const Driver> rateControlDrivers() { return kDrivers; }

}  // namespace velt::fuzz
