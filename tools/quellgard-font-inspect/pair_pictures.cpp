/*
 * Draws two PNG pictures for looking into a font pair: a sheet with a labelled grid cell for each
 * entry, and the texture itself with the entries' cells outlined on it. Both writers gather a
 * TSheetEntry for each entry, work out the picture's size, queue layers in a TPicture and call
 * Write last. Write composes one row at a time from the checkerboard and the layers that touch the
 * row, and a layer added later covers earlier ones, so the order of the drawing calls decides what
 * stays visible. Entries below RescaledGlyphCount and those from it on form two groups, with a
 * section each on the sheet and a colour each on the texture.
 */
#include "pair_pictures.h"

#include "bitmap_digits.h"
#include "font_layout.h"
#include "png_output.h"
#include "texture_layout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

using TColour = std::array<std::uint8_t, 4>;

constexpr std::size_t GridColumns = 16;
// Also the size of a group in which no entry is visible, so that its marks still have room.
constexpr std::size_t MinGlyphCellSide = 8;
constexpr std::size_t ReadableGlyphHeight = 32;
constexpr std::size_t MaxDefaultGlyphScale = 4;
// Labels of three digits hold every entry number.
constexpr std::size_t LabelDigits = 3;
constexpr std::int64_t LabelPadding = 1;
constexpr std::int64_t CheckerSquare = 4;
// Dark enough that white glyphs, as game atlases hold them, stand out.
constexpr std::uint8_t CheckerLight = 0x70;
constexpr std::uint8_t CheckerDark = 0x58;
constexpr std::uint8_t Opaque = 0xFF;
constexpr TColour GridColour{0xA0, 0xA0, 0xA0, Opaque};
constexpr TColour LabelBackground{0x20, 0x20, 0x20, Opaque};
constexpr TColour LabelColour{0xFF, 0xFF, 0xFF, Opaque};
constexpr TColour WarningColour{0xFF, 0x20, 0x20, Opaque};
constexpr TColour NoCellColour{0xE0, 0x20, 0x20, Opaque};
constexpr TColour EmptyBoxColour{0xC0, 0xC0, 0xC0, Opaque};
constexpr TColour RescaledColour{0x00, 0xE0, 0x00, Opaque};
constexpr TColour KanjiColour{0xFF, 0xA0, 0x00, Opaque};
// Two rings, one bright and one dark, so that no colour of the texture hides the block's edge.
constexpr TColour PastedBlockInner{0xFF, 0x00, 0xFF, Opaque};
constexpr TColour PastedBlockOuter{0x00, 0x00, 0x00, Opaque};

// Squares alternate along both axes: (3, 0) is light, (4, 0) dark and (4, 4) light again.
// Coordinates are the picture's, so the pattern does not grow with the scale.
TColour Checker(std::int64_t x, std::int64_t y)
{
    const std::uint8_t level = (x / CheckerSquare + y / CheckerSquare) % 2 == 0 ? CheckerLight : CheckerDark;
    return {level, level, level, Opaque};
}

// A texture pixel over the checkerboard that shows through where it is transparent.
TColour OverChecker(const TColour& colour, std::int64_t x, std::int64_t y)
{
    const TColour under = Checker(x, y);
    TColour blended{0, 0, 0, Opaque};
    // Adding Opaque / 2 rounds to nearest. White at alpha 128 over the light square is (255 * 128
    // + 112 * 127 + 127) / 255 = 184, where plain division would give 183.
    for (std::size_t channel = 0; channel < 3; ++channel)
        blended[channel] = static_cast<std::uint8_t>(
            (colour[channel] * colour[3] + under[channel] * (Opaque - colour[3]) + Opaque / 2) / Opaque);
    return blended;
}

// The pixel was read little-endian, so byte(0) is the first in the file. The bytes 10 20 FF 80
// (hex) in Bgra order become red FF, green 20, blue 10, alpha 80.
TColour ColourOf(std::uint32_t pixel, TPixelOrder order)
{
    const auto byte = [pixel](int index) { return static_cast<std::uint8_t>(pixel >> (8 * index)); };
    if (order == TPixelOrder::Bgra)
        return {byte(2), byte(1), byte(0), byte(3)};
    return {byte(0), byte(1), byte(2), byte(3)};
}

