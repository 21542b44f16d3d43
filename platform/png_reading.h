#pragma once

// Reading a PNG file's stored pixel values, with no colour management: libpng elsewhere, the
// Windows Imaging Component on Windows. The file's structure is checked here first, in the same
// way on both, so that both refuse the same files and nothing large is allocated for a file
// that is not a whole, intact PNG.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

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

// The pixels of a checked file with at most 8 bits per sample, one row after the other, as 8-bit
// R, G, B, A: grey spread to R = G = B, grey below 8 bits scaled to 8, palettes expanded, a tRNS
// chunk as alpha, 255 where there is none. Gamma, chromaticity, sRGB and ICC chunks are ignored.
// A row at a time is decoded; an interlaced picture is put together whole first, since each of
// its rows comes in several passes. Throws TPngReadError when the compressed data are damaged,
// TPngFileReadError when the file cannot be read.
class TPngRowReader {
public:
    TPngRowReader(const TPngFile& file, const TPngHeader& header);
    ~TPngRowReader();
    TPngRowReader(const TPngRowReader&) = delete;
    TPngRowReader& operator=(const TPngRowReader&) = delete;

    // The next row, Width x DecodedPixelSize bytes, valid until the next call; at most Height.
    std::span<const std::uint8_t> NextRow();
    // After the last row: what follows the pixel data is read and checked as well.
    void Finish();

    struct TState;

private:
    std::unique_ptr<TState> FState;
};

} // namespace Platform
