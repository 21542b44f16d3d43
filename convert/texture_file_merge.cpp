#include "texture_file_merge.h"

#include "convert_error.h"
#include "texture_layout.h"

#include <algorithm>

namespace {

// The pasted blocks are read from the kanji texture in spans of at most this many bytes, one
// call each, instead of a call for each block: a span also holds the blocks between them.
constexpr std::size_t ReadSpanSize = 256 * 1024;

// The blocks from first on that one read of at most spanSize bytes covers: the index after the
// last of them.
std::size_t SpanEnd(const std::vector<TByteRange>& blocks, std::size_t first, std::size_t spanSize)
{
    const std::uint64_t start = blocks[first].Offset;
    std::size_t end = first + 1;
    while (end < blocks.size() && blocks[end].Offset + blocks[end].Length - start <= spanSize)
        ++end;
    return end;
}

// Where the copy shares the kanji texture's blocks, each block that the paste changes is read
// from the kanji texture and written whole, so that the file system reads nothing back.
void PatchWholeBlocks(const TMemoryStreamTex& source, Platform::TInputFile& file, std::uint64_t size,
                      TOutputFile& output)
{
    const std::size_t blockSize = output.BlockSize();
    const std::vector<TByteRange> blocks = PastedBlocks(size, blockSize);
    TByteBuffer span(std::max(ReadSpanSize, blockSize));
    for (std::size_t first = 0; first < blocks.size();) {
        const std::size_t end = SpanEnd(blocks, first, span.Size());
        const std::uint64_t start = blocks[first].Offset;
        const std::uint64_t length = blocks[end - 1].Offset + blocks[end - 1].Length - start;
        if (!file.ReadAt(start, span.Data(), static_cast<std::size_t>(length)))
            throw ConvertError::StreamRead();
        for (; first < end; ++first) {
            const TByteRange& block = blocks[first];
            const std::span<std::uint8_t> bytes(span.Data() + (block.Offset - start), block.Length);
            PasteInto(source, block.Offset, bytes);
            output.WriteAt(block.Offset, bytes);
        }
    }
}

// A copy of its own is the system's pages already: only the pasted rows are written over it,
// straight from the normal texture, and nothing is read.
void PatchRows(const TMemoryStreamTex& source, TOutputFile& output)
{
    using namespace TextureLayout;
    for (std::size_t row = 0; row < PastedRows; ++row)
        output.WriteAt(HeaderSize + std::uint64_t{row} * KanjiRowPitch,
                       source.Bytes(HeaderSize + row * NormalRowPitch, PastedRowLength));
}

} // namespace

void GenerateTex(const TMemoryStreamTex& source, TTextureFile& destination, TOutputFile& output)
{
    const std::uint64_t size = destination.Size();
    CheckLongEnoughForPaste(size);
    Platform::TInputFile& file = destination.Unchanged();
    if (output.CopyFrom(file, size))
        PatchWholeBlocks(source, file, size, output);
    else
        PatchRows(source, output);
    // A write to the file during the copy would show in its times.
    destination.Unchanged();
    output.Finish();
}

TMergedTextureBytes::TMergedTextureBytes(const TMemoryStreamTex& source, TTextureFile& destination)
    : FSource(source), FFile(&destination), FSize(destination.Size())
{
}

TMergedTextureBytes::TMergedTextureBytes(const TMemoryStreamTex& source, const TMemoryStreamTex& destination)
    : FSource(source), FImage(&destination), FSize(destination.Size())
{
}

void TMergedTextureBytes::Read(std::uint64_t offset, std::span<std::uint8_t> bytes)
{
    if (FFile) {
        if (!FFile->Unchanged().ReadAt(offset, bytes.data(), bytes.size()))
            throw ConvertError::StreamRead();
    } else {
        const auto image = FImage->Bytes(static_cast<std::size_t>(offset), bytes.size());
        std::copy(image.begin(), image.end(), bytes.begin());
    }
    PasteInto(FSource, offset, bytes);
}
