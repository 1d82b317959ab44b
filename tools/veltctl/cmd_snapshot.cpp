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

#include "veltctl/registers.h"
#include "veltctl/run.h"

namespace veltctl {
namespace {

using nlohmann::json;
namespace regmap = velt::regmap;

// The "snapshot" word of the document: 2 adds the font memory and the OSD
// overlay of a simulated chip to what 1 holds (registers, stream banks,
// blocks); a snapshot of format 1 still loads and compares.
constexpr int kFormat = 2;
// contentsOf stops early for this format, before it asks for the font and OSD members that such a
// document does not have.
constexpr int kFormerFormat = 1;
constexpr std::size_t kMaxFile = 16u * 1024 * 1024;  // a snapshot is well under 1 MiB

using velt::sim::OsdCell;
using velt::sim::OsdLine;
using velt::sim::OsdOverlay;
using velt::sim::OsdProperties;

// ---- what a snapshot holds ----------------------------------------------------------

// Registers that a read would disturb, by name, besides the write-only ones
// (which read as 0 and are never read) and the host-interface FIFO ports.
struct Disturbing {
    // Matched against the register description's name as text, so the spelling must be the same.
    const char *name;
    const char *reason;
};
// An entry here works in both directions: save stops reading the register, and capturedRegister
// then refuses a snapshot that holds a value for it. Adding a name therefore makes older snapshots
// with that register fail to load and compare.
constexpr Disturbing kDisturbing[] = {
    {"IntStatus", "write-one-to-clear status: its sources are shown by irq"},
};

// Why a register is not in a snapshot; null when it is.
const char *notCapturedBecause(const regmap::RegisterInfo &r)
{
    // Tested first, so a host-interface port that is also write-only is explained by its space.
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
    // The offset counts from the start of the block for head and tail fields, but from the start
    // of one stream's entry for stream fields. The bytes must divide evenly by count into elements
    // of 1, 2 or 4 bytes, the sizes elementAt tells apart.
    std::size_t offset, bytes, count;
};

// sizeof takes the whole member, so for an array n must be its number of elements; a wrong n would
// split the bytes into elements of the wrong width. The member's name becomes the JSON key and
// part of the name that diff prints.
#define VELTCTL_FIELD(S, m, n) {#m, offsetof(S, m), sizeof(S::m), n}  // name, place, size and count of a member
// Both blocks begin alike: the identity and the OSD attributes they share.
template <class S>
constexpr BlockField kHead[] = {
    VELTCTL_FIELD(S, magic, 1),         VELTCTL_FIELD(S, chipId, 1),        VELTCTL_FIELD(S, chipRev, 1),
    VELTCTL_FIELD(S, reserved, 1),      VELTCTL_FIELD(S, osdEnabled, 1),    VELTCTL_FIELD(S, gap0, 3),
    VELTCTL_FIELD(S, osdFullScreen, 1), VELTCTL_FIELD(S, osdTextAttr, 33),  VELTCTL_FIELD(S, osdAttrA, 33),
    VELTCTL_FIELD(S, osdAttrB, 33),
};
// What follows the shared head on the encoder side. The padding gap1 is listed too, because a byte
// left out here could differ between two raw blocks without diff showing it.
constexpr BlockField kEncoderTail[] = {
    VELTCTL_FIELD(QV_CSL_ENC_SHARED_STATE, osdEncode, 33),
    VELTCTL_FIELD(QV_CSL_ENC_SHARED_STATE, osdStats, 33),
    VELTCTL_FIELD(QV_CSL_ENC_SHARED_STATE, gap1, 3),
};
constexpr BlockField kDecoderTail[] = {VELTCTL_FIELD(QV_CSL_DEC_SHARED_STATE, osdStats, 33)};
// Offsets within one entry of the stream table; blockJson adds the place of the entry itself.
constexpr BlockField kEncoderStreamFields[] = {
    VELTCTL_FIELD(QV_CSL_ENC_SHARED_STREAM, frameRate, 1), VELTCTL_FIELD(QV_CSL_ENC_SHARED_STREAM, fieldMode, 1),
    VELTCTL_FIELD(QV_CSL_ENC_SHARED_STREAM, port, 1),      VELTCTL_FIELD(QV_CSL_ENC_SHARED_STREAM, layer, 1),
    VELTCTL_FIELD(QV_CSL_ENC_SHARED_STREAM, unused, 2),
};
constexpr BlockField kDecoderStreamFields[] = {
    VELTCTL_FIELD(QV_CSL_DEC_SHARED_STREAM, numDecodedPictureBuffers, 1), VELTCTL_FIELD(QV_CSL_DEC_SHARED_STREAM, gap, 1),
    VELTCTL_FIELD(QV_CSL_DEC_SHARED_STREAM, baseAddress, 1), VELTCTL_FIELD(QV_CSL_DEC_SHARED_STREAM, displayTime, 1),
    VELTCTL_FIELD(QV_CSL_DEC_SHARED_STREAM, speedMb, 1),
};
#undef VELTCTL_FIELD

struct BlockLayout {
    const blocks::Side &side;
    // Two spans because the head is one template for both sides, while the tail belongs to one
    // side.
    std::span<const BlockField> head, tail;
    std::size_t streams;  // offset of the per-stream table
    std::size_t stride;
    std::span<const BlockField> streamFields;
};
// The order is shared state: contentsOf appends one block per layout in this order, and flatten
// and cmdLoad find it again by the same index.
const BlockLayout kLayouts[] = {
    {blocks::kEncoder, kHead<QV_CSL_ENC_SHARED_STATE>, kEncoderTail, offsetof(QV_CSL_ENC_SHARED_STATE, streams),
     sizeof(QV_CSL_ENC_SHARED_STREAM), kEncoderStreamFields},
    {blocks::kDecoder, kHead<QV_CSL_DEC_SHARED_STATE>, kDecoderTail, offsetof(QV_CSL_DEC_SHARED_STATE, streams),
     sizeof(QV_CSL_DEC_SHARED_STREAM), kDecoderStreamFields},
};
// The raw copy is taken with the side's size and the fields with the structs' offsets. Should the
// two sizes part, fields could be read past the raw bytes of a loaded snapshot, or bytes would go
// missing from it.
static_assert(sizeof(QV_CSL_ENC_SHARED_STATE) == blocks::kEncoder.size && sizeof(QV_CSL_DEC_SHARED_STATE) == blocks::kDecoder.size);

// Copies with memcpy because an offset in a byte block need not suit the wider type's alignment.
// The value is in the byte order of the machine that runs the tool.
std::uint32_t elementAt(const std::uint8_t *block, std::size_t offset, std::size_t bytes)
{
    std::uint32_t v = 0;
    if (bytes == 1) return block[offset];
    if (bytes == 2) {
        std::uint16_t h = 0;
        std::memcpy(&h, block + offset, 2);
        return h;
    }
    // Any width other than 1 or 2 ends up here and is read as four bytes.
    std::memcpy(&v, block + offset, 4);
    return v;
}

// Adds one member per field to `into`. base is 0 for the fields of the block itself and the
// entry's offset for a stream's, so the same tables serve all 32 streams.
void decodeFields(const std::uint8_t *block, std::size_t base, std::span<const BlockField> fields, json &into)
{
    for (const BlockField &f : fields) {
        const std::size_t each = f.bytes / f.count;
        // A single element becomes a plain number, several a list: port gives a number, while
        // unused, with a count of 2, gives a list of two.
        if (f.count == 1) {
            into[f.name] = elementAt(block, base + f.offset, each);
            continue;
        }
        json list = json::array();
        for (std::size_t i = 0; i < f.count; ++i) list.push_back(elementAt(block, base + f.offset + i * each, each));
        into[f.name] = list;
    }
}

// Bytes as lower-case hexadecimal, two digits each, and back (a ToolError
// saying what when the text is not exactly n bytes of it).
std::string hexOf(const std::uint8_t *bytes, std::size_t n)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(n * 2, '0');
    // The high half of the byte comes first, so 0xA5 becomes "a5".
    for (std::size_t i = 0; i < n; ++i) text[2 * i] = kDigits[bytes[i] >> 4], text[2 * i + 1] = kDigits[bytes[i] & 15];
    return text;
}

std::vector<std::uint8_t> bytesOf(const json &v, std::size_t n, const std::string &what)
{
    // Something other than a string leaves the pointer null and ends in the same ToolError as bad
    // digits, not in an exception of the JSON library.
    const std::string *text = v.is_string() ? v.get_ptr<const std::string *>() : nullptr;
    // Length and digits are settled before a number is made, since std::stoul would itself accept
    // blanks, a sign or a 0x prefix. With n = 2, "0aF0" gives the bytes 0x0A and 0xF0, and "0aF"
    // is refused for its length. Capitals are accepted although hexOf writes none.
    if (!text || text->size() != n * 2 || text->find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        throw ToolError(what + " is not " + std::to_string(n) + " bytes of hexadecimal");
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>(std::stoul(text->substr(i * 2, 2), nullptr, 16));
    return bytes;
}

// A member that a snapshot of this format has, or a ToolError naming it.
const json &member(const json &object, const char *key, const std::string &what)
{
    // The key has to be known to exist before the lookup below: operator[] on a constant JSON
    // object does not cope with a missing key. The result refers into the document, which must
    // outlive it.
    if (!object.is_object() || !object.contains(key)) throw ToolError(what + " has no " + key);
    return object[key];
}

std::uint8_t byteOf(const json &v, const std::string &what)
{
    // Refuses negative numbers and fractions as well as values above 255, so the conversion below
    // cannot cut anything off.
    if (!v.is_number_unsigned() || v.get<std::uint64_t>() > 0xFF) throw ToolError(what + ": not a byte");
    return v.get<std::uint8_t>();
}

bool flagOf(const json &v, const std::string &what)
{
    // The numbers 0 and 1 are refused too: a flag has to be written as true or false.
    if (!v.is_boolean()) throw ToolError(what + ": not true or false");
    return v.get<bool>();
}

// ---- the font memory and the OSD overlay of a simulated chip --------------------
//
// The font memory as its 4096 16-bit words, big-endian, in hexadecimal. The
// overlay as the chip shows it: per stream its four lines (the glyph codes
// and colours of the 62 cells, whether and where the line is placed) and its
// properties, then the full-screen grid row by row and its properties. The
// OSD mode and enables are registers and travel with them.

constexpr std::size_t kFontBytes = velt::sim::kFontWords * 2;

// The chip hands out 32-bit values, of which the low 16 bits are kept. The high byte goes first,
// so the word 0x1234 reads "1234" in the file.
json fontJson(const std::vector<std::uint32_t> &words)
{
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t w : words) {
        bytes.push_back(static_cast<std::uint8_t>(w >> 8));
        bytes.push_back(static_cast<std::uint8_t>(w));
    }
    return hexOf(bytes.data(), bytes.size());
}

std::vector<std::uint16_t> fontOf(const json &v, const std::string &what)
{
    // The length is fixed: 4096 words are 8192 bytes, or 16384 digits. A shorter or longer text is
    // refused here, which lets compareFonts walk two fonts with one index.
    const std::vector<std::uint8_t> bytes = bytesOf(v, kFontBytes, what);
    std::vector<std::uint16_t> words(velt::sim::kFontWords);
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<std::uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
    return words;
}

// properties member   its bits (a byte, or a flag)
struct PropertyLink {
    const char *name;
    // One of the two member pointers is set in each entry and the other is null. The functions
    // below test byte and take flag otherwise, so an entry with neither would dereference a null
    // member pointer.
    std::uint8_t OsdProperties::*byte;
    bool OsdProperties::*flag;
};
// The names are the keys in the file as well. Renaming one makes propertiesOf refuse the snapshots
// written before.
constexpr PropertyLink kProperties[] = {
    {"set", nullptr, &OsdProperties::set},          {"textAttr", &OsdProperties::textAttr, nullptr},
    {"attrA", &OsdProperties::attrA, nullptr},      {"attrB", &OsdProperties::attrB, nullptr},
    {"stats", nullptr, &OsdProperties::stats},      {"encode", nullptr, &OsdProperties::encode},
};

json propertiesJson(const OsdProperties &q)
{
    json j = json::object();
    // Both arms are wrapped in json on purpose: a bare byte and a bare bool would meet in a common
    // integer type, the flags would be stored as 0 or 1, and flagOf would refuse them on the way
    // back.
    for (const PropertyLink &l : kProperties) j[l.name] = l.byte ? json(q.*l.byte) : json(q.*l.flag);
    return j;
}

OsdProperties propertiesOf(const json &j, const std::string &what)
{
    OsdProperties q;
    for (const PropertyLink &l : kProperties) {
        // Each property must be there; none falls back to a default, so a damaged snapshot is
        // noticed before it reaches a chip.
        const json &v = member(j, l.name, what);
        if (l.byte)
            q.*l.byte = byteOf(v, what + "." + l.name);
        else
            q.*l.flag = flagOf(v, what + "." + l.name);
    }
    return q;
}

// Codes and colours go into two separate strings of n bytes each, so position i in both belongs to
// cell i.
json cellsJson(const OsdCell *cells, std::size_t n)
{
    std::vector<std::uint8_t> codes(n), colours(n);
    for (std::size_t i = 0; i < n; ++i) codes[i] = cells[i].code, colours[i] = cells[i].colour;
    return {{"codes", hexOf(codes.data(), n)}, {"colours", hexOf(colours.data(), n)}};
}

void cellsOf(const json &j, OsdCell *cells, std::size_t n, const std::string &what)
{
    // Both strings are decoded before the first cell is written, so a bad one leaves the cells as
    // they were.
    const std::vector<std::uint8_t> codes = bytesOf(member(j, "codes", what), n, what + " codes");
    const std::vector<std::uint8_t> colours = bytesOf(member(j, "colours", what), n, what + " colours");
    for (std::size_t i = 0; i < n; ++i) cells[i] = OsdCell{codes[i], colours[i]};
}

json overlayJson(const OsdOverlay &o)
{
    json streams = json::array();
    for (const velt::sim::OsdStreamText &st : o.streams) {
        json lines = json::array();
        for (const OsdLine &l : st.lines) {
            json line = cellsJson(l.cells.data(), l.cells.size());
            // update adds the placement to the object that cellsJson made, so a line has its five
            // members side by side, while a row of the screen has just the two for its cells.
            line.update({{"placed", l.placed}, {"vpos", l.vpos}, {"hpos", l.hpos}});
            lines.push_back(line);
        }
        streams.push_back({{"lines", lines}, {"properties", propertiesJson(st.properties)}});
    }
    json rows = json::array();
    // The grid is one flat array, row after row: row r starts at r times the number of columns.
    for (std::size_t r = 0; r < velt::sim::kOsdGridRows; ++r)
        rows.push_back(cellsJson(&o.screen.cells[r * velt::sim::kOsdGridColumns], velt::sim::kOsdGridColumns));
    return {{"streams", streams}, {"screen", {{"rows", rows}, {"properties", propertiesJson(o.screen.properties)}}}};
}

// A list member of exactly n entries.
const json &listOf(const json &object, const char *key, std::size_t n, const std::string &what)
{
    const json &list = member(object, key, what);
    // The exact count matters beyond form: overlayOf uses the list's positions as indexes into the
    // overlay's fixed arrays.
    if (!list.is_array() || list.size() != n)
        throw ToolError(what + " " + key + ": not " + std::to_string(n) + " entries");
    return list;
}

// The reverse of overlayJson. It builds a separate overlay and throws at the first entry that does
// not fit, naming its stream and line or its row, so a half-read overlay does not get out.
OsdOverlay overlayOf(const json &j, const std::string &what)
{
    OsdOverlay o;
    const json &streams = listOf(j, "streams", velt::sim::kStreams, what);
    for (std::size_t s = 0; s < streams.size(); ++s) {
        const std::string stream = what + " stream " + std::to_string(s);
        const json &lines = listOf(streams[s], "lines", velt::sim::kOsdLines, stream);
        for (std::size_t n = 0; n < lines.size(); ++n) {
            // Refers into the overlay being built, so filling l fills o.
            OsdLine &l = o.streams[s].lines[n];
            const std::string line = stream + " line " + std::to_string(n);
            cellsOf(lines[n], l.cells.data(), l.cells.size(), line);
            l.placed = flagOf(member(lines[n], "placed", line), line + " placed");
            l.vpos = byteOf(member(lines[n], "vpos", line), line + " vpos");
            l.hpos = byteOf(member(lines[n], "hpos", line), line + " hpos");
        }
        o.streams[s].properties = propertiesOf(member(streams[s], "properties", stream), stream + " properties");
    }
    const json &screen = member(j, "screen", what);
    const json &rows = listOf(screen, "rows", velt::sim::kOsdGridRows, what + " screen");
    for (std::size_t r = 0; r < rows.size(); ++r)
        cellsOf(rows[r], &o.screen.cells[r * velt::sim::kOsdGridColumns], velt::sim::kOsdGridColumns,
                what + " screen row " + std::to_string(r));
    o.screen.properties = propertiesOf(member(screen, "properties", what + " screen"), what + " screen properties");
    return o;
}

// Why a board's snapshot holds neither: both are written through write-only ports.
constexpr const char *kFontNotCaptured =
    "the font memory is written through the write-only osdFont: a board cannot read it";
constexpr const char *kOsdNotCaptured =
    "the OSD text is written through the write-only osdData: a board cannot read it";

// Gives both forms of one block: "raw" is what contentsOf reads back, "fields" is decoded from the
// same bytes for a reader of the file. Editing "fields" in a snapshot therefore changes nothing
// that load or diff sees.
json blockJson(const BlockLayout &layout, const void *data)
{
    // A side without a block becomes a JSON null, which contentsOf reads as "the side has none".
    if (!data) return nullptr;
    const auto *block = static_cast<const std::uint8_t *>(data);
    const std::string raw = hexOf(block, layout.side.size);
    json fields = json::object();
    decodeFields(block, 0, layout.head, fields);
    decodeFields(block, 0, layout.tail, fields);
    json streams = json::array();
    for (std::size_t s = 0; s < std::size(QV_CSL_ENC_SHARED_STATE{}.streams); ++s) {  // both sides: 32
        json one = json::object();
        // Entry s begins s strides after the start of the table, and the field offsets count from
        // there.
        decodeFields(block, layout.streams + s * layout.stride, layout.streamFields, one);
        streams.push_back(one);
    }
    fields["streams"] = streams;
    return {{"raw", raw}, {"fields", fields}};
}

// For a stream-bank register the address alone does not say which stream is meant: the value is
// that of the stream last chosen with OSAL_SetSid.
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
    // The selected stream is recorded here, ahead of the loop below that moves the selection
    // through all the banks. Taken later it would be the last bank's number.
    json doc = {{"snapshot", kFormat},
                {"tool", "veltctl " VELTCTL_VERSION},
                {"library", "libveltcsl " VELTCTL_VERSION},
                {"source", host.describe()},
                {"selectedStream", host.selectedStream()}};
    json chipWide = json::object(), notCaptured = json::array();
    std::vector<const regmap::RegisterInfo *> banked;
    for (const regmap::RegisterInfo &r : regmap::registers()) {
        // The reason is settled before any access, so a register that a read would disturb is
        // listed and not touched.
        if (const char *why = notCapturedBecause(r)) {
            notCaptured.push_back({{"register", r.name}, {"address", r.address}, {"reason", why}});
        } else if (r.perStream) {
            // Set aside, because its value has to be read once for each stream; the loop over the
            // streams does that.
            banked.push_back(&r);
        } else {
            chipWide[r.name] = readRaw(host, r.address);
        }
    }
    json streams = json::array();
    for (std::uint32_t s = 0; s < velt::sim::kStreams; ++s) {
        // Must come before the reads of the bank, which use the same addresses for each stream and
        // would otherwise repeat the previous stream's values.
        check("OSAL_SetSid", OSAL_SetSid(host.handle(), s));
        json bank = json::object();
        for (const regmap::RegisterInfo *r : banked) bank[r->name] = readRaw(host, r->address);
        streams.push_back(bank);
    }
    // A copy for whoever opens the file. contentsOf does not look at it and takes both values from
    // "registers".
    doc["chip"] = {{"ChipId", chipWide["ChipId"]}, {"ChipRev", chipWide["ChipRev"]}};
    doc["registers"] = chipWide;
    doc["streams"] = streams;
    json blocksDoc = json::object();
    for (const BlockLayout &l : kLayouts) {
        // Attach first, then look at the handle: the state pointers are consulted only when the
        // attach reported that the side is there.
        const bool there = host.attach(l.side);
        void *data = l.side.side == blocks::kEncoder.side ? host.handle()->encState : host.handle()->decState;
        blocksDoc[l.side.name] = blockJson(l, there ? data : nullptr);
    }
    doc["blocks"] = blocksDoc;
    const velt::sim::Chip *chip = host.chip();
    // On a board both members are written as null and not left out. contentsOf relies on that: in
    // this format it wants both keys, and wants them null together or filled together.
    doc["font"] = chip ? fontJson(chip->fontMemory()) : json();
    doc["osd"] = chip ? overlayJson(chip->osd()) : json();
    if (!chip) {
        // These two entries carry "memory" where the others carry "register" and "address";
        // cmdSave tells them apart by that key.
        notCaptured.push_back({{"memory", "font memory"}, {"reason", kFontNotCaptured}});
        notCaptured.push_back({{"memory", "OSD overlay"}, {"reason", kOsdNotCaptured}});
    }
    doc["notCaptured"] = notCaptured;
    return doc;
}

