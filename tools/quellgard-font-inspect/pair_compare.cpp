/*
 * Lists the entries that differ between two pairs, in ascending order and at most once each.
 * ComparePairs first settles whether both sides have a cell, and only then hands the two cells to
 * SamePixels. That checks the sizes, narrows the look to what lies on a texture, and reads both
 * sides row by row until one differs. Cells may sit at different places on their textures, so
 * positions are compared relative to each cell's corner.
 */
#include "pair_compare.h"

#include "font_layout.h"

#include <algorithm>

namespace {

// Where a cell lies on its texture, relative to the cell's own top left.
TPixelBox VisiblePart(const TPixelBox& cell, TTextureGeometry geometry)
{
    const TPixelBox visible = Intersection(cell, BoxOf(geometry));
    if (visible.IsEmpty())
        return visible;
    // A cell {10, 20, 30, 40} on a texture 100 wide and 35 high gives {0, 0, 20, 15}.
    return {visible.Left - cell.Left, visible.Top - cell.Top, visible.Right - cell.Left, visible.Bottom - cell.Top};
}

// Outside both visible parts each side has no pixel, so only their union is looked at.
bool SamePixels(const TInspectedPair& first, const TPixelBox& firstCell, const TInspectedPair& second,
                const TPixelBox& secondCell)
{
    if (firstCell.Width() != secondCell.Width() || firstCell.Height() != secondCell.Height())
        return false;
    const TPixelBox a = VisiblePart(firstCell, first.Geometry());
    const TPixelBox b = VisiblePart(secondCell, second.Geometry());
    if (a.IsEmpty() && b.IsEmpty())
        return true;
    // An empty box is kept out of the union, as its coordinates could stretch it.
    const TPixelBox both = a.IsEmpty()   ? b
                           : b.IsEmpty() ? a
                                         : TPixelBox{std::min(a.Left, b.Left), std::min(a.Top, b.Top),
                                                     std::max(a.Right, b.Right), std::max(a.Bottom, b.Bottom)};
    // A row of each at a time, read from the textures' files.
    for (std::int64_t y = both.Top; y < both.Bottom; ++y)
        if (first.PixelRow(firstCell.Top + y, firstCell.Left + both.Left, firstCell.Left + both.Right) !=
            second.PixelRow(secondCell.Top + y, secondCell.Left + both.Left, secondCell.Left + both.Right))
            return false;
    return true;
}

} // namespace

std::vector<TDifferingEntry> ComparePairs(const TInspectedPair& first, const TInspectedPair& second)
{
    std::vector<TDifferingEntry> differing;
    for (std::size_t entry = 0; entry < FontLayout::GlyphCount; ++entry) {
        const auto firstCell = first.Cell(entry);
        const auto secondCell = second.Cell(entry);
        // With the first two cases ruled out, a firstCell implies a secondCell, so the last case
        // may dereference both.
        if (firstCell && !secondCell)
            differing.push_back({entry, TEntryDifference::CellInFirstOnly});
        else if (!firstCell && secondCell)
            differing.push_back({entry, TEntryDifference::CellInSecondOnly});
        else if (firstCell && !SamePixels(first, *firstCell, second, *secondCell))
            differing.push_back({entry, TEntryDifference::Pixels});
    }
    return differing;
}
