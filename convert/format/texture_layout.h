#pragma once

#include <cstddef>

// Byte layout of a texture file (.tex): an 8-byte header that is never interpreted, then rows of
// 4-byte pixels with no gaps. The geometry is not read from the header: both widths are fixed.
namespace TextureLayout {

inline constexpr std::size_t HeaderSize = 8;
inline constexpr std::size_t PixelSize = 4;

inline constexpr std::size_t NormalWidth = 256;
inline constexpr std::size_t NormalRowPitch = NormalWidth * PixelSize;
inline constexpr std::size_t NormalRows = 256;

inline constexpr std::size_t KanjiWidth = 2048;
inline constexpr std::size_t KanjiRowPitch = KanjiWidth * PixelSize;
// The rescaled coordinates address the pasted image only on a square kanji texture.
inline constexpr std::size_t KanjiRows = KanjiWidth;

// The whole normal image lands at the start of the kanji texture's first rows.
inline constexpr std::size_t PastedRows = NormalRows;
inline constexpr std::size_t PastedRowLength = NormalRowPitch;

inline constexpr std::size_t NormalMinimumSize = HeaderSize + NormalRows * NormalRowPitch;
inline constexpr std::size_t KanjiMinimumSize = HeaderSize + (PastedRows - 1) * KanjiRowPitch + PastedRowLength;

// Texture coordinates are fractions of the texture's size, so the pasted glyphs shrink by this factor.
inline constexpr std::size_t CoordinateDivisor = KanjiWidth / NormalWidth;

static_assert(NormalMinimumSize == 262152);
static_assert(KanjiMinimumSize == 2089992);
static_assert(CoordinateDivisor == 8);

} // namespace TextureLayout
