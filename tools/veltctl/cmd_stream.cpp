// encode, decode and errors: the encoder's and decoder's streams.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <CLI/CLI.hpp>

#include <velt/csl.h>

#include "veltctl/run.h"

namespace veltctl {
namespace {

using nlohmann::json;

// ---- encoder and decoder streams ---------------------------------------------------

struct EncodeOptions {
    // Each default here stands for an option that was not typed. The struct is filled by the
    // command-line parser through references taken in addStreamCommands, and cmdEncode reads it
    // afterwards.
    std::uint32_t stream = 0;
    // Held as raw text and taken apart by parseSize; an empty string means the option was not
    // given, as with fpsRatio and rc below.
    std::string size;
    bool interlaced = false;
    // Optional rather than 0 by default, because 0 is a valid request for two of them: --gop 0 and
    // --slice-bytes 0 must count as settings, while an absent option must leave the chip's value
    // alone.
    std::optional<std::uint32_t> fps, gop, sliceBytes;
    std::string fpsRatio;
    std::string rc;
    bool start = false, stop = false, iframe = false;
};

// --rc: one of the library's rate-control records, checked before the chip is touched.
struct RateControl {
    // Left alone, the variant holds its first alternative, a ConstantQ record with neither size
    // nor type filled in, so it must be assigned before record() is used. parseRateControl assigns
    // it in each accepted branch and throws otherwise.
    std::variant<QV_CSL_ENC_H264ENCODER_RC_ConstantQ, QV_CSL_ENC_H264ENCODER_RC_CBR, QV_CSL_ENC_H264ENCODER_RC_VBR> rec;
    void *record()
    {
        // Erases the type for encoderSet, which takes the three kinds through one untyped pointer.
        // The pointer leads into this object, so the RateControl must outlive the call and rec
        // must not be reassigned meanwhile.
        return std::visit([](auto &r) -> void * { return &r; }, rec);
    }
};

// A record with a size and a type word, the rest zero.
template <typename Record>
Record typedRecord(std::uint32_t type)
{
    // Value-initialising clears the fields the caller does not set, so no stack contents reach the
    // library. The type word is not derived from Record: the caller has to pair the right constant
    // with the right struct.
    Record r{};
    r.size = sizeof r;
    r.type = type;
    return r;
}

// Splits the text at its colons, picks the branch by mode name and exact part count, and
// range-checks the numbers while filling that record. It works on the text alone, so cmdEncode can
// reject a bad --rc before onChip is called.
RateControl parseRateControl(const std::string &text)
{
    std::vector<std::string> parts;
    // Empty parts are kept, so positions stay fixed and the counts below are exact: "cqp:28" gives
    // two parts, while "cqp:28:" gives three, the last one empty, and is refused. Even an empty
    // text yields one part, which makes parts[0] valid.
    for (std::size_t from = 0;;) {
        const std::size_t colon = text.find(':', from);
        parts.push_back(text.substr(from, colon == std::string::npos ? std::string::npos : colon - from));
        if (colon == std::string::npos) break;
        from = colon + 1;
    }
    // A reference into parts, which number also reads; parts must not grow after this point or the
    // reference would dangle.
    const std::string &mode = parts[0];
    // Reads part i and enforces lo to hi inclusive, naming the mode and the quantity in the error.
    // It does not check i itself: the parts.size() test in each branch has to come first.
    auto number = [&](std::size_t i, const char *what, std::uint32_t lo, std::uint32_t hi) {
        const std::uint32_t v = parseNumber(parts[i], std::string("--rc ") + mode + " " + what);
        if (v < lo || v > hi)
            throw UsageError("--rc " + mode + ": " + what + " " + std::to_string(v) + " is not in " +
                             std::to_string(lo) + " to " + std::to_string(hi));
        return v;
    };
    // As an upper limit this is the largest 32-bit value, so for buffer size and delay the check
    // amounts to refusing 0.
    constexpr std::uint32_t kMax = 0xFFFFFFFF;
    RateControl rc;
    if (mode == "cqp" && parts.size() == 2) {
        auto q = typedRecord<QV_CSL_ENC_H264ENCODER_RC_ConstantQ>(QV_CSL_ENC_H264ENCODER_RC_TYPE_CONSTANTQ);
        // The 0 to 51 check runs before the cast, so narrowing to 8 bits loses nothing; the LEVEL
        // casts below rely on their 0 to 8 range in the same way.
        q.qp = static_cast<std::uint8_t>(number(1, "QP", 0, 51));
        rc.rec = q;
    } else if (mode == "cbr" && parts.size() == 5) {
        auto c = typedRecord<QV_CSL_ENC_H264ENCODER_RC_CBR>(QV_CSL_ENC_H264ENCODER_RC_TYPE_CBR);
        c.bitRate = number(1, "KBPS", 1, kMaxBitRate);
        c.bufferSize = number(2, "BUFFER (bits)", 1, kMax);
        c.maxDelay = number(3, "DELAY (ms)", 1, kMax);
        c.tuningLevel = static_cast<std::uint8_t>(number(4, "LEVEL", 0, 8));
        rc.rec = c;
    } else if (mode == "vbr" && parts.size() == 4) {
        auto v = typedRecord<QV_CSL_ENC_H264ENCODER_RC_VBR>(QV_CSL_ENC_H264ENCODER_RC_TYPE_VBR);
        v.bitRate = number(1, "KBPS", 1, kMaxBitRate);
        v.bufferSize = number(2, "BUFFER (bits)", 1, kMax);
        v.tuningLevel = static_cast<std::uint8_t>(number(3, "LEVEL", 0, 8));
        rc.rec = v;
    } else {
        // Reached for an unknown mode and also for a known one with the wrong number of parts,
        // such as "cbr:5000", which has two parts where five are needed.
        throw UsageError("--rc: \"" + text + "\" is not cqp:QP, cbr:KBPS:BUFFER:DELAY:LEVEL or vbr:KBPS:BUFFER:LEVEL");
    }
    return rc;
}

// Width and height as the library takes them: 1 to 128 macroblocks each way
// (rows of one field with --interlaced), each rounded up to whole 16-pixel
// macroblocks.
std::pair<std::uint32_t, std::uint32_t> parseSize(const std::string &text, bool interlaced)
{
    // Either letter case separates the two numbers, and what follows the first one is handed whole
    // to parseNumber as the height.
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string::npos) throw UsageError("--size: \"" + text + "\" is not WIDTHxHEIGHT");
    const std::uint32_t w = parseNumber(text.substr(0, x), "--size width");
    const std::uint32_t h = parseNumber(text.substr(x + 1), "--size height");
    // An interlaced frame is checked by the lines of one field, the odd line dropped: 4097 >> 1 is
    // 2048 and passes, 4098 >> 1 is 2049 and fails, and a height of 1 gives 0 rows and fails too.
    const std::uint32_t rows = h >> (interlaced ? 1 : 0);
    if (w < 1 || w > 2048 || rows < 1 || rows > 2048)
        throw UsageError("--size: " + text + ": the width is 1 to 2048 pixels, the height 1 to 2048 lines (" +
                         "2 to 4097 with --interlaced); each is rounded up to whole 16-pixel macroblocks");
    // Returns the pixels as typed, neither rounded nor halved; the interlacing travels separately,
    // in the fieldMode word that cmdEncode sets.
    return {w, h};
}

// --fps-ratio MULT/DIV: 1 to 255 each.
std::pair<std::uint8_t, std::uint8_t> parseRatio(const std::string &text)
{
    // Splits at the first slash and leaves the rest to parseNumber, so "1/2" gives 1 and 2. The
    // range check below makes both 8-bit casts lossless and keeps a zero divisor out of the
    // record.
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos) throw UsageError("--fps-ratio: \"" + text + "\" is not MULT/DIV");
    const std::uint32_t mult = parseNumber(text.substr(0, slash), "--fps-ratio MULT");
    const std::uint32_t div = parseNumber(text.substr(slash + 1), "--fps-ratio DIV");
    if (mult < 1 || mult > 255 || div < 1 || div > 255)
        throw UsageError("--fps-ratio: " + text + ": MULT and DIV are 1 to 255");
    return {static_cast<std::uint8_t>(mult), static_cast<std::uint8_t>(div)};
}

