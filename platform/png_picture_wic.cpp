#include "png_picture.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <objbase.h>
#include <wincodec.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace Platform {

namespace {

// Holds one reference to a COM object.
template <typename T>
class TComPointer {
public:
    TComPointer() = default;
    ~TComPointer()
    {
        if (FObject)
            FObject->Release();
    }
    TComPointer(const TComPointer&) = delete;
    TComPointer& operator=(const TComPointer&) = delete;

    T* operator->() const { return FObject; }
    T* Get() const { return FObject; }
    T** Out() { return &FObject; }

private:
    T* FObject = nullptr;
};

// COM for the calling thread, as long as the object lives; a thread that has it already keeps
// its own apartment.
class TComUse {
public:
    TComUse() : FResult(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~TComUse()
    {
        if (SUCCEEDED(FResult))
            CoUninitialize();
    }
    TComUse(const TComUse&) = delete;
    TComUse& operator=(const TComUse&) = delete;

private:
    HRESULT FResult;
};

void Check(HRESULT result, const char* step)
{
    if (FAILED(result))
        throw TPngError(step);
}

void CreateFactory(TComPointer<IWICImagingFactory>& factory)
{
    Check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                           reinterpret_cast<void**>(factory.Out())),
          "the Windows Imaging Component is not available");
}

// The bytes a stream on global memory holds.
std::vector<std::uint8_t> StreamBytes(IStream* stream)
{
    STATSTG status{};
    Check(stream->Stat(&status, STATFLAG_NONAME), "the encoded picture cannot be read back");
    HGLOBAL memory = nullptr;
    Check(GetHGlobalFromStream(stream, &memory), "the encoded picture cannot be read back");
    const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(memory));
    if (!bytes)
        throw TPngError("the encoded picture cannot be read back");
    std::vector<std::uint8_t> encoded(bytes, bytes + status.cbSize.QuadPart);
    GlobalUnlock(memory);
    return encoded;
}

// The pixels in the order B, G, R, A: the one order with alpha that every PNG encoder of the
// component takes.
std::vector<std::uint8_t> AsBgra(std::span<const std::uint8_t> pixels, bool bgra)
{
    std::vector<std::uint8_t> swapped(pixels.begin(), pixels.end());
    if (!bgra)
        for (std::size_t pixel = 0; pixel + PngPixelSize <= swapped.size(); pixel += PngPixelSize)
            std::swap(swapped[pixel], swapped[pixel + 2]);
    return swapped;
}

// Rows handed to WritePixels at once: its sizes are 32 bits wide.
std::size_t RowsPerWrite(std::size_t stride)
{
    return std::max<std::size_t>(1, (std::numeric_limits<UINT>::max() / 2) / stride);
}

} // namespace

std::vector<std::uint8_t> EncodePng(std::span<const std::uint8_t> pixels, std::size_t width, std::size_t height,
                                    bool bgra)
{
    const std::size_t stride = width * PngPixelSize;
    if (height > std::numeric_limits<UINT>::max() || stride > std::numeric_limits<UINT>::max() / 2)
        throw TPngError(height > std::numeric_limits<UINT>::max() ? "too many rows" : "too many pixels in a row");
    const TComUse com;
    TComPointer<IWICImagingFactory> factory;
    CreateFactory(factory);
    TComPointer<IStream> stream;
    Check(CreateStreamOnHGlobal(nullptr, TRUE, stream.Out()), "out of memory");
    TComPointer<IWICBitmapEncoder> encoder;
    Check(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Out()), "no PNG encoder");
    Check(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache), "the PNG encoder does not start");
    TComPointer<IWICBitmapFrameEncode> frame;
    TComPointer<IPropertyBag2> properties;
    Check(encoder->CreateNewFrame(frame.Out(), properties.Out()), "the PNG encoder makes no picture");
    Check(frame->Initialize(properties.Get()), "the PNG encoder makes no picture");
    Check(frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height)), "the PNG encoder takes no such size");
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
    Check(frame->SetPixelFormat(&format), "the PNG encoder takes no 8-bit B, G, R, A pixels");
    if (!IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA))
        throw TPngError("the PNG encoder takes no 8-bit B, G, R, A pixels");

    std::vector<std::uint8_t> rows = AsBgra(pixels.first(stride * height), bgra);
    for (std::size_t row = 0; row < height;) {
        const std::size_t count = std::min(RowsPerWrite(stride), height - row);
        Check(frame->WritePixels(static_cast<UINT>(count), static_cast<UINT>(stride),
                                 static_cast<UINT>(count * stride), rows.data() + row * stride),
              "the PNG encoder does not take the pixels");
        row += count;
    }
    Check(frame->Commit(), "the PNG encoder does not finish");
    Check(encoder->Commit(), "the PNG encoder does not finish");
    return StreamBytes(stream.Get());
}

std::optional<TPngPicture> DecodePng(std::span<const std::uint8_t> bytes)
{
    try {
        const TComUse com;
        TComPointer<IWICImagingFactory> factory;
        CreateFactory(factory);
        TComPointer<IWICStream> stream;
        Check(factory->CreateStream(stream.Out()), "");
        Check(stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size())), "");
        TComPointer<IWICBitmapDecoder> decoder;
        Check(factory->CreateDecoderFromStream(stream.Get(), &GUID_ContainerFormatPng, WICDecodeMetadataCacheOnDemand,
                                               decoder.Out()),
              "");
        TComPointer<IWICBitmapFrameDecode> frame;
        Check(decoder->GetFrame(0, frame.Out()), "");
        TComPointer<IWICBitmapSource> converted;
        Check(WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame.Get(), converted.Out()), "");
        UINT width = 0;
        UINT height = 0;
        Check(converted->GetSize(&width, &height), "");
        const std::size_t stride = std::size_t{width} * PngPixelSize;
        TPngPicture picture{width, height, std::vector<std::uint8_t>(stride * height)};
        Check(converted->CopyPixels(nullptr, static_cast<UINT>(stride), static_cast<UINT>(picture.Rgba.size()),
                                    picture.Rgba.data()),
              "");
        picture.Rgba = AsBgra(picture.Rgba, false);
        return picture;
    } catch (const TPngError&) {
        return std::nullopt;
    }
}

} // namespace Platform
