// The status report: everything read back from the chip through the
// library's get functions, never taken from what the tool wrote.
#include <cstdarg>
#include <cstdio>
#include <string>

#include <velt/csl.h>

#include "veltctl/command.h"
#include "veltctl/presets.h"
#include "veltctl/registers.h"

namespace veltctl {

using nlohmann::json;

namespace {

// One line of the report's text.
std::string line(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string line(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string text = vformat(fmt, args);
    va_end(args);
    return text + "\n";
}

void identity(Host &host, Output &out)
{
    QV_CSL_HANDLE *h = host.handle();
    std::uint32_t id = 0, year = 0, month = 0, day = 0, rev = 0;
    check("QV_CSL_VELT_REGS_get_ChipId", QV_CSL_VELT_REGS_get_ChipId(h, &id));
    check("QV_CSL_VELT_REGS_get_ChipRev_flds", QV_CSL_VELT_REGS_get_ChipRev_flds(h, &year, &month, &day, &rev));
    // The revision date is kept in BCD, the year without its century.
    auto bcd = [](std::uint32_t v) { return (v >> 4 & 0xF) * 10 + (v & 0xF); };
    {
        auto chip = out.object("chip");
        out.field("target", host.describe(), "chip      %s\n");
        out.field("id", id, nullptr);
        out.words("identity  ChipId " + hex(id, 8));
        {
            auto revision = out.object("revision");
            out.field("rev", rev, ", revision %u");
            out.field("year", 2000 + bcd(year), " (date %u-");
            out.field("month", bcd(month), "%02u-");
            out.field("day", bcd(day), "%02u)\n");
        }
        out.words("contexts  ");
        out.flag("encoderOpen", h->encState != nullptr, "encoder open", "encoder closed");
        out.flag("decoderOpen", h->decState != nullptr, ", decoder open", ", decoder closed");
        out.endLine();
    }
}

// Whether bring-up did its job, from the simulated chip's memories (a board's
// are write-only): a memory counts as loaded when it holds a non-zero word. A
// reset clears every memory to 0 and every table and the font bring-up writes
// has non-zero entries. Also the simulated chip's motion. No host call.
void memories(Host &host, Output &out)
{
    const velt::sim::Chip *chip = host.chip();
    if (!chip) {
        out.doc["memories"] = {{"readable", false}};
        out.text += line("memories  tables and font not readable on a board");
        return;
    }
    auto loaded = [&](velt::sim::Memory m) {
        for (std::uint32_t word : chip->memory(m))
            if (word) return true;
        return false;
    };
    json empty = json::array();
    for (std::size_t m = 0; m < velt::sim::kMemories; ++m) {
        const auto memory = static_cast<velt::sim::Memory>(m);
        if (memory != velt::sim::Memory::Font && !loaded(memory)) empty.push_back(velt::sim::memoryName(memory));
    }
    const bool font = loaded(velt::sim::Memory::Font);
    const velt::sim::ChipConfig &config = chip->config();
    out.doc["memories"] = {{"readable", true}, {"tablesLoaded", empty.empty()}, {"emptyTables", empty},
                           {"fontLoaded", font}};
    out.doc["motion"] = {{"busyPolls", config.busyPolls}, {"fifoQueue", config.fifoQueue}};
    std::string names;
    for (const json &n : empty) names += (names.empty() ? "" : ", ") + n.get<std::string>();
    out.text += line("memories  tables %s%s%s, font %s", empty.empty() ? "loaded" : "not loaded (empty: ",
                     names.c_str(), empty.empty() ? "" : ")", font ? "loaded" : "not loaded");
    out.text += line("motion    MrfBusy for %u reads after each MrfMemoryCfg write, fed FIFO %s",
                     static_cast<unsigned>(config.busyPolls), config.fifoQueue ? "on" : "off");
}

const char *portTypeName(std::uint32_t type)
{
    switch (type) {
    case QV_CSL_VIDEOPORTS_TYPE_INPUT: return "input";
    case QV_CSL_VIDEOPORTS_TYPE_RECON: return "output (reconstruction)";
    default: return "output (display)";
    }
}

}  // namespace

void encoderGet(Host &host, std::uint32_t stream, void *rec, std::int32_t sel)
{
    check("QV_CSL_ENC_H264ENCODER_getStreamParams",
          QV_CSL_ENC_H264ENCODER_getStreamParams(host.handle(), stream, rec, sel));
}

void encoderSet(Host &host, std::uint32_t stream, void *rec, std::int32_t sel)
{
    check("QV_CSL_ENC_H264ENCODER_setStreamParams",
          QV_CSL_ENC_H264ENCODER_setStreamParams(host.handle(), stream, rec, sel));
}

void decoderGet(Host &host, std::uint32_t stream, void *rec, std::int32_t sel)
{
    check("QV_CSL_DEC_H264DECODER_getStreamParams",
          QV_CSL_DEC_H264DECODER_getStreamParams(host.handle(), stream, rec, sel));
}

void decoderSet(Host &host, std::uint32_t stream, void *rec, std::int32_t sel)
{
    check("QV_CSL_DEC_H264DECODER_setStreamParams",
          QV_CSL_DEC_H264DECODER_setStreamParams(host.handle(), stream, rec, sel));
}

json portReport(Host &host, std::uint32_t p, std::string *text)
{
    QV_CSL_HANDLE *h = host.handle();
    std::uint32_t type = 0;
    check("QV_CSL_VELT_getVideoPortType", QV_CSL_VELT_getVideoPortType(h, p, &type));
    QV_CSL_ENC_VIDEOPORTS_PORT_CFG cfg{};
    check("QV_CSL_ENC_VIDEOPORTS_getPortCfgParams", QV_CSL_ENC_VIDEOPORTS_getPortCfgParams(h, p, &cfg));
    json layers = json::array();
    std::string layerText;
    for (std::uint32_t k = 0; k < 4; ++k) {
        QV_CSL_VIDEOPORTS_LAYER layer{};
        check("QV_CSL_ENC_VIDEOPORTS_getLayerCfgParams", QV_CSL_ENC_VIDEOPORTS_getLayerCfgParams(h, p, k, &layer));
        if (!layer.enable || !layer.numStreams) continue;
        const unsigned first = layer.firstStream, last = first + layer.numStreams - 1u;
        json streams = json::array();
        for (unsigned s = first; s <= last && s < 32; ++s) streams.push_back(s);
        layers.push_back({{"layer", k},
                          {"firstStream", layer.firstStream},
                          {"numStreams", layer.numStreams},
                          {"streams", streams},
                          {"mbRows", layer.mbRows},
                          {"mbCols", layer.mbCols},
                          {"vertMbOffset", layer.vertMbOffset},
                          {"horzOffset", layer.horzOffset}});
        const std::string range = last > first ? format("s %u-%u", first, last) : format(" %u", first);
        layerText += format("%slayer %u -> stream%s (%u x %u MB)", layerText.empty() ? "" : "; ",
                            static_cast<unsigned>(k), range.c_str(), static_cast<unsigned>(layer.mbCols),
                            static_cast<unsigned>(layer.mbRows));
    }
    const TimingPreset *timing = matchTiming(cfg, type == QV_CSL_VIDEOPORTS_TYPE_DISPLAY);
    const std::string timingName = timing ? timing->name : "custom";
    if (text)
        *text += line("port %u    %s, %u x %u%s, timing %s (porches h %u/%u v %u/%u), %s%s%s", static_cast<unsigned>(p),
                      portTypeName(type), cfg.horRes, cfg.verRes, cfg.fieldMode ? " fields" : "", timingName.c_str(),
                      cfg.horBackPorch, cfg.horFrontPorch, cfg.verBackPorch, cfg.verFrontPorch,
                      cfg.enable ? "enabled" : "disabled", layerText.empty() ? "" : "; ", layerText.c_str());
    return {{"port", p},
            {"type", type == QV_CSL_VIDEOPORTS_TYPE_INPUT ? "input" : "output"},
            {"portType", type},
            {"width", cfg.horRes},
            {"height", cfg.verRes},
            {"fieldMode", cfg.fieldMode},
            {"interlace", cfg.interlace},
            {"timing",
             {{"name", timingName},
              {"horOffset", cfg.horOffset},
              {"verOffset", cfg.verOffset},
              {"horBackPorch", cfg.horBackPorch},
              {"horFrontPorch", cfg.horFrontPorch},
              {"verBackPorch", cfg.verBackPorch},
              {"verFrontPorch", cfg.verFrontPorch},
              {"embeddedSync", cfg.embeddedSync},
              {"smpte", cfg.smpte}}},
            {"enabled", cfg.enable != 0},
            {"layers", layers}};
}

namespace {

// Every enabled port.
void ports(Host &host, Output &out)
{
    json list = json::array();
    for (std::uint32_t p = 0; p < 8; ++p) {
        std::string text;
        json j = portReport(host, p, &text);
        if (!j["enabled"].get<bool>()) continue;
        list.push_back(j);
        out.text += text;
    }
    out.doc["ports"] = list;
}

// The stream's rate control read back through the get dispatcher. The mode
// comes from the register-level record: with the P and I controllers both
// off the stream has a constant QP (the constant-QP record reads it); with
// either on it is rate controlled, CBR when the drop threshold holds the CBR
// value (the chip never drops a frame for a full buffer), else VBR, and the
// figures are read back through that mode's record.
json rateControl(Host &host, std::uint32_t s, std::string *text)
{
    QV_CSL_ENC_H264ENCODER_RC_ALL all{};
    all.size = sizeof all;
    all.type = QV_CSL_ENC_H264ENCODER_RC_TYPE_ALL;
    encoderGet(host, s, &all, QV_CSL_ENC_H264ENCODER_STREAM_RC);
    if (!all.enableP && !all.enableI) {
        QV_CSL_ENC_H264ENCODER_RC_ConstantQ q{};
        q.size = sizeof q;
        q.type = QV_CSL_ENC_H264ENCODER_RC_TYPE_CONSTANTQ;
        encoderGet(host, s, &q, QV_CSL_ENC_H264ENCODER_STREAM_RC);
        *text = "constant QP " + std::to_string(q.qp);
        return {{"mode", "constantQP"}, {"qp", q.qp}};
    }
    if (all.dropThreshBits == kCbrDropThreshold) {
        QV_CSL_ENC_H264ENCODER_RC_CBR c{};
        c.size = sizeof c;
        c.type = QV_CSL_ENC_H264ENCODER_RC_TYPE_CBR;
        encoderGet(host, s, &c, QV_CSL_ENC_H264ENCODER_STREAM_RC);
        *text = "CBR " + std::to_string(c.bitRate) + " kbit/s, buffer " + std::to_string(c.bufferSize) +
                " bits, delay " + std::to_string(c.maxDelay) + " ms, level " + std::to_string(c.tuningLevel);
        return {{"mode", "CBR"},
                {"bitRate", c.bitRate},
                {"bufferSize", c.bufferSize},
                {"maxDelay", c.maxDelay},
                {"tuningLevel", c.tuningLevel},
                {"qp", all.fixedQpP}};
    }
    QV_CSL_ENC_H264ENCODER_RC_VBR v{};
    v.size = sizeof v;
    v.type = QV_CSL_ENC_H264ENCODER_RC_TYPE_VBR;
    encoderGet(host, s, &v, QV_CSL_ENC_H264ENCODER_STREAM_RC);
    *text = "VBR " + std::to_string(v.bitRate) + " kbit/s, buffer " + std::to_string(v.bufferSize) + " bits, level " +
            std::to_string(v.tuningLevel);
    return {{"mode", "VBR"},
            {"bitRate", v.bitRate},
            {"bufferSize", v.bufferSize},
            {"tuningLevel", v.tuningLevel},
            {"qp", all.fixedQpP}};
}

}  // namespace

json streamReport(Host &host, std::uint32_t s, std::string *text)
{
    std::uint8_t started = 0;
    encoderGet(host, s, &started, QV_CSL_ENC_H264ENCODER_STREAM_START);
    QV_CSL_ENC_H264ENCODER_VIDEOIN_ALL in{};
    in.size = sizeof in;
    in.type = QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_ALL;
    encoderGet(host, s, &in, QV_CSL_ENC_H264ENCODER_STREAM_VIDEOIN);
    QV_CSL_ENC_H264ENCODER_NAL nal{};
    nal.size = sizeof nal;
    encoderGet(host, s, &nal, QV_CSL_ENC_H264ENCODER_STREAM_NAL);
    std::string rcText;
    const json rc = rateControl(host, s, &rcText);
    // The stream is encoded at frameRate x mult / div frames a second, as the
    // chip's rate control takes it; at 0 the stream cannot be encoded.
    const double fps = in.frameRateDiv ? double(in.frameRate) * in.frameRateMult / in.frameRateDiv : 0.0;
    json j = {{"stream", s},
              {"width", in.width},
              {"height", in.height},
              {"fieldMode", in.fieldMode},
              {"frameRate", in.frameRate},
              {"frameRateMult", in.frameRateMult},
              {"frameRateDiv", in.frameRateDiv},
              {"encodedFps", fps},
              {"gopSize", nal.gopSize},
              {"spsGop", nal.spsGop},
              {"fixedSlices", nal.fixedSliceEnable != 0},
              {"bytesPerSlice", nal.bytesPerSlice},
              {"rateControl", rc},
              {"canEncode", fps > 0},
              {"running", started != 0}};
    if (text) {
        char rate[96];
        if (fps <= 0)
            std::snprintf(rate, sizeof rate, "input %u fps x%u/%u: no encoded frame rate, cannot encode",
                          in.frameRate, in.frameRateMult, in.frameRateDiv);
        else if (in.frameRateMult != in.frameRateDiv)
            std::snprintf(rate, sizeof rate, "%u fps x%u/%u = %g fps", in.frameRate, in.frameRateMult,
                          in.frameRateDiv, fps);
        else
            std::snprintf(rate, sizeof rate, "%u fps", in.frameRate);
        *text += line("stream %-2u %u x %u%s, %s, GOP %u, slices %s, %s, %s", static_cast<unsigned>(s),
                      static_cast<unsigned>(in.width), static_cast<unsigned>(in.height),
                      in.fieldMode ? " in fields" : "", rate, nal.gopSize,
                      nal.fixedSliceEnable ? (std::to_string(nal.bytesPerSlice) + " bytes").c_str() : "by macroblocks",
                      rcText.c_str(), started ? "running" : "stopped");
    }
    return j;
}

namespace {

// A stream counts as configured when it runs, a port's layer feeds it, or
// its frame size is no longer the 16 x 16 it has after a reset.
void streams(Host &host, Output &out)
{
    std::uint32_t fed = 0;
    for (const json &port : out.doc["ports"])
        for (const json &layer : port["layers"])
            for (const json &s : layer["streams"]) fed |= 1u << s.get<unsigned>();
    json list = json::array();
    for (std::uint32_t s = 0; s < 32; ++s) {
        std::uint8_t started = 0;
        check("QV_CSL_ENC_H264ENCODER_isVideoStarted",
              QV_CSL_ENC_H264ENCODER_isVideoStarted(host.handle(), s, &started));
        if (!started && !(fed & (1u << s))) {
            QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE fs{};
            fs.size = sizeof fs;
            fs.type = QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_FRAMESIZE;
            encoderGet(host, s, &fs, QV_CSL_ENC_H264ENCODER_STREAM_VIDEOIN);
            if (fs.width == 16 && fs.height == 16) continue;
        }
        list.push_back(streamReport(host, s, &out.text));
    }
    out.doc["streams"] = list;
}

void decoder(Host &host, Output &out)
{
    json list = json::array();
    for (std::uint32_t s = 0; s < 32; ++s) {
        std::uint8_t running = 0;
        decoderGet(host, s, &running, QV_CSL_DEC_H264DECODER_STREAM_START);
        if (!running) continue;
        QV_CSL_DEC_H264DECODER_STREAMPARAMS p{};
        p.size = sizeof p;
        decoderGet(host, s, &p, QV_CSL_DEC_H264DECODER_STREAM_STREAMPARAMS);
        QV_CSL_DEC_H264DECODER_ERRORLOG log{};
        log.size = sizeof log;
        decoderGet(host, s, &log, QV_CSL_DEC_H264DECODER_STREAM_ERRORLOG);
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

void attachContexts(Host &host, Sides sides)
{
    const bool wanted[] = {sides != Sides::Decoder, sides != Sides::Encoder};
    const blocks::Side *all[] = {&blocks::kEncoder, &blocks::kDecoder};
    for (int i = 0; i < 2; ++i)
        if (wanted[i] && !host.attach(*all[i]))
            throw ToolError("the " + host.describe() + " was never brought up (no initialised " + all[i]->name +
                            " shared block): run `veltctl up` first");
}

void openContexts(Host &host)
{
    // A side brought up already is attached to as it stands: an open would
    // rewrite its endianness and frame-drop registers.
    QV_CSL_HANDLE *h = host.handle();
    if (!host.attach(blocks::kEncoder)) check("QV_CSL_ENC_init", QV_CSL_ENC_init(h, 0, 1, 0));
    if (!host.attach(blocks::kDecoder)) check("QV_CSL_DEC_init", QV_CSL_DEC_init(h, 0, 1));
}

void report(Host &host, Output &out, bool restoreSelection)
{
    identity(host, out);
    memories(host, out);
    ports(host, out);
    streams(host, out);
    decoder(host, out);
    errorReport(host, out);
    if (restoreSelection) host.restoreSelection();
    traffic(host, out);
}

}  // namespace veltctl