// What is pictured of the texture: the geometry's width, and every row that the texture holds
// at that width (or the geometry's height, when that is more).
TPixelBox PicturedTexture(const TInspectedPair& pair)
{
    const TTextureGeometry geometry = pair.Geometry();
    // Cells below the geometry's height can then still be shown when the file holds their rows.
    const std::size_t rows = std::max(geometry.Height, WholeRows(static_cast<std::size_t>(pair.TextureSize()), geometry.Width));
    return {0, 0, static_cast<std::int64_t>(geometry.Width), static_cast<std::int64_t>(rows)};
}

// The pixel at column x, row y of rows of the geometry's width; none beyond the texture's bytes.
std::optional<TColour> TexturePixel(const TInspectedPair& pair, TPixelOrder order, std::int64_t x, std::int64_t y)
{
    using namespace TextureLayout;
    const std::size_t width = pair.Geometry().Width;
    // Without the check of x, a column past the right edge would read a pixel of the next row.
    // Negative values must go before the casts to unsigned below.
    if (x < 0 || y < 0 || x >= static_cast<std::int64_t>(width))
        return std::nullopt;
    const std::uint64_t offset =
        HeaderSize + (static_cast<std::uint64_t>(y) * width + static_cast<std::uint64_t>(x)) * PixelSize;
    // Rows that the geometry claims but the file does not hold end here, and Paint leaves their
    // pixels as they are.
    if (offset + PixelSize > pair.TextureSize())
        return std::nullopt;
    return ColourOf(ReadUint32LE(pair.Texture().Bytes(static_cast<std::size_t>(offset), PixelSize).first<PixelSize>()),
                    order);
}

// Cross draws both diagonals, Slash only the one that rises to the right.
enum class TLayerKind { Fill, Texture, Cross, Slash };

// Something drawn over an area of the picture, in the order added.
struct TLayer {
    // Kind, Area, Colour and SparesCells are set by position in brace initialisers, so their order
    // must stay.
    TLayerKind Kind = TLayerKind::Fill;
    TPixelBox Area;
    TColour Colour{};
    // Fill: leaves every pixel of a cell as it is.
    bool SparesCells = false;
    // Texture: the texture pixel at the area's top-left corner, each a Scale x Scale block.
    std::int64_t SourceLeft = 0;
    std::int64_t SourceTop = 0;
    bool OverChecker = false;
    // Cross and Slash: the strokes' width.
    std::int64_t Stroke = 1;
};

// A picture of layers over a checkerboard, made one row at a time.
class TPicture {
public:
    // The scale is the side of a texture pixel's block, used for Texture layers and by InCell.
    // Areas passed in are already in picture pixels.
    TPicture(const TInspectedPair& pair, TPixelOrder order, std::int64_t width, std::int64_t height,
             std::int64_t scale)
        : FPair(pair), FOrder(order), FWidth(width), FHeight(height), FScale(scale)
    {
    }

    std::int64_t Scale() const { return FScale; }

    // Clipping keeps what Paint writes inside the row buffer. It would also move a corner that
    // lies left of or above the picture, and Paint counts source pixels and diagonals from that
    // corner, so the areas of Texture, Cross and Slash layers have to start inside the picture.
    void Add(TLayer layer)
    {
        layer.Area = Intersection(layer.Area, {0, 0, FWidth, FHeight});
        if (!layer.Area.IsEmpty())
            FLayers.push_back(layer);
    }

    void Fill(const TPixelBox& area, const TColour& colour, bool sparesCells = false)
    {
        Add({TLayerKind::Fill, area, colour, sparesCells});
    }

