// The status report: everything read back from the chip through the
// library's get functions, never taken from what the tool wrote.
#include <algorithm>
#include <string>
#include <vector>

#include <velt/csl.h>

#include "veltctl/command.h"
#include "veltctl/presets.h"
#include "veltctl/registers.h"

namespace veltctl {

using nlohmann::json;

namespace {

// Fills the report's "chip" object from two register reads and the handle. Both reads finish
// before any output starts, so a failure there throws without leaving a half-written line.
void identity(Host &host, Output &out)
{
    QV_CSL_HANDLE *h = host.handle();
    std::uint32_t id = 0, year = 0, month = 0, day = 0, rev = 0;
    check("QV_CSL_VELT_REGS_get_ChipId", QV_CSL_VELT_REGS_get_ChipId(h, &id));
    check("QV_CSL_VELT_REGS_get_ChipRev_flds", QV_CSL_VELT_REGS_get_ChipRev_flds(h, &year, &month, &day, &rev));
    // The revision date is kept in BCD, the year without its century.
    auto bcd = [](std::uint32_t v) { return (v >> 4 & 0xF) * 10 + (v & 0xF); };
    // The returned scope keeps the object open until the function ends, and the inner braces close
    // "revision" before the context flags are written into "chip".
    auto chip = out.object("chip");
    out.field("target", host.describe(), "chip      %s\n");
    out.field("id", id, "identity  ChipId 0x%08X");
    {
        auto revision = out.object("revision");
        out.field("rev", rev, ", revision %u");
        // The BCD digits are the two nibbles: a year byte of 0x12 gives 1 x 10 + 2 = 12, printed
        // as 2012. The date is pieced together by three calls, so their order is the order in the
        // text.
        out.field("year", 2000 + bcd(year), " (date %u-");
        out.field("month", bcd(month), "%02u-");
        out.field("day", bcd(day), "%02u)\n");
    }
    out.words("contexts  ");
    // An open context is recognised by its state pointer in the handle alone; no register is read
    // for it.
    out.flag("encoderOpen", h->encState != nullptr, "encoder open", "encoder closed");
    out.flag("decoderOpen", h->decState != nullptr, ", decoder open", ", decoder closed");
    out.endLine();
}

// Whether bring-up did its job, from the simulated chip's memories (a board's
// are write-only): a memory counts as loaded when it holds a non-zero word. A
// reset clears every memory to 0 and every table and the font bring-up writes
// has non-zero entries. Also the simulated chip's motion. No host call.
void memories(Host &host, Output &out)
{
    // A null chip means the host is a board. The report then holds only "readable": false under
    // "memories" and has no "motion" object.
    const velt::sim::Chip *chip = host.chip();
    if (!chip) {
        auto unreadable = out.object("memories");
        out.flag("readable", false, "", "memories  tables and font not readable on a board\n");
        return;
    }
    // Stops at the first non-zero word, so a memory that is only partly filled counts as loaded
    // too.
    auto loaded = [&](velt::sim::Memory m) {
        for (std::uint32_t word : chip->memory(m))
            if (word) return true;
        return false;
    };
    // The font is left out of this list because it has a flag of its own below; one empty table is
    // enough to make tablesLoaded false.
    std::vector<const char *> empty;
    for (std::size_t m = 0; m < velt::sim::kMemories; ++m) {
        const auto memory = static_cast<velt::sim::Memory>(m);
        if (memory != velt::sim::Memory::Font && !loaded(memory)) empty.push_back(velt::sim::memoryName(memory));
    }
    {
        auto state = out.object("memories");
        out.field("readable", true, nullptr);
        out.words("memories  tables ");
        out.flag("tablesLoaded", empty.empty(), "loaded", "not loaded (empty: ");
        {
            auto list = out.array("emptyTables");
            for (std::size_t i = 0; i < empty.size(); ++i) out.element(std::string(empty[i]), i ? ", %s" : "%s");
        }
        // The negative text above opened a parenthesis, which is closed here after the list of
        // names. With two empty tables A and B the line reads "not loaded (empty: A, B), font
        // loaded".
        out.words(empty.empty() ? ", font " : "), font ");
        out.flag("fontLoaded", loaded(velt::sim::Memory::Font), "loaded", "not loaded");
        out.endLine();
    }
    const velt::sim::ChipConfig &config = chip->config();
    auto motion = out.object("motion");
    out.field("busyPolls", config.busyPolls, "motion    MrfBusy for %u reads after each MrfMemoryCfg write, fed FIFO ");
    out.flag("fifoQueue", config.fifoQueue, "on", "off");
    out.endLine();
}

// One port as the chip holds it: its type, configuration and the layers.
struct PortState {
    std::uint32_t port = 0, type = 0;
    QV_CSL_ENC_VIDEOPORTS_PORT_CFG cfg{};
    QV_CSL_VIDEOPORTS_LAYER layers[4]{};
};

// The encoder-side getters serve every port, whatever its type. All four layers are read, disabled
// ones included, so users of the result must test enable themselves. A failing call throws through
// check and no partial state is returned.
PortState readPort(Host &host, std::uint32_t p)
{
    QV_CSL_HANDLE *h = host.handle();
    PortState st;
    st.port = p;
    check("QV_CSL_VELT_getVideoPortType", QV_CSL_VELT_getVideoPortType(h, p, &st.type));
    check("QV_CSL_ENC_VIDEOPORTS_getPortCfgParams", QV_CSL_ENC_VIDEOPORTS_getPortCfgParams(h, p, &st.cfg));
    for (std::uint32_t k = 0; k < 4; ++k)
        check("QV_CSL_ENC_VIDEOPORTS_getLayerCfgParams",
              QV_CSL_ENC_VIDEOPORTS_getLayerCfgParams(h, p, k, &st.layers[k]));
    return st;
}

// The streams an enabled layer feeds, first to last (within the 32).
template <class Visit>
void fedStreams(const QV_CSL_VIDEOPORTS_LAYER &layer, Visit visit)
{
    // The zero test also guards the arithmetic below: with first 0 and no streams, 0 + 0 - 1u
    // would wrap round, be capped at 31 and visit all 32 streams.
    if (!layer.enable || !layer.numStreams) return;
    // A layer starting at 30 with 4 streams would end at 33; the cap makes it 31, so 30 and 31 are
    // visited. A first stream above 31 visits nothing. Callers may therefore shift 1u by s without
    // exceeding 31.
    const unsigned first = layer.firstStream, last = std::min(first + layer.numStreams - 1u, 31u);
    for (unsigned s = first; s <= last; ++s) visit(s, first, last);
}

// Writes one port as a run of fragments and leaves the line open; the caller opens the item and
// ends the line. The order of the calls is the order of the text, and values given a null format
// add nothing to that line.
void showPort(const PortState &st, Output &out)
{
    const QV_CSL_ENC_VIDEOPORTS_PORT_CFG &cfg = st.cfg;
    const bool input = st.type == QV_CSL_VIDEOPORTS_TYPE_INPUT;
    out.field("port", st.port, "port %u    ");
    out.field("portType", st.type, nullptr);
    out.field("type", std::string(input ? "input" : "output"), "%s");
    // Any output that is not a reconstruction is described as a display here.
    if (!input) out.words(st.type == QV_CSL_VIDEOPORTS_TYPE_RECON ? " (reconstruction)" : " (display)");
    out.field("width", cfg.horRes, ", %u x ");
    out.field("height", cfg.verRes, "%u");
    out.flag("fieldMode", cfg.fieldMode, " fields", "");
    out.field("interlace", cfg.interlace, nullptr);
    {
        auto timing = out.object("timing");
        // Only the display type asks for the decoder-side record. A reconstruction port is an
        // output, yet it is compared with the encoder-side timings, as an input port is. A port
        // that matches no preset is reported as "custom", with its porches printed either way.
        const TimingPreset *preset = matchTiming(cfg, st.type == QV_CSL_VIDEOPORTS_TYPE_DISPLAY);
        out.field("name", std::string(preset ? preset->name : "custom"), ", timing %s");
        out.field("horBackPorch", cfg.horBackPorch, " (porches h %u");
        out.field("horFrontPorch", cfg.horFrontPorch, "/%u");
        out.field("verBackPorch", cfg.verBackPorch, " v %u");
        out.field("verFrontPorch", cfg.verFrontPorch, "/%u)");
        out.field("horOffset", cfg.horOffset, nullptr);
        out.field("verOffset", cfg.verOffset, nullptr);
        out.field("embeddedSync", cfg.embeddedSync, nullptr);
        out.field("smpte", cfg.smpte, nullptr);
    }
    out.flag("enabled", cfg.enable != 0, ", enabled", ", disabled");
    auto layers = out.array("layers");
    for (std::uint32_t k = 0; k < 4; ++k) {
        const QV_CSL_VIDEOPORTS_LAYER &layer = st.layers[k];
        // The same condition as in fedStreams, repeated so that a layer feeding nothing leaves no
        // item. The layer's number is stored in the item because the array's positions no longer
        // match it once a layer is skipped.
        if (!layer.enable || !layer.numStreams) continue;
        auto item = out.item();
        out.field("layer", k, "; layer %u -> stream");
        out.field("firstStream", layer.firstStream, nullptr);
        out.field("numStreams", layer.numStreams, nullptr);
        {
            auto streams = out.array("streams");
            fedStreams(layer, [&](unsigned s, unsigned first, unsigned last) {
                // Completes the word "stream" begun above and prints only the ends of the range.
                // Streams 0 to 3 give "streams 0-3", with 1 and 2 present as elements but silent;
                // a lone stream 5 gives "stream 5".
                out.element(s, s == first ? (last > first ? "s %u" : " %u") : s == last ? "-%u" : nullptr);
            });
        }
        out.field("mbCols", layer.mbCols, " (%u x ");
        out.field("mbRows", layer.mbRows, "%u MB)");
        out.field("vertMbOffset", layer.vertMbOffset, nullptr);
        out.field("horzOffset", layer.horzOffset, nullptr);
    }
}

}  // namespace

// rec is untyped, so the caller must pass the record that sel stands for. The structured records
// need size set first, and type as well where they have one; the start selector takes a bare byte.
// A failure throws through check, so callers have no status to test.
void encoderGet(Host &host, std::uint32_t stream, void *rec, std::int32_t sel)
{
    check("QV_CSL_ENC_H264ENCODER_getStreamParams",
          QV_CSL_ENC_H264ENCODER_getStreamParams(host.handle(), stream, rec, sel));
}

// The same pairing of record and selector as in encoderGet applies, with rec as the input this
// time.
void encoderSet(Host &host, std::uint32_t stream, void *rec, std::int32_t sel)
{
    check("QV_CSL_ENC_H264ENCODER_setStreamParams",
          QV_CSL_ENC_H264ENCODER_setStreamParams(host.handle(), stream, rec, sel));
}

// Decoder counterpart of encoderGet. The selectors are the decoder's own constants, so an encoder
// selector must not be passed here even though both are plain integers.
void decoderGet(Host &host, std::uint32_t stream, void *rec, std::int32_t sel)
{
    check("QV_CSL_DEC_H264DECODER_getStreamParams",
          QV_CSL_DEC_H264DECODER_getStreamParams(host.handle(), stream, rec, sel));
}

// The compiler cannot tell a decoder record from an encoder one through the void pointer, so the
// choice of wrapper, record and selector has to be kept consistent by hand.
void decoderSet(Host &host, std::uint32_t stream, void *rec, std::int32_t sel)
{
    check("QV_CSL_DEC_H264DECODER_setStreamParams",
          QV_CSL_DEC_H264DECODER_setStreamParams(host.handle(), stream, rec, sel));
}

namespace {

// Every enabled port; the streams their layers feed.
std::uint32_t ports(Host &host, Output &out)
{
    // One bit per stream: a layer feeding streams 4 and 5 adds 0x30. Streams fed by several ports
    // or layers simply set the same bit again.
    std::uint32_t fed = 0;
    auto list = out.array("ports");
    for (std::uint32_t p = 0; p < 8; ++p) {
        const PortState st = readPort(host, p);
        // Skipped before its layers are looked at, so a disabled port neither appears in the list
        // nor marks streams as fed.
        if (!st.cfg.enable) continue;
        for (const QV_CSL_VIDEOPORTS_LAYER &layer : st.layers)
            fedStreams(layer, [&](unsigned s, unsigned, unsigned) { fed |= 1u << s; });
        auto item = out.item();
        showPort(st, out);
        out.endLine();
    }
    return fed;
}

// The stream's rate control read back through the get dispatcher. The mode
// comes from the register-level record: with the P and I controllers both
// off the stream has a constant QP (the constant-QP record reads it); with
// either on it is rate controlled, CBR when the drop threshold holds the CBR
// value (the chip never drops a frame for a full buffer), else VBR, and the
// figures are read back through that mode's record.
void rateControl(Host &host, std::uint32_t s, Output &out)
{
    QV_CSL_ENC_H264ENCODER_RC_ALL all{};
    // Several record types share the STREAM_RC selector, and type tells the dispatcher which one
    // it is to fill, so size and type must be set before each get.
    all.size = sizeof all;
    all.type = QV_CSL_ENC_H264ENCODER_RC_TYPE_ALL;
    encoderGet(host, s, &all, QV_CSL_ENC_H264ENCODER_STREAM_RC);
    auto rc = out.object("rateControl");
    if (!all.enableP && !all.enableI) {
        QV_CSL_ENC_H264ENCODER_RC_ConstantQ q{};
        q.size = sizeof q;
        q.type = QV_CSL_ENC_H264ENCODER_RC_TYPE_CONSTANTQ;
        encoderGet(host, s, &q, QV_CSL_ENC_H264ENCODER_STREAM_RC);
        out.field("mode", std::string("constantQP"), nullptr);
        out.field("qp", q.qp, "constant QP %u");
        return;
    }
    if (all.dropThreshBits == kCbrDropThreshold) {
        QV_CSL_ENC_H264ENCODER_RC_CBR c{};
        c.size = sizeof c;
        c.type = QV_CSL_ENC_H264ENCODER_RC_TYPE_CBR;
        encoderGet(host, s, &c, QV_CSL_ENC_H264ENCODER_STREAM_RC);
        out.field("mode", std::string("CBR"), "%s");
        out.field("bitRate", c.bitRate, " %u kbit/s");
        out.field("bufferSize", c.bufferSize, ", buffer %u bits");
        out.field("maxDelay", c.maxDelay, ", delay %u ms");
        out.field("tuningLevel", c.tuningLevel, ", level %u");
        // Taken from the register-level record read first, not from the CBR record, and kept out
        // of the text. The key "qp" is thus present in all three modes.
        out.field("qp", all.fixedQpP, nullptr);
        return;
    }
    // Everything else falls through to here. This branch writes no maxDelay, so a reader of the
    // JSON has to look at "mode" before expecting that key.
    QV_CSL_ENC_H264ENCODER_RC_VBR v{};
    v.size = sizeof v;
    v.type = QV_CSL_ENC_H264ENCODER_RC_TYPE_VBR;
    encoderGet(host, s, &v, QV_CSL_ENC_H264ENCODER_STREAM_RC);
    out.field("mode", std::string("VBR"), "%s");
    out.field("bitRate", v.bitRate, " %u kbit/s");
    out.field("bufferSize", v.bufferSize, ", buffer %u bits");
    out.field("tuningLevel", v.tuningLevel, ", level %u");
    out.field("qp", all.fixedQpP, nullptr);
}

}  // namespace

// Writes into whatever object is open and does not end the line, which lets the full report place
// it in an array item and the JSON overload use it at the top level. All three records are fetched
// before the first field is written.
void streamReport(Host &host, Output &out, std::uint32_t s)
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
    out.field("stream", s, "stream %-2u ");
    out.field("width", in.width, "%u x ");
    out.field("height", in.height, "%u");
    out.flag("fieldMode", in.fieldMode, " in fields", "");
    // The stream is encoded at frameRate x mult / div frames a second, as the
    // chip's rate control takes it; at 0 the stream cannot be encoded.
    const double fps = in.frameRateDiv ? double(in.frameRate) * in.frameRateMult / in.frameRateDiv : 0.0;
    // The factor is shown only when it changes something or explains a zero rate. 30 with 1/2
    // prints "30 fps x1/2 = 15 fps", 30 with 1/1 just "30 fps". A divisor of 0 was turned into a
    // rate of 0 rather than divided by, and prints "input 30 fps x1/0: no encoded frame rate,
    // cannot encode".
    const bool ratio = fps <= 0 || in.frameRateMult != in.frameRateDiv;
    out.field("frameRate", in.frameRate, fps > 0 ? ", %u fps" : ", input %u fps");
    out.field("frameRateMult", in.frameRateMult, ratio ? " x%u" : nullptr);
    out.field("frameRateDiv", in.frameRateDiv, ratio ? "/%u" : nullptr);
    out.field("encodedFps", fps, fps > 0 && ratio ? " = %g fps" : nullptr);
    out.flag("canEncode", fps > 0, "", ": no encoded frame rate, cannot encode");
    out.field("gopSize", nal.gopSize, ", GOP %u");
    out.field("spsGop", nal.spsGop, nullptr);
    // With fixed slices the text ends in a space for the byte count that follows; otherwise the
    // phrase is complete and bytesPerSlice gets a null format.
    out.flag("fixedSlices", nal.fixedSliceEnable != 0, ", slices ", ", slices by macroblocks");
    out.field("bytesPerSlice", nal.bytesPerSlice, nal.fixedSliceEnable ? "%u bytes" : nullptr);
    out.words(", ");
    rateControl(host, s, out);
    out.flag("running", started != 0, ", running", ", stopped");
}

