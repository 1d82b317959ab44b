// The simulated chip's OSD: where its command words arrive.
#pragma once

#include <cstdint>

namespace velt::sim::detail {

// The address of osdData, whose writes the chip's OSD takes as commands.
std::uint32_t osdDataAddress();

}  // namespace velt::sim::detail
