/*
 * Rewrites a normal font in place as the merged font. The coordinates of the leading glyph entries
 * are divided by the texture divisor, the last two entries come from the other font, and the
 * texture name goes in last. The search for signalling NaNs walks the same coordinates as the
 * rescaling, through one shared loop, so the two cannot disagree about what is covered.
 */
#include "font_merge.h"

#include "font_layout.h"
#include "texture_layout.h"
#include "texture_name_field.h"

#include <algorithm>
#include <bit>

namespace {

constexpr std::uint32_t ExponentMask = 0x7F800000;
constexpr std::uint32_t MantissaMask = 0x007FFFFF;
constexpr std::uint32_t QuietNaNBit = 0x00400000;

bool IsInfinityOrNaN(std::uint32_t bits)
{
    return (bits & ExponentMask) == ExponentMask;
}

std::span<const std::uint8_t, FontLayout::CoordinateSize> CoordinateBytes(const TMemoryStreamFnt& font,
                                                                          std::size_t glyph, std::size_t index)
{
    return font.Bytes(FontLayout::CoordinateOffset(glyph, index), FontLayout::CoordinateSize)
        .first<FontLayout::CoordinateSize>();
}

template <typename Visit>
void ForEachRescaledCoordinate(Visit visit)
{
    for (std::size_t glyph = 0; glyph < FontLayout::RescaledGlyphCount; ++glyph)
        for (std::size_t index = 0; index < FontLayout::CoordinatesPerGlyph; ++index)
            visit(glyph, index);
}

} // namespace

std::uint32_t RescaleCoordinate(std::uint32_t bits)
{
    // Returned before the conversion to double, which could set the quiet bit of a signalling NaN.
    if (IsInfinityOrNaN(bits))
        return bits;
    // v / 8 is exact in double (wider exponent range), so the one rounding to float is the
    // correctly rounded result, and nothing overflows on the way.
    const double scaled = static_cast<double>(std::bit_cast<float>(bits)) / TextureLayout::CoordinateDivisor;
    // For 1.0, 0x3F800000, the result is 0.125, 0x3E000000.
    return std::bit_cast<std::uint32_t>(static_cast<float>(scaled));
}

bool IsSignallingNaN(std::uint32_t bits)
{
    // The mantissa test sets infinity apart: 0x7F800001 passes, while 0x7F800000 and 0x7FC00000 do
    // not.
    return IsInfinityOrNaN(bits) && (bits & MantissaMask) != 0 && (bits & QuietNaNBit) == 0;
}

bool HasSignallingNaNCoordinate(const TMemoryStreamFnt& font)
{
    bool found = false;
    ForEachRescaledCoordinate([&](std::size_t glyph, std::size_t index) {
        found = found || IsSignallingNaN(ReadUint32LE(CoordinateBytes(font, glyph, index)));
    });
    return found;
}

void GenerateFnt(TMemoryStreamFnt& destination, const TMemoryStreamFnt& source, std::string_view textureName)
{
    // Not repeatable: a second run on the same font would divide the coordinates again.
    ForEachRescaledCoordinate([&](std::size_t glyph, std::size_t index) {
        const auto bytes = destination.Bytes(FontLayout::CoordinateOffset(glyph, index), FontLayout::CoordinateSize)
                               .first<FontLayout::CoordinateSize>();
        WriteUint32LE(bytes, RescaleCoordinate(ReadUint32LE(bytes)));
    });

    const auto kanjiGlyphs = source.Bytes(FontLayout::KanjiGlyphsOffset, FontLayout::KanjiGlyphsLength);
    // Copied whole, 112 bytes from offset 14520, and not rescaled.
    std::copy(kanjiGlyphs.begin(), kanjiGlyphs.end(),
              destination.Bytes(FontLayout::KanjiGlyphsOffset, FontLayout::KanjiGlyphsLength).begin());

    WriteTextureName(destination, textureName);
}
