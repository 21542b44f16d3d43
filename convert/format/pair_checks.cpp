/*
 * Finds pairs whose merge would come out plainly wrong, judging by the font's glyph coordinates
 * and the texture's size alone, and words each problem as a finding. A check gives up on a font
 * without a glyph table, then settles the texture's geometry, then walks the entries: 0 to 253 for
 * the normal font, 254 and 255 for the kanji font. The entry numbers gathered on the way go to the
 * message builders, which only make text. Nothing is kept between calls, and findings come in the
 * order of the tests, the normal pair's before the kanji pair's.
 */
#include "pair_checks.h"

#include "font_layout.h"
#include "glyph_geometry.h"
#include "texture_layout.h"

#include <algorithm>
#include <cmath>

namespace {

// What a merged font's rescaled coordinates lie within.
constexpr float MergedCoordinateLimit = 1.0f / TextureLayout::CoordinateDivisor;

constexpr TTextureGeometry NormalGeometry{TextureLayout::NormalWidth, TextureLayout::NormalRows};
constexpr TTextureGeometry KanjiGeometry{TextureLayout::KanjiWidth, TextureLayout::KanjiRows};

std::string SizeText(TTextureGeometry geometry)
{
    return std::to_string(geometry.Width) + " x " + std::to_string(geometry.Height);
}

// "entry 7" or "entries 3, 7-9, 12".
std::string EntryList(const std::vector<std::size_t>& entries)
{
    std::string text = entries.size() == 1 ? "entry " : "entries ";
    // Each pass takes one run of consecutive numbers, so entries must be ascending and without
    // duplicates. For 3, 7, 8, 9, 12 the passes start at indexes 0, 1 and 4 and give "3", ", 7-9"
    // and ", 12". An empty list would leave the bare word "entries", so callers test for that
    // first.
    for (std::size_t first = 0; first < entries.size();) {
        std::size_t last = first;
        while (last + 1 < entries.size() && entries[last + 1] == entries[last] + 1)
            ++last;
        text += (first == 0 ? "" : ", ") + std::to_string(entries[first]);
        if (last > first)
            text += "-" + std::to_string(entries[last]);
        first = last + 1;
    }
    return text;
}

// The merge pastes the normal texture's first bytes as they stand, whatever its size.
TTextureGeometry NormalTextureGeometry(const TPairFacts& normal)
{
    return normal.GivenGeometry.value_or(GeometryOfTexture(normal.TextureSize));
}

// The merge takes the kanji texture's rows as 2048 pixels each.
TTextureGeometry KanjiTextureGeometry(const TPairFacts& kanji)
{
    // Without a given geometry the width is fixed at 2048, so such a texture can differ from
    // KanjiGeometry in height alone. KanjiTextureWrongSize relies on this when it speaks of rows
    // and picks "fewer" or "more" without a case for equal heights.
    return kanji.GivenGeometry.value_or(
        TTextureGeometry{TextureLayout::KanjiWidth, WholeRows(kanji.TextureSize, TextureLayout::KanjiWidth)});
}

TFinding NormalTextureWrongSize(const TPairFacts& normal, TTextureGeometry geometry)
{
    // A given geometry is quoted back in pixels. Otherwise the byte count is set against 262152,
    // which is the 8-byte header and 256 rows of 1024 bytes.
    const std::string size = normal.GivenGeometry
                                 ? "is taken as " + SizeText(geometry) + " pixels, not " + SizeText(NormalGeometry)
                                 : "holds " + std::to_string(normal.TextureSize) + " bytes, not the " +
                                       std::to_string(TextureLayout::NormalMinimumSize) + " of " +
                                       SizeText(NormalGeometry) + " pixels";
    return {TFindingKind::NormalTextureWrongSize,
            "the normal texture " + normal.TextureName + " " + size + ": the merge would paste a " +
                SizeText(NormalGeometry) +
                " image cut from its first bytes, and the merged glyphs would show the wrong pixels"};
}

TFinding KanjiTextureWrongSize(const TPairFacts& kanji, TTextureGeometry geometry)
{
    std::string size;
    if (kanji.GivenGeometry)
        size = "is taken as " + SizeText(geometry) + " pixels, not " + SizeText(KanjiGeometry);
    else
        size = "holds " + std::to_string(geometry.Height) + " rows of " + std::to_string(geometry.Width) +
               " pixels, " + (geometry.Height < KanjiGeometry.Height ? "fewer" : "more") + " than " +
               std::to_string(KanjiGeometry.Height);
    return {TFindingKind::KanjiTextureWrongSize,
            "the kanji texture " + kanji.TextureName + " " + size +
                ": the merged glyphs would miss the pasted normal image"};
}

TFinding NormalCellsOutsideTexture(const TPairFacts& normal, const std::vector<std::size_t>& entries)
{
    return {TFindingKind::NormalCellsOutsideTexture,
            "the normal font " + normal.FontName + " has a cell reaching outside the " + SizeText(NormalGeometry) +
                " texture, or an infinite or NaN coordinate, in " + EntryList(entries) +
                ": after the merge it addresses pixels outside the pasted image"};
}

// The text spells out 1/8 and 8 times, while the test uses MergedCoordinateLimit, so a change of
// CoordinateDivisor has to be carried into these words by hand.
TFinding NormalPairAlreadyMerged(const TPairFacts& normal)
{
    return {TFindingKind::NormalPairAlreadyMerged,
            "the normal font " + normal.FontName + " is already merged: its texture " + normal.TextureName +
                " holds " + std::to_string(normal.TextureSize) +
                " bytes, as a kanji texture does, and every coordinate of entries 0-" +
                std::to_string(FontLayout::RescaledGlyphCount - 1) +
                " lies within [0, 1/8]; merging it again would shrink every glyph 8 times"};
}

TFinding KanjiGlyphsUnderPaste(const TPairFacts& kanji, const std::vector<std::size_t>& entries)
{
    return {TFindingKind::KanjiGlyphsUnderPaste,
            "the kanji font " + kanji.FontName + " has " + EntryList(entries) +
                " inside the 256 x 256 block at the top left that the paste overwrites: after the merge it "
                "shows the normal texture's pixels"};
}

// Entry numbers come out ascending, as EntryList needs them. An empty result means that no entry
// from 0 to 253 meets the predicate, which CheckNormalPair also uses to prove a property of all of
// them.
template <typename Predicate>
std::vector<std::size_t> RescaledEntriesWhere(const TMemoryStreamFnt& font, Predicate predicate)
{
    std::vector<std::size_t> entries;
    for (std::size_t entry = 0; entry < FontLayout::RescaledGlyphCount; ++entry)
        if (predicate(GlyphCoordinates(font, entry)))
            entries.push_back(entry);
    return entries;
}

// !(c >= 0 && c <= limit) holds for NaN as well.
bool AnyOutside(const TGlyphCoordinates& coordinates, float limit)
{
    // Both ends belong to the range: with a limit of 0.125, the values 0, -0 and 0.125 are inside,
    // and 0.13 is outside.
    return std::any_of(coordinates.begin(), coordinates.end(),
                       [limit](float coordinate) { return !(coordinate >= 0.0f && coordinate <= limit); });
}

} // namespace

