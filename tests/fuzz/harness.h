// The fuzz harness: every exported entry point as a row of a table of
// drivers, run in arbitrary order with arbitrary arguments against the
// simulated chip, with faults injected into the host calls, and the rules
// every call must keep checked after each one.
//
// An input is a session: a three-byte header that sets the chip up, then
// steps, each a length byte and that many bytes:
//
//   header  fontLoad word (byte % 3), vpType, pre-existing blocks (below)
//   step    driver, handle, host event or fault (with its own bytes), the
//           driver's arguments
//
// A read past the end of a step gives 0, so a step with no argument bytes
// calls its entry point with zeros and null-free records. Numbers are put
// together from bytes, so an input means the same calls on every host; only
// a record is filled in memory order, byte by byte, so that its multi-byte
// fields differ between hosts of different byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include <velt/types.h>

namespace velt::fuzz {

class Input {
public:
    Input() = default;
    Input(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return pos_ >= size_; }
    std::uint8_t u8() { return pos_ < size_ ? data_[pos_++] : std::uint8_t{0}; }
    std::uint16_t u16()
    {
        const std::uint32_t lo = u8();
        const std::uint32_t hi = u8();
        return static_cast<std::uint16_t>(lo | hi << 8);
    }
    std::uint32_t u32()
    {
        const std::uint32_t lo = u16();
        const std::uint32_t hi = u16();
        return lo | hi << 16;
    }
    // The next n bytes as an input of their own (shorter at the end).
    Input take(std::size_t n)
    {
        const std::size_t k = n < size_ - pos_ ? n : size_ - pos_;
        Input part(data_ + pos_, k);
        pos_ += k;
        return part;
    }
    void bytes(void *to, std::size_t n)
    {
        auto *p = static_cast<std::uint8_t *>(to);
        for (std::size_t i = 0; i < n; ++i) p[i] = u8();
    }

private:
    const std::uint8_t *data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t pos_ = 0;
};

// The arguments of one call, drawn from its step. Numbers with a documented
// range come mostly from inside it, often just past its end, sometimes from
// anywhere; records and out-pointers are sometimes null.
class Args {
public:
    explicit Args(Input in, QV_CSL_HANDLE *handle) : h(handle), in_(in) {}

    QV_CSL_HANDLE *const h;  // the handle the call gets (may be null)

    std::uint8_t u8() { return in_.u8(); }
    std::uint16_t u16() { return in_.u16(); }
    std::uint32_t u32() { return in_.u32(); }

    // 0 to last mostly, last + 1 often, 0xFF or anything sometimes.
    std::uint32_t upTo(std::uint32_t last)
    {
        const std::uint8_t v = u8();
        if (v < 208) return v % (last + 1);
        if (v < 240) return last + 1;
        if (v < 248) return 0xFFu;
        return u32();
    }
    std::uint32_t stream() { return upTo(31); }
    std::uint32_t port() { return upTo(7); }
    std::uint32_t layer() { return upTo(3); }
    std::uint32_t line() { return upTo(3); }  // OSD text line
    std::uint8_t pin() { return static_cast<std::uint8_t>(upTo(6)); }
    // A selector or record type of a dispatcher: upTo(last selector).
    std::uint32_t selector(std::uint32_t last) { return upTo(last); }
    // 0 or 1 mostly; any byte sometimes (only bit 0 or non-zero may count).
    std::uint8_t flag()
    {
        const std::uint8_t v = u8();
        return v < 240 ? static_cast<std::uint8_t>(v & 1u) : v;
    }
    // A register address: one of the map's mostly, else a direct-route or any address.
    std::uint32_t address();

    // A caller's record filled from the step, or null (1 in 8). Only for
    // records without pointers: a pointer field is the driver's to set.
    template <typename T>
    T *record()
    {
        if (u8() % 8 == 7) return nullptr;
        T *p = keep(new T[1]);
        in_.bytes(p, sizeof(T));
        return p;
    }
    // An out-array of n elements, each byte 0xA5 so that a driver can tell
    // what the call wrote, or null (1 in 8). Heap blocks of exactly that
    // size, so that the sanitizer reports a write past the end.
    template <typename T>
    T *out(std::size_t n = 1)
    {
        if (u8() % 8 == 7) return nullptr;
        T *p = keep(new T[n]);
        std::memset(static_cast<void *>(p), kUnwritten, n * sizeof(T));
        return p;
    }
    // A string of up to max characters from the step, NUL-terminated, or null (1 in 8).
    const char *text(std::size_t max);

    static constexpr std::uint8_t kUnwritten = 0xA5;

private:
    template <typename T>
    T *keep(T *p)
    {
        owned_.emplace_back(p, [](void *q) { delete[] static_cast<T *>(q); });
        return p;
    }

    Input in_;
    std::vector<std::shared_ptr<void>> owned_;
};

// What a row's entry point does beyond the rules common to all.
enum Trait : unsigned {
    kPlain = 0,
    kRawAccess = 1u << 0,              // register accessors and the HAL: any address the caller names, the
                                       // stream-select registers included; a null handle reaches the host
    kNotAStatus = 1u << 1,             // returns a number that is always 0 and touches nothing
    kNotSupported = 1u << 2,           // always QV_CSL_ERR_NOT_SUPPORTED, touching nothing
    kMayLog = 1u << 3,                 // writes a line to the host's log
    kFieldModeOnRefusedSize = 1u << 4, // a refused frame size still records the stream's field mode
    kEarlierGroupsOnRefusal = 1u << 5, // an ALL record refused in a later group keeps the earlier groups' work
    kLayersOnRefusal = 1u << 6,        // a port record refused after its layers keeps the layers (registers
                                       // and the stream table's port and layer bytes)
};

struct Driver {
    const char *name;  // the entry point; a name ending in '*' stands for every export with that prefix
    std::uint32_t (*run)(Args &);
    unsigned traits;
};

// The table, in the order the step's driver byte indexes it.
std::span<const Driver> drivers();

// Each group's rows (tests/fuzz/drivers_<group>.cpp), in the table after the base rows.
std::span<const Driver> encoderDrivers();
std::span<const Driver> videoPortDrivers();
std::span<const Driver> rateControlDrivers();
std::span<const Driver> decoderDrivers();
std::span<const Driver> osdDrivers();
std::span<const Driver> presetDrivers();

// Reports a broken rule with what led to it and aborts.
[[noreturn]] void fail(const char *what);

// Runs one input; aborts on a broken rule.
void runSession(const std::uint8_t *data, std::size_t size);

// What the calls of this process came to, for the replay's summary.
struct Stats {
    std::size_t calls = 0;
    std::size_t succeeded = 0;   // status 0
    std::size_t refused = 0;     // by the entry point's own argument checks
    std::size_t hostFailed = 0;  // ended by a failed host call
    std::size_t other = 0;       // any other status of the library
};
const Stats &stats();

// Builds the inputs of the committed seed corpus.
struct Seed {
    const char *name;
    std::vector<std::uint8_t> bytes;
};
std::vector<Seed> seeds();

}  // namespace velt::fuzz
