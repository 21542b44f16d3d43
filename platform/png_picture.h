#pragma once

// PNG pictures through what the system offers: libpng elsewhere, the Windows Imaging Component
// on Windows, where no libpng is at hand.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

namespace Platform {

// Bytes per pixel in both directions: 8-bit R, G, B and A (or B, G, R, A).
inline constexpr std::size_t PngPixelSize = 4;

// Why a picture could not be encoded; what() says why, in a few words.
class TPngError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Takes the encoded bytes in order, as they are made; may throw, which ends the encoding.
using TPngSink = std::function<void(std::span<const std::uint8_t> bytes)>;

// Encodes a picture of height rows of width pixels with an alpha channel in one pass: rows go
// in as they are made and the file's bytes go out to the sink as they are compressed, so that
// neither the pixels nor the file are held whole. bgra says the pixels' bytes come as B, G, R, A.
// Throws TPngError.
class TPngWriter {
public:
    TPngWriter(std::size_t width, std::size_t height, bool bgra, TPngSink sink);
    ~TPngWriter();
    TPngWriter(const TPngWriter&) = delete;
    TPngWriter& operator=(const TPngWriter&) = delete;

    // Whole rows following each other without gaps, the next ones of the picture.
    void WriteRows(std::span<const std::uint8_t> rows);
    // After the last row: the file's end goes to the sink.
    void Finish();

    struct TState;

private:
    std::unique_ptr<TState> FState;
};

} // namespace Platform
