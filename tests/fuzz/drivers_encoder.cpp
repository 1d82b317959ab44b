// Driver rows of the encoder stream control entry points.
#include <span>

#include <velt/encoder.h>

#include "tests/fuzz/driver_util.h"
#include "tests/fuzz/harness.h"

namespace velt::fuzz {

std::span<const Driver> encoderDrivers() { return {}; }

}  // namespace velt::fuzz
