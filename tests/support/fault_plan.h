// Which host calls of a recorded session to fail, and with what status, for
// the tests that inject a fault at one host call of a whole session and
// compare the chip with the clean run.
#ifndef VELT_TESTS_FAULT_PLAN_H
#define VELT_TESTS_FAULT_PLAN_H

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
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
// made it (outermost), its kind, and where in the call it came.
struct Site {
    std::string function;
    int kind = 0;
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

    void hostCall(int kind, std::uint64_t nthOfKind)
    {
        if (!sites) return;
        sites->push_back(Site{function, kind, nthOfKind, starting, false});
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

// The first and the last host call of the first invocation of each function
// of the session: where every status is tried.
inline std::vector<std::size_t> endsOfEachFunction(const std::vector<Site> &sites)
{
    std::set<std::string> seen;
    std::vector<std::size_t> picked;
    bool taking = false;
    for (std::size_t i = 0; i < sites.size(); ++i) {
        if (sites[i].firstOfCall) taking = seen.insert(sites[i].function).second;
        if (taking && (sites[i].firstOfCall || sites[i].lastOfCall)) picked.push_back(i);
    }
    return picked;
}

}  // namespace velt::faults

#endif
