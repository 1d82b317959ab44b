// Driver rows of the video ports and layers entry points.
#include <cstdint>
#include <span>

#include <velt/videoports.h>

#include "tests/fuzz/driver_util.h"
#include "tests/fuzz/harness.h"

namespace velt::fuzz {
namespace {

using EncCfg = QV_CSL_ENC_VIDEOPORTS_PORT_CFG;
using DecCfg = QV_CSL_DEC_VIDEOPORTS_PORT_CFG;
using Layer = QV_CSL_VIDEOPORTS_LAYER;

// Records of arbitrary bytes are nearly always out of range; most calls get
// their sizes, offsets and flags pulled into range (or just past it), so
// that the register sequences run too.
template <typename Cfg>
Cfg *portRecord(Args &a)
{
    Cfg *r = a.record<Cfg>();
    // A byte below 48, about one in five, leaves the record as raw bytes. A null record draws no
    // such byte, and a step that has already run out reads 0 throughout, so it passes on a record
    // of zeros.
    if (!r || a.u8() < 48) return r;
    r->horRes = static_cast<std::uint16_t>(a.upTo(2048));
    r->verRes = static_cast<std::uint16_t>(a.upTo(2048));
    // The second size is drawn against the first, so it mostly fits inside it. With horRes 100, a
    // byte of 150 gives 150 % 101 = 49 and a byte of 210 gives 101, one too many. A zero first
    // size gives zero without drawing a byte.
    r->cfg3HorRes = static_cast<std::uint16_t>(r->horRes ? a.upTo(r->horRes) : 0);
    r->cfg3VerRes = static_cast<std::uint16_t>(r->verRes ? a.upTo(r->verRes) : 0);
    r->horOffset = static_cast<std::uint16_t>(a.upTo(2047));
    r->verOffset = static_cast<std::uint16_t>(a.upTo(2047));
    r->recon = a.flag();
    r->embeddedSync = a.flag();
    r->hostIf = a.flag();
    r->enable = a.flag();
    return r;
}

Layer *layerRecord(Args &a)
{
    Layer *r = a.record<Layer>();
    if (!r || a.u8() < 48) return r;
    // firstStream and numStreams are drawn separately, so a pair such as 31 and 2 can come up,
    // each in range but together running past stream 31.
    r->firstStream = static_cast<std::uint8_t>(a.upTo(31));
    r->numStreams = static_cast<std::uint8_t>(a.upTo(32));
    r->vertMbOffset = static_cast<std::uint8_t>(a.upTo(127));
    r->horzOffset = static_cast<std::uint8_t>(a.upTo(15));
    r->mbRows = static_cast<std::uint8_t>(a.upTo(128));
    r->mbCols = static_cast<std::uint8_t>(a.upTo(128));
    r->enable = a.flag();
    return r;
}

std::uint32_t portType(Args &a)
{
    const std::uint32_t port = a.port();
    std::uint32_t *type = a.out<std::uint32_t>();
    const std::uint32_t s = QV_CSL_VELT_getVideoPortType(a.h, port, type);
    // The out word starts as 0xA5A5A5A5, so a failed query that wrote it shows. Success with a
    // null out-pointer breaks the rule too, and the null test has to come before the read.
    if (s == QV_CSL_OK) expect(type && *type <= 2, "a port type other than 0, 1 and 2");
    else if (type) expect(*type == 0xA5A5A5A5u, "a failed port type query wrote the type");
    return s;
}

template <typename Cfg, std::uint32_t (*Fn)(QV_CSL_HANDLE *, std::uint32_t, Cfg *)>
std::uint32_t setPort(Args &a)
{
    // The port is drawn in its own statement because the order in which call arguments are
    // evaluated is unspecified. Drawing both inside the call could make one input mean different
    // calls under different compilers.
    const std::uint32_t port = a.port();
    return Fn(a.h, port, portRecord<Cfg>(a));
}

// Checks flags that both the encoder and the decoder getter must fill. The record was set to 0xA5
// before the call, so a flag left unwritten fails here just like one with extra bits.
template <typename Cfg>
void expectInterfaceBits(const Cfg &r)
{
    expect(isBit(r.smpte) && isBit(r.interlace) && isBit(r.fieldMode) && isBit(r.embeddedSync) &&
               isBit(r.interface8bit) && isBit(r.enable) && isBit(r.clkOutSel),
           "a port flag read back other than 0 or 1");
}

std::uint32_t getEncoderPort(Args &a)
{
    const std::uint32_t port = a.port();
    EncCfg *r = a.out<EncCfg>();
    const std::uint32_t s = QV_CSL_ENC_VIDEOPORTS_getPortCfgParams(a.h, port, r);
    if (r) expect(r->hostIf == Args::kUnwritten, "the encoder port getter wrote hostIf");
    if (s == QV_CSL_OK) {
        expect(r != nullptr, "success with a null record");
        expectInterfaceBits(*r);
        expect(isBit(r->recon) && isBit(r->clkInSel) && isBit(r->fsyncPolarity) && isBit(r->vsyncPolarity) &&
                   isBit(r->hsyncPolarity),
               "a port flag read back other than 0 or 1");
        // A host event can poke arbitrary words into registers before the call, so this bound has
        // to hold for contents that no setter wrote.
        expect(r->horRes >= 1 && r->horRes <= 2048 && r->verRes >= 1 && r->verRes <= 2048,
               "a port size read back outside 1 to 2048");
    }
    return s;
}

std::uint32_t getDecoderPort(Args &a)
{
    const std::uint32_t port = a.port();
    DecCfg *r = a.out<DecCfg>();
    const std::uint32_t s = QV_CSL_DEC_VIDEOPORTS_getPortCfgParams(a.h, port, r);
    // Tested on success and failure alike. The constants follow the field width: 0xA5A5 for 16
    // bits, 0xA5A5A5A5 for 32 and kUnwritten for one byte.
    if (r) {
        // Left as they were: the second size, offsets, recon, polarities and hostIf.
        expect(r->cfg3HorRes == 0xA5A5 && r->horOffset == 0xA5A5 && r->recon == Args::kUnwritten &&
                   r->fsyncPolarity == 0xA5A5A5A5u && r->hostIf == Args::kUnwritten,
               "the decoder port getter wrote a field it does not fill");
    }
    if (s == QV_CSL_OK) {
        expect(r != nullptr, "success with a null record");
        expectInterfaceBits(*r);
        // Narrower than expectInterfaceBits, which would let a 1 through.
        expect(r->clkOutSel == 0, "the decoder port getter reported an output clock bit");
    }
    return s;
}

std::uint32_t setEnable(Args &a)
{
    const std::uint32_t port = a.port();
    return QV_CSL_ENC_VIDEOPORTS_setPortEnableFlag(a.h, port, a.flag());
}

template <std::uint32_t (*Fn)(QV_CSL_HANDLE *, std::uint32_t, std::uint32_t, Layer *)>
std::uint32_t setLayer(Args &a)
{
    const std::uint32_t port = a.port();
    const std::uint32_t layer = a.layer();
    return Fn(a.h, port, layer, layerRecord(a));
}

template <std::uint32_t (*Fn)(QV_CSL_HANDLE *, std::uint32_t, std::uint32_t, Layer *)>
std::uint32_t getLayer(Args &a)
{
    const std::uint32_t port = a.port();
    const std::uint32_t layer = a.layer();
    Layer *r = a.out<Layer>();
    const std::uint32_t s = Fn(a.h, port, layer, r);
    if (s == QV_CSL_OK) {
        expect(r != nullptr, "success with a null record");
        // These are the limits layerRecord draws from, except that numStreams, mbRows and mbCols
        // may not read back as 0.
        expect(r->numStreams >= 1 && r->numStreams <= 32, "a layer read back with numStreams outside 1 to 32");
        expect(r->firstStream <= 31 && r->horzOffset <= 15 && r->vertMbOffset <= 127 && r->mbRows >= 1 &&
                   r->mbRows <= 128 && r->mbCols >= 1 && r->mbCols <= 128 && isBit(r->enable),
               "a layer field read back out of its range");
    }
    return s;
}

std::uint32_t config(Args &a)
{
    const std::uint32_t port = a.port();
    QV_CSL_ENC_VIDEOPORTS_ALL *all = a.record<QV_CSL_ENC_VIDEOPORTS_ALL>();
    if (all) {
        // record() filled the whole structure with arbitrary bytes, its pointers included. portCfg
        // and each layers entry must be replaced before the call, or the library could follow a
        // wild address. A replacement may itself be null.
        all->portCfg = portRecord<EncCfg>(a);
        for (Layer *&l : all->layers) l = layerRecord(a);
    }
    return QV_CSL_ENC_VIDEOPORTS_config(a.h, port, all);
}

std::uint32_t portInput(Args &a)
{
    const std::uint32_t port = a.port();
    auto *out = a.out<QV_CSL_ENC_VIDEOPORTS_PORT_INPUT>();
    const std::uint32_t s = QV_CSL_ENC_VIDEOPORTS_getPortInputParams(a.h, port, out);
    // The harness does not count this status among the refusals, so its no-change checks do not
    // run for it.
    if (s == QV_CSL_VP_ERR_PORT_TYPE && out)
        expect(out->pixelCnt == 0xA5A5 && out->frameTime == 0xA5A5A5A5u, "a refused measurement wrote its record");
    return s;
}

std::uint32_t setTimestamp(Args &a)
{
    return QV_CSL_ENC_VIDEOPORTS_setTimestampParams(a.h, a.record<QV_CSL_ENC_VIDEOPORTS_TIMESTAMP>());
}

std::uint32_t getTimestamp(Args &a)
{
    auto *ts = a.out<QV_CSL_ENC_VIDEOPORTS_TIMESTAMP>();
    const std::uint32_t s = QV_CSL_ENC_VIDEOPORTS_getTimestampParams(a.h, ts);
    if (s == QV_CSL_OK) {
        expect(ts != nullptr, "success with a null record");
        // The unused fields must be written as 0; left alone, they would still hold 0xA5.
        expect(ts->unused0 == 0 && ts->unused1 == 0 && isBit(ts->softTrig), "timestamp bytes read back wrong");
    }
    return s;
}

std::uint32_t startTimestamp(Args &a) { return QV_CSL_ENC_VIDEOPORTS_startTimestampCounter(a.h, a.u8()); }

template <std::uint32_t (*Fn)(QV_CSL_HANDLE *, void *)>
std::uint32_t rgb2yuv(Args &a)
{
    // The entry points take a void pointer, so the buffer is a plain 16-byte block. Setter and
    // getter alike must leave it alone, whatever status they return.
    std::uint8_t *params = a.out<std::uint8_t>(16);
    const std::uint32_t s = Fn(a.h, params);
    if (params)
        for (int i = 0; i < 16; ++i) expect(params[i] == Args::kUnwritten, "a colour conversion call wrote its record");
    return s;
}

// The step's driver byte picks a row by position, so adding, removing or moving a row changes
// which entry points existing inputs call. The traits adjust the common rules: config may log and
// may leave layer work behind when refused, while the decoder's setPortCfgParams may not log.
constexpr Driver kDrivers[] = {
    {"QV_CSL_VELT_getVideoPortType", portType, kPlain},
    {"QV_CSL_ENC_VIDEOPORTS_setPortCfgParams", setPort<EncCfg, QV_CSL_ENC_VIDEOPORTS_setPortCfgParams>, kMayLog},
    {"QV_CSL_ENC_VIDEOPORTS_getPortCfgParams", getEncoderPort, kPlain},
    {"QV_CSL_ENC_VIDEOPORTS_setPortEnableFlag", setEnable, kPlain},
    {"QV_CSL_ENC_VIDEOPORTS_setLayerCfgParams", setLayer<QV_CSL_ENC_VIDEOPORTS_setLayerCfgParams>, kPlain},
    {"QV_CSL_ENC_VIDEOPORTS_getLayerCfgParams", getLayer<QV_CSL_ENC_VIDEOPORTS_getLayerCfgParams>, kPlain},
    {"QV_CSL_ENC_VIDEOPORTS_config", config, kMayLog | kLayersOnRefusal},
    {"QV_CSL_ENC_VIDEOPORTS_getPortInputParams", portInput, kPlain},
    {"QV_CSL_ENC_VIDEOPORTS_setTimestampParams", setTimestamp, kPlain},
    {"QV_CSL_ENC_VIDEOPORTS_getTimestampParams", getTimestamp, kPlain},
    {"QV_CSL_ENC_VIDEOPORTS_startTimestampCounter", startTimestamp, kPlain},
    {"QV_CSL_ENC_VIDEOPORTS_setRgb2yuvCfgParams", rgb2yuv<QV_CSL_ENC_VIDEOPORTS_setRgb2yuvCfgParams>, kPlain},
    {"QV_CSL_ENC_VIDEOPORTS_getRgb2yuvCfgParams", rgb2yuv<QV_CSL_ENC_VIDEOPORTS_getRgb2yuvCfgParams>, kPlain},
    {"QV_CSL_DEC_VIDEOPORTS_setPortCfgParams", setPort<DecCfg, QV_CSL_DEC_VIDEOPORTS_setPortCfgParams>, kPlain},
    {"QV_CSL_DEC_VIDEOPORTS_getPortCfgParams", getDecoderPort, kPlain},
    {"QV_CSL_DEC_VIDEOPORTS_setLayerCfgParams", setLayer<QV_CSL_DEC_VIDEOPORTS_setLayerCfgParams>, kPlain},
    {"QV_CSL_DEC_VIDEOPORTS_getLayerCfgParams", getLayer<QV_CSL_DEC_VIDEOPORTS_getLayerCfgParams>, kPlain},
};

}  // namespace

std::span<const Driver> videoPortDrivers() { return kDrivers; }

}  // namespace velt::fuzz
