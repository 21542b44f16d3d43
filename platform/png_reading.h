#pragma once

// Reading a PNG file's stored pixel values, with no colour management: libpng elsewhere, the
// Windows Imaging Component on Windows. The file's structure is checked first (png_chunks.h), in
// the same way on both, so that both refuse the same files and nothing large is allocated for a
// file that is not a whole, intact PNG.

#include "png_chunks.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace Platform {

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
