// The simulated chip's OSD: the overlay rebuilt from the osdData words the
// chip receives, read in the mode osdCfg.osdFullScreen holds at that moment.
#include <stdexcept>
#include <string>

#include <velt/sim.h>

#include "hal/field.h"
#include "regs_typed.h"
#include "sim/register_table.h"

namespace velt::sim {
namespace {

using detail::RegisterSlot;
using detail::RegisterTable;
using regs::Field;
using regs::take;

const RegisterTable &table() { return RegisterTable::get(); }

// A register the overlay reads; the table has it unless the map lacks it.
const RegisterSlot &osdSlot(const RegisterSlot *slot, const char *name)
{
    if (!slot) throw std::logic_error(std::string("the register map has no ") + name);
    return *slot;
}

using regs::osdData;
using regs::osdData_fullScreen;
using regs::osdData_fullScreenProperties;
using regs::osdData_properties;

// The command word's kind bits, 0 in every command.
constexpr Field kKind{31, 29};
// Ends a line of stream text, where it also clears the cells after it; in the full-screen grid it
// is stored like any other code.
constexpr std::uint8_t kEndOfLine = 0x0A;

// A properties command, in either of its layouts.
template <typename Word>
OsdProperties propertiesOf(std::uint32_t word)
{
    // Both layouts must offer the same member names for this template to serve them. The leading
    // true is the set flag, which marks the properties as received.
    const Word w = Word::unpack(word);
    return {true,
            static_cast<std::uint8_t>(w.textAttr),
            static_cast<std::uint8_t>(w.attrA),
            static_cast<std::uint8_t>(w.attrB),
            w.stats != 0,
            w.encode != 0};
}

std::string codes(const OsdCell *cells, std::size_t available, std::size_t from, std::size_t count)
{
    std::string out;
    // Comparing i - from with count avoids the overflow of from + count: with from 3 and the
    // largest size_t as count, the sum would wrap to 2 and nothing would be copied. A start past
    // the end gives an empty string.
    for (std::size_t i = from; i < available && i - from < count; ++i) out += static_cast<char>(cells[i].code);
    return out;
}

}  // namespace

std::string OsdLine::text(std::size_t from, std::size_t count) const
{
    return codes(cells.data(), cells.size(), from, count);
}

const OsdCell &OsdScreen::at(std::size_t row, std::size_t column) const
{
    if (row >= kOsdGridRows || column >= kOsdGridColumns)
        throw std::out_of_range("no grid cell " + std::to_string(row) + ", " + std::to_string(column));
    // Cells lie row after row, so a full-screen command's position is row * kOsdGridColumns +
    // column.
    return cells[row * kOsdGridColumns + column];
}

std::string OsdScreen::text(std::size_t row, std::size_t column, std::size_t count) const
{
    if (row >= kOsdGridRows) throw std::out_of_range("no grid row " + std::to_string(row));
    // Only one row is made available, so a long count stops at the row's end instead of running
    // into the next. A column past the end gives an empty string, while a bad row throws.
    return codes(cells.data() + row * kOsdGridColumns, kOsdGridColumns, column, count);
}

// Takes one word written to osdData. A word with kind bits set is dropped; otherwise the current
// mode decides whether it addresses the full-screen grid or a stream's line. The two are stored
// apart, so a change of mode erases neither. Words that match no case only raise the ignored
// count.
void Chip::osdCommand(std::uint32_t word)
{
    // Created by the first word, even one that is then ignored; until then a null osd_ stands for
    // an empty overlay.
    if (!osd_) osd_ = std::make_unique<OsdOverlay>();
    OsdOverlay &o = *osd_;
    ++o.commands;
    const detail::OsdWord &w = table().osdWord();
    const std::uint32_t colour = take(word, w.colour);
    const std::uint32_t code = take(word, w.code);
    const OsdCell written{static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(colour)};
    // Tested before the mode, so it holds for both layouts: 0x20000000 has bit 29 set and changes
    // no cell.
    if (take(word, kKind) != 0) {
        ++o.ignored;
        return;
    }

    // The mode is read afresh for each word, so osdCfg must be written before the words meant for
    // the new mode.
    if (take(cell(osdSlot(table().osdCfg(), "osdCfg"), 0), table().osdFullScreen())) {
        const std::uint32_t position = osdData_fullScreen::unpack(word).position;
        // The properties position is tested before the grid's range, so it is never taken for a
        // cell.
        if (position == osdData_fullScreen::position_properties)
            o.screen.properties = propertiesOf<osdData_fullScreenProperties>(word);
        else if (position < o.screen.cells.size())
            o.screen.cells[position] = written;
        else
            ++o.ignored;
        return;
    }

    OsdStreamText &text = o.streams[take(word, w.stream)];
    const std::uint32_t line = take(word, w.line);
    const std::uint32_t column = take(word, w.column);
    OsdLine &l = text.lines[line];
    // The column has two roles: below kOsdLineColumns it names a cell, and certain other values
    // select the line's placement or the stream's properties.
    if (column < kOsdLineColumns) {
        l.cells[column] = written;
        // Clears what a longer earlier text left behind: over "ABCDE", an end of line at column 2
        // leaves A, B and the end code, and blanks the rest of the line.
        if (written.code == kEndOfLine)
            for (std::size_t c = column + 1; c < kOsdLineColumns; ++c) l.cells[c] = OsdCell{};
    } else if (column == osdData::col_linePosition) {
        // A placement word reuses the character fields: the colour bits carry the vertical
        // position, the code bits the horizontal one.
        l.placed = true;
        l.vpos = static_cast<std::uint8_t>(colour);
        l.hpos = static_cast<std::uint8_t>(code);
    } else if (column == osdData::col_properties && line == osdData::row_properties) {
        // Needs the properties row as well as the column; the same column on another line is
        // counted as ignored.
        text.properties = propertiesOf<osdData_properties>(word);
    } else {
        ++o.ignored;
    }
}

// ---- the overlay in the chip's state image ------------------------------------
//
// Whether there is an overlay (u8), then per stream each line's cells (code,
// colour), placed, vpos and hpos, and the stream's properties; then the
// screen's cells and properties: what the OSD shows. The enables and the
// full-screen mode are registers, kept with the registers; the counts of
// words received are this chip object's, and start again at 0 on a load.

namespace {

// Must equal the number of bytes that Out::properties writes and In::properties reads.
constexpr std::size_t kPropertiesBytes = 6;
// Two bytes for each cell, then placed, vpos and hpos.
constexpr std::size_t kLineBytes = kOsdLineColumns * 2 + 3;

// Writes bytes and moves p along without checking a bound, so the caller must provide
// osdStateSize() bytes.
struct Out {
    std::byte *p;
    void u8(std::uint32_t v) { *p++ = static_cast<std::byte>(v); }
    void cell(const OsdCell &c) { u8(c.code), u8(c.colour); }
    void properties(const OsdProperties &q)
    {
        u8(q.set), u8(q.textAttr), u8(q.attrA), u8(q.attrB), u8(q.stats), u8(q.encode);
    }
};

// The mirror of Out: it must read the same fields in the same order, and it relies on the caller
// for enough bytes.
struct In {
    const std::byte *p;
    std::uint8_t u8() { return static_cast<std::uint8_t>(*p++); }
    bool flag() { return u8() != 0; }
    OsdCell cell()
    {
        const std::uint8_t code = u8();
        return {code, u8()};
    }
    OsdProperties properties()
    {
        OsdProperties q;
        q.set = flag();
        q.textAttr = u8();
        q.attrA = u8();
        q.attrB = u8();
        q.stats = flag();
        q.encode = flag();
        return q;
    }
};

}  // namespace

std::size_t Chip::osdStateSize()
{
    // The leading 1 is the presence flag. The size does not depend on whether an overlay exists,
    // and must change together with saveOsd and loadOsd.
    return 1 + kStreams * (kOsdLines * kLineBytes + kPropertiesBytes) + kOsdGridRows * kOsdGridColumns * 2 +
           kPropertiesBytes;
}

std::byte *Chip::saveOsd(std::byte *to) const
{
    Out out{to};
    // Without an overlay, default contents are written after a 0 flag, so the image keeps its
    // fixed size.
    const OsdOverlay none{};
    const OsdOverlay &o = osd_ ? *osd_ : none;
    out.u8(osd_ ? 1 : 0);
    for (const OsdStreamText &st : o.streams) {
        for (const OsdLine &l : st.lines) {
            for (const OsdCell &c : l.cells) out.cell(c);
            out.u8(l.placed), out.u8(l.vpos), out.u8(l.hpos);
        }
        out.properties(st.properties);
    }
    for (const OsdCell &c : o.screen.cells) out.cell(c);
    out.properties(o.screen.properties);
    // Just past the overlay's bytes, where the next part of an image can follow.
    return out.p;
}

const std::byte *Chip::loadOsd(const std::byte *from)
{
    In in{from};
    const bool present = in.flag();
    // Filled even when the flag is 0, since the bytes must be consumed for the returned pointer to
    // be right.
    auto o = std::make_unique<OsdOverlay>();
    for (OsdStreamText &st : o->streams) {
        for (OsdLine &l : st.lines) {
            for (OsdCell &c : l.cells) c = in.cell();
            l.placed = in.flag();
            l.vpos = in.u8();
            l.hpos = in.u8();
        }
        st.properties = in.properties();
    }
    for (OsdCell &c : o->screen.cells) c = in.cell();
    o->screen.properties = in.properties();
    // Replaced only after all the bytes are read; an image saved without an overlay brings back
    // the null state.
    osd_ = present ? std::move(o) : nullptr;
    return in.p;
}

void Chip::setOsd(const OsdOverlay &overlay)
{
    // A copy, independent of the caller's overlay. Its fullScreen and enabled values do not reach
    // the registers, and osd() derives them from there again.
    osd_ = std::make_unique<OsdOverlay>(overlay);
    osd_->commands = 0;
    osd_->ignored = 0;
}

// Returns a snapshot by value. The mode and enables are filled in from the registers on each call,
// so they are right even before the first command word.
OsdOverlay Chip::osd() const
{
    OsdOverlay o = osd_ ? *osd_ : OsdOverlay{};
    o.fullScreen = take(cell(osdSlot(table().osdCfg(), "osdCfg"), 0), table().osdFullScreen()) != 0;
    const std::uint32_t enabled = cell(osdSlot(table().osdEnable(), "osdEnable"), 0);
    // Bit s enables stream s: 0x5 turns on streams 0 and 2.
    for (std::uint32_t s = 0; s < kStreams; ++s) o.streams[s].enabled = (enabled >> s & 1u) != 0;
    return o;
}

}  // namespace velt::sim
