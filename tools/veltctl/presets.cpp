// The library's presets by name, and their listing.
#include "veltctl/presets.h"

#include <array>
#include <cstdio>
#include <vector>

#include "presets/timing_differences.h"
#include "presets/timing_standards.h"
#include "veltctl/registers.h"

namespace veltctl {

namespace lists = velt::preset_list;
using velt::presets::DifferenceKind;
using velt::presets::StandardTiming;
using velt::presets::TimingDifference;
using velt::presets::TimingSide;

namespace {

// Filled at compile time from the library's list, in static storage, so findChipPreset can return
// a reference into it.
constexpr auto kChipPresets = [] {
    std::array<ChipPreset, std::size(lists::kChips)> chips{};
    for (std::size_t i = 0; i < chips.size(); ++i) chips[i] = {lists::kChips[i].name, lists::kChips[i].record};
    return chips;
}();

// A timing quantity as the text names it, by TimingQuantity.
struct QuantityWords {
    const char *what;
    const char *one, *many;  // the unit
};
// Indexed by the numeric value of TimingQuantity, so the rows must stand in the order of that
// enum. The static_assert below notices a missing or extra row but not two rows swapped.
constexpr QuantityWords kQuantityWords[] = {
    {"active width", "sample", "samples"},
    {"horizontal front porch", "sample", "samples"},
    {"horizontal sync + back porch", "sample", "samples"},
    {"line", "sample", "samples"},
    {"active height", "line", "lines"},
    {"vertical front porch", "line", "lines"},
    {"vertical sync + back porch", "line", "lines"},
    {"frame", "line", "lines"},
    {"interlaced", "", ""},
};
static_assert(std::size(kQuantityWords) == velt::presets::kTimingQuantities);

// The differences of a timing that concern the record of one side.
std::vector<const TimingDifference *> differencesOf(std::string_view name, bool display)
{
    // The pointers lead into the library's static table, so they stay valid after the vector is
    // gone.
    std::vector<const TimingDifference *> found;
    // A difference marked Both is kept for either side. Otherwise display true keeps only the Dec
    // ones, and display false only those of the encoder.
    for (const TimingDifference &d : velt::presets::kTimingDifferences)
        if (d.suffix == name && (d.side == TimingSide::Both || (d.side == TimingSide::Dec) == display))
            found.push_back(&d);
    return found;
}

// "horizontal front porch 16 samples (standard 19)".
std::string differenceText(const TimingDifference &d)
{
    const QuantityWords &w = kQuantityWords[static_cast<int>(d.quantity)];
    // The unit agrees with the preset's value, not the standard's: a preset of 1 against a
    // standard of 2 reads "1 line (standard 2)".
    return format("%s %u %s (standard %u)", w.what, d.preset, d.preset == 1 ? w.one : w.many, d.standard);
}

// How the record of one side differs from the timing's standard, in words;
// empty when it does not.
std::string timingDifferences(const TimingPreset &timing, bool display)
{
    const std::vector<const TimingDifference *> diffs = differencesOf(timing.name, display);
    const StandardTiming *standard = velt::presets::findStandardTiming(timing.name);
    // The empty case must return here, since the code below takes the kind and the reason from the
    // first difference.
    if (diffs.empty() || !standard) return "";
    // The std::string temporaries give %s terminated text and live until format returns.
    std::string text = format("%s differs from %s (%s)%s: ", display ? "the decoder-side record" : "the encoder-side record",
                              std::string(velt::presets::standardName(standard->standard)).c_str(),
                              std::string(standard->reference).c_str(),
                              diffs.front()->kind == DifferenceKind::Convention ? " by a convention" : "");
    // Comparing with the first pointer leaves the comma out before the first difference only. The
    // reason follows once at the end, taken from that first entry on behalf of them all.
    for (const TimingDifference *d : diffs) text += (d == diffs.front() ? "" : ", ") + differenceText(*d);
    return text + "; " + std::string(diffs.front()->reason);
}

// The symbol of a record the presets point at, or "(own record)".
std::string symbolOf(const void *record)
{
    // Callers pass optional pointers straight in, so an absent layer or VUI is listed as "null".
    if (!record) return "null";
    std::string found;
    // Records are recognised by address, not by content, so a record equal to a listed one but
    // stored elsewhere counts as its own. The lambda is generic because the families have
    // different element types. A later match replaces an earlier one.
    auto search = [&](const auto &family) {
        for (const auto &p : family)
            if (static_cast<const void *>(p.record) == record) found = p.symbol;
    };
    search(lists::kPorts);
    search(lists::kAdvanced);
    search(lists::kNal);
    search(lists::kFrameRates);
    search(lists::kFrameSizes);
    search(lists::kVideoInAdvanced);
    search(lists::kVideoInAll);
    search(lists::kRateControl);
    search(lists::kStreams);
    search(lists::kIntCfg);
    search(lists::kChips);
    // A layer entry holds two records, each with its own symbol, which the search above cannot
    // express.
    for (const auto &l : lists::kLayers) {
        if (l.enc == record) found = l.encSymbol;
        if (l.dec == record) found = l.decSymbol;
    }
    for (const TimingPreset &t : lists::kTimings)
        if (t.enc == record) found = t.encSymbol;
    return found.empty() ? "(own record)" : found;
}

// The symbol without the "st" of the object: the name in the C sources.
std::string shortName(const void *record)
{
    const std::string symbol = symbolOf(record);
    // rfind with position 0 tests only the start of the string, so "null" and "(own record)" come
    // through unchanged.
    return symbol.rfind("st", 0) == 0 ? symbol.substr(2) : symbol;
}

}  // namespace

// Finds a timing by its exact name and returns a reference into the library's table. The names
// passed over are collected on the way, so that a failed search can suggest the nearest one in the
// ToolError it throws.
const TimingPreset &findTiming(std::string_view name)
{
    std::vector<std::string> names;
    for (const TimingPreset &t : lists::kTimings) {
        if (name == t.name) return t;
        names.emplace_back(t.name);
    }
    throw ToolError(withNearest("no timing preset \"" + std::string(name) + "\"", nearestOf(name, names)) +
                    " (veltctl presets lists them all)");
}

// Takes the exact name, like findTiming, but the error lists all the chip presets instead of
// suggesting the nearest.
const ChipPreset &findChipPreset(std::string_view name)
{
    std::string all;
    for (const ChipPreset &c : kChipPresets) {
        if (name == c.name) return c;
        all += (all.empty() ? "" : ", ") + std::string(c.name);
    }
    throw ToolError("no whole-chip preset \"" + std::string(name) + "\"; the presets: " + all);
}

// Builds a mask with bit p set for each port the preset has a record for: records for ports 0 and
// 2 give 0x5. Only the presence of a record counts, and its contents are not looked at.
std::uint32_t presetPorts(const QV_CSL_ENC_GLOBAL_ALL &all)
{
    std::uint32_t ports = 0;
    for (std::uint32_t p = 0; p < 8; ++p)
        if (all.ports[p]) ports |= 1u << p;
    return ports;
}

// Names a configuration by comparing sizes, porches and field mode with one side's record of each
// timing. Other fields, such as interlace or the clock selection, do not count, so a port that
// differs only there still gets the name. If two timings agree in the compared fields, the earlier
// one in the table wins. Null means no match, which showPort prints as "custom".
const TimingPreset *matchTiming(const QV_CSL_ENC_VIDEOPORTS_PORT_CFG &cfg, bool display)
{
    // Generic, because it is applied to both the encoder and the decoder record.
    auto same = [&cfg](const auto &t) {
        return t.horRes == cfg.horRes && t.verRes == cfg.verRes && t.horBackPorch == cfg.horBackPorch &&
               t.horFrontPorch == cfg.horFrontPorch && t.verBackPorch == cfg.verBackPorch &&
               t.verFrontPorch == cfg.verFrontPorch && t.fieldMode == cfg.fieldMode;
    };
    for (const TimingPreset &t : lists::kTimings)
        if (display ? same(*t.dec) : same(*t.enc)) return &t;
    return nullptr;
}

// Prints the differences to stderr, apart from what an Output collects, and lets the caller go on.
// It prints nothing when the timing has no known standard or its record for this side does not
// differ.
void warnIfNonStandard(const TimingPreset &timing, bool display)
{
    const std::string how = timingDifferences(timing, display);
    if (!how.empty()) std::fprintf(stderr, "veltctl: warning: timing %s: %s\n", timing.name, how.c_str());
}

namespace {

// Starts a titled part of the listing, with a blank line before it unless the text is still empty.
// The title goes to the text alone; the JSON key comes from the array the caller opens next.
void section(Output &out, const char *title)
{
    out.words(std::string(out.plain().empty() ? "" : "\n") + title + "\n");
}

// A preset's row: a new item of the current array, its name in the text
// padded to a column, the values after it.
Output::Scope row(Output &out, const std::string &name, const char *mark = "  ")
{
    // The scope is handed to the caller, who must keep it in a variable while writing the row. If
    // it were dropped, the item would close at once and the next keyed value would be aimed at the
    // array, which nlohmann::json refuses by throwing.
    Output::Scope item = out.item();
    out.words(mark);
    out.field("name", name, "%-52s ");
    return item;
}

// Compares exactly the fields timingFields can put in the text, clkOutSel included, so a visible
// difference between the sides makes listTimings print the decoder's record too. A difference in
// enable alone shows only in the JSON.
template <typename Cfg>
bool sameTiming(const Cfg &a, const QV_CSL_DEC_VIDEOPORTS_PORT_CFG &b)
{
    return a.horRes == b.horRes && a.verRes == b.verRes && a.horBackPorch == b.horBackPorch &&
           a.horFrontPorch == b.horFrontPorch && a.verBackPorch == b.verBackPorch &&
           a.verFrontPorch == b.verFrontPorch && a.fieldMode == b.fieldMode && a.clkOutSel == b.clkOutSel;
}

// One side's record; shown: in the text too.
template <typename Cfg>
void timingFields(Output &out, const Cfg &c, bool shown)
{
    // Turns each format into null when the record is not to be shown, so the JSON has the same
    // keys either way.
    auto fmt = [shown](const char *f) { return shown ? f : nullptr; };
    out.field("width", c.horRes, fmt("%u x "));
    out.field("height", c.verRes, fmt("%u, "));
    out.field("horBackPorch", c.horBackPorch, fmt("h %u/"));
    out.field("horFrontPorch", c.horFrontPorch, fmt("%u, "));
    out.field("verBackPorch", c.verBackPorch, fmt("v %u/"));
    out.field("verFrontPorch", c.verFrontPorch, fmt("%u"));
    // Shown only when set. This format has no conversion, so printf ignores the value passed along
    // and prints just the words.
    out.field("fieldMode", c.fieldMode, c.fieldMode ? fmt(", fields") : nullptr);
    out.field("clkOutSel", c.clkOutSel, c.clkOutSel ? fmt(", clock %u") : nullptr);
    out.field("enable", c.enable, nullptr);
}

// Writes one axis of a standard as an object under key, for the JSON only; the scope closes it on
// return, so two calls in a row give sibling objects.
void axisFields(Output &out, const char *key, const velt::presets::TimingAxis &a)
{
    Output::Scope axis = out.object(key);
    out.field("active", a.active, nullptr);
    out.field("frontPorch", a.frontPorch, nullptr);
    out.field("syncBackPorch", a.syncBackPorch, nullptr);
    out.field("total", a.total, nullptr);
}

// The standard of a timing and every difference from it, both sides'.
void standardFields(Output &out, const TimingPreset &t)
{
    const StandardTiming *s = velt::presets::findStandardTiming(t.name);
    // A timing without a known standard gets no "standard" member at all and nothing in brackets.
    if (!s) return;
    Output::Scope standard = out.object("standard");
    out.field("name", std::string(velt::presets::standardName(s->standard)), "  [%s");
    out.field("reference", std::string(s->reference), " %s");
    axisFields(out, "horizontal", s->hor);
    axisFields(out, "vertical", s->ver);
    out.field("interlaced", s->interlaced, nullptr);
    Output::Scope list = out.array("differences");
    // Doubles as the mark for the first difference: while it is empty the separator is ": ",
    // afterwards ", ". This relies on the reasons in the table not being empty. The last one is
    // printed once after the list, which gives the form "[name reference: difference, difference;
    // reason]".
    std::string_view reason;
    for (const TimingDifference &d : velt::presets::kTimingDifferences) {
        if (d.suffix != t.name) continue;
        Output::Scope item = out.item();
        // Indexed by the value of TimingSide, so the words must follow the order of that enum.
        constexpr const char *kSides[] = {"both", "encoder", "decoder"};
        const int side = static_cast<int>(d.side);
        out.words(reason.empty() ? ": " : ", ");
        out.field("side", std::string(kSides[side]), d.side == TimingSide::Both ? nullptr : "%s ");
        out.field("quantity", std::string(velt::presets::kTimingQuantityNames[static_cast<int>(d.quantity)]), nullptr);
        out.words(differenceText(d));
        out.field("preset", d.preset, nullptr);
        out.field("standard", d.standard, nullptr);
        out.field("kind", std::string(d.kind == DifferenceKind::Real ? "real" : "convention"), nullptr);
        out.field("reason", std::string(d.reason), nullptr);
        reason = d.reason;
    }
    out.words(reason.empty() ? "]" : "; " + std::string(reason) + "]");
}

// "!" before a timing that differs from its standard for real, "~" before
// one that differs by a convention (the differences of a format are of one
// kind).
const char *standardMark(std::string_view name)
{
    // The first entry found for the timing decides the mark. Each result is two characters wide,
    // like the default mark of row, so the names stay in line.
    for (const TimingDifference &d : velt::presets::kTimingDifferences)
        if (d.suffix == name) return d.kind == DifferenceKind::Real ? "! " : "~ ";
    return "  ";
}

void listTimings(Output &out)
{
    section(out, "port timings (veltctl port P --timing NAME): encoder side; decoder side where it differs; "
                 "[the standard]; ! differs from it, ~ by a convention only");
    Output::Scope list = out.array("timings");
    for (const TimingPreset &t : lists::kTimings) {
        Output::Scope item = row(out, t.name, standardMark(t.name));
        {
            // Closed before the decoder object opens; otherwise "decoder" would be nested inside
            // "encoder".
            Output::Scope enc = out.object("encoder");
            timingFields(out, *t.enc, true);
        }
        // The decoder's values always go to the JSON, but to the text only when they differ from
        // the encoder's.
        const bool same = sameTiming(*t.enc, *t.dec);
        if (!same) out.words("; decoder ");
        {
            Output::Scope dec = out.object("decoder");
            timingFields(out, *t.dec, !same);
        }
        standardFields(out, t);
        out.endLine();
    }
}

void layerFields(Output &out, const QV_CSL_VIDEOPORTS_LAYER &l)
{
    out.field("firstStream", l.firstStream, "stream %u");
    out.field("numStreams", l.numStreams, " (%u), ");
    out.field("mbCols", l.mbCols, "%u x ");
    out.field("mbRows", l.mbRows, "%u MB at ");
    out.field("horzOffset", l.horzOffset, "%u/");
    out.field("vertMbOffset", l.vertMbOffset, "%u");
    // Only a layer that is switched off gets a word in the text; the JSON has the value in both
    // cases.
    out.field("enable", l.enable, l.enable ? nullptr : ", off");
}

// The parts of the VIDEOIN records: type 4 holds those of types 1, 2 and 3
// under the same names.
template <typename Record>
void inputRateFields(Output &out, const Record &r)
{
    // The three values join into one phrase: rate 60, multiplier 1 and divisor 2 read "input 60
    // fps x1/2".
    out.field("frameRate", r.frameRate, "input %u fps");
    out.field("frameRateMult", r.frameRateMult, " x%u");
    out.field("frameRateDiv", r.frameRateDiv, "/%u");
}

template <typename Record>
void inputSizeFields(Output &out, const Record &r)
{
    out.field("width", r.width, "%u x ");
    out.field("height", r.height, "%u");
    // Progressive sizes read "640 x 480" alone; a set field mode adds " in fields".
    out.field("fieldMode", r.fieldMode, r.fieldMode ? " in fields" : nullptr);
}

template <typename Record>
void inputTimingFields(Output &out, const Record &r)
{
    out.field("encodeThreshold", r.encodeThreshold, "encode threshold %u");
    out.field("streamOffset", r.streamOffset, ", stream offset %u");
}

// The key values of a VIDEOIN record, by its type word.
void videoInFields(Output &out, const void *rec)
{
    // The pointer carries no type, so the kind is read from the second 32-bit word before any
    // cast. A record passed here must therefore have its type word in that place, and the type
    // must match the struct it really is.
    const auto type = static_cast<const std::uint32_t *>(rec)[1];
    switch (type) {
    case QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_FRAMERATE:
        out.field("type", "frameRate", nullptr);
        inputRateFields(out, *static_cast<const QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE *>(rec));
        return;
    case QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_FRAMESIZE:
        out.field("type", "frameSize", nullptr);
        inputSizeFields(out, *static_cast<const QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE *>(rec));
        return;
    case QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_ADVANCED:
        out.field("type", "advanced", nullptr);
        inputTimingFields(out, *static_cast<const QV_CSL_ENC_H264ENCODER_VIDEOIN_ADVANCED *>(rec));
        return;
    // The part functions print no separators between one another, so the commas are added here.
    case QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_ALL: {
        const auto &r = *static_cast<const QV_CSL_ENC_H264ENCODER_VIDEOIN_ALL *>(rec);
        out.field("type", "all", nullptr);
        inputRateFields(out, r);
        out.words(", ");
        inputSizeFields(out, r);
        out.words(", ");
        inputTimingFields(out, r);
        return;
    }
    }
    // For a type not handled above, only its number is shown and no more of the record is read. In
    // the JSON "type" is then a number, not one of the words.
    out.field("type", type, "type %u");
}

// The key values of a rate-control record, by its type word.
void rateControlFields(Output &out, const void *rec)
{
    // Works as in videoInFields: the second word selects the struct, so it must be read before the
    // cast.
    const auto type = static_cast<const std::uint32_t *>(rec)[1];
    switch (type) {
    case QV_CSL_ENC_H264ENCODER_RC_TYPE_CBR: {
        const auto &r = *static_cast<const QV_CSL_ENC_H264ENCODER_RC_CBR *>(rec);
        out.field("mode", "CBR", "%s");
        out.field("bitRate", r.bitRate, " %u kbit/s");
        out.field("bufferSize", r.bufferSize, ", buffer %u bits");
        out.field("maxDelay", r.maxDelay, ", delay %u ms");
        out.field("tuningLevel", r.tuningLevel, ", level %u");
        return;
    }
    case QV_CSL_ENC_H264ENCODER_RC_TYPE_VBR: {
        const auto &r = *static_cast<const QV_CSL_ENC_H264ENCODER_RC_VBR *>(rec);
        out.field("mode", "VBR", "%s");
        out.field("bitRate", r.bitRate, " %u kbit/s");
        out.field("bufferSize", r.bufferSize, ", buffer %u bits");
        out.field("tuningLevel", r.tuningLevel, ", level %u");
        return;
    }
    case QV_CSL_ENC_H264ENCODER_RC_TYPE_CONSTANTQ: {
        const auto &r = *static_cast<const QV_CSL_ENC_H264ENCODER_RC_ConstantQ *>(rec);
        out.field("mode", "constantQP", nullptr);
        out.field("qp", r.qp, "constant QP %u");
        return;
    }
    case QV_CSL_ENC_H264ENCODER_RC_TYPE_ALL: {
        const auto &r = *static_cast<const QV_CSL_ENC_H264ENCODER_RC_ALL *>(rec);
        // The format has no conversion, so the text shows this heading while the JSON holds
        // "registers".
        out.field("mode", "registers", "register level: ");
        // The value picks the words, and the next three fields complete the phrase: enableP 0,
        // fixed QP 28 and limits 10 and 51 read "P fixed QP 28 (10-51), ".
        out.field("enableP", r.enableP, r.enableP ? "P controlled" : "P fixed");
        out.field("fixedQpP", r.fixedQpP, " QP %u");
        out.field("minQpP", r.minQpP, " (%u-");
        out.field("maxQpP", r.maxQpP, "%u), ");
        out.field("enableI", r.enableI, r.enableI ? "I controlled" : "I fixed");
        out.field("fixedQpI", r.fixedQpI, " QP %u");
        out.field("minQpI", r.minQpI, " (%u-");
        out.field("maxQpI", r.maxQpI, "%u), ");
        out.field("nomFrameBits", r.nomFrameBits, "%u bits a frame");
        out.field("bufferSizeBits", r.bufferSizeBits, ", buffer %u bits");
        out.field("dropThreshBits", r.dropThreshBits, nullptr);
        out.field("sliceMbs", r.sliceMbs, nullptr);
        return;
    }
    }
    // An unknown type is reported under "type", and the "mode" key of the known kinds is then
    // absent.
    out.field("type", type, "type %u");
}

// Takes the typed record, so encoderGroup can call it directly; the last two values go to the JSON
// only.
void advancedFields(Output &out, const QV_CSL_ENC_H264ENCODER_ADVANCED &a)
{
    out.field("profileIdc", a.profileIdc, "profile %u");
    out.field("levelIdc", a.levelIdc, ", level %u");
    out.field("intraRefreshCount", a.intraRefreshCount, ", intra refresh %u");
    out.field("fieldRefMode", a.fieldRefMode, ", field references %u");
    out.field("present", a.present, ", filter present %u");
    out.field("constrIntra", a.constrIntra, nullptr);
    out.field("dbfDisable", a.dbfDisable, nullptr);
}

void nalFields(Output &out, const QV_CSL_ENC_H264ENCODER_NAL &n)
{
    out.field("gopSize", n.gopSize, "GOP %u");
    out.field("spsGop", n.spsGop, " (SPS GOP %u), ");
    // Begins a phrase that the next field finishes. With fixed slices of 1400 bytes it reads
    // "slices of 1400 bytes"; without them it is "slices by macroblocks", and the byte count stays
    // in the JSON.
    out.flag("fixedSlices", n.fixedSliceEnable != 0, "slices of ", "slices by macroblocks");
    out.field("bytesPerSlice", n.bytesPerSlice, n.fixedSliceEnable ? "%u bytes" : nullptr);
}

void listLayersAndPorts(Output &out)
{
    section(out, "layers");
    {
        Output::Scope list = out.array("layers");
        // Two passes over one table, so that all encoder layers come before the decoder ones; each
        // row takes the symbol and the record of the same side.
        for (bool dec : {false, true})
            for (const auto &l : lists::kLayers) {
                Output::Scope item = row(out, dec ? l.decSymbol : l.encSymbol);
                layerFields(out, dec ? *l.dec : *l.enc);
                out.endLine();
            }
    }
    section(out, "whole ports");
    Output::Scope list = out.array("ports");
    for (const auto &p : lists::kPorts) {
        Output::Scope item = row(out, p.symbol);
        out.field("portCfg", symbolOf(p.record->portCfg), "timing %s, layers");
        Output::Scope layers = out.array("layers");
        // Empty layer slots are written as "null" and not skipped, so the position in the array
        // remains the layer's number.
        for (const QV_CSL_VIDEOPORTS_LAYER *l : p.record->layers) out.element(symbolOf(l), " %s");
        out.endLine();
    }
}

// One group of the encoder listing: each preset of a family, its values by
// the family's function.
template <typename Family, typename Fields>
void encoderGroup(Output &out, const Family &family, const char *group, Fields fields)
{
    // The record type changes with the family, so fields must accept a reference to that family's
    // record; the group name tells the families apart in the one JSON array.
    for (const auto &p : family) {
        Output::Scope item = row(out, p.symbol);
        out.field("group", group, nullptr);
        fields(out, *p.record);
        out.endLine();
    }
}

void listEncoderGroups(Output &out)
{
    section(out, "encoder parameter groups");
    Output::Scope list = out.array("encoder");
    encoderGroup(out, lists::kAdvanced, "advanced", advancedFields);
    encoderGroup(out, lists::kNal, "nal", nalFields);
    // Adapts videoInFields, which takes an untyped pointer, to the reference encoderGroup passes;
    // being generic, it serves all four families below.
    auto videoIn = [](Output &o, const auto &record) { videoInFields(o, &record); };
    encoderGroup(out, lists::kFrameRates, "videoIn", videoIn);
    encoderGroup(out, lists::kFrameSizes, "videoIn", videoIn);
    encoderGroup(out, lists::kVideoInAdvanced, "videoIn", videoIn);
    encoderGroup(out, lists::kVideoInAll, "videoIn", videoIn);
}

void listRateControl(Output &out)
{
    section(out, "rate control");
    Output::Scope list = out.array("rateControl");
    for (const auto &p : lists::kRateControl) {
        Output::Scope item = row(out, p.symbol);
        // The fields shown depend on the record's own type word, so presets of different modes can
        // share this list.
        rateControlFields(out, p.record);
        out.endLine();
    }
}

void listStreams(Output &out)
{
    section(out, "whole streams (the ALL group)");
    Output::Scope list = out.array("streams");
    for (const auto &p : lists::kStreams) {
        const QV_CSL_ENC_H264ENCODER_ALL &s = *p.record;
        Output::Scope item = row(out, p.symbol);
        {
            Output::Scope videoIn = out.array("videoIn");
            for (const void *v : s.videoIn) {
                // Empty slots are skipped, so an index in this JSON array is not the slot's number
                // in the stream record.
                if (!v) continue;
                Output::Scope group = out.item();
                videoInFields(out, v);
                out.words("; ");
            }
        }
        // An absent group is left out of both the text and the JSON. The same holds for rate
        // control and the advanced group below, while "vui" is always written, as "null" when
        // there is none.
        if (s.nal) {
            Output::Scope nal = out.object("nal");
            nalFields(out, *s.nal);
            out.words("; ");
        }
        if (s.rc) {
            Output::Scope rc = out.object("rateControl");
            rateControlFields(out, s.rc);
            out.words("; ");
        }
        if (s.advanced) {
            out.field("advanced", symbolOf(s.advanced), nullptr);
            // The text has the short name, while the JSON keeps the full symbol.
            out.words(shortName(s.advanced) + "; ");
        }
        out.field("vui", symbolOf(s.vui), nullptr);
        out.words(s.vui ? "VUI; " : "no VUI; ");
        out.field("start", s.start, s.start ? "started" : "stopped");
        out.endLine();
    }
}

void listChips(Output &out)
{
    section(out, "whole chip (veltctl up --preset NAME)");
    Output::Scope list = out.array("chips");
    for (const ChipPreset &c : kChipPresets) {
        Output::Scope item = row(out, c.name);
        {
            Output::Scope ports = out.object("ports");
            for (std::uint32_t p = 0; p < 8; ++p)
                if (c.all->ports[p]) {
                    out.words(format("port %u ", static_cast<unsigned>(p)));
                    // The port number is the key of an object, since unused ports are left out and
                    // an array would lose the numbering. The temporary string lasts until field
                    // returns, which is long enough for its c_str.
                    out.field(std::to_string(p).c_str(), symbolOf(c.all->ports[p]), nullptr);
                    out.words(shortName(c.all->ports[p]) + "; ");
                }
        }
        {
            Output::Scope streams = out.object("streams");
            // Streams are listed like the ports above: the stream number is the key, and slots
            // without a record are passed over.
            for (std::uint32_t s = 0; s < 32; ++s)
                if (c.all->streams[s]) {
                    out.words(format("stream %u ", static_cast<unsigned>(s)));
                    out.field(std::to_string(s).c_str(), symbolOf(c.all->streams[s]), nullptr);
                    out.words(shortName(c.all->streams[s]) + "; ");
                }
        }
        out.words("input ports needed:");
        // Opened after the blocks above have closed ports and streams, so it becomes their sibling
        // in the chip's item. With mask 0x5 the text ends in "input ports needed: 0 2".
        Output::Scope inputs = out.array("inputPorts");
        for (std::uint32_t p = 0; p < 8; ++p)
            if (presetPorts(*c.all) & (1u << p)) out.element(p, " %u");
        out.endLine();
    }
}

}  // namespace

// Writes the whole listing, one part after another; the order of the calls is the order of the
// text. Each function closes the arrays it opened before it returns, so their keys end up side by
// side at the place that was current on entry.
void listPresets(Output &out)
{
    listTimings(out);
    listLayersAndPorts(out);
    listEncoderGroups(out);
    listRateControl(out);
    listStreams(out);
    listChips(out);
}

}  // namespace veltctl
