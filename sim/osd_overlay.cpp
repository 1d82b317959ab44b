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
constexpr std::uint8_t kEndOfLine = 0x0A;

// A properties command, in either of its layouts.
template <typename Word>
OsdProperties propertiesOf(std::uint32_t word)
{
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
    return cells[row * kOsdGridColumns + column];
}

std::string OsdScreen::text(std::size_t row, std::size_t column, std::size_t count) const
{
    if (row >= kOsdGridRows) throw std::out_of_range("no grid row " + std::to_string(row));
    return codes(cells.data() + row * kOsdGridColumns, kOsdGridColumns, column, count);
}

void Chip::osdCommand(std::uint32_t word)
{
    if (!osd_) osd_ = std::make_unique<OsdOverlay>();
    OsdOverlay &o = *osd_;
    ++o.commands;
    const detail::OsdWord &w = table().osdWord();
    const std::uint32_t colour = take(word, w.colour);
    const std::uint32_t code = take(word, w.code);
    const OsdCell written{static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(colour)};
    if (take(word, kKind) != 0) {
        ++o.ignored;
        return;
    }

    if (take(cell(osdSlot(table().osdCfg(), "osdCfg"), 0), table().osdFullScreen())) {
        const std::uint32_t position = osdData_fullScreen::unpack(word).position;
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
    if (column < kOsdLineColumns) {
        l.cells[column] = written;
        if (written.code == kEndOfLine)
            for (std::size_t c = column + 1; c < kOsdLineColumns; ++c) l.cells[c] = OsdCell{};
    } else if (column == osdData::col_linePosition) {
        l.placed = true;
        l.vpos = static_cast<std::uint8_t>(colour);
        l.hpos = static_cast<std::uint8_t>(code);
    } else if (column == osdData::col_properties && line == osdData::row_properties) {
        text.properties = propertiesOf<osdData_properties>(word);
    } else {
        ++o.ignored;
    }
}

OsdOverlay Chip::osd() const
{
    OsdOverlay o = osd_ ? *osd_ : OsdOverlay{};
    o.fullScreen = take(cell(osdSlot(table().osdCfg(), "osdCfg"), 0), table().osdFullScreen()) != 0;
    const std::uint32_t enabled = cell(osdSlot(table().osdEnable(), "osdEnable"), 0);
    for (std::uint32_t s = 0; s < kStreams; ++s) o.streams[s].enabled = (enabled >> s & 1u) != 0;
    return o;
}

}  // namespace velt::sim