std::vector<TFinding> CheckNormalPair(const TPairFacts& normal)
{
    std::vector<TFinding> findings;
    // GlyphCoordinates reads the table, so a font that does not hold it has to be turned away
    // before any entry is asked for.
    if (!HoldsGlyphTable(normal.Font))
        return findings;
    if (const TTextureGeometry geometry = NormalTextureGeometry(normal); geometry != NormalGeometry)
        findings.push_back(NormalTextureWrongSize(normal, geometry));
    // Divided by 8 on a 2048-pixel side, a coordinate lands where it would on the 256 x 256
    // texture, inside the pasted block or not.
    const auto outside = RescaledEntriesWhere(normal.Font, [](const TGlyphCoordinates& coordinates) {
        // Measured against 256 x 256 even when the texture was found to have another size, because
        // that is the block the merge pastes. A coordinate of 0.5 is pixel 128 here, and 0.5 / 8 *
        // 2048 is 128 again after the merge.
        return ReachesOutside(coordinates, NormalGeometry, BoxOf(NormalGeometry));
    });
    if (!outside.empty())
        findings.push_back(NormalCellsOutsideTexture(normal, outside));
    // Neither half is enough alone. A normal font whose cells all lie in the top left 32 x 32
    // pixels also stays within 0.125, and a large texture may belong to a font that was never
    // rescaled. The size asked for is 2089992 bytes, the least that takes the paste, not that of a
    // full 2048 x 2048 image.
    if (normal.TextureSize >= TextureLayout::KanjiMinimumSize &&
        RescaledEntriesWhere(normal.Font, [](const TGlyphCoordinates& coordinates) {
            return AnyOutside(coordinates, MergedCoordinateLimit);
        }).empty())
        findings.push_back(NormalPairAlreadyMerged(normal));
    return findings;
}

std::vector<TFinding> CheckKanjiPair(const TPairFacts& kanji)
{
    std::vector<TFinding> findings;
    if (!HoldsGlyphTable(kanji.Font))
        return findings;
    const TTextureGeometry geometry = KanjiTextureGeometry(kanji);
    if (geometry != KanjiGeometry)
        findings.push_back(KanjiTextureWrongSize(kanji, geometry));
    std::vector<std::size_t> underPaste;
    for (std::size_t entry = FontLayout::RescaledGlyphCount; entry < FontLayout::GlyphCount; ++entry) {
        // The cell is worked out on the geometry settled above, so a given size changes which
        // pixels the same coordinates cover. An entry for which GlyphCell returns no cell is
        // passed over.
        const auto cell = GlyphCell(GlyphCoordinates(kanji.Font, entry), geometry);
        if (cell && Overlaps(*cell, PastedBlock()))
            underPaste.push_back(entry);
    }
    if (!underPaste.empty())
        findings.push_back(KanjiGlyphsUnderPaste(kanji, underPaste));
    return findings;
}

std::vector<TFinding> CheckMerge(const TPairFacts& normal, const TPairFacts& kanji)
{
    // Both checks run whatever the first one finds, so one call reports the problems of both
    // pairs. An empty result may also mean that a font holds no glyph table.
    std::vector<TFinding> findings = CheckNormalPair(normal);
    const std::vector<TFinding> kanjiFindings = CheckKanjiPair(kanji);
    findings.insert(findings.end(), kanjiFindings.begin(), kanjiFindings.end());
    return findings;
}
