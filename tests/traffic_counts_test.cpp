// The host calls of every benchmarked operation (bench/operations.h), pinned
// to the numbers that its register sequence implies: the library makes no
// access beyond them, and caches nothing that would save one.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <velt/sim.h>

#include "bench/operations.h"

namespace {

using velt::bench::kOperations;
using velt::bench::Operation;
using velt::sim::Call;
using velt::sim::Chip;

struct Counts {
    const char *operation;
    std::size_t reads;
    std::size_t writes;
    std::size_t setSid;
    std::size_t shm;  // MallocShm and FreeShm
};

// Cold encoder bring-up with the font-load word 1, on a chip no process has
// opened: MallocShm; ResetControl and the 14 DRAM/PLL writes; ChipRev and
// ChipId; the six lookup tables, 52 + 54 + 54 + 54 + 256 + 256 = 726 writes;
// 4096 font words; per stream 0 to 31 SetSid, IntraRefreshCtrl, FrameCropCtrl,
// MotionDetectCfg, FilterCfg, the sliceMbs read-modify-write and the 19
// zeroed registers from RateCtrlCfg4 to Blk1End; VlcEndian and FrameDropCfg.
constexpr std::size_t kTables = 52 + 54 + 54 + 54 + 256 + 256;
constexpr std::size_t kPerStreamWrites = 4 + 1 + 19;
constexpr std::size_t kStreams = 32;

constexpr Counts kPinned[] = {
    // operation                                                          reads  writes  SetSid  shm
    {"bare host call (OSAL_ReadReg)",                                         1,      0,      0,   0},
    {"bare host call (OSAL_WriteReg)",                                        0,      1,      0,   0},
    {"whole getter (get_ChipRev)",                                            1,      0,      0,   0},
    {"whole setter (set_CodingCfg1)",                                         0,      1,      0,   0},
    {"_flds setter (set_CodingCfg1_flds)",                                    0,      1,      0,   0},
    {"field setter (set_CodingCfg1_sliceMbs_fld)",                            1,      1,      0,   0},
    {"cold encoder bring-up with the font (ENC_init 1, 1, 0)",
     2 + kStreams, 1 + 14 + kTables + 4096 + kStreams * kPerStreamWrites + 2, kStreams, 1},
    {"decoder open (DEC_init 0, 0)",                                          2,      1,      0,   1},
    {"encoder open, block there (ENC_init 0, 1, 0)",                          0,      2,      0,   1},
    {"forced encoder open, no reset, no font (ENC_forcedInit 0, 1, 0)",
     2 + kStreams, kTables + kStreams * kPerStreamWrites + 2, kStreams, 1},
    {"DRAM and PLL set-up (setupDRC)",                                        0,     14,      0,   0},
    {"font load (OSD_loadFont)",                                              0,   4096,      0,   0},
    {"pattern table (writePatternTable)",                                     0,    256,      0,   0},
    {"FIFO report (ENC_FIFO_getInfo)",                                        3,      0,      0,   0},
    {"GPIO level (setGPIO 6, 1)",                                             1,      1,      0,   0},
    // encoder stream control
    // SetSid; frame rate 2 and frame size 5 field updates, encode threshold and
    // offset 2; NAL: GopCfg and 4 updates; constant QP: 8 field updates; VUI: 9
    // whole writes; ADVANCED: 2 field
    // reads, CodingCfg0, constrIntra, IntraRefreshCtrl, 6 FilterCfg updates;
    // VideoStart read and write.
    {"encoder ALL set, full record (setStreamParams 12)",
     2 + 5 + 2 + 4 + 8 + 0 + (2 + 1 + 6) + 1, 2 + 5 + 2 + (1 + 4) + 8 + 9 + (1 + 1 + 1 + 6) + 1, 1, 0},
    // SetSid; frame rate 2, frame size 2, threshold and offset 2 field reads;
    // GopCfg and 2 CodingCfg1 fields; RateCtrlCfg2.fixedQpI; CodingCfg0,
    // constrIntra, FilterCfg; 9 VUI
    // registers; VideoStart.
    {"encoder ALL get, full record (getStreamParams 12)",
     2 + 2 + 2 + 3 + 1 + 3 + 9 + 1, 0, 1, 0},
    {"encoder ALL round trip, set then get (setStreamParams / getStreamParams 12)", 31 + 23, 41, 2, 0},

    // video ports and layers
    // Input port: vpType; PortCfg0 to 3; eight PortCfg4 updates (smpte, hd
    // and smpte again for embedded sync above 720 pixels, five flags); PortCfg5;
    // clkSelRaw0, clkSelRaw4 and hostIf updates; three polarities; VpClkInSelect;
    // the enable (vpType and an update).
    {"encoder port, input port 720p (ENC_VIDEOPORTS_setPortCfgParams 3)",    18,     21,      0,   0},
    // Output port: the type reads recon as well (twice, with the enable);
    // VpDdrSelect and VpClkOutSelect add a read and a write each.
    {"encoder port, reconstruction 1080p (ENC_VIDEOPORTS_setPortCfgParams 4)", 22,   23,      0,   0},
    // Type (2); VpDdrSelect; PortCfg0 to 3; ten PortCfg4 updates (smpte, hd,
    // hd for 720 progressive, four flags, three polarities); PortCfg5;
    // hostIf and clkSelRaw4; recon; VpClkOutSelect; the enable.
    {"decoder port, display 480p (DEC_VIDEOPORTS_setPortCfgParams 5)",       18,     21,      0,   0},
    // vpType, PortCfg4.enable, the stop (vpType and an update), PortPipCtrl,
    // two PortPipCfg updates, the restart.
    {"layer of a running port (ENC_VIDEOPORTS_setLayerCfgParams 3, 0)",       8,      5,      0,   0},
    {"whole port, layer and 720p (ENC_VIDEOPORTS_config 3)",            4 + 18, 3 + 21,      0,   0},

    // rate control
    // constant QP: eight field updates
    {"constant QP (setParams_RC, type 3)",                                    8,      8,      0,   0},
    // GopCfg; RateCtrlCfg0 to 7 whole; the sliceMbs update
    {"rate-control record (setParams_RC, type 4)",                            1 + 1,  8 + 1,  0,   0},
    // FrameRateCfg divisor and multiplier; the frame size (maxRow, maxCol);
    // GopCfg; the tuning level's maxRow and maxCol; then the record's set
    {"CBR computation (setParams_RC, type 1, 1080p30)",              2 + 2 + 1 + 2 + 2,  9,      0,   0},
    {"VBR computation (setParams_RC, type 2, 1080p30)",              2 + 2 + 1 + 2 + 2,  9,      0,   0},
    // RateCtrlCfg0 to 7 whole, CodingCfg1.sliceMbs
    {"rate-control record read-back (getParams_RC, type 4)",                  8 + 1,  0,      0,   0},
    // FrameRateCfg divisor and multiplier, then the record's read-back
    {"CBR read-back (getParams_RC, type 1)",                                  2 + 9,  0,      0,   0},

    // decoder control
    // DcdStreamConfigData; per stream a selection, a read and an update of
    // VldConfig.Enable to stop it, then the selection and one poll of
    // MrfBusy, the MrfMemoryCfg write, per stream a selection and an update
    // to restore it, and the stream selected again.
    {"decoder picture-buffer move (setParams_ADVANCED)",                 32 + 32 + 1 + 32,
     1 + 32 + 1 + 32,                                                   32 + 1 + 32 + 1,   0},

    // OSD text
    // A full-screen character asks for its stream's frame size first: SetSid
    // and the two FrameSizeCfg field reads. The clear asks once for the grid,
    // then writes each of its 68 x 120 cells as a character of its own.
    {"OSD full-screen string, 40 characters (ENC_OSD_writeString)",           2,     40,      1,   0},
    {"OSD full-screen clear, 1080-line encoder stream (ENC_OSD_clearScreen)",
     2 * (1 + 68 * 120), 68 * 120, 1 + 68 * 120, 0},
    {"OSD full-screen clear, decoder (DEC_OSD_clearScreen)",                  0, 68 * 120,    0,   0},
    {"OSD properties to every stream (ENC_OSD_setTextProperties)",            0,     32,      0,   0},

    // whole-chip configuration
    // Each of its two input ports: the layer, 4 reads and 3 writes (port type,
    // PortCfg4.enable, PortPipCtrl, two PortPipCfg updates); the timing, 17 and
    // 20 (port type, PortCfg0 to 3 and 5, eleven PortCfg4 and two VpClkInSelect
    // field updates, VpClkInSelect whole, the enable with its port type). Then
    // stream 0, selected once, through the ALL group: frame rate 2 and 2, frame
    // size 5 and 5, NAL 4 and 5, constant QP 8 and 8, ADVANCED 9 and 9, start 1
    // and 1.
    {"whole-chip configuration (GLOBAL_config 1080i_VP2)",    2 * (4 + 17) + 29, 2 * (3 + 20) + 30, 1, 0},
    {"whole-chip configuration (GLOBAL_config 720p_VP2)",     2 * (4 + 17) + 29, 2 * (3 + 20) + 30, 1, 0},
    {"whole-chip configuration (GLOBAL_config 480p_VP2)",     2 * (4 + 17) + 29, 2 * (3 + 20) + 30, 1, 0},
    {"whole-chip configuration (GLOBAL_config 1080i_VP3)",    2 * (4 + 17) + 29, 2 * (3 + 20) + 30, 1, 0},
    {"whole-chip configuration (GLOBAL_config 720p_VP3)",     2 * (4 + 17) + 29, 2 * (3 + 20) + 30, 1, 0},
    {"whole-chip configuration (GLOBAL_config 480p_VP3)",     2 * (4 + 17) + 29, 2 * (3 + 20) + 30, 1, 0},

};

static_assert(2 + kStreams + 1 + 14 + kTables + 4096 + kStreams * kPerStreamWrites + 2 + kStreams + 1 == 5674,
              "the cold bring-up is 5674 host calls");

const Counts *pinned(const char *operation)
{
    for (const Counts &c : kPinned)
        if (std::strcmp(c.operation, operation) == 0) return &c;
    return nullptr;
}

TEST(TrafficCounts, EveryOperationMakesExactlyItsHostCalls)
{
    for (const Operation &op : kOperations) {
        SCOPED_TRACE(op.name);
        const Counts *expected = pinned(op.name);
        ASSERT_NE(expected, nullptr) << "an operation without pinned counts";

        Chip chip;
        op.setup(chip);
        if (op.again) op.again(chip);
        chip.trace().clear();
        ASSERT_EQ(op.run(chip.handle()), 0u);

        const velt::sim::Trace &t = chip.trace();
        EXPECT_EQ(t.reads(), expected->reads);
        EXPECT_EQ(t.writes(), expected->writes);
        EXPECT_EQ(t.count(Call::SetSid), expected->setSid);
        EXPECT_EQ(t.count(Call::MallocShm) + t.count(Call::FreeShm), expected->shm);
        EXPECT_EQ(t.size(), expected->reads + expected->writes + expected->setSid + expected->shm)
            << "host calls or log lines of other kinds";
    }
}

// The benchmark runs an operation again and again from the state its `again`
// step leaves; every run must cost what the first one did.
TEST(TrafficCounts, RepeatedRunsCostTheSame)
{
    for (const Operation &op : kOperations) {
        SCOPED_TRACE(op.name);
        Chip chip;
        op.setup(chip);
        std::size_t first = 0;
        for (int run = 0; run < 3; ++run) {
            if (op.again) op.again(chip);
            chip.trace().clear();
            ASSERT_EQ(op.run(chip.handle()), 0u);
            if (run == 0) first = chip.trace().size();
            EXPECT_EQ(chip.trace().size(), first) << "run " << run;
        }
    }
}

TEST(TrafficCounts, EveryPinnedRowHasItsOperation)
{
    for (const Counts &c : kPinned) {
        bool found = false;
        for (const Operation &op : kOperations) found = found || std::strcmp(op.name, c.operation) == 0;
        EXPECT_TRUE(found) << c.operation;
    }
}

}  // namespace