// ---- reading a snapshot back ---------------------------------------------------------

json readSnapshot(const std::string &path)
{
    // Binary, so that the text arrives unchanged and its size is that of the file.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ToolError("cannot read the snapshot " + path);
    std::ostringstream text;
    text << in.rdbuf();
    // Keeps an oversized file away from the JSON parser. A file of exactly 16 MiB still passes.
    if (text.str().size() > kMaxFile) throw ToolError(path + ": too large for a snapshot");
    // The last argument turns parser exceptions off: bad text comes back as a discarded value,
    // which the next line reports as a ToolError with the path.
    json doc = json::parse(text.str(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) throw ToolError(path + ": not a JSON document");
    // A document without the word yields null here, which equals neither format number and is
    // refused along with unknown formats.
    const json format = doc.contains("snapshot") ? doc["snapshot"] : json();
    if (format != kFormat && format != kFormerFormat) throw ToolError(path + ": not a veltctl snapshot of this format");
    return doc;
}

std::uint32_t word(const json &v, const std::string &what)
{
    // The test is made on 64 bits, so 4294967296 is refused and not wrapped to 0. Negative numbers
    // and fractions fail the first half.
    if (!v.is_number_unsigned() || v.get<std::uint64_t>() > 0xFFFFFFFFull)
        throw ToolError(what + ": not a 32-bit value");
    return v.get<std::uint32_t>();
}

// The register a snapshot names, refused when no snapshot would hold it there.
const regmap::RegisterInfo &capturedRegister(const std::string &name, bool perStream, const std::string &path)
{
    const regmap::RegisterInfo *r = regmap::findByName(name);
    // The null test has to lead, since the others look into r. The rest applies the rules
    // takeSnapshot captures by, so a name that save would not write, such as IntStatus, or a
    // stream-bank register among the chip-wide ones, does not get as far as a chip.
    if (!r || r->space != regmap::Space::Chip || notCapturedBecause(*r) || r->perStream != perStream)
        throw ToolError(path + ": " + name + " is no " + (perStream ? "stream-bank" : "chip-wide") +
                        " register a snapshot holds");
    return *r;
}

// The checked contents of a snapshot: what load puts onto a chip.
struct Contents {
    // The pointers refer to entries of the register description, not to the JSON document, so
    // Contents can outlive the document it came from.
    std::vector<std::pair<const regmap::RegisterInfo *, std::uint32_t>> chipWide;
    // The outer index is the stream number; contentsOf makes sure there are 32 of them.
    std::vector<std::vector<std::pair<const regmap::RegisterInfo *, std::uint32_t>>> streams;
    std::vector<std::optional<std::vector<std::uint8_t>>> blocks;  // by layout; null: the side has none
    std::uint32_t selected = 0;
    // Filled or empty together with osd. compare tests just the font and then relies on the
    // overlay being there too.
    std::optional<std::vector<std::uint16_t>> font;  // null: not in the snapshot
    std::optional<OsdOverlay> osd;                   // null: not in the snapshot
    std::string lacksWhy;  // why the snapshot holds no font memory and overlay ("it was taken on a board ...")
};

// Checks the whole document before anything is done with it, which is what lets cmdLoad refuse a
// bad snapshot with the chip untouched. It does not ask for completeness: a register missing from
// the file is accepted, load then leaves it as the chip has it, and diff shows it as "(none)".
Contents contentsOf(const json &doc, const std::string &path)
{
    Contents c;
    // A missing member becomes null, so that the single test below covers absent members and those
    // of the wrong kind alike.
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
        // A key that is missing and one that holds null mean the same: the side had no block.
        // Anything else must bring raw bytes of the full size.
        const json &b = blocksDoc.contains(l.side.name) ? blocksDoc[l.side.name] : json();
        if (b.is_null()) {
            c.blocks.emplace_back();
            continue;
        }
        const json &raw = b.is_object() && b.contains("raw") ? b["raw"] : json();
        // The length is held to the side's size here. flatten, which decodes the bytes by offset,
        // and cmdLoad, which copies them into the chip's block, both count on it.
        c.blocks.emplace_back(bytesOf(raw, l.side.size, path + ": the " + l.side.name + " block"));
    }
    // A missing selection turns into null, which word refuses, so there is no silent default of
    // stream 0.
    c.selected = word(doc.value("selectedStream", json()), path + ": selectedStream");
    if (c.selected >= velt::sim::kStreams) throw ToolError(path + ": selectedStream above 31");
    // Has to precede the lookup of "font" and "osd", which would throw for a document of the
    // former format.
    if (doc["snapshot"] == kFormerFormat) {
        c.lacksWhy = "it is of the former format";
        return c;
    }
    // For the current format the keys themselves are compulsory; it is their values that may be
    // null.
    const json &font = member(doc, "font", path), &osd = member(doc, "osd", path);
    if (font.is_null() != osd.is_null())
        throw ToolError(path + ": holds the font memory or the OSD overlay without the other");
    if (font.is_null()) {
        c.lacksWhy = "it was taken on a board, whose font memory and OSD text are write-only";
        return c;
    }
    c.font = fontOf(font, path + ": the font memory");
    c.osd = overlayOf(osd, path + ": the OSD overlay");
    return c;
}

