// The entry-point drivers: one row per exported function (one row for the
// whole register accessor family), each drawing the function's arguments from
// its step and checking what the function promises about its outputs.
//
// New entry points get a row at the END of the table: the step's driver byte
// indexes it, and the seed corpus keeps its meaning only while the rows above
// stay where they are.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include <velt/context.h>
#include <velt/global.h>
#include <velt/hal.h>
#include <velt/osd.h>
#include <velt/regs.h>
#include <velt/status.h>

#include "tests/fuzz/driver_util.h"
#include "tests/fuzz/harness.h"
#include "tests/support/accessors.h"

namespace velt::fuzz {
namespace {

using IntParams = QV_CSL_VELT_GLOBAL_INT_PARAMS;

// ---- register accessors and the HAL ----------------------------------------

std::uint32_t accessor(Args &a)
{
    // One row covers the whole accessor family. A 16-bit draw modulo the table size picks the
    // accessor, so the same step bytes can pick another accessor once that table changes length.
    const auto all = test::accessors();
    const test::Accessor &acc = all[a.u16() % all.size()];
    std::uint32_t index[2];
    // Both indices are drawn before anything about the accessor is looked at, so the draws up to
    // here are the same whichever accessor was picked.
    index[0] = a.port();
    index[1] = a.layer();
    std::uint32_t values[test::kMaxValues] = {};
    // One word is drawn per value the accessor takes, and the values not drawn stay zero. The
    // second bound keeps the writes inside the array should an accessor report more than
    // kMaxValues.
    for (unsigned i = 0; i < acc.values() && i < test::kMaxValues; ++i) values[i] = a.u32();
    return test::call(acc, a.h, index, values);
}

// Only bits 31 and 29 are tested, and both must be set; bits 30 and 28 do not matter. So
// 0xB0000010 masks to 0xA0000000 and is direct, while 0x80000000 lacks bit 29 and is not.
bool direct(std::uint32_t address) { return (address & 0xA0000000u) == 0xA0000000u; }

// How a read function chooses its path. ByAddress leaves the choice to the address, as judged by
// direct(); the other two hold whatever the address is.
enum class Route { ByAddress, Direct, Indirect };

// Drives the three HAL read functions. The caller names the route, because the same address has to
// be judged differently for the function that chooses by address and for the two that do not.
std::uint32_t halRead(Args &a, std::uint32_t (*fn)(QV_CSL_HANDLE *, std::uint32_t, std::uint32_t *), Route route)
{
    const std::uint32_t address = a.address();
    std::uint32_t *value = a.out<std::uint32_t>();
    const std::uint32_t status = fn(a.h, address, value);
    // On the direct route the word must still hold the pattern a.out() gave it, whatever status
    // came back. Indirect reads are not checked, since they may store any value, and a null
    // out-pointer leaves nothing to compare.
    const bool directRoute = route == Route::Direct || (route == Route::ByAddress && direct(address));
    if (directRoute && value) expect(*value == 0xA5A5A5A5u, "the direct route changed the value it was given");
    return status;
}

// Drives the three HAL write functions. They have no output, so no route is needed and only the
// status goes back to the harness.
std::uint32_t halWrite(Args &a, std::uint32_t (*fn)(QV_CSL_HANDLE *, std::uint32_t, std::uint32_t))
{
    // The draws go into locals because C++ does not fix the order in which function arguments are
    // evaluated. Drawn inside the call, the same step bytes could mean another address and value
    // under another compiler.
    const std::uint32_t address = a.address();
    const std::uint32_t value = a.u32();
    return fn(a.h, address, value);
}

// ---- contexts ----------------------------------------------------------------

template <std::uint32_t (*Open)(QV_CSL_HANDLE *, std::uint8_t, std::uint32_t, std::uint8_t)>
std::uint32_t openEncoder(Args &a)
{
    // The locals fix the order of the draws: reset, endian, frame drop. Changing that order
    // changes what existing inputs mean.
    const std::uint8_t reset = a.flag();
    const std::uint32_t endian = a.u32();
    const std::uint8_t frameDrop = a.flag();
    return Open(a.h, reset, endian, frameDrop);
}

// The decoder's open functions take no frame-drop flag, so a decoder step draws one argument fewer
// than an encoder step.
template <std::uint32_t (*Open)(QV_CSL_HANDLE *, std::uint8_t, std::uint32_t)>
std::uint32_t openDecoder(Args &a)
{
    const std::uint8_t reset = a.flag();
    const std::uint32_t endian = a.u32();
    return Open(a.h, reset, endian);
}

// Taking the function as a template argument gives each entry point a driver with the plain Args
// signature that the table rows hold. The result is passed on as it is, even for the two FIFO
// address functions, whose rows are therefore marked kNotAStatus.
template <std::uint32_t (*Fn)(QV_CSL_HANDLE *)>
std::uint32_t handleOnly(Args &a)
{
    return Fn(a.h);
}

std::uint32_t isVeltLib(Args &a)
{
    std::uint8_t *is = a.out<std::uint8_t>();
    const std::uint32_t status = QV_CSL_isVeltLib(a.h, is);
    // The pointer is tested before it is read, so a success with a null out-pointer is reported as
    // a failed check and not as a null read.
    if (status == QV_CSL_OK) expect(is && *is == 1, "isVeltLib succeeded without storing 1");
    return status;
}

// A sentence for every status, library code or not; no host call.
std::uint32_t statusText(Args &a)
{
    // Half of the byte values lead to a code built on 0x10000000, for example a draw of 3 gives
    // 0x10000003, and the other half to an arbitrary word. Arbitrary words alone would hardly ever
    // hit the small range of 0x10000000 codes.
    const std::uint32_t code = a.u8() < 128 ? a.upTo(0x1Fu) | 0x10000000u : a.u32();
    const char **text = a.out<const char *>();
    const std::uint32_t status = QV_CSL_statusText(code, text);
    // Three things are checked in an order that keeps each read valid: the out-pointer is there, a
    // string was stored through it, and the string is not empty.
    if (status == QV_CSL_OK) expect(text && *text && **text, "statusText succeeded without a sentence");
    return status;
}

// ---- interrupts and GPIO -------------------------------------------------------

using IntParamsFn = std::uint32_t (*)(QV_CSL_HANDLE *, IntParams *);
using IntBitFn = std::uint32_t (*)(QV_CSL_HANDLE *, std::uint32_t);
using IntStatusFn = std::uint32_t (*)(QV_CSL_HANDLE *, std::uint8_t *);
using PinCfgFn = std::uint32_t (*)(QV_CSL_HANDLE *, std::uint8_t, std::uint32_t);
using PinCfgGetFn = std::uint32_t (*)(QV_CSL_HANDLE *, std::uint8_t, std::uint32_t *);
using PinFn = std::uint32_t (*)(QV_CSL_HANDLE *, std::uint8_t, std::uint8_t);
using PinGetFn = std::uint32_t (*)(QV_CSL_HANDLE *, std::uint8_t, std::uint8_t *);

// The record goes in just as the harness drew it, and nothing is checked afterwards because the
// function gives nothing back but its status.
template <IntParamsFn Fn>
std::uint32_t setIntParams(Args &a)
{
    return Fn(a.h, a.record<IntParams>());
}

// Serves both the supported rows and the kNotSupported ones. The status decides which check bites:
// success demands bits in both arrays, a refusal demands an untouched record.
template <IntParamsFn Fn>
std::uint32_t getIntParams(Args &a)
{
    IntParams *p = a.out<IntParams>();
    const std::uint32_t status = Fn(a.h, p);
    if (status == QV_CSL_OK) {
        // The null test keeps a member of a null record from being named. expectBits then gets the
        // null itself and reports the success that should not have happened.
        expectBits(status, p ? p->ocSelect : nullptr, 4);
        expectBits(status, p ? p->mask : nullptr, 32);
    }
    // sizeof does not evaluate its operand, so this line is fine with a null p, and
    // expectUntouched returns early for one.
    expectUntouched(status, p, sizeof *p);
    return status;
}

// There is no output to check here; what a clear did shows only in a later getIntStatus step of
// the same run.
template <IntBitFn Fn>
std::uint32_t clearInt(Args &a)
{
    return Fn(a.h, a.upTo(31));
}

// The output is 32 bytes, each of which must be 0 or 1 after a success. After a refusal all 32
// must still hold the fill pattern.
template <IntStatusFn Fn>
std::uint32_t getIntStatus(Args &a)
{
    std::uint8_t *status = a.out<std::uint8_t>(32);
    const std::uint32_t s = Fn(a.h, status);
    expectBits(s, status, 32);
    expectUntouched(s, status, 32);
    return s;
}

// The direction is drawn up to 2, one past the 0 and 1 that getPinCfg accepts in a reading, so the
// setter also meets a value that is no direction.
template <PinCfgFn Fn>
std::uint32_t setPinCfg(Args &a)
{
    const std::uint8_t pin = a.pin();
    const std::uint32_t direction = a.upTo(2);
    return Fn(a.h, pin, direction);
}

// The direction is a 32-bit word, so the bit check looks at the whole word: 0x00000101 would fail
// although its low byte is 1. The untouched check goes byte by byte over the same four bytes.
template <PinCfgGetFn Fn>
std::uint32_t getPinCfg(Args &a)
{
    const std::uint8_t pin = a.pin();
    std::uint32_t *direction = a.out<std::uint32_t>();
    const std::uint32_t s = Fn(a.h, pin, direction);
    expectBits(s, direction);
    expectUntouched(s, direction, sizeof *direction);
    return s;
}

// Also drives the LED setter, which has the same signature as the pin setters.
template <PinFn Fn>
std::uint32_t setPin(Args &a)
{
    const std::uint8_t pin = a.pin();
    const std::uint8_t level = a.flag();
    return Fn(a.h, pin, level);
}

// The one-byte counterpart of getPinCfg, used for the LED getter too.
template <PinGetFn Fn>
std::uint32_t getPin(Args &a)
{
    const std::uint8_t pin = a.pin();
    std::uint8_t *level = a.out<std::uint8_t>();
    const std::uint32_t s = Fn(a.h, pin, level);
    expectBits(s, level);
    expectUntouched(s, level, sizeof *level);
    return s;
}

// ---- FIFOs ---------------------------------------------------------------------

std::uint32_t fifoGetInfo(Args &a)
{
    QV_CSL_ENC_FIFO_INFO *info = a.out<QV_CSL_ENC_FIFO_INFO>();
    const std::uint32_t status = QV_CSL_ENC_FIFO_getInfo(a.h, info);
    // The gap bytes are checked whatever the status, because no outcome allows them to be written.
    // A function that filled a local record and copied it over whole would fail here even with
    // every field right.
    if (info) {
        const auto *bytes = reinterpret_cast<const std::uint8_t *>(info);
        for (std::size_t gap : {5, 13, 14, 15})
            expect(bytes[gap] == Args::kUnwritten, "a gap byte of the FIFO record written");
    }
    // Fields are not compared with expected values; a success only has to have had a record to
    // fill.
    if (status == QV_CSL_OK) expect(info != nullptr, "success with a null record");
    return status;
}

// The four arguments are drawn in the order of the parameters. The stream number is cut to the
// byte the function takes, so a draw of 256 would arrive as stream 0.
std::uint32_t fifoSetInfo(Args &a)
{
    const std::uint8_t startNal = a.flag();
    const std::uint8_t endNal = a.flag();
    const std::uint8_t error = a.flag();
    const std::uint8_t streamId = static_cast<std::uint8_t>(a.stream());
    return QV_CSL_DEC_FIFO_setInfo(a.h, startNal, endNal, error, streamId);
}

// ---- the table -------------------------------------------------------------------

constexpr Driver kDrivers[] = {
    // An index far out of range can reach a direct-route address, which logs.
    {"QV_CSL_VELT_REGS_*", accessor, kRawAccess | kMayLog},
    {"QV_CSL_HAL_readRegister", [](Args &a) { return halRead(a, QV_CSL_HAL_readRegister, Route::ByAddress); }, kRawAccess | kMayLog},
    {"QV_CSL_HAL_writeRegister", [](Args &a) { return halWrite(a, QV_CSL_HAL_writeRegister); }, kRawAccess | kMayLog},
    {"QV_CSL_HAL_readIndirectRegister", [](Args &a) { return halRead(a, QV_CSL_HAL_readIndirectRegister, Route::Indirect); }, kRawAccess},
    {"QV_CSL_HAL_writeIndirectRegister", [](Args &a) { return halWrite(a, QV_CSL_HAL_writeIndirectRegister); }, kRawAccess},
    {"QV_CSL_HAL_readDirectRegister", [](Args &a) { return halRead(a, QV_CSL_HAL_readDirectRegister, Route::Direct); }, kRawAccess | kMayLog},
    {"QV_CSL_HAL_writeDirectRegister", [](Args &a) { return halWrite(a, QV_CSL_HAL_writeDirectRegister); }, kRawAccess | kMayLog},

    {"QV_CSL_ENC_init", openEncoder<QV_CSL_ENC_init>, kPlain},
    {"QV_CSL_ENC_forcedInit", openEncoder<QV_CSL_ENC_forcedInit>, kPlain},
    {"QV_CSL_ENC_delete", handleOnly<QV_CSL_ENC_delete>, kPlain},
    {"QV_CSL_DEC_init", openDecoder<QV_CSL_DEC_init>, kPlain},
    {"QV_CSL_DEC_forcedInit", openDecoder<QV_CSL_DEC_forcedInit>, kPlain},
    {"QV_CSL_DEC_delete", handleOnly<QV_CSL_DEC_delete>, kPlain},
    {"QV_CSL_ENC_GLOBAL_reset", handleOnly<QV_CSL_ENC_GLOBAL_reset>, kPlain},
    {"QV_CSL_DEC_GLOBAL_reset", handleOnly<QV_CSL_DEC_GLOBAL_reset>, kPlain},
    {"QV_CSL_isVeltLib", isVeltLib, kPlain},
    {"QV_CSL_VELT_GLOBAL_setupDRC", handleOnly<QV_CSL_VELT_GLOBAL_setupDRC>, kPlain},

    {"QV_CSL_VELT_GLOBAL_setIntParams", setIntParams<QV_CSL_VELT_GLOBAL_setIntParams>, kPlain},
    {"QV_CSL_VELT_GLOBAL_getIntParams", getIntParams<QV_CSL_VELT_GLOBAL_getIntParams>, kPlain},
    {"QV_CSL_VELT_GLOBAL_clearInt", clearInt<QV_CSL_VELT_GLOBAL_clearInt>, kPlain},
    {"QV_CSL_VELT_GLOBAL_clearAllIntrs", handleOnly<QV_CSL_VELT_GLOBAL_clearAllIntrs>, kPlain},
    {"QV_CSL_VELT_GLOBAL_getIntStatus", getIntStatus<QV_CSL_VELT_GLOBAL_getIntStatus>, kPlain},
    {"QV_CSL_VELT_GLOBAL_setGPIOCfg", setPinCfg<QV_CSL_VELT_GLOBAL_setGPIOCfg>, kPlain},
    {"QV_CSL_VELT_GLOBAL_getGPIOCfg", getPinCfg<QV_CSL_VELT_GLOBAL_getGPIOCfg>, kPlain},
    {"QV_CSL_VELT_GLOBAL_setGPIO", setPin<QV_CSL_VELT_GLOBAL_setGPIO>, kPlain},
    {"QV_CSL_VELT_GLOBAL_getGPIO", getPin<QV_CSL_VELT_GLOBAL_getGPIO>, kPlain},

    {"QV_CSL_ENC_GLOBAL_setIntParams", setIntParams<QV_CSL_ENC_GLOBAL_setIntParams>, kNotSupported},
    {"QV_CSL_ENC_GLOBAL_getIntParams", getIntParams<QV_CSL_ENC_GLOBAL_getIntParams>, kNotSupported},
    {"QV_CSL_ENC_GLOBAL_clearInt", clearInt<QV_CSL_ENC_GLOBAL_clearInt>, kNotSupported},
    {"QV_CSL_ENC_GLOBAL_clearAllIntrs", handleOnly<QV_CSL_ENC_GLOBAL_clearAllIntrs>, kNotSupported},
    {"QV_CSL_ENC_GLOBAL_getIntStatus", getIntStatus<QV_CSL_ENC_GLOBAL_getIntStatus>, kNotSupported},
    {"QV_CSL_ENC_GLOBAL_setGPIOCfg", setPinCfg<QV_CSL_ENC_GLOBAL_setGPIOCfg>, kNotSupported},
    {"QV_CSL_ENC_GLOBAL_getGPIOCfg", getPinCfg<QV_CSL_ENC_GLOBAL_getGPIOCfg>, kNotSupported},
    {"QV_CSL_ENC_GLOBAL_setGPIO", setPin<QV_CSL_ENC_GLOBAL_setGPIO>, kNotSupported},
    {"QV_CSL_ENC_GLOBAL_getGPIO", getPin<QV_CSL_ENC_GLOBAL_getGPIO>, kNotSupported},
    {"QV_CSL_DEC_GLOBAL_setIntParams", setIntParams<QV_CSL_DEC_GLOBAL_setIntParams>, kNotSupported},
    {"QV_CSL_DEC_GLOBAL_getIntParams", getIntParams<QV_CSL_DEC_GLOBAL_getIntParams>, kNotSupported},
    {"QV_CSL_DEC_GLOBAL_clearInt", clearInt<QV_CSL_DEC_GLOBAL_clearInt>, kNotSupported},
    {"QV_CSL_DEC_GLOBAL_getIntStatus", getIntStatus<QV_CSL_DEC_GLOBAL_getIntStatus>, kNotSupported},
    {"QV_CSL_DEC_GLOBAL_setGPIOCfg", setPinCfg<QV_CSL_DEC_GLOBAL_setGPIOCfg>, kNotSupported},
    {"QV_CSL_DEC_GLOBAL_getGPIOCfg", getPinCfg<QV_CSL_DEC_GLOBAL_getGPIOCfg>, kNotSupported},
    {"QV_CSL_DEC_GLOBAL_setGPIO", setPin<QV_CSL_DEC_GLOBAL_setGPIO>, kNotSupported},
    {"QV_CSL_DEC_GLOBAL_getGPIO", getPin<QV_CSL_DEC_GLOBAL_getGPIO>, kNotSupported},
    {"QV_CSL_DEC_GLOBAL_setLED", setPin<QV_CSL_DEC_GLOBAL_setLED>, kNotSupported},
    {"QV_CSL_DEC_GLOBAL_getLED", getPin<QV_CSL_DEC_GLOBAL_getLED>, kNotSupported},

    {"QV_CSL_ENC_GLOBAL_writeMesCostTable", handleOnly<QV_CSL_ENC_GLOBAL_writeMesCostTable>, kPlain},
    {"QV_CSL_ENC_GLOBAL_writeIspCostTable", handleOnly<QV_CSL_ENC_GLOBAL_writeIspCostTable>, kPlain},
    {"QV_CSL_ENC_GLOBAL_writeIspQpOffsetTable", handleOnly<QV_CSL_ENC_GLOBAL_writeIspQpOffsetTable>, kPlain},
    {"QV_CSL_ENC_GLOBAL_writeMesStaticTable", handleOnly<QV_CSL_ENC_GLOBAL_writeMesStaticTable>, kPlain},
    {"QV_CSL_ENC_GLOBAL_writePatternTable", handleOnly<QV_CSL_ENC_GLOBAL_writePatternTable>, kPlain},
    {"QV_CSL_ENC_GLOBAL_writeDsfThrTable", handleOnly<QV_CSL_ENC_GLOBAL_writeDsfThrTable>, kPlain},

    {"QV_CSL_ENC_FIFO_getInfo", fifoGetInfo, kPlain},
    {"QV_CSL_ENC_FIFO_getDataFifoAddress", handleOnly<QV_CSL_ENC_FIFO_getDataFifoAddress>, kNotAStatus},
    {"QV_CSL_DEC_FIFO_getDataFifoAddress", handleOnly<QV_CSL_DEC_FIFO_getDataFifoAddress>, kNotAStatus},
    {"QV_CSL_DEC_FIFO_setInfo", fifoSetInfo, kPlain},

    {"QV_CSL_VELT_OSD_loadFont", handleOnly<QV_CSL_VELT_OSD_loadFont>, kPlain},

    {"QV_CSL_statusText", statusText, kPlain},
};

}  // namespace

// The base rows, then each group's rows in this order; a group adds its new
// rows at the end of its own table.
std::span<const Driver> drivers()
{
    // Built once, on the first call, and constant afterwards. The spans handed out point into this
    // vector's storage, so it must not grow or be rebuilt later.
    static const std::vector<Driver> table = [] {
        std::vector<Driver> all(std::begin(kDrivers), std::end(kDrivers));
        // A row's index is its place in this concatenation. Reordering the groups, or making one
        // table longer, moves the rows of every table after it and with them the meaning of the
        // driver bytes that select those rows.
        for (std::span<const Driver> group : {encoderDrivers(), videoPortDrivers(), rateControlDrivers(),
                                              decoderDrivers(), osdDrivers(), presetDrivers()})
            all.insert(all.end(), group.begin(), group.end());
        // A byte holds 0 to 255, so exactly 256 rows can still all be reached; with a 257th the
        // last row never could be.
        if (all.size() > 256) fail("the step's driver byte indexes at most 256 rows");
        return all;
    }();
    // The vector converts to a span without copying, which is valid for callers because the static
    // vector outlives the call.
    return table;
}

}  // namespace velt::fuzz
