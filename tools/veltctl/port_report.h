// A video port as the chip holds it, read back through the functions of the
// side it belongs to, and shown: for `port P` and for the status report.
#pragma once

#include <cstdint>

#include <velt/csl.h>

#include "veltctl/command.h"

namespace veltctl {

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

extern const PortSide kEncoderSide;
extern const PortSide kDecoderSide;

// The side a port belongs to unless --side says: an output port in display
// mode the decoder's, an input port or one carrying the reconstruction the
// encoder's.
const PortSide &sideOf(std::uint32_t type);

struct PortState {
    std::uint32_t port = 0, type = 0;
    const PortSide *side = &kEncoderSide;
    QV_CSL_ENC_VIDEOPORTS_PORT_CFG cfg{};
    QV_CSL_VIDEOPORTS_LAYER layers[4]{};
};

// The port's configuration, then its four layers, through the side's getters
// (the port's type read before, by the caller).
PortState readPort(Host &host, std::uint32_t port, std::uint32_t type, const PortSide &side);

// The port's line of text (without its end) and its values at the current
// place of the output.
void showPort(const PortState &port, Output &out);

// The streams an enabled layer feeds (within the 32), first to last.
std::uint32_t fedStreams(const QV_CSL_VIDEOPORTS_LAYER &layer);

}  // namespace veltctl
