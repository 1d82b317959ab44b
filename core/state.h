// The two shared state blocks. Every process that uses a chip maps the same
// blocks, possibly at different addresses, so the layout is fixed to the byte
// and holds no pointers. All multi-byte fields are in the host's byte order.
#pragma once

#include <cstddef>
#include <cstdint>

#include <velt/shared_state.h>
#include <velt/types.h>

namespace velt::state {

constexpr std::uint32_t kEncoderMagic = QV_CSL_ENC_SHARED_MAGIC;
constexpr std::uint32_t kDecoderMagic = QV_CSL_DEC_SHARED_MAGIC;
constexpr std::size_t kStreams = 32;
constexpr std::size_t kOsdSlots = 33;  // streams 0 to 31, then full-screen mode
constexpr std::uint8_t kNone = 0xFF;   // no port or layer feeds the stream

// The layout is public (<velt/shared_state.h>), for the hosts that show
// what a chip holds; the library's code names it in its own namespace.
using EncoderStream = QV_CSL_ENC_SHARED_STREAM;
using EncoderState = QV_CSL_ENC_SHARED_STATE;
using DecoderStream = QV_CSL_DEC_SHARED_STREAM;
using DecoderState = QV_CSL_DEC_SHARED_STATE;

static_assert(sizeof(EncoderState::streams) == kStreams * 8 && sizeof(EncoderState::osdTextAttr) == kOsdSlots);
static_assert(sizeof(DecoderState::streams) == kStreams * 8 && sizeof(DecoderState::osdTextAttr) == kOsdSlots);
static_assert(sizeof(EncoderStream) == 8 && sizeof(DecoderStream) == 8);
static_assert(offsetof(DecoderStream, baseAddress) == 2 && offsetof(DecoderStream, speedMb) == 6);
static_assert(sizeof(EncoderState) == 448);
static_assert(offsetof(EncoderState, chipId) == 4 && offsetof(EncoderState, chipRev) == 8);
static_assert(offsetof(EncoderState, reserved) == 12 && offsetof(EncoderState, osdEnabled) == 16);
static_assert(offsetof(EncoderState, osdFullScreen) == 20 && offsetof(EncoderState, osdTextAttr) == 24);
static_assert(offsetof(EncoderState, osdAttrA) == 57 && offsetof(EncoderState, osdAttrB) == 90);
static_assert(offsetof(EncoderState, osdEncode) == 123 && offsetof(EncoderState, osdStats) == 156);
static_assert(offsetof(EncoderState, streams) == 192);
static_assert(sizeof(DecoderState) == 412);
static_assert(offsetof(DecoderState, osdFullScreen) == 20 && offsetof(DecoderState, osdTextAttr) == 24);
static_assert(offsetof(DecoderState, osdAttrA) == 57 && offsetof(DecoderState, osdAttrB) == 90);
static_assert(offsetof(DecoderState, osdStats) == 123 && offsetof(DecoderState, streams) == 156);

// The side's block, or null while the side is closed (or the handle is null).
inline EncoderState *encoderState(QV_CSL_HANDLE *h)
{
    return h ? static_cast<EncoderState *>(h->encState) : nullptr;
}

inline DecoderState *decoderState(QV_CSL_HANDLE *h)
{
    return h ? static_cast<DecoderState *>(h->decState) : nullptr;
}

}  // namespace velt::state
