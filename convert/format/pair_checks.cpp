#include "pair_checks.h"

#include "font_layout.h"
#include "glyph_geometry.h"
#include "texture_layout.h"

#include <algorithm>
#include <cmath>

namespace {

// What a merged font's rescaled coordinates lie within.
constexpr float MergedCoordinateLimit = 1.0f / TextureLayout::CoordinateDivisor;

// "entry 7" or "entries 3, 7-9, 12".
std::string EntryList(const std::vector<std::size_t>& entries)
{
    std::string text = entries.size() == 1 ? "entry " : "entries ";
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

TFinding KanjiTextureTooFewRows(const TPairFacts& kanji, std::size_t rows)
{
    return {TFindingKind::KanjiTextureTooFewRows,
            "the kanji texture " + kanji.TextureName + " holds " + std::to_string(rows) + " rows of " +
                std::to_string(TextureLayout::KanjiWidth) + " pixels, fewer than " +
                std::to_string(TextureLayout::KanjiRows) +
                ": the merged glyphs would miss the pasted normal image"};
}

TFinding NormalCoordinatesOutsideTexture(const TPairFacts& normal, const std::vector<std::size_t>& entries)
{
    return {TFindingKind::NormalCoordinatesOutsideTexture,
            "the normal font " + normal.FontName + " has a coordinate outside [0, 1], infinite or NaN in " +
                EntryList(entries) + ": after the merge it addresses pixels outside the pasted image"};
}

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

template <typename Predicate>
std::vector<std::size_t> RescaledEntriesWhere(const TMemoryStreamFnt& font, Predicate predicate)
{
    std::vector<std::size_t> entries;
    for (std::size_t entry = 0; entry < FontLayout::RescaledGlyphCount; ++entry) {
        const TGlyphCoordinates coordinates = GlyphCoordinates(font, entry);
        if (std::any_of(coordinates.begin(), coordinates.end(), predicate))
            entries.push_back(entry);
    }
    return entries;
}

// !(c >= 0 && c <= limit) holds for NaN as well.
auto Outside(float limit)
{
    return [limit](float coordinate) { return !(coordinate >= 0.0f && coordinate <= limit); };
}

} // namespace

std::vector<TFinding> CheckNormalPair(const TPairFacts& normal)
{
    std::vector<TFinding> findings;
    if (!HoldsGlyphTable(normal.Font))
        return findings;
    const auto outside = RescaledEntriesWhere(normal.Font, Outside(1.0f));
    if (!outside.empty())
        findings.push_back(NormalCoordinatesOutsideTexture(normal, outside));
    if (normal.TextureSize >= TextureLayout::KanjiMinimumSize &&
        RescaledEntriesWhere(normal.Font, Outside(MergedCoordinateLimit)).empty())
        findings.push_back(NormalPairAlreadyMerged(normal));
    return findings;
}

std::vector<TFinding> CheckKanjiPair(const TPairFacts& kanji)
{
    std::vector<TFinding> findings;
    if (!HoldsGlyphTable(kanji.Font))
        return findings;
    const std::size_t rows = WholeRows(kanji.TextureSize, TextureLayout::KanjiWidth);
    if (rows < TextureLayout::KanjiRows)
        findings.push_back(KanjiTextureTooFewRows(kanji, rows));
    std::vector<std::size_t> underPaste;
    for (std::size_t entry = FontLayout::RescaledGlyphCount; entry < FontLayout::GlyphCount; ++entry) {
        const auto cell = GlyphCell(GlyphCoordinates(kanji.Font, entry), GeometryOfTexture(kanji.TextureSize));
        if (cell && Overlaps(*cell, PastedBlock()))
            underPaste.push_back(entry);
    }
    if (!underPaste.empty())
        findings.push_back(KanjiGlyphsUnderPaste(kanji, underPaste));
    return findings;
}

std::vector<TFinding> CheckMerge(const TPairFacts& normal, const TPairFacts& kanji)
{
    std::vector<TFinding> findings = CheckNormalPair(normal);
    const std::vector<TFinding> kanjiFindings = CheckKanjiPair(kanji);
    findings.insert(findings.end(), kanjiFindings.begin(), kanjiFindings.end());
    return findings;
}
