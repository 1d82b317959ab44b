// veltctl: brings a VELT chip up, inspects it and debugs it, on a simulated
// chip (fresh for each run, or kept between processes with --chip NAME) or on
// a board (--board WINDOW). Every subcommand goes through the library's own
// functions; the tool's host layer (host.cpp) records the traffic.
//
// Exit status: 0 done; 1 a library call or the chip failed; 2 a bad option or
// value (nothing was done to the chip).
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fnmatch.h>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <CLI/CLI.hpp>

#include <velt/csl.h>
#include <velt/osal.h>

#include "enc/rate_control_math.h"
#include "veltctl/command.h"
#include "veltctl/manual.h"
#include "veltctl/picture.h"
#include "veltctl/presets.h"
#include "veltctl/registers.h"

namespace veltctl {
namespace {

namespace regmap = velt::regmap;
using nlohmann::json;

// A bad value found after parsing: reported like a parse error.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::uint32_t parseNumber(const std::string &text, const std::string &what)
{
    if (text.empty() || text[0] == '-' || text[0] == '+')
        throw UsageError(what + ": \"" + text + "\" is not a number");
    errno = 0;
    char *end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (*end || errno || v > 0xFFFFFFFFull) throw UsageError(what + ": \"" + text + "\" is not a 32-bit number");
    return static_cast<std::uint32_t>(v);
}

// ---- how a command runs ----------------------------------------------------------

struct Run {
    GlobalOptions options;
    std::uint32_t inputPorts = 0;  // bit p: up makes port p of a simulated chip an input port
};

void print(const GlobalOptions &options, Output &out, const Host *host)
{
    if (options.json) {
        if (options.trace && host) {
            json lines = json::array();
            for (const velt::sim::Event &e : host->events()) lines.push_back(velt::sim::Trace::format(e));
            out.doc["trace"] = lines;
        }
        std::cout << out.doc.dump(2) << "\n";
    } else {
        std::cout << out.text;
        if (options.trace && host) std::cout << "\nhost traffic:\n" << host->traceText();
    }
    std::cout.flush();
}

// Opens the chip, runs the command with the traffic recorded, prints, and
// closes the chip (a kept chip keeps what was done, also after a failure).
int onChip(const Run &run, const std::function<void(Host &, Output &)> &command)
{
    std::optional<Host> host;
    try {
        host.emplace(run.options, run.inputPorts);
    } catch (const ToolError &e) {
        std::fprintf(stderr, "veltctl: %s\n", e.what());
        return 1;
    }
    Output out;
    int rc = 0;
    host->start();
    try {
        command(*host, out);
    } catch (const LibraryError &e) {
        std::fprintf(stderr, "veltctl: %s\n", e.what());
        rc = 1;
    } catch (const ToolError &e) {
        std::fprintf(stderr, "veltctl: %s\n", e.what());
        rc = 1;
    }
    host->stop();
    if (rc == 0 || run.options.trace) print(run.options, out, &*host);
    try {
        host->finish();
    } catch (const ToolError &e) {
        std::fprintf(stderr, "veltctl: %s\n", e.what());
        rc = 1;
    }
    return rc;
}

// ---- registers ------------------------------------------------------------------

struct RegisterOptions {
    std::string pattern;
    std::vector<std::string> names;  // read: REGISTER[.FIELD]; write: REGISTER[.FIELD]=VALUE
    std::optional<std::uint32_t> port, pip, stream;
};

// Selects the stream a per-stream register is read or written for; returns the stream it reaches.
std::optional<std::uint32_t> selectFor(Host &host, const regmap::RegisterInfo &reg, std::optional<std::uint32_t> stream)
{
    if (!reg.perStream) return std::nullopt;
    if (stream) check("OSAL_SetSid", OSAL_SetSid(host.handle(), *stream));
    return host.selectedStream();
}

void readOne(Host &host, Output &out, const RegisterRef &ref, std::optional<std::uint32_t> stream, json &list)
{
    const std::optional<std::uint32_t> reached = selectFor(host, *ref.reg, stream);
    std::uint32_t value = 0;
    readRegister(host.handle(), ref, &value);
    if (ref.field) {
        const std::uint32_t width = bitsOf(*ref.field).width();
        json j = {{"register", ref.reg->name}, {"field", ref.field->name}, {"address", ref.reg->address},
                  {"bits", std::to_string(ref.field->msb) + ":" + std::to_string(ref.field->lsb)}, {"value", value}};
        if (reached) j["stream"] = *reached;
        list.push_back(j);
        out.text += ref.name() + " (" + hex(ref.reg->address, 4) + " bits " + std::to_string(ref.field->msb) + ":" +
                    std::to_string(ref.field->lsb) + ", " + std::to_string(width) + " wide) = " + hex(value) +
                    " (" + std::to_string(value) + ")" + (reached ? " [stream " + std::to_string(*reached) + "]" : "") +
                    "\n";
    } else {
        list.push_back(registerJson(*ref.reg, value, reached));
        out.text += registerText(*ref.reg, value, reached);
    }
}

// --stream selects the stream of the per-stream registers named; it must name at least one.
void checkStreamOption(const std::vector<RegisterRef> &refs, std::optional<std::uint32_t> stream)
{
    if (!stream) return;
    for (const RegisterRef &ref : refs)
        if (ref.reg->perStream) return;
    throw UsageError("--stream: " + std::string(refs.front().reg->name) + " is not a per-stream register");
}

int cmdRegs(const Run &run, const RegisterOptions &o)
{
    std::vector<const regmap::RegisterInfo *> matches;
    const bool glob = o.pattern.find_first_of("*?[") != std::string::npos;
    for (const regmap::RegisterInfo &r : regmap::registers()) {
        if (o.pattern.empty()) {
            matches.push_back(&r);
            continue;
        }
        const bool hit = glob ? fnmatch(o.pattern.c_str(), r.name, FNM_CASEFOLD) == 0
                              : strcasestr(r.name, o.pattern.c_str()) != nullptr;
        if (hit) matches.push_back(&r);
    }
    if (matches.empty())
        throw UsageError(withNearest("no register matches \"" + o.pattern + "\"", nearestNames(o.pattern)));
    return onChip(run, [&](Host &host, Output &out) {
        json list = json::array();
        for (const regmap::RegisterInfo *r : matches) {
            if (!r->readable()) {
                json j = {{"register", r->name}, {"address", r->address}, {"access", "WO"}};
                list.push_back(j);
                out.text += std::string(r->name) + " " + hex(r->address, 4) + " WO (write-only)\n";
                continue;
            }
            if (!hasGetter(RegisterRef{r, nullptr})) {
                json j = {{"register", r->name}, {"address", r->address}, {"access", "fields only"}};
                list.push_back(j);
                out.text += std::string(r->name) + " " + hex(r->address, 4) + " read by field only\n";
                continue;
            }
            readOne(host, out, RegisterRef{r, nullptr}, std::nullopt, list);
        }
        out.doc["registers"] = list;
    });
}

int cmdRead(const Run &run, const RegisterOptions &o)
{
    std::vector<RegisterRef> refs;
    for (const std::string &name : o.names) {
        try {
            refs.push_back(resolveRegister(name, o.port, o.pip));
        } catch (const ToolError &e) {
            throw UsageError(e.what());
        }
        if (!refs.back().reg->readable())
            throw UsageError(std::string(refs.back().reg->name) + " is write-only: it cannot be read");
        if (!hasGetter(refs.back()))
            throw UsageError(std::string(refs.back().reg->name) + " is read by field only: name one of its fields");
    }
    checkStreamOption(refs, o.stream);
    return onChip(run, [&](Host &host, Output &out) {
        json list = json::array();
        for (const RegisterRef &ref : refs) readOne(host, out, ref, o.stream, list);
        out.doc["registers"] = list;
    });
}

int cmdWrite(const Run &run, const RegisterOptions &o)
{
    struct Assignment {
        RegisterRef ref;
        std::uint32_t value;
    };
    std::vector<Assignment> writes;
    for (const std::string &item : o.names) {
        const std::size_t eq = item.find('=');
        if (eq == std::string::npos) throw UsageError("\"" + item + "\": write REGISTER[.FIELD]=VALUE");
        Assignment a{};
        try {
            a.ref = resolveRegister(item.substr(0, eq), o.port, o.pip);
        } catch (const ToolError &e) {
            throw UsageError(e.what());
        }
        a.value = parseNumber(item.substr(eq + 1), a.ref.name());
        if (!a.ref.reg->writable())
            throw UsageError(std::string(a.ref.reg->name) + " is read-only: it cannot be written");
        if (a.ref.field) {
            if (a.ref.field->readOnly) throw UsageError(a.ref.name() + " is a read-only field: it cannot be written");
            const velt::regs::Field bits = bitsOf(*a.ref.field);
            if (!bits.whole() && a.value >> bits.width())
                throw UsageError(a.ref.name() + ": " + hex(a.value) + " does not fit in " +
                                 std::to_string(bits.width()) + " bits");
        }
        writes.push_back(a);
    }
    std::vector<RegisterRef> refs;
    for (const Assignment &a : writes) refs.push_back(a.ref);
    checkStreamOption(refs, o.stream);
    return onChip(run, [&](Host &host, Output &out) {
        json list = json::array();
        for (const Assignment &a : writes) {
            selectFor(host, *a.ref.reg, o.stream);
            writeRegister(host.handle(), a.ref, a.value);
            out.text += "wrote " + a.ref.name() + " = " + hex(a.value) + "\n";
            if (a.ref.reg->readable() && hasGetter(RegisterRef{a.ref.reg, nullptr})) {
                readOne(host, out, RegisterRef{a.ref.reg, nullptr}, std::nullopt, list);
            } else {
                list.push_back({{"register", a.ref.reg->name}, {"address", a.ref.reg->address}, {"written", a.value}});
            }
        }
        out.doc["registers"] = list;
    });
}

// ---- pictures ---------------------------------------------------------------------

int cmdFont(const Run &run, const std::string &path)
{
    Picture sheet = fontSheet();
    try {
        sheet.writePng(path);
    } catch (const ToolError &e) {
        std::fprintf(stderr, "veltctl: %s\n", e.what());
        return 1;
    }
    Output out;
    out.text = "wrote the default font (256 glyphs) to " + path + "\n";
    out.doc = {{"png", path}, {"width", sheet.width()}, {"height", sheet.height()}, {"glyphs", 256}};
    print(run.options, out, nullptr);
    return 0;
}

// ---- the kept chip ----------------------------------------------------------------

int cmdChipRemove(const Run &run, const std::string &name)
{
    bool removed = false;
    try {
        removed = velt::sim::PersistentChip::remove(name);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "veltctl: chip --remove: %s\n", e.what());
        return 1;
    }
    if (!removed) {
        std::fprintf(stderr, "veltctl: chip --remove: there is no simulated chip %s\n", name.c_str());
        return 1;
    }
    Output out;
    out.text = "removed the simulated chip " + name + "\n";
    out.doc = {{"removed", name}};
    print(run.options, out, nullptr);
    return 0;
}

// ---- bring-up and the report -------------------------------------------------------

struct UpOptions {
    std::string preset = "720p_VP3";
    bool font = false;
};

int cmdUp(Run run, const UpOptions &o)
{
    const ChipPreset *preset = nullptr;
    try {
        preset = &findChipPreset(o.preset);
    } catch (const ToolError &e) {
        throw UsageError(e.what());
    }
    // The ports a whole-chip preset configures must be input ports.
    run.inputPorts = presetPorts(*preset->all);
    return onChip(run, [&](Host &host, Output &out) {
        QV_CSL_HANDLE *h = host.handle();
        h->fontLoad = o.font ? 1 : 0;
        // A full bring-up also of a chip whose blocks are kept: the reset
        // clears the registers, so the open must initialise again.
        check("QV_CSL_ENC_forcedInit", QV_CSL_ENC_forcedInit(h, 1, 1, 0));
        check("QV_CSL_DEC_forcedInit", QV_CSL_DEC_forcedInit(h, 0, 1));
        check("QV_CSL_ENC_GLOBAL_config", QV_CSL_ENC_GLOBAL_config(h, preset->all));
        out.doc["preset"] = o.preset;
        out.text += "brought up with preset " + o.preset + "\n";
        report(host, out);
    });
}

int cmdStatus(const Run &run)
{
    return onChip(run, [&](Host &host, Output &out) {
        openContexts(host);
        report(host, out);
    });
}

// ---- encoder and decoder streams ---------------------------------------------------

struct EncodeOptions {
    std::uint32_t stream = 0;
    std::string size;
    bool interlaced = false;
    std::optional<std::uint32_t> fps, gop, sliceBytes;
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
        QV_CSL_ENC_H264ENCODER_RC_ConstantQ q{};
        q.size = sizeof q;
        q.type = QV_CSL_ENC_H264ENCODER_RC_TYPE_CONSTANTQ;
        q.qp = static_cast<std::uint8_t>(number(1, "QP", 0, 51));
        rc.rec = q;
    } else if (mode == "cbr" && parts.size() == 5) {
        QV_CSL_ENC_H264ENCODER_RC_CBR c{};
        c.size = sizeof c;
        c.type = QV_CSL_ENC_H264ENCODER_RC_TYPE_CBR;
        c.bitRate = number(1, "KBPS", 1, velt::rc::kMaxBitRate);
        c.bufferSize = number(2, "BUFFER (bits)", 1, kMax);
        c.maxDelay = number(3, "DELAY (ms)", 1, kMax);
        c.tuningLevel = static_cast<std::uint8_t>(number(4, "LEVEL", 0, 8));
        rc.rec = c;
    } else if (mode == "vbr" && parts.size() == 4) {
        QV_CSL_ENC_H264ENCODER_RC_VBR v{};
        v.size = sizeof v;
        v.type = QV_CSL_ENC_H264ENCODER_RC_TYPE_VBR;
        v.bitRate = number(1, "KBPS", 1, velt::rc::kMaxBitRate);
        v.bufferSize = number(2, "BUFFER (bits)", 1, kMax);
        v.tuningLevel = static_cast<std::uint8_t>(number(3, "LEVEL", 0, 8));
        rc.rec = v;
    } else {
        throw UsageError("--rc: \"" + text + "\" is not cqp:QP, cbr:KBPS:BUFFER:DELAY:LEVEL or vbr:KBPS:BUFFER:LEVEL");
    }
    return rc;
}