    // The texture pixels that lie in a cell, for layers that spare them; the texture's top-left
    // pixel is the picture's pixel at origin.
    void NoteCells(const std::vector<TPixelBox>& cells, const TPixelBox& texture, std::int64_t origin)
    {
        // Cells must lie within the texture box, which must start at (0, 0), because the flags are
        // indexed by y * width + x without a check. Visible boxes meet this, being cut to
        // PicturedTexture.
        FTexture = texture;
        FOrigin = origin;
        FInCell.assign(static_cast<std::size_t>(texture.Width() * texture.Height()), false);
        for (const TPixelBox& cell : cells)
            for (std::int64_t y = cell.Top; y < cell.Bottom; ++y)
                for (std::int64_t x = cell.Left; x < cell.Right; ++x)
                    FInCell[static_cast<std::size_t>(y * texture.Width() + x)] = true;
    }

    // The number's digits in white on a dark box whose top-left corner is at (left, top), each
    // dot dot x dot pixels.
    void Label(std::int64_t left, std::int64_t top, std::size_t number, std::int64_t dot, const TColour& background)
    {
        using namespace BitmapDigits;
        const std::string digits = std::to_string(number);
        // The box goes in before the digits so that they cover it. Its width is that of
        // LabelDigits digits whatever the number, and shorter numbers start at its left.
        Fill({left, top, left + LabelWidth(dot), top + LabelHeight(dot)}, background);
        std::int64_t column = left + LabelPadding;
        for (const char digit : digits) {
            const TDigit& dots = Digits[static_cast<std::size_t>(digit - '0')];
            // Each set dot is a Fill layer of its own, so a sheet queues a great many small
            // layers. Write's list of active layers keeps the work for a row to those that touch
            // it.
            for (std::size_t row = 0; row < DigitRows; ++row)
                for (std::size_t x = 0; x < DigitColumns; ++x)
                    if (DotIsSet(dots, x, row)) {
                        const std::int64_t dotLeft = column + static_cast<std::int64_t>(x) * dot;
                        const std::int64_t dotTop = top + LabelPadding + static_cast<std::int64_t>(row) * dot;
                        Fill({dotLeft, dotTop, dotLeft + dot, dotTop + dot}, LabelColour);
                    }
            column += static_cast<std::int64_t>(DigitColumns + DigitGap) * dot;
        }
    }

    static std::int64_t LabelWidth(std::int64_t dot)
    {
        // The padding stays one pixel a side at any dot size. DrawSheetEntry and Section both rely
        // on these sizes, so a change here moves the whole sheet.
        return static_cast<std::int64_t>(BitmapDigits::NumberColumns(LabelDigits)) * dot + 2 * LabelPadding;
    }
    static std::int64_t LabelHeight(std::int64_t dot)
    {
        return static_cast<std::int64_t>(BitmapDigits::DigitRows) * dot + 2 * LabelPadding;
    }

    // Sweeps down the picture: byTop gives the layers by their first row, next is the first one
    // not yet reached, and active holds those that cover row y. Layers were clipped to the picture
    // and are not empty, so each one is reached.
    void Write(TOutputFile& output, const std::string& path) const
    {
        TPngOutput png(output, static_cast<std::size_t>(FWidth), static_cast<std::size_t>(FHeight), false, path);
        std::vector<std::size_t> byTop(FLayers.size());
        for (std::size_t index = 0; index < byTop.size(); ++index)
            byTop[index] = index;
        std::stable_sort(byTop.begin(), byTop.end(),
                         [&](std::size_t a, std::size_t b) { return FLayers[a].Area.Top < FLayers[b].Area.Top; });
        std::vector<std::size_t> active;
        std::size_t next = 0;
        std::vector<std::uint8_t> row(static_cast<std::size_t>(FWidth) * std::tuple_size_v<TColour>);
        for (std::int64_t y = 0; y < FHeight; ++y) {
            while (next < byTop.size() && FLayers[byTop[next]].Area.Top <= y)
                active.push_back(byTop[next++]);
            // Bottom is exclusive, so a layer leaves the list on the row equal to it.
            std::erase_if(active, [&](std::size_t index) { return FLayers[index].Area.Bottom <= y; });
            // Layers join by their top row, but must be painted in the order added. If layer 5
            // starts at row 0 and layer 2 at row 3, active is {5, 2} on row 3; sorting paints 2
            // first and leaves 5 on top.
            std::sort(active.begin(), active.end());
            // The buffer is reused, so every pixel is reset to the checkerboard before the layers
            // go on.
            for (std::int64_t x = 0; x < FWidth; ++x)
                Put(row, x, Checker(x, y));
            for (const std::size_t index : active)
                Paint(FLayers[index], y, row);
            png.WriteRows(row);
        }
        png.Finish();
    }

private:
    static void Put(std::vector<std::uint8_t>& row, std::int64_t x, const TColour& colour)
    {
        std::copy(colour.begin(), colour.end(), row.begin() + x * static_cast<std::int64_t>(colour.size()));
    }

