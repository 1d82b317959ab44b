// port and presets: the video ports and the presets the library exports.
#include <string>

#include <CLI/CLI.hpp>

#include <velt/csl.h>

#include "veltctl/run.h"

#include "veltctl/presets.h"

namespace veltctl {
namespace {

using nlohmann::json;

// ---- ports and presets -------------------------------------------------------------

struct PortOptions {
    std::uint32_t port = 0;
    std::string timing;
    bool enable = false, disable = false;
};

// An input port, or an output port carrying the reconstruction, is set up
// through the encoder side from the encoder-side record of the timing (an
// output port keeps its reconstruction mode); an output port in display mode
// through the decoder side from the decoder-side record. A port given a
// timing is enabled unless --disable says otherwise.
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
        if (changes)
            openContexts(host);
        else
            attachContexts(host, Sides::Encoder);
        const std::uint32_t p = o.port;
        const auto enable = static_cast<std::uint8_t>(o.disable ? 0 : 1);
        std::uint32_t type = 0;
        check("QV_CSL_VELT_getVideoPortType", QV_CSL_VELT_getVideoPortType(h, p, &type));
        if (timing) warnIfNonStandard(*timing, type == QV_CSL_VIDEOPORTS_TYPE_DISPLAY);
        if (type == QV_CSL_VIDEOPORTS_TYPE_DISPLAY) {
            QV_CSL_DEC_VIDEOPORTS_PORT_CFG cfg{};
            if (timing)
                cfg = *timing->dec;
            else if (o.enable || o.disable)
                check("QV_CSL_DEC_VIDEOPORTS_getPortCfgParams", QV_CSL_DEC_VIDEOPORTS_getPortCfgParams(h, p, &cfg));
            if (timing || o.enable || o.disable) {
                cfg.enable = enable;
                check("QV_CSL_DEC_VIDEOPORTS_setPortCfgParams", QV_CSL_DEC_VIDEOPORTS_setPortCfgParams(h, p, &cfg));
            }
        } else if (timing) {
            QV_CSL_ENC_VIDEOPORTS_PORT_CFG cfg = *timing->enc;
            cfg.recon = type == QV_CSL_VIDEOPORTS_TYPE_RECON ? 1 : 0;
            cfg.enable = enable;
            check("QV_CSL_ENC_VIDEOPORTS_setPortCfgParams", QV_CSL_ENC_VIDEOPORTS_setPortCfgParams(h, p, &cfg));
        } else if (o.enable || o.disable) {
            check("QV_CSL_ENC_VIDEOPORTS_setPortEnableFlag", QV_CSL_ENC_VIDEOPORTS_setPortEnableFlag(h, p, enable));
        }
        out.doc["port"] = portReport(host, p, &out.text);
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
    auto *enable = cPort->add_flag("--enable", port->enable, "enable the port");
    auto *disable = cPort->add_flag("--disable", port->disable, "disable the port");
    enable->excludes(disable);

    cmds.add("presets", "list every preset by kind with its key values", [](Run run) { return cmdPresets(run); });
}

}  // namespace veltctl
