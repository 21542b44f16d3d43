#include "png_reading.h"

#include "com_use_windows.h"

#include <wincodec.h>

#include <limits>
#include <string>

namespace Platform {

namespace {

constexpr unsigned BitsPerByte = 8;

void Check(HRESULT result, const char* problem)
{
    if (FAILED(result))
        throw TPngReadError(problem);
}

// The component gives some colour for an index beyond the palette; that is an error in the
// picture, refused as libpng's reader refuses it.
void CheckPaletteIndices(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame, const TPngHeader& header)
{
    TComPointer<IWICPalette> palette;
    Check(factory->CreatePalette(palette.Out()), "its palette cannot be read");
    Check(frame->CopyPalette(palette.Get()), "its palette cannot be read");
    UINT colours = 0;
    Check(palette->GetColorCount(&colours), "its palette cannot be read");
    const std::size_t bits = header.BitDepth;
    const std::size_t stride = (header.Width * bits + BitsPerByte - 1) / BitsPerByte;
    std::vector<BYTE> indices(stride * header.Height);
    Check(frame->CopyPixels(nullptr, static_cast<UINT>(stride), static_cast<UINT>(indices.size()), indices.data()),
          "its pixel data cannot be read");
    const unsigned mask = (1u << bits) - 1;
    for (std::size_t row = 0; row < header.Height; ++row)
        for (std::size_t column = 0; column < header.Width; ++column) {
            const std::size_t bit = column * bits;
            const unsigned shift = static_cast<unsigned>(BitsPerByte - bits - bit % BitsPerByte);
            if (((indices[row * stride + bit / BitsPerByte] >> shift) & mask) >= colours)
                throw TPngReadError("its pixel data cannot be read: a pixel names a colour beyond its palette");
        }
}

} // namespace

std::vector<std::uint8_t> DecodePngPixels(std::span<const std::uint8_t> file, const TPngHeader& header)
{
    const std::size_t stride = header.Width * DecodedPixelSize;
    if (file.size() > std::numeric_limits<DWORD>::max() || stride > std::numeric_limits<UINT>::max() ||
        stride * header.Height > std::numeric_limits<UINT>::max())
        throw TPngReadError("it is too large for the Windows Imaging Component");
    const TComUse com;
    TComPointer<IWICImagingFactory> factory;
    Check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                           reinterpret_cast<void**>(factory.Out())),
          "the Windows Imaging Component is not available");
    TComPointer<IWICStream> stream;
    Check(factory->CreateStream(stream.Out()), "out of memory");
    Check(stream->InitializeFromMemory(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size())),
          "out of memory");
    TComPointer<IWICBitmapDecoder> decoder;
    Check(factory->CreateDecoderFromStream(stream.Get(), &GUID_ContainerFormatPng, WICDecodeMetadataCacheOnDemand,
                                           decoder.Out()),
          "its pixel data cannot be read");
    TComPointer<IWICBitmapFrameDecode> frame;
    Check(decoder->GetFrame(0, frame.Out()), "its pixel data cannot be read");
    UINT width = 0;
    UINT height = 0;
    Check(frame->GetSize(&width, &height), "its pixel data cannot be read");
    if (width != header.Width || height != header.Height)
        throw TPngReadError("its pixel data cannot be read");
    if (header.ColourType == PngPaletteColourType)
        CheckPaletteIndices(factory.Get(), frame.Get(), header);

    // Stored values: no dithering, no palette of the converter's own, and the component applies
    // no gamma of the file's.
    TComPointer<IWICFormatConverter> converter;
    Check(factory->CreateFormatConverter(converter.Out()), "out of memory");
    Check(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppRGBA, WICBitmapDitherTypeNone, nullptr, 0,
                                WICBitmapPaletteTypeCustom),
          "its pixels do not convert to R, G, B, A");
    std::vector<std::uint8_t> pixels(stride * header.Height);
    Check(converter->CopyPixels(nullptr, static_cast<UINT>(stride), static_cast<UINT>(pixels.size()), pixels.data()),
          "its pixel data cannot be read");
    return pixels;
}

} // namespace Platform
