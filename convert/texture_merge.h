#pragma once

#include "byte_image.h"
#include "output_file.h"
#include "texture_file.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Pastes the 256 x 256 normal texture at the start of the kanji texture's first 256 rows.
// Headers and the rest of every destination row stay as they are, so pasting again gives the
// same bytes. Precondition: both images have at least their minimum sizes (TextureLayout).
void GenerateTex(const TMemoryStreamTex& source, TMemoryStreamTex& destination);

// The same paste, written to output from the kanji texture file destination without holding it:
// the system copies the file and only the blocks that the paste changes are read, patched and
// written, whole. destination must still be the file as it was opened, before and after the
// copy (else the read error); output is then written as by TOutputFile::Write.
void GenerateTex(const TMemoryStreamTex& source, TTextureFile& destination, TOutputFile& output);

// The same paste onto a piece of the kanji texture: bytes hold the destination's bytes from
// offset on, and receive whatever part of the pasted rows falls among them.
void PasteInto(const TMemoryStreamTex& source, std::uint64_t offset, std::span<std::uint8_t> bytes);

// A run of bytes of a file.
struct TByteRange {
    std::uint64_t Offset;
    std::size_t Length;

    bool operator==(const TByteRange&) const = default;
};

// The blocks of a kanji texture of textureSize bytes that the paste changes, in order: aligned
// runs of blockSize bytes (a power of two), the last one cut at the texture's end.
std::vector<TByteRange> PastedBlocks(std::uint64_t textureSize, std::size_t blockSize);
