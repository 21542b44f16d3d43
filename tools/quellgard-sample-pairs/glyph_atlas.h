#pragma once

// Sample font pairs drawn from a real font's glyphs, packed as a game's atlases are: the normal
// pair's ASCII and half-width katakana (entry k is the Shift_JIS single byte k) on one line
// height, each cell its glyph's advance wide, in rows with a pixel between them; the kanji pair's
// kana and kanji in a grid of square cells over the whole texture. White pixels carry the
// glyphs' antialiasing in their alpha, as game atlases do.

#include "byte_image.h"
#include "glyph_drawing.h"
#include "glyph_geometry.h"

#include <cstddef>
#include <string_view>

struct TDrawnPair {
    TMemoryStreamFnt Font;
    TMemoryStreamTex Texture;
};

TDrawnPair DrawNormalPair(TGlyphDrawing& drawing, std::string_view textureField);

// Entries 0 ... 255 of the kanji font address cells below the block that a merge pastes over,
// so that 254 and 255, which the merged font takes from it, keep theirs.
TDrawnPair DrawKanjiPair(TGlyphDrawing& drawing, std::string_view textureField);

// Every coordinate of entry set from cell on a texture of geometry, the same font size as the
// sample fonts have.
TMemoryStreamFnt SampleFontWithField(std::string_view textureField);
void PutCell(TMemoryStreamFnt& font, std::size_t entry, const TPixelBox& cell, TTextureGeometry geometry);
