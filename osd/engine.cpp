// The OSD text engine. Every character, line position and set of text
// properties is one osdData command word, in the layouts the register map
// gives it: per stream (column 0 to 61 a character, column 62 the line's
// position, line 3 column 63 the properties) and full screen (position =
// row * 120 + column, position 0x1FFF the properties). Each part of a word is
// cut to its field, so no value reaches its neighbour's bits or turns a
// character into another command.
#include "osd/engine.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include <velt/regs.h>

#include "core/state.h"
#include "hal/bits.h"
#include "hal/typed.h"

namespace velt::osd {
namespace {

using regs::osdData;
using regs::osdData_fullScreen;
using regs::osdData_fullScreenProperties;
using regs::osdData_properties;

using state::kStreams;
constexpr std::uint32_t kLines = 4;
constexpr std::uint32_t kColumns = 62;  // characters per line
constexpr std::size_t kFullScreenSlot = state::kOsdSlots - 1;  // the state entry of full-screen mode

// Full-screen positions are row * 120 + column; the grid they address is in osd/engine.h.
constexpr std::uint32_t kRowStride = 120;
constexpr std::uint8_t kLastAttr = 7;

// What clearScreen writes.
constexpr std::uint8_t kEndOfLine = 0x0A;
constexpr std::uint8_t kClearColour = 0xD7;
constexpr std::uint8_t kClearCode = 0;

bool fullScreen(const State &st) { return *st.fullScreen != 0; }

// A properties word, either layout, with the attributes of a call and the flags of a state entry.
template <typename Word>
Word withFlags(Word word, const State &st, std::size_t slot, std::uint8_t attrA, std::uint8_t attrB)
{
    word.encode = st.encode ? st.encode[slot] : 0u;  // the decoder side has no encode flag
    word.stats = st.stats[slot];
    word.attrB = attrB;
    word.attrA = attrA;
    return word;
}

// The full-screen grid of the stream's picture, cut to what positions can address.
std::uint32_t fullScreenGrid(const Side &side, QV_CSL_HANDLE *h, std::uint8_t stream, Grid *grid)
{
    if (std::uint32_t s = side.grid(h, stream, grid)) return s;
    grid->rows = std::min(grid->rows, kGridRows);
    grid->columns = std::min(grid->columns, kGridColumns);
    return QV_CSL_OK;
}

// Text reaching the last column is cut there and reported, also when it ends
// exactly there. The room left on the line is compared with n rather than n
// added to the column, so no length wraps.
std::uint32_t fit(std::size_t &n, std::size_t room)
{
    if (n < room) return QV_CSL_OK;
    n = room;
    return QV_CSL_OSD_STRING_SHORTENED;
}

// n characters from (row, col) on.
std::uint32_t writeCells(const Side &side, const State &st, QV_CSL_HANDLE *h, std::uint8_t stream,
                         std::uint8_t row, std::uint8_t col, std::uint8_t colour, const unsigned char *codes,
                         std::size_t n)
{
    if (!fullScreen(st)) {
        if (stream >= kStreams) return QV_CSL_OSD_ERR_STREAM;
        if (row >= kLines || col >= kColumns) return QV_CSL_OSD_ERR_POSITION;
        const std::uint32_t result = fit(n, kColumns - col);
        for (std::size_t i = 0; i < n; ++i)
            if (std::uint32_t s = regs::write(h, osdData{.streamId = stream,
                                                         .row = row,
                                                         .col = col + static_cast<std::uint32_t>(i),
                                                         .color = colour,
                                                         .ascii = codes[i]}))
                return s;
        return result;
    }

    Grid grid;
    if (std::uint32_t s = fullScreenGrid(side, h, stream, &grid)) return s;
    if (row >= grid.rows || col >= grid.columns) return QV_CSL_OSD_ERR_POSITION;
    const std::uint32_t result = fit(n, grid.columns - col);
    const std::uint32_t start = row * kRowStride + col;
    for (std::size_t i = 0; i < n; ++i)
        if (std::uint32_t s = regs::write(h, osdData_fullScreen{.position = start + static_cast<std::uint32_t>(i),
                                                                .color = colour,
                                                                .ascii = codes[i]}))
            return s;
    return result;
}

}  // namespace

std::uint32_t enable(const Side &side, QV_CSL_HANDLE *h, std::uint32_t fullScreenOn, std::uint8_t stream,
                     std::uint8_t on)
{
    const State st = side.state(h);
    if (!st.open()) return QV_CSL_ERR_NOT_OPEN;
    if (fullScreenOn) {
        if (std::uint32_t s = QV_CSL_VELT_REGS_set_osdCfg_flds(h, on & 1u)) return s;
        if (on == 1) *st.fullScreen = 1;  // any other value leaves the mode as the state has it
        return QV_CSL_OK;
    }
    if (stream >= kStreams) return QV_CSL_OSD_ERR_STREAM;
    if (on == 1) {
        if (std::uint32_t s = QV_CSL_VELT_REGS_set_osdCfg_flds(h, 0)) return s;
        *st.fullScreen = 0;
    }
    if (std::uint32_t s =
            regs::changeBit<QV_CSL_VELT_REGS_get_osdEnable, QV_CSL_VELT_REGS_set_osdEnable>(h, stream, on != 0))
        return s;
    *st.enabled = on;
    return QV_CSL_OK;
}

std::uint32_t writeString(const Side &side, QV_CSL_HANDLE *h, std::uint8_t stream, std::uint8_t row,
                          std::uint8_t col, std::uint8_t colour, const char *text)
{
    const State st = side.state(h);
    if (!st.open()) return QV_CSL_ERR_NOT_OPEN;
    if (!text) return QV_CSL_ERR_NULL_POINTER;
    const std::size_t n = std::strlen(text);
    return writeCells(side, st, h, stream, row, col, colour, reinterpret_cast<const unsigned char *>(text), n);
}

std::uint32_t writeChar(const Side &side, QV_CSL_HANDLE *h, std::uint8_t stream, std::uint8_t row,
                        std::uint8_t col, std::uint8_t colour, std::uint8_t character)
{
    const State st = side.state(h);
    if (!st.open()) return QV_CSL_ERR_NOT_OPEN;
    const unsigned char code = character;
    return writeCells(side, st, h, stream, row, col, colour, &code, 1);
}

// The line position is bounded by the picture itself, which per-stream lines
// may cover whole: only full-screen cells are limited to the 68 x 120 grid.
std::uint32_t setLinePosition(const Side &side, QV_CSL_HANDLE *h, std::uint8_t stream, std::uint8_t line,
                              std::uint8_t vpos, std::uint8_t hpos)
{
    const State st = side.state(h);
    if (!st.open()) return QV_CSL_ERR_NOT_OPEN;
    if (fullScreen(st)) return QV_CSL_OK;  // full-screen text has no line positions: nothing to write
    Grid grid;
    if (std::uint32_t s = side.grid(h, stream, &grid)) return s;
    if (stream >= kStreams) return QV_CSL_OSD_ERR_STREAM;
    if (vpos > grid.rows || hpos > grid.columns) return QV_CSL_OSD_ERR_POSITION;
    if (line >= kLines) return QV_CSL_OSD_ERR_LINE_ATTR;
    // A line-position word carries the position where a character has its colour and code.
    return regs::write(h, osdData{.streamId = stream,
                                  .row = line,
                                  .col = osdData::col_linePosition,
                                  .color = vpos,
                                  .ascii = hpos});
}

std::uint32_t setTextProperties(const Side &side, QV_CSL_HANDLE *h, std::uint8_t stream, std::uint8_t textAttr,
                                std::uint8_t attrA, std::uint8_t attrB)
{
    const State st = side.state(h);
    if (!st.open()) return QV_CSL_ERR_NOT_OPEN;
    if (attrA > kLastAttr || attrB > kLastAttr) return QV_CSL_OSD_ERR_LINE_ATTR;
    if (fullScreen(st)) {
        st.textAttr[kFullScreenSlot] = textAttr;
        st.attrA[kFullScreenSlot] = attrA;
        st.attrB[kFullScreenSlot] = attrB;
        const osdData_fullScreenProperties word{.position = osdData_fullScreenProperties::position_properties,
                                                .textAttr = textAttr};
        return regs::write(h, withFlags(word, st, kFullScreenSlot, attrA, attrB));
    }
    if (stream >= kStreams) return QV_CSL_OSD_ERR_STREAM;
    st.textAttr[stream] = textAttr;
    st.attrA[stream] = attrA;
    st.attrB[stream] = attrB;
    // Every stream gets this call's attributes, each with its own flags.
    for (std::uint32_t s = 0; s < kStreams; ++s) {
        const osdData_properties word{.streamId = s,
                                      .row = osdData_properties::row_properties,
                                      .col = osdData_properties::col_properties,
                                      .textAttr = textAttr};
        if (std::uint32_t status = regs::write(h, withFlags(word, st, s, attrA, attrB))) return status;
    }
    return QV_CSL_OK;
}

std::uint32_t setFlag(const Side &side, QV_CSL_HANDLE *h, Flag flag, std::uint8_t stream, std::uint8_t value)
{
    const State st = side.state(h);
    if (!st.open()) return QV_CSL_ERR_NOT_OPEN;
    std::uint8_t *flags = flag == Flag::Encode ? st.encode : st.stats;
    if (!flags) return QV_CSL_ERR_NOT_SUPPORTED;
    std::size_t slot = kFullScreenSlot;
    if (!fullScreen(st)) {
        if (stream >= kStreams) return QV_CSL_OSD_ERR_STREAM;
        slot = stream;
    }
    flags[slot] = value;
    return setTextProperties(side, h, stream, st.textAttr[slot], st.attrA[slot], st.attrB[slot]);
}

std::uint32_t clearScreen(const Side &side, QV_CSL_HANDLE *h, std::uint8_t stream)
{
    const State st = side.state(h);
    if (!st.open()) return QV_CSL_ERR_NOT_OPEN;
    if (!fullScreen(st)) {
        if (stream >= kStreams) return QV_CSL_OSD_ERR_STREAM;
        for (std::uint32_t line = 0; line < kLines; ++line)
            if (std::uint32_t s = writeChar(side, h, stream, static_cast<std::uint8_t>(line), 0, 0, kEndOfLine))
                return s;
        return QV_CSL_OK;
    }
    Grid grid;
    if (std::uint32_t s = fullScreenGrid(side, h, stream, &grid)) return s;
    // Each cell is what writeChar would do in full-screen mode, without
    // fetching the state again: the grid is asked again at every cell and the
    // cell checked against it; the last cell of a row, which writeChar reports
    // as a string reaching the row's end, is no failure.
    for (std::uint32_t row = 0; row < grid.rows; ++row)
        for (std::uint32_t col = 0; col < grid.columns; ++col) {
            Grid now;
            if (std::uint32_t s = fullScreenGrid(side, h, stream, &now)) return s;
            if (row >= now.rows || col >= now.columns) return QV_CSL_OSD_ERR_POSITION;
            if (std::uint32_t s = regs::write(h, osdData_fullScreen{.position = row * kRowStride + col,
                                                                    .color = kClearColour,
                                                                    .ascii = kClearCode}))
                return s;
        }
    return QV_CSL_OK;
}

}  // namespace velt::osd
