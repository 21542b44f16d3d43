#pragma once

#include "byte_image.h"

#include <cstdint>
#include <string_view>

// The single-precision value nearest to v / 8 (ties to even, subnormals included), given and
// returned as its bit pattern; infinities and NaNs keep their bits.
std::uint32_t RescaleCoordinate(std::uint32_t bits);

bool IsSignallingNaN(std::uint32_t bits);

// Whether any coordinate that the merge rescales is a signalling NaN.
// Precondition: the font holds the whole glyph table.
bool HasSignallingNaNCoordinate(const TMemoryStreamFnt& font);

// Turns destination, a normal font, into the merged font: coordinates of glyphs 0 ... 253
// rescaled to the kanji texture, glyphs 254 and 255 copied from source, the kanji font, and
// textureName (without extension, at most 255 bytes) written into the texture-name field.
// Precondition: both fonts hold the whole glyph table.
void GenerateFnt(TMemoryStreamFnt& destination, const TMemoryStreamFnt& source, std::string_view textureName);