// Runs the report above into an Output of its own, so one pass yields both forms. The text is
// appended to what the string already holds, and a null text asks for the JSON alone. The line is
// ended before plain() is taken.
json streamReport(Host &host, std::uint32_t stream, std::string *text)
{
    Output out;
    streamReport(host, out, stream);
    out.endLine();
    if (text) *text += out.plain();
    return out.json();
}

namespace {

// A stream counts as configured when it runs, a port's layer feeds it, or
// its frame size is no longer the 16 x 16 it has after a reset.
void streams(Host &host, Output &out, std::uint32_t fed)
{
    auto list = out.array("streams");
    for (std::uint32_t s = 0; s < 32; ++s) {
        std::uint8_t started = 0;
        check("QV_CSL_ENC_H264ENCODER_isVideoStarted",
              QV_CSL_ENC_H264ENCODER_isVideoStarted(host.handle(), s, &started));
        // The frame size is fetched only when neither cheaper test has settled the matter. A
        // stopped stream that no port feeds and whose size is exactly 16 x 16 is left out, while
        // 16 x 32 is enough to list it.
        if (!started && !(fed & (1u << s))) {
            QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE fs{};
            fs.size = sizeof fs;
            fs.type = QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_FRAMESIZE;
            encoderGet(host, s, &fs, QV_CSL_ENC_H264ENCODER_STREAM_VIDEOIN);
            if (fs.width == 16 && fs.height == 16) continue;
        }
        auto item = out.item();
        streamReport(host, out, s);
        out.endLine();
    }
}

// Lists running decoder streams only, so a stopped stream does not appear even if its error log
// holds entries. Parameters and log are read after the running test, which spares two gets for
// each idle stream.
void decoder(Host &host, Output &out)
{
    auto list = out.array("decoder");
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
        // Opened after the gets, so a failing read throws before an item for this stream has
        // begun.
        auto item = out.item();
        out.field("stream", s, "decoder %-2u ");
        out.field("mbCols", p.mbCols, "%u x ");
        out.field("mbRows", p.mbRows, "%u MB");
        out.field("numRefFrames", p.numRefFrames, ", %u reference frames");
        out.field("frameOnly", p.frameOnly, nullptr);
        out.field("errorCount", log.errorCount, ", errors %u");
        out.field("errorId", log.errorId, " (last id %u)");
        out.flag("dpbSizeExceeded", log.dpbSizeExceeded, ", picture buffer exceeded", "");
        out.endLine();
    }
}

