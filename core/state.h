// The two shared state blocks. Every process that uses a chip maps the same
// blocks, possibly at different addresses, so the layout is fixed to the byte
// and holds no pointers. All multi-byte fields are in the host's byte order.
#pragma once

#include <cstddef>
#include <cstdint>

#include <velt/types.h>

namespace velt::state {

constexpr std::uint32_t kEncoderMagic = 1;
constexpr std::uint32_t kDecoderMagic = 2;
constexpr std::size_t kStreams = 32;
constexpr std::size_t kOsdSlots = 33;  // streams 0 to 31, then full-screen mode
constexpr std::uint8_t kNone = 0xFF;   // no port or layer feeds the stream

struct EncoderStream {
    std::uint8_t frameRate;   // input frames per second
    std::uint8_t fieldMode;
    std::uint8_t port;        // kNone until a layer is set up for the stream
    std::uint8_t layer;
    std::uint16_t unused[2];
};

struct EncoderState {
    std::uint32_t magic;
    std::uint32_t chipId;
    std::uint32_t chipRev;
    std::uint32_t reserved;
    std::uint8_t osdEnabled;
    std::uint8_t gap0[3];     // never written
    std::uint32_t osdFullScreen;
    std::uint8_t osdTextAttr[kOsdSlots];
    std::uint8_t osdAttrA[kOsdSlots];
    std::uint8_t osdAttrB[kOsdSlots];
    std::uint8_t osdEncode[kOsdSlots];
    std::uint8_t osdStats[kOsdSlots];
    std::uint8_t gap1[3];     // never written
    EncoderStream streams[kStreams];
};

struct DecoderStream {
    std::uint8_t numDecodedPictureBuffers;
    std::uint8_t gap;         // never written
    std::uint16_t baseAddress;
    std::uint16_t displayTime;
    std::uint16_t speedMb;
};

struct DecoderState {
    std::uint32_t magic;
    std::uint32_t chipId;
    std::uint32_t chipRev;
    std::uint32_t reserved;
    std::uint8_t osdEnabled;
    std::uint8_t gap0[3];     // never written
    std::uint32_t osdFullScreen;
    std::uint8_t osdTextAttr[kOsdSlots];
    std::uint8_t osdAttrA[kOsdSlots];
    std::uint8_t osdAttrB[kOsdSlots];
    std::uint8_t osdStats[kOsdSlots];
    DecoderStream streams[kStreams];
};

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
