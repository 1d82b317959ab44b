// A C++17 application on the simulated chip, through the installed package.
#include <cstdio>
#include <velt/csl.h>
#include <velt/sim.h>

int main()
{
    velt::sim::Chip chip;
    uint32_t id = 0;
    if (QV_CSL_VELT_REGS_get_ChipId(chip.handle(), &id) != 0) return 1;
    std::printf("ChipId 0x%08x\n", static_cast<unsigned>(id));
    return 0;
}
