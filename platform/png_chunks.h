#pragma once

// A PNG file's structure checked before anything decodes it, in the same way on every system and
// with the C++ standard library alone: the signature, the header's fields, and every chunk whole,
// with a valid CRC, in its place.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>

namespace Platform {

// Why a picture cannot be read; what() says why, in a few words.
class TPngReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Bytes of a decoded pixel: 8-bit R, G, B, A.
inline constexpr std::size_t DecodedPixelSize = 4;

// The signature and the header chunk, which is all that the size and kind need.
inline constexpr std::size_t PngLeadSize = 8 + 8 + 13 + 4;

// The colour type of a picture whose pixels are indices into its palette.
inline constexpr unsigned PngPaletteColourType = 3;

// What the header chunk says of a picture.
struct TPngHeader {
    std::size_t Width = 0;
    std::size_t Height = 0;
    // Bits per sample (per palette index for a palette picture).
    unsigned BitDepth = 0;
    unsigned ColourType = 0;
    bool Interlaced = false;
};

// A PNG file read piece by piece where it lies, so that it is never held whole: Read fills
// bytes from offset on and says false when they cannot be read.
struct TPngFile {
    std::uint64_t Size = 0;
    std::function<bool(std::uint64_t offset, std::span<std::uint8_t> bytes)> Read;
};

// The file's bytes themselves, which must outlive what reads them.
TPngFile PngFileInMemory(std::span<const std::uint8_t> bytes);

// The file's Read said false: the file, not the picture, is at fault.
class TPngFileReadError : public std::runtime_error {
public:
    TPngFileReadError() : std::runtime_error("the picture's file cannot be read") {}
};

// The header from the file's first PngLeadSize bytes (or more): the signature, then a header
// chunk whose CRC and fields are valid. Throws TPngReadError.
TPngHeader ReadPngHeader(std::span<const std::uint8_t> lead);

// Checks the whole file's chunks: each inside the file with a valid CRC, at least one IDAT, and
// IEND last. Throws TPngReadError (a file cut short says so) or TPngFileReadError.
void CheckPngChunks(const TPngFile& file);

// The CRC that a chunk stores: of its type and data.
std::uint32_t PngChunkCrc(std::span<const std::uint8_t> typeAndData);

} // namespace Platform
