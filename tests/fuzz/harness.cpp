// The session runner and the rules checked after every call.
#include "tests/fuzz/harness.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <velt/sim.h>

#include "regmap/description.h"

namespace velt::fuzz {
namespace {

using sim::Call;
using sim::Chip;

// Bounds the work one input can cause; bytes left after 64 steps are ignored.
constexpr std::size_t kMaxSteps = 64;
constexpr std::uint32_t kSides = 2;
// The per-side arrays are indexed encoder first, decoder second.
constexpr std::uint32_t kBlockSize[kSides] = {sim::kEncoderBlockSize, sim::kDecoderBlockSize};
constexpr std::uint32_t kForeignMagic[kSides] = {2, 1};  // the other side's mark

// Every status the library itself returns.
constexpr std::uint32_t kLibraryStatuses[] = {
    QV_CSL_OK, QV_CSL_ERR_NULL_POINTER, QV_CSL_ERR_NOT_OPEN, QV_CSL_ERR_NOT_SUPPORTED,
    QV_CSL_ERR_GPIO_PIN, QV_CSL_ENC_ERR_SIZE, QV_CSL_ENC_ERR_RANGE, QV_CSL_ENC_ERR_STREAM,
    QV_CSL_ENC_ERR_MOTION_BUSY, QV_CSL_DEC_ERR_SIZE, QV_CSL_DEC_ERR_STREAM, QV_CSL_DEC_ERR_DPB_BUSY,
    QV_CSL_ENC_VP_ERR_PORT, QV_CSL_ENC_VP_ERR_LAYER, QV_CSL_ENC_VP_ERR_RANGE, QV_CSL_VP_ERR_PORT_TYPE,
    QV_CSL_DEC_VP_ERR_PORT, QV_CSL_DEC_VP_ERR_LAYER, QV_CSL_DEC_VP_ERR_RANGE,
    QV_CSL_OSD_STRING_SHORTENED, QV_CSL_OSD_ERR_POSITION, QV_CSL_OSD_ERR_STREAM,
    QV_CSL_OSD_ERR_LINE_ATTR,
};

// The statuses of the argument checks, which come before any register access:
// context, null record, stream, port, layer, size and range (the GPIO pin and
// an unsupported operation or selector included).
constexpr std::uint32_t kRefusals[] = {
    QV_CSL_ERR_NULL_POINTER, QV_CSL_ERR_NOT_OPEN, QV_CSL_ERR_NOT_SUPPORTED, QV_CSL_ERR_GPIO_PIN,
    QV_CSL_ENC_ERR_SIZE, QV_CSL_ENC_ERR_RANGE, QV_CSL_ENC_ERR_STREAM,
    QV_CSL_DEC_ERR_SIZE, QV_CSL_DEC_ERR_STREAM,
    QV_CSL_ENC_VP_ERR_PORT, QV_CSL_ENC_VP_ERR_LAYER, QV_CSL_ENC_VP_ERR_RANGE,
    QV_CSL_DEC_VP_ERR_PORT, QV_CSL_DEC_VP_ERR_LAYER, QV_CSL_DEC_VP_ERR_RANGE,
    QV_CSL_OSD_ERR_POSITION, QV_CSL_OSD_ERR_STREAM, QV_CSL_OSD_ERR_LINE_ATTR,
};

template <std::size_t N>
bool among(const std::uint32_t (&list)[N], std::uint32_t v)
{
    return std::find(std::begin(list), std::end(list), v) != std::end(list);
}

// Bytes of the blocks that no function writes: the gaps after osdEnabled and
// after the encoder's OSD arrays, and the decoder stream entries' byte 1.
std::vector<std::size_t> gapBytes(std::uint32_t side)
{
    std::vector<std::size_t> gaps{17, 18, 19};
    if (side == sim::kEncoderSide) {
        gaps.insert(gaps.end(), {189, 190, 191});
    } else {
        // Stream 0 gives byte 157, stream 1 gives 165 and stream 31 gives 405.
        for (std::size_t s = 0; s < 32; ++s) gaps.push_back(156 + 8 * s + 1);
    }
    return gaps;
}

// The encoder stream-table bytes a refusal may still change, per trait.
bool changeAllowed(unsigned traits, std::uint32_t side, std::size_t offset)
{
    // Entries are 8 bytes long and start at 192, so offset 203 is member (203 - 192) % 8 = 3 of
    // stream 1, its layer byte. For a decoder block no change is allowed.
    if (side != sim::kEncoderSide || offset < 192) return false;
    const std::size_t member = (offset - 192) % 8;  // frameRate, fieldMode, port, layer, 2 x u16
    if ((traits & kLayersOnRefusal) && (member == 2 || member == 3)) return true;
    if (traits & kEarlierGroupsOnRefusal) return member == 0 || member == 1;
    if (traits & kFieldModeOnRefusedSize) return member == 1;
    return false;
}

const char *callName(Call c)
{
    switch (c) {
    case Call::Read: return "read";
    case Call::Write: return "write";
    case Call::SetSid: return "SetSid";
    case Call::MallocShm: return "MallocShm";
    case Call::FreeShm: return "FreeShm";
    case Call::Log: return "log";
    }
    return "?";
}

// What the report of a broken rule tells about the call that broke it.
std::string g_context;
// Running totals for the process: sessions add to them and nothing here resets them.
Stats g_stats;

const std::vector<const regmap::RegisterInfo *> &mapRegisters()
{
    // Built on first use and then kept. Inputs choose a register by its index in this list, so the
    // order of the map decides which register a stored input touches.
    static const std::vector<const regmap::RegisterInfo *> all = [] {
        std::vector<const regmap::RegisterInfo *> v;
        for (const regmap::RegisterInfo &r : regmap::registers()) v.push_back(&r);
        return v;
    }();
    return all;
}

std::uint32_t addressOf(const char *name)
{
    const regmap::RegisterInfo *r = regmap::findByName(name);
    if (!r) fail("the register map lacks a stream-select register");
    return r->address;
}

sim::ChipConfig configFrom(Input &in)
{
    sim::ChipConfig config;
    // The first two header bytes; separate statements fix the order in which they are drawn.
    config.fontLoad = in.u8() % 3u;
    config.vpType = in.u8();
    return config;
}

class Session {
public:
    // chip_ is built in the initialiser list and takes the first two header bytes there, so the
    // body reads the third.
    explicit Session(Input &in)
        : in_(in), chip_(configFrom(in)), encSelect_(addressOf("EncStreamIdSelect")),
          decSelect_(addressOf("DecStreamIdSelect"))
    {
        chip_.attach(second_);
        second_.fontLoad = chip_.handle()->fontLoad;
        // A block may be there before the first open: another process had it,
        // or left it unmarked or marked by the other side.
        const std::uint8_t blocks = in.u8();
        for (std::uint32_t side = 0; side < kSides; ++side) {
            // Two bits per side: block present, then marked by the other side. For 0x07 the
            // encoder block exists with magic 2 and the decoder block with magic 0. Bit 4 is used
            // after the loop.
            if (!(blocks >> (2 * side) & 1u)) continue;
            auto *b = static_cast<std::uint8_t *>(chip_.createBlock(side));
            const std::uint32_t magic = (blocks >> (2 * side + 1) & 1u) ? kForeignMagic[side] : 0;
            std::memcpy(b, &magic, sizeof magic);  // host byte order, as the library reads it
            // Marking the gaps lets check() notice a later write to them. Blocks that first appear
            // during the session are not marked, and gapsMarked_ keeps them out of that test.
            for (std::size_t g : gapBytes(side)) b[g] = Args::kUnwritten;
            gapsMarked_[side] = true;
        }
        // Lets the two handles on one chip disagree about fontLoad.
        if (blocks & 0x10u) second_.fontLoad = 1;
    }

