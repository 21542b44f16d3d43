#pragma once

// The file layouts as the benchmark's own programs need them, and the merge's work on the font
// in memory. They use nothing of the tool's: what they time is what a plain program costs.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace MergeLayout {

using TBytes = std::vector<std::uint8_t>;

// Texture: an 8-byte header, then rows of 4-byte pixels; the normal texture is 256 pixels wide,
// the kanji texture 2048, and the normal image goes to the start of the kanji's first 256 rows.
constexpr std::size_t TextureHeader = 8;
constexpr std::size_t NormalPitch = 256 * 4;
constexpr std::size_t KanjiPitch = 2048 * 4;
constexpr std::size_t PastedRows = 256;
// Font: the texture-name field, then 56-byte glyph entries whose eight coordinates (4 bytes in)
// are divided by 8 for glyphs 0 ... 253; glyphs 254 and 255 come from the kanji font.
constexpr std::size_t FieldOffset = 12;
constexpr std::size_t FieldLength = 256;
constexpr std::size_t GlyphTable = 296;
constexpr std::size_t GlyphSize = 56;
constexpr std::size_t CoordinatesInGlyph = 4;
constexpr std::size_t Coordinates = 8;
constexpr std::size_t RescaledGlyphs = 254;
constexpr std::size_t KanjiGlyphsLength = 2 * GlyphSize;
constexpr float Divisor = 8.0f;

// The merged font, made from the normal font in place: FIELD is the texture name it gets.
inline void MergeFont(TBytes& normalFont, const TBytes& kanjiFont, const std::string& field)
{
    for (std::size_t glyph = 0; glyph < RescaledGlyphs; ++glyph)
        for (std::size_t i = 0; i < Coordinates; ++i) {
            std::uint8_t* at = &normalFont[GlyphTable + glyph * GlyphSize + CoordinatesInGlyph + i * sizeof(float)];
            float value;
            std::memcpy(&value, at, sizeof value);
            value /= Divisor;
            std::memcpy(at, &value, sizeof value);
        }
    const std::size_t kanjiGlyphs = GlyphTable + RescaledGlyphs * GlyphSize;
    std::memcpy(&normalFont[kanjiGlyphs], &kanjiFont[kanjiGlyphs], KanjiGlyphsLength);
    std::memset(&normalFont[FieldOffset], 0, FieldLength);
    std::memcpy(&normalFont[FieldOffset], field.data(), field.size());
}

// Where the normal texture's row goes in the kanji texture.
constexpr std::size_t PastedRowOffset(std::size_t row)
{
    return TextureHeader + row * KanjiPitch;
}

constexpr std::size_t NormalRowOffset(std::size_t row)
{
    return TextureHeader + row * NormalPitch;
}

} // namespace MergeLayout