    // Rounds down for negative values too. With a divisor of 2, -1 gives -1, where plain division
    // gives 0 and would count the picture pixel just left of the texture as its first column.
    static std::int64_t FloorDivide(std::int64_t value, std::int64_t divisor)
    {
        return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
    }

    bool InCell(std::int64_t x, std::int64_t y) const
    {
        // Until NoteCells is called no pixel counts as in a cell, and a sparing layer paints its
        // whole area.
        if (FInCell.empty())
            return false;
        const std::int64_t column = FloorDivide(x - FOrigin, FScale);
        const std::int64_t line = FloorDivide(y - FOrigin, FScale);
        // Pixels of the margin around the texture belong to no cell, so outlines may use them.
        if (column < 0 || line < 0 || column >= FTexture.Width() || line >= FTexture.Height())
            return false;
        return FInCell[static_cast<std::size_t>(line * FTexture.Width() + column)];
    }

    // Paints the part of one layer that lies on row y; the caller passes only layers whose area
    // covers that row.
    void Paint(const TLayer& layer, std::int64_t y, std::vector<std::uint8_t>& row) const
    {
        const TPixelBox& area = layer.Area;
        switch (layer.Kind) {
        case TLayerKind::Fill:
            for (std::int64_t x = area.Left; x < area.Right; ++x)
                if (!layer.SparesCells || !InCell(x, y))
                    Put(row, x, layer.Colour);
            return;
        case TLayerKind::Texture: {
            // With a scale of 3 and a top of 5, rows 5 to 7 show the line SourceTop and row 8 the
            // next one.
            const std::int64_t line = layer.SourceTop + (y - area.Top) / FScale;
            // One look-up for each texture pixel, put as many times as the scale.
            for (std::int64_t block = area.Left; block < area.Right; block += FScale) {
                const auto pixel = TexturePixel(FPair, FOrder, layer.SourceLeft + (block - area.Left) / FScale, line);
                // Where the file holds no pixel, what was painted before stays, such as the
                // checkerboard.
                if (!pixel)
                    continue;
                // The last block may be cut short by the area's right edge. Without OverChecker
                // the pixel replaces the checkerboard together with its alpha, so transparency
                // reaches the PNG.
                for (std::int64_t x = block; x < std::min(block + FScale, area.Right); ++x)
                    Put(row, x, layer.OverChecker ? OverChecker(*pixel, x, y) : *pixel);
            }
            return;
        }
        case TLayerKind::Cross:
        case TLayerKind::Slash: {
            // The diagonals run in a square of the area's shorter side, at its top left; rows
            // below that square stay untouched. In an 8 x 8 area step 0 marks columns 0 and 7, and
            // step 7 marks 7 and 0.
            const std::int64_t step = y - area.Top;
            if (step >= std::min(area.Width(), area.Height()))
                return;
            // Strokes widen sideways, the falling one to the right and the rising one to the left,
            // so each is checked against the edge that it can cross.
            for (std::int64_t stroke = 0; stroke < layer.Stroke; ++stroke) {
                const std::int64_t falling = area.Left + step + stroke;
                const std::int64_t rising = area.Left + std::min(area.Width(), area.Height()) - 1 - step - stroke;
                if (layer.Kind == TLayerKind::Cross && falling < area.Right)
                    Put(row, falling, layer.Colour);
                if (rising >= area.Left && rising < area.Right)
                    Put(row, rising, layer.Colour);
            }
            return;
        }
        }
    }

