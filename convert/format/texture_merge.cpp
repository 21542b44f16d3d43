/*
 * Copies the rows of a 256 x 256 texture into the top left corner of a 2048-pixel-wide one,
 * limited to the piece of the destination that the caller holds. Offsets count from the start of
 * the destination file, so a whole image is simply a piece at offset 0. PastedBlocks uses the same
 * row offsets to tell which blocks have to be passed through PasteInto.
 */
#include "texture_merge.h"

#include "texture_layout.h"

#include <algorithm>
#include <stdexcept>

namespace {

std::uint64_t PastedRowOffset(std::size_t row)
{
    return TextureLayout::HeaderSize + std::uint64_t{row} * TextureLayout::KanjiRowPitch;
}

} // namespace

void CheckLongEnoughForPaste(std::uint64_t kanjiTextureSize)
{
    if (kanjiTextureSize < TextureLayout::KanjiMinimumSize)
        throw std::out_of_range("a kanji texture of " + std::to_string(kanjiTextureSize) +
                                " bytes is too short for the paste");
}

void GenerateTex(const TMemoryStreamTex& source, TMemoryStreamTex& destination)
{
    CheckLongEnoughForPaste(destination.Size());
    PasteInto(source, 0, destination.Bytes(0, destination.Size()));
}

void PasteInto(const TMemoryStreamTex& source, std::uint64_t offset, std::span<std::uint8_t> bytes)
{
    using namespace TextureLayout;
    const std::uint64_t end = offset + bytes.size();
    for (std::size_t row = 0; row < PastedRows; ++row) {
        const std::uint64_t rowStart = PastedRowOffset(row);
        const std::uint64_t from = std::max(rowStart, offset);
        const std::uint64_t to = std::min(rowStart + PastedRowLength, end);
        // The row and the piece do not meet. For a piece starting at 4096, row 0 spans 8 to 1032,
        // so from is 4096 and to is 1032.
        if (from >= to)
            continue;
        const auto pasted = source.Bytes(HeaderSize + row * NormalRowPitch + (from - rowStart), to - from);
        std::copy(pasted.begin(), pasted.end(), bytes.begin() + static_cast<std::ptrdiff_t>(from - offset));
    }
}

std::vector<TByteRange> PastedBlocks(std::uint64_t textureSize, std::size_t blockSize)
{
    using namespace TextureLayout;
    std::vector<TByteRange> blocks;
    for (std::size_t row = 0; row < PastedRows; ++row) {
        const std::uint64_t rowStart = PastedRowOffset(row);
        if (rowStart >= textureSize)
            break;
        const std::uint64_t rowEnd = std::min(rowStart + PastedRowLength, textureSize);
        // Rounds down to a block boundary: with 4096-byte blocks, row 1 starts at 8200 and its
        // block at 8192. Rows ascend, so only the last block listed can repeat.
        for (std::uint64_t block = rowStart / blockSize * blockSize; block < rowEnd; block += blockSize) {
            // Rows closer together than a block share it.
            if (!blocks.empty() && blocks.back().Offset == block)
                continue;
            blocks.push_back({block, static_cast<std::size_t>(std::min<std::uint64_t>(blockSize, textureSize - block))});
        }
    }
    return blocks;
}