// Reads the stream's current frame-rate record from the chip. cmdEncode uses it twice: to see
// whether CBR or VBR has a rate to work from, and as the base it edits for --fps and --fps-ratio.
QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE frameRateOf(Host &host, std::uint32_t stream)
{
    // Frame rate and frame size go through the same STREAM_VIDEOIN selector, so the type word must
    // be set before the get to say which of the two records is meant.
    auto fr = typedRecord<QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE>(QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_FRAMERATE);
    encoderGet(host, stream, &fr, QV_CSL_ENC_H264ENCODER_STREAM_VIDEOIN);
    return fr;
}

// One setting of encode: what the user typed and what it does to the chip.
struct Setting {
    // The text used in failure messages. It can name two options at once, because options that
    // share one library record are written together as one setting.
    std::string option;
    // Does the library calls for this setting. Failure is reported by throwing; applySettings
    // turns a LibraryError into its summary and lets other exceptions pass through unchanged.
    std::function<void()> apply;
};

// The settings in their order, each applied whole before the next; a failing
// library call ends the command naming the call, its status and meaning, the
// settings that reached the chip and those that did not.
void applySettings(const std::vector<Setting> &settings)
{
    for (std::size_t i = 0; i < settings.size(); ++i) {
        try {
            settings[i].apply();
        } catch (const LibraryError &e) {
            // The index splits the list into before, at and after the failure. With --fps, --size
            // and --rc, a failure at i = 1 reports --fps as reached, --size as failed and --rc as
            // not applied.
            std::string done, left;
            for (std::size_t k = 0; k < i; ++k) done += (done.empty() ? "" : ", ") + settings[k].option;
            for (std::size_t k = i + 1; k < settings.size(); ++k) left += (left.empty() ? "" : ", ") + settings[k].option;
            throw ToolError(settings[i].option + ": " + e.what() + "\n  reached the chip: " +
                            (done.empty() ? "nothing" : done) + "\n  failed: " + settings[i].option +
                            " (what the library wrote before the failure stays)\n  not applied: " +
                            (left.empty() ? "nothing" : left));
        }
    }
}

