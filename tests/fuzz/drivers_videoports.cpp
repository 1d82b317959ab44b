// Driver rows of the video ports and layers entry points.
#include <span>

#include <velt/videoports.h>

#include "tests/fuzz/driver_util.h"
#include "tests/fuzz/harness.h"

namespace velt::fuzz {

std::span<const Driver> videoPortDrivers() { return {}; }

}  // namespace velt::fuzz
