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
    std::uint32_t stream = 0;
    std::string size;
    bool interlaced = false;
    std::optional<std::uint32_t> fps, gop, sliceBytes;
    std::string fpsRatio;
    std::string rc;
    bool start = false, stop = false, iframe = false;
};

// --rc: one of the library's rate-control records, checked before the chip is touched.
struct RateControl {
    std::variant<QV_CSL_ENC_H264ENCODER_RC_ConstantQ, QV_CSL_ENC_H264ENCODER_RC_CBR, QV_CSL_ENC_H264ENCODER_RC_VBR> rec;
    void *record()
    {
        return std::visit([](auto &r) -> void * { return &r; }, rec);
    }
};

// A record with a size and a type word, the rest zero.
template <typename Record>
Record typedRecord(std::uint32_t type)
{
    Record r{};
    r.size = sizeof r;
    r.type = type;
    return r;
}

RateControl parseRateControl(const std::string &text)
{
    std::vector<std::string> parts;
    for (std::size_t from = 0;;) {
        const std::size_t colon = text.find(':', from);
        parts.push_back(text.substr(from, colon == std::string::npos ? std::string::npos : colon - from));
        if (colon == std::string::npos) break;
        from = colon + 1;
    }
    const std::string &mode = parts[0];
    auto number = [&](std::size_t i, const char *what, std::uint32_t lo, std::uint32_t hi) {
        const std::uint32_t v = parseNumber(parts[i], std::string("--rc ") + mode + " " + what);
        if (v < lo || v > hi)
            throw UsageError("--rc " + mode + ": " + what + " " + std::to_string(v) + " is not in " +
                             std::to_string(lo) + " to " + std::to_string(hi));
        return v;
    };
    constexpr std::uint32_t kMax = 0xFFFFFFFF;
    RateControl rc;
    if (mode == "cqp" && parts.size() == 2) {
        auto q = typedRecord<QV_CSL_ENC_H264ENCODER_RC_ConstantQ>(QV_CSL_ENC_H264ENCODER_RC_TYPE_CONSTANTQ);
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
        throw UsageError("--rc: \"" + text + "\" is not cqp:QP, cbr:KBPS:BUFFER:DELAY:LEVEL or vbr:KBPS:BUFFER:LEVEL");
    }
    return rc;
}

// Width and height as the library takes them: 1 to 128 macroblocks each way
// (rows of one field with --interlaced), each rounded up to whole 16-pixel
// macroblocks.
std::pair<std::uint32_t, std::uint32_t> parseSize(const std::string &text, bool interlaced)
{
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string::npos) throw UsageError("--size: \"" + text + "\" is not WIDTHxHEIGHT");
    const std::uint32_t w = parseNumber(text.substr(0, x), "--size width");
    const std::uint32_t h = parseNumber(text.substr(x + 1), "--size height");
    const std::uint32_t rows = h >> (interlaced ? 1 : 0);
    if (w < 1 || w > 2048 || rows < 1 || rows > 2048)
        throw UsageError("--size: " + text + ": the width is 1 to 2048 pixels, the height 1 to 2048 lines (" +
                         "2 to 4097 with --interlaced); each is rounded up to whole 16-pixel macroblocks");
    return {w, h};
}

// --fps-ratio MULT/DIV: 1 to 255 each.
std::pair<std::uint8_t, std::uint8_t> parseRatio(const std::string &text)
{
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos) throw UsageError("--fps-ratio: \"" + text + "\" is not MULT/DIV");
    const std::uint32_t mult = parseNumber(text.substr(0, slash), "--fps-ratio MULT");
    const std::uint32_t div = parseNumber(text.substr(slash + 1), "--fps-ratio DIV");
    if (mult < 1 || mult > 255 || div < 1 || div > 255)
        throw UsageError("--fps-ratio: " + text + ": MULT and DIV are 1 to 255");
    return {static_cast<std::uint8_t>(mult), static_cast<std::uint8_t>(div)};
}

QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE frameRateOf(Host &host, std::uint32_t stream)
{
    auto fr = typedRecord<QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE>(QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_FRAMERATE);
    encoderGet(host, stream, &fr, QV_CSL_ENC_H264ENCODER_STREAM_VIDEOIN);
    return fr;
}