// Checks the options without the chip, then inside onChip builds an ordered list of settings,
// applies it and reads the stream back for the report. Without settings the list stays empty and
// just the report remains.
int cmdEncode(const Run &run, const EncodeOptions &o)
{
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
    if (!o.size.empty()) size = parseSize(o.size, o.interlaced);
    // Interlacing is written as part of the frame-size record, so without a size there is no
    // record to carry it.
    if (o.interlaced && !size) throw UsageError("--interlaced goes with --size");
    if (o.fps && (*o.fps < 1 || *o.fps > 255)) throw UsageError("--fps: 1 to 255 frames per second");
    std::optional<std::pair<std::uint8_t, std::uint8_t>> ratio;
    if (!o.fpsRatio.empty()) ratio = parseRatio(o.fpsRatio);
    // The field is 16 bits wide; checking here keeps the later cast from silently wrapping, where
    // 65536 would become 0.
    if (o.gop && *o.gop > 0xFFFF) throw UsageError("--gop: 0 to 65535 frames");
    // The middle test lets 0 through, as it turns fixed-size slices off instead of giving a size.
    if (o.sliceBytes && *o.sliceBytes && (*o.sliceBytes < 32 || *o.sliceBytes > 32799))
        throw UsageError("--slice-bytes: 0 (slices by macroblocks) or 32 to 32799");
    std::optional<RateControl> rc;
    if (!o.rc.empty()) rc = parseRateControl(o.rc);
    // True for CBR and VBR. Constant QP is left out because it does not depend on the stream's
    // frame rate.
    const bool computed = rc && !std::holds_alternative<QV_CSL_ENC_H264ENCODER_RC_ConstantQ>(rc->rec);
    // The optionals are tested for presence, not value, so --gop 0 counts as a change. A new
    // option that writes must be added here, or the command would run in the showing mode while
    // writing.
    const bool changes = o.fps || ratio || size || o.gop || o.sliceBytes || rc || o.start || o.stop || o.iframe;
    return onChip(run, changes ? Mode::Changes : Mode::Shows, [&](Host &host, Output &out) {
        if (changes)
            openContexts(host);
        else
            attachContexts(host, Sides::Encoder);
        const std::uint32_t s = o.stream;
        // CBR and VBR are computed from the encoded frame rate: a stream
        // whose rate is 0 cannot have them, which is said before any write.
        if (computed && !o.fps && !ratio) {
            const QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE fr = frameRateOf(host, s);
            // One zero among the three is enough: 30 fps x 1/0 has no usable rate any more than 0
            // fps x 1/1 has. The message below can take the mode from the first three letters
            // because both computed modes have three-letter names.
            if (!fr.frameRate || !fr.frameRateMult || !fr.frameRateDiv)
                throw ToolError("--rc " + o.rc.substr(0, 3) + ": stream " + std::to_string(s) +
                                " has no encoded frame rate (" + std::to_string(fr.frameRate) + " fps x " +
                                std::to_string(fr.frameRateMult) + "/" + std::to_string(fr.frameRateDiv) +
                                "), which CBR and VBR are computed from: give --fps (and --fps-ratio)");
        }
        // The order of the pushes is the order of the writes. The lambdas capture by reference the
        // host, the stream number and the parsed values, so the list has to be run before this
        // function body ends.
        std::vector<Setting> settings;
        // Both options live in one record, so they form one setting and one write.
        if (o.fps || ratio)
            settings.push_back({o.fps && ratio ? "--fps --fps-ratio" : o.fps ? "--fps" : "--fps-ratio", [&] {
                                    QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE fr = frameRateOf(host, s);
                                    if (o.fps) fr.frameRate = static_cast<std::uint8_t>(*o.fps);
                                    // An absent ratio resets the multiplier and divisor to 1/1
                                    // instead of keeping the chip's, so --fps 30 alone encodes at
                                    // 30. With --fps-ratio alone, the frame rate just read is kept
                                    // and the ratio is replaced.
                                    fr.frameRateMult = ratio ? ratio->first : 1;
                                    fr.frameRateDiv = ratio ? ratio->second : 1;
                                    encoderSet(host, s, &fr, QV_CSL_ENC_H264ENCODER_STREAM_VIDEOIN);
                                }});
        if (size)
            settings.push_back({"--size", [&] {
                                    auto fs = typedRecord<QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE>(
                                        QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_FRAMESIZE);
                                    fs.width = size->first;
                                    fs.height = size->second;
                                    fs.fieldMode = o.interlaced ? 1 : 0;
                                    encoderSet(host, s, &fs, QV_CSL_ENC_H264ENCODER_STREAM_VIDEOIN);
                                }});
        if (o.gop || o.sliceBytes)
            settings.push_back({o.gop && o.sliceBytes ? "--gop --slice-bytes" : o.gop ? "--gop" : "--slice-bytes", [&] {
                                    QV_CSL_ENC_H264ENCODER_NAL nal{};
                                    nal.size = sizeof nal;
                                    // Reads the record first because it is written back whole:
                                    // with --gop alone, the slice fields must return to the chip
                                    // as they were, and with --slice-bytes alone the GOP length
                                    // must.
                                    encoderGet(host, s, &nal, QV_CSL_ENC_H264ENCODER_STREAM_NAL);
                                    if (o.gop) nal.gopSize = static_cast<std::uint16_t>(*o.gop);
                                    if (o.sliceBytes) {
                                        // For 0 the enable is cleared and bytesPerSlice keeps the
                                        // value read. For 1500, say, the enable becomes 1 and the
                                        // size 1500; the 32799 limit fits the 16-bit field.
                                        nal.fixedSliceEnable = *o.sliceBytes ? 1 : 0;
                                        if (*o.sliceBytes) nal.bytesPerSlice = static_cast<std::uint16_t>(*o.sliceBytes);
                                    }
                                    encoderSet(host, s, &nal, QV_CSL_ENC_H264ENCODER_STREAM_NAL);
                                }});
        // Rate control last of the parameters: CBR and VBR are computed from
        // the stream's frame rate, size and GOP as the chip now holds them.
        if (rc) settings.push_back({"--rc", [&] { encoderSet(host, s, rc->record(), QV_CSL_ENC_H264ENCODER_STREAM_RC); }});
        // Start, stop and the I-frame request have no option value to pass, but encoderSet still
        // wants an address. It is declared out here so that it is alive when applySettings runs
        // the lambdas.
        std::uint8_t unused = 0;
        // Comes after the parameters, so a stream started by this command starts with the new
        // settings already written. The parser refuses --start with --stop, so the choice below
        // never has to weigh both.
        if (o.start || o.stop)
            settings.push_back({o.start ? "--start" : "--stop", [&] {
                                    encoderSet(host, s, &unused,
                                               o.start ? QV_CSL_ENC_H264ENCODER_STREAM_START
                                                       : QV_CSL_ENC_H264ENCODER_STREAM_STOP);
                                }});
        if (o.iframe)
            settings.push_back({"--iframe", [&] { encoderSet(host, s, &unused, QV_CSL_ENC_H264ENCODER_STREAM_IFRAME); }});
        // If a setting fails this throws, and the report below is not produced.
        applySettings(settings);
        std::string text;
        // A statement of its own, so that text is filled before the arguments of merge are
        // evaluated; inside that call the order would not be guaranteed.
        json stream = streamReport(host, s, &text);
        out.merge("stream", std::move(stream), text);
    });
}

