// The status report: everything read back from the chip through the
// library's get functions, never taken from what the tool wrote.
#include <cstdarg>
#include <cstdio>
#include <string>

#include <velt/csl.h>

#include "veltctl/command.h"
#include "veltctl/registers.h"

namespace veltctl {

using nlohmann::json;

namespace {

std::string line(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string line(const char *format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return std::string(text) + "\n";
}

void identity(Host &host, Output &out)
{
    QV_CSL_HANDLE *h = host.handle();
    std::uint32_t id = 0, year = 0, month = 0, day = 0, rev = 0;
    check("QV_CSL_VELT_REGS_get_ChipId", QV_CSL_VELT_REGS_get_ChipId(h, &id));
    check("QV_CSL_VELT_REGS_get_ChipRev_flds", QV_CSL_VELT_REGS_get_ChipRev_flds(h, &year, &month, &day, &rev));
    out.doc["chip"] = {{"target", host.describe()},
                       {"id", id},
                       {"revision", {{"year", year}, {"month", month}, {"day", day}, {"rev", rev}}},
                       {"encoderOpen", h->encState != nullptr},
                       {"decoderOpen", h->decState != nullptr}};
    out.text += line("chip      %s", host.describe().c_str());
    out.text += line("identity  ChipId %s, revision %u (date 20%02X-%02X-%02X)", hex(id, 8).c_str(),
                     static_cast<unsigned>(rev), static_cast<unsigned>(year), static_cast<unsigned>(month),
                     static_cast<unsigned>(day));
    out.text += line("contexts  encoder %s, decoder %s", h->encState ? "open" : "closed",
                     h->decState ? "open" : "closed");
}

const char *portTypeName(std::uint32_t type)
{
    switch (type) {
    case QV_CSL_VIDEOPORTS_TYPE_INPUT: return "input";
    case QV_CSL_VIDEOPORTS_TYPE_RECON: return "output (reconstruction)";
    default: return "output (display)";
    }
}

void ports(Host &host, Output &out)
{
    QV_CSL_HANDLE *h = host.handle();
    json list = json::array();
    for (std::uint32_t p = 0; p < 8; ++p) {
        std::uint32_t type = 0;
        check("QV_CSL_VELT_getVideoPortType", QV_CSL_VELT_getVideoPortType(h, p, &type));
        QV_CSL_ENC_VIDEOPORTS_PORT_CFG cfg{};
        check("QV_CSL_ENC_VIDEOPORTS_getPortCfgParams", QV_CSL_ENC_VIDEOPORTS_getPortCfgParams(h, p, &cfg));
        if (!cfg.enable) continue;
        json layers = json::array();
        std::string layerText;
        for (std::uint32_t k = 0; k < 4; ++k) {
            QV_CSL_VIDEOPORTS_LAYER layer{};
            check("QV_CSL_ENC_VIDEOPORTS_getLayerCfgParams", QV_CSL_ENC_VIDEOPORTS_getLayerCfgParams(h, p, k, &layer));
            if (!layer.enable || !layer.numStreams) continue;
            const unsigned last = layer.firstStream + layer.numStreams - 1u;
            layers.push_back({{"layer", k}, {"firstStream", layer.firstStream}, {"numStreams", layer.numStreams},
                              {"mbRows", layer.mbRows}, {"mbCols", layer.mbCols},
                              {"vertMbOffset", layer.vertMbOffset}, {"horzOffset", layer.horzOffset}});
            char text[96];
            std::snprintf(text, sizeof text, "%slayer %u -> stream%s %u%s%s (%u x %u MB)", layerText.empty() ? "" : "; ",
                          static_cast<unsigned>(k), last > layer.firstStream ? "s" : "",
                          static_cast<unsigned>(layer.firstStream), last > layer.firstStream ? "-" : "",
                          last > layer.firstStream ? std::to_string(last).c_str() : "",
                          static_cast<unsigned>(layer.mbCols), static_cast<unsigned>(layer.mbRows));
            layerText += text;
        }
        list.push_back({{"port", p},
                        {"type", type == QV_CSL_VIDEOPORTS_TYPE_INPUT ? "input" : "output"},
                        {"portType", type},
                        {"width", cfg.horRes},
                        {"height", cfg.verRes},
                        {"interlace", cfg.interlace},
                        {"timing",
                         {{"horOffset", cfg.horOffset}, {"verOffset", cfg.verOffset},
                          {"horBackPorch", cfg.horBackPorch}, {"horFrontPorch", cfg.horFrontPorch},
                          {"verBackPorch", cfg.verBackPorch}, {"verFrontPorch", cfg.verFrontPorch},
                          {"embeddedSync", cfg.embeddedSync}, {"smpte", cfg.smpte}}},
                        {"enabled", true},
                        {"layers", layers}});
        out.text += line("port %u    %s, %u x %u%s, porches h %u/%u v %u/%u, enabled%s%s", static_cast<unsigned>(p),
                         portTypeName(type), cfg.horRes, cfg.verRes, cfg.interlace ? " interlaced" : "",
                         cfg.horBackPorch, cfg.horFrontPorch, cfg.verBackPorch, cfg.verFrontPorch,
                         layerText.empty() ? "" : "; ", layerText.c_str());
    }
    out.doc["ports"] = list;
}

}  // namespace

json streamReport(Host &host, std::uint32_t s, std::string *text)
{
    QV_CSL_HANDLE *h = host.handle();
    std::uint8_t started = 0;
    check("QV_CSL_ENC_H264ENCODER_isVideoStarted", QV_CSL_ENC_H264ENCODER_isVideoStarted(h, s, &started));
    QV_CSL_ENC_H264ENCODER_VIDEOIN_ALL in{};
    in.size = sizeof in;
    in.type = QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_ALL;
    check("QV_CSL_ENC_H264ENCODER_getParams_VIDEOIN", QV_CSL_ENC_H264ENCODER_getParams_VIDEOIN(h, s, &in));
    QV_CSL_ENC_H264ENCODER_NAL nal{};
    nal.size = sizeof nal;
    check("QV_CSL_ENC_H264ENCODER_getParams_NAL", QV_CSL_ENC_H264ENCODER_getParams_NAL(h, s, &nal));
    json j = {{"stream", s},
              {"width", in.width},
              {"height", in.height},
              {"fieldMode", in.fieldMode},
              {"frameRate", in.frameRate},
              {"frameRateMult", in.frameRateMult},
              {"frameRateDiv", in.frameRateDiv},
              {"gopSize", nal.gopSize},
              {"spsGop", nal.spsGop},
              {"fixedSlices", nal.fixedSliceEnable != 0},
              {"bytesPerSlice", nal.bytesPerSlice},
              {"running", started != 0}};
    // Rate control is read back through its own group.
    std::uint32_t rc[16] = {};
    rc[0] = 0;
    const std::uint32_t rcStatus = QV_CSL_ENC_H264ENCODER_getParams_RC(h, s, rc);
    if (rcStatus == QV_CSL_ERR_NOT_SUPPORTED)
        j["rateControl"] = "not available in this build";
    else if (rcStatus)
        j["rateControl"] = statusText(rcStatus);
    if (text) {
        *text += line("stream %-2u %u x %u%s, %u fps (x%u/%u), GOP %u, slices %s, %s", static_cast<unsigned>(s),
                      static_cast<unsigned>(in.width), static_cast<unsigned>(in.height),
                      in.fieldMode ? " fields" : "", in.frameRate, in.frameRateMult, in.frameRateDiv, nal.gopSize,
                      nal.fixedSliceEnable ? (std::to_string(nal.bytesPerSlice) + " bytes").c_str() : "by macroblocks",
                      started ? "running" : "stopped");
    }
    return j;
}

namespace {

// A stream counts as configured when it runs or a port's layer feeds it.
void streams(Host &host, Output &out)
{
    std::uint32_t fed = 0;
    for (const json &port : out.doc["ports"])
        for (const json &layer : port["layers"]) {
            const unsigned first = layer["firstStream"], n = layer["numStreams"];
            for (unsigned s = first; s < first + n && s < 32; ++s) fed |= 1u << s;
        }
    json list = json::array();
    for (std::uint32_t s = 0; s < 32; ++s) {
        std::uint8_t started = 0;
        check("QV_CSL_ENC_H264ENCODER_isVideoStarted", QV_CSL_ENC_H264ENCODER_isVideoStarted(host.handle(), s, &started));
        if (!started && !(fed & (1u << s))) continue;
        list.push_back(streamReport(host, s, &out.text));
    }
    out.doc["streams"] = list;
}

void decoder(Host &host, Output &out)
{
    QV_CSL_HANDLE *h = host.handle();
    json list = json::array();
    for (std::uint32_t s = 0; s < 32; ++s) {
        std::uint8_t running = 0;
        check("QV_CSL_DEC_H264DECODER_getStreamParams",
              QV_CSL_DEC_H264DECODER_getStreamParams(h, s, &running, QV_CSL_DEC_H264DECODER_STREAM_START));
        if (!running) continue;
        QV_CSL_DEC_H264DECODER_STREAMPARAMS p{};
        p.size = sizeof p;
        check("QV_CSL_DEC_H264DECODER_getParams_STREAMPARAMS", QV_CSL_DEC_H264DECODER_getParams_STREAMPARAMS(h, s, &p));
        QV_CSL_DEC_H264DECODER_ERRORLOG log{};
        log.size = sizeof log;
        check("QV_CSL_DEC_H264DECODER_getParams_ERRORLOG", QV_CSL_DEC_H264DECODER_getParams_ERRORLOG(h, s, &log));
        list.push_back({{"stream", s},
                        {"mbRows", p.mbRows},
                        {"mbCols", p.mbCols},
                        {"numRefFrames", p.numRefFrames},
                        {"frameOnly", p.frameOnly},
                        {"errorCount", log.errorCount},
                        {"errorId", log.errorId},
                        {"dpbSizeExceeded", log.dpbSizeExceeded}});
        out.text += line("decoder %-2u %u x %u MB, %u reference frames, errors %u (last id %u)%s",
                         static_cast<unsigned>(s), p.mbCols, p.mbRows, p.numRefFrames, log.errorCount, log.errorId,
                         log.dpbSizeExceeded ? ", picture buffer exceeded" : "");
    }
    out.doc["decoder"] = list;
}

}  // namespace

void errorReport(Host &host, Output &out)
{
    QV_CSL_HANDLE *h = host.handle();
    QV_CSL_DEC_H264DECODER_NALERRSTATUS nal{};
    nal.size = sizeof nal;
    check("QV_CSL_DEC_H264DECODER_getNALERRSTATUS", QV_CSL_DEC_H264DECODER_getNALERRSTATUS(h, &nal));
    std::uint32_t vld = 0;
    check("QV_CSL_DEC_H264DECODER_getVLDERRSTATUS", QV_CSL_DEC_H264DECODER_getVLDERRSTATUS(h, &vld));
    QV_CSL_DEC_H264DECODER_MMERRSTATUS mm{};
    mm.size = sizeof mm;
    check("QV_CSL_DEC_H264DECODER_getMMERRSTATUS", QV_CSL_DEC_H264DECODER_getMMERRSTATUS(h, &mm));
    const json nalJ = {{"badInfo", nal.badInfo},
                       {"twoEnds", nal.twoEnds},
                       {"twoStarts", nal.twoStarts},
                       {"streamIdMismatch", nal.streamIdMismatch},
                       {"writeConflict", nal.writeConflict},
                       {"infoFifoOverflow", nal.infoFifoOverflow},
                       {"infoFifoUnderflow", nal.infoFifoUnderflow},
                       {"dataFifoOverflow", nal.dataFifoOverflow},
                       {"dataFifoUnderflow", nal.dataFifoUnderflow}};
    const json mmJ = {{"dramFifoOverflow", mm.dramFifoOverflow},
                      {"dramFifoUnderflow", mm.dramFifoUnderflow},
                      {"reqFifoOverflow", mm.reqFifoOverflow},
                      {"reqFifoUnderflow", mm.reqFifoUnderflow}};
    out.doc["errors"] = {{"nal", nalJ}, {"vldStreamErrors", vld}, {"memory", mmJ}};
    auto raised = [](const json &flags) {
        std::string names;
        for (const auto &[name, value] : flags.items())
            if (value != 0) names += (names.empty() ? "" : " ") + name;
        return names.empty() ? std::string("none") : names;
    };
    out.text += line("errors    NAL: %s; VLD streams: %s; memory: %s", raised(nalJ).c_str(), hex(vld, 8).c_str(),
                     raised(mmJ).c_str());
}

namespace {

void traffic(Host &host, Output &out)
{
    host.stop();
    const Traffic t = host.traffic();
    out.doc["traffic"] = {{"reads", t.reads},       {"writes", t.writes},     {"streamSelections", t.selections},
                          {"sharedMemory", t.shm},   {"logLines", t.logLines}, {"seconds", t.seconds}};
    out.text += line("\ntraffic   %zu reads, %zu writes, %zu stream selections, %zu shared-memory calls, %.3f ms",
                     t.reads, t.writes, t.selections, t.shm, t.seconds * 1e3);
}

}  // namespace

void openContexts(Host &host)
{
    QV_CSL_HANDLE *h = host.handle();
    check("QV_CSL_ENC_init", QV_CSL_ENC_init(h, 0, 1, 0));
    check("QV_CSL_DEC_init", QV_CSL_DEC_init(h, 0, 1));
}

void report(Host &host, Output &out)
{
    identity(host, out);
    ports(host, out);
    streams(host, out);
    decoder(host, out);
    errorReport(host, out);
    traffic(host, out);
}

}  // namespace veltctl
