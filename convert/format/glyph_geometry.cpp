/*
 * Turns texture coordinates into pixel boxes and compares such boxes. A texture's byte count gives
 * its geometry, a font entry gives eight floats, and the two together give a glyph's cell. Edges
 * follow one rounding rule, in whole numbers for cells and in double for the test that must also
 * judge edges too far out to be a cell.
 */
#include "glyph_geometry.h"

#include "texture_layout.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// Far beyond any texture, and small enough that every edge fits in 64 bits.
constexpr double MaxEdgeMagnitude = 1099511627776.0; // 2^40

constexpr std::size_t PointCount = FontLayout::CoordinatesPerGlyph / 2;

// Exact: a float times a size below 2^24 needs no more than double's 53 bits.
double Position(float coordinate, std::size_t size)
{
    return static_cast<double>(coordinate) * static_cast<double>(size);
}

// Halves go up, also below zero: 2.5 gives 3 and -0.5 gives 0.
double EdgeAt(double position)
{
    return std::floor(position + 0.5);
}

std::optional<std::int64_t> Edge(float coordinate, std::size_t size)
{
    // Must come first: a NaN would pass the magnitude test below, as its comparison is false, and
    // converting it to an integer is undefined.
    if (!std::isfinite(coordinate))
        return std::nullopt;
    const double position = Position(coordinate, size);
    if (std::fabs(position) > MaxEdgeMagnitude)
        return std::nullopt;
    return static_cast<std::int64_t>(EdgeAt(position));
}

} // namespace

std::size_t WholeRows(std::size_t textureSize, std::size_t width)
{
    const std::size_t pitch = width * TextureLayout::PixelSize;
    // The size test keeps the unsigned subtraction from wrapping, and the pitch test avoids a
    // division by zero.
    return textureSize < TextureLayout::HeaderSize || pitch == 0 ? 0 : (textureSize - TextureLayout::HeaderSize) / pitch;
}

TTextureGeometry GeometryOfTexture(std::size_t textureSize)
{
    using namespace TextureLayout;
    const std::size_t pixels = textureSize < HeaderSize ? 0 : (textureSize - HeaderSize) / PixelSize;
    // One pixel more and the width changes: 65536 pixels are 256 x 256, but 65537 are taken as
    // 2048 wide with 32 whole rows.
    if (pixels == NormalWidth * NormalRows)
        return {NormalWidth, NormalRows};
    return {KanjiWidth, WholeRows(textureSize, KanjiWidth)};
}

TPixelBox BoxOf(TTextureGeometry geometry)
{
    return {0, 0, static_cast<std::int64_t>(geometry.Width), static_cast<std::int64_t>(geometry.Height)};
}

bool Contains(const TPixelBox& outer, const TPixelBox& inner)
{
    return inner.Left >= outer.Left && inner.Top >= outer.Top && inner.Right <= outer.Right &&
           inner.Bottom <= outer.Bottom;
}

bool Overlaps(const TPixelBox& first, const TPixelBox& second)
{
    return !Intersection(first, second).IsEmpty();
}

TPixelBox Intersection(const TPixelBox& first, const TPixelBox& second)
{
    const TPixelBox both{std::max(first.Left, second.Left), std::max(first.Top, second.Top),
                         std::min(first.Right, second.Right), std::min(first.Bottom, second.Bottom)};
    // Disjoint boxes would give crossed edges, so they are replaced by the zero box and empty
    // results compare equal.
    return both.IsEmpty() ? TPixelBox{} : both;
}

TPixelBox PastedBlock()
{
    return BoxOf({TextureLayout::PastedRowLength / TextureLayout::PixelSize, TextureLayout::PastedRows});
}

bool HoldsGlyphTable(const TMemoryStreamFnt& font)
{
    return font.Size() >= FontLayout::GlyphTableEnd;
}

TGlyphCoordinates GlyphCoordinates(const TMemoryStreamFnt& font, std::size_t entry)
{
    TGlyphCoordinates coordinates{};
    for (std::size_t index = 0; index < coordinates.size(); ++index)
        coordinates[index] = std::bit_cast<float>(ReadUint32LE(
            font.Bytes(FontLayout::CoordinateOffset(entry, index), FontLayout::CoordinateSize)
                .first<FontLayout::CoordinateSize>()));
    return coordinates;
}

// Even indices are u and scale with the width, odd ones are v and scale with the height: u 0.25 on
// 256 pixels lies at edge 64.
std::optional<TPixelBox> GlyphCell(const TGlyphCoordinates& coordinates, TTextureGeometry geometry)
{
    std::optional<TPixelBox> cell;
    for (std::size_t point = 0; point < PointCount; ++point) {
        const auto x = Edge(coordinates[2 * point], geometry.Width);
        const auto y = Edge(coordinates[2 * point + 1], geometry.Height);
        if (!x || !y)
            return std::nullopt;
        // Started from the first point, since a zero box would draw the origin into the cell.
        if (!cell)
            cell = TPixelBox{*x, *y, *x, *y};
        cell = TPixelBox{std::min(cell->Left, *x), std::min(cell->Top, *y), std::max(cell->Right, *x),
                         std::max(cell->Bottom, *y)};
    }
    if (!cell || cell->IsEmpty())
        return std::nullopt;
    return cell;
}

bool ReachesOutside(const TGlyphCoordinates& coordinates, TTextureGeometry geometry, const TPixelBox& bounds)
{
    // Comes before the empty-box test, so a glyph with a NaN counts as reaching outside even when
    // its other points coincide.
    if (!std::all_of(coordinates.begin(), coordinates.end(), [](float c) { return std::isfinite(c); }))
        return true;
    // In double, so that edges beyond any integer type still compare.
    double left = HUGE_VAL, top = HUGE_VAL, right = -HUGE_VAL, bottom = -HUGE_VAL;
    for (std::size_t point = 0; point < PointCount; ++point) {
        const double x = EdgeAt(Position(coordinates[2 * point], geometry.Width));
        const double y = EdgeAt(Position(coordinates[2 * point + 1], geometry.Height));
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    // GlyphCell gives none both for an empty box and for one too far out; here the first is
    // harmless and the second must be reported, hence the separate calculation.
    if (right <= left || bottom <= top)
        return false;
    return left < static_cast<double>(bounds.Left) || top < static_cast<double>(bounds.Top) ||
           right > static_cast<double>(bounds.Right) || bottom > static_cast<double>(bounds.Bottom);
}
