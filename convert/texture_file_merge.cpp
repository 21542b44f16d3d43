#include "texture_file_merge.h"

#include "convert_error.h"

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