    // Held by reference: the pair must outlive the picture, since texture pixels are read only in
    // Write.
    const TInspectedPair& FPair;
    TPixelOrder FOrder;
    std::int64_t FWidth;
    std::int64_t FHeight;
    std::int64_t FScale;
    std::vector<TLayer> FLayers;
    TPixelBox FTexture;
    std::int64_t FOrigin = 0;
    std::vector<bool> FInCell;
};

// True when a coordinate is NaN or infinite, which tells a broken entry from one that merely has
// no cell.
bool HasNonFiniteCoordinate(const TInspectedPair& pair, std::size_t entry)
{
    const TGlyphCoordinates coordinates = GlyphCoordinates(pair.Font(), entry);
    return std::any_of(coordinates.begin(), coordinates.end(), [](float c) { return !std::isfinite(c); });
}

// What the sheet shows of an entry.
struct TSheetEntry {
    std::optional<TPixelBox> Cell;
    // The part of the cell on the pictured texture; empty when none.
    TPixelBox Visible;
    // Measured against the geometry, not the pictured rows: a cell in rows that the file holds
    // below the geometry's height is visible and flagged as well.
    bool ReachesOutside = false;
    // Set only for entries without a cell.
    bool NonFinite = false;
};

TSheetEntry SheetEntry(const TInspectedPair& pair, std::size_t entry)
{
    TSheetEntry shown;
    shown.Cell = pair.Cell(entry);
    shown.NonFinite = !shown.Cell && HasNonFiniteCoordinate(pair, entry);
    if (shown.Cell) {
        shown.Visible = Intersection(*shown.Cell, PicturedTexture(pair));
        shown.ReachesOutside = !Contains(BoxOf(pair.Geometry()), *shown.Cell);
    }
    return shown;
}

// A group of entries' cell on the sheet: the largest visible cell of the group, in texture pixels.
struct TCellSize {
    std::int64_t Width = static_cast<std::int64_t>(MinGlyphCellSide);
    std::int64_t Height = static_cast<std::int64_t>(MinGlyphCellSide);
};

TCellSize GroupCellSize(const std::vector<TSheetEntry>& entries, std::size_t first, std::size_t end)
{
    // The cap keeps one huge cell from blowing up its whole group; DrawSheetEntry cuts the glyph
    // to match.
    constexpr auto Largest = static_cast<std::int64_t>(MaxGlyphCellSide);
    // Width and height are taken separately: visible cells of 10 x 20 and 14 x 9 give 14 x 20 if
    // the cap allows it.
    TCellSize size;
    for (std::size_t entry = first; entry < end; ++entry)
        if (!entries[entry].Visible.IsEmpty()) {
            size.Width = std::max(size.Width, std::min(entries[entry].Visible.Width(), Largest));
            size.Height = std::max(size.Height, std::min(entries[entry].Visible.Height(), Largest));
        }
    return size;
}

std::vector<TSheetEntry> SheetEntries(const TInspectedPair& pair)
{
    // An entry's position in the vector is its number, which the callers use as the index.
    std::vector<TSheetEntry> entries;
    for (std::size_t entry = 0; entry < FontLayout::GlyphCount; ++entry)
        entries.push_back(SheetEntry(pair, entry));
    return entries;
}

// A section of the sheet: count entries from first on, GridColumns to a row at most.
struct TSheetSection {
    std::size_t First;
    std::size_t Count;
    // Top and the sizes below are in picture pixels, with the scale applied. A cell is the label
    // strip with the glyph area under it, without the grid lines.
    std::int64_t Top;
    std::int64_t CellWidth;
    std::int64_t CellHeight;
    std::int64_t GlyphWidth;
    std::int64_t GlyphHeight;

