// The simulated chip's OSD: the overlay rebuilt from the osdData words the
// chip receives, read in the mode osdCfg.osdFullScreen holds at that moment.
#include "sim/osd_overlay.h"

#include <stdexcept>
#include <string>

#include <velt/sim.h>

#include "hal/field.h"
#include "regmap/description.h"
#include "sim/register_table.h"

namespace velt::sim {
namespace {

using regs::Field;
using regs::take;

// A register of the map and the fields the overlay reads from it.
const regmap::RegisterInfo &registerNamed(const char *name)
{
    const regmap::RegisterInfo *reg = regmap::findByName(name);
    if (!reg) throw std::logic_error(std::string("the register map has no ") + name);
    return *reg;
}

Field fieldOf(const regmap::RegisterInfo &reg, const char *name)
{
    const regmap::FieldInfo *f = regmap::findField(reg, name);
    if (!f) throw std::logic_error(std::string("the register map has no field ") + reg.name + "." + name);
    return Field{f->msb, f->lsb};
}

struct OsdRegisters {
    std::uint32_t data, cfg, enable;
    Field fullScreen, stream, line, column, colour, code;
};

const OsdRegisters &osdRegisters()
{
    static const OsdRegisters r = [] {
        const regmap::RegisterInfo &data = registerNamed("osdData");
        const regmap::RegisterInfo &cfg = registerNamed("osdCfg");
        return OsdRegisters{data.address,
                            cfg.address,
                            registerNamed("osdEnable").address,
                            fieldOf(cfg, "osdFullScreen"),
                            fieldOf(data, "streamId"),
                            fieldOf(data, "row"),
                            fieldOf(data, "col"),
                            fieldOf(data, "color"),
                            fieldOf(data, "ascii")};
    }();
    return r;
}

// The command word's kind bits, 0 in every command, and the full-screen position.
constexpr Field kKind{31, 29};
constexpr Field kPosition{28, 16};
constexpr std::uint32_t kPropertiesPosition = 0x1FFF;
constexpr std::uint32_t kLinePositionColumn = 62;
constexpr std::uint32_t kPropertiesColumn = 63;
constexpr std::uint32_t kPropertiesLine = 3;
constexpr std::uint8_t kEndOfLine = 0x0A;

// The flags byte of a properties command.
constexpr Field kEncodeBit{7, 7};
constexpr Field kStatsBit{6, 6};
constexpr Field kAttrB{5, 3};
constexpr Field kAttrA{2, 0};

OsdProperties propertiesOf(std::uint32_t textAttr, std::uint32_t flags)
{
    return {true,
            static_cast<std::uint8_t>(textAttr),
            static_cast<std::uint8_t>(take(flags, kAttrA)),
            static_cast<std::uint8_t>(take(flags, kAttrB)),
            take(flags, kStatsBit) != 0,
            take(flags, kEncodeBit) != 0};
}

std::string codes(const OsdCell *cells, std::size_t available, std::size_t from, std::size_t count)
{
    std::string out;
    for (std::size_t i = from; i < available && i - from < count; ++i) out += static_cast<char>(cells[i].code);
    return out;
}

}  // namespace

std::uint32_t detail::osdDataAddress() { return osdRegisters().data; }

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
    const OsdRegisters &r = osdRegisters();
    const std::uint32_t colour = take(word, r.colour);
    const std::uint32_t code = take(word, r.code);
    const OsdCell written{static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(colour)};
    if (take(word, kKind) != 0) {
        ++o.ignored;
        return;
    }

    if (take(cell(slotAt(r.cfg), 0), r.fullScreen)) {
        const std::uint32_t position = take(word, kPosition);
        if (position == kPropertiesPosition)
            o.screen.properties = propertiesOf(colour, code);
        else if (position < o.screen.cells.size())
            o.screen.cells[position] = written;
        else
            ++o.ignored;
        return;
    }

    OsdStreamText &text = o.streams[take(word, r.stream)];
    const std::uint32_t line = take(word, r.line);
    const std::uint32_t column = take(word, r.column);
    OsdLine &l = text.lines[line];
    if (column < kOsdLineColumns) {
        l.cells[column] = written;
        if (written.code == kEndOfLine)
            for (std::size_t c = column + 1; c < kOsdLineColumns; ++c) l.cells[c] = OsdCell{};
    } else if (column == kLinePositionColumn) {
        l.placed = true;
        l.vpos = static_cast<std::uint8_t>(colour);
        l.hpos = static_cast<std::uint8_t>(code);
    } else if (column == kPropertiesColumn && line == kPropertiesLine) {
        text.properties = propertiesOf(colour, code);
    } else {
        ++o.ignored;
    }
}

OsdOverlay Chip::osd() const
{
    OsdOverlay o = osd_ ? *osd_ : OsdOverlay{};
    const OsdRegisters &r = osdRegisters();
    o.fullScreen = take(cell(slotAt(r.cfg), 0), r.fullScreen) != 0;
    const std::uint32_t enabled = cell(slotAt(r.enable), 0);
    for (std::uint32_t s = 0; s < kStreams; ++s) o.streams[s].enabled = (enabled >> s & 1u) != 0;
    return o;
}

}  // namespace velt::sim
