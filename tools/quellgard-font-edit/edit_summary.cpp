#include "edit_summary.h"

#include "font_layout.h"
#include "texture_layout.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace {

constexpr std::size_t AlphaByte = 3;
constexpr std::uint8_t Transparent = 0;
constexpr std::size_t MostRangesShown = 12;
constexpr std::size_t MostEntriesShown = 10;
constexpr double HalfAPixel = 0.5;

// A count for each pixel of a texture, kept as running sums along each row, so that what a
// box holds takes one subtraction a row.
class TRowSums {
public:
    explicit TRowSums(TTextureGeometry geometry)
        : FWidth(geometry.Width), FHeight(geometry.Height), FSums((geometry.Width + 1) * geometry.Height, 0)
    {
    }

    TPixelBox Bounds() const { return {0, 0, static_cast<std::int64_t>(FWidth), static_cast<std::int64_t>(FHeight)}; }

    // Before Sum: one more at the pixel; or one more from x on, and one less from end on.
    void Add(std::size_t row, std::size_t x) { ++FSums[Index(row, x + 1)]; }
    void AddSpan(std::size_t row, std::size_t x, std::size_t end)
    {
        ++FSums[Index(row, x)];
        --FSums[Index(row, end)];
    }

    void Sum()
    {
        for (std::size_t row = 0; row < FHeight; ++row)
            for (std::size_t x = 1; x <= FWidth; ++x)
                FSums[Index(row, x)] = static_cast<std::int16_t>(FSums[Index(row, x)] + FSums[Index(row, x - 1)]);
    }

    // After Sum, for spans: the count at the pixel.
    std::int16_t At(std::size_t row, std::size_t x) const { return FSums[Index(row, x)]; }

    // After Sum, for pixels: whether the box holds any.
    bool AnyIn(const TPixelBox& box) const
    {
        const TPixelBox inside = Intersection(box, Bounds());
        if (inside.IsEmpty())
            return false;
        for (auto row = static_cast<std::size_t>(inside.Top); row < static_cast<std::size_t>(inside.Bottom); ++row)
            if (At(row, static_cast<std::size_t>(inside.Right)) != At(row, static_cast<std::size_t>(inside.Left)))
                return true;
        return false;
    }

private:
    // Each row holds one sum more than its pixels: the one before its first.
    std::size_t Index(std::size_t row, std::size_t x) const { return row * (FWidth + 1) + x; }

    std::size_t FWidth;
    std::size_t FHeight;
    // Row sums of at most 2048 pixels, or of at most 256 cells.
    std::vector<std::int16_t> FSums;
};

std::vector<std::optional<TPixelBox>> Cells(const TMemoryStreamFnt& font, TTextureGeometry geometry)
{
    std::vector<std::optional<TPixelBox>> cells(FontLayout::GlyphCount);
    if (HoldsGlyphTable(font))
        for (std::size_t entry = 0; entry < FontLayout::GlyphCount; ++entry)
            cells[entry] = GlyphCell(GlyphCoordinates(font, entry), geometry);
    return cells;
}

// How many cells hold each pixel.
TRowSums Coverage(const std::vector<std::optional<TPixelBox>>& cells, TTextureGeometry geometry)
{
    TRowSums coverage(geometry);
    for (const auto& cell : cells) {
        if (!cell)
            continue;
        const TPixelBox inside = Intersection(*cell, coverage.Bounds());
        if (inside.IsEmpty())
            continue;
        for (auto row = static_cast<std::size_t>(inside.Top); row < static_cast<std::size_t>(inside.Bottom); ++row)
            coverage.AddSpan(row, static_cast<std::size_t>(inside.Left), static_cast<std::size_t>(inside.Right));
    }
    coverage.Sum();
    return coverage;
}

// 3-7, 12, 40-45 and 5 more.
std::string EntryRanges(const std::vector<std::size_t>& entries)
{
    std::string text;
    std::size_t shownRanges = 0, index = 0;
    while (index < entries.size() && shownRanges < MostRangesShown) {
        std::size_t last = index;
        while (last + 1 < entries.size() && entries[last + 1] == entries[last] + 1)
            ++last;
        text += (text.empty() ? "" : ", ") + std::to_string(entries[index]);
        if (last > index)
            text += "-" + std::to_string(entries[last]);
        ++shownRanges;
        index = last + 1;
    }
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

std::string Count(std::size_t count, const std::string& one, const std::string& many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

} // namespace

TPictureChanges PictureChanges(const TMemoryStreamTex& before, const TMemoryStreamTex& after,
                               const TMemoryStreamFnt& font, TTextureGeometry geometry)
{
    TPictureChanges changes;
    // Every whole pixel after the header; those beyond the game's geometry lie in no cell.
    const std::size_t pixels = (before.Size() - std::min(before.Size(), TextureLayout::HeaderSize)) / TextureLayout::PixelSize;
    const auto old = before.Bytes(TextureLayout::HeaderSize, pixels * TextureLayout::PixelSize);
    const auto now = after.Bytes(TextureLayout::HeaderSize, pixels * TextureLayout::PixelSize);
    const std::size_t placed = std::min(pixels, geometry.Width * geometry.Height);
    const TTextureGeometry rows{geometry.Width, placed / geometry.Width};
    const auto cells = Cells(font, geometry);
    const TRowSums coverage = Coverage(cells, rows);
    TRowSums changed(rows);
    for (std::size_t pixel = 0; pixel < pixels; ++pixel) {
        const std::size_t offset = pixel * TextureLayout::PixelSize;
        const bool colour = !std::equal(old.begin() + offset, old.begin() + offset + AlphaByte, now.begin() + offset);
        const bool alpha = old[offset + AlphaByte] != now[offset + AlphaByte];
        if (!colour && !alpha)
            continue;
        const std::size_t x = pixel % geometry.Width, y = pixel / geometry.Width;
        if (y >= rows.Height) {
            ++changes.InNoCell;
        } else {
            changed.Add(y, x);
            changes.InNoCell += coverage.At(y, x) == 0;
        }
        if (colour && alpha) {
            ++changes.ColourAndAlpha;
        } else if (colour) {
            ++changes.ColourOnly;
            changes.TransparentColourOnly += old[offset + AlphaByte] == Transparent;
        } else {
            ++changes.AlphaOnly;
        }
    }
    changed.Sum();
    for (std::size_t entry = 0; entry < cells.size(); ++entry)
        if (cells[entry] && changed.AnyIn(*cells[entry]))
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
            if (std::bit_cast<std::uint32_t>(old[index]) == std::bit_cast<std::uint32_t>(now[index]))
                continue;
            changed = true;
            // Even coordinates are u, across the width; odd ones v, down the height.
            const double size = static_cast<double>(index % 2 == 0 ? geometry.Width : geometry.Height);
            const double moved = std::abs(static_cast<double>(now[index]) - static_cast<double>(old[index])) * size;
            changes.LessThanHalfAPixel += std::isfinite(moved) && moved < HalfAPixel;
        }
        if (changed)
            changes.Entries.push_back({entry, GlyphCell(old, geometry), GlyphCell(now, geometry)});
    }
    return changes;
}

std::vector<std::string> PictureSummary(const std::string& picture, const TPictureChanges& changes)
{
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
    if (moved.size() > MostEntriesShown)
        lines.push_back("  and " + std::to_string(moved.size() - MostEntriesShown) + " more with another cell");
    if (changes.LessThanHalfAPixel > 0)
        lines.push_back("  " + Count(changes.LessThanHalfAPixel, "value changes", "values change") +
                        " by less than half a pixel (rounded by the program that saved the table?).");
    return lines;
}
