// Which host calls of a recorded session to fail, and with what status, for
// the tests that inject a fault at one host call of a whole session and
// compare the chip with the clean run.
#ifndef VELT_TESTS_FAULT_PLAN_H
#define VELT_TESTS_FAULT_PLAN_H

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include <velt/board.h>

namespace velt::faults {

// Statuses as hosts return them: the board platform's own, the simulated
// chip's, all bits, only the top bit or half, only the bottom bit or half.
// Every failing call must hand back the one it got, unchanged.
inline constexpr std::uint32_t kStatuses[] = {
    VELT_BOARD_ERR_SHM, VELT_BOARD_ERR_ADDRESS, VELT_BOARD_ERR_LOCK, 0xE0000042u, 0xFFFFFFFFu,
    0x80000000u,        0xFFFF0000u,            0x00000001u,         0x0000FFFFu,
};
inline constexpr std::size_t kStatusCount = sizeof kStatuses / sizeof kStatuses[0];

// The status for the n-th fault of a run of faults: each in turn.
inline std::uint32_t statusFor(std::uint64_t n) { return kStatuses[n % kStatusCount]; }

// One host call of the clean run: the library function of the session that
// made it (outermost), its kind, what it reached, and where in the call it came.
struct Site {
    std::string function;
    int kind = 0;
    std::uint32_t address = 0;    // register, or the side for block calls
    std::uint32_t stream = 0;     // selected when the call was made
    std::uint64_t nthOfKind = 0;  // 1 for the session's first call of its kind
    bool firstOfCall = false;     // the function's first host call of that invocation
    bool lastOfCall = false;      // its last one
};

// What the session is calling now and, while the clean run is recorded,
// every host call it made, each with the library function it came from.
struct Recorder {
    std::vector<Site> *sites = nullptr;
    const char *function = "";
    bool starting = false;

    void hostCall(int kind, std::uint32_t address, std::uint32_t stream, std::uint64_t nthOfKind)
    {
        if (!sites) return;
        sites->push_back(Site{function, kind, address, stream, nthOfKind, starting, false});
        starting = false;
    }
};

// Calls one library function of the session, so that its host calls are
// known as its own.
template <class... Params>
std::uint32_t lib(Recorder &r, const char *name, std::uint32_t (*fn)(Params...), std::type_identity_t<Params>... args)
{
    r.function = name;
    r.starting = true;
    const std::size_t before = r.sites ? r.sites->size() : 0;
    const std::uint32_t status = fn(args...);
    if (r.sites && r.sites->size() > before) r.sites->back().lastOfCall = true;
    r.function = "";
    return status;
}

// The calls to fail when not every one can be: every function at each host
// call it makes (kind, register or side, stream) at least once, and the first
// and last host call of every invocation. Indices into sites, in order.
inline std::vector<std::size_t> sampleOf(const std::vector<Site> &sites)
{
    std::set<std::tuple<std::string, int, std::uint32_t, std::uint32_t>> seen;
    std::vector<std::size_t> picked;
    for (std::size_t i = 0; i < sites.size(); ++i) {
        const Site &s = sites[i];
        const bool fresh = seen.emplace(s.function, s.kind, s.address, s.stream).second;
        if (fresh || s.firstOfCall || s.lastOfCall) picked.push_back(i);
    }
    return picked;
}

// The first host call of each function of the session, once per function:
// where every status is tried.
inline std::vector<std::size_t> firstCallOfEachFunction(const std::vector<Site> &sites)
{
    std::set<std::string> seen;
    std::vector<std::size_t> picked;
    for (std::size_t i = 0; i < sites.size(); ++i)
        if (sites[i].firstOfCall && seen.insert(sites[i].function).second) picked.push_back(i);
    return picked;
}

}  // namespace velt::faults

#endif