// ---- comparing -------------------------------------------------------------------

// A snapshot as named values in its order: "stream 3 GopCfg.gopSize",
// "encoder block streams[2].frameRate", "ChipRev.rev".
using Flat = std::vector<std::pair<std::string, json>>;

// Splits one register value into an entry for each field. The names depend on the register
// description alone and not on the value, so two snapshots with the same registers yield the same
// names and can be matched by them.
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
        // Collects the bits the fields account for: a field of width 3 at bit 4 adds (8 - 1) << 4
        // = 0x70. Width 32 is handled apart because shifting a 32-bit value by 32 is undefined.
        covered |= (width >= 32 ? ~0u : (1u << width) - 1u) << f.lsb;
    }
    // Bits that no field describes are compared as one remainder, so a difference there is not
    // lost. The entry is made even when those bits are 0, which keeps the names the same on both
    // sides.
    if (~covered) flat.emplace_back(prefix + r.name + " bits outside its fields", value & ~covered);
}

// Walks down to the plain values and builds each name on the way. The prefix must not be empty,
// since its last character is looked at. An empty object or list leaves no entry.
void flattenJson(const std::string &prefix, const json &v, Flat &flat)
{
    if (v.is_object()) {
        // A prefix that ends in a blank takes the key directly, others get a dot: "encoder block "
        // gives "encoder block streams", then "[2]" is added, and the key below it gives "encoder
        // block streams[2].frameRate".
        for (const auto &[k, item] : v.items()) flattenJson(prefix + (prefix.back() == ' ' ? "" : ".") + k, item, flat);
    } else if (v.is_array()) {
        for (std::size_t i = 0; i < v.size(); ++i) flattenJson(prefix + "[" + std::to_string(i) + "]", v[i], flat);
    } else {
        flat.emplace_back(prefix, v);
    }
}

