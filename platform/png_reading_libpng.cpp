#include "png_reading.h"

#include <png.h>

#include <cstring>
#include <string>

namespace Platform {

namespace {

// What libpng's callbacks share: the file being read and why reading stopped.
struct TSource {
    std::span<const std::uint8_t> File;
    std::size_t Offset = 0;
    char Problem[128] = {};
};

void ReadFromSource(png_structp png, png_bytep data, std::size_t length)
{
    auto& source = *static_cast<TSource*>(png_get_io_ptr(png));
    if (source.File.size() - source.Offset < length)
        png_error(png, "the file is cut short");
    std::memcpy(data, source.File.data() + source.Offset, length);
    source.Offset += length;
}

void StopOnError(png_structp png, png_const_charp message)
{
    auto& source = *static_cast<TSource*>(png_get_error_ptr(png));
    std::strncpy(source.Problem, message, sizeof source.Problem - 1);
    png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

// libpng returns here by longjmp on an error: nothing in this frame needs its destructor run.
// A palette picture's rows are read as one index a byte, at the start of each row of pixels.
// Returns false with source.Problem set when the picture cannot be read.
bool ReadRows(png_structp png, png_infop info, png_bytep* rows, std::size_t width)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    // Stored values only: no gamma, no colour conversion is asked for.
    const bool palette = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
    if (palette) {
        png_set_packing(png);
    } else {
        png_set_expand(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != (palette ? width : width * DecodedPixelSize)) {
        std::strcpy(static_cast<TSource*>(png_get_error_ptr(png))->Problem, "its pixels do not expand to R, G, B, A");
        return false;
    }
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}

// Each row's indices, from the row's start, become their colours with the tRNS alpha (255
// beyond it); libpng's own expansion would give a colour for an index beyond the palette.
void ExpandPalette(png_structp png, png_infop info, std::span<const png_bytep> rows, std::size_t width)
{
    png_colorp colours = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &colours, &count);
    png_bytep alphas = nullptr;
    int alphaCount = 0;
    png_get_tRNS(png, info, &alphas, &alphaCount, nullptr);
    constexpr std::uint8_t Opaque = 0xFF;
    for (const png_bytep row : rows)
        for (std::size_t column = width; column-- > 0;) {
            const unsigned index = row[column];
            if (index >= static_cast<unsigned>(count))
                throw TPngReadError("its pixel data cannot be read: a pixel names a colour beyond its palette");
            png_bytep pixel = row + column * DecodedPixelSize;
            pixel[0] = colours[index].red;
            pixel[1] = colours[index].green;
            pixel[2] = colours[index].blue;
            pixel[3] = index < static_cast<unsigned>(alphaCount) ? alphas[index] : Opaque;
        }
}

} // namespace

std::vector<std::uint8_t> DecodePngPixels(std::span<const std::uint8_t> file, const TPngHeader& header)
{
    TSource source{file};
    const std::size_t rowSize = header.Width * DecodedPixelSize;
    std::vector<std::uint8_t> pixels(rowSize * header.Height);
    std::vector<png_bytep> rows(header.Height);
    for (std::size_t row = 0; row < header.Height; ++row)
        rows[row] = pixels.data() + row * rowSize;

    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, StopOnError, IgnoreWarning);
    if (!png)
        throw TPngReadError("out of memory");
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        throw TPngReadError("out of memory");
    }
    png_set_read_fn(png, &source, ReadFromSource);
    const bool read = ReadRows(png, info, rows.data(), header.Width);
    try {
        if (read && header.ColourType == PngPaletteColourType)
            ExpandPalette(png, info, rows, header.Width);
    } catch (const TPngReadError&) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (!read)
        throw TPngReadError(std::string("its pixel data cannot be read: ") + source.Problem);
    return pixels;
}

} // namespace Platform
