// The simulated chips kept between runs: each is the POSIX shared-memory
// object /veltsim.NAME that the simulated chip keeps its state in.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace veltctl {

struct KeptChipInfo {
    std::string name;
    std::string owner;      // user name, or the uid when it has none
    std::uint64_t bytes = 0;
    std::time_t stored = 0;  // when it was last stored
};

bool keptChipExists(const std::string &name);

// Every kept chip of the machine by name (objects whose name is no chip name are left out).
std::vector<KeptChipInfo> keptChips();

// "the kept chips: a, b" or "there are no kept chips", for a message.
std::string keptChipList();

}  // namespace veltctl