// The glyph codes of cells as a quoted text (trailing blanks cut; codes that
// are no printable ASCII as \xNN), and their colours as hexadecimal (trailing
// zeros cut; "none" when all are 0): one value per line or row that differs
// exactly when its cells do.
std::string codesText(const OsdCell *cells, std::size_t n)
{
    while (n && !cells[n - 1].code) --n;
    std::string text = "\"";
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t c = cells[i].code;
        // The backslash and the quote are written as codes too. Otherwise a cell holding a
        // backslash followed by x41 could read the same as an escaped code, and two different
        // lines would compare equal. The codes 0x41, 0x5C, 0 give "A\x5C": the 0 at the end is
        // cut, while a 0 between other codes shows as \x00.
        const bool plain = c >= 0x20 && c < 0x7F && c != '\\' && c != '"';
        text += plain ? std::string(1, static_cast<char>(c)) : format("\\x%02X", c);
    }
    return text + "\"";
}

std::string coloursText(const OsdCell *cells, std::size_t n)
{
    while (n && !cells[n - 1].colour) --n;
    // Sized after the trailing zeros are gone: the colours 07 00 00 become "07", and a line of
    // zeros leaves n at 0 and becomes "none".
    std::vector<std::uint8_t> colours(n);
    for (std::size_t i = 0; i < n; ++i) colours[i] = cells[i].colour;
    return n ? hexOf(colours.data(), n) : "none";
}

