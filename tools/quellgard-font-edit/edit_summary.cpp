/*
 * Compares the state before an edit with the state after it and words the difference as lines of
 * text. TPixelChanges takes the texture's pixels in order through Add, counting the changed ones
 * and keeping a bit for each that falls in a placed row. Placed then lays those bits over the
 * cells of a font, so it is called after the last Add. TableChanges compares the glyph coordinates
 * of two fonts directly. PictureSummary and TableSummary turn the two results into text and give
 * no lines when nothing changed.
 */
#include "edit_summary.h"

#include "font_layout.h"
#include "texture_layout.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace {

// Serves both as the offset of the alpha byte in a pixel and as the number of colour bytes before
// it, so the comparison holds for either order of the colours.
constexpr std::size_t AlphaByte = 3;
constexpr std::uint8_t Transparent = 0;
constexpr std::size_t MostRangesShown = 12;
constexpr std::size_t MostEntriesShown = 10;
constexpr double HalfAPixel = 0.5;

// The index in the result is the entry's number. A font without a glyph table gives a full-length
// list of empty cells, so every changed pixel then counts as lying in no cell.
std::vector<std::optional<TPixelBox>> Cells(const TMemoryStreamFnt& font, TTextureGeometry geometry)
{
    std::vector<std::optional<TPixelBox>> cells(FontLayout::GlyphCount);
    if (HoldsGlyphTable(font))
        for (std::size_t entry = 0; entry < FontLayout::GlyphCount; ++entry)
            cells[entry] = GlyphCell(GlyphCoordinates(font, entry), geometry);
    return cells;
}

// 3-7, 12, 40-45 and 5 more.
std::string EntryRanges(const std::vector<std::size_t>& entries)
{
    std::string text;
    std::size_t shownRanges = 0, index = 0;
    while (index < entries.size() && shownRanges < MostRangesShown) {
        std::size_t last = index;
        // The run grows while the next entry is exactly one higher, so entries must come in
        // ascending order without repeats: 3, 4, 5, 9 gives "3-5, 9".
        while (last + 1 < entries.size() && entries[last + 1] == entries[last] + 1)
            ++last;
        text += (text.empty() ? "" : ", ") + std::to_string(entries[index]);
        if (last > index)
            text += "-" + std::to_string(entries[last]);
        ++shownRanges;
        index = last + 1;
    }
    // Here index is the number of entries already told, so the rest is counted in entries, not in
    // ranges.
    if (index < entries.size())
        text += " and " + std::to_string(entries.size() - index) + " more";
    return text;
}

std::string CellText(const std::optional<TPixelBox>& cell)
{
    if (!cell)
        return "none";
    return "(" + std::to_string(cell->Left) + ", " + std::to_string(cell->Top) + ")-(" + std::to_string(cell->Right) +
           ", " + std::to_string(cell->Bottom) + ")";
}

// The singular is for exactly 1; a count of 0 takes the plural wording.
std::string Count(std::size_t count, const std::string& one, const std::string& many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

} // namespace

TPixelChanges::TPixelChanges(std::uint64_t textureSize, TTextureGeometry geometry) : FGeometry(geometry)
{
    // Every whole pixel after the header; those beyond the game's geometry lie in no cell.
    const std::uint64_t pixels =
        (textureSize - std::min<std::uint64_t>(textureSize, TextureLayout::HeaderSize)) / TextureLayout::PixelSize;
    // Pixels are capped at the geometry's area, then cut to whole rows: at width 256, 1000 pixels
    // fill 3 rows (768 pixels), and the other 232 are treated as lying in no cell.
    const std::uint64_t placed = std::min<std::uint64_t>(pixels, std::uint64_t{geometry.Width} * geometry.Height);
    FPlacedRows = geometry.Width == 0 ? 0 : static_cast<std::size_t>(placed / geometry.Width);
    FChanged.resize(FPlacedRows * geometry.Width);
    FRowChanged.resize(FPlacedRows);
}