// Each error flag of a status record, named as the JSON names it, in the
// alphabetical order the text lists them in.
template <class Record>
struct ErrorFlag {
    // The pointer to member lets errorFlags walk either kind of status record with one loop,
    // provided each flag is a std::uint8_t field of that record.
    const char *name;
    std::uint8_t Record::*member;
};

// The name serves as both JSON key and text, and nothing ties it to the member beside it, so the
// two must be changed together. A flag missing from the table is not reported at all.
constexpr ErrorFlag<QV_CSL_DEC_H264DECODER_NALERRSTATUS> kNalErrors[] = {
    {"badInfo", &QV_CSL_DEC_H264DECODER_NALERRSTATUS::badInfo},
    {"dataFifoOverflow", &QV_CSL_DEC_H264DECODER_NALERRSTATUS::dataFifoOverflow},
    {"dataFifoUnderflow", &QV_CSL_DEC_H264DECODER_NALERRSTATUS::dataFifoUnderflow},
    {"infoFifoOverflow", &QV_CSL_DEC_H264DECODER_NALERRSTATUS::infoFifoOverflow},
    {"infoFifoUnderflow", &QV_CSL_DEC_H264DECODER_NALERRSTATUS::infoFifoUnderflow},
    {"streamIdMismatch", &QV_CSL_DEC_H264DECODER_NALERRSTATUS::streamIdMismatch},
    {"twoEnds", &QV_CSL_DEC_H264DECODER_NALERRSTATUS::twoEnds},
    {"twoStarts", &QV_CSL_DEC_H264DECODER_NALERRSTATUS::twoStarts},
    {"writeConflict", &QV_CSL_DEC_H264DECODER_NALERRSTATUS::writeConflict},
};

