/*
 * Keeps a picture as one packed array of RGB bytes, draws rectangles and bitmap glyphs into it,
 * and encodes it as PNG through libpng. Drawing takes one path: a glyph becomes a fill for each
 * inked pixel, a fill becomes a set for each of its pixels, and set makes the final bounds check.
 * The font sheet is drawn this way and returned, and writing it to disk is left to the caller.
 */
#include "veltctl/picture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <png.h>

#include <velt/osd.h>

#include "veltctl/host.h"

namespace veltctl {

Picture::Picture(std::uint32_t width, std::uint32_t height, Rgb fill)
    : width_(width), height_(height), rgb_(static_cast<std::size_t>(width) * height * 3)
{
    for (std::size_t i = 0; i < rgb_.size(); i += 3) {
        rgb_[i] = fill.r;
        rgb_[i + 1] = fill.g;
        rgb_[i + 2] = fill.b;
    }
}

void Picture::set(std::uint32_t x, std::uint32_t y, Rgb c)
{
    if (x >= width_ || y >= height_) return;
    // Widened before the multiplication, so the index is computed in size_t. In a picture 577
    // wide, x 2 and y 1 give (577 + 2) * 3 = 1737.
    const std::size_t i = (static_cast<std::size_t>(y) * width_ + x) * 3;
    rgb_[i] = c.r;
    rgb_[i + 1] = c.g;
    rgb_[i + 2] = c.b;
}

void Picture::fill(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h, Rgb c)
{
    for (std::uint32_t j = y; j < y + h && j < height_; ++j)
        for (std::uint32_t i = x; i < x + w && i < width_; ++i) set(i, j, c);
}

void Picture::glyph(const std::uint16_t *font, std::uint32_t code, std::uint32_t x, std::uint32_t y,
                    std::uint32_t scale, Rgb ink)
{
    for (std::uint32_t row = 0; row < 16; ++row) {
        // A code above 255 wraps round to stay inside the font; code 65, row 3 reads word 65 * 16
        // + 3 = 1043.
        const std::uint16_t bits = font[(code % 256) * 16 + row];
        for (std::uint32_t col = 0; col < 16; ++col)
            if (bits & (1u << col)) fill(x + col * scale, y + row * scale, scale, scale, ink);
    }
}

void Picture::writePng(const std::string &path) const
{
    std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file) throw ToolError("cannot write " + path + ": " + std::strerror(errno));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw ToolError("cannot write " + path + ": out of memory");
    }
    // Built before setjmp, because libpng reports errors by longjmp, which runs no destructors;
    // the jump must land where rows already exists.
    std::vector<png_bytep> rows(height_);
    for (std::uint32_t y = 0; y < height_; ++y)
        rows[y] = const_cast<png_bytep>(rgb_.data() + static_cast<std::size_t>(y) * width_ * 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw ToolError("cannot write " + path + ": PNG encoding failed");
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, width_, height_, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Flushed here because the closing by unique_ptr drops its result, and a full disk may show
    // only when the buffer is written.
    if (std::fflush(file.get()) != 0) throw ToolError("cannot write " + path + ": " + std::strerror(errno));
}

// 16 x 16 cells of 18 x 18 pixels (a one-pixel grid line around each glyph), drawn twice the size.
Picture fontSheet()
{
    constexpr std::uint32_t kScale = 2, kCell = 18 * kScale;
    Picture sheet(16 * kCell + 1, 16 * kCell + 1, Rgb{255, 255, 255});
    const Rgb grid{200, 200, 200};
    for (std::uint32_t i = 0; i <= 16; ++i) {
        sheet.fill(i * kCell, 0, 1, sheet.height(), grid);
        sheet.fill(0, i * kCell, sheet.width(), 1, grid);
    }
    // Code 65 goes to column 1, row 4, so at x 36 + 2 = 38 and y 144 + 2 = 146.
    for (std::uint32_t code = 0; code < 256; ++code)
        sheet.glyph(usDefaultFont, code, (code % 16) * kCell + kScale, (code / 16) * kCell + kScale, kScale,
                    Rgb{0, 0, 0});
    return sheet;
}

}  // namespace veltctl