// FNextPixel runs on from call to call, so the pieces must come in texture order and hold whole
// pixels: a cut pixel at the end of before is dropped and not counted. The span after must be at
// least as long as before.
void TPixelChanges::Add(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after)
{
    for (std::size_t offset = 0; offset + TextureLayout::PixelSize <= before.size();
         offset += TextureLayout::PixelSize, ++FNextPixel) {
        const bool colour =
            !std::equal(before.begin() + offset, before.begin() + offset + AlphaByte, after.begin() + offset);
        const bool alpha = before[offset + AlphaByte] != after[offset + AlphaByte];
        if (!colour && !alpha)
            continue;
        const std::size_t y = FNextPixel / FGeometry.Width;
        // Pixels past the placed rows have no bit in FChanged, so they are counted as outside the
        // cells at once.
        if (y >= FPlacedRows) {
            ++FCounts.InNoCell;
        } else {
            FChanged[FNextPixel] = true;
            FRowChanged[y] = true;
        }
        if (colour && alpha) {
            ++FCounts.ColourAndAlpha;
        } else if (colour) {
            ++FCounts.ColourOnly;
            // Alpha is equal on both sides in this branch, so testing the old byte also tells that
            // the pixel stays transparent.
            FCounts.TransparentColourOnly += before[offset + AlphaByte] == Transparent;
        } else {
            ++FCounts.AlphaOnly;
        }
    }
}

// Row by row: how many cells hold each pixel, and how many changed pixels lie before each, so
// that whether a cell holds a change takes one subtraction a row.
TPictureChanges TPixelChanges::Placed(const TMemoryStreamFnt& font) const
{
    // The copy already holds the kinds of change and the pixels beyond the placed rows; the loop
    // below adds the placed pixels that no cell covers.
    TPictureChanges changes = FCounts;
    // Cells are clipped to this box, which keeps Left and Right within 0 to Width, the valid
    // indices of the two row arrays below.
    const TPixelBox placed{0, 0, static_cast<std::int64_t>(FGeometry.Width), static_cast<std::int64_t>(FPlacedRows)};
    std::vector<std::pair<std::size_t, TPixelBox>> cells;
    const auto allCells = Cells(font, FGeometry);
    for (std::size_t entry = 0; entry < allCells.size(); ++entry)
        if (allCells[entry])
            if (const TPixelBox inside = Intersection(*allCells[entry], placed); !inside.IsEmpty())
                cells.emplace_back(entry, inside);
    std::vector<bool> entryChanged(allCells.size());
    // One more than the width, as a cell that ends at the right edge has Right equal to Width.
    std::vector<std::int32_t> coverage(FGeometry.Width + 1);
    std::vector<std::int32_t> changedBefore(FGeometry.Width + 1);
    for (std::size_t row = 0; row < FPlacedRows; ++row) {
        if (!FRowChanged[row])
            continue;
        const auto y = static_cast<std::int64_t>(row);
        std::fill(coverage.begin(), coverage.end(), 0);
        for (const auto& [entry, cell] : cells)
            if (cell.Top <= y && y < cell.Bottom) {
                // Only the ends of a cell are marked, and the running sum below fills in the rest.
                // Cells 2-6 and 4-8 give a sum of 1 at columns 2 and 3, 2 at 4 and 5, 1 at 6 and
                // 7, and 0 from 8 on.
                ++coverage[static_cast<std::size_t>(cell.Left)];
                --coverage[static_cast<std::size_t>(cell.Right)];
            }
        std::int32_t covering = 0;
        for (std::size_t x = 0; x < FGeometry.Width; ++x) {
            covering += coverage[x];
            const bool changed = ChangedAt(row, x);
            // changedBefore[x] counts the changed pixels in columns 0 to x - 1. With columns 3 and
            // 7 changed, a cell 2-6 sees 0 and 1 and holds a change, while a cell 4-7 sees 1 and 1
            // and holds none. Element 0 stays 0, so the array needs no clearing between rows.
            changedBefore[x + 1] = changedBefore[x] + changed;
            changes.InNoCell += changed && covering == 0;
        }
        for (const auto& [entry, cell] : cells)
            if (cell.Top <= y && y < cell.Bottom &&
                changedBefore[static_cast<std::size_t>(cell.Right)] != changedBefore[static_cast<std::size_t>(cell.Left)])
                entryChanged[entry] = true;
    }
    // Going through the flags in order gives ascending entries without repeats, as EntryRanges
    // needs.
    for (std::size_t entry = 0; entry < entryChanged.size(); ++entry)
        if (entryChanged[entry])
            changes.Entries.push_back(entry);
    return changes;
}