constexpr ErrorFlag<QV_CSL_DEC_H264DECODER_MMERRSTATUS> kMemoryErrors[] = {
    {"dramFifoOverflow", &QV_CSL_DEC_H264DECODER_MMERRSTATUS::dramFifoOverflow},
    {"dramFifoUnderflow", &QV_CSL_DEC_H264DECODER_MMERRSTATUS::dramFifoUnderflow},
    {"reqFifoOverflow", &QV_CSL_DEC_H264DECODER_MMERRSTATUS::reqFifoOverflow},
    {"reqFifoUnderflow", &QV_CSL_DEC_H264DECODER_MMERRSTATUS::reqFifoUnderflow},
};

// The flags under key, the raised ones named in the text (space-separated;
// "none" when none is).
template <class Record, std::size_t N>
void errorFlags(Output &out, const char *key, const Record &record, const ErrorFlag<Record> (&flags)[N])
{
    // Tracks whether a name has been printed yet, which decides the separating space. With twoEnds
    // and twoStarts raised, the first is written bare and the second with a leading space, giving
    // "twoEnds twoStarts". Lowered flags pass an empty text but are still given to the output, so
    // the JSON has every key.
    bool any = false;
    auto group = out.object(key);
    for (const ErrorFlag<Record> &f : flags) {
        const std::uint8_t value = record.*f.member;
        std::string named = any ? " " : "";
        named += f.name;
        out.flag(f.name, value, named, "");
        any = any || value;
    }
    if (!any) out.words("none");
}

}  // namespace