struct DecodeOptions {
    // Filled by the parser through references, like EncodeOptions. The optionals tell an absent
    // option from a typed 0, and an empty speedScale means a scale of 1/1.
    std::uint32_t stream = 0;
    bool start = false, stop = false;
    std::optional<std::uint32_t> displayTime, refClock;
    std::string speedScale;
};

// The VUI record's fields as the stream's VuiParam registers hold them, in
// the record's order.
struct VuiField {
    // Serves both as the key in the structured output and as the label in the text.
    const char *name;
    std::uint32_t (*value)(const QV_CSL_H264_VUI &);
};

// Makes one plain function per record field, widening its value to 32 bits. Fields of different
// integer types thereby share one function pointer type, which is what lets them sit in a single
// table.
template <auto Member>
std::uint32_t member(const QV_CSL_H264_VUI &vui)
{
    return vui.*Member;
}

// Drives the VUI part of decoderReport: a field missing here is not reported, and the order here
// is the order of output.
constexpr VuiField kVuiFields[] = {
    {"chroma_sample_loc_type_bottom_field", member<&QV_CSL_H264_VUI::chroma_sample_loc_type_bottom_field>},
    {"chroma_sample_loc_type_top_field", member<&QV_CSL_H264_VUI::chroma_sample_loc_type_top_field>},
    {"video_format", member<&QV_CSL_H264_VUI::video_format>},
    {"motion_vectors_over_pic_boundaries_flag", member<&QV_CSL_H264_VUI::motion_vectors_over_pic_boundaries_flag>},
    {"bitstream_restriction_flag", member<&QV_CSL_H264_VUI::bitstream_restriction_flag>},
    {"pic_struct_present_flag", member<&QV_CSL_H264_VUI::pic_struct_present_flag>},
    {"low_delay_hrd_flag", member<&QV_CSL_H264_VUI::low_delay_hrd_flag>},
    {"nal_vcl_parameters_present_flag", member<&QV_CSL_H264_VUI::nal_vcl_parameters_present_flag>},
    {"nal_hrd_parameters_present_flag", member<&QV_CSL_H264_VUI::nal_hrd_parameters_present_flag>},
    {"fixed_frame_rate_flag", member<&QV_CSL_H264_VUI::fixed_frame_rate_flag>},
    {"timing_info_present_flag", member<&QV_CSL_H264_VUI::timing_info_present_flag>},
    {"chroma_loc_info_present_flag", member<&QV_CSL_H264_VUI::chroma_loc_info_present_flag>},
    {"colour_description_present_flag", member<&QV_CSL_H264_VUI::colour_description_present_flag>},
    {"video_full_range_flag", member<&QV_CSL_H264_VUI::video_full_range_flag>},
    {"video_signal_type_present_flag", member<&QV_CSL_H264_VUI::video_signal_type_present_flag>},
    {"overscan_appropriate_flag", member<&QV_CSL_H264_VUI::overscan_appropriate_flag>},
    {"overscan_info_present_flag", member<&QV_CSL_H264_VUI::overscan_info_present_flag>},
    {"aspect_ratio_info_present_flag", member<&QV_CSL_H264_VUI::aspect_ratio_info_present_flag>},
    {"vui_parameters_present_flag", member<&QV_CSL_H264_VUI::vui_parameters_present_flag>},
    {"sar_height", member<&QV_CSL_H264_VUI::sar_height>},
    {"sar_width", member<&QV_CSL_H264_VUI::sar_width>},
    {"num_units_in_tick", member<&QV_CSL_H264_VUI::num_units_in_tick>},
    {"timeScale", member<&QV_CSL_H264_VUI::timeScale>},
    {"matrix_coefficients", member<&QV_CSL_H264_VUI::matrix_coefficients>},
    {"transfer_characteristics", member<&QV_CSL_H264_VUI::transfer_characteristics>},
    {"colour_primaries", member<&QV_CSL_H264_VUI::colour_primaries>},
    {"aspect_ratio_idc", member<&QV_CSL_H264_VUI::aspect_ratio_idc>},
    {"max_dec_frame_buffering", member<&QV_CSL_H264_VUI::max_dec_frame_buffering>},
    {"num_reorder_frames", member<&QV_CSL_H264_VUI::num_reorder_frames>},
    {"log2_max_mv_length_vertical", member<&QV_CSL_H264_VUI::log2_max_mv_length_vertical>},
    {"log2_max_mv_length_horizontal", member<&QV_CSL_H264_VUI::log2_max_mv_length_horizontal>},
    {"max_bits_per_mb_denom", member<&QV_CSL_H264_VUI::max_bits_per_mb_denom>},
    {"max_bytes_per_pic_denom", member<&QV_CSL_H264_VUI::max_bytes_per_pic_denom>},
    {"time_offset_length", member<&QV_CSL_H264_VUI::time_offset_length>},
    {"dpb_output_delay_length_minus1", member<&QV_CSL_H264_VUI::dpb_output_delay_length_minus1>},
    {"cpb_removal_delay_length_minus1", member<&QV_CSL_H264_VUI::cpb_removal_delay_length_minus1>},
    {"initial_cpb_removal_delay_length_minus1", member<&QV_CSL_H264_VUI::initial_cpb_removal_delay_length_minus1>},
    {"cpb_size_scale", member<&QV_CSL_H264_VUI::cpb_size_scale>},
    {"bit_rate_scale", member<&QV_CSL_H264_VUI::bit_rate_scale>},
    {"cbr_flag_1", member<&QV_CSL_H264_VUI::cbr_flag_1>},
    {"cbr_flag_0", member<&QV_CSL_H264_VUI::cbr_flag_0>},
    {"cpb_cnt_minus1", member<&QV_CSL_H264_VUI::cpb_cnt_minus1>},
    {"cpb_size_value_minus1_0", member<&QV_CSL_H264_VUI::cpb_size_value_minus1_0>},
    {"bit_rate_value_minus1_0", member<&QV_CSL_H264_VUI::bit_rate_value_minus1_0>},
    {"cpb_size_value_minus1_1", member<&QV_CSL_H264_VUI::cpb_size_value_minus1_1>},
    {"bit_rate_value_minus1_1", member<&QV_CSL_H264_VUI::bit_rate_value_minus1_1>},
};

