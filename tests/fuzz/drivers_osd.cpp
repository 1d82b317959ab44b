// Driver rows of the OSD text engine entry points.
#include <span>

#include <velt/osd.h>

#include "tests/fuzz/driver_util.h"
#include "tests/fuzz/harness.h"

namespace velt::fuzz {

std::span<const Driver> osdDrivers() { return {}; }

}  // namespace velt::fuzz
