#pragma once

// Where the game finds a glyph: the size in pixels that a texture is taken to have, and each
// glyph entry's cell on it.

#include "byte_image.h"
#include "font_layout.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

struct TTextureGeometry {
    std::size_t Width = 0;
    std::size_t Height = 0;
    bool operator==(const TTextureGeometry&) const = default;
};

// How many whole rows of width pixels a texture file of textureSize bytes holds.
std::size_t WholeRows(std::size_t textureSize, std::size_t width);

// The size that a texture file of textureSize bytes is taken to have: 256 x 256 when it holds
// exactly that many pixels; otherwise 2048 wide and as many whole rows high as it holds.
TTextureGeometry GeometryOfTexture(std::size_t textureSize);

// Pixels [Left, Right) x [Top, Bottom); edges may lie outside any texture.
struct TPixelBox {
    std::int64_t Left = 0;
    std::int64_t Top = 0;
    std::int64_t Right = 0;
    std::int64_t Bottom = 0;

    std::int64_t Width() const { return Right - Left; }
    std::int64_t Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    bool operator==(const TPixelBox&) const = default;
};

TPixelBox BoxOf(TTextureGeometry geometry);
bool Contains(const TPixelBox& outer, const TPixelBox& inner);
bool Overlaps(const TPixelBox& first, const TPixelBox& second);
// The pixels that both boxes hold; an empty box when none.
TPixelBox Intersection(const TPixelBox& first, const TPixelBox& second);

// Where the merge pastes the normal texture on the kanji texture.
TPixelBox PastedBlock();

using TGlyphCoordinates = std::array<float, FontLayout::CoordinatesPerGlyph>;

// Whether the font holds the whole glyph table, which everything below reads.
bool HoldsGlyphTable(const TMemoryStreamFnt& font);

// The eight coordinates of entry, as stored. Precondition: HoldsGlyphTable(font).
TGlyphCoordinates GlyphCoordinates(const TMemoryStreamFnt& font, std::size_t entry);

// The cell of a glyph on a texture of geometry: the bounding box of its four (u, v) points,
// each edge at floor(c x size + 0.5) pixels. None when a coordinate is infinite or NaN, when an
// edge would lie more than 2^40 pixels out, or when the box holds no pixel.
std::optional<TPixelBox> GlyphCell(const TGlyphCoordinates& coordinates, TTextureGeometry geometry);

// Whether the game would draw a glyph from outside bounds on a texture of geometry: a coordinate
// is infinite or NaN, or its cell (by the rule above, however far out its edges lie) holds a
// pixel outside bounds. A box that holds no pixel draws nothing and reaches nowhere.
bool ReachesOutside(const TGlyphCoordinates& coordinates, TTextureGeometry geometry, const TPixelBox& bounds);