// A record with its size word, the rest zero.
template <typename Record>
Record sizedRecord()
{
    // Like typedRecord, but for records selected by the get or set command alone, which have no
    // type word to fill.
    Record r{};
    r.size = sizeof r;
    return r;
}

// Every report group of one decoder stream, through the get dispatcher
// (each selects the stream first), then the decoder's chip-wide error
// status. The stream parameters are read without their clear, so nothing
// is written.
void decoderReport(Host &host, std::uint32_t s, const std::optional<std::uint32_t> &refClock,
                   std::pair<std::uint32_t, std::uint32_t> scale, Output &out)
{
    // The running state is read through the STREAM_START selector into a single byte, not into a
    // record with a size word. The reads come before the first output, so a failing one leaves no
    // half-printed stream report from this function.
    std::uint8_t running = 0;
    decoderGet(host, s, &running, QV_CSL_DEC_H264DECODER_STREAM_START);
    auto adv = sizedRecord<QV_CSL_DEC_H264DECODER_ADVANCED>();
    decoderGet(host, s, &adv, QV_CSL_DEC_H264DECODER_STREAM_ADVANCED);
    auto vld = sizedRecord<QV_CSL_DEC_H264DECODER_VLD>();
    decoderGet(host, s, &vld, QV_CSL_DEC_H264DECODER_STREAM_VLD);
    auto params = sizedRecord<QV_CSL_DEC_H264DECODER_STREAMPARAMS>();
    decoderGet(host, s, &params, QV_CSL_DEC_H264DECODER_STREAM_STREAMPARAMS);
    auto log = sizedRecord<QV_CSL_DEC_H264DECODER_ERRORLOG>();
    decoderGet(host, s, &log, QV_CSL_DEC_H264DECODER_STREAM_ERRORLOG);
    auto vui = sizedRecord<QV_CSL_H264_VUI>();
    decoderGet(host, s, &vui, QV_CSL_DEC_H264DECODER_STREAM_VUI);
    std::uint32_t throughput = 0;
    // Without a reference clock the library is not asked, and the throughput group at the end is
    // left out.
    if (refClock) {
        const std::uint32_t status =
            QV_CSL_DEC_H264DECODER_getSpeedMb(host.handle(), *refClock, scale.second, scale.first, &throughput);
        // The tool passes a pointer and a divisor: this status then speaks of the chip's DRAM configuration.
        if (status == QV_CSL_ERR_NULL_POINTER)
            throw ToolError("QV_CSL_DEC_H264DECODER_getSpeedMb failed: " + statusText(status) +
                            ", here: the DRAM clock configuration gives no throughput (a zero DramPllControl.M "
                            "without bypass, DrcCfg2.refreshInterval or DrcCfg3.tdmCycles, a DrcCfg2.refreshLength "
                            "above its interval, or a result above 32 bits; bring-up leaves DrcCfg2 as it is)");
        // Handles the remaining statuses; the null-pointer one was taken out above because its
        // general meaning would mislead here. The call takes the divisor before the multiplier,
        // the reverse of the order in scale.
        check("QV_CSL_DEC_H264DECODER_getSpeedMb", status);
    }

    // This handle stays in scope to the end of the function, while the groups below hold theirs in
    // inner blocks, so they nest inside the stream object. The format strings carry the
    // separators, so reordering the fields would also break the text line.
    auto stream = out.object("stream");
    out.field("stream", s, "decoder stream %u: ");
    out.flag("running", running != 0, "running", "stopped");
    out.field("displayTime", adv.displayTime, ", display time %u");
    out.field("speedMb", adv.speedMb, ", speed %u MB");
    out.field("numDecodedPictureBuffers", adv.numDecodedPictureBuffers, ", %u picture buffers");
    out.field("baseAddress", adv.baseAddress, " at %u\n");
    {
        auto v = out.object("vld");
        out.words("vld      ");
        const std::pair<const char *, std::uint8_t> controls[] = {{"spsPpsClear", vld.spsPpsClear},
                                                                  {"spsPpsUnfreeze", vld.spsPpsUnfreeze},
                                                                  {"iSliceUnfreeze", vld.iSliceUnfreeze},
                                                                  {"freezeOnCorruptNal", vld.freezeOnCorruptNal},
                                                                  {"freezeOnMissingNal", vld.freezeOnMissingNal}};
        // Tracks whether any control was set, for the text alone: a cleared control prints an
        // empty string, and without this the line would end with nothing after its heading.
        bool none = true;
        for (const auto &[name, value] : controls) {
            out.flag(name, value != 0, (std::string(" ") + name).c_str(), "");
            none = none && !value;
        }
        out.words(none ? " no control set\n" : "\n");
    }
    {
        auto p = out.object("streamParams");
        out.field("mbCols", params.mbCols, "params    %u x ");
        out.field("mbRows", params.mbRows, "%u MB");
        out.field("numRefFrames", params.numRefFrames, ", %u reference frames");
        out.field("frameOnly", params.frameOnly, ", frames only %u");
        out.field("constrainedIntra", params.constrainedIntra, ", constrained intra %u");
        out.field("dbfControl", params.dbfControl, ", deblocking control %u");
        out.field("cropTop", params.cropTop, ", crop top %u");
        out.field("cropBottom", params.cropBottom, " bottom %u");
        out.field("cropLeft", params.cropLeft, " left %u");
        out.field("cropRight", params.cropRight, " right %u");
        out.field("width", params.width, "; stream data %u x ");
        out.field("height", params.height, "%u");
        out.field("fieldMode", params.fieldMode, ", field mode %u\n");
    }
    {
        auto l = out.object("errorLog");
        out.field("errorCount", log.errorCount, "error log %u errors");
        out.field("errorId", log.errorId, " (last id %u)");
        out.flag("dpbSizeExceeded", log.dpbSizeExceeded != 0, ", picture buffer exceeded\n", "\n");
    }
    {
        auto v = out.object("vui");
        out.words("vui      ");
        // Still true until the first nonzero field has been printed, so it also picks the
        // separator. With video_format 5 and sar_width 1 the line reads "video_format 5, sar_width
        // 1".
        bool none = true;
        for (const VuiField &f : kVuiFields) {
            const std::uint32_t value = f.value(vui);
            if (value) out.words(std::string(none ? " " : ", ") + f.name + " ");
            // A zero field gets no text format but is still passed on under its name, so the
            // structured output has the full table while the text stays short.
            out.field(f.name, value, value ? "%u" : nullptr);
            // Must follow the separator choice above; updated earlier, the first field would be
            // printed with a leading comma.
            none = none && !value;
        }
        out.words(none ? " every field 0\n" : "\n");
    }
    if (refClock) {
        auto t = out.object("throughput");
        out.field("speedMb", throughput, "speed     %u MB per time unit");
        // The clock and the scale are repeated beside the result, since the throughput means
        // nothing without the time unit they define.
        out.field("refClock", *refClock, " (reference clock %u cycles");
        out.field("num", scale.first, " x %u");
        out.field("den", scale.second, "/%u)\n");
    }
}