void flattenCells(const std::string &prefix, const OsdCell *cells, std::size_t n, Flat &flat)
{
    // Two values stand for the whole line, so a changed text shows as one difference and not as
    // one per cell.
    flat.emplace_back(prefix + "text", codesText(cells, n));
    flat.emplace_back(prefix + "colours", coloursText(cells, n));
}

void flattenOverlay(const OsdOverlay &o, Flat &flat)
{
    for (std::size_t s = 0; s < o.streams.size(); ++s) {
        // The blank at the end belongs to the name, since the parts that follow are simply
        // appended to it.
        const std::string stream = "osd stream " + std::to_string(s) + " ";
        for (std::size_t n = 0; n < o.streams[s].lines.size(); ++n) {
            const OsdLine &l = o.streams[s].lines[n];
            const std::string line = stream + "line " + std::to_string(n) + " ";
            flattenCells(line, l.cells.data(), l.cells.size(), flat);
            flat.emplace_back(line + "placed", l.placed);
            flat.emplace_back(line + "vpos", l.vpos);
            flat.emplace_back(line + "hpos", l.hpos);
        }
        // No blank at the end here, so flattenJson puts a dot in between: "osd stream 3
        // properties.textAttr".
        flattenJson(stream + "properties", propertiesJson(o.streams[s].properties), flat);
    }
    for (std::size_t r = 0; r < velt::sim::kOsdGridRows; ++r)
        flattenCells("osd screen row " + std::to_string(r) + " ", &o.screen.cells[r * velt::sim::kOsdGridColumns],
                     velt::sim::kOsdGridColumns, flat);
    flattenJson("osd screen properties", propertiesJson(o.screen.properties), flat);
}

