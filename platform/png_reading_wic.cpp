/*
 * Decodes a PNG row by row to 8-bit R, G, B, A with the Windows Imaging Component. The constructor
 * loads the compressed file into memory and chains stream, decoder, frame and format converter on
 * top of it; NextRow then pulls one row at a time through that chain into a single reused buffer.
 * For a palette picture, the row's raw indices are read from the frame and checked before its
 * colours are taken from the converter. The header passed in has to be the file's own, as it sets
 * the sizes of the buffers.
 */
#include "png_reading.h"

#include "com_use_windows.h"

#include <wincodec.h>

#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Platform {

namespace {

constexpr unsigned BitsPerByte = 8;

void Check(HRESULT result, const char* problem)
{
    if (FAILED(result))
        throw TPngReadError(problem);
}

// The component gives some colour for an index beyond the palette; that is an error in the
// picture, refused as libpng's reader refuses it. Checked a row at a time, as the rows are read.
class TPaletteIndexCheck {
public:
    // The stride is the packed row rounded up to whole bytes: 5 pixels of 2 bits are 10 bits, and
    // (10 + 7) / 8 = 2 bytes. The frame is only borrowed and must outlive this object.
    TPaletteIndexCheck(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame, const TPngHeader& header)
        : FFrame(frame), FHeader(header), FStride((header.Width * header.BitDepth + BitsPerByte - 1) / BitsPerByte),
          FIndices(FStride)
    {
        TComPointer<IWICPalette> palette;
        Check(factory->CreatePalette(palette.Out()), "its palette cannot be read");
        Check(frame->CopyPalette(palette.Get()), "its palette cannot be read");
        // The count comes from the picture's own palette, which may hold fewer colours than the
        // bit depth could name.
        Check(palette->GetColorCount(&FColours), "its palette cannot be read");
    }

    void CheckRow(std::size_t row)
    {
        // Read from the frame and not from the converter, as the indices are gone once converted
        // to colours.
        const WICRect rect{0, static_cast<INT>(row), static_cast<INT>(FHeader.Width), 1};
        Check(FFrame->CopyPixels(&rect, static_cast<UINT>(FStride), static_cast<UINT>(FIndices.size()), FIndices.data()),
              "its pixel data cannot be read");
        const std::size_t bits = FHeader.BitDepth;
        const unsigned mask = (1u << bits) - 1;
        for (std::size_t column = 0; column < FHeader.Width; ++column) {
            const std::size_t bit = column * bits;
            // The leftmost pixel sits in the highest bits. At 2 bits a pixel, column 1 starts at
            // bit 2 and is shifted by 8 - 2 - 2 = 4; column 4 starts at bit 8, so it is in byte 1
            // and shifted by 6. The depth must not exceed 8, or the shift would go below zero.
            const unsigned shift = static_cast<unsigned>(BitsPerByte - bits - bit % BitsPerByte);
            if (((FIndices[bit / BitsPerByte] >> shift) & mask) >= FColours)
                throw TPngReadError("its pixel data cannot be read: a pixel names a colour beyond its palette");
        }
    }

private:
    IWICBitmapFrameDecode* FFrame;
    TPngHeader FHeader;
    std::size_t FStride;
    std::vector<BYTE> FIndices;
    UINT FColours = 0;
};

} // namespace

// The component decodes from the file's bytes in memory (the compressed file, not its pixels);
// the rows are copied out of it one at a time.
struct TPngRowReader::TState {
    // Members are destroyed in reverse order, so this one goes last, after the interface pointers
    // below are released.
    TComUse Com;
    // The stream reads straight from these bytes without a copy, so they must stay in place,
    // unresized, for as long as it is in use; standing before the stream, they are also destroyed
    // after it.
    std::vector<BYTE> File;
    TPngHeader Header;
    std::size_t Stride = 0;
    std::size_t RowsRead = 0;
    TComPointer<IWICImagingFactory> Factory;
    TComPointer<IWICStream> Stream;
    TComPointer<IWICBitmapDecoder> Decoder;
    TComPointer<IWICBitmapFrameDecode> Frame;
    TComPointer<IWICFormatConverter> Converter;
    std::optional<TPaletteIndexCheck> PaletteCheck;
    std::vector<std::uint8_t> Row;
};

