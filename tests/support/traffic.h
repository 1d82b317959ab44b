// Host calls of a simulated chip's trace as plain values, for tests that
// compare the traffic of a call with the list it should be.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include <velt/sim.h>

namespace velt::test {

// One host call: a register read or write (address, value read or written),
// a stream selection (0, stream), a shared-memory call (side, block size; 0
// for FreeShm) or a log line (0, 0).
struct Step {
    sim::Call call;
    std::uint32_t address = 0;
    std::uint32_t value = 0;
    bool operator==(const Step &) const = default;
};

inline Step read(std::uint32_t address, std::uint32_t value) { return {sim::Call::Read, address, value}; }
inline Step write(std::uint32_t address, std::uint32_t value) { return {sim::Call::Write, address, value}; }

inline std::ostream &operator<<(std::ostream &os, const Step &s)
{
    static const char *const kNames[] = {"R", "W", "SetSid", "MallocShm", "FreeShm", "Log"};
    return os << kNames[static_cast<int>(s.call)] << ' ' << std::hex << s.address << " = " << s.value << std::dec;
}

inline Step stepOf(const sim::Event &e)
{
    switch (e.call) {
    case sim::Call::Read:
    case sim::Call::Write: return {e.call, e.address, e.value};
    case sim::Call::SetSid: return {e.call, 0, e.value};
    case sim::Call::MallocShm: return {e.call, e.side, e.size};
    case sim::Call::FreeShm: return {e.call, e.side, 0};
    case sim::Call::Log: break;
    }
    return {e.call, 0, 0};
}

// Every host call of the trace, in order.
inline std::vector<Step> hostCalls(const sim::Chip &chip)
{
    std::vector<Step> out;
    for (const sim::Event &e : chip.trace().events()) out.push_back(stepOf(e));
    return out;
}

// Only the register reads and writes of the trace, in order.
inline std::vector<Step> registerAccesses(const sim::Chip &chip)
{
    std::vector<Step> out;
    for (const sim::Event &e : chip.trace().events())
        if (e.call == sim::Call::Read || e.call == sim::Call::Write) out.push_back(stepOf(e));
    return out;
}

}  // namespace velt::test