    void run()
    {
        // Each turn uses up at least the length byte, so the loop ends. A length of 0 is still a
        // step: it reads zeros, which select the first driver, the chip's handle and no host
        // event.
        for (std::size_t n = 0; n < kMaxSteps && !in_.empty(); ++n) {
            const std::size_t length = in_.u8();
            step(n, in_.take(length));
        }
    }

private:
    // An empty vector stands for a block that does not exist. The bytes are copies, so they can
    // still be compared after the call has changed the live block.
    struct Snapshot {
        std::array<std::vector<std::uint8_t>, kSides> blocks;
        std::array<void *, 6> slots;
    };

    Snapshot snapshot()
    {
        Snapshot s;
        for (std::uint32_t side = 0; side < kSides; ++side) {
            if (const auto *b = static_cast<const std::uint8_t *>(chip_.block(side)))
                s.blocks[side].assign(b, b + kBlockSize[side]);
        }
        s.slots = {chip_.handle()->encState, chip_.handle()->decState, second_.encState,
                   second_.decState, orphan_.encState, orphan_.decState};
        return s;
    }

    QV_CSL_HANDLE *pickHandle(std::uint8_t v, const char *&kind)
    {
        if (v < 200) return kind = "chip", chip_.handle();
        if (v < 230) return kind = "second", &second_;
        if (v < 245) return kind = "null", nullptr;
        return kind = "orphan", &orphan_;
    }