// withOverlay: the OSD overlay too (when both sides of a comparison hold one).
Flat flatten(const Contents &c, bool withOverlay)
{
    Flat flat;
    flat.emplace_back("selected stream", c.selected);
    for (const auto &[r, v] : c.chipWide) flattenRegister("", *r, v, flat);
    for (std::size_t s = 0; s < c.streams.size(); ++s)
        for (const auto &[r, v] : c.streams[s]) flattenRegister("stream " + std::to_string(s) + " ", *r, v, flat);
    for (std::size_t i = 0; i < std::size(kLayouts); ++i) {
        const std::string name = std::string(kLayouts[i].side.name) + " block";
        // Always entered, so a block that one side lacks shows as "present -> absent" or the
        // reverse, next to its fields, which then have no counterpart.
        flat.emplace_back(name, c.blocks[i] ? "present" : "absent");
        // The fields are decoded afresh from the raw bytes, so the two sides are compared by the
        // layout this program knows and not by the decoded text stored in a file.
        if (c.blocks[i]) flattenJson(name + " ", blockJson(kLayouts[i], c.blocks[i]->data())["fields"], flat);
    }
    if (withOverlay) flattenOverlay(*c.osd, flat);
    return flat;
}

std::string shown(const json &v)
{
    // Null is how compare marks a name that one side does not have.
    if (v.is_null()) return "(none)";
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return v.get<bool>() ? "yes" : "no";
    // What is left is a number of at most 32 bits. From 10 upwards the hexadecimal form is added;
    // below that both forms look alike.
    const std::uint32_t n = v.get<std::uint32_t>();
    return n < 10 ? std::to_string(n) : std::to_string(n) + " (" + hex(n) + ")";
}

