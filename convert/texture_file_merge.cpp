#include "texture_file_merge.h"

#include "convert_error.h"

#include <algorithm>

void GenerateTex(const TMemoryStreamTex& source, TTextureFile& destination, TOutputFile& output)
{
    const std::uint64_t size = destination.Size();
    CheckLongEnoughForPaste(size);
    Platform::TInputFile& file = destination.Unchanged();
    output.CopyFrom(file, size);
    const std::size_t blockSize = output.BlockSize();
    TByteBuffer block(blockSize);
    for (const TByteRange& range : PastedBlocks(size, blockSize)) {
        const std::span<std::uint8_t> bytes(block.Data(), range.Length);
        if (!file.ReadAt(range.Offset, bytes.data(), bytes.size()))
            throw ConvertError::StreamRead();
        PasteInto(source, range.Offset, bytes);
        output.WriteAt(range.Offset, bytes);
    }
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