int cmdDecode(const Run &run, const DecodeOptions &o)
{
    // Keeps the later cast to the 16-bit displayTime field from wrapping.
    if (o.displayTime && *o.displayTime > 0xFFFF) throw UsageError("--display-time: 0 to 65535");
    std::pair<std::uint32_t, std::uint32_t> scale{1, 1};
    if (!o.speedScale.empty()) {
        const std::size_t slash = o.speedScale.find('/');
        if (slash == std::string::npos) throw UsageError("--speed-scale: \"" + o.speedScale + "\" is not NUM/DEN");
        // The braces fix the order of evaluation, so NUM is parsed, and complained about, before
        // DEN. NUM may be 0; DEN may not, as it is used as a divisor.
        scale = {parseNumber(o.speedScale.substr(0, slash), "--speed-scale NUM"),
                 parseNumber(o.speedScale.substr(slash + 1), "--speed-scale DEN")};
        if (scale.second == 0) throw UsageError("--speed-scale: DEN is 1 or more");
        // The scale has no use except in the throughput calculation, so giving it alone is refused
        // instead of being ignored.
        if (!o.refClock) throw UsageError("--speed-scale goes with --ref-clock");
    }
    // --ref-clock is left out on purpose of this test: it asks for a calculation from the current
    // configuration and writes nothing to the stream.
    const bool changes = o.displayTime || o.start || o.stop;
    return onChip(run, changes ? Mode::Changes : Mode::Shows, [&](Host &host, Output &out) {
        if (changes)
            openContexts(host);
        else
            attachContexts(host, Sides::Decoder);
        const std::uint32_t s = o.stream;
        if (o.displayTime) {
            auto adv = sizedRecord<QV_CSL_DEC_H264DECODER_ADVANCED>();
            // Reads before writing because the record also carries speedMb, the picture buffer
            // count and the base address; a set from a fresh record would send zeros for those.
            decoderGet(host, s, &adv, QV_CSL_DEC_H264DECODER_STREAM_ADVANCED);
            adv.displayTime = static_cast<std::uint16_t>(*o.displayTime);
            decoderSet(host, s, &adv, QV_CSL_DEC_H264DECODER_STREAM_ADVANCED);
        }
        std::uint8_t unused = 0;
        // After the display time, so that a stream started here already has it.
        if (o.start || o.stop)
            decoderSet(host, s, &unused,
                       o.start ? QV_CSL_DEC_H264DECODER_STREAM_START : QV_CSL_DEC_H264DECODER_STREAM_STOP);
        // Runs after the writes, so the report shows the stream as read back and not as requested.
        decoderReport(host, s, o.refClock, scale, out);
        errorReport(host, out);
    });
}

