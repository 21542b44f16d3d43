#pragma once

// PNG files written byte by byte for the tests, of every kind the reader takes or refuses, on
// every system (no encoder of the system's in the way): stored deflate blocks, Adam7 passes,
// palettes, tRNS, gAMA, 16-bit samples. And the pixels each must give, by PNG's own rules.

#include "fixtures.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct TPngDescription {
    std::size_t Width = 0;
    std::size_t Height = 0;
    unsigned BitDepth = 8;
    // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA.
    unsigned ColourType = 6;
    bool Interlaced = false;
    // R, G, B for each palette entry.
    std::vector<std::uint8_t> Palette;
    // The tRNS chunk's data as it stands.
    std::vector<std::uint8_t> Transparency;
    std::optional<std::uint32_t> Gamma;
    // Sample channel of the pixel at x, y, below 2^BitDepth.
    std::function<unsigned(std::size_t x, std::size_t y, std::size_t channel)> Sample;
};

// The PNG file that spec describes.
TBytes EncodeTestPng(const TPngDescription& spec);

// The 8-bit R, G, B, A pixels that a reader of stored values gives for spec (8 bits or fewer).
TBytes ExpectedRgba(const TPngDescription& spec);

// file with one more chunk just before its last (IEND).
TBytes WithChunkBeforeEnd(TBytes file, const char* type, const TBytes& data);

// The CRC of a chunk's type and data.
std::uint32_t PngCrc(const std::uint8_t* bytes, std::size_t size);