int cmdEncode(const Run &run, const EncodeOptions &o)
{
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
    if (!o.size.empty()) {
        const std::size_t x = o.size.find_first_of("xX");
        if (x == std::string::npos) throw UsageError("--size: \"" + o.size + "\" is not WIDTHxHEIGHT");
        const std::uint32_t w = parseNumber(o.size.substr(0, x), "--size width");
        const std::uint32_t hgt = parseNumber(o.size.substr(x + 1), "--size height");
        if (w < 16 || w > 2048 || hgt < 16 || hgt > 2048 || w % 16 || hgt % 16)
            throw UsageError("--size: " + o.size + ": width and height are multiples of 16 from 16 to 2048");
        size.emplace(w, hgt);
    }
    if (o.interlaced && !size) throw UsageError("--interlaced goes with --size");
    if (o.fps && (*o.fps < 1 || *o.fps > 255)) throw UsageError("--fps: 1 to 255 frames per second");
    if (o.gop && *o.gop > 0xFFFF) throw UsageError("--gop: 0 to 65535 frames");
    if (o.sliceBytes && *o.sliceBytes && (*o.sliceBytes < 32 || *o.sliceBytes > 32799))
        throw UsageError("--slice-bytes: 0 (slices by macroblocks) or 32 to 32799");
    std::optional<RateControl> rc;
    if (!o.rc.empty()) rc = parseRateControl(o.rc);
    return onChip(run, [&](Host &host, Output &out) {
        openContexts(host);
        const std::uint32_t s = o.stream;
        if (o.fps) {
            QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE fr{};
            fr.size = sizeof fr;
            fr.type = QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_FRAMERATE;
            encoderGet(host, s, &fr, QV_CSL_ENC_H264ENCODER_STREAM_VIDEOIN);
            fr.frameRate = static_cast<std::uint8_t>(*o.fps);
            encoderSet(host, s, &fr, QV_CSL_ENC_H264ENCODER_STREAM_VIDEOIN);
        }
        if (size) {
            QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE fs{};
            fs.size = sizeof fs;
            fs.type = QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_FRAMESIZE;
            fs.width = size->first;
            fs.height = size->second;
            fs.fieldMode = o.interlaced ? 1 : 0;
            encoderSet(host, s, &fs, QV_CSL_ENC_H264ENCODER_STREAM_VIDEOIN);
        }
        if (o.gop || o.sliceBytes) {
            QV_CSL_ENC_H264ENCODER_NAL nal{};
            nal.size = sizeof nal;
            encoderGet(host, s, &nal, QV_CSL_ENC_H264ENCODER_STREAM_NAL);
            if (o.gop) nal.gopSize = static_cast<std::uint16_t>(*o.gop);
            if (o.sliceBytes) {
                nal.fixedSliceEnable = *o.sliceBytes ? 1 : 0;
                if (*o.sliceBytes) nal.bytesPerSlice = static_cast<std::uint16_t>(*o.sliceBytes);
            }
            encoderSet(host, s, &nal, QV_CSL_ENC_H264ENCODER_STREAM_NAL);
        }
        // Rate control last of the parameters: CBR and VBR are computed from
        // the stream's frame rate, size and GOP as the chip now holds them.
        if (rc) encoderSet(host, s, rc->record(), QV_CSL_ENC_H264ENCODER_STREAM_RC);
        std::uint8_t unused = 0;
        if (o.start || o.stop)
            encoderSet(host, s, &unused,
                       o.start ? QV_CSL_ENC_H264ENCODER_STREAM_START : QV_CSL_ENC_H264ENCODER_STREAM_STOP);
        if (o.iframe) encoderSet(host, s, &unused, QV_CSL_ENC_H264ENCODER_STREAM_IFRAME);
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
    return onChip(run, [&](Host &host, Output &out) {
        openContexts(host);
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
    return onChip(run, [&](Host &host, Output &out) {
        openContexts(host);
        errorReport(host, out);
    });
}

// ---- OSD ----------------------------------------------------------------------------

struct OsdOptions {
    std::uint32_t stream = 0;
    std::string text;
    std::uint32_t row = 0, col = 0, colour = 0x0F;
    std::string png;
};

// What the chip shows on the stream's picture: the stream's lines of OSD
// text as the simulated chip rebuilds them from what it received, drawn with
// the default font, white on a dark box, over colour bars of the frame size.
Picture renderOsd(const velt::sim::OsdOverlay &osd, std::uint32_t stream, std::uint32_t width, std::uint32_t height)
{
    Picture pic(width, height, Rgb{0, 0, 0});
    static constexpr Rgb kBars[] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                                    {191, 0, 191},   {191, 0, 0},   {0, 0, 191},   {16, 16, 16}};
    for (std::uint32_t i = 0; i < 8; ++i) pic.fill(i * width / 8, 0, width / 8 + 1, height, kBars[i]);
    const velt::sim::OsdStreamText &st = osd.streams.at(stream);
    for (std::size_t l = 0; l < velt::sim::kOsdLines; ++l) {
        const velt::sim::OsdLine &ln = st.lines[l];
        const std::uint32_t y = (ln.placed ? ln.vpos : static_cast<std::uint32_t>(l)) * 16u;
        const std::uint32_t x0 = (ln.placed ? ln.hpos : 0u) * 16u;
        for (std::size_t c = 0; c < velt::sim::kOsdLineColumns; ++c) {
            const velt::sim::OsdCell &cell = ln.cells[c];
            if (!cell.code) continue;
            const std::uint32_t x = x0 + static_cast<std::uint32_t>(c) * 16u;
            pic.fill(x, y, 16, 16, Rgb{0, 0, 0});
            pic.glyph(usDefaultFont, cell.code, x, y, 1, Rgb{255, 255, 255});
        }
    }
    return pic;
}

int cmdOsd(const Run &run, const OsdOptions &o)
{
    if (o.text.empty()) throw UsageError("--text: give the text to write");
    if (o.row > 3) throw UsageError("--row: a stream has OSD lines 0 to 3");
    if (o.col > 61) throw UsageError("--col: columns 0 to 61");
    if (o.colour > 0xFF) throw UsageError("--colour: 0 to 0xFF");
    if (!run.options.board.empty()) throw UsageError("osd --png draws what the simulated chip shows; not on a board");
    return onChip(run, [&](Host &host, Output &out) {
        QV_CSL_HANDLE *h = host.handle();
        openContexts(host);
        const auto s = static_cast<std::uint8_t>(o.stream);
        check("QV_CSL_ENC_OSD_enable", QV_CSL_ENC_OSD_enable(h, 0, s, 1));
        // Line R sits at 16-line row 1 + 2R, one 16-pixel column in.
        check("QV_CSL_ENC_OSD_setLinePosition",
              QV_CSL_ENC_OSD_setLinePosition(h, s, static_cast<std::uint8_t>(o.row),
                                             static_cast<std::uint8_t>(1 + 2 * o.row), 1));
        const std::uint32_t status =
            QV_CSL_ENC_OSD_writeString(h, s, static_cast<std::uint8_t>(o.row), static_cast<std::uint8_t>(o.col),
                                       static_cast<std::uint8_t>(o.colour), o.text.c_str());
        if (status && status != QV_CSL_OSD_STRING_SHORTENED) check("QV_CSL_ENC_OSD_writeString", status);
        QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE fs{};
        fs.size = sizeof fs;
        fs.type = QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_FRAMESIZE;
        encoderGet(host, o.stream, &fs, QV_CSL_ENC_H264ENCODER_STREAM_VIDEOIN);
        std::uint32_t width = fs.width, height = fs.height;
        const bool configured = width > 16 || height > 16;  // 16 x 16 is the size a stream has after reset
        if (!configured) width = 1280, height = 720;  // a stream with no frame size yet: a 720p picture
        host.stop();
        const velt::sim::OsdOverlay osd = host.chip()->osd();
        Picture pic = renderOsd(osd, o.stream, width, height);
        pic.writePng(o.png);
        const velt::sim::OsdLine &ln = osd.streams.at(o.stream).lines[o.row];
        std::string shown = ln.text();
        std::replace(shown.begin(), shown.end(), '\0', ' ');  // a cell never written shows as a blank
        shown.erase(shown.find_last_not_of(' ') + 1);
        out.doc = {{"stream", o.stream}, {"line", o.row}, {"text", shown}, {"vpos", ln.vpos},
                   {"hpos", ln.hpos},    {"png", o.png},  {"width", width},   {"height", height},
                   {"shortened", status == QV_CSL_OSD_STRING_SHORTENED}};
        out.text += "stream " + std::to_string(o.stream) + " line " + std::to_string(o.row) + ": \"" + shown +
                    "\"" + (status ? " (shortened to fit the line)" : "") + "\nwrote " + std::to_string(width) +
                    " x " + std::to_string(height) + (configured ? "" : " (the stream has no frame size yet)") +
                    " picture to " + o.png + "\n";
    });
}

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
    return onChip(run, [&](Host &host, Output &out) {
        QV_CSL_HANDLE *h = host.handle();
        openContexts(host);
        const std::uint32_t p = o.port;
        const auto enable = static_cast<std::uint8_t>(o.disable ? 0 : 1);
        std::uint32_t type = 0;
        check("QV_CSL_VELT_getVideoPortType", QV_CSL_VELT_getVideoPortType(h, p, &type));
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

// ---- the command line ----------------------------------------------------------------

std::string usageOf(const CLI::App &app)
{
    std::string text;
    const CLI::App *shown = &app;
    for (const CLI::App *sub : app.get_subcommands()) shown = sub;
    text = shown->help();
    return text;
}

}  // namespace

int main(int argc, char **argv)
{
    CLI::App app{"veltctl: brings a VELT chip up, inspects it and debugs it.\n"
                 "Without --chip or --board every run has a fresh simulated chip."};
    app.name("veltctl");
    app.footer("Exit status: 0 done; 1 a library call or the chip failed; 2 a bad option or value "
               "(nothing was done to the chip).");
    app.require_subcommand(1, 1);
    app.fallthrough();

    Run run;
    GlobalOptions &g = run.options;
    auto *chipOption =
        app.add_option("--chip", g.chip,
                       "a simulated chip kept in shared memory between runs (letters, digits, '_', '-', '.'; 1 to 64); "
                       "with --board, the name of the board's shared blocks")
            ->check(CLI::Validator(
                [](std::string &name) {
                    return velt::sim::PersistentChip::validName(name)
                               ? std::string()
                               : "bad chip name \"" + name + "\": use 1 to 64 letters, digits, '_', '-' or '.'";
                },
                "NAME"));
    (void)chipOption;
    app.add_option("--board", g.board, "a real chip through the board platform, e.g. uio:/dev/uio0");
    app.add_flag("--trace", g.trace, "print every host call of the command after its output");
    app.add_flag("--json", g.json, "print the output as one JSON document");

    UpOptions up;
    auto *cUp = app.add_subcommand("up", "reset and open the chip, apply a whole-chip preset, print the report");
    cUp->add_option("--preset", up.preset, "whole-chip preset (default 720p_VP3)");
    cUp->add_flag("--font", up.font, "load the default OSD font during bring-up");

    auto *cStatus = app.add_subcommand("status", "the report for the chip as it stands");

    RegisterOptions regs;
    auto *cRegs = app.add_subcommand("regs", "every register matching PATTERN (a name part or a glob), decoded");
    cRegs->add_option("PATTERN", regs.pattern, "part of a register name, or a glob such as 'Port3*'");

    RegisterOptions rd;
    auto *cRead = app.add_subcommand("read", "read registers or fields by name");
    cRead->add_option("REGISTER", rd.names, "REGISTER or REGISTER.FIELD")->required();
    cRead->add_option("--port", rd.port, "port of a per-port register name (PortCfg4)")->check(CLI::Range(0, 7));
    cRead->add_option("--pip", rd.pip, "layer of a per-layer register name (PortPipCtrl)")->check(CLI::Range(0, 3));
    cRead->add_option("--stream", rd.stream, "stream of a per-stream register")->check(CLI::Range(0, 31));

    RegisterOptions wr;
    auto *cWrite = app.add_subcommand("write", "write registers or fields by name");
    cWrite->add_option("ASSIGNMENT", wr.names, "REGISTER=VALUE or REGISTER.FIELD=VALUE")->required();
    cWrite->add_option("--port", wr.port, "port of a per-port register name")->check(CLI::Range(0, 7));
    cWrite->add_option("--pip", wr.pip, "layer of a per-layer register name")->check(CLI::Range(0, 3));
    cWrite->add_option("--stream", wr.stream, "stream of a per-stream register")->check(CLI::Range(0, 31));

    std::string fontPng;
    auto *cFont = app.add_subcommand("font", "draw the default font");
    cFont->add_option("--png", fontPng, "the PNG file to write")->required();

    std::string removeName;
    auto *cChip = app.add_subcommand("chip", "manage kept simulated chips");
    cChip->add_option("--remove", removeName, "remove the kept simulated chip NAME")->required();

    EncodeOptions enc;
    auto *cEncode = app.add_subcommand("encode", "configure one encoder stream and print it read back");
    cEncode->add_option("STREAM", enc.stream, "encoder stream")->required()->check(CLI::Range(0, 31));
    cEncode->add_option("--size", enc.size, "frame size WIDTHxHEIGHT");
    cEncode->add_flag("--interlaced", enc.interlaced, "code the two fields separately");
    cEncode->add_option("--fps", enc.fps, "input frames per second");
    cEncode->add_option("--gop", enc.gop, "GOP length in frames");
    cEncode->add_option("--slice-bytes", enc.sliceBytes, "slice size in bytes (0: by macroblocks)");
    cEncode->add_option("--rc", enc.rc,
                        "rate control: cqp:QP (0-51) | cbr:KBPS:BUFFER:DELAY:LEVEL | vbr:KBPS:BUFFER:LEVEL "
                        "(KBPS 1-200000 kbit/s, BUFFER in bits, DELAY in ms, LEVEL 0-8)");
    auto *encStart = cEncode->add_flag("--start", enc.start, "start the stream");
    auto *encStop = cEncode->add_flag("--stop", enc.stop, "stop the stream");
    auto *encIframe = cEncode->add_flag("--iframe", enc.iframe, "request an I-frame");
    encStart->excludes(encStop)->excludes(encIframe);
    encStop->excludes(encIframe);

    DecodeOptions dec;
    auto *cDecode = app.add_subcommand("decode", "start, stop or time one decoder stream");
    cDecode->add_option("STREAM", dec.stream, "decoder stream")->required()->check(CLI::Range(0, 31));
    auto *decStart = cDecode->add_flag("--start", dec.start, "start decoding");
    auto *decStop = cDecode->add_flag("--stop", dec.stop, "stop decoding");
    decStart->excludes(decStop);
    cDecode->add_option("--display-time", dec.displayTime, "display time of the stream");
    auto *cErrors = app.add_subcommand("errors", "the decoder's health report");
    PortOptions port;
    auto *cPort = app.add_subcommand("port", "configure one video port from a timing preset and print it read back");
    cPort->add_option("P", port.port, "video port")->required()->check(CLI::Range(0, 7));
    cPort->add_option("--timing", port.timing, "timing preset, e.g. 720p60 (veltctl presets lists them); "
                                               "the port is enabled unless --disable");
    auto *portEnable = cPort->add_flag("--enable", port.enable, "enable the port");
    auto *portDisable = cPort->add_flag("--disable", port.disable, "disable the port");
    portEnable->excludes(portDisable);
    auto *cPresets = app.add_subcommand("presets", "list every preset by kind with its key values");

    OsdOptions osd;
    auto *cOsd = app.add_subcommand("osd", "write OSD text and draw what the chip shows as a PNG");
    cOsd->add_option("STREAM", osd.stream, "encoder stream")->required()->check(CLI::Range(0, 31));
    cOsd->add_option("--text", osd.text, "the text")->required();
    cOsd->add_option("--row", osd.row, "OSD line 0 to 3");
    cOsd->add_option("--col", osd.col, "column 0 to 61");
    cOsd->add_option("--colour", osd.colour, "colour byte");
    cOsd->add_option("--png", osd.png, "the PNG file to write")->required();

    if (std::optional<int> written = writeReference(app, argc, argv, std::cout)) return *written;
    try {
        app.parse(argc, argv);
        if (!g.board.empty() && g.board.size() > 256) throw UsageError("--board: the window name is too long");
        if (*cUp) return cmdUp(run, up);
        if (*cStatus) return cmdStatus(run);
        if (*cRegs) return cmdRegs(run, regs);
        if (*cRead) return cmdRead(run, rd);
        if (*cWrite) return cmdWrite(run, wr);
        if (*cFont) return cmdFont(run, fontPng);
        if (*cChip) {
            if (!velt::sim::PersistentChip::validName(removeName))
                throw UsageError("chip --remove: bad chip name \"" + removeName +
                                 "\": use 1 to 64 letters, digits, '_', '-' or '.'");
            return cmdChipRemove(run, removeName);
        }
        if (*cEncode) return cmdEncode(run, enc);
        if (*cDecode) return cmdDecode(run, dec);
        if (*cErrors) return cmdErrors(run);
        if (*cPort) return cmdPort(run, port);
        if (*cPresets) return cmdPresets(run);
        if (*cOsd) return cmdOsd(run, osd);
    } catch (const CLI::CallForHelp &) {
        std::cout << usageOf(app);
        return 0;
    } catch (const CLI::CallForAllHelp &) {
        std::cout << app.help("", CLI::AppFormatMode::All);
        return 0;
    } catch (const CLI::ParseError &e) {
        std::string message = e.what();
        const std::vector<std::string> extra = app.remaining();
        if (app.get_subcommands().empty() && !extra.empty()) message = "unknown subcommand: " + extra.front();
        std::fprintf(stderr, "veltctl: %s\n\n%s", message.c_str(), usageOf(app).c_str());
        return 2;
    } catch (const UsageError &e) {
        std::fprintf(stderr, "veltctl: %s\n\n%s", e.what(), usageOf(app).c_str());
        return 2;
    }
    return 0;
}

}  // namespace veltctl

int main(int argc, char **argv) { return veltctl::main(argc, argv); }
