#pragma once

#include <cstddef>
#include <cstdint>

// Byte layout of a font description file (.fnt). Offsets are from the start of the file;
// floats are 32-bit IEEE 754, little-endian. Bytes not named here are never interpreted.
namespace FontLayout {

inline constexpr std::size_t TextureNameOffset = 12;
inline constexpr std::size_t TextureNameLength = 256;
inline constexpr std::size_t TextureNameEnd = TextureNameOffset + TextureNameLength;
// The name is written followed by one zero byte, so the field holds at most this many name bytes.
inline constexpr std::size_t TextureNameMaxLength = TextureNameLength - 1;
// On reading, trailing bytes of the field up to this value are filler: zeros, controls, spaces.
inline constexpr std::uint8_t HighestFillerByte = 0x20;

inline constexpr std::size_t GlyphTableOffset = 296;
inline constexpr std::size_t GlyphEntrySize = 56;
inline constexpr std::size_t GlyphCount = 256;
inline constexpr std::size_t GlyphTableEnd = GlyphTableOffset + GlyphCount * GlyphEntrySize;

// Inside a glyph entry: eight texture coordinates, starting 4 bytes in.
inline constexpr std::size_t CoordinatesOffsetInEntry = 4;
inline constexpr std::size_t CoordinatesPerGlyph = 8;
inline constexpr std::size_t CoordinateSize = 4;

// The merge rescales entries 0 ... 253 and takes the last two entries whole from the kanji font.
inline constexpr std::size_t RescaledGlyphCount = 254;
inline constexpr std::size_t KanjiGlyphsOffset = GlyphTableOffset + RescaledGlyphCount * GlyphEntrySize;
inline constexpr std::size_t KanjiGlyphsLength = (GlyphCount - RescaledGlyphCount) * GlyphEntrySize;

// Smallest files that opening and Generate can work on.
inline constexpr std::size_t MinimumSizeToOpen = TextureNameEnd;
inline constexpr std::size_t MinimumSizeToGenerate = GlyphTableEnd;

constexpr std::size_t GlyphEntryOffset(std::size_t glyph)
{
    return GlyphTableOffset + glyph * GlyphEntrySize;
}

constexpr std::size_t CoordinateOffset(std::size_t glyph, std::size_t coordinate)
{
    return GlyphEntryOffset(glyph) + CoordinatesOffsetInEntry + coordinate * CoordinateSize;
}

static_assert(TextureNameEnd == 268);
static_assert(GlyphTableEnd == 14632);
static_assert(KanjiGlyphsOffset == 14520 && KanjiGlyphsLength == 112);
static_assert(CoordinateOffset(0, 0) == 300);

} // namespace FontLayout
