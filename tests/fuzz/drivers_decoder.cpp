// Driver rows of the decoder control and reports entry points.
#include <span>

#include <velt/decoder.h>

#include "tests/fuzz/driver_util.h"
#include "tests/fuzz/harness.h"

namespace velt::fuzz {

std::span<const Driver> decoderDrivers() { return {}; }

}  // namespace velt::fuzz
