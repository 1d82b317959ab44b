// The library's presets by name, and their listing.
#include "veltctl/presets.h"

#include <span>
#include <vector>

#include "veltctl/registers.h"

namespace veltctl {

using nlohmann::json;

namespace {

// The timings in the library's order.
constexpr TimingPreset kTimings[] = {
    {"480i30", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_480i30, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_480i30},
    {"480p60", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_480p60, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_480p60},
    {"576i25", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_576i25, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_576i25},
    {"576p50", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_576p50, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_576p50},
    {"720p60", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_720p60, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_720p60},
    {"720p50", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_720p50, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_720p50},
    {"1080i30", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1080i30, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1080i30},
    {"1080i25", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1080i25, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1080i25},
    {"1080p60", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1080p60, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1080p60},
    {"1080p50", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1080p50, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1080p50},
    {"1080p24", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1080p24, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1080p24},
    {"1080i24", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1080i24, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1080i24},
    {"1920x1080Rp60", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1920x1080Rp60, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1920x1080Rp60},
    {"1440x480p60", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1440x480p60, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1440x480p60},
    {"1440x576p50", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1440x576p50, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1440x576p50},
    {"720x240p60", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_720x240p60, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_720x240p60},
    {"720x288p50", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_720x288p50, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_720x288p50},
    {"720p60_2", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_720p60_2, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_720p60_2},
    {"640x480p60", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_640x480p60, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_640x480p60},
    {"640x480p70", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_640x480p70, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_640x480p70},
    {"640x480p72", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_640x480p72, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_640x480p72},
    {"640x480p75", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_640x480p75, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_640x480p75},
    {"640x480p85", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_640x480p85, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_640x480p85},
    {"800x600p56", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_800x600p56, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_800x600p56},
    {"800x600p60", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_800x600p60, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_800x600p60},
    {"800x600p70", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_800x600p70, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_800x600p70},
    {"800x600p72", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_800x600p72, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_800x600p72},
    {"800x600p75", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_800x600p75, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_800x600p75},
    {"800x600p85", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_800x600p85, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_800x600p85},
    {"1024x768p60", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1024x768p60, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1024x768p60},
    {"1024x768p70", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1024x768p70, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1024x768p70},
    {"1024x768p72", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1024x768p72, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1024x768p72},
    {"1024x768p75", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1024x768p75, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1024x768p75},
    {"1024x768p85", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1024x768p85, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1024x768p85},
    {"1152x864p60", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1152x864p60, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1152x864p60},
    {"1152x864p70", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1152x864p70, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1152x864p70},
    {"1152x864p75", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1152x864p75, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1152x864p75},
    {"1152x864p85", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1152x864p85, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1152x864p85},
    {"1280x800p60", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1280x800p60, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1280x800p60},
    {"1280x960p60", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1280x960p60, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1280x960p60},
    {"1280x960p70", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1280x960p70, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1280x960p70},
    {"1280x960p72", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1280x960p72, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1280x960p72},
    {"1280x960p75", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1280x960p75, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1280x960p75},
    {"1280x960p85", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1280x960p85, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1280x960p85},
    {"1280x1024p60", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1280x1024p60, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1280x1024p60},
    {"1280x1024p70", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1280x1024p70, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1280x1024p70},
    {"1280x1024p75", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1280x1024p75, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1280x1024p75},
    {"1280x1024p85", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1280x1024p85, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1280x1024p85},
    {"1360x768p60", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1360x768p60, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1360x768p60},
    {"1366x768p60", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1366x768p60, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1366x768p60},
    {"1440x900p60", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1440x900p60, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1440x900p60},
    {"1440x900p75", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1440x900p75, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1440x900p75},
    {"1440x1050p60", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1440x1050p60, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1440x1050p60},
    {"1400x1050p60", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1400x1050p60, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1400x1050p60},
    {"1600x900p60", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1600x900p60, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1600x900p60},
    {"1600x1200Rp60", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1600x1200Rp60, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1600x1200Rp60},
    {"1600x1200p60", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1600x1200p60, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1600x1200p60},
    {"1680x1050p60", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1680x1050p60, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1680x1050p60},
    {"1680x1050p60_2", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1680x1050p60_2,
     &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1680x1050p60_2},
    {"1680x1050Rp60", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1680x1050Rp60, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1680x1050Rp60},
    {"1280x720p30", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1280x720p30, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1280x720p30},
    {"1280x720p25", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1280x720p25, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1280x720p25},
    {"1280x720p24", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1280x720p24, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1280x720p24},
    {"1920x1200Rp60", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1920x1200Rp60, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1920x1200Rp60},
    {"1920x1200p60", &stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_1920x1200p60, &stQV_CSL_DEC_VIDEOPORTS_PORT_CFG_1920x1200p60},
};

const ChipPreset kChips[] = {
    {"1080i_VP2", &stQV_CSL_ENC_GLOBAL_ALL_1080i_VP2}, {"720p_VP2", &stQV_CSL_ENC_GLOBAL_ALL_720p_VP2},
    {"480p_VP2", &stQV_CSL_ENC_GLOBAL_ALL_480p_VP2},   {"1080i_VP3", &stQV_CSL_ENC_GLOBAL_ALL_1080i_VP3},
    {"720p_VP3", &stQV_CSL_ENC_GLOBAL_ALL_720p_VP3},   {"480p_VP3", &stQV_CSL_ENC_GLOBAL_ALL_480p_VP3},
};

struct Named {
    const void *record;
    const char *symbol;
};

const Named kLayers[] = {
    {&stQV_CSL_ENC_VIDEOPORTS_LAYER_1080, "stQV_CSL_ENC_VIDEOPORTS_LAYER_1080"},
    {&stQV_CSL_ENC_VIDEOPORTS_LAYER_720, "stQV_CSL_ENC_VIDEOPORTS_LAYER_720"},
    {&stQV_CSL_ENC_VIDEOPORTS_LAYER_480, "stQV_CSL_ENC_VIDEOPORTS_LAYER_480"},
    {&stQV_CSL_DEC_VIDEOPORTS_LAYER_1080, "stQV_CSL_DEC_VIDEOPORTS_LAYER_1080"},
    {&stQV_CSL_DEC_VIDEOPORTS_LAYER_720, "stQV_CSL_DEC_VIDEOPORTS_LAYER_720"},
    {&stQV_CSL_DEC_VIDEOPORTS_LAYER_480, "stQV_CSL_DEC_VIDEOPORTS_LAYER_480"},
};

const Named kPorts[] = {
    {&stQV_CSL_ENC_VIDEOPORTS_ALL_1080i, "stQV_CSL_ENC_VIDEOPORTS_ALL_1080i"},
    {&stQV_CSL_ENC_VIDEOPORTS_ALL_720p, "stQV_CSL_ENC_VIDEOPORTS_ALL_720p"},
    {&stQV_CSL_ENC_VIDEOPORTS_ALL_480p, "stQV_CSL_ENC_VIDEOPORTS_ALL_480p"},
};

const Named kAdvanced[] = {
    {&stQV_CSL_ENC_H264ENCODER_ADVANCED_PROGRESSIVE, "stQV_CSL_ENC_H264ENCODER_ADVANCED_PROGRESSIVE"},
    {&stQV_CSL_ENC_H264ENCODER_ADVANCED_INTERLACED, "stQV_CSL_ENC_H264ENCODER_ADVANCED_INTERLACED"},
};

const Named kNal[] = {{&stQV_CSL_ENC_H264ENCODER_NAL, "stQV_CSL_ENC_H264ENCODER_NAL"}};

// The four VIDEOIN types, told apart by their type word.
const Named kVideoIn[] = {
    {&stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE_60_to_30fps, "stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE_60_to_30fps"},
    {&stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE_60fps, "stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE_60fps"},
    {&stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE_30fps, "stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE_30fps"},
    {&stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE_1080i, "stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE_1080i"},
    {&stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE_1080p, "stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE_1080p"},
    {&stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE_720p, "stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE_720p"},
    {&stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE_480p, "stQV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE_480p"},
    {&stQV_CSL_ENC_H264ENCODER_VIDEOIN_ADVANCED, "stQV_CSL_ENC_H264ENCODER_VIDEOIN_ADVANCED"},
    {&stQV_CSL_ENC_H264ENCODER_VIDEOIN_ALL_1080p30, "stQV_CSL_ENC_H264ENCODER_VIDEOIN_ALL_1080p30"},
};

// The four rate-control records, told apart by their type word.
const Named kRateControl[] = {
    {&stQV_CSL_ENC_H264ENCODER_RC_CBR, "stQV_CSL_ENC_H264ENCODER_RC_CBR"},
    {&stQV_CSL_ENC_H264ENCODER_RC_VBR, "stQV_CSL_ENC_H264ENCODER_RC_VBR"},
    {&stQV_CSL_ENC_H264ENCODER_RC_ConstantQ, "stQV_CSL_ENC_H264ENCODER_RC_ConstantQ"},
    {&stQV_CSL_ENC_H264ENCODER_RC_ALL, "stQV_CSL_ENC_H264ENCODER_RC_ALL"},
};

const Named kStreams[] = {
    {&stQV_CSL_ENC_H264ENCODER_ALL_1080i, "stQV_CSL_ENC_H264ENCODER_ALL_1080i"},
    {&stQV_CSL_ENC_H264ENCODER_ALL_720p, "stQV_CSL_ENC_H264ENCODER_ALL_720p"},
    {&stQV_CSL_ENC_H264ENCODER_ALL_480p, "stQV_CSL_ENC_H264ENCODER_ALL_480p"},
    {&stQV_CSL_ENC_H264ENCODER_ALL_D1, "stQV_CSL_ENC_H264ENCODER_ALL_D1"},
};

// The symbol of a record the presets point at, or "(own record)".
std::string symbolOf(const void *record)
{
    if (!record) return "null";
    const std::span<const Named> tables[] = {kLayers, kPorts, kAdvanced, kNal, kVideoIn, kRateControl, kStreams};
    for (const std::span<const Named> &table : tables)
        for (const Named &n : table)
            if (n.record == record) return n.symbol;
    for (const TimingPreset &t : kTimings)
        if (t.enc == record) return std::string("stQV_CSL_ENC_VIDEOPORTS_PORT_CFG_") + t.name;
    return "(own record)";
}

// The symbol without the "st" of the object: the name in the C sources.
std::string shortName(const void *record)
{
    const std::string symbol = symbolOf(record);
    return symbol.rfind("st", 0) == 0 ? symbol.substr(2) : symbol;
}

}  // namespace

const TimingPreset &findTiming(std::string_view name)
{
    std::vector<std::string> names;
    for (const TimingPreset &t : kTimings) {
        if (name == t.name) return t;
        names.emplace_back(t.name);
    }
    throw ToolError(withNearest("no timing preset \"" + std::string(name) + "\"", nearestOf(name, names)) +
                    " (veltctl presets lists them all)");
}

const ChipPreset &findChipPreset(std::string_view name)
{
    std::string all;
    for (const ChipPreset &c : kChips) {
        if (name == c.name) return c;
        all += (all.empty() ? "" : ", ") + std::string(c.name);
    }
    throw ToolError("no whole-chip preset \"" + std::string(name) + "\"; the presets: " + all);
}

std::uint32_t presetPorts(const QV_CSL_ENC_GLOBAL_ALL &all)
{
    std::uint32_t ports = 0;
    for (std::uint32_t p = 0; p < 8; ++p)
        if (all.ports[p]) ports |= 1u << p;
    return ports;
}

const TimingPreset *matchTiming(const QV_CSL_ENC_VIDEOPORTS_PORT_CFG &cfg, bool display)
{
    auto same = [&cfg](const auto &t) {
        return t.horRes == cfg.horRes && t.verRes == cfg.verRes && t.horBackPorch == cfg.horBackPorch &&
               t.horFrontPorch == cfg.horFrontPorch && t.verBackPorch == cfg.verBackPorch &&
               t.verFrontPorch == cfg.verFrontPorch && t.fieldMode == cfg.fieldMode;
    };
    for (const TimingPreset &t : kTimings)
        if (display ? same(*t.dec) : same(*t.enc)) return &t;
    return nullptr;
}

namespace {

template <typename Cfg>
json timingJson(const Cfg &c)
{
    return {{"width", c.horRes},
            {"height", c.verRes},
            {"horBackPorch", c.horBackPorch},
            {"horFrontPorch", c.horFrontPorch},
            {"verBackPorch", c.verBackPorch},
            {"verFrontPorch", c.verFrontPorch},
            {"fieldMode", c.fieldMode},
            {"clkOutSel", c.clkOutSel},
            {"enable", c.enable}};
}

template <typename Cfg>
std::string timingText(const Cfg &c)
{
    return format("%u x %u, h %u/%u, v %u/%u%s%s", c.horRes, c.verRes, c.horBackPorch, c.horFrontPorch,
                  c.verBackPorch, c.verFrontPorch, c.fieldMode ? ", fields" : "", c.clkOutSel ? ", clock 1" : "");
}

json layerJson(const QV_CSL_VIDEOPORTS_LAYER &l)
{
    return {{"firstStream", l.firstStream}, {"numStreams", l.numStreams}, {"vertMbOffset", l.vertMbOffset},
            {"horzOffset", l.horzOffset},   {"mbRows", l.mbRows},         {"mbCols", l.mbCols},
            {"enable", l.enable}};
}

// The key values of a VIDEOIN record, by its type word.
json videoInJson(const void *rec, std::string *text)
{
    const auto type = static_cast<const std::uint32_t *>(rec)[1];
    switch (type) {
    case QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_FRAMERATE: {
        const auto &r = *static_cast<const QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE *>(rec);
        *text = format("input %u fps x%u/%u", r.frameRate, r.frameRateMult, r.frameRateDiv);
        return {{"type", "frameRate"}, {"frameRate", r.frameRate}, {"frameRateMult", r.frameRateMult},
                {"frameRateDiv", r.frameRateDiv}};
    }
    case QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_FRAMESIZE: {
        const auto &r = *static_cast<const QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE *>(rec);
        *text = format("%u x %u%s", static_cast<unsigned>(r.width), static_cast<unsigned>(r.height),
                       r.fieldMode ? " in fields" : "");
        return {{"type", "frameSize"}, {"width", r.width}, {"height", r.height}, {"fieldMode", r.fieldMode}};
    }
    case QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_ADVANCED: {
        const auto &r = *static_cast<const QV_CSL_ENC_H264ENCODER_VIDEOIN_ADVANCED *>(rec);
        *text = format("encode threshold %u, stream offset %u", r.encodeThreshold, r.streamOffset);
        return {{"type", "advanced"}, {"encodeThreshold", r.encodeThreshold}, {"streamOffset", r.streamOffset}};
    }
    case QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_ALL: {
        const auto &r = *static_cast<const QV_CSL_ENC_H264ENCODER_VIDEOIN_ALL *>(rec);
        *text = format("input %u fps x%u/%u, %u x %u%s, encode threshold %u, stream offset %u", r.frameRate,
                       r.frameRateMult, r.frameRateDiv, static_cast<unsigned>(r.width),
                       static_cast<unsigned>(r.height), r.fieldMode ? " in fields" : "", r.encodeThreshold,
                       r.streamOffset);
        return {{"type", "all"},           {"frameRate", r.frameRate}, {"frameRateMult", r.frameRateMult},
                {"frameRateDiv", r.frameRateDiv}, {"width", r.width},   {"height", r.height},
                {"fieldMode", r.fieldMode}, {"encodeThreshold", r.encodeThreshold},
                {"streamOffset", r.streamOffset}};
    }
    }
    *text = format("type %u", static_cast<unsigned>(type));
    return {{"type", type}};
}

// The key values of a rate-control record, by its type word.
json rateControlJson(const void *rec, std::string *text)
{
    const auto type = static_cast<const std::uint32_t *>(rec)[1];
    switch (type) {
    case QV_CSL_ENC_H264ENCODER_RC_TYPE_CBR: {
        const auto &r = *static_cast<const QV_CSL_ENC_H264ENCODER_RC_CBR *>(rec);
        *text = format("CBR %u kbit/s, buffer %u bits, delay %u ms, level %u", static_cast<unsigned>(r.bitRate),
                       static_cast<unsigned>(r.bufferSize), static_cast<unsigned>(r.maxDelay), r.tuningLevel);
        return {{"mode", "CBR"},
                {"bitRate", r.bitRate},
                {"bufferSize", r.bufferSize},
                {"maxDelay", r.maxDelay},
                {"tuningLevel", r.tuningLevel}};
    }
    case QV_CSL_ENC_H264ENCODER_RC_TYPE_VBR: {
        const auto &r = *static_cast<const QV_CSL_ENC_H264ENCODER_RC_VBR *>(rec);
        *text = format("VBR %u kbit/s, buffer %u bits, level %u", static_cast<unsigned>(r.bitRate),
                       static_cast<unsigned>(r.bufferSize), r.tuningLevel);
        return {{"mode", "VBR"}, {"bitRate", r.bitRate}, {"bufferSize", r.bufferSize}, {"tuningLevel", r.tuningLevel}};
    }
    case QV_CSL_ENC_H264ENCODER_RC_TYPE_CONSTANTQ: {
        const auto &r = *static_cast<const QV_CSL_ENC_H264ENCODER_RC_ConstantQ *>(rec);
        *text = format("constant QP %u", r.qp);
        return {{"mode", "constantQP"}, {"qp", r.qp}};
    }
    case QV_CSL_ENC_H264ENCODER_RC_TYPE_ALL: {
        const auto &r = *static_cast<const QV_CSL_ENC_H264ENCODER_RC_ALL *>(rec);
        *text = format("register level: P %s QP %u (%u-%u), I %s QP %u (%u-%u), %u bits a frame, buffer %u bits",
                       r.enableP ? "controlled" : "fixed", r.fixedQpP, r.minQpP, r.maxQpP,
                       r.enableI ? "controlled" : "fixed", r.fixedQpI, r.minQpI, r.maxQpI,
                       static_cast<unsigned>(r.nomFrameBits), static_cast<unsigned>(r.bufferSizeBits));
        return {{"mode", "registers"}, {"enableP", r.enableP},       {"fixedQpP", r.fixedQpP},
                {"minQpP", r.minQpP},   {"maxQpP", r.maxQpP},         {"enableI", r.enableI},
                {"fixedQpI", r.fixedQpI}, {"minQpI", r.minQpI},       {"maxQpI", r.maxQpI},
                {"nomFrameBits", r.nomFrameBits}, {"bufferSizeBits", r.bufferSizeBits},
                {"dropThreshBits", r.dropThreshBits}, {"sliceMbs", r.sliceMbs}};
    }
    }
    *text = format("type %u", static_cast<unsigned>(type));
    return {{"type", type}};
}

json advancedJson(const QV_CSL_ENC_H264ENCODER_ADVANCED &a, std::string *text)
{
    *text = format("profile %u, level %u, intra refresh %u, field references %u, filter present %u",
                   static_cast<unsigned>(a.profileIdc), a.levelIdc, a.intraRefreshCount,
                   static_cast<unsigned>(a.fieldRefMode), a.present);
    return {{"profileIdc", a.profileIdc},   {"levelIdc", a.levelIdc},     {"intraRefreshCount", a.intraRefreshCount},
            {"fieldRefMode", a.fieldRefMode}, {"constrIntra", a.constrIntra}, {"dbfDisable", a.dbfDisable},
            {"present", a.present}};
}

json nalJson(const QV_CSL_ENC_H264ENCODER_NAL &n, std::string *text)
{
    *text = format("GOP %u (SPS GOP %u), slices %s", n.gopSize, n.spsGop,
                   n.fixedSliceEnable ? format("of %u bytes", n.bytesPerSlice).c_str() : "by macroblocks");
    return {{"gopSize", n.gopSize}, {"spsGop", n.spsGop}, {"fixedSlices", n.fixedSliceEnable != 0},
            {"bytesPerSlice", n.bytesPerSlice}};
}

void section(Output &out, const char *title) { out.text += std::string(out.text.empty() ? "" : "\n") + title + "\n"; }

void addRow(Output &out, const char *kind, std::string name, json values, const std::string &text)
{
    values["name"] = name;
    out.doc[kind].push_back(values);
    out.text += "  " + name + std::string(name.size() < 52 ? 52 - name.size() : 0, ' ') + " " + text + "\n";
}

}  // namespace

void listPresets(Output &out)
{
    for (const char *kind : {"timings", "layers", "ports", "encoder", "rateControl", "streams", "chips"})
        out.doc[kind] = json::array();

    section(out, "port timings (veltctl port P --timing NAME): encoder side; decoder side where it differs");
    for (const TimingPreset &t : kTimings) {
        const std::string enc = timingText(*t.enc), dec = timingText(*t.dec);
        addRow(out, "timings", t.name, {{"encoder", timingJson(*t.enc)}, {"decoder", timingJson(*t.dec)}},
               enc + (dec == enc ? "" : "; decoder " + dec));
    }

    section(out, "layers");
    for (const Named &n : kLayers) {
        const auto &l = *static_cast<const QV_CSL_VIDEOPORTS_LAYER *>(n.record);
        addRow(out, "layers", n.symbol, layerJson(l),
               format("stream %u (%u), %u x %u MB at %u/%u%s", l.firstStream, l.numStreams, l.mbCols, l.mbRows,
                      l.horzOffset, l.vertMbOffset, l.enable ? "" : ", off"));
    }

    section(out, "whole ports");
    for (const Named &n : kPorts) {
        const auto &p = *static_cast<const QV_CSL_ENC_VIDEOPORTS_ALL *>(n.record);
        json layers = json::array();
        std::string text = "timing " + symbolOf(p.portCfg) + ", layers";
        for (const QV_CSL_VIDEOPORTS_LAYER *l : p.layers) {
            layers.push_back(symbolOf(l));
            text.append(" ").append(symbolOf(l));
        }
        addRow(out, "ports", n.symbol, {{"portCfg", symbolOf(p.portCfg)}, {"layers", layers}}, text);
    }

    section(out, "encoder parameter groups");
    for (const Named &n : kAdvanced) {
        std::string text;
        json j = advancedJson(*static_cast<const QV_CSL_ENC_H264ENCODER_ADVANCED *>(n.record), &text);
        j["group"] = "advanced";
        addRow(out, "encoder", n.symbol, j, text);
    }
    for (const Named &n : kNal) {
        std::string text;
        json j = nalJson(*static_cast<const QV_CSL_ENC_H264ENCODER_NAL *>(n.record), &text);
        j["group"] = "nal";
        addRow(out, "encoder", n.symbol, j, text);
    }
    for (const Named &n : kVideoIn) {
        std::string text;
        json j = videoInJson(n.record, &text);
        j["group"] = "videoIn";
        addRow(out, "encoder", n.symbol, j, text);
    }

    section(out, "rate control");
    for (const Named &n : kRateControl) {
        std::string text;
        json j = rateControlJson(n.record, &text);
        addRow(out, "rateControl", n.symbol, j, text);
    }

    section(out, "whole streams (the ALL group)");
    for (const Named &n : kStreams) {
        const auto &s = *static_cast<const QV_CSL_ENC_H264ENCODER_ALL *>(n.record);
        json j = {{"start", s.start}};
        std::string text;
        json videoIn = json::array();
        for (const void *v : s.videoIn) {
            if (!v) continue;
            std::string part;
            videoIn.push_back(videoInJson(v, &part));
            text += part + "; ";
        }
        j["videoIn"] = videoIn;
        if (s.nal) {
            std::string part;
            j["nal"] = nalJson(*s.nal, &part);
            text += part + "; ";
        }
        if (s.rc) {
            std::string part;
            j["rateControl"] = rateControlJson(s.rc, &part);
            text += part + "; ";
        }
        if (s.advanced) {
            j["advanced"] = symbolOf(s.advanced);
            text += shortName(s.advanced) + "; ";
        }
        j["vui"] = s.vui ? symbolOf(s.vui) : "null";
        text += s.vui ? "VUI; " : "no VUI; ";
        text += s.start ? "started" : "stopped";
        addRow(out, "streams", n.symbol, j, text);
    }

    section(out, "whole chip (veltctl up --preset NAME)");
    for (const ChipPreset &c : kChips) {
        json ports = json::object(), streams = json::object();
        std::string text;
        for (std::uint32_t p = 0; p < 8; ++p)
            if (c.all->ports[p]) {
                ports[std::to_string(p)] = symbolOf(c.all->ports[p]);
                text += format("port %u %s; ", static_cast<unsigned>(p), shortName(c.all->ports[p]).c_str());
            }
        for (std::uint32_t s = 0; s < 32; ++s)
            if (c.all->streams[s]) {
                streams[std::to_string(s)] = symbolOf(c.all->streams[s]);
                text += format("stream %u %s; ", static_cast<unsigned>(s),
                               shortName(c.all->streams[s]).c_str());
            }
        text += "input ports needed:";
        json inputs = json::array();
        for (std::uint32_t p = 0; p < 8; ++p)
            if (presetPorts(*c.all) & (1u << p)) {
                inputs.push_back(p);
                text.append(" ").append(std::to_string(p));
            }
        addRow(out, "chips", c.name, {{"ports", ports}, {"streams", streams}, {"inputPorts", inputs}}, text);
    }
}

}  // namespace veltctl