TPngRowReader::TPngRowReader(const TPngFile& file, const TPngHeader& header) : FState(std::make_unique<TState>())
{
    TState& state = *FState;
    state.Header = header;
    state.Stride = header.Width * DecodedPixelSize;
    // The component counts sizes in 32 bits. A picture of 32768 x 32768 has a stride of 131072 and
    // needs 2^32 bytes, one more than fits, and is refused. These limits also keep the narrowing
    // casts here and in NextRow from losing bits.
    if (file.Size > std::numeric_limits<DWORD>::max() || state.Stride > std::numeric_limits<UINT>::max() ||
        state.Stride * header.Height > std::numeric_limits<UINT>::max())
        throw TPngReadError("it is too large for the Windows Imaging Component");
    state.File.resize(static_cast<std::size_t>(file.Size));
    // A failed read is reported as its own kind of error, apart from damage in the picture.
    if (!file.Read(0, state.File))
        throw TPngFileReadError();
    Check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                           reinterpret_cast<void**>(state.Factory.Out())),
          "the Windows Imaging Component is not available");
    Check(state.Factory->CreateStream(state.Stream.Out()), "out of memory");
    Check(state.Stream->InitializeFromMemory(state.File.data(), static_cast<DWORD>(state.File.size())), "out of memory");
    Check(state.Factory->CreateDecoderFromStream(state.Stream.Get(), &GUID_ContainerFormatPng,
                                                 WICDecodeMetadataCacheOnDemand, state.Decoder.Out()),
          "its pixel data cannot be read");
    Check(state.Decoder->GetFrame(0, state.Frame.Out()), "its pixel data cannot be read");
    UINT width = 0;
    UINT height = 0;
    Check(state.Frame->GetSize(&width, &height), "its pixel data cannot be read");
    // The row buffer and the rectangles are sized from the header, so the decoder has to agree
    // with it on the size.
    if (width != header.Width || height != header.Height)
        throw TPngReadError("its pixel data cannot be read");
    // Needs the factory and the frame, so it can be set up only now; for other colour types it
    // stays empty and NextRow skips the check.
    if (header.ColourType == PngPaletteColourType)
        state.PaletteCheck.emplace(state.Factory.Get(), state.Frame.Get(), header);

    // Stored values: no dithering, no palette of the converter's own, and the component applies
    // no gamma of the file's.
    Check(state.Factory->CreateFormatConverter(state.Converter.Out()), "out of memory");
    Check(state.Converter->Initialize(state.Frame.Get(), GUID_WICPixelFormat32bppRGBA, WICBitmapDitherTypeNone,
                                      nullptr, 0, WICBitmapPaletteTypeCustom),
          "its pixels do not convert to R, G, B, A");
    state.Row.resize(state.Stride);
}

TPngRowReader::~TPngRowReader() = default;

std::span<const std::uint8_t> TPngRowReader::NextRow()
{
    TState& state = *FState;
    // Asking for too many rows is a mistake of the caller and not of the file, hence a
    // logic_error.
    if (state.RowsRead >= state.Header.Height)
        throw std::logic_error("a picture's rows read beyond its last");
    if (state.PaletteCheck)
        state.PaletteCheck->CheckRow(state.RowsRead);
    // A rectangle one row high, at the index of the next row. The count moves on only after a
    // successful copy.
    const WICRect rect{0, static_cast<INT>(state.RowsRead), static_cast<INT>(state.Header.Width), 1};
    Check(state.Converter->CopyPixels(&rect, static_cast<UINT>(state.Stride), static_cast<UINT>(state.Row.size()),
                                      state.Row.data()),
          "its pixel data cannot be read");
    ++state.RowsRead;
    return state.Row;
}

// The component has read what it needs by the last row.
void TPngRowReader::Finish() {}

} // namespace Platform
