#pragma once

// PNG files decoded whole by the system's own decoder (libpng elsewhere, the Windows Imaging
// Component on Windows), so that the tests see the pictures the programs wrote as any viewer
// would.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

struct TPngPicture {
    std::size_t Width = 0;
    std::size_t Height = 0;
    // Rows of 8-bit R, G, B, A pixels.
    std::vector<std::uint8_t> Rgba;
};

// The picture a PNG file's bytes hold; nullopt when they hold none.
std::optional<TPngPicture> DecodePng(std::span<const std::uint8_t> bytes);
