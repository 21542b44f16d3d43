#pragma once

#include "byte_image.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The texture merge on byte images; texture_file_merge.h makes the same merge from the kanji
// texture's file.

// Pastes the 256 x 256 normal texture at the start of the kanji texture's first 256 rows.
// Headers and the rest of every destination row stay as they are, so pasting again gives the
// same bytes. Precondition: both images have at least their minimum sizes (TextureLayout).
void GenerateTex(const TMemoryStreamTex& source, TMemoryStreamTex& destination);

// The same paste onto a piece of the kanji texture: bytes hold the destination's bytes from
// offset on, and receive whatever part of the pasted rows falls among them.
void PasteInto(const TMemoryStreamTex& source, std::uint64_t offset, std::span<std::uint8_t> bytes);

// A run of bytes of a file.
struct TByteRange {
    std::uint64_t Offset;
    std::size_t Length;

    bool operator==(const TByteRange&) const = default;
};

// Throws std::out_of_range unless a kanji texture of kanjiTextureSize bytes takes the paste.
void CheckLongEnoughForPaste(std::uint64_t kanjiTextureSize);

// The blocks of a kanji texture of textureSize bytes that the paste changes, in order: aligned
// runs of blockSize bytes (a power of two), the last one cut at the texture's end.
std::vector<TByteRange> PastedBlocks(std::uint64_t textureSize, std::size_t blockSize);