TTableChanges TableChanges(const TMemoryStreamFnt& before, const TMemoryStreamFnt& after, TTextureGeometry geometry)
{
    TTableChanges changes;
    for (std::size_t entry = 0; entry < FontLayout::GlyphCount; ++entry) {
        const TGlyphCoordinates old = GlyphCoordinates(before, entry);
        const TGlyphCoordinates now = GlyphCoordinates(after, entry);
        bool changed = false;
        for (std::size_t index = 0; index < old.size(); ++index) {
            // Bits are compared, not values, so 0.0 and -0.0 differ while a NaN with the same bits
            // counts as unchanged.
            if (std::bit_cast<std::uint32_t>(old[index]) == std::bit_cast<std::uint32_t>(now[index]))
                continue;
            changed = true;
            // Even coordinates are u, across the width; odd ones v, down the height.
            const double size = static_cast<double>(index % 2 == 0 ? geometry.Width : geometry.Height);
            // Coordinates are fractions of the texture, so the same step weighs more on a larger
            // one: 0.125 to 0.126 is about 0.26 pixel at width 256 but about 2 pixels at width
            // 2048.
            const double moved = std::abs(static_cast<double>(now[index]) - static_cast<double>(old[index])) * size;
            // Counts coordinates, not entries, so one entry can add several. A move to or from NaN
            // or infinity is not counted.
            changes.LessThanHalfAPixel += std::isfinite(moved) && moved < HalfAPixel;
        }
        if (changed)
            changes.Entries.push_back({entry, GlyphCell(old, geometry), GlyphCell(now, geometry)});
    }
    return changes;
}

std::vector<std::string> PictureSummary(const std::string& picture, const TPictureChanges& changes)
{
    // The three kinds exclude each other, so their sum is the number of changed pixels;
    // TransparentColourOnly is a part of ColourOnly and is left out.
    const std::size_t total = changes.ColourOnly + changes.AlphaOnly + changes.ColourAndAlpha;
    if (total == 0)
        return {};
    std::vector<std::string> lines{"The picture " + picture + " changes " + Count(total, "pixel", "pixels") + ": " +
                                   std::to_string(changes.ColourOnly) + " in colour only, " +
                                   std::to_string(changes.AlphaOnly) + " in alpha only, " +
                                   std::to_string(changes.ColourAndAlpha) + " in both."};
    if (changes.TransparentColourOnly > 0)
        lines.push_back("  " +
                        Count(changes.TransparentColourOnly, "fully transparent pixel changes only its colour",
                              "fully transparent pixels change only their colour") +
                        ", which the game never shows (an editor that zeroes or premultiplies the colour of "
                        "transparent pixels?).");
    if (!changes.Entries.empty())
        lines.push_back("  Changed pixels lie in the cells of " +
                        Count(changes.Entries.size(), "entry", "entries") + ": " + EntryRanges(changes.Entries) + ".");
    if (changes.InNoCell > 0)
        lines.push_back("  " + Count(changes.InNoCell, "changed pixel lies", "changed pixels lie") + " in no cell.");
    return lines;
}

std::vector<std::string> TableSummary(const std::string& table, const TTableChanges& changes)
{
    if (changes.Entries.empty())
        return {};
    // Pointers into changes.Entries, which stays unaltered while they are used. An entry that
    // gains or loses its cell counts as moved too.
    std::vector<const TEntryChange*> moved;
    for (const TEntryChange& change : changes.Entries)
        if (change.CellBefore != change.CellAfter)
            moved.push_back(&change);
    std::vector<std::string> lines{"The table " + table + " changes " +
                                   Count(changes.Entries.size(), "entry", "entries") + ": " +
                                   std::to_string(moved.size()) + " with another cell, " +
                                   std::to_string(changes.Entries.size() - moved.size()) + " in the same cell."};
    for (std::size_t index = 0; index < moved.size() && index < MostEntriesShown; ++index)
        lines.push_back("  entry " + std::to_string(moved[index]->Entry) + ": cell " + CellText(moved[index]->CellBefore) +
                        " -> " + CellText(moved[index]->CellAfter));
    // With 13 moved entries, 10 are listed and this line tells of the other 3.
    if (moved.size() > MostEntriesShown)
        lines.push_back("  and " + std::to_string(moved.size() - MostEntriesShown) + " more with another cell");
    if (changes.LessThanHalfAPixel > 0)
        lines.push_back("  " + Count(changes.LessThanHalfAPixel, "value changes", "values change") +
                        " by less than half a pixel (rounded by the program that saved the table?).");
    return lines;
}