// The font memory summarised: which words differ, and the glyphs (16 words
// each, one per row) they belong to.
void compareFonts(const std::vector<std::uint16_t> &a, const std::vector<std::uint16_t> &b, Output &out, bool &differs)
{
    std::vector<std::uint32_t> words, glyphs;
    for (std::uint32_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) {
            words.push_back(i);
            // The words are visited in ascending order, so comparing with the last glyph noted is
            // enough to list each glyph once. Word 1043, for example, belongs to glyph 1043 / 16 =
            // 65, shown as 0x41.
            if (glyphs.empty() || glyphs.back() != i / 16) glyphs.push_back(i / 16);
        }
    if (words.empty()) return;
    // Set here but not cleared when the fonts are equal, because compare may already have found
    // other differences.
    differs = true;
    const Output::Scope item = out.item();
    out.field("field", "font memory", "%s: ");
    {
        const Output::Scope list = out.array("words");
        // Each word number goes into the report without any text; the line a person reads names
        // the glyphs instead.
        for (std::uint32_t w : words) out.element(w, nullptr);
    }
    out.words(format("%zu of %zu words differ, in the glyphs", words.size(), a.size()));
    const Output::Scope list = out.array("glyphs");
    // The text stops after 16 glyphs and the next line counts the rest: with 20 glyphs it ends in
    // "and 4 more". The list in the report still gets all of them.
    for (std::size_t i = 0; i < glyphs.size(); ++i) out.element(glyphs[i], i < 16 ? " 0x%02X" : nullptr);
    if (glyphs.size() > 16) out.words(format(" and %zu more", glyphs.size() - 16));
    out.endLine();
}

// What differs from `before` to `after`; true when anything does.
bool compare(const json &before, const std::string &beforeName, const json &after, const std::string &afterName,
             Output &out)
{
    // Both documents are checked in full before the first line of output, so a bad snapshot ends
    // in an error and not in half a comparison.
    const Contents ca = contentsOf(before, beforeName), cb = contentsOf(after, afterName);
    // Testing the fonts covers the overlays too, as contentsOf fills both or neither. If one side
    // lacks them, they are left out on both sides and not reported as differences.
    const bool both = ca.font && cb.font;
    const Flat a = flatten(ca, both), b = flatten(cb, both);
    // Holds pointers into b, so b must neither change nor go away while the map is in use.
    std::map<std::string, const json *> inB;
    for (const auto &[k, v] : b) inB.emplace(k, &v);
    bool differs = false;
    out.field("from", beforeName, nullptr);
    out.field("to", afterName, nullptr);
    {
        const Output::Scope list = out.array("differences");
        auto difference = [&](const std::string &key, const json &from, const json &to) {
            differs = true;
            const Output::Scope item = out.item();
            out.field("field", key, "%s: ");
            out.merge("from", from, shown(from) + " -> ");
            out.merge("to", to, shown(to) + "\n");
        };
        // Goes through the first snapshot in its own order. Names found in both are struck from
        // the map, so what remains in it afterwards exists in the second snapshot alone.
        for (const auto &[k, v] : a) {
            const auto it = inB.find(k);
            if (it == inB.end())
                difference(k, v, nullptr);
            else if (*it->second != v)
                difference(k, v, *it->second);
            if (it != inB.end()) inB.erase(it);
        }
        // Walks b and not the map, so the entries that are new come in the order of the snapshot
        // and not sorted by name.
        for (const auto &[k, v] : b)
            if (inB.count(k)) difference(k, nullptr, v);
        if (both) compareFonts(*ca.font, *cb.font, out, differs);
    }
    {
        const Output::Scope list = out.array("notCompared");
        // Looks at both sides, so two snapshots without font memory give two entries. The pairs
        // hold pointers, which spares a copy of each Contents.
        for (const auto &[c, name] : {std::pair{&ca, &beforeName}, std::pair{&cb, &afterName}}) {
            if (c->font) continue;
            const Output::Scope item = out.item();
            out.words("not compared: the font memory and the OSD overlay: ");
            out.field("snapshot", *name, "%s holds neither (");
            out.field("because", c->lacksWhy, "%s)\n");
        }
    }
    // Speaks for what both sides hold: the entries under notCompared do not make the result
    // unequal, and so do not change the exit code either.
    out.flag("equal", !differs, ("no difference between " + beforeName + " and " + afterName + "\n").c_str(), "");
    return differs;
}

// ---- the commands -------------------------------------------------------------------

struct SnapshotOptions {
    // An empty `other` means that cmdDiff compares with the chip; the parser fills it just when
    // FILE2 is given.
    std::string file, other;
};

int cmdSave(const Run &run, const SnapshotOptions &o)
{
    return onChip(run, Mode::Shows, [&](Host &host, Output &out) {
        // The snapshot is complete before the file is opened and truncated. If a read fails, check
        // ends the command and an earlier file of that name is still whole.
        const json doc = takeSnapshot(host);
        std::ofstream file(o.file, std::ios::binary | std::ios::trunc);
        file << doc.dump(1) << "\n";
        // Closed before the test on purpose: closing writes out what is still buffered, and a full
        // disk may show only then.
        file.close();
        if (!file) throw ToolError("cannot write the snapshot " + o.file);
        const auto count = [](const json &v) { return static_cast<std::uint32_t>(v.size()); };
        out.field("chipWide", count(doc["registers"]), "saved %u chip-wide registers, ");
        // The first bank speaks for all 32, because takeSnapshot reads the same list of registers
        // for each.
        out.field("perStream", count(doc["streams"][0]), "%u registers of each of the 32 stream banks, ");
        out.words("the shared blocks (encoder ");
        out.flag("encoderBlock", !doc["blocks"]["encoder"].is_null(), "saved", "none");
        out.words(", decoder ");
        out.flag("decoderBlock", !doc["blocks"]["decoder"].is_null(), "saved", "none");
        out.words(")");
        out.flag("fontAndOverlay", !doc["font"].is_null(), ", the font memory and the OSD overlay", "");
        out.words(" of the " + host.describe());
        out.field("saved", o.file, " to %s\n");
        out.words("not captured (reading would disturb them or they cannot be read):");
        const Output::Scope list = out.array("notCaptured");
        for (const json &n : doc["notCaptured"]) {
            const Output::Scope item = out.item();
            // The entries for the two memories have neither "register" nor "address", and asking
            // for either would throw.
            if (n.contains("memory")) {
                out.field("memory", n["memory"].get<std::string>(), " %s");
            } else {
                out.field("register", n["register"].get<std::string>(), " %s");
                out.field("address", n["address"].get<std::uint32_t>(), nullptr);
            }
            out.field("reason", n["reason"].get<std::string>(), nullptr);
        }
        out.endLine();
    });
}