    // A change of the chip made by the host, or a fault armed for this call.
    std::string hostEvent(Input &in)
    {
        // Values 0 to 7 fall to the default, so half of the byte values leave the host alone.
        const std::uint8_t e = in.u8() % 16;
        const auto nth = [&in]() -> std::uint64_t {
            const std::uint8_t v = in.u8();
            // Bytes below 128 aim at calls 1 to 32 (40 gives 1 + 8 = 9); the rest can reach call
            // 6000, deep inside a long register sequence.
            return v < 128 ? 1u + v % 32u : 1u + in.u16() % 6000u;
        };
        const auto status = [&in]() -> std::uint32_t {
            if (in.u8() < 192) return sim::kInjected;
            const std::uint32_t s = in.u32();
            // A fault must carry a non-zero status, because check() recognises a failed host call
            // by that.
            return s ? s : sim::kInjected;
        };
        const auto &regs = mapRegisters();
        switch (e) {
        case 8: {
            const regmap::RegisterInfo &r = *regs[in.u16() % regs.size()];
            const std::uint32_t v = in.u32();
            chip_.poke(r.address, v);
            return std::string("poke ") + r.name;
        }
        case 9: chip_.raiseInterrupt(in.u32()); return "interrupt";
        // n is drawn in its own statement so that its bytes come before those of the status;
        // inside one call the order would be unspecified.
        case 10: { const auto n = nth(); chip_.failNth(Call::Read, n, status()); return "fail read #" + std::to_string(n); }
        case 11: { const auto n = nth(); chip_.failNth(Call::Write, n, status()); return "fail write #" + std::to_string(n); }
        case 12: { const auto n = nth(); chip_.failNth(Call::SetSid, n, status()); return "fail SetSid #" + std::to_string(n); }
        case 13: {
            const Call c = in.u8() & 1u ? Call::FreeShm : Call::MallocShm;
            chip_.failNth(c, 1, status());
            return std::string("fail ") + callName(c);
        }
        case 14: {
            const regmap::RegisterInfo &r = *regs[in.u16() % regs.size()];
            const std::uint8_t which = in.u8() % 3;
            const std::optional<Call> only =
                which == 0 ? std::optional<Call>{} : which == 1 ? Call::Read : Call::Write;
            chip_.failAddress(r.address, status(), only);
            return std::string("fail at ") + r.name;
        }
        case 15: {
            static constexpr Call kinds[] = {Call::Read, Call::Write, Call::SetSid, Call::MallocShm, Call::FreeShm};
            const Call c = kinds[in.u8() % 5];
            chip_.failEvery(c, status());
            return std::string("fail every ") + callName(c);
        }
        default: return "none";
        }
    }

    void step(std::size_t n, Input in)
    {
        const auto table = drivers();
        const Driver &d = table[in.u8() % table.size()];
        const char *handleKind = "";
        QV_CSL_HANDLE *h = pickHandle(in.u8(), handleKind);
        // The event happens before the snapshot, so its effects are not blamed on the call. It
        // also advances the input, and the driver's arguments start where its bytes end.
        const std::string event = hostEvent(in);

        // Set before the call, so a rule broken inside the driver is still reported with its step,
        // entry point and host event.
        g_context = "step " + std::to_string(n) + ": " + d.name + " (handle " + handleKind + ", host " + event + ")";
        const Snapshot before = snapshot();
        // check() takes the whole trace as the work of one call, so earlier events must go.
        chip_.trace().clear();

        Args args(in, h);
        const std::uint32_t status = d.run(args);

        char text[32];
        std::snprintf(text, sizeof text, " returned 0x%08X", static_cast<unsigned>(status));
        g_context += text;
        check(d, h, status, before);
        // A fault that this call did not reach must not hit a later step.
        chip_.clearFaults();
    }

