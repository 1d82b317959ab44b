// The seed corpus as code: each seed a short session in the input format of
// harness.h. `velt_fuzz_replay --make-seeds DIR` writes them; the committed
// corpus is its output.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "regmap/description.h"
#include "tests/fuzz/harness.h"

namespace velt::fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Handle bytes and host-event bytes as the session reads them.
constexpr std::uint8_t kChip = 0, kSecond = 200, kNull = 240, kOrphan = 250;
// An address argument opens with one of these bytes. The hal-routes steps follow kMapAddress with
// a two-byte place in the register map, and the other two with a four-byte address.
constexpr std::uint8_t kMapAddress = 0, kDirectAddress = 210, kAnyAddress = 230;
constexpr std::uint8_t kPast = 208;  // an index one past its range
// Even a step without a host event spends one byte on it: the zero keeps the arguments at their
// place after the handle byte.
const Bytes kNoEvent = {0};

// Low byte first whatever the host's own byte order, so the corpus comes out the same on every
// machine: 0x1234 gives 34 12 00 00.
Bytes le32(std::uint32_t v)
{
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

Bytes le16(std::uint16_t v) { return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}; }

// A register as the host events and the HAL drivers pick it: its place in the map.
Bytes mapIndex(const char *name)
{
    // The place is looked up when the seeds are built, so a change in the map's order changes the
    // bytes, and the committed corpus has to be written again.
    const auto regs = regmap::registers();
    for (std::size_t i = 0; i < regs.size(); ++i)
        if (std::strcmp(regs[i].name, name) == 0) return le16(static_cast<std::uint16_t>(i));
    // No return follows, so the function relies on fail not coming back.
    fail("a seed names a register the map lacks");
}

// Each inner brace list becomes one Bytes: {9} is a single byte of value 9, not nine zero bytes,
// because the initializer-list constructor is preferred.
Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The row number must fit the one byte a step has for it, so a name beyond row 255 would wrap to
// another driver. As with the map, reordering the table changes the seeds.
std::uint8_t driverIndex(const char *name)
{
    const auto table = drivers();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (std::strcmp(table[i].name, name) == 0) return static_cast<std::uint8_t>(i);
    fail("a seed names an entry point the table lacks");
}

// Builds one input by chaining: three header bytes, then steps that each carry their length in
// front. Session(0, 0, 0).callByIndex(5, kNull) gives 00 00 00 03 05 F0 00.
class Session {
public:
    Session(std::uint8_t fontLoad, std::uint8_t vpType, std::uint8_t blocks) : bytes_{fontLoad, vpType, blocks} {}

    // A step is the driver byte, the handle byte, the event bytes and then the arguments. A
    // decoder open without an event has 2 + 1 + 5 = 8 bytes after its length byte.
    Session &call(const char *name, const Bytes &args = {}, std::uint8_t handle = kChip,
                  const Bytes &event = kNoEvent)
    {
        return step(cat({{driverIndex(name), handle}, event, args}));
    }
    // Gives the driver no argument bytes at all, only its row, the handle and the empty event.
    Session &callByIndex(std::size_t index, std::uint8_t handle)
    {
        return step({static_cast<std::uint8_t>(index), handle, 0});
    }
    // All rows run in table order within one session, so a later row meets the state that the
    // earlier ones left behind.
    Session &everyDriver(std::uint8_t handle)
    {
        for (std::size_t i = 0; i < drivers().size(); ++i) callByIndex(i, handle);
        return *this;
    }
    // Returns a copy, because the chains in seeds() run on a temporary Session that is gone at the
    // end of the expression.
    Bytes bytes() const { return bytes_; }

private:
    Session &step(const Bytes &s)
    {
        // The length byte does not count itself, so a step may hold up to 255 bytes. A longer one
        // would be cut by the cast below, and the reader would take the rest of it for new steps.
        if (s.size() > 255) fail("a seed step longer than a length byte");
        bytes_.push_back(static_cast<std::uint8_t>(s.size()));
        bytes_.insert(bytes_.end(), s.begin(), s.end());
        return *this;
    }
    Bytes bytes_;
};

// ENC_init and friends: reset flag, endian word, frame-drop flag.
Bytes encOpen(std::uint8_t reset, std::uint32_t endian, std::uint8_t frameDrop)
{
    return cat({{reset}, le32(endian), {frameDrop}});
}
Bytes decOpen(std::uint8_t reset, std::uint32_t endian) { return cat({{reset}, le32(endian)}); }