    std::size_t Columns() const { return std::min(Count, GridColumns); }
    // Rounded up, so 17 entries take two rows.
    std::size_t Rows() const { return (Count + GridColumns - 1) / GridColumns; }
    // Each column brings one grid line and one more closes the row: 16 cells of 20 pixels take 16
    // * 21 + 1 = 337.
    std::int64_t Width() const { return static_cast<std::int64_t>(Columns()) * (CellWidth + 1) + 1; }
    std::int64_t Height() const { return static_cast<std::int64_t>(Rows()) * (CellHeight + 1) + 1; }
};

TSheetSection Section(const std::vector<TSheetEntry>& entries, std::size_t first, std::size_t count,
                      std::int64_t top, std::int64_t scale, std::int64_t dot)
{
    const TCellSize size = GroupCellSize(entries, first, first + count);
    const std::int64_t glyphWidth = size.Width * scale;
    const std::int64_t glyphHeight = size.Height * scale;
    // A cell is never narrower than its label, so small glyphs leave free room on their right. The
    // values follow the order of TSheetSection's members.
    return {first, count, top, std::max(glyphWidth, TPicture::LabelWidth(dot)),
            TPicture::LabelHeight(dot) + glyphHeight, glyphWidth, glyphHeight};
}

void DrawSheetEntry(TPicture& picture, const TSheetSection& section, const TSheetEntry& shown, std::size_t entry,
                    std::int64_t dot)
{
    const std::size_t index = entry - section.First;
    // With a CellWidth of 20, index 17 is column 1 of row 1 and starts at 1 + 1 * 21 = 22, just
    // right of its grid line.
    const std::int64_t left = 1 + static_cast<std::int64_t>(index % GridColumns) * (section.CellWidth + 1);
    const std::int64_t top =
        section.Top + 1 + static_cast<std::int64_t>(index / GridColumns) * (section.CellHeight + 1);
    const std::int64_t right = left + section.CellWidth;
    const std::int64_t bottom = top + section.CellHeight;
    // Neighbouring cells share their grid lines, which are simply painted twice in the same
    // colour.
    picture.Fill({left - 1, top - 1, right + 1, top}, GridColour);
    picture.Fill({left - 1, bottom, right + 1, bottom + 1}, GridColour);
    picture.Fill({left - 1, top, left, bottom}, GridColour);
    picture.Fill({right, top, right + 1, bottom}, GridColour);

    const std::int64_t labelHeight = TPicture::LabelHeight(dot);
    const TColour background = shown.ReachesOutside ? WarningColour : LabelBackground;
    // The strip spans the whole cell, as the label's own box may be narrower.
    picture.Fill({left, top, right, top + labelHeight}, background);
    picture.Label(left, top, entry, dot, background);

    const std::int64_t glyphTop = top + labelHeight;
    const TPixelBox glyphArea{left, glyphTop, left + section.GlyphWidth, glyphTop + section.GlyphHeight};
    const std::int64_t scale = picture.Scale();
    // A cross stands for coordinates that are not finite, a slash for any other entry without a
    // cell.
    if (shown.NonFinite || !shown.Cell) {
        TLayer mark{shown.NonFinite ? TLayerKind::Cross : TLayerKind::Slash, glyphArea,
                    shown.NonFinite ? NoCellColour : EmptyBoxColour};
        mark.Stroke = scale;
        picture.Add(mark);
        return;
    }
    // The cell exists but none of it is on the pictured texture, so the glyph area stays bare
    // checkerboard.
    if (shown.Visible.IsEmpty())
        return;
    // The glyph sits at the top left of its area at its own size, and is cut only where it exceeds
    // the capped group size.
    TLayer glyph{TLayerKind::Texture,
                 {left, glyphTop, left + std::min(shown.Visible.Width() * scale, section.GlyphWidth),
                  glyphTop + std::min(shown.Visible.Height() * scale, section.GlyphHeight)}};
    glyph.SourceLeft = shown.Visible.Left;
    glyph.SourceTop = shown.Visible.Top;
    glyph.OverChecker = true;
    picture.Add(glyph);
}