    // Works in stages: the trace against the driver's traits, the status against the trace, then
    // the blocks and slots against the earlier snapshot.
    void check(const Driver &d, QV_CSL_HANDLE *h, std::uint32_t status, const Snapshot &before)
    {
        const std::vector<sim::Event> &events = chip_.trace().events();
        const bool raw = d.traits & kRawAccess;
        std::size_t hostCalls = 0, writes = 0;
        std::optional<std::size_t> failed;
        for (std::size_t i = 0; i < events.size(); ++i) {
            const sim::Event &e = events[i];
            if (e.call == Call::Log) {
                if (!(d.traits & kMayLog)) fail("a log line from an entry point that does not log");
                continue;
            }
            ++hostCalls;
            if (e.call == Call::Write) ++writes;
            if (e.call == Call::Write && !raw && (e.address == encSelect_ || e.address == decSelect_))
                fail("a stream-select register written: stream selection is the host's SetSid alone");
            if (e.status != 0 && !failed) failed = i;
        }

        if (d.traits & (kNotAStatus | kNotSupported)) {
            if (hostCalls) fail("a host call from an entry point that touches nothing");
            if (status != ((d.traits & kNotSupported) ? std::uint32_t{QV_CSL_ERR_NOT_SUPPORTED} : 0u))
                fail("an entry point that always gives one result gave another");
        }
        // A handle bound to no chip never reaches the chip, so its calls leave
        // no trace: the host's refusal shows only in the status.
        const bool unbound = !h || h == &orphan_;
        // Raw accessors may pass a null handle on to the host; other entry points must refuse it
        // themselves.
        if (!h && !raw && (hostCalls || status == sim::kNoChip)) fail("a host call with a null handle");

        if (failed) {
            const sim::Event &e = events[*failed];
            // The failed event must be the last in the trace, so even a log line after it breaks
            // the rule.
            if (*failed + 1 != events.size()) fail("host calls after a failed one");
            if (status != e.status) fail("the status of the failed host call not returned unchanged");
            // Without an injected fault, the simulated chip itself objected to the call. Raw
            // accessors are exempt because the input names their address. The event is printed
            // first, since fail() adds just its message and the context.
            if (!e.injected && !raw) {
                std::fprintf(stderr, "host refused: %s\n", sim::Trace::format(e).c_str());
                fail("the host refused a call the library made (no such register, stream, side, size or block)");
            }
        } else if (!among(kLibraryStatuses, status) && !(unbound && status == sim::kNoChip)) {
            // kNoChip is accepted here only when the handle is null or bound to no chip.
            fail("a status that no host call returned and the library does not define");
        }

        const Snapshot after = snapshot();
        for (std::uint32_t side = 0; side < kSides; ++side) {
            if (!gapsMarked_[side]) continue;
            for (std::size_t g : gapBytes(side))
                if (after.blocks[side][g] != Args::kUnwritten) fail("a gap byte of a shared state block written");
        }

        ++g_stats.calls;
        // Each call lands in one counter. A failed host call is tested first, because an injected
        // status can be any non-zero number, one of the library's own included.
        if (failed || (unbound && status == sim::kNoChip)) ++g_stats.hostFailed;
        else if (status == QV_CSL_OK) ++g_stats.succeeded;
        else if (among(kRefusals, status)) ++g_stats.refused;
        else ++g_stats.other;

        // The same overlap matters here: an injected fault may carry a refusal's number after
        // registers were already written, and that is no refusal.
        if (failed || !among(kRefusals, status)) return;
        // Refused by its own argument checks: nothing may have changed.
        if (writes && !(d.traits & (kEarlierGroupsOnRefusal | kLayersOnRefusal))) fail("a refused call wrote a register");
        if (after.slots != before.slots) fail("a refused call changed a handle's block slot");
        for (std::uint32_t side = 0; side < kSides; ++side) {
            const auto &b = before.blocks[side];
            const auto &a = after.blocks[side];
            // The sizes must match before the loop, which uses one index for both copies.
            if (a.size() != b.size()) fail("a refused call created a shared state block");
            for (std::size_t i = 0; i < a.size(); ++i)
                if (a[i] != b[i] && !changeAllowed(d.traits, side, i))
                    fail("a refused call changed a shared state block");
        }
    }

    Input &in_;
    Chip chip_;
    QV_CSL_HANDLE second_{};  // another process's handle on the same chip
    QV_CSL_HANDLE orphan_{};  // a handle bound to no chip: every host call refuses it
    std::uint32_t encSelect_;
    std::uint32_t decSelect_;
    std::array<bool, kSides> gapsMarked_{};
};

}  // namespace

void fail(const char *what)
{
    // The context includes the returned status only once the call has come back. Aborting, rather
    // than exiting, lets a fuzzer record the input as a crash.
    std::fprintf(stderr, "fuzz rule broken: %s\n  at %s\n", what, g_context.c_str());
    std::fflush(stderr);
    std::abort();
}

std::uint32_t Args::address()
{
    const std::uint8_t v = u8();
    if (v < 200) {
        const auto &regs = mapRegisters();
        return regs[u16() % regs.size()]->address;
    }
    // Sets bits 31 and 29 and leaves the rest to the input, so 0x1234 becomes 0xA0001234.
    if (v < 224) return 0xA0000000u | u32();  // the direct route
    return u32();
}

const char *Args::text(std::size_t max)
{
    if (u8() % 8 == 7) return nullptr;
    // The length runs from 0 to max, so an empty string can come up. The drawn bytes may include
    // NUL, which ends the string before n. The block is exactly n + 1 bytes, so a read beyond the
    // final NUL leaves the allocation.
    const std::size_t n = u8() % (max + 1);
    char *p = keep(new char[n + 1]);
    for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<char>(u8());
    p[n] = '\0';
    return p;
}

const Stats &stats() { return g_stats; }

void runSession(const std::uint8_t *data, std::size_t size)
{
    // The chip, its handles and its blocks are new for each input, so a session does not depend on
    // the one before; g_stats alone keeps counting across them.
    Input in(data, size);
    Session session(in);
    session.run();
}

}  // namespace velt::fuzz
