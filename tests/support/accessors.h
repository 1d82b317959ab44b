// The register catalogue's accessors (regmap/accessors.h) under the names
// the tests and the fuzzer use.
#pragma once

#include "regmap/accessors.h"

namespace velt::test {

using regmap::Accessor;
using regmap::accessors;
using regmap::call;
using regmap::Kind;
using regmap::kMaxValues;

}  // namespace velt::test
