/*
 * Encodes rows of 8-bit pixels with alpha as a PNG through the Windows Imaging Component. The
 * constructor sets up the encoder on a memory stream and fixes size and byte order; WriteRows then
 * takes whole rows from top to bottom, and Finish completes the file and hands its bytes to the
 * sink in one call. The count of rows left ties them together: WriteRows refuses rows beyond it,
 * and Finish refuses to end before it is zero. A writer dropped without Finish sends the sink
 * nothing.
 */
#include "png_picture.h"

#include "com_use_windows.h"

#include <wincodec.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace Platform {

namespace {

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

// The bytes a stream on global memory holds, handed to sink.
void SendStreamBytes(IStream* stream, const TPngSink& sink)
{
    // The length is taken from the stream, because the global memory block under it can be larger
    // than what was written.
    STATSTG status{};
    Check(stream->Stat(&status, STATFLAG_NONAME), "the encoded picture cannot be read back");
    HGLOBAL memory = nullptr;
    Check(GetHGlobalFromStream(stream, &memory), "the encoded picture cannot be read back");
    const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(memory));
    if (!bytes)
        throw TPngError("the encoded picture cannot be read back");
    const std::span<const std::uint8_t> encoded(bytes, static_cast<std::size_t>(status.cbSize.QuadPart));
    // The sink may throw, so the lock is given back on both ways out. The span it receives is
    // valid only during the call.
    try {
        sink(encoded);
    } catch (...) {
        GlobalUnlock(memory);
        throw;
    }
    GlobalUnlock(memory);
}

// The pixels in the order B, G, R, A: the one order with alpha that every PNG encoder of the
// component takes.
std::vector<std::uint8_t> AsBgra(std::span<const std::uint8_t> pixels, bool bgra)
{
    // The copy is made even when no swap is needed, since WritePixels wants a pointer to writable
    // bytes. In a swap, bytes 0 and 2 of each pixel change places: 10 20 30 40 becomes 30 20 10
    // 40.
    std::vector<std::uint8_t> swapped(pixels.begin(), pixels.end());
    if (!bgra)
        for (std::size_t pixel = 0; pixel + PngPixelSize <= swapped.size(); pixel += PngPixelSize)
            std::swap(swapped[pixel], swapped[pixel + 2]);
    return swapped;
}

// Rows handed to WritePixels at once: its sizes are 32 bits wide.
std::size_t RowsPerWrite(std::size_t stride)
{
    // A stride of 4,000,000 bytes gives 2,147,483,647 / 4,000,000 = 536 rows. The stride must not
    // be zero, which the constructor ensures.
    return std::max<std::size_t>(1, (std::numeric_limits<UINT>::max() / 2) / stride);
}

} // namespace

// The component compresses into a stream in memory, which goes to the sink at the end: the
// pixels are never held whole, the compressed file is.
struct TPngWriter::TState {
    // Declared first, so that it is destroyed last, after the interface pointers below are
    // released.
    TComUse Com;
    TComPointer<IWICImagingFactory> Factory;
    TComPointer<IStream> Stream;
    TComPointer<IWICBitmapEncoder> Encoder;
    TComPointer<IWICBitmapFrameEncode> Frame;
    TPngSink Sink;
    std::size_t Stride = 0;
    std::size_t RowsLeft = 0;
    bool Bgra = false;
};

TPngWriter::TPngWriter(std::size_t width, std::size_t height, bool bgra, TPngSink sink)
    : FState(std::make_unique<TState>())
{
    const std::size_t stride = width * PngPixelSize;
    if (height == 0 || height > std::numeric_limits<UINT>::max())
        throw TPngError(height == 0 ? "no rows" : "too many rows");
    // A stride of zero would be a divisor in WriteRows, and the upper limit lets at least one row
    // fit into a single write.
    if (width == 0 || stride > std::numeric_limits<UINT>::max() / 2)
        throw TPngError(width == 0 ? "no pixels in a row" : "too many pixels in a row");
    TState& state = *FState;
    state.Sink = std::move(sink);
    state.Stride = stride;
    state.RowsLeft = height;
    state.Bgra = bgra;
    CreateFactory(state.Factory);
    Check(CreateStreamOnHGlobal(nullptr, TRUE, state.Stream.Out()), "out of memory");
    Check(state.Factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, state.Encoder.Out()), "no PNG encoder");
    Check(state.Encoder->Initialize(state.Stream.Get(), WICBitmapEncoderNoCache), "the PNG encoder does not start");
    TComPointer<IPropertyBag2> properties;
    Check(state.Encoder->CreateNewFrame(state.Frame.Out(), properties.Out()), "the PNG encoder makes no picture");
    Check(state.Frame->Initialize(properties.Get()), "the PNG encoder makes no picture");
    Check(state.Frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height)),
          "the PNG encoder takes no such size");
    // SetPixelFormat writes back the format the encoder will really use, which can differ from the
    // one asked for, so a successful result alone is not enough.
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
    Check(state.Frame->SetPixelFormat(&format), "the PNG encoder takes no 8-bit B, G, R, A pixels");
    if (!IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA))
        throw TPngError("the PNG encoder takes no 8-bit B, G, R, A pixels");
}

TPngWriter::~TPngWriter() = default;

void TPngWriter::WriteRows(std::span<const std::uint8_t> rows)
{
    TState& state = *FState;
    // Only whole rows are taken. An empty span passes and writes nothing.
    if (rows.size() % state.Stride != 0 || rows.size() / state.Stride > state.RowsLeft)
        throw TPngError("more pixels than the picture holds");
    std::vector<std::uint8_t> bgra = AsBgra(rows, state.Bgra);
    const std::size_t height = rows.size() / state.Stride;
    for (std::size_t row = 0; row < height;) {
        const std::size_t count = std::min(RowsPerWrite(state.Stride), height - row);
        Check(state.Frame->WritePixels(static_cast<UINT>(count), static_cast<UINT>(state.Stride),
                                       static_cast<UINT>(count * state.Stride), bgra.data() + row * state.Stride),
              "the PNG encoder does not take the pixels");
        row += count;
    }
    // Lowered only once the encoder has taken all the rows; the check above keeps it from wrapping
    // below zero.
    state.RowsLeft -= height;
}

void TPngWriter::Finish()
{
    TState& state = *FState;
    if (state.RowsLeft != 0)
        throw TPngError("fewer rows than the picture holds");
    // The frame is committed before the encoder, and both before the stream is read, as the file
    // in it is not complete until then.
    Check(state.Frame->Commit(), "the PNG encoder does not finish");
    Check(state.Encoder->Commit(), "the PNG encoder does not finish");
    SendStreamBytes(state.Stream.Get(), state.Sink);
}

} // namespace Platform
