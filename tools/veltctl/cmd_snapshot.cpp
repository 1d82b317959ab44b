// save, diff and load: the chip's whole visible state as one JSON document,
// compared field by field with the chip or another snapshot, and put back
// onto a simulated chip.
#include <cstddef>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include <velt/hal.h>
#include <velt/osal.h>

#include "core/state.h"
#include "veltctl/registers.h"
#include "veltctl/run.h"

namespace veltctl {
namespace {

using nlohmann::json;
namespace regmap = velt::regmap;
namespace state = velt::state;

constexpr int kFormat = 1;                          // the "snapshot" word of the document
constexpr std::size_t kMaxFile = 16u * 1024 * 1024;  // a snapshot is well under 1 MiB

// ---- what a snapshot holds ----------------------------------------------------------

// Registers that a read would disturb, by name, besides the write-only ones
// (which read as 0 and are never read) and the host-interface FIFO ports.
struct Disturbing {
    const char *name;
    const char *reason;
};
constexpr Disturbing kDisturbing[] = {
    {"IntStatus", "write-one-to-clear status: its sources are shown by irq"},
};

// Why a register is not in a snapshot; null when it is.
const char *notCapturedBecause(const regmap::RegisterInfo &r)
{
    if (r.space == regmap::Space::HostInterface) return "host-interface port: the FIFO and transport window";
    if (!r.readable()) return "write-only";
    for (const Disturbing &d : kDisturbing)
        if (std::string_view(d.name) == r.name) return d.reason;
    return nullptr;
}

// The fields of a shared block in its layout: `bytes` bytes from `offset`,
// `count` elements of size bytes / count. Every byte of the block is in one
// field, so the fields compare whole when the raw block does.
struct BlockField {
    const char *name;
    std::size_t offset, bytes, count;
};

#define VELTCTL_FIELD(S, m, n) {#m, offsetof(S, m), sizeof(S::m), n}  // name, place, size and count of a member
// Both blocks begin alike: the identity and the OSD attributes they share.
template <class S>
constexpr BlockField kHead[] = {
    VELTCTL_FIELD(S, magic, 1),         VELTCTL_FIELD(S, chipId, 1),        VELTCTL_FIELD(S, chipRev, 1),
    VELTCTL_FIELD(S, reserved, 1),      VELTCTL_FIELD(S, osdEnabled, 1),    VELTCTL_FIELD(S, gap0, 3),
    VELTCTL_FIELD(S, osdFullScreen, 1), VELTCTL_FIELD(S, osdTextAttr, 33),  VELTCTL_FIELD(S, osdAttrA, 33),
    VELTCTL_FIELD(S, osdAttrB, 33),
};
constexpr BlockField kEncoderTail[] = {
    VELTCTL_FIELD(state::EncoderState, osdEncode, 33),
    VELTCTL_FIELD(state::EncoderState, osdStats, 33),
    VELTCTL_FIELD(state::EncoderState, gap1, 3),
};
constexpr BlockField kDecoderTail[] = {VELTCTL_FIELD(state::DecoderState, osdStats, 33)};
constexpr BlockField kEncoderStreamFields[] = {
    VELTCTL_FIELD(state::EncoderStream, frameRate, 1), VELTCTL_FIELD(state::EncoderStream, fieldMode, 1),
    VELTCTL_FIELD(state::EncoderStream, port, 1),      VELTCTL_FIELD(state::EncoderStream, layer, 1),
    VELTCTL_FIELD(state::EncoderStream, unused, 2),
};
constexpr BlockField kDecoderStreamFields[] = {
    VELTCTL_FIELD(state::DecoderStream, numDecodedPictureBuffers, 1), VELTCTL_FIELD(state::DecoderStream, gap, 1),
    VELTCTL_FIELD(state::DecoderStream, baseAddress, 1), VELTCTL_FIELD(state::DecoderStream, displayTime, 1),
    VELTCTL_FIELD(state::DecoderStream, speedMb, 1),
};
#undef VELTCTL_FIELD

struct BlockLayout {
    const blocks::Side &side;
    std::span<const BlockField> head, tail;
    std::size_t streams;  // offset of the per-stream table
    std::size_t stride;
    std::span<const BlockField> streamFields;
};
const BlockLayout kLayouts[] = {
    {blocks::kEncoder, kHead<state::EncoderState>, kEncoderTail, offsetof(state::EncoderState, streams),
     sizeof(state::EncoderStream), kEncoderStreamFields},
    {blocks::kDecoder, kHead<state::DecoderState>, kDecoderTail, offsetof(state::DecoderState, streams),
     sizeof(state::DecoderStream), kDecoderStreamFields},
};
static_assert(sizeof(state::EncoderState) == blocks::kEncoder.size && sizeof(state::DecoderState) == blocks::kDecoder.size);

std::uint32_t elementAt(const std::uint8_t *block, std::size_t offset, std::size_t bytes)
{
    std::uint32_t v = 0;
    if (bytes == 1) return block[offset];
    if (bytes == 2) {
        std::uint16_t h = 0;
        std::memcpy(&h, block + offset, 2);
        return h;
    }
    std::memcpy(&v, block + offset, 4);
    return v;
}

void decodeFields(const std::uint8_t *block, std::size_t base, std::span<const BlockField> fields, json &into)
{
    for (const BlockField &f : fields) {
        const std::size_t each = f.bytes / f.count;
        if (f.count == 1) {
            into[f.name] = elementAt(block, base + f.offset, each);
            continue;
        }
        json list = json::array();
        for (std::size_t i = 0; i < f.count; ++i) list.push_back(elementAt(block, base + f.offset + i * each, each));
        into[f.name] = list;
    }
}

json blockJson(const BlockLayout &layout, const void *data)
{
    if (!data) return nullptr;
    const auto *block = static_cast<const std::uint8_t *>(data);
    std::string raw;
    for (std::size_t i = 0; i < layout.side.size; ++i) raw += format("%02x", block[i]);
    json fields = json::object();
    decodeFields(block, 0, layout.head, fields);
    decodeFields(block, 0, layout.tail, fields);
    json streams = json::array();
    for (std::size_t s = 0; s < state::kStreams; ++s) {
        json one = json::object();
        decodeFields(block, layout.streams + s * layout.stride, layout.streamFields, one);
        streams.push_back(one);
    }
    fields["streams"] = streams;
    return {{"raw", raw}, {"fields", fields}};
}

std::uint32_t readRaw(Host &host, std::uint32_t address)
{
    std::uint32_t value = 0;
    check("QV_CSL_HAL_readRegister", QV_CSL_HAL_readRegister(host.handle(), address, &value));
    return value;
}

// Every captured register (chip-wide, then each stream's bank), both blocks
// as bring-up left them, attached without a register access.
json takeSnapshot(Host &host)
{
    json doc = {{"snapshot", kFormat},
                {"tool", "veltctl " VELTCTL_VERSION},
                {"library", "libveltcsl " VELTCTL_VERSION},
                {"source", host.describe()},
                {"selectedStream", host.selectedStream()}};
    json chipWide = json::object(), notCaptured = json::array();
    std::vector<const regmap::RegisterInfo *> banked;
    for (const regmap::RegisterInfo &r : regmap::registers()) {
        if (const char *why = notCapturedBecause(r)) {
            notCaptured.push_back({{"register", r.name}, {"address", r.address}, {"reason", why}});
        } else if (r.perStream) {
            banked.push_back(&r);
        } else {
            chipWide[r.name] = readRaw(host, r.address);
        }
    }
    json streams = json::array();
    for (std::uint32_t s = 0; s < velt::sim::kStreams; ++s) {
        check("OSAL_SetSid", OSAL_SetSid(host.handle(), s));
        json bank = json::object();
        for (const regmap::RegisterInfo *r : banked) bank[r->name] = readRaw(host, r->address);
        streams.push_back(bank);
    }
    doc["chip"] = {{"ChipId", chipWide["ChipId"]}, {"ChipRev", chipWide["ChipRev"]}};
    doc["registers"] = chipWide;
    doc["streams"] = streams;
    json blocksDoc = json::object();
    for (const BlockLayout &l : kLayouts) {
        const bool there = host.attach(l.side);
        void *data = l.side.side == blocks::kEncoder.side ? host.handle()->encState : host.handle()->decState;
        blocksDoc[l.side.name] = blockJson(l, there ? data : nullptr);
    }
    doc["blocks"] = blocksDoc;
    doc["notCaptured"] = notCaptured;
    return doc;
}

// ---- reading a snapshot back ---------------------------------------------------------

json readSnapshot(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ToolError("cannot read the snapshot " + path);
    std::ostringstream text;
    text << in.rdbuf();
    if (text.str().size() > kMaxFile) throw ToolError(path + ": too large for a snapshot");
    json doc = json::parse(text.str(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) throw ToolError(path + ": not a JSON document");
    if (doc.value("snapshot", 0) != kFormat) throw ToolError(path + ": not a veltctl snapshot of this format");
    return doc;
}

std::uint32_t word(const json &v, const std::string &what)
{
    if (!v.is_number_unsigned() || v.get<std::uint64_t>() > 0xFFFFFFFFull)
        throw ToolError(what + ": not a 32-bit value");
    return v.get<std::uint32_t>();
}

// The register a snapshot names, refused when no snapshot would hold it there.
const regmap::RegisterInfo &capturedRegister(const std::string &name, bool perStream, const std::string &path)
{
    const regmap::RegisterInfo *r = regmap::findByName(name);
    if (!r || r->space != regmap::Space::Chip || notCapturedBecause(*r) || r->perStream != perStream)
        throw ToolError(path + ": " + name + " is no " + (perStream ? "stream-bank" : "chip-wide") +
                        " register a snapshot holds");
    return *r;
}

// The checked contents of a snapshot: what load puts onto a chip.
struct Contents {
    std::vector<std::pair<const regmap::RegisterInfo *, std::uint32_t>> chipWide;
    std::vector<std::vector<std::pair<const regmap::RegisterInfo *, std::uint32_t>>> streams;
    std::vector<std::optional<std::vector<std::uint8_t>>> blocks;  // by layout; null: the side has none
    std::uint32_t selected = 0;
};

Contents contentsOf(const json &doc, const std::string &path)
{
    Contents c;
    const json &regs = doc.contains("registers") ? doc["registers"] : json();
    const json &streams = doc.contains("streams") ? doc["streams"] : json();
    const json &blocksDoc = doc.contains("blocks") ? doc["blocks"] : json();
    if (!regs.is_object() || !streams.is_array() || streams.size() != velt::sim::kStreams || !blocksDoc.is_object())
        throw ToolError(path + ": a snapshot has registers, 32 stream banks and blocks");
    for (const auto &[name, v] : regs.items())
        c.chipWide.emplace_back(&capturedRegister(name, false, path), word(v, path + ": " + name));
    for (std::size_t s = 0; s < streams.size(); ++s) {
        if (!streams[s].is_object()) throw ToolError(path + ": stream bank " + std::to_string(s) + " is no object");
        auto &bank = c.streams.emplace_back();
        for (const auto &[name, v] : streams[s].items())
            bank.emplace_back(&capturedRegister(name, true, path), word(v, path + ": stream " + std::to_string(s)));
    }
    for (const BlockLayout &l : kLayouts) {
        const json &b = blocksDoc.contains(l.side.name) ? blocksDoc[l.side.name] : json();
        if (b.is_null()) {
            c.blocks.emplace_back();
            continue;
        }
        const json &raw = b.is_object() && b.contains("raw") ? b["raw"] : json();
        if (!raw.is_string() || raw.get<std::string>().size() != l.side.size * 2 ||
            raw.get<std::string>().find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            throw ToolError(path + ": the " + l.side.name + " block is not " + std::to_string(l.side.size) +
                            " bytes of hexadecimal");
        std::vector<std::uint8_t> bytes(l.side.size);
        const std::string text = raw.get<std::string>();
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(std::stoul(text.substr(i * 2, 2), nullptr, 16));
        c.blocks.emplace_back(std::move(bytes));
    }
    c.selected = word(doc.value("selectedStream", json()), path + ": selectedStream");
    if (c.selected >= velt::sim::kStreams) throw ToolError(path + ": selectedStream above 31");
    return c;
}

// ---- comparing -------------------------------------------------------------------

// A snapshot as named values in its order: "stream 3 GopCfg.gopSize",
// "encoder block streams[2].frameRate", "ChipRev.rev".
using Flat = std::vector<std::pair<std::string, json>>;

void flattenRegister(const std::string &prefix, const regmap::RegisterInfo &r, std::uint32_t value, Flat &flat)
{
    if (r.fields.empty()) {
        flat.emplace_back(prefix + r.name, value);
        return;
    }
    std::uint32_t covered = 0;
    for (const regmap::FieldInfo &f : r.fields) {
        flat.emplace_back(prefix + r.name + "." + f.name, fieldValue(value, f));
        const std::uint32_t width = widthOf(f);
        covered |= (width >= 32 ? ~0u : (1u << width) - 1u) << f.lsb;
    }
    if (~covered) flat.emplace_back(prefix + r.name + " bits outside its fields", value & ~covered);
}

void flattenJson(const std::string &prefix, const json &v, Flat &flat)
{
    if (v.is_object()) {
        for (const auto &[k, item] : v.items()) flattenJson(prefix + (prefix.back() == ' ' ? "" : ".") + k, item, flat);
    } else if (v.is_array()) {
        for (std::size_t i = 0; i < v.size(); ++i) flattenJson(prefix + "[" + std::to_string(i) + "]", v[i], flat);
    } else {
        flat.emplace_back(prefix, v);
    }
}

Flat flatten(const json &doc, const std::string &path)
{
    const Contents c = contentsOf(doc, path);
    Flat flat;
    flat.emplace_back("selected stream", c.selected);
    for (const auto &[r, v] : c.chipWide) flattenRegister("", *r, v, flat);
    for (std::size_t s = 0; s < c.streams.size(); ++s)
        for (const auto &[r, v] : c.streams[s]) flattenRegister("stream " + std::to_string(s) + " ", *r, v, flat);
    for (std::size_t i = 0; i < std::size(kLayouts); ++i) {
        const std::string name = std::string(kLayouts[i].side.name) + " block";
        flat.emplace_back(name, c.blocks[i] ? "present" : "absent");
        if (c.blocks[i]) flattenJson(name + " ", blockJson(kLayouts[i], c.blocks[i]->data())["fields"], flat);
    }
    return flat;
}

std::string shown(const json &v)
{
    if (v.is_null()) return "(none)";
    if (v.is_string()) return v.get<std::string>();
    const std::uint32_t n = v.get<std::uint32_t>();
    return n < 10 ? std::to_string(n) : std::to_string(n) + " (" + hex(n) + ")";
}

// What differs from `before` to `after`; true when anything does.
bool compare(const json &before, const std::string &beforeName, const json &after, const std::string &afterName,
             Output &out)
{
    const Flat a = flatten(before, beforeName), b = flatten(after, afterName);
    std::map<std::string, const json *> inB;
    for (const auto &[k, v] : b) inB.emplace(k, &v);
    json list = json::array();
    auto differs = [&](const std::string &key, const json &from, const json &to) {
        list.push_back({{"field", key}, {"from", from}, {"to", to}});
        out.text += key + ": " + shown(from) + " -> " + shown(to) + "\n";
    };
    for (const auto &[k, v] : a) {
        const auto it = inB.find(k);
        if (it == inB.end())
            differs(k, v, nullptr);
        else if (*it->second != v)
            differs(k, v, *it->second);
        if (it != inB.end()) inB.erase(it);
    }
    for (const auto &[k, v] : b)
        if (inB.count(k)) differs(k, nullptr, v);
    out.doc = {{"from", beforeName}, {"to", afterName}, {"equal", list.empty()}, {"differences", list}};
    if (list.empty()) out.text = "no difference between " + beforeName + " and " + afterName + "\n";
    return !list.empty();
}

// ---- the commands -------------------------------------------------------------------

struct SnapshotOptions {
    std::string file, other;
};

int cmdSave(const Run &run, const SnapshotOptions &o)
{
    return onChip(run, Mode::Shows, [&](Host &host, Output &out) {
        const json doc = takeSnapshot(host);
        std::ofstream file(o.file, std::ios::binary | std::ios::trunc);
        file << doc.dump(1) << "\n";
        file.close();
        if (!file) throw ToolError("cannot write the snapshot " + o.file);
        std::size_t banked = doc["streams"][0].size();
        out.text = format("saved %zu chip-wide registers, %zu registers of each of the 32 stream banks and the "
                          "shared blocks (encoder %s, decoder %s) of the %s to %s\n",
                          doc["registers"].size(), banked, doc["blocks"]["encoder"].is_null() ? "none" : "saved",
                          doc["blocks"]["decoder"].is_null() ? "none" : "saved", host.describe().c_str(),
                          o.file.c_str());
        out.text += "not captured (reading would disturb them or they cannot be read):";
        for (const json &n : doc["notCaptured"]) out.text += " " + n["register"].get<std::string>();
        out.text += "\n";
        out.doc = {{"saved", o.file}, {"chipWide", doc["registers"].size()}, {"perStream", banked},
                   {"notCaptured", doc["notCaptured"]}};
    });
}

int cmdDiff(const Run &run, const SnapshotOptions &o)
{
    bool differs = false;
    if (!o.other.empty()) {
        Output out;
        try {
            differs = compare(readSnapshot(o.file), o.file, readSnapshot(o.other), o.other, out);
        } catch (const ToolError &e) {
            return failed(e.what());
        }
        print(run.options, out, nullptr);
        return differs ? 1 : 0;
    }
    const int rc = onChip(run, Mode::Shows, [&](Host &host, Output &out) {
        const json saved = readSnapshot(o.file);
        differs = compare(saved, o.file, takeSnapshot(host), "the " + host.describe(), out);
    });
    return rc ? rc : differs ? 1 : 0;
}

int cmdLoad(const Run &run, const SnapshotOptions &o)
{
    Contents c;
    try {
        c = contentsOf(readSnapshot(o.file), o.file);
    } catch (const ToolError &e) {
        return failed(e.what());
    }
    return onChip(run, Mode::Changes, [&](Host &host, Output &out) {
        velt::sim::Chip *chip = host.chip();
        if (!chip) throw ToolError("load puts a snapshot onto a simulated chip only, not onto a " + host.describe());
        for (const auto &[r, v] : c.chipWide) chip->poke(r->address, v);
        for (std::uint32_t s = 0; s < c.streams.size(); ++s)
            for (const auto &[r, v] : c.streams[s]) chip->poke(r->address, v, s);
        for (std::size_t i = 0; i < std::size(kLayouts); ++i) {
            const std::uint32_t side = kLayouts[i].side.side;
            if (!c.blocks[i]) {
                chip->discardBlock(side);
                continue;
            }
            std::memcpy(chip->createBlock(side), c.blocks[i]->data(), c.blocks[i]->size());
        }
        check("OSAL_SetSid", OSAL_SetSid(host.handle(), c.selected));
        out.text = "loaded " + o.file + " onto the " + host.describe() + "\n";
        out.doc = {{"loaded", o.file}, {"selectedStream", c.selected}};
    });
}

}  // namespace

void addSnapshotCommands(Commands &cmds)
{
    auto save = std::make_shared<SnapshotOptions>();
    cmds.add("save", "write the chip's whole visible state to FILE as one JSON snapshot (changes nothing)",
             [save](Run run) { return cmdSave(run, *save); })
        ->add_option("FILE", save->file, "the snapshot file to write")
        ->required()
        ->check(kNonEmpty);

    auto diff = std::make_shared<SnapshotOptions>();
    CLI::App *d = cmds.add("diff",
                           "compare a snapshot with the chip, or with a second snapshot, field by field; exit 0 "
                           "when equal, 1 when not",
                           [diff](Run run) { return cmdDiff(run, *diff); });
    d->add_option("FILE", diff->file, "the snapshot taken before")->required()->check(CLI::ExistingFile);
    d->add_option("FILE2", diff->other, "a second snapshot instead of the chip")->check(CLI::ExistingFile);

    auto load = std::make_shared<SnapshotOptions>();
    cmds.add("load", "put a snapshot onto a simulated chip: registers, stream banks, shared blocks and selection",
             [load](Run run) { return cmdLoad(run, *load); })
        ->add_option("FILE", load->file, "the snapshot to load")
        ->required()
        ->check(CLI::ExistingFile);
}

}  // namespace veltctl