// One setting of encode: what the user typed and what it does to the chip.
struct Setting {
    std::string option;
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

int cmdEncode(const Run &run, const EncodeOptions &o)
{
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
    if (!o.size.empty()) size = parseSize(o.size, o.interlaced);
    if (o.interlaced && !size) throw UsageError("--interlaced goes with --size");
    if (o.fps && (*o.fps < 1 || *o.fps > 255)) throw UsageError("--fps: 1 to 255 frames per second");
    std::optional<std::pair<std::uint8_t, std::uint8_t>> ratio;
    if (!o.fpsRatio.empty()) ratio = parseRatio(o.fpsRatio);
    if (o.gop && *o.gop > 0xFFFF) throw UsageError("--gop: 0 to 65535 frames");
    if (o.sliceBytes && *o.sliceBytes && (*o.sliceBytes < 32 || *o.sliceBytes > 32799))
        throw UsageError("--slice-bytes: 0 (slices by macroblocks) or 32 to 32799");
    std::optional<RateControl> rc;
    if (!o.rc.empty()) rc = parseRateControl(o.rc);
    const bool computed = rc && !std::holds_alternative<QV_CSL_ENC_H264ENCODER_RC_ConstantQ>(rc->rec);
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
            if (!fr.frameRate || !fr.frameRateMult || !fr.frameRateDiv)
                throw ToolError("--rc " + o.rc.substr(0, 3) + ": stream " + std::to_string(s) +
                                " has no encoded frame rate (" + std::to_string(fr.frameRate) + " fps x " +
                                std::to_string(fr.frameRateMult) + "/" + std::to_string(fr.frameRateDiv) +
                                "), which CBR and VBR are computed from: give --fps (and --fps-ratio)");
        }
        std::vector<Setting> settings;
        if (o.fps || ratio)
            settings.push_back({o.fps && ratio ? "--fps --fps-ratio" : o.fps ? "--fps" : "--fps-ratio", [&] {
                                    QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE fr = frameRateOf(host, s);
                                    if (o.fps) fr.frameRate = static_cast<std::uint8_t>(*o.fps);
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
                                    encoderGet(host, s, &nal, QV_CSL_ENC_H264ENCODER_STREAM_NAL);
                                    if (o.gop) nal.gopSize = static_cast<std::uint16_t>(*o.gop);
                                    if (o.sliceBytes) {
                                        nal.fixedSliceEnable = *o.sliceBytes ? 1 : 0;
                                        if (*o.sliceBytes) nal.bytesPerSlice = static_cast<std::uint16_t>(*o.sliceBytes);
                                    }
                                    encoderSet(host, s, &nal, QV_CSL_ENC_H264ENCODER_STREAM_NAL);
                                }});
        // Rate control last of the parameters: CBR and VBR are computed from
        // the stream's frame rate, size and GOP as the chip now holds them.
        if (rc) settings.push_back({"--rc", [&] { encoderSet(host, s, rc->record(), QV_CSL_ENC_H264ENCODER_STREAM_RC); }});
        std::uint8_t unused = 0;
        if (o.start || o.stop)
            settings.push_back({o.start ? "--start" : "--stop", [&] {
                                    encoderSet(host, s, &unused,
                                               o.start ? QV_CSL_ENC_H264ENCODER_STREAM_START
                                                       : QV_CSL_ENC_H264ENCODER_STREAM_STOP);
                                }});
        if (o.iframe)
            settings.push_back({"--iframe", [&] { encoderSet(host, s, &unused, QV_CSL_ENC_H264ENCODER_STREAM_IFRAME); }});
        applySettings(settings);
        out.doc["stream"] = streamReport(host, s, &out.text);
    });
}

struct DecodeOptions {
    std::uint32_t stream = 0;
    bool start = false, stop = false;
    std::optional<std::uint32_t> displayTime;
};

int cmdDecode(const Run &run, const DecodeOptions &o)
{
    if (o.displayTime && *o.displayTime > 0xFFFF) throw UsageError("--display-time: 0 to 65535");
    const bool changes = o.displayTime || o.start || o.stop;
    return onChip(run, changes ? Mode::Changes : Mode::Shows, [&](Host &host, Output &out) {
        if (changes)
            openContexts(host);
        else
            attachContexts(host, Sides::Decoder);
        const std::uint32_t s = o.stream;
        if (o.displayTime) {
            QV_CSL_DEC_H264DECODER_ADVANCED adv{};
            adv.size = sizeof adv;
            decoderGet(host, s, &adv, QV_CSL_DEC_H264DECODER_STREAM_ADVANCED);
            adv.displayTime = static_cast<std::uint16_t>(*o.displayTime);
            decoderSet(host, s, &adv, QV_CSL_DEC_H264DECODER_STREAM_ADVANCED);
        }
        std::uint8_t unused = 0;
        if (o.start || o.stop)
            decoderSet(host, s, &unused,
                       o.start ? QV_CSL_DEC_H264DECODER_STREAM_START : QV_CSL_DEC_H264DECODER_STREAM_STOP);
        std::uint8_t running = 0;
        decoderGet(host, s, &running, QV_CSL_DEC_H264DECODER_STREAM_START);
        QV_CSL_DEC_H264DECODER_ADVANCED adv{};
        adv.size = sizeof adv;
        decoderGet(host, s, &adv, QV_CSL_DEC_H264DECODER_STREAM_ADVANCED);
        out.doc["stream"] = {{"stream", s},
                             {"running", running != 0},
                             {"displayTime", adv.displayTime},
                             {"speedMb", adv.speedMb},
                             {"numDecodedPictureBuffers", adv.numDecodedPictureBuffers},
                             {"baseAddress", adv.baseAddress}};
        out.text += "decoder stream " + std::to_string(s) + ": " + (running ? "running" : "stopped") +
                    ", display time " + std::to_string(adv.displayTime) + ", speed " + std::to_string(adv.speedMb) +
                    " MB, " + std::to_string(adv.numDecodedPictureBuffers) + " picture buffers at " +
                    std::to_string(adv.baseAddress) + "\n";
    });
}

int cmdErrors(const Run &run)
{
    return onChip(run, Mode::Shows, [&](Host &host, Output &out) {
        attachContexts(host, Sides::Decoder);
        errorReport(host, out);
    });
}

}  // namespace

void addStreamCommands(Commands &cmds)
{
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
    encStart->excludes(encStop)->excludes(encIframe);
    encStop->excludes(encIframe);

    auto dec = std::make_shared<DecodeOptions>();
    CLI::App *cDecode = cmds.add("decode", "start, stop or time one decoder stream, and show it "
                                           "(without settings it writes nothing)",
                                 [dec](Run run) { return cmdDecode(run, *dec); });
    addStream(cDecode, dec->stream, "decoder stream 0 to 31");
    auto *decStart = cDecode->add_flag("--start", dec->start, "start decoding");
    auto *decStop = cDecode->add_flag("--stop", dec->stop, "stop decoding");
    decStart->excludes(decStop);
    cDecode->add_option("--display-time", dec->displayTime, "display time of the stream, 0 to 65535")
        ->transform(kNumber);

    cmds.addWatchable("errors", "the decoder's health report (writes nothing)", [](Run run) { return cmdErrors(run); });
}

}  // namespace veltctl
