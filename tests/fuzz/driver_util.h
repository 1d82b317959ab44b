// Checks shared by the driver tables: what an entry point promises about
// its outputs.
#pragma once

#include <cstddef>
#include <cstdint>

#include <velt/types.h>

#include "tests/fuzz/harness.h"

namespace velt::fuzz {

inline void expect(bool ok, const char *what)
{
    if (!ok) fail(what);
}

inline bool isBit(std::uint32_t v) { return v == 0 || v == 1; }

// An output of an entry point that refuses to do anything keeps what it held.
inline void expectUntouched(std::uint32_t status, const void *p, std::size_t size)
{
    if (status != QV_CSL_ERR_NOT_SUPPORTED || !p) return;
    const auto *bytes = static_cast<const std::uint8_t *>(p);
    for (std::size_t i = 0; i < size; ++i)
        expect(bytes[i] == Args::kUnwritten, "an unsupported entry point wrote its output");
}

// An out-pointer the call was given: with success it must have been there
// and hold a bit.
template <typename T>
void expectBits(std::uint32_t status, const T *p, std::size_t n = 1)
{
    if (status != QV_CSL_OK) return;
    expect(p != nullptr, "success with a null out-pointer");
    for (std::size_t i = 0; i < n; ++i) expect(isBit(p[i]), "a flag output other than 0 or 1");
}

}  // namespace velt::fuzz
