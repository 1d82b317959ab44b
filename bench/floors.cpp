// The floors of bench/floors.h, one function per row, each for the starting
// state and the record of its row in bench/operations.h.
#include "bench/floors.h"

#include <velt/osal.h>
#include <velt/shared_state.h>

#include "bench/operations.h"
#include "enc/rate_control_math.h"

namespace velt::bench::floors {
namespace {

constexpr std::uint32_t kBus = 1;

// One host read; its status is not looked at. The word starts at 0 so that a
// failed read leaves a defined value.
inline std::uint32_t read(QV_CSL_HANDLE *h, std::uint32_t address)
{
    std::uint32_t v = 0;
    OSAL_ReadReg(h, kBus, address, &v);
    return v;
}

inline void write(QV_CSL_HANDLE *h, std::uint32_t address, std::uint32_t value)
{
    OSAL_WriteReg(h, kBus, address, value);
}

// The field at bits hi:lo of a word, right-aligned.
template <unsigned Hi, unsigned Lo>
constexpr std::uint32_t bits(std::uint32_t word)
{
    return (word >> Lo) & (0xFFFFFFFFu >> (31 - (Hi - Lo)));
}

template <unsigned Hi, unsigned Lo>
constexpr std::uint8_t byte(std::uint32_t word)
{
    return static_cast<std::uint8_t>(bits<Hi, Lo>(word));
}

QV_CSL_ENC_SHARED_STREAM &streamEntry(QV_CSL_HANDLE *h, std::uint32_t stream)
{
    return static_cast<QV_CSL_ENC_SHARED_STATE *>(h->encState)->streams[stream];
}

// Register addresses, as the register map gives them.
constexpr std::uint32_t kVpType = 0x0060;
constexpr std::uint32_t kVlcInfoFifo = 0x1400, kVlcTimestampFifo = 0x1500, kVlcFifoCfgStat = 0x18000;
constexpr std::uint32_t kFrameRateCfg = 0x13008, kGopCfg = 0x1300C, kCodingCfg1 = 0x13018;
constexpr std::uint32_t kRateCtrlCfg0 = 0x13020, kRateCtrlCfg1 = 0x13024, kRateCtrlCfg2 = 0x13028,
                        kRateCtrlCfg3 = 0x1302C, kRateCtrlCfg4 = 0x13030, kRateCtrlCfg5 = 0x13034,
                        kRateCtrlCfg6 = 0x13038, kRateCtrlCfg7 = 0x1303C;
constexpr std::uint32_t kPort3Cfg4 = 0x1310, kPort3PipCfg = 0x1370, kPort3Pip0Ctrl = 0x1380;

constexpr std::uint32_t kLimitModeOn = 3, kLimitModeOff = 1;  // RateCtrlCfg1/3.mbLimitMode
constexpr std::uint32_t kSliceMbsMask = 0x1FFFu << 16;        // CodingCfg1.sliceMbs
constexpr std::uint32_t kQuantity = 0xFFFFFF;                  // the 24-bit quantities of RateCtrlCfg4 to 7

}  // namespace

// Three reads, eleven members.
std::uint32_t fifoInfo(QV_CSL_HANDLE *h)
{
    QV_CSL_ENC_FIFO_INFO &info = ops::fifoReport;
    const std::uint32_t entry = read(h, kVlcInfoFifo);
    info.streamId = byte<28, 24>(entry);
    info.type = byte<21, 20>(entry);
    info.endOfFrame = byte<18, 18>(entry);
    info.endOfVlc = byte<17, 17>(entry);
    info.valid = byte<16, 16>(entry);
    info.size = static_cast<std::uint16_t>(entry);
    info.timestamp = read(h, kVlcTimestampFifo);
    const std::uint32_t status = read(h, kVlcFifoCfgStat);
    info.infoSizeZero = byte<28, 28>(status);
    info.infoOvf = byte<27, 27>(status);
    info.infoUnd = byte<26, 26>(status);
    info.dataOvf = byte<25, 25>(status);
    info.dataUnd = byte<24, 24>(status);
    return 0;
}

// The GOP read, eight rate-control words packed from the record and the
// frame budget, the slice count by read-modify-write.
std::uint32_t rcAll(QV_CSL_HANDLE *h)
{
    const QV_CSL_ENC_H264ENCODER_RC_ALL &rc = stQV_CSL_ENC_H264ENCODER_RC_ALL;
    const std::uint32_t fieldMode = streamEntry(h, 0).fieldMode;
    // The budget: nominal bits per field when fields are coded, every
    // quantity / 16 with the high-bit-rate flag when one leaves 24 bits.
    std::uint32_t drop = rc.dropThreshBits, nom = rc::shiftRight(rc.nomFrameBits, fieldMode), buf = rc.bufferSizeBits;
    std::uint32_t targI = rc.fixedIFrame ? rc.targFrameBitsI : rc::iFrameTarget(buf), high = 0;
    if (std::max({drop, nom, buf, targI}) > kQuantity) {
        drop >>= 4, nom >>= 4, buf >>= 4, targI >>= 4;
        high = 1;
    }
    const std::uint32_t gop = bits<15, 0>(read(h, kGopCfg));
    write(h, kRateCtrlCfg0, std::uint32_t{rc.enableP} << 31 | std::uint32_t{rc.enableP} << 30 |
                                std::uint32_t{rc.maxQpP} << 16 | std::uint32_t{rc.minQpP} << 8 | rc.fixedQpP);
    write(h, kRateCtrlCfg1, (rc.mbLimitModeP ? kLimitModeOn : kLimitModeOff) << 26 |
                                std::uint32_t{rc.mbLimitQpP} << 20 | std::uint32_t{rc.mbShiftP} << 8 |
                                rc.frameDampStepQpP);
    write(h, kRateCtrlCfg2, std::uint32_t{rc.enableI} << 31 | std::uint32_t{rc.enableI} << 30 |
                                std::uint32_t{rc.maxQpI} << 16 | std::uint32_t{rc.minQpI} << 8 | rc.fixedQpI);
    write(h, kRateCtrlCfg3, (rc.mbLimitModeI ? kLimitModeOn : kLimitModeOff) << 26 |
                                std::uint32_t{rc.mbLimitQpI} << 20 | std::uint32_t{rc.mbShiftI} << 8 |
                                rc.frameDampStepQpI);
    write(h, kRateCtrlCfg4, std::uint32_t{rc.fixedIFrame} << 31 | std::uint32_t{rc.trackIFrameQp} << 30 | 1u << 29 |
                                rc::iFrameMult(rc.iFrameMultPercent) << 24 | targI);
    write(h, kRateCtrlCfg5, 1u << 31 | fieldMode << 30 | (gop == 1 ? 0u : 1u) << 29 | 1u << 28 | nom);
    write(h, kRateCtrlCfg6, 1u << 31 | buf);
    write(h, kRateCtrlCfg7, (rc.enableP && rc.enableI ? 1u : 0u) << 31 | high << 30 |
                                std::uint32_t{rc.recoveryWindow} << 24 | drop);
    const std::uint32_t coding = read(h, kCodingCfg1);
    write(h, kCodingCfg1, (coding & ~kSliceMbsMask) | rc::sliceField(rc.sliceMbs) << 16);
    return 0;
}

// Nine reads, the record's 24 members taken out of them.
std::uint32_t rcAllBack(QV_CSL_HANDLE *h)
{
    QV_CSL_ENC_H264ENCODER_RC_ALL &rc = ops::rcAllReport;
    const std::uint32_t fieldMode = streamEntry(h, 0).fieldMode;
    const std::uint32_t cfg0 = read(h, kRateCtrlCfg0);
    rc.enableP = byte<31, 31>(cfg0);
    rc.maxQpP = byte<21, 16>(cfg0);
    rc.minQpP = byte<13, 8>(cfg0);
    rc.fixedQpP = byte<5, 0>(cfg0);
    const std::uint32_t cfg1 = read(h, kRateCtrlCfg1);
    rc.mbLimitQpP = byte<25, 20>(cfg1);
    rc.mbShiftP = byte<10, 8>(cfg1);
    rc.frameDampStepQpP = byte<5, 0>(cfg1);
    rc.mbLimitModeP = bits<28, 26>(cfg1) == kLimitModeOn;
    const std::uint32_t cfg2 = read(h, kRateCtrlCfg2);
    rc.enableI = byte<31, 31>(cfg2);
    rc.maxQpI = byte<21, 16>(cfg2);
    rc.minQpI = byte<13, 8>(cfg2);
    rc.fixedQpI = byte<5, 0>(cfg2);
    const std::uint32_t cfg3 = read(h, kRateCtrlCfg3);
    rc.mbLimitQpI = byte<25, 20>(cfg3);
    rc.mbShiftI = byte<10, 8>(cfg3);
    rc.frameDampStepQpI = byte<5, 0>(cfg3);
    rc.mbLimitModeI = bits<28, 26>(cfg3) == kLimitModeOn;
    const std::uint32_t cfg4 = read(h, kRateCtrlCfg4);
    rc.fixedIFrame = byte<31, 31>(cfg4);
    rc.trackIFrameQp = byte<30, 30>(cfg4);
    rc.iFrameMultPercent = rc::iFrameMultPercent(bits<28, 24>(cfg4));
    const std::uint32_t cfg5 = read(h, kRateCtrlCfg5);
    const std::uint32_t cfg6 = read(h, kRateCtrlCfg6);
    const std::uint32_t cfg7 = read(h, kRateCtrlCfg7);
    const std::uint32_t high = bits<30, 30>(cfg7);
    rc.recoveryWindow = byte<28, 24>(cfg7);
    rc.nomFrameBits = rc::scaledBack(rc::shiftLeftSaturated(cfg5 & kQuantity, fieldMode), high);
    rc.targFrameBitsI = rc::scaledBack(cfg4 & kQuantity, high);
    rc.bufferSizeBits = rc::scaledBack(cfg6 & kQuantity, high);
    rc.dropThreshBits = rc::scaledBack(cfg7 & kQuantity, high);
    rc.sliceMbs = bits<28, 16>(read(h, kCodingCfg1));
    return 0;
}

// The same eleven reads as the library's (the frame rate's two fields each
// read alone, every rate-control word), only the fields the CBR record is
// computed from taken out. The stream is fed by no layer, so no layer's
// stream count divides the rate (the floor does not look).
std::uint32_t rcCbrBack(QV_CSL_HANDLE *h)
{
    QV_CSL_ENC_H264ENCODER_RC_CBR &rc = ops::rcCbrReport;
    const QV_CSL_ENC_SHARED_STREAM &e = streamEntry(h, 0);
    const std::uint32_t div = bits<15, 8>(read(h, kFrameRateCfg));
    const std::uint32_t mult = bits<7, 0>(read(h, kFrameRateCfg));
    read(h, kRateCtrlCfg0);
    const std::uint8_t dampP = byte<5, 0>(read(h, kRateCtrlCfg1));
    const std::uint8_t minQpI = byte<13, 8>(read(h, kRateCtrlCfg2));
    const std::uint8_t dampI = byte<5, 0>(read(h, kRateCtrlCfg3));
    read(h, kRateCtrlCfg4);
    const std::uint32_t cfg5 = read(h, kRateCtrlCfg5);
    const std::uint32_t cfg6 = read(h, kRateCtrlCfg6);
    const std::uint32_t high = bits<30, 30>(read(h, kRateCtrlCfg7));
    read(h, kCodingCfg1);
    const std::uint32_t nom = rc::scaledBack(rc::shiftLeftSaturated(cfg5 & kQuantity, e.fieldMode), high);
    const std::uint32_t buf = rc::scaledBack(cfg6 & kQuantity, high);
    rc.bitRate = rc::readBackBitRate(nom, mult, e.frameRate, div);
    rc.bufferSize = rc::readBackBufferSize(buf);
    rc.tuningLevel = rc::readBackTuningLevel(dampP, dampI, minQpI);
    rc.maxDelay = rc::readBackMaxDelay(buf, rc.bitRate);
    return 0;
}

// Layer 0 of the running input port 3, one stream: the port's type and
// enable read, the stream entered in the shared table, the port paused, the
// window written, the layer's two PortPipCfg fields updated, the port resumed.
std::uint32_t encoderLayer(QV_CSL_HANDLE *h)
{
    const QV_CSL_VIDEOPORTS_LAYER r = ops::layer720();
    constexpr std::uint32_t kPort = 3, kLayer = 0;
    const std::uint32_t last = r.numStreams - 1u;
    read(h, kVpType);
    read(h, kPort3Cfg4);
    for (std::uint32_t s = r.firstStream; s <= r.firstStream + last; ++s) {
        streamEntry(h, s).port = kPort;
        streamEntry(h, s).layer = kLayer;
    }
    read(h, kVpType);
    write(h, kPort3Cfg4, read(h, kPort3Cfg4) & ~1u);
    write(h, kPort3Pip0Ctrl, std::uint32_t{r.firstStream} << 27 | std::uint32_t{r.vertMbOffset} << 20 |
                                 std::uint32_t{r.horzOffset} << 16 | (r.mbRows - 1u) << 8 | (r.mbCols - 1u));
    write(h, kPort3PipCfg, (read(h, kPort3PipCfg) & ~0x1Fu) | last);
    write(h, kPort3PipCfg, (read(h, kPort3PipCfg) & ~0x80u) | std::uint32_t{r.enable} << 7);
    read(h, kVpType);
    write(h, kPort3Cfg4, read(h, kPort3Cfg4) | 1u);
    return 0;
}

}  // namespace velt::bench::floors
