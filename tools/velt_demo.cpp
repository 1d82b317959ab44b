// Brings a simulated chip up, reads its identity through the register
// accessors and prints what crossed the bus.
#include <cstdio>

#include <velt/csl.h>
#include <velt/sim.h>

// A zero status from the accessors means success, so either failing read ends the run with exit
// code 1 before anything is printed to stdout.
int main()
{
    velt::sim::Chip chip;
    QV_CSL_HANDLE *h = chip.handle();

    uint32_t id = 0;
    uint32_t year = 0, month = 0, day = 0, rev = 0;
    if (uint32_t s = QV_CSL_VELT_REGS_get_ChipId(h, &id)) {
        std::fprintf(stderr, "ChipId: status 0x%08X\n", static_cast<unsigned>(s));
        return 1;
    }
    // One read of ChipRev fills four outputs, already split into fields.
    if (uint32_t s = QV_CSL_VELT_REGS_get_ChipRev_flds(h, &year, &month, &day, &rev)) {
        std::fprintf(stderr, "ChipRev: status 0x%08X\n", static_cast<unsigned>(s));
        return 1;
    }
    std::printf("ChipId  0x%08X\n", static_cast<unsigned>(id));
    std::printf("ChipRev year 0x%02X month 0x%02X day 0x%02X rev %u\n", static_cast<unsigned>(year),
                static_cast<unsigned>(month), static_cast<unsigned>(day), static_cast<unsigned>(rev));
    // The string behind c_str() lives until this full expression ends, which covers the printf
    // call.
    std::printf("\nregister trace:\n%s", chip.trace().str().c_str());
    return 0;
}