// Host events: fail the n-th call of a kind (n above 32 in the long form).
Bytes failNth(std::uint8_t kind, std::uint16_t n)
{
    // n counts from 1 and the input holds n - 1; an n of 0 would wrap to 255 here. The 800th call
    // is 799, or 0x031F, so the long form gives kind, 200, 1F, 03, 0.
    if (n <= 32) return {kind, static_cast<std::uint8_t>(n - 1), 0};
    const std::uint16_t m = static_cast<std::uint16_t>(n - 1);
    return {kind, 200, static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(m >> 8), 0};
}
constexpr std::uint8_t kFailRead = 10, kFailWrite = 11, kFailSetSid = 12, kFailShm = 13;

}  // namespace

// The names become file names in makeSeeds, so they must be unique: a second seed of the same name
// would overwrite the first.
std::vector<Seed> seeds()
{
    std::vector<Seed> out;
    out.push_back({"cold-encoder-with-font", Session(1, 0, 0).call("QV_CSL_ENC_init", encOpen(1, 1, 0)).bytes()});
    out.push_back({"decoder-open", Session(0, 0, 0).call("QV_CSL_DEC_init", decOpen(0, 0)).bytes()});
    // Both handles open the encoder, then the first deletes it twice, so that the second delete
    // comes from a handle that has already let go. The forced opens and resets follow in the same
    // session.
    out.push_back({"attach-force-delete",
                   Session(1, 0, 0)
                       .call("QV_CSL_ENC_init", encOpen(0, 1, 1))
                       .call("QV_CSL_ENC_init", encOpen(0, 0, 3), kSecond)
                       .call("QV_CSL_ENC_delete")
                       .call("QV_CSL_ENC_delete")
                       .call("QV_CSL_ENC_forcedInit", encOpen(2, 0, 0), kSecond)
                       .call("QV_CSL_DEC_init", decOpen(0, 7))
                       .call("QV_CSL_DEC_forcedInit", decOpen(1, 0), kSecond)
                       .call("QV_CSL_DEC_delete")
                       .call("QV_CSL_ENC_GLOBAL_reset")
                       .call("QV_CSL_DEC_GLOBAL_reset")
                       .call("QV_CSL_DEC_GLOBAL_reset", {}, kSecond)
                       .bytes()});
    // Each step asks for one failed host call, at a different kind and depth, so that opens are
    // cut short at several stages. The literal event in the last step is what failNth(kFailShm, 2)
    // would give.
    out.push_back({"bring-up-faults",
                   Session(1, 0, 0)
                       .call("QV_CSL_ENC_init", encOpen(1, 1, 0), kChip, failNth(kFailWrite, 800))
                       .call("QV_CSL_ENC_forcedInit", encOpen(0, 1, 0), kChip, failNth(kFailRead, 5))
                       .call("QV_CSL_ENC_forcedInit", encOpen(0, 1, 0), kChip, failNth(kFailSetSid, 3))
                       .call("QV_CSL_DEC_init", decOpen(1, 0), kChip, failNth(kFailShm, 1))
                       .call("QV_CSL_DEC_init", decOpen(1, 0), kChip, failNth(kFailWrite, 9))
                       .call("QV_CSL_VELT_OSD_loadFont", {}, kChip, failNth(kFailWrite, 100))
                       .call("QV_CSL_ENC_delete", {}, kChip, {kFailShm, 1, 0})
                       .bytes()});
    out.push_back({"foreign-blocks", Session(2, 0, 0x1F)
                                         .call("QV_CSL_ENC_init", encOpen(0, 0, 0))
                                         .call("QV_CSL_DEC_init", decOpen(0, 1))
                                         .call("QV_CSL_ENC_init", encOpen(0, 0, 0), kSecond)
                                         .bytes()});
    // Nothing is opened ahead of the sweep, but the sweep itself reaches the init rows, since they
    // are in the table too.
    out.push_back({"closed-sides", Session(0, 0, 0).everyDriver(kChip).bytes()});
    out.push_back({"open-sides", Session(0, 0, 0)
                                     .call("QV_CSL_ENC_init", encOpen(0, 0, 0))
                                     .call("QV_CSL_DEC_init", decOpen(0, 0))
                                     .everyDriver(kChip)
                                     .bytes()});
    out.push_back({"null-handle", Session(0, 0, 0).everyDriver(kNull).bytes()});
    out.push_back({"orphan-handle", Session(0, 0, 0).everyDriver(kOrphan).bytes()});
    // Two small bytes follow the leading 16-bit word. The third step puts kPast in the first of
    // them and the fourth in the second, so each is out of range on its own.
    out.push_back({"accessors",
                   Session(0, 0, 0)
                       .call("QV_CSL_VELT_REGS_*", cat({le16(0x0101), {3, 2}, le32(0x1FFF), le32(7)}))
                       .call("QV_CSL_VELT_REGS_*", cat({le16(0x0A00), {7, 3}, le32(0xFFFFFFFF)}))
                       .call("QV_CSL_VELT_REGS_*", cat({le16(0x0200), {kPast, 0}, le32(0x12345678)}))
                       .call("QV_CSL_VELT_REGS_*", cat({le16(0x0C00), {1, kPast}, le32(1), le32(2), le32(3)}))
                       .bytes()});
    out.push_back({"hal-routes", Session(0, 0, 0)
                                     .call("QV_CSL_HAL_readRegister", cat({{kDirectAddress}, le32(0x1234), {0}}))
                                     .call("QV_CSL_HAL_writeRegister", cat({{kDirectAddress}, le32(0x10), le32(5)}))
                                     .call("QV_CSL_HAL_readRegister", cat({{kAnyAddress}, le32(0x80000000), {0}}))
                                     .call("QV_CSL_HAL_readIndirectRegister", cat({{kMapAddress}, mapIndex("ChipRev"), {7}}))
                                     .call("QV_CSL_HAL_writeIndirectRegister", cat({{kMapAddress}, mapIndex("GpioData"), le32(0xFFFF)}))
                                     .call("QV_CSL_HAL_readDirectRegister", cat({{kAnyAddress}, le32(4), {0}}))
                                     .call("QV_CSL_HAL_writeDirectRegister", cat({{kAnyAddress}, le32(4), le32(1)}))
                                     .bytes()});
    // The same values as sampleParams in interrupts_test.cpp. These 23 bytes and the 32 mask bytes
    // added below make 55, or 58 with driver, handle and event, well within a length byte.
    Bytes intParams = cat({{0}, le32(2), le32(1), le32(0), le32(1), le32(0), {1, 0}});
    for (int i = 0; i < 32; ++i) intParams.push_back(i == 3 || i == 31 ? 1 : 0);
    // The status word 0x80000021 has bits 0, 5 and 31 set, and the clear after it names source 5.
    // The clear and the GPIO setter each come once with a valid index and once with kPast.
    out.push_back({"interrupts-and-gpio",
                   Session(0, 0, 0)
                       .call("QV_CSL_VELT_GLOBAL_setIntParams", intParams)
                       .call("QV_CSL_VELT_GLOBAL_getIntParams")
                       .call("QV_CSL_VELT_GLOBAL_getIntStatus", {}, kChip, cat({{9}, le32(0x80000021)}))
                       .call("QV_CSL_VELT_GLOBAL_clearInt", {5})
                       .call("QV_CSL_VELT_GLOBAL_clearInt", {kPast})
                       .call("QV_CSL_VELT_GLOBAL_setGPIO", {6, 1})
                       .call("QV_CSL_VELT_GLOBAL_setGPIO", {kPast, 1})
                       .call("QV_CSL_VELT_GLOBAL_setGPIOCfg", {2, 2})
                       .call("QV_CSL_VELT_GLOBAL_getGPIOCfg", {2, 0})
                       .call("QV_CSL_VELT_GLOBAL_getGPIO", {6, 7})
                       .bytes()});
    // Both sides are opened first, so the FIFO calls do not run on a closed side. The second
    // getInfo has its second register read fail.
    out.push_back({"fifos", Session(0, 0, 0)
                                .call("QV_CSL_ENC_init", encOpen(0, 0, 0))
                                .call("QV_CSL_DEC_init", decOpen(0, 0))
                                .call("QV_CSL_ENC_FIFO_getInfo", {}, kChip, cat({{8}, mapIndex("VlcInfoFifo"), le32(0x1F32FFFF)}))
                                .call("QV_CSL_ENC_FIFO_getInfo", {}, kChip, failNth(kFailRead, 2))
                                .call("QV_CSL_DEC_FIFO_setInfo", {1, 1, 0, 5})
                                .call("QV_CSL_DEC_FIFO_setInfo", {1, 1, 1, 255})
                                .bytes()});
    return out;
}

}  // namespace velt::fuzz
