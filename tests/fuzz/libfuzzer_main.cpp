// The libFuzzer entry: one input is one session against a fresh simulated chip.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    velt::fuzz::runSession(data, size);
    return 0;
}
