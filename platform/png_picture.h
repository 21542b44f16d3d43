#pragma once

// PNG pictures through what the system offers: libpng elsewhere, the Windows Imaging Component
// on Windows, where no libpng is at hand.

#include <cstddef>
#include <cstdint>
#include <optional>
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

// height rows of width pixels, rows following each other without gaps, as the bytes of a PNG
// file with an alpha channel. bgra says the pixels' bytes come as B, G, R, A. Throws TPngError.
std::vector<std::uint8_t> EncodePng(std::span<const std::uint8_t> pixels, std::size_t width, std::size_t height,
                                    bool bgra);

struct TPngPicture {
    std::size_t Width = 0;
    std::size_t Height = 0;
    // Rows of 8-bit R, G, B, A pixels.
    std::vector<std::uint8_t> Rgba;
};

// The picture a PNG file's bytes hold; nullopt when they hold none.
std::optional<TPngPicture> DecodePng(std::span<const std::uint8_t> bytes);

} // namespace Platform
