// The OSD text engine, shared by the encoder and the decoder side. The two
// sides differ only in where their state lives, how the full-screen grid gets
// its size and whether the properties carry an encode flag; a Side holds
// those three, and every function of the engine takes one.
#pragma once

#include <cstdint>

#include <velt/types.h>

namespace velt::osd {

// A side's OSD state inside its shared state block; all null while closed.
struct State {
    std::uint8_t *enabled = nullptr;      // last per-stream enable value
    std::uint32_t *fullScreen = nullptr;  // non-zero in full-screen mode
    std::uint8_t *textAttr = nullptr;     // 33 entries each: streams 0 to 31, then the full screen
    std::uint8_t *attrA = nullptr;
    std::uint8_t *attrB = nullptr;
    std::uint8_t *encode = nullptr;       // null on a side without the encode flag
    std::uint8_t *stats = nullptr;

    bool open() const { return fullScreen != nullptr; }
};

// The full-screen grid: positions are row * 120 + column in 13 bits whose
// top value is the properties command, so the grid ends at 68 x 120.
constexpr std::uint32_t kGridRows = 68;
constexpr std::uint32_t kGridColumns = 120;

// A picture's size in 16 x 16-pixel cells.
struct Grid {
    std::uint32_t rows = 0;
    std::uint32_t columns = 0;
};

struct Side {
    State (*state)(QV_CSL_HANDLE *h);
    // The stream's picture in cells; a failed query gives its status.
    std::uint32_t (*grid)(QV_CSL_HANDLE *h, std::uint8_t stream, Grid *grid);
};

std::uint32_t enable(const Side &side, QV_CSL_HANDLE *h, std::uint32_t fullScreen, std::uint8_t stream,
                     std::uint8_t on);
std::uint32_t writeString(const Side &side, QV_CSL_HANDLE *h, std::uint8_t stream, std::uint8_t row,
                          std::uint8_t col, std::uint8_t colour, const char *text);
std::uint32_t writeChar(const Side &side, QV_CSL_HANDLE *h, std::uint8_t stream, std::uint8_t row,
                        std::uint8_t col, std::uint8_t colour, std::uint8_t character);
std::uint32_t setLinePosition(const Side &side, QV_CSL_HANDLE *h, std::uint8_t stream, std::uint8_t line,
                              std::uint8_t vpos, std::uint8_t hpos);
std::uint32_t setTextProperties(const Side &side, QV_CSL_HANDLE *h, std::uint8_t stream, std::uint8_t textAttr,
                                std::uint8_t attrA, std::uint8_t attrB);
enum class Flag { Encode, Stats };
std::uint32_t setFlag(const Side &side, QV_CSL_HANDLE *h, Flag flag, std::uint8_t stream, std::uint8_t value);
std::uint32_t clearScreen(const Side &side, QV_CSL_HANDLE *h, std::uint8_t stream);

}  // namespace velt::osd
