// Pictures the tool writes: an RGB raster, glyphs of a 16 x 16 font drawn
// into it, and PNG files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace veltctl {

struct Rgb {
    std::uint8_t r, g, b;
};

class Picture {
public:
    Picture(std::uint32_t width, std::uint32_t height, Rgb fill);
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    void set(std::uint32_t x, std::uint32_t y, Rgb c);
    void fill(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h, Rgb c);
    // Glyph code of a font of 16 words per glyph (bit 0 = leftmost pixel),
    // each pixel drawn as scale x scale; only ink is drawn.
    void glyph(const std::uint16_t *font, std::uint32_t code, std::uint32_t x, std::uint32_t y, std::uint32_t scale,
               Rgb ink);
    // Throws ToolError when the file cannot be written.
    void writePng(const std::string &path) const;

private:
    std::uint32_t width_, height_;
    std::vector<std::uint8_t> rgb_;
};

// All 256 glyphs of the default font as one sheet of 16 x 16 cells.
Picture fontSheet();

}  // namespace veltctl