std::int64_t SheetDot(std::int64_t scale)
{
    return scale >= 2 ? 2 : 1;
}

// Pixels of the boxes picture: the texture's pixel (x, y) is the block at BoxesMargin + x * scale.
TPixelBox Scaled(const TPixelBox& box, std::int64_t scale)
{
    // At scale 3 the box {2, 1, 5, 4} becomes {6, 3, 15, 12}, with the margin added to each value.
    const auto margin = static_cast<std::int64_t>(BoxesMargin);
    return {margin + box.Left * scale, margin + box.Top * scale, margin + box.Right * scale,
            margin + box.Bottom * scale};
}

TPixelBox Grown(const TPixelBox& box, std::int64_t by)
{
    return {box.Left - by, box.Top - by, box.Right + by, box.Bottom + by};
}

// The one-pixel ring just inside area.
void Ring(TPicture& picture, const TPixelBox& area, const TColour& colour, bool sparesCells)
{
    // The top and bottom strips take the corners, so the two sides leave out the first and last
    // rows.
    picture.Fill({area.Left, area.Top, area.Right, area.Top + 1}, colour, sparesCells);
    picture.Fill({area.Left, area.Bottom - 1, area.Right, area.Bottom}, colour, sparesCells);
    picture.Fill({area.Left, area.Top + 1, area.Left + 1, area.Bottom - 1}, colour, sparesCells);
    picture.Fill({area.Right - 1, area.Top + 1, area.Right, area.Bottom - 1}, colour, sparesCells);
}

// Blocks of three pixels and more have an outermost ring apart from their centre: outlines go
// there. Smaller ones go on the pixels around the cell that belong to no cell.
void Outline(TPicture& picture, const TPixelBox& cell, const TColour& colour)
{
    // A ring inside a block of 2 x 2 pixels would hide all of it, so below 3 it moves one pixel
    // out and spares cells. That works only if NoteCells has been called before Write.
    const std::int64_t scale = picture.Scale();
    const TPixelBox area = Scaled(cell, scale);
    if (scale >= 3)
        Ring(picture, area, colour, false);
    else
        Ring(picture, Grown(area, 1), colour, true);
}

void OutlinePastedBlock(TPicture& picture)
{
    const std::int64_t scale = picture.Scale();
    const TPixelBox area = Scaled(PastedBlock(), scale);
    if (scale >= 3) {
        Ring(picture, area, PastedBlockInner, false);
        Ring(picture, Grown(area, 1), PastedBlockOuter, false);
    } else {
        // Here both rings lie outside the block, at distances of one and two pixels, and give way
        // to cells.
        Ring(picture, Grown(area, 1), PastedBlockInner, true);
        Ring(picture, Grown(area, 2), PastedBlockOuter, true);
    }
}

std::int64_t ScaleOf(const TPictureOptions& options, std::size_t fallback)
{
    // The scale must be at least 1, because Paint and InCell divide by it and Paint steps along
    // the row by it.
    return static_cast<std::int64_t>(options.Scale.value_or(fallback));
}

} // namespace

// Picks the scale that brings the tallest visible cell of the first group to at least
// ReadableGlyphHeight, within 1 to MaxDefaultGlyphScale. A height of 12 gives (32 + 11) / 12 = 3;
// a height of 6 would need 6 and is held at 4.
std::size_t DefaultGlyphScale(const TInspectedPair& pair)
{
    std::int64_t tallest = 0;
    for (std::size_t entry = 0; entry < FontLayout::RescaledGlyphCount; ++entry)
        if (const auto cell = pair.Cell(entry))
            tallest = std::max(tallest, std::min(Intersection(*cell, PicturedTexture(pair)).Height(),
                                                 static_cast<std::int64_t>(MaxGlyphCellSide)));
    // No cell of the group is visible; returning here also avoids a division by zero.
    if (tallest <= 0)
        return 1;
    const auto readable = static_cast<std::int64_t>(ReadableGlyphHeight);
    const auto scale = static_cast<std::size_t>((readable + tallest - 1) / tallest);
    return std::clamp<std::size_t>(scale, 1, MaxDefaultGlyphScale);
}

