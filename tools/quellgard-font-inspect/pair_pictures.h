#pragma once

#include "byte_image.h"
#include "inspected_pair.h"
#include "output_file.h"
#include "texture_picture.h"

#include <cstddef>
#include <string>

// Pictures of where the game finds each glyph, as PNG files. Throw TConvertError naming path.

// Glyphs in a grid cell of their own are cut to this many pixels each way.
inline constexpr std::size_t MaxGlyphCellSide = 128;

// Every entry cut out of the texture as the game would, in a 16 x 16 grid (entry k at row k / 16,
// column k % 16) of equal cells on a checkerboard that shows transparency, with a thin grid; an
// entry with no cell, or none inside the texture, stays empty with a cross.
void WriteGlyphsPicture(const TInspectedPair& pair, TPixelOrder order, TOutputFile& output, const std::string& path);

// The texture on a checkerboard with every cell outlined just outside it, entries 0 ... 253 in
// green, 254 and 255 in orange; on a 2048-wide texture also the block a merge pastes, in blue.
void WriteBoxesPicture(const TInspectedPair& pair, TPixelOrder order, TOutputFile& output, const std::string& path);
