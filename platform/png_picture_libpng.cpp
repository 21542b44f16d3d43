#include "png_picture.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <limits>

namespace Platform {

namespace {

// Measured on glyph atlases: no row filter with zlib's level 6 makes smaller files than adaptive
// filtering at any level, in less time (the glyphs' antialiased edges repeat exactly, and a
// filter turns those repeats into differences).
constexpr int CompressionLevel = 6;
// Each compressed chunk of the picture is at most this long, and so is what waits for the sink.
constexpr std::size_t CompressedChunkSize = 1 << 16;
constexpr std::size_t MessageSize = 128;

} // namespace

// Owns libpng's structures, so that they go also when the constructor of the writer throws.
struct TPngWriter::TState {
    TState() = default;
    ~TState()
    {
        if (Png)
            png_destroy_write_struct(&Png, &Info);
    }
    TState(const TState&) = delete;
    TState& operator=(const TState&) = delete;

    png_structp Png = nullptr;
    png_infop Info = nullptr;
    TPngSink Sink;
    std::vector<std::uint8_t> Pending;
    std::size_t Stride = 0;
    std::size_t RowsLeft = 0;
    char Message[MessageSize] = "";
};

namespace {

[[noreturn]] void Fail(png_structp png, png_const_charp message)
{
    auto* state = static_cast<TPngWriter::TState*>(png_get_error_ptr(png));
    std::strncpy(state->Message, message, MessageSize - 1);
    png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

void Collect(png_structp png, png_bytep data, png_size_t size)
{
    auto* state = static_cast<TPngWriter::TState*>(png_get_io_ptr(png));
    try {
        state->Pending.insert(state->Pending.end(), data, data + size);
    } catch (const std::bad_alloc&) {
        png_error(png, "out of memory");
    }
}

void NoFlush(png_structp) {}

// libpng reports errors by a long jump back here; no object with a destructor lives in these
// frames, so the jump skips none.
bool Start(TPngWriter::TState& state, std::size_t width, std::size_t height, bool bgra)
{
    if (setjmp(png_jmpbuf(state.Png)))
        return false;
    // libpng limits pictures to a million pixels a side unless told otherwise; PNG allows 2^31 - 1.
    png_set_user_limits(state.Png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_write_fn(state.Png, &state, Collect, NoFlush);
    png_set_compression_buffer_size(state.Png, CompressedChunkSize);
    png_set_compression_level(state.Png, CompressionLevel);
    png_set_filter(state.Png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(state.Png, state.Info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(state.Png, state.Info);
    if (bgra)
        png_set_bgr(state.Png);
    return true;
}

bool WriteRow(TPngWriter::TState& state, const std::uint8_t* row)
{
    if (setjmp(png_jmpbuf(state.Png)))
        return false;
    png_write_row(state.Png, row);
    return true;
}

bool End(TPngWriter::TState& state)
{
    if (setjmp(png_jmpbuf(state.Png)))
        return false;
    png_write_end(state.Png, nullptr);
    return true;
}

void Drain(TPngWriter::TState& state)
{
    if (state.Pending.empty())
        return;
    state.Sink(state.Pending);
    state.Pending.clear();
}

} // namespace

TPngWriter::TPngWriter(std::size_t width, std::size_t height, bool bgra, TPngSink sink)
    : FState(std::make_unique<TState>())
{
    if (height == 0 || height > PNG_UINT_31_MAX)
        throw TPngError(height == 0 ? "no rows" : "too many rows");
    if (width == 0 || width > PNG_UINT_31_MAX / PngPixelSize)
        throw TPngError(width == 0 ? "no pixels in a row" : "too many pixels in a row");
    FState->Sink = std::move(sink);
    FState->Stride = width * PngPixelSize;
    FState->RowsLeft = height;
    FState->Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, FState.get(), Fail, IgnoreWarning);
    if (FState->Png)
        FState->Info = png_create_info_struct(FState->Png);
    if (!FState->Info)
        throw TPngError("out of memory");
    if (!Start(*FState, width, height, bgra))
        throw TPngError(FState->Message);
    Drain(*FState);
}

TPngWriter::~TPngWriter() = default;

void TPngWriter::WriteRows(std::span<const std::uint8_t> rows)
{
    if (rows.size() % FState->Stride != 0 || rows.size() / FState->Stride > FState->RowsLeft)
        throw TPngError("more pixels than the picture holds");
    for (std::size_t offset = 0; offset < rows.size(); offset += FState->Stride) {
        if (!WriteRow(*FState, rows.data() + offset))
            throw TPngError(FState->Message);
        --FState->RowsLeft;
        if (FState->Pending.size() >= CompressedChunkSize)
            Drain(*FState);
    }
}

void TPngWriter::Finish()
{
    if (FState->RowsLeft != 0)
        throw TPngError("fewer rows than the picture holds");
    if (!End(*FState))
        throw TPngError(FState->Message);
    Drain(*FState);
}

std::optional<TPngPicture> DecodePng(std::span<const std::uint8_t> bytes)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return std::nullopt;
    image.format = PNG_FORMAT_RGBA;
    TPngPicture picture{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
    if (!png_image_finish_read(&image, nullptr, picture.Rgba.data(), 0, nullptr))
        return std::nullopt;
    return picture;
}

} // namespace Platform
