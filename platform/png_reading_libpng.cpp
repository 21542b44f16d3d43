#include "png_reading.h"

#include <png.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace Platform {

namespace {

// What libpng's callbacks share: the file being read and why reading stopped.
struct TSource {
    const TPngFile& File;
    std::uint64_t Offset = 0;
    bool FileUnreadable = false;
    char Problem[128] = {};
};

void ReadFromSource(png_structp png, png_bytep data, std::size_t length)
{
    auto& source = *static_cast<TSource*>(png_get_io_ptr(png));
    if (source.File.Size - source.Offset < length)
        png_error(png, "the file is cut short");
    if (!source.File.Read(source.Offset, std::span(data, length))) {
        source.FileUnreadable = true;
        png_error(png, "the file cannot be read");
    }
    source.Offset += length;
}

void StopOnError(png_structp png, png_const_charp message)
{
    auto& source = *static_cast<TSource*>(png_get_error_ptr(png));
    std::strncpy(source.Problem, message, sizeof source.Problem - 1);
    png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

// libpng returns to each of these by longjmp on an error: nothing in their frames needs its
// destructor run. Each returns false with the source's Problem set when the picture cannot be read.

// A palette picture's rows are read as one index a byte, at the start of each row of pixels.
bool StartReading(png_structp png, png_infop info, std::size_t width)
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
    return true;
}

bool ReadImage(png_structp png, png_bytep* rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    return true;
}

bool ReadRow(png_structp png, png_bytep row)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_row(png, row, nullptr);
    return true;
}

bool ReadEnd(png_structp png)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_end(png, nullptr);
    return true;
}

} // namespace

struct TPngRowReader::TState {
    TState(const TPngFile& file, const TPngHeader& header) : Source{file}, Header(header) {}
    ~TState() { png_destroy_read_struct(&Png, &Info, nullptr); }

    // Stops reading, saying why.
    [[noreturn]] void Fail() const
    {
        if (Source.FileUnreadable)
            throw TPngFileReadError();
        throw TPngReadError(std::string("its pixel data cannot be read: ") + Source.Problem);
    }

    // The row's indices, from its start, become their colours with the tRNS alpha (255 beyond
    // it); libpng's own expansion would give a colour for an index beyond the palette.
    void ExpandPalette(std::span<std::uint8_t> row) const
    {
        png_colorp colours = nullptr;
        int count = 0;
        png_get_PLTE(Png, Info, &colours, &count);
        png_bytep alphas = nullptr;
        int alphaCount = 0;
        png_get_tRNS(Png, Info, &alphas, &alphaCount, nullptr);
        constexpr std::uint8_t Opaque = 0xFF;
        for (std::size_t column = Header.Width; column-- > 0;) {
            const unsigned index = row[column];
            if (index >= static_cast<unsigned>(count))
                throw TPngReadError("its pixel data cannot be read: a pixel names a colour beyond its palette");
            std::uint8_t* pixel = row.data() + column * DecodedPixelSize;
            pixel[0] = colours[index].red;
            pixel[1] = colours[index].green;
            pixel[2] = colours[index].blue;
            pixel[3] = index < static_cast<unsigned>(alphaCount) ? alphas[index] : Opaque;
        }
    }

    TSource Source;
    TPngHeader Header;
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    std::size_t RowSize = 0;
    std::size_t RowsRead = 0;
    // The row handed out; an interlaced picture's rows all, put together from their passes.
    std::vector<std::uint8_t> Pixels;
};

TPngRowReader::TPngRowReader(const TPngFile& file, const TPngHeader& header)
    : FState(std::make_unique<TState>(file, header))
{
    TState& state = *FState;
    state.RowSize = header.Width * DecodedPixelSize;
    state.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state.Source, StopOnError, IgnoreWarning);
    if (!state.Png)
        throw TPngReadError("out of memory");
    state.Info = png_create_info_struct(state.Png);
    if (!state.Info)
        throw TPngReadError("out of memory");
    png_set_read_fn(state.Png, &state.Source, ReadFromSource);
    if (!StartReading(state.Png, state.Info, header.Width))
        state.Fail();
    if (!header.Interlaced) {
        state.Pixels.resize(state.RowSize);
        return;
    }
    state.Pixels.resize(state.RowSize * header.Height);
    std::vector<png_bytep> rows(header.Height);
    for (std::size_t row = 0; row < header.Height; ++row)
        rows[row] = state.Pixels.data() + row * state.RowSize;
    if (!ReadImage(state.Png, rows.data()))
        state.Fail();
}

TPngRowReader::~TPngRowReader() = default;

std::span<const std::uint8_t> TPngRowReader::NextRow()
{
    TState& state = *FState;
    if (state.RowsRead >= state.Header.Height)
        throw std::logic_error("a picture's rows read beyond its last");
    std::span<std::uint8_t> row(state.Pixels.data(), state.RowSize);
    if (state.Header.Interlaced)
        row = std::span(state.Pixels).subspan(state.RowsRead * state.RowSize, state.RowSize);
    else if (!ReadRow(state.Png, row.data()))
        state.Fail();
    if (state.Header.ColourType == PngPaletteColourType)
        state.ExpandPalette(row);
    ++state.RowsRead;
    return row;
}

void TPngRowReader::Finish()
{
    if (!ReadEnd(FState->Png))
        FState->Fail();
}

} // namespace Platform
