// A register read and write through the host calls of a simulated chip, each
// expected to succeed, for tests that probe the chip as the library reaches it.
#pragma once

#include <cstdint>

#include <gtest/gtest.h>

#include <velt/osal.h>
#include <velt/sim.h>

namespace velt::test {

inline std::uint32_t hostRead(sim::Chip &chip, std::uint32_t address)
{
    std::uint32_t v = 0xDEADBEEF;
    EXPECT_EQ(OSAL_ReadReg(chip.handle(), 1, address, &v), 0u) << std::hex << address;
    return v;
}

inline void hostWrite(sim::Chip &chip, std::uint32_t address, std::uint32_t value)
{
    EXPECT_EQ(OSAL_WriteReg(chip.handle(), 1, address, value), 0u) << std::hex << address;
}

}  // namespace velt::test