int cmdErrors(const Run &run)
{
    // Takes no options and uses the same errorReport that ends the decode command, so the two
    // print the chip-wide status alike.
    return onChip(run, Mode::Shows, [&](Host &host, Output &out) {
        attachContexts(host, Sides::Decoder);
        errorReport(host, out);
    });
}

}  // namespace

void addStreamCommands(Commands &cmds)
{
    // The parser keeps references to these fields and fills them after this function has returned.
    // The command's callback holds a copy of the shared pointer, which keeps the struct alive
    // until then; a local struct would dangle.
    auto enc = std::make_shared<EncodeOptions>();
    CLI::App *cEncode = cmds.add("encode", "configure one encoder stream and print it read back "
                                           "(without settings it writes nothing)",
                                 [enc](Run run) { return cmdEncode(run, *enc); });
    addStream(cEncode, enc->stream, "encoder stream 0 to 31");
    cEncode->add_option("--size", enc->size,
                        "frame size WIDTHxHEIGHT in pixels, 1 to 2048 each (height 2 to 4097 with --interlaced); "
                        "the chip rounds each up to whole 16-pixel macroblocks")
        ->check(kNonEmpty);
    cEncode->add_flag("--interlaced", enc->interlaced, "code the two fields separately (goes with --size)");
    cEncode->add_option("--fps", enc->fps,
                        "input frames per second, 1 to 255; the stream is encoded at that rate unless --fps-ratio")
        ->transform(kNumber);
    cEncode->add_option("--fps-ratio", enc->fpsRatio,
                        "MULT/DIV, 1 to 255 each: the stream is encoded at fps x MULT / DIV (default 1/1 with --fps)")
        ->check(kNonEmpty);
    cEncode->add_option("--gop", enc->gop, "GOP length in frames, 0 to 65535")->transform(kNumber);
    cEncode->add_option("--slice-bytes", enc->sliceBytes, "slice size in bytes, 32 to 32799 (0: by macroblocks)")
        ->transform(kNumber);
    cEncode->add_option("--rc", enc->rc,
                        "rate control: cqp:QP (0-51) | cbr:KBPS:BUFFER:DELAY:LEVEL | vbr:KBPS:BUFFER:LEVEL "
                        "(KBPS 1-200000 kbit/s, BUFFER in bits, DELAY in ms, LEVEL 0-8); CBR and VBR need an "
                        "encoded frame rate (--fps)")
        ->check(kNonEmpty);
    auto *encStart = cEncode->add_flag("--start", enc->start, "start the stream");
    auto *encStop = cEncode->add_flag("--stop", enc->stop, "stop the stream");
    auto *encIframe = cEncode->add_flag("--iframe", enc->iframe, "request an I-frame");
    // Together with the next line this makes the three flags mutually exclusive in pairs, so
    // cmdEncode queues at most one of them.
    encStart->excludes(encStop)->excludes(encIframe);
    encStop->excludes(encIframe);

    auto dec = std::make_shared<DecodeOptions>();
    CLI::App *cDecode = cmds.add("decode", "start, stop or time one decoder stream, and show every "
                                           "report group: state, timing and picture buffers, VLD controls, stream "
                                           "parameters, error log, VUI (the text lists the fields not 0), the "
                                           "chip-wide error status (without settings it writes nothing)",
                                 [dec](Run run) { return cmdDecode(run, *dec); });
    addStream(cDecode, dec->stream, "decoder stream 0 to 31");
    auto *decStart = cDecode->add_flag("--start", dec->start, "start decoding");
    auto *decStop = cDecode->add_flag("--stop", dec->stop, "stop decoding");
    // Lets cmdDecode choose between start and stop with a single test of dec->start.
    decStart->excludes(decStop);
    cDecode->add_option("--display-time", dec->displayTime, "display time of the stream, 0 to 65535")
        ->transform(kNumber);
    // Zero is refused during parsing, so cmdDecode can treat the option's presence as enough and
    // does not check the value again.
    cDecode->add_option("--ref-clock", dec->refClock,
                        "also compute the decoder's throughput from the DRAM clock configuration: the reference "
                        "clock, 1 to 0xFFFFFFFF cycles per time unit (the result is per that unit)")
        ->transform(kNumber)
        ->check(CLI::Range(1u, 0xFFFFFFFFu));
    cDecode->add_option("--speed-scale", dec->speedScale, "NUM/DEN scaling the throughput (default 1/1; DEN 1 or more)")
        ->check(kNonEmpty);

    // Has no options, so the callback captures nothing and needs no shared struct.
    cmds.addWatchable("errors", "the decoder's health report (writes nothing)", [](Run run) { return cmdErrors(run); });
}

}  // namespace veltctl
