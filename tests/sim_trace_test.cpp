// The trace of the simulated chip: symbolic text, counting, log lines, and
// several chips in one process.
#include <gtest/gtest.h>

#include <velt/osal.h>
#include <velt/regs.h>
#include <velt/sim.h>

namespace {

using velt::sim::Call;
using velt::sim::Chip;

TEST(SimTrace, ShowsRegistersFieldsAndStreams)
{
    Chip chip;
    QV_CSL_HANDLE *h = chip.handle();
    ASSERT_EQ(OSAL_SetSid(h, 3), 0u);
    // The field setter reads the register and writes it back with the field replaced, hence the R
    // line before the W line in the expected text.
    ASSERT_EQ(QV_CSL_VELT_REGS_set_CodingCfg1_sliceMbs_fld(h, 0x1FFF), 0u);
    // Supplies the value of the next read. The trace shows both names of the shared number, but
    // decodes the fields of Port4Cfg0.
    chip.script(0x1400, {0x03110058});
    std::uint32_t v = 0;
    ASSERT_EQ(OSAL_ReadReg(h, 1, 0x1400, &v), 0u);
    // A refused call is traced as well, with ? for the missing name and the status at the end.
    EXPECT_EQ(OSAL_WriteReg(h, 1, 0x0070, 5), velt::sim::kNoRegister);
    std::uint32_t existed = 0;
    ASSERT_EQ(OSAL_MallocShm(h, 0, 448, &h->encState, &existed), 0u);
    ASSERT_EQ(OSAL_FreeShm(h, 0, h->encState), 0u);

    EXPECT_EQ(chip.trace().str(),
              "S stream 3\n"
              "R 0x13018 CodingCfg1 -> 0x00000000 {constrIntra=0 patTable=0 sliceMbs=0 fixedSliceEnable=0 "
              "bytesPerSlice=0} [stream 3]\n"
              "W 0x13018 CodingCfg1 = 0x1FFF0000 {constrIntra=0 patTable=0 sliceMbs=0x1fff fixedSliceEnable=0 "
              "bytesPerSlice=0} [stream 3]\n"
              "R 0x1400 Port4Cfg0|VlcInfoFifo -> 0x03110058 {horBackPorch=0x311 horFrontPorch=0x58}\n"
              "W 0x0070 ? = 0x00000005 failed 0xE0000002\n"
              "M side 0 size 448 -> existed 0\n"
              "F side 0\n");
    EXPECT_EQ(chip.trace().reads(), 2u);
    // The refused write counts as a write, so there are two, although only one reached a register.
    EXPECT_EQ(chip.trace().writes(), 2u);
    EXPECT_EQ(chip.trace().count(Call::SetSid), 1u);
    EXPECT_EQ(chip.trace().writesTo(0x13018), 1u);
    // Event 0 is the selection and event 1 the read of CodingCfg1, so event 2 is its write.
    EXPECT_EQ(chip.trace().events()[2].stream, 3u);

    // Emptied before recording stops, so a size of 0 below shows that the read was not recorded.
    // The read itself still works.
    chip.trace().clear();
    chip.trace().enable(false);
    ASSERT_EQ(OSAL_ReadReg(h, 1, 0x13018, &v), 0u);
    EXPECT_EQ(v, 0x1FFF0000u);
    EXPECT_EQ(chip.trace().size(), 0u);
}

TEST(SimTrace, ChipsInOneProcessAreSeparateButAllSeeLogLines)
{
    Chip a({.chipId = 0xA});
    Chip b({.chipId = 0xB});
    std::uint32_t id = 0;
    ASSERT_EQ(QV_CSL_VELT_REGS_get_ChipId(b.handle(), &id), 0u);
    EXPECT_EQ(id, 0xBu);
    ASSERT_EQ(OSAL_SetSid(a.handle(), 4), 0u);
    ASSERT_EQ(OSAL_WriteReg(a.handle(), 1, 0x13018, 1), 0u);
    // The same register and stream in the other chip stay 0, so neither banks nor selections are
    // shared.
    EXPECT_EQ(b.peek(0x13018, 4), 0u);
    EXPECT_EQ(b.selectedStream(), 0u);

    // A log line carries no handle, so it goes to every live chip. The return value is the length
    // of the formatted text, 20 with its newline.
    EXPECT_EQ(print_to_file("CSL: port %u of %s\n", 3u, "chip"), 20);
    for (Chip *chip : {&a, &b}) {
        const velt::sim::Event &e = chip->trace().events().back();
        EXPECT_EQ(e.call, Call::Log);
        EXPECT_EQ(e.text, "CSL: port 3 of chip\n");
        // The event keeps the newline of the text; format drops it.
        EXPECT_EQ(velt::sim::Trace::format(e), "L CSL: port 3 of chip");
    }
    EXPECT_EQ(b.trace().size(), 2u);  // its own read and the log line

    // Long enough to show that neither the returned length nor the traced text is cut short.
    const std::string longLine(1000, 'x');
    EXPECT_EQ(print_to_file("%s", longLine.c_str()), 1000);
    EXPECT_EQ(a.trace().events().back().text, longLine);
}

TEST(SimTrace, TheCInterfaceDrivesAChip)
{
    velt_sim_chip *chip = velt_sim_create();
    ASSERT_NE(chip, nullptr);
    QV_CSL_HANDLE *h = velt_sim_handle(chip);
    ASSERT_EQ(OSAL_WriteReg(h, 1, 0x0008, 0x42), 0u);
    EXPECT_EQ(velt_sim_peek(chip, 0x0008, 0xFFFFFFFF), 0x42u);
    EXPECT_EQ(velt_sim_poke(chip, 0x13018, 9, 31), 0u);
    // Stream 31 is the last one. Where the class throws for bad arguments, the C functions return
    // the same statuses as the host calls.
    EXPECT_EQ(velt_sim_poke(chip, 0x13018, 9, 32), velt::sim::kBadStream);
    EXPECT_EQ(velt_sim_poke(chip, 0x0070, 9, 0), velt::sim::kNoRegister);
    EXPECT_EQ(velt_sim_peek(chip, 0x13018, 31), 9u);
    velt_sim_destroy(chip);
}

}  // namespace