void WriteGlyphsPicture(const TInspectedPair& pair, const TPictureOptions& options, TOutputFile& output,
                        const std::string& path)
{
    const std::int64_t scale = ScaleOf(options, DefaultGlyphScale(pair));
    const std::int64_t dot = SheetDot(scale);
    const std::vector<TSheetEntry> entries = SheetEntries(pair);
    constexpr std::size_t Rescaled = FontLayout::RescaledGlyphCount;
    const TSheetSection normal = Section(entries, 0, Rescaled, 0, scale, dot);
    // The second section starts right below the first, so its top is the first one's height.
    const TSheetSection kanji =
        Section(entries, Rescaled, FontLayout::GlyphCount - Rescaled, normal.Height(), scale, dot);

    // As wide as the wider section; beside the narrower one the checkerboard shows.
    TPicture picture(pair, options.Order, std::max(normal.Width(), kanji.Width()), normal.Height() + kanji.Height(),
                     scale);
    for (std::size_t entry = 0; entry < FontLayout::GlyphCount; ++entry)
        DrawSheetEntry(picture, entry < Rescaled ? normal : kanji, entries[entry], entry, dot);
    picture.Write(output, path);
}

void WriteBoxesPicture(const TInspectedPair& pair, const TPictureOptions& options, TOutputFile& output,
                       const std::string& path)
{
    const std::int64_t scale = ScaleOf(options, 1);
    const TPixelBox texture = PicturedTexture(pair);
    const TPixelBox area = Scaled(texture, scale);
    const auto margin = static_cast<std::int64_t>(BoxesMargin);
    // Scaled has already put the margin at the left and top, so only the right and bottom ones are
    // added.
    TPicture picture(pair, options.Order, area.Right + margin, area.Bottom + margin, scale);

    TLayer pixels{TLayerKind::Texture, area};
    // Over the checkerboard, white glyphs and dark ones show alike, whatever a viewer draws
    // under transparency.
    pixels.OverChecker = !options.Transparent;
    // Added first, so that outlines and labels lie over the texture.
    picture.Add(pixels);

    std::vector<TSheetEntry> entries = SheetEntries(pair);
    std::vector<TPixelBox> visible;
    for (const TSheetEntry& shown : entries)
        if (!shown.Visible.IsEmpty())
            visible.push_back(shown.Visible);
    // From scale 3 on no outline spares cells, so the flags are needed only below it.
    if (scale < 3)
        picture.NoteCells(visible, texture, margin);

    // Goes in before the entries' outlines, which therefore win where they meet.
    if (pair.Geometry().Width == TextureLayout::KanjiWidth)
        OutlinePastedBlock(picture);
    for (std::size_t entry = 0; entry < entries.size(); ++entry) {
        const TSheetEntry& shown = entries[entry];
        if (shown.Visible.IsEmpty())
            continue;
        // The warning colour takes precedence over the colour of the entry's group.
        const TColour colour = shown.ReachesOutside                          ? WarningColour
                               : entry < FontLayout::RescaledGlyphCount ? RescaledColour
                                                                          : KanjiColour;
        Outline(picture, shown.Visible, colour);
    }
    // A loop of its own after all the outlines, so that no neighbour's outline covers a label.
    if (options.Labels)
        for (std::size_t entry = 0; entry < entries.size(); ++entry)
            if (!entries[entry].Visible.IsEmpty()) {
                // Starting one pixel in leaves the left and top of a ring drawn inside the cell
                // visible.
                const TPixelBox cell = Scaled(entries[entry].Visible, scale);
                picture.Label(cell.Left + 1, cell.Top + 1, entry, scale >= 4 ? 2 : 1, LabelBackground);
            }
    picture.Write(output, path);
}
