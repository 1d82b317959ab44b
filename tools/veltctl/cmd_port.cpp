// port and presets: the video ports and the presets the library exports.
#include <string>

#include <CLI/CLI.hpp>

#include <velt/csl.h>

#include "veltctl/run.h"

#include "veltctl/presets.h"
#include "veltctl/registers.h"

namespace veltctl {
namespace {

// ---- ports and presets -------------------------------------------------------------

// The decoder side's port record read back in the encoder side's layout (the
// two records share every field but the encoder's clkInSel), so that one
// report serves both sides. Its getter leaves the offsets, the polarities and
// hostIf unread.
std::uint32_t decoderPortCfg(QV_CSL_HANDLE *h, std::uint32_t port, QV_CSL_ENC_VIDEOPORTS_PORT_CFG *cfg)
{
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

// What the two sides' port functions differ in.
struct PortSide {
    const char *name;   // as --side takes it
    const char *label;  // in the text
    Sides context;
    const char *getCfgName;
    std::uint32_t (*getCfg)(QV_CSL_HANDLE *, std::uint32_t, QV_CSL_ENC_VIDEOPORTS_PORT_CFG *);
    const char *getLayerName;
    std::uint32_t (*getLayer)(QV_CSL_HANDLE *, std::uint32_t, std::uint32_t, QV_CSL_VIDEOPORTS_LAYER *);
    bool readsOffsets;  // the getter fills horOffset and verOffset
};

constexpr PortSide kEncoderSide{"enc", "encoder side", Sides::Encoder,
                                "QV_CSL_ENC_VIDEOPORTS_getPortCfgParams", QV_CSL_ENC_VIDEOPORTS_getPortCfgParams,
                                "QV_CSL_ENC_VIDEOPORTS_getLayerCfgParams", QV_CSL_ENC_VIDEOPORTS_getLayerCfgParams,
                                true};
constexpr PortSide kDecoderSide{"dec", "decoder side", Sides::Decoder,
                                "QV_CSL_DEC_VIDEOPORTS_getPortCfgParams", decoderPortCfg,
                                "QV_CSL_DEC_VIDEOPORTS_getLayerCfgParams", QV_CSL_DEC_VIDEOPORTS_getLayerCfgParams,
                                false};

// The side a port belongs to unless --side says: an output port in display
// mode the decoder's, an input port or one carrying the reconstruction the
// encoder's. The decoder side takes both kinds of output port (its setter
// puts one carrying the reconstruction into display mode), the encoder side
// no port in display mode.
const PortSide &sideOf(std::uint32_t type) { return type == QV_CSL_VIDEOPORTS_TYPE_DISPLAY ? kDecoderSide : kEncoderSide; }

void layerReport(Host &host, std::uint32_t p, const PortSide &side, Output &out)
{
    auto layers = out.array("layers");
    for (std::uint32_t k = 0; k < 4; ++k) {
        QV_CSL_VIDEOPORTS_LAYER layer{};
        check(side.getLayerName, side.getLayer(host.handle(), p, k, &layer));
        if (!layer.enable || !layer.numStreams) continue;
        auto item = out.item();
        out.field("layer", k, "; layer %u -> ");
        out.field("firstStream", layer.firstStream, nullptr);
        out.field("numStreams", layer.numStreams, nullptr);
        const unsigned first = layer.firstStream, last = first + layer.numStreams - 1u;
        {
            auto streams = out.array("streams");
            for (unsigned s = first; s <= last && s < 32; ++s) out.element(s, nullptr);
        }
        out.words(last > first ? format("streams %u-%u", first, last) : format("stream %u", first));
        out.field("mbCols", layer.mbCols, " (%u x ");
        out.field("mbRows", layer.mbRows, "%u MB)");
        out.field("vertMbOffset", layer.vertMbOffset, nullptr);
        out.field("horzOffset", layer.horzOffset, nullptr);
    }
}

// One port read back through the side's functions: one line of text, the
// "port" object of the JSON.
void portReport(Host &host, std::uint32_t p, std::uint32_t type, const PortSide &side, Output &out)
{
    QV_CSL_ENC_VIDEOPORTS_PORT_CFG cfg{};
    check(side.getCfgName, side.getCfg(host.handle(), p, &cfg));
    const TimingPreset *timing = matchTiming(cfg, type == QV_CSL_VIDEOPORTS_TYPE_DISPLAY);
    auto port = out.object("port");
    out.field("port", p, "port %u    ");
    out.field("portType", type, nullptr);
    out.field("type", type == QV_CSL_VIDEOPORTS_TYPE_INPUT ? "input" : "output", "%s");
    out.words(type == QV_CSL_VIDEOPORTS_TYPE_RECON ? " (reconstruction)"
              : type == QV_CSL_VIDEOPORTS_TYPE_DISPLAY ? " (display)" : "");
    out.field("side", side.name, nullptr);
    out.words(std::string(", ") + side.label);
    out.field("width", cfg.horRes, ", %u x ");
    out.field("height", cfg.verRes, "%u");
    out.field("fieldMode", cfg.fieldMode, nullptr);
    if (cfg.fieldMode) out.words(" fields");
    out.field("interlace", cfg.interlace, nullptr);
    {
        auto t = out.object("timing");
        out.field("name", timing ? timing->name : "custom", ", timing %s");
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
    layerReport(host, p, side, out);
    out.endLine();
}

// The decoder-side record of a port as it stands, for a change of its enable
// alone: the getter's fields, and those it leaves unread (offsets,
// polarities, hostIf) read from the port's registers, so that setting the
// record back keeps them.
QV_CSL_DEC_VIDEOPORTS_PORT_CFG decoderPortAsItStands(QV_CSL_HANDLE *h, std::uint32_t p)
{
    QV_CSL_DEC_VIDEOPORTS_PORT_CFG cfg{};
    check("QV_CSL_DEC_VIDEOPORTS_getPortCfgParams", QV_CSL_DEC_VIDEOPORTS_getPortCfgParams(h, p, &cfg));
    std::uint32_t horOffset = 0, verOffset = 0;
    check("QV_CSL_VELT_REGS_get_PortCfg5_flds", QV_CSL_VELT_REGS_get_PortCfg5_flds(h, p, &horOffset, &verOffset));
    std::uint32_t f[16] = {};
    check("QV_CSL_VELT_REGS_get_PortCfg4_flds",
          QV_CSL_VELT_REGS_get_PortCfg4_flds(h, p, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6], &f[7], &f[8],
                                             &f[9], &f[10], &f[11], &f[12], &f[13], &f[14], &f[15]));
    cfg.horOffset = static_cast<std::uint16_t>(horOffset);
    cfg.verOffset = static_cast<std::uint16_t>(verOffset);
    cfg.hostIf = static_cast<std::uint8_t>(f[0]);
    cfg.fsyncPolarity = f[12];
    cfg.vsyncPolarity = f[13];
    cfg.hsyncPolarity = f[14];
    return cfg;
}

struct PortOptions {
    std::uint32_t port = 0;
    std::string timing, side;
    bool enable = false, disable = false;
};

// A port is set up through its side's functions: on the encoder side from
// the encoder-side record of the timing (an output port keeps its
// reconstruction mode), on the decoder side from the decoder-side record. A
// port given a timing is enabled unless --disable says otherwise.
int cmdPort(const Run &run, const PortOptions &o)
{
    const TimingPreset *timing = nullptr;
    if (!o.timing.empty()) {
        try {
            timing = &findTiming(o.timing);
        } catch (const ToolError &e) {
            throw UsageError(e.what());
        }
    }
    const bool changes = timing || o.enable || o.disable;
    return onChip(run, changes ? Mode::Changes : Mode::Shows, [&](Host &host, Output &out) {
        QV_CSL_HANDLE *h = host.handle();
        const std::uint32_t p = o.port;
        std::uint32_t type = 0;
        check("QV_CSL_VELT_getVideoPortType", QV_CSL_VELT_getVideoPortType(h, p, &type));
        const PortSide &side = o.side.empty() ? sideOf(type) : o.side == "dec" ? kDecoderSide : kEncoderSide;
        if (&side == &kDecoderSide && type == QV_CSL_VIDEOPORTS_TYPE_INPUT)
            throw ToolError(format("port %u is an input port: the decoder side drives output ports only (on a "
                                   "simulated chip `veltctl up --outputs MASK` makes output ports)", p));
        if (&side == &kEncoderSide && type == QV_CSL_VIDEOPORTS_TYPE_DISPLAY)
            throw ToolError(format("port %u is an output port in display mode: the encoder side takes an output "
                                   "port only while it carries the reconstruction; use --side dec", p));
        if (timing) warnIfNonStandard(*timing, &side == &kDecoderSide);
        if (changes)
            openContexts(host);
        else
            attachContexts(host, side.context);
        const auto enable = static_cast<std::uint8_t>(o.disable ? 0 : 1);
        if (&side == &kDecoderSide && changes) {
            QV_CSL_DEC_VIDEOPORTS_PORT_CFG cfg = timing ? *timing->dec : decoderPortAsItStands(h, p);
            cfg.enable = enable;
            check("QV_CSL_DEC_VIDEOPORTS_setPortCfgParams", QV_CSL_DEC_VIDEOPORTS_setPortCfgParams(h, p, &cfg));
        } else if (timing) {
            QV_CSL_ENC_VIDEOPORTS_PORT_CFG cfg = *timing->enc;
            cfg.recon = type == QV_CSL_VIDEOPORTS_TYPE_RECON ? 1 : 0;
            cfg.enable = enable;
            check("QV_CSL_ENC_VIDEOPORTS_setPortCfgParams", QV_CSL_ENC_VIDEOPORTS_setPortCfgParams(h, p, &cfg));
        } else if (changes) {
            check("QV_CSL_ENC_VIDEOPORTS_setPortEnableFlag", QV_CSL_ENC_VIDEOPORTS_setPortEnableFlag(h, p, enable));
        }
        portReport(host, p, type, side, out);
    });
}

int cmdPresets(const Run &run)
{
    Output out;
    listPresets(out);
    print(run.options, out, nullptr);
    return 0;
}

}  // namespace

void addPortCommands(Commands &cmds)
{
    auto port = std::make_shared<PortOptions>();
    CLI::App *cPort = cmds.add("port", "configure one video port from a timing preset and print it read back "
                                       "(without settings it writes nothing)",
                               [port](Run run) { return cmdPort(run, *port); });
    cPort->add_option("P", port->port, "video port 0 to 7")->required()->transform(kNumber)->check(CLI::Range(0, 7));
    cPort->add_option("--timing", port->timing, "timing preset, e.g. 720p60 (veltctl presets lists them); "
                                                "the port is enabled unless --disable")
        ->check(kNonEmpty);
    cPort->add_option("--side", port->side,
                      "the side that configures and reads the port: enc (an input port, or an output port "
                      "carrying the reconstruction) or dec (an output port, set from the timing's decoder-side "
                      "record through the decoder-side port functions, which put it into display mode); a port "
                      "the side does not take fails before anything is written; default: dec for an output port "
                      "in display mode, else enc")
        ->check(CLI::IsMember({"enc", "dec"}));
    auto *enable = cPort->add_flag("--enable", port->enable, "enable the port");
    auto *disable = cPort->add_flag("--disable", port->disable, "disable the port");
    enable->excludes(disable);

    cmds.add("presets", "list every preset by kind with its key values", [](Run run) { return cmdPresets(run); });
}

}  // namespace veltctl
