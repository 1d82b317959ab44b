// Driver rows of the whole-chip configuration entry points.
#include <span>

#include <velt/presets.h>

#include "tests/fuzz/driver_util.h"
#include "tests/fuzz/harness.h"

namespace velt::fuzz {

std::span<const Driver> presetDrivers() { return {}; }

}  // namespace velt::fuzz
