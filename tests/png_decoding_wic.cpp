/*
 * Decodes a PNG in memory with the Windows Imaging Component. The bytes pass through a chain of
 * COM objects, from stream to decoder to first frame to a converter that yields 32-bit BGRA, and
 * the copied pixels are then reordered to RGBA. Each step's HRESULT goes through Check, whose
 * exception ends the chain and becomes nullopt at the bottom of DecodePng.
 */
#include "png_decoding.h"

#include "com_use_windows.h"

#include <wincodec.h>

#include <utility>

namespace {

using Platform::TComPointer;

constexpr std::size_t PixelSize = 4;

// Thrown where a step fails, to give up on the picture.
struct TNoPicture {};

void Check(HRESULT result)
{
    if (FAILED(result))
        throw TNoPicture{};
}

} // namespace

std::optional<TPngPicture> DecodePng(std::span<const std::uint8_t> bytes)
{
    try {
        // Declared before the COM pointers so that it is destroyed after them, once they have let
        // go of their objects.
        const Platform::TComUse com;
        TComPointer<IWICImagingFactory> factory;
        Check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                               reinterpret_cast<void**>(factory.Out())));
        TComPointer<IWICStream> stream;
        Check(factory->CreateStream(stream.Out()));
        // The stream reads the caller's memory in place, so the bytes must outlive it; the cast is
        // only for the parameter type.
        Check(stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size())));
        TComPointer<IWICBitmapDecoder> decoder;
        Check(factory->CreateDecoderFromStream(stream.Get(), &GUID_ContainerFormatPng, WICDecodeMetadataCacheOnDemand,
                                               decoder.Out()));
        TComPointer<IWICBitmapFrameDecode> frame;
        Check(decoder->GetFrame(0, frame.Out()));
        TComPointer<IWICBitmapSource> converted;
        // Brings palette, grey and 16-bit pictures to one layout, which lets the code below count
        // on four bytes a pixel.
        Check(WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame.Get(), converted.Out()));
        UINT width = 0;
        UINT height = 0;
        Check(converted->GetSize(&width, &height));
        const std::size_t stride = std::size_t{width} * PixelSize;
        TPngPicture picture{width, height, std::vector<std::uint8_t>(stride * height)};
        Check(converted->CopyPixels(nullptr, static_cast<UINT>(stride), static_cast<UINT>(picture.Rgba.size()),
                                    picture.Rgba.data()));
        // B, G, R, A to R, G, B, A.
        for (std::size_t pixel = 0; pixel + PixelSize <= picture.Rgba.size(); pixel += PixelSize)
            std::swap(picture.Rgba[pixel], picture.Rgba[pixel + 2]);
        return picture;
    } catch (const TNoPicture&) {
        return std::nullopt;
    }
}
