// Driver rows of the OSD text engine entry points. One driver per signature
// serves both sides.
#include <cstdint>
#include <cstring>
#include <span>

#include <velt/osd.h>

#include "tests/fuzz/driver_util.h"
#include "tests/fuzz/harness.h"

namespace velt::fuzz {
namespace {

using EnableFn = std::uint32_t (*)(QV_CSL_HANDLE *, std::uint32_t, std::uint8_t, std::uint8_t);
using StringFn = std::uint32_t (*)(QV_CSL_HANDLE *, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t,
                                   const char *);
using CharFn = std::uint32_t (*)(QV_CSL_HANDLE *, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t,
                                 std::uint8_t);
using LineFn = std::uint32_t (*)(QV_CSL_HANDLE *, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t);
using PropertiesFn = std::uint32_t (*)(QV_CSL_HANDLE *, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t);
using FlagFn = std::uint32_t (*)(QV_CSL_HANDLE *, std::uint8_t, std::uint8_t);
using StreamFn = std::uint32_t (*)(QV_CSL_HANDLE *, std::uint8_t);

// Keeps the low eight bits. The bounds used in this file, 120 at most, fit without loss.
std::uint8_t byte(std::uint32_t v) { return static_cast<std::uint8_t>(v); }

// A stream, or any byte: in full-screen mode the decoder takes every stream number.
std::uint8_t stream(Args &a) { return byte(a.u8() < 224 ? a.stream() : a.u8()); }
// A line of a stream's text or a row of the full-screen grid, each near its end at times.
std::uint8_t row(Args &a) { return byte(a.u8() < 128 ? a.line() : a.upTo(67)); }
// Chooses between two ranges as row does, by a draw of its own, so a row from one range can meet a
// column from the other.
std::uint8_t column(Args &a) { return byte(a.u8() < 128 ? a.upTo(61) : a.upTo(119)); }

template <EnableFn Fn>
std::uint32_t enable(Args &a)
{
    // The parameter is 32 bits wide, so a quarter of the byte values pass a whole word in place of
    // a flag. That lets through values such as 256, whose low byte is zero.
    const std::uint32_t fullScreen = a.u8() < 192 ? a.flag() : a.u32();
    const std::uint8_t s = stream(a);
    return Fn(a.h, fullScreen, s, a.flag());
}

template <StringFn Fn>
std::uint32_t writeString(Args &a)
{
    // Stream, row, column and colour are drawn one statement at a time to fix their order in the
    // step; as arguments of one call they could be evaluated in any order.
    const std::uint8_t s = stream(a);
    const std::uint8_t r = row(a);
    const std::uint8_t c = column(a);
    const std::uint8_t colour = a.u8();
    const char *text = a.text(130);
    const std::uint32_t status = Fn(a.h, s, r, c, colour, text);
    // Both statuses mean that text was written, so a null text must have been refused with some
    // other one. This check also has to come before the strlen below.
    if (status == QV_CSL_OK || status == QV_CSL_OSD_STRING_SHORTENED)
        expect(text != nullptr, "a string written from a null text");
    // Shortening takes at least one character to drop, so the text cannot have been empty.
    if (status == QV_CSL_OSD_STRING_SHORTENED) expect(std::strlen(text) > 0, "an empty string reported shortened");
    return status;
}

template <CharFn Fn>
std::uint32_t writeChar(Args &a)
{
    const std::uint8_t s = stream(a);
    const std::uint8_t r = row(a);
    const std::uint8_t c = column(a);
    const std::uint8_t colour = a.u8();
    // The character is any byte, zero and non-printing ones included, and is the only draw left
    // among the arguments.
    return Fn(a.h, s, r, c, colour, a.u8());
}

template <LineFn Fn>
std::uint32_t setLinePosition(Args &a)
{
    const std::uint8_t s = stream(a);
    const std::uint8_t line = byte(a.line());
    // The bounds 68 and 120 are one more than the largest used by row and column, 67 and 119.
    const std::uint8_t vpos = byte(a.upTo(68));
    return Fn(a.h, s, line, vpos, byte(a.upTo(120)));
}

template <PropertiesFn Fn>
std::uint32_t setTextProperties(Args &a)
{
    const std::uint8_t s = stream(a);
    // The text attribute is a whole byte as drawn, while the two after it are drawn with a bound
    // of 7.
    const std::uint8_t textAttr = a.u8();
    const std::uint8_t attrA = byte(a.upTo(7));
    return Fn(a.h, s, textAttr, attrA, byte(a.upTo(7)));
}

// Serves the entry points that take a stream and one flag.
template <FlagFn Fn>
std::uint32_t setFlag(Args &a)
{
    const std::uint8_t s = stream(a);
    return Fn(a.h, s, a.flag());
}

template <StreamFn Fn>
std::uint32_t streamOnly(Args &a)
{
    // With a single draw there is no order to fix, so it can stand in the call.
    return Fn(a.h, stream(a));
}

// The templates are instantiated once for the encoder and once for the decoder, except that
// encodeOSD has an encoder row only. LineFn and PropertiesFn are the same type, so the compiler
// would accept a line-position function under setTextProperties; check such rows by eye.
constexpr Driver kDrivers[] = {
    {"QV_CSL_ENC_OSD_enable", enable<QV_CSL_ENC_OSD_enable>, kPlain},
    {"QV_CSL_ENC_OSD_writeString", writeString<QV_CSL_ENC_OSD_writeString>, kPlain},
    {"QV_CSL_ENC_OSD_writeChar", writeChar<QV_CSL_ENC_OSD_writeChar>, kPlain},
    {"QV_CSL_ENC_OSD_setLinePosition", setLinePosition<QV_CSL_ENC_OSD_setLinePosition>, kPlain},
    {"QV_CSL_ENC_OSD_setTextProperties", setTextProperties<QV_CSL_ENC_OSD_setTextProperties>, kPlain},
    {"QV_CSL_ENC_OSD_encodeOSD", setFlag<QV_CSL_ENC_OSD_encodeOSD>, kPlain},
    {"QV_CSL_ENC_OSD_displayStats", setFlag<QV_CSL_ENC_OSD_displayStats>, kPlain},
    {"QV_CSL_ENC_OSD_clearScreen", streamOnly<QV_CSL_ENC_OSD_clearScreen>, kPlain},
    {"QV_CSL_DEC_OSD_enable", enable<QV_CSL_DEC_OSD_enable>, kPlain},
    {"QV_CSL_DEC_OSD_writeString", writeString<QV_CSL_DEC_OSD_writeString>, kPlain},
    {"QV_CSL_DEC_OSD_writeChar", writeChar<QV_CSL_DEC_OSD_writeChar>, kPlain},
    {"QV_CSL_DEC_OSD_setLinePosition", setLinePosition<QV_CSL_DEC_OSD_setLinePosition>, kPlain},
    {"QV_CSL_DEC_OSD_setTextProperties", setTextProperties<QV_CSL_DEC_OSD_setTextProperties>, kPlain},
    {"QV_CSL_DEC_OSD_displayStats", setFlag<QV_CSL_DEC_OSD_displayStats>, kPlain},
    {"QV_CSL_DEC_OSD_clearScreen", streamOnly<QV_CSL_DEC_OSD_clearScreen>, kPlain},
};

}  // namespace

// Points into a table with static storage, so callers may keep the span.
std::span<const Driver> osdDrivers() { return kDrivers; }

}  // namespace velt::fuzz
