/*
 * Reads a video port's configuration and its four layers from the chip and turns them into one
 * stretch of text with matching JSON values. What differs between the two sides sits in a PortSide
 * record of getters, and the decoder's getter is wrapped so that both fill the same encoder-style
 * struct. A caller picks a side, passes it to readPort, and hands the resulting PortState to
 * showPort, which works from that copy alone.
 */
#include "veltctl/port_report.h"

#include <algorithm>
#include <string>

#include "veltctl/presets.h"
#include "veltctl/registers.h"

namespace veltctl {

namespace {

// The decoder side's port record read back in the encoder side's layout (the
// two records share every field but the encoder's clkInSel), so that one
// report serves both sides. Its getter leaves the offsets, the polarities and
// hostIf unread.
std::uint32_t decoderPortCfg(QV_CSL_HANDLE *h, std::uint32_t port, QV_CSL_ENC_VIDEOPORTS_PORT_CFG *cfg)
{
    // Zeroed first, so that a field the getter leaves alone is copied as 0 and not as stack
    // contents. The copy is made whatever the status is, so the caller has to look at the status
    // before using cfg.
    QV_CSL_DEC_VIDEOPORTS_PORT_CFG dec{};
    const std::uint32_t status = QV_CSL_DEC_VIDEOPORTS_getPortCfgParams(h, port, &dec);
    cfg->horRes = dec.horRes;
    cfg->verRes = dec.verRes;
    cfg->horBackPorch = dec.horBackPorch;
    cfg->horFrontPorch = dec.horFrontPorch;
    cfg->verBackPorch = dec.verBackPorch;
    cfg->verFrontPorch = dec.verFrontPorch;
    cfg->smpte = dec.smpte;
    cfg->interlace = dec.interlace;
    cfg->fieldMode = dec.fieldMode;
    cfg->embeddedSync = dec.embeddedSync;
    cfg->interface8bit = dec.interface8bit;
    cfg->enable = dec.enable;
    return status;
}

}  // namespace

const PortSide kEncoderSide{"enc", "encoder side", Sides::Encoder,
                            "QV_CSL_ENC_VIDEOPORTS_getPortCfgParams", QV_CSL_ENC_VIDEOPORTS_getPortCfgParams,
                            "QV_CSL_ENC_VIDEOPORTS_getLayerCfgParams", QV_CSL_ENC_VIDEOPORTS_getLayerCfgParams,
                            true};
const PortSide kDecoderSide{"dec", "decoder side", Sides::Decoder,
                            "QV_CSL_DEC_VIDEOPORTS_getPortCfgParams", decoderPortCfg,
                            "QV_CSL_DEC_VIDEOPORTS_getLayerCfgParams", QV_CSL_DEC_VIDEOPORTS_getLayerCfgParams,
                            false};

// The decoder side takes both kinds of output port (its setter puts one
// carrying the reconstruction into display mode), the encoder side no port
// in display mode.
const PortSide &sideOf(std::uint32_t type) { return type == QV_CSL_VIDEOPORTS_TYPE_DISPLAY ? kDecoderSide : kEncoderSide; }

PortState readPort(Host &host, std::uint32_t p, std::uint32_t type, const PortSide &side)
{
    // The state keeps a pointer to side, not a copy, so side must outlive it; the two constants
    // above do.
    PortState st;
    st.port = p;
    st.type = type;
    st.side = &side;
    check(side.getCfgName, side.getCfg(host.handle(), p, &st.cfg));
    for (std::uint32_t k = 0; k < 4; ++k) check(side.getLayerName, side.getLayer(host.handle(), p, k, &st.layers[k]));
    return st;
}

std::uint32_t fedStreams(const QV_CSL_VIDEOPORTS_LAYER &layer)
{
    // The numStreams test also guards the subtraction below: with firstStream 0 and no streams, 0
    // - 1u would wrap, be cut to 31 and mark all 32 streams as fed.
    if (!layer.enable || !layer.numStreams) return 0;
    std::uint32_t fed = 0;
    // First stream 4 with 3 streams gives last 6 and the mask 0x70. First stream 30 with 4 streams
    // is cut to 30 and 31, which keeps the shift below 32.
    const unsigned last = std::min(layer.firstStream + layer.numStreams - 1u, 31u);
    for (unsigned s = layer.firstStream; s <= last; ++s) fed |= 1u << s;
    return fed;
}

void showPort(const PortState &st, Output &out)
{
    const QV_CSL_ENC_VIDEOPORTS_PORT_CFG &cfg = st.cfg;
    const PortSide &side = *st.side;
    out.field("port", st.port, "port %u    ");
    out.field("portType", st.type, nullptr);
    out.field("type", st.type == QV_CSL_VIDEOPORTS_TYPE_INPUT ? "input" : "output", "%s");
    out.words(st.type == QV_CSL_VIDEOPORTS_TYPE_RECON ? " (reconstruction)"
              : st.type == QV_CSL_VIDEOPORTS_TYPE_DISPLAY ? " (display)" : "");
    out.field("side", side.name, nullptr);
    if (st.type != QV_CSL_VIDEOPORTS_TYPE_INPUT) out.words(std::string(", ") + side.label);  // input: encoder only
    out.field("width", cfg.horRes, ", %u x ");
    out.field("height", cfg.verRes, "%u");
    out.flag("fieldMode", cfg.fieldMode, " fields", "");
    out.field("interlace", cfg.interlace, nullptr);
    {
        // The timing scope has to end before "enabled" is written, or that value would land inside
        // the timing object.
        auto t = out.object("timing");
        const TimingPreset *timing = matchTiming(cfg, st.type == QV_CSL_VIDEOPORTS_TYPE_DISPLAY);
        out.field("name", timing ? timing->name : "custom", ", timing %s");
        // Left out for the decoder side, where the offsets would show as zeros that were never
        // read from the chip.
        if (side.readsOffsets) {
            out.field("horOffset", cfg.horOffset, nullptr);
            out.field("verOffset", cfg.verOffset, nullptr);
        }
        out.field("horBackPorch", cfg.horBackPorch, " (porches h %u");
        out.field("horFrontPorch", cfg.horFrontPorch, "/%u");
        out.field("verBackPorch", cfg.verBackPorch, " v %u");
        out.field("verFrontPorch", cfg.verFrontPorch, "/%u)");
        out.field("embeddedSync", cfg.embeddedSync, nullptr);
        out.field("smpte", cfg.smpte, nullptr);
    }
    out.flag("enabled", cfg.enable != 0, ", enabled", ", disabled");
    auto layers = out.array("layers");
    for (std::uint32_t k = 0; k < 4; ++k) {
        const QV_CSL_VIDEOPORTS_LAYER &layer = st.layers[k];
        // Unused layers are skipped, so an item's index in the JSON array is not its layer number;
        // the "layer" value carries that.
        if (!layer.enable || !layer.numStreams) continue;
        auto item = out.item();
        const unsigned first = layer.firstStream, last = std::min(first + layer.numStreams - 1u, 31u);
        out.field("layer", k, "; layer %u -> ");
        out.field("firstStream", layer.firstStream, nullptr);
        out.field("numStreams", layer.numStreams, nullptr);
        {
            auto streams = out.array("streams");
            // The JSON lists each stream, while the text gets only the range: first 4 and last 6
            // give 4, 5, 6 and "streams 4-6".
            for (unsigned s = first; s <= last; ++s) out.element(s, nullptr);
        }
        out.words(last > first ? format("streams %u-%u", first, last) : format("stream %u", first));
        out.field("mbCols", layer.mbCols, " (%u x ");
        out.field("mbRows", layer.mbRows, "%u MB)");
        out.field("vertMbOffset", layer.vertMbOffset, nullptr);
        out.field("horzOffset", layer.horzOffset, nullptr);
    }
}

}  // namespace veltctl
