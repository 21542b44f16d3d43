#include "png_picture.h"

#include <dlfcn.h>
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

namespace Platform {

namespace {

// Measured on glyph atlases: no row filter with zlib's level 6 makes smaller files than adaptive
// filtering at any level, in less time (the glyphs' antialiased edges repeat exactly, and a
// filter turns those repeats into differences).
constexpr int CompressionLevel = 6;
// Each compressed chunk of the picture is at most this long, and so is what waits for the sink.
constexpr std::size_t CompressedChunkSize = 1 << 16;
constexpr std::size_t MessageSize = 128;

// libpng's functions, found in the library the first time a picture is encoded: a
// program that makes no picture (a merge without --png) starts without loading it, nor the zlib
// and the maths library that it brings.
struct TLibpng {
    decltype(&png_create_write_struct) CreateWriteStruct;
    decltype(&png_create_info_struct) CreateInfoStruct;
    decltype(&png_destroy_write_struct) DestroyWriteStruct;
    decltype(&png_get_error_ptr) GetErrorPtr;
    decltype(&png_get_io_ptr) GetIoPtr;
    decltype(&png_set_longjmp_fn) SetLongjmpFn;
    decltype(&png_longjmp) Longjmp;
    decltype(&png_error) Error;
    decltype(&png_set_user_limits) SetUserLimits;
    decltype(&png_set_write_fn) SetWriteFn;
    decltype(&png_set_compression_buffer_size) SetCompressionBufferSize;
    decltype(&png_set_compression_level) SetCompressionLevel;
    decltype(&png_set_filter) SetFilter;
    decltype(&png_set_IHDR) SetIhdr;
    decltype(&png_set_bgr) SetBgr;
    decltype(&png_write_info) WriteInfo;
    decltype(&png_write_row) WriteRow;
    decltype(&png_write_end) WriteEnd;
};

// The library's name as the headers built against give it (libpng16.so.16).
std::string LibpngName()
{
    return "libpng" + std::to_string(PNG_LIBPNG_VER_DLLNUM) + ".so." + std::to_string(PNG_LIBPNG_VER_SONUM);
}

template <typename TFunction>
bool Find(void* library, const char* name, TFunction& function)
{
    function = reinterpret_cast<TFunction>(dlsym(library, name));
    return function != nullptr;
}

std::optional<TLibpng> OpenLibpng()
{
    void* library = dlopen(LibpngName().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return std::nullopt;
    TLibpng png{};
    const bool found =
        Find(library, "png_create_write_struct", png.CreateWriteStruct) &&
        Find(library, "png_create_info_struct", png.CreateInfoStruct) &&
        Find(library, "png_destroy_write_struct", png.DestroyWriteStruct) &&
        Find(library, "png_get_error_ptr", png.GetErrorPtr) && Find(library, "png_get_io_ptr", png.GetIoPtr) &&
        Find(library, "png_set_longjmp_fn", png.SetLongjmpFn) && Find(library, "png_longjmp", png.Longjmp) &&
        Find(library, "png_error", png.Error) && Find(library, "png_set_user_limits", png.SetUserLimits) &&
        Find(library, "png_set_write_fn", png.SetWriteFn) &&
        Find(library, "png_set_compression_buffer_size", png.SetCompressionBufferSize) &&
        Find(library, "png_set_compression_level", png.SetCompressionLevel) &&
        Find(library, "png_set_filter", png.SetFilter) && Find(library, "png_set_IHDR", png.SetIhdr) &&
        Find(library, "png_set_bgr", png.SetBgr) && Find(library, "png_write_info", png.WriteInfo) &&
        Find(library, "png_write_row", png.WriteRow) && Find(library, "png_write_end", png.WriteEnd);
    if (!found) {
        dlclose(library);
        return std::nullopt;
    }
    return png;
}

// The library stays loaded for the rest of the program.
const TLibpng& Libpng()
{
    static const std::optional<TLibpng> library = OpenLibpng();
    if (!library)
        throw TPngError(LibpngName() + " cannot be loaded");
    return *library;
}

// What png_jmpbuf gives: where libpng's errors jump back to.
std::jmp_buf& JumpBuffer(png_structp png)
{
    return *Libpng().SetLongjmpFn(png, std::longjmp, sizeof(std::jmp_buf));
}

} // namespace

// Owns libpng's structures, so that they go also when the constructor of the writer throws.
struct TPngWriter::TState {
    TState() = default;
    ~TState()
    {
        if (Png)
            Libpng().DestroyWriteStruct(&Png, &Info);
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

// Never returns: libpng's errors end in the long jump.
void Fail(png_structp png, png_const_charp message)
{
    auto* state = static_cast<TPngWriter::TState*>(Libpng().GetErrorPtr(png));
    std::strncpy(state->Message, message, MessageSize - 1);
    Libpng().Longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

void Collect(png_structp png, png_bytep data, png_size_t size)
{
    auto* state = static_cast<TPngWriter::TState*>(Libpng().GetIoPtr(png));
    try {
        state->Pending.insert(state->Pending.end(), data, data + size);
    } catch (const std::bad_alloc&) {
        Libpng().Error(png, "out of memory");
    }
}

void NoFlush(png_structp) {}

// libpng reports errors by a long jump back here; no object with a destructor lives in these
// frames, so the jump skips none.
bool Start(TPngWriter::TState& state, std::size_t width, std::size_t height, bool bgra)
{
    if (setjmp(JumpBuffer(state.Png)))
        return false;
    // libpng limits pictures to a million pixels a side unless told otherwise; PNG allows 2^31 - 1.
    Libpng().SetUserLimits(state.Png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    Libpng().SetWriteFn(state.Png, &state, Collect, NoFlush);
    Libpng().SetCompressionBufferSize(state.Png, CompressedChunkSize);
    Libpng().SetCompressionLevel(state.Png, CompressionLevel);
    Libpng().SetFilter(state.Png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    Libpng().SetIhdr(state.Png, state.Info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    Libpng().WriteInfo(state.Png, state.Info);
    if (bgra)
        Libpng().SetBgr(state.Png);
    return true;
}

bool WriteRow(TPngWriter::TState& state, const std::uint8_t* row)
{
    if (setjmp(JumpBuffer(state.Png)))
        return false;
    Libpng().WriteRow(state.Png, row);
    return true;
}

bool End(TPngWriter::TState& state)
{
    if (setjmp(JumpBuffer(state.Png)))
        return false;
    Libpng().WriteEnd(state.Png, nullptr);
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
    FState->Png = Libpng().CreateWriteStruct(PNG_LIBPNG_VER_STRING, FState.get(), Fail, IgnoreWarning);
    if (FState->Png)
        FState->Info = Libpng().CreateInfoStruct(FState->Png);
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

} // namespace Platform