int cmdDiff(const Run &run, const SnapshotOptions &o)
{
    // Lives outside the lambda because onChip's return value is its own result; the outcome of the
    // comparison comes back through this variable.
    bool differs = false;
    // Two files need no chip, so this path does not go through onChip. It has to catch the
    // ToolError and print the report itself for that reason.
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
        // Read before the chip is: an unreadable file ends the command before the walk over the
        // registers and stream banks begins.
        const json saved = readSnapshot(o.file);
        differs = compare(saved, o.file, takeSnapshot(host), "the " + host.describe(), out);
    });
    // A failure of onChip takes precedence over the comparison. With rc 0 the exit code is 1 for a
    // difference and 0 for none.
    return rc ? rc : differs ? 1 : 0;
}

// Why load puts a snapshot onto a simulated chip only. A snapshot is the
// state a chip holds, not the sequence that made it: written register by
// register onto a running chip it would restart buffer moves (MrfMemoryCfg),
// change ports and streams under a running pipeline in whatever order the
// map lists them, and still leave the read-only statuses, the lookup tables
// and the write-only memories as they are, so diff could not come out equal.
constexpr const char *kNotOnABoard =
    "load puts a snapshot onto a simulated chip only (--chip NAME, or none for a fresh one): a snapshot is the "
    "state a chip holds, not the register sequence that configures a running one, so it cannot be written onto "
    "the chip on the board ";

int cmdLoad(const Run &run, const SnapshotOptions &o)
{
    // Refused before the file is read and before onChip is called, so the message's "nothing was
    // done" holds.
    if (!run.options.board.empty()) return failed(kNotOnABoard + run.options.board + "; nothing was done");
    Contents c;
    try {
        // Outside onChip on purpose: a snapshot that does not pass the checks is turned down
        // before there is a host at all, and what follows works on checked values alone.
        c = contentsOf(readSnapshot(o.file), o.file);
    } catch (const ToolError &e) {
        return failed(e.what());
    }
    return onChip(run, Mode::Changes, [&](Host &host, Output &out) {
        velt::sim::Chip *chip = host.chip();
        // Asked again of the host actually opened, since each step below writes through this
        // pointer.
        if (!chip) throw ToolError(kNotOnABoard + run.options.board);
        for (const auto &[r, v] : c.chipWide) chip->poke(r->address, v);
        // The stream is passed along with each value, so the banks are filled without moving the
        // chip's selection.
        for (std::uint32_t s = 0; s < c.streams.size(); ++s)
            for (const auto &[r, v] : c.streams[s]) chip->poke(r->address, v, s);
        for (std::size_t i = 0; i < std::size(kLayouts); ++i) {
            const std::uint32_t side = kLayouts[i].side.side;
            // A side without a block in the snapshot must end up without one on the chip. Keeping
            // the chip's own would make the next diff show it as an extra block.
            if (!c.blocks[i]) {
                chip->discardBlock(side);
                continue;
            }
            // The bytes go in unchanged, padding included. Their number was held to the side's
            // size by contentsOf.
            std::memcpy(chip->createBlock(side), c.blocks[i]->data(), c.blocks[i]->size());
        }
        // Without a font in the snapshot the chip keeps its own, which agrees with diff: it leaves
        // out the font and the overlay in that case.
        if (c.font)
            for (std::size_t w = 0; w < c.font->size(); ++w)
                chip->setMemoryWord(velt::sim::Memory::Font, w, (*c.font)[w]);
        if (c.osd) chip->setOsd(*c.osd);
        // Puts back the selection the snapshot recorded; it is one of the values that diff
        // compares.
        check("OSAL_SetSid", OSAL_SetSid(host.handle(), c.selected));
        out.field("loaded", o.file, "loaded %s onto the ");
        out.words(host.describe() + "\n");
        out.field("selectedStream", c.selected, nullptr);
        // The text for "no" ends in an open parenthesis, which the reason on the line after it
        // fills and closes. Both depend on the font being absent, so they appear together or not
        // at all.
        out.flag("fontAndOverlay", c.font.has_value(), "",
                 ("kept the chip's own font memory and OSD overlay: " + o.file + " holds neither (").c_str());
        if (!c.font) out.field("lacks", c.lacksWhy, "%s)\n");
    });
}

}  // namespace

void addSnapshotCommands(Commands &cmds)
{
    // Shared with the command's lambda, because the parser writes into it after this function has
    // returned. The path is just checked for not being empty, as save may create the file; diff
    // and load ask for one that exists.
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
    // Not required: left out, the string stays empty and cmdDiff takes the chip as the second
    // side.
    d->add_option("FILE2", diff->other, "a second snapshot instead of the chip")->check(CLI::ExistingFile);

    auto load = std::make_shared<SnapshotOptions>();
    cmds.add("load",
             "put a snapshot onto a simulated chip: registers, stream banks, shared blocks, selection, font memory and "
             "OSD overlay (not onto a board: a snapshot is a state, not the sequence that configures a running chip)",
             [load](Run run) { return cmdLoad(run, *load); })
        ->add_option("FILE", load->file, "the snapshot to load")
        ->required()
        ->check(CLI::ExistingFile);
}

}  // namespace veltctl
