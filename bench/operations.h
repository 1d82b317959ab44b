// The operations whose cost the benchmarks measure (bench/bench.cpp) and
// whose host traffic tests/traffic_counts_test.cpp pins: one row each, with
// the state it starts from. A new operation gets a row here, a row with its
// host-call counts in the test, and a line in the README's table.
#pragma once

#include <cstdint>

#include <velt/csl.h>
#include <velt/global.h>
#include <velt/osal.h>
#include <velt/osd.h>
#include <velt/sim.h>

#include "bench/floors.h"

namespace velt::bench {

struct Operation {
    const char *name;
    // Once on a fresh chip, before the operation (not measured).
    void (*setup)(sim::Chip &);
    // Before every run, when a run changes what the next one starts from
    // (not measured); null when the operation can simply run again.
    void (*again)(sim::Chip &);
    std::uint32_t (*run)(QV_CSL_HANDLE *);
    // The row's hand-written floor (bench/floors.h), where it has one.
    const Floor *floor = nullptr;
};

namespace ops {

inline void nothing(sim::Chip &) {}
inline void fontLoadWord(sim::Chip &chip) { chip.handle()->fontLoad = 1; }
inline void encoderOpen(sim::Chip &chip) { QV_CSL_ENC_init(chip.handle(), 0, 1, 0); }
inline void bothOpen(sim::Chip &chip)
{
    QV_CSL_ENC_init(chip.handle(), 0, 1, 0);
    QV_CSL_DEC_init(chip.handle(), 0, 0);
}
// As if no process had used the side yet: no block, a closed handle.
inline void noEncoderBlock(sim::Chip &chip) { chip.discardBlock(sim::kEncoderSide); }
inline void noDecoderBlock(sim::Chip &chip) { chip.discardBlock(sim::kDecoderSide); }

inline std::uint32_t bareHostRead(QV_CSL_HANDLE *h)
{
    std::uint32_t v = 0;
    return OSAL_ReadReg(h, 1, 0x0004, &v);  // ChipRev, straight into the host
}
inline std::uint32_t bareHostWrite(QV_CSL_HANDLE *h)
{
    return OSAL_WriteReg(h, 1, 0x13018, 0x1FFF0000);  // CodingCfg1, straight into the host
}
inline std::uint32_t wholeGetter(QV_CSL_HANDLE *h)
{
    std::uint32_t v = 0;
    return QV_CSL_VELT_REGS_get_ChipRev(h, &v);
}
inline std::uint32_t wholeSetter(QV_CSL_HANDLE *h) { return QV_CSL_VELT_REGS_set_CodingCfg1(h, 0x1FFF0000); }
inline std::uint32_t fieldsSetter(QV_CSL_HANDLE *h)
{
    return QV_CSL_VELT_REGS_set_CodingCfg1_flds(h, 0, 1, 0x1FFF, 1, 1400);
}
inline std::uint32_t fieldSetter(QV_CSL_HANDLE *h) { return QV_CSL_VELT_REGS_set_CodingCfg1_sliceMbs_fld(h, 0x1FFF); }
// The getters' records live here, where the floors and their check find them.
inline QV_CSL_ENC_FIFO_INFO fifoReport{};
inline std::uint32_t fifoInfo(QV_CSL_HANDLE *h) { return QV_CSL_ENC_FIFO_getInfo(h, &fifoReport); }

// ---- encoder stream control

// Every group of one stream, the stream started at the end: three VIDEOIN
// records, NAL, constant QP, VUI, ADVANCED.
struct EncoderAllRecords {
    QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE rate{sizeof rate, QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_FRAMERATE, 60, 1, 2};
    QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE frame{sizeof frame, QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_FRAMESIZE, 1920, 1080, 0};
    QV_CSL_ENC_H264ENCODER_VIDEOIN_ADVANCED input{sizeof input, QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_ADVANCED, 67, 0};
    QV_CSL_ENC_H264ENCODER_NAL nal{sizeof nal, 300, 300, 1, 1400};
    QV_CSL_ENC_H264ENCODER_RC_ConstantQ rc{sizeof rc, 3, 30};
    QV_CSL_H264_VUI vui{sizeof vui, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1,
                        0, 0, 1001, 60000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    QV_CSL_ENC_H264ENCODER_ADVANCED advanced{sizeof advanced, 0, 0, 40, 0, 20, 1, 1, 0, 1};
    QV_CSL_ENC_H264ENCODER_ALL all{sizeof all, {&rate, &frame, &input}, &nal, &rc, &vui, &advanced, 1};
};

inline EncoderAllRecords encoderAllRecords;  // what the ALL set writes
inline QV_CSL_ENC_H264ENCODER_ALL *encoderAllRecord() { return &encoderAllRecords.all; }
inline std::uint32_t encoderSetAll(QV_CSL_HANDLE *h)
{
    return QV_CSL_ENC_H264ENCODER_setStreamParams(h, 0, encoderAllRecord(), QV_CSL_ENC_H264ENCODER_STREAM_ALL);
}
inline EncoderAllRecords encoderAllReport;  // values overwritten by the read; sizes and types kept
inline std::uint32_t encoderGetAll(QV_CSL_HANDLE *h)
{
    return QV_CSL_ENC_H264ENCODER_getStreamParams(h, 0, &encoderAllReport.all, QV_CSL_ENC_H264ENCODER_STREAM_ALL);
}
inline void encoderConfigured(sim::Chip &chip)
{
    encoderOpen(chip);
    encoderSetAll(chip.handle());
}
inline std::uint32_t encoderAllRoundTrip(QV_CSL_HANDLE *h)
{
    if (std::uint32_t s = encoderSetAll(h)) return s;
    return encoderGetAll(h);
}

// ---- video ports and layers

// Ports 4 to 7 are output ports (vpType); port 3 runs while Port3Cfg4.enable is set.
constexpr std::uint32_t kVpTypeAddress = 0x0060, kOutputPorts = 0xF0;
constexpr std::uint32_t kPort3Cfg4Address = 0x1310, kPortRunning = 1;
inline void outputPorts(sim::Chip &chip) { chip.poke(kVpTypeAddress, kOutputPorts); }
inline void encoderOpenOutputPorts(sim::Chip &chip)
{
    encoderOpen(chip);
    outputPorts(chip);
}
inline void bothOpenOutputPorts(sim::Chip &chip)
{
    bothOpen(chip);
    outputPorts(chip);
}
inline void port3Running(sim::Chip &chip)
{
    encoderOpen(chip);
    chip.poke(kPort3Cfg4Address, kPortRunning);
}
inline void port3Stopped(sim::Chip &chip) { chip.poke(kPort3Cfg4Address, 0); }

inline QV_CSL_ENC_VIDEOPORTS_PORT_CFG encoderPort720p()
{
    QV_CSL_ENC_VIDEOPORTS_PORT_CFG c{};
    c.horRes = 1280, c.verRes = 720, c.cfg3HorRes = 1280, c.cfg3VerRes = 720;
    c.horBackPorch = 220, c.horFrontPorch = 110, c.verBackPorch = 20, c.verFrontPorch = 5;
    c.embeddedSync = 1, c.clkInSel = 1, c.enable = 1;
    return c;
}
// The records of the input port and layer rows, where the floors and their
// check find them (the check runs them with other values too).
inline QV_CSL_ENC_VIDEOPORTS_PORT_CFG inputPortRecord = encoderPort720p();
inline std::uint32_t encoderInputPort(QV_CSL_HANDLE *h)
{
    return QV_CSL_ENC_VIDEOPORTS_setPortCfgParams(h, 3, &inputPortRecord);
}
// 1088 coded lines shown as 1080, no log line.
inline std::uint32_t encoderReconPort(QV_CSL_HANDLE *h)
{
    QV_CSL_ENC_VIDEOPORTS_PORT_CFG c = encoderPort720p();
    c.horRes = 1920, c.verRes = 1088, c.recon = 1, c.clkOutSel = 1, c.hostIf = 1;
    return QV_CSL_ENC_VIDEOPORTS_setPortCfgParams(h, 4, &c);
}
inline std::uint32_t decoderPort(QV_CSL_HANDLE *h)
{
    QV_CSL_DEC_VIDEOPORTS_PORT_CFG c{};
    c.horRes = 720, c.verRes = 480;
    c.horBackPorch = 60, c.horFrontPorch = 16, c.verBackPorch = 30, c.verFrontPorch = 9;
    c.vsyncPolarity = 1, c.hsyncPolarity = 1, c.enable = 1;
    return QV_CSL_DEC_VIDEOPORTS_setPortCfgParams(h, 5, &c);
}
inline QV_CSL_VIDEOPORTS_LAYER layer720() { return {0, 1, 0, 0, 45, 80, 1}; }
inline QV_CSL_VIDEOPORTS_LAYER layerRecord = layer720();
inline std::uint32_t encoderLayer(QV_CSL_HANDLE *h)
{
    return QV_CSL_ENC_VIDEOPORTS_setLayerCfgParams(h, 3, 0, &layerRecord);
}
inline std::uint32_t wholePort(QV_CSL_HANDLE *h)
{
    QV_CSL_ENC_VIDEOPORTS_ALL all{&inputPortRecord, {&layerRecord, nullptr, nullptr, nullptr}};
    return QV_CSL_ENC_VIDEOPORTS_config(h, 3, &all);
}

// ---- rate control

// Stream 0 selected, 1920 x 1088 progressive at 30 frames per second (30 in,
// multiplier 1, divisor 1), a GOP of 30, fed by no layer. The set-ups that
// need nothing but the handle take it, so that the board benchmark runs them too.
inline void rateControlStreamOn(QV_CSL_HANDLE *h)
{
    QV_CSL_ENC_init(h, 0, 1, 0);
    OSAL_SetSid(h, 0);
    QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE rate{sizeof rate, QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_FRAMERATE, 30, 1, 1};
    QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE size{sizeof size, QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_FRAMESIZE, 1920,
                                                  1080, 0};
    QV_CSL_ENC_H264ENCODER_setParams_VIDEOIN(h, 0, &rate);
    QV_CSL_ENC_H264ENCODER_setParams_VIDEOIN(h, 0, &size);
    QV_CSL_VELT_REGS_set_GopCfg_gopSize_fld(h, 30);
}
inline void rateControlStream(sim::Chip &chip) { rateControlStreamOn(chip.handle()); }
inline std::uint32_t rcSet(QV_CSL_HANDLE *h, void *rec) { return QV_CSL_ENC_H264ENCODER_setParams_RC(h, 0, rec); }
inline std::uint32_t rcConstantQ(QV_CSL_HANDLE *h) { return rcSet(h, &stQV_CSL_ENC_H264ENCODER_RC_ConstantQ); }
inline std::uint32_t rcAll(QV_CSL_HANDLE *h) { return rcSet(h, &stQV_CSL_ENC_H264ENCODER_RC_ALL); }
inline std::uint32_t rcCbr(QV_CSL_HANDLE *h) { return rcSet(h, &stQV_CSL_ENC_H264ENCODER_RC_CBR); }
inline std::uint32_t rcVbr(QV_CSL_HANDLE *h) { return rcSet(h, &stQV_CSL_ENC_H264ENCODER_RC_VBR); }
inline QV_CSL_ENC_H264ENCODER_RC_ALL rcAllReport{};
inline QV_CSL_ENC_H264ENCODER_RC_CBR rcCbrReport{};
inline std::uint32_t rcAllBack(QV_CSL_HANDLE *h)
{
    rcAllReport.size = sizeof rcAllReport;
    rcAllReport.type = QV_CSL_ENC_H264ENCODER_RC_TYPE_ALL;
    return QV_CSL_ENC_H264ENCODER_getParams_RC(h, 0, &rcAllReport);
}
inline std::uint32_t rcCbrBack(QV_CSL_HANDLE *h)
{
    rcCbrReport.size = sizeof rcCbrReport;
    rcCbrReport.type = QV_CSL_ENC_H264ENCODER_RC_TYPE_CBR;
    return QV_CSL_ENC_H264ENCODER_getParams_RC(h, 0, &rcCbrReport);
}

// ---- decoder control

inline void decoderOpen(sim::Chip &chip) { QV_CSL_DEC_init(chip.handle(), 0, 0); }
// Stream 5's picture buffer to 4 buffers at 64, and back to the bring-up
// configuration before the next run, so that every run moves the buffer.
inline std::uint32_t decoderBuffer(QV_CSL_HANDLE *h, std::uint8_t count, std::uint16_t base)
{
    QV_CSL_DEC_H264DECODER_ADVANCED adv{sizeof adv, 40, 1200, count, base};
    return QV_CSL_DEC_H264DECODER_setParams_ADVANCED(h, 5, &adv);
}
inline std::uint32_t decoderBufferMove(QV_CSL_HANDLE *h) { return decoderBuffer(h, 4, 64); }
inline void decoderBufferBack(sim::Chip &chip) { decoderBuffer(chip.handle(), 0, 0); }

// ---- OSD text

// The encoder's stream 0 at 1920 x 1080, a full-screen grid of 68 x 120 cells.
inline void osdFullScreen1080On(QV_CSL_HANDLE *h)
{
    QV_CSL_ENC_init(h, 0, 1, 0);
    QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE frame{sizeof frame, QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_FRAMESIZE,
                                                   1920, 1080, 0};
    QV_CSL_ENC_H264ENCODER_setStreamParams(h, 0, &frame, QV_CSL_ENC_H264ENCODER_STREAM_VIDEOIN);
    QV_CSL_ENC_OSD_enable(h, 1, 0, 1);
}
inline void osdFullScreen1080(sim::Chip &chip) { osdFullScreen1080On(chip.handle()); }
inline void osdDecoderFullScreenOn(QV_CSL_HANDLE *h)
{
    QV_CSL_DEC_init(h, 0, 0);
    QV_CSL_DEC_OSD_enable(h, 1, 0, 1);
}
inline void osdDecoderFullScreen(sim::Chip &chip) { osdDecoderFullScreenOn(chip.handle()); }
inline std::uint32_t osdFullScreenString(QV_CSL_HANDLE *h)
{
    return QV_CSL_ENC_OSD_writeString(h, 0, 67, 0, 0x0F, "2024-03-15 12:34:56.789 stream 0 1080p30");
}

// ---- whole-chip configuration

// The ports stopped again, as the encoder open leaves them: configuring a
// layer of a running port stops and restarts the port around it.
inline void wholeChipPortsStopped(sim::Chip &chip)
{
    for (const char *enable : {"Port2Cfg4.enable", "Port3Cfg4.enable", "Port4Cfg4.enable"}) chip.setField(enable, 0);
}

}  // namespace ops

// The floors, each with the record its getter reads into.
// Past a record's size word, or its size and type words.
template <typename Record>
Bytes pastHeader(Record &r, std::size_t words = 2)
{
    const std::size_t header = words * sizeof(std::uint32_t);
    return {reinterpret_cast<unsigned char *>(&r) + header, sizeof r - header};
}

inline const Floor kFifoInfoFloor{floors::fifoInfo, {{&ops::fifoReport, sizeof ops::fifoReport}}};
inline const Floor kRcAllFloor{floors::rcAll, {}};
inline const Floor kRcCbrFloor{floors::rcCbr, {}};
inline const Floor kRcVbrFloor{floors::rcVbr, {}};
inline const Floor kEncoderSetAllFloor{floors::encoderSetAll, {}};
inline const Floor kEncoderGetAllFloor{
    floors::encoderGetAll,
    {pastHeader(ops::encoderAllReport.rate), pastHeader(ops::encoderAllReport.frame),
     pastHeader(ops::encoderAllReport.input), pastHeader(ops::encoderAllReport.nal, 1),
     pastHeader(ops::encoderAllReport.rc), pastHeader(ops::encoderAllReport.vui, 1),
     pastHeader(ops::encoderAllReport.advanced, 1),
     {&ops::encoderAllReport.all.start, sizeof ops::encoderAllReport.all.start}}};
inline const Floor kEncoderAllRoundTripFloor{floors::encoderAllRoundTrip, kEncoderGetAllFloor.filled};
inline const Floor kRcAllBackFloor{floors::rcAllBack, {pastHeader(ops::rcAllReport)}};
inline const Floor kRcCbrBackFloor{floors::rcCbrBack, {pastHeader(ops::rcCbrReport)}};
inline const Floor kEncoderLayerFloor{floors::encoderLayer, {}};
inline const Floor kEncoderInputPortFloor{floors::encoderInputPort, {}};
inline const Floor kWholePortFloor{floors::wholePort, {}};

// The bare host calls first: every cost is also given as a ratio to the
// same host calls made bare.
inline const Operation kOperations[] = {
    {"bare host call (OSAL_ReadReg)", ops::nothing, nullptr, ops::bareHostRead},
    {"bare host call (OSAL_WriteReg)", ops::nothing, nullptr, ops::bareHostWrite},
    {"whole getter (get_ChipRev)", ops::nothing, nullptr, ops::wholeGetter},
    {"whole setter (set_CodingCfg1)", ops::nothing, nullptr, ops::wholeSetter},
    {"_flds setter (set_CodingCfg1_flds)", ops::nothing, nullptr, ops::fieldsSetter},
    {"field setter (set_CodingCfg1_sliceMbs_fld)", ops::nothing, nullptr, ops::fieldSetter},
    {"cold encoder bring-up with the font (ENC_init 1, 1, 0)", ops::fontLoadWord, ops::noEncoderBlock,
     [](QV_CSL_HANDLE *h) { return QV_CSL_ENC_init(h, 1, 1, 0); }},
    {"decoder open (DEC_init 0, 0)", ops::nothing, ops::noDecoderBlock,
     [](QV_CSL_HANDLE *h) { return QV_CSL_DEC_init(h, 0, 0); }},
    {"encoder open, block there (ENC_init 0, 1, 0)", ops::encoderOpen, nullptr,
     [](QV_CSL_HANDLE *h) { return QV_CSL_ENC_init(h, 0, 1, 0); }},
    {"forced encoder open, no reset, no font (ENC_forcedInit 0, 1, 0)", ops::encoderOpen, nullptr,
     [](QV_CSL_HANDLE *h) { return QV_CSL_ENC_forcedInit(h, 0, 1, 0); }},
    {"DRAM and PLL set-up (setupDRC)", ops::nothing, nullptr, QV_CSL_VELT_GLOBAL_setupDRC},
    {"font load (OSD_loadFont)", ops::nothing, nullptr, QV_CSL_VELT_OSD_loadFont},
    {"pattern table (writePatternTable)", ops::nothing, nullptr, QV_CSL_ENC_GLOBAL_writePatternTable},
    {"FIFO report (ENC_FIFO_getInfo)", ops::bothOpen, nullptr, ops::fifoInfo, &kFifoInfoFloor},
    {"GPIO level (setGPIO 6, 1)", ops::nothing, nullptr,
     [](QV_CSL_HANDLE *h) { return QV_CSL_VELT_GLOBAL_setGPIO(h, 6, 1); }},
    // encoder stream control
    {"encoder ALL set, full record (setStreamParams 12)", ops::encoderOpen, nullptr,
     ops::encoderSetAll, &kEncoderSetAllFloor},
    {"encoder ALL get, full record (getStreamParams 12)", ops::encoderConfigured, nullptr,
     ops::encoderGetAll, &kEncoderGetAllFloor},
    {"encoder ALL round trip, set then get (setStreamParams / getStreamParams 12)", ops::encoderOpen, nullptr,
     ops::encoderAllRoundTrip, &kEncoderAllRoundTripFloor},

    // video ports and layers
    {"encoder port, input port 720p (ENC_VIDEOPORTS_setPortCfgParams 3)", ops::encoderOpen, nullptr,
     ops::encoderInputPort, &kEncoderInputPortFloor},
    {"encoder port, reconstruction 1080p (ENC_VIDEOPORTS_setPortCfgParams 4)", ops::encoderOpenOutputPorts, nullptr,
     ops::encoderReconPort},
    {"decoder port, display 480p (DEC_VIDEOPORTS_setPortCfgParams 5)", ops::bothOpenOutputPorts, nullptr,
     ops::decoderPort},
    {"layer of a running port (ENC_VIDEOPORTS_setLayerCfgParams 3, 0)", ops::port3Running, nullptr,
     ops::encoderLayer, &kEncoderLayerFloor},
    {"whole port, layer and 720p (ENC_VIDEOPORTS_config 3)", ops::encoderOpen, ops::port3Stopped, ops::wholePort,
     &kWholePortFloor},

    // rate control
    {"constant QP (setParams_RC, type 3)", ops::rateControlStream, nullptr, ops::rcConstantQ},
    {"rate-control record (setParams_RC, type 4)", ops::rateControlStream, nullptr, ops::rcAll, &kRcAllFloor},
    {"CBR computation (setParams_RC, type 1, 1080p30)", ops::rateControlStream, nullptr, ops::rcCbr,
     &kRcCbrFloor},
    {"VBR computation (setParams_RC, type 2, 1080p30)", ops::rateControlStream, nullptr, ops::rcVbr,
     &kRcVbrFloor},
    {"rate-control record read-back (getParams_RC, type 4)", ops::rateControlStream, nullptr, ops::rcAllBack,
     &kRcAllBackFloor},
    {"CBR read-back (getParams_RC, type 1)", ops::rateControlStream, nullptr, ops::rcCbrBack, &kRcCbrBackFloor},

    // decoder control
    {"decoder picture-buffer move (setParams_ADVANCED)", ops::decoderOpen, ops::decoderBufferBack,
     ops::decoderBufferMove},

    // OSD text
    {"OSD full-screen string, 40 characters (ENC_OSD_writeString)", ops::osdFullScreen1080, nullptr,
     ops::osdFullScreenString},
    {"OSD full-screen clear, 1080-line encoder stream (ENC_OSD_clearScreen)", ops::osdFullScreen1080, nullptr,
     [](QV_CSL_HANDLE *h) { return QV_CSL_ENC_OSD_clearScreen(h, 0); }},
    {"OSD full-screen clear, decoder (DEC_OSD_clearScreen)", ops::osdDecoderFullScreen, nullptr,
     [](QV_CSL_HANDLE *h) { return QV_CSL_DEC_OSD_clearScreen(h, 0); }},
    {"OSD properties to every stream (ENC_OSD_setTextProperties)", ops::encoderOpen, nullptr,
     [](QV_CSL_HANDLE *h) { return QV_CSL_ENC_OSD_setTextProperties(h, 5, 0x20, 3, 2); }},

    // whole-chip configuration
    {"whole-chip configuration (GLOBAL_config 1080i_VP2)", ops::encoderOpen, ops::wholeChipPortsStopped,
     [](QV_CSL_HANDLE *h) { return QV_CSL_ENC_GLOBAL_config(h, pstQV_CSL_ENC_GLOBAL_ALL_1080i_VP2); }},
    {"whole-chip configuration (GLOBAL_config 720p_VP2)", ops::encoderOpen, ops::wholeChipPortsStopped,
     [](QV_CSL_HANDLE *h) { return QV_CSL_ENC_GLOBAL_config(h, pstQV_CSL_ENC_GLOBAL_ALL_720p_VP2); }},
    {"whole-chip configuration (GLOBAL_config 480p_VP2)", ops::encoderOpen, ops::wholeChipPortsStopped,
     [](QV_CSL_HANDLE *h) { return QV_CSL_ENC_GLOBAL_config(h, pstQV_CSL_ENC_GLOBAL_ALL_480p_VP2); }},
    {"whole-chip configuration (GLOBAL_config 1080i_VP3)", ops::encoderOpen, ops::wholeChipPortsStopped,
     [](QV_CSL_HANDLE *h) { return QV_CSL_ENC_GLOBAL_config(h, pstQV_CSL_ENC_GLOBAL_ALL_1080i_VP3); }},
    {"whole-chip configuration (GLOBAL_config 720p_VP3)", ops::encoderOpen, ops::wholeChipPortsStopped,
     [](QV_CSL_HANDLE *h) { return QV_CSL_ENC_GLOBAL_config(h, pstQV_CSL_ENC_GLOBAL_ALL_720p_VP3); }},
    {"whole-chip configuration (GLOBAL_config 480p_VP3)", ops::encoderOpen, ops::wholeChipPortsStopped,
     [](QV_CSL_HANDLE *h) { return QV_CSL_ENC_GLOBAL_config(h, pstQV_CSL_ENC_GLOBAL_ALL_480p_VP3); }},

};

}  // namespace velt::bench