// Reads the three decoder status sources first and opens the "errors" object afterwards, so a
// failed read cannot leave that object partly filled. The two flag groups and the VLD word share
// one text line, whose separators are carried by the words and formats between the calls.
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
    auto errors = out.object("errors");
    out.words("errors    NAL: ");
    errorFlags(out, "nal", nal, kNalErrors);
    out.field("vldStreamErrors", vld, "; VLD streams: 0x%08X; memory: ");
    errorFlags(out, "memory", mm, kMemoryErrors);
    out.endLine();
}

namespace {

// Must come last in a report, because it stops the host before taking the figures. They are copied
// once into t, so all the numbers printed belong to the same moment.
void traffic(Host &host, Output &out)
{
    host.stop();
    const Traffic t = host.traffic();
    auto figures = out.object("traffic");
    // Counts as unsigned long long: size_t is 32 bits wide on some hosts.
    using Count = unsigned long long;
    // Brace initialisation refuses a narrowing conversion at compile time, so the counts reach the
    // %llu format whole and with the right type.
    out.field("reads", Count{t.reads}, "\ntraffic   %llu reads");
    out.field("writes", Count{t.writes}, ", %llu writes");
    out.field("streamSelections", Count{t.selections}, ", %llu stream selections");
    out.field("sharedMemory", Count{t.shm}, ", %llu shared-memory calls");
    out.field("logLines", Count{t.logLines}, nullptr);
    // The value is kept in seconds and scaled by 1000 for the text: 0.0025 s prints as 2.500 ms.
    out.scaled("seconds", t.seconds, 1e3, ", %.3f ms\n");
}

}  // namespace

// Attaches to sides that are already up and never initialises one, in contrast to openContexts.
// Each side is wanted unless the other alone was asked for: Sides::Encoder gives true and false,
// Sides::Decoder false and true, and any other value both.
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
    // attach returning false is the normal sign that the side has yet to be initialised, not an
    // error; only a failing init throws.
    if (!host.attach(blocks::kEncoder)) check("QV_CSL_ENC_init", QV_CSL_ENC_init(h, 0, 1, 0));
    if (!host.attach(blocks::kDecoder)) check("QV_CSL_DEC_init", QV_CSL_DEC_init(h, 0, 1));
}

// Writes the sections in their fixed order into one Output. Any failing library call throws out of
// the whole report, so later sections are then not reached.
void report(Host &host, Output &out, bool restoreSelection)
{
    identity(host, out);
    memories(host, out);
    // ports is an argument, so it runs to its end before streams begins: its text comes first, and
    // the mask it returns tells streams which ones are fed.
    streams(host, out, ports(host, out));
    decoder(host, out);
    errorReport(host, out);
    // Done after the last section that reads stream state and before traffic, which stops the
    // host.
    if (restoreSelection) host.restoreSelection();
    traffic(host, out);
}

}  // namespace veltctl
