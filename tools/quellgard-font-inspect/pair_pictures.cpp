#include "pair_pictures.h"

#include "font_layout.h"
#include "png_output.h"
#include "texture_layout.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

using TColour = std::array<std::uint8_t, 4>;

constexpr std::size_t GridSide = 16;
constexpr std::size_t MinGlyphCellSide = 8;
constexpr std::int64_t CheckerSquare = 4;
constexpr std::uint8_t CheckerLight = 0xCC;
constexpr std::uint8_t CheckerDark = 0x99;
constexpr std::uint8_t Opaque = 0xFF;
constexpr TColour GridColour{0x40, 0x40, 0x40, Opaque};
constexpr TColour NoCellColour{0xE0, 0x20, 0x20, Opaque};
constexpr TColour RescaledColour{0x00, 0xE0, 0x00, Opaque};
constexpr TColour KanjiColour{0xFF, 0xA0, 0x00, Opaque};
constexpr TColour PastedBlockColour{0x00, 0xA0, 0xFF, Opaque};

// Rows of 8-bit R, G, B, A pixels being drawn.
class TCanvas {
public:
    TCanvas(std::size_t width, std::size_t height) : FWidth(width), FHeight(height), FRgba(width * height * 4)
    {
        for (std::size_t y = 0; y < height; ++y)
            for (std::size_t x = 0; x < width; ++x)
                Put(static_cast<std::int64_t>(x), static_cast<std::int64_t>(y), Checker(x, y));
    }

    // Clipped to the canvas.
    void Put(std::int64_t x, std::int64_t y, const TColour& colour)
    {
        if (x < 0 || y < 0 || x >= static_cast<std::int64_t>(FWidth) || y >= static_cast<std::int64_t>(FHeight))
            return;
        std::copy(colour.begin(), colour.end(), FRgba.begin() + static_cast<std::ptrdiff_t>((y * FWidth + x) * 4));
    }

    // A texture pixel over the checkerboard that shows through where it is transparent.
    void Blend(std::int64_t x, std::int64_t y, const TColour& colour)
    {
        const TColour under = Checker(static_cast<std::size_t>(x), static_cast<std::size_t>(y));
        TColour blended{0, 0, 0, Opaque};
        for (std::size_t channel = 0; channel < 3; ++channel)
            blended[channel] = static_cast<std::uint8_t>(
                (colour[channel] * colour[3] + under[channel] * (Opaque - colour[3]) + Opaque / 2) / Opaque);
        Put(x, y, blended);
    }

    // The one-pixel ring just outside box.
    void Outline(const TPixelBox& box, const TColour& colour)
    {
        for (std::int64_t x = box.Left - 1; x <= box.Right; ++x) {
            Put(x, box.Top - 1, colour);
            Put(x, box.Bottom, colour);
        }
        for (std::int64_t y = box.Top; y < box.Bottom; ++y) {
            Put(box.Left - 1, y, colour);
            Put(box.Right, y, colour);
        }
    }

    void Write(TOutputFile& output, const std::string& path) const
    {
        TPngOutput picture(output, FWidth, FHeight, false, path);
        picture.WriteRows(FRgba);
        picture.Finish();
    }

private:
    static TColour Checker(std::size_t x, std::size_t y)
    {
        const std::uint8_t level =
            (x / CheckerSquare + y / CheckerSquare) % 2 == 0 ? CheckerLight : CheckerDark;
        return {level, level, level, Opaque};
    }

    std::size_t FWidth;
    std::size_t FHeight;
    std::vector<std::uint8_t> FRgba;
};

TColour ColourOf(std::uint32_t pixel, TPixelOrder order)
{
    const auto byte = [pixel](int index) { return static_cast<std::uint8_t>(pixel >> (8 * index)); };
    if (order == TPixelOrder::Bgra)
        return {byte(2), byte(1), byte(0), byte(3)};
    return {byte(0), byte(1), byte(2), byte(3)};
}

// The part of the entry's cell that lies on the texture; none when nothing does.
std::optional<TPixelBox> VisibleCell(const TInspectedPair& pair, std::size_t entry)
{
    const auto cell = pair.Cell(entry);
    if (!cell)
        return std::nullopt;
    const TPixelBox visible = Intersection(*cell, BoxOf(pair.Geometry()));
    if (visible.IsEmpty())
        return std::nullopt;
    return visible;
}

std::size_t GlyphCellSide(const std::vector<std::optional<TPixelBox>>& cells, std::int64_t (TPixelBox::*side)() const)
{
    std::size_t largest = MinGlyphCellSide;
    for (const auto& cell : cells)
        if (cell)
            largest = std::max(largest, static_cast<std::size_t>(((*cell).*side)()));
    return std::min(largest, MaxGlyphCellSide);
}

} // namespace

void WriteGlyphsPicture(const TInspectedPair& pair, TPixelOrder order, TOutputFile& output, const std::string& path)
{
    std::vector<std::optional<TPixelBox>> cells;
    for (std::size_t entry = 0; entry < FontLayout::GlyphCount; ++entry)
        cells.push_back(VisibleCell(pair, entry));
    const std::size_t cellWidth = GlyphCellSide(cells, &TPixelBox::Width);
    const std::size_t cellHeight = GlyphCellSide(cells, &TPixelBox::Height);
    TCanvas canvas(GridSide * (cellWidth + 1) + 1, GridSide * (cellHeight + 1) + 1);

    for (std::size_t entry = 0; entry < FontLayout::GlyphCount; ++entry) {
        const auto left = static_cast<std::int64_t>(1 + entry % GridSide * (cellWidth + 1));
        const auto top = static_cast<std::int64_t>(1 + entry / GridSide * (cellHeight + 1));
        const TPixelBox gridCell{left, top, left + static_cast<std::int64_t>(cellWidth),
                                 top + static_cast<std::int64_t>(cellHeight)};
        canvas.Outline(gridCell, GridColour);
        const auto& cell = cells[entry];
        if (!cell) {
            for (std::int64_t step = 0; step < std::min(gridCell.Width(), gridCell.Height()); ++step) {
                canvas.Put(left + step, top + step, NoCellColour);
                canvas.Put(gridCell.Right - 1 - step, top + step, NoCellColour);
            }
            continue;
        }
        const std::int64_t width = std::min(cell->Width(), gridCell.Width());
        const std::int64_t height = std::min(cell->Height(), gridCell.Height());
        for (std::int64_t y = 0; y < height; ++y)
            for (std::int64_t x = 0; x < width; ++x)
                if (const auto pixel = pair.Pixel(cell->Left + x, cell->Top + y))
                    canvas.Blend(left + x, top + y, ColourOf(*pixel, order));
    }
    canvas.Write(output, path);
}

void WriteBoxesPicture(const TInspectedPair& pair, TPixelOrder order, TOutputFile& output, const std::string& path)
{
    const TTextureGeometry geometry = pair.Geometry();
    TCanvas canvas(geometry.Width, geometry.Height);
    for (std::size_t y = 0; y < geometry.Height; ++y)
        for (std::size_t x = 0; x < geometry.Width; ++x) {
            const auto column = static_cast<std::int64_t>(x);
            const auto row = static_cast<std::int64_t>(y);
            if (const auto pixel = pair.Pixel(column, row))
                canvas.Blend(column, row, ColourOf(*pixel, order));
        }
    if (geometry.Width == TextureLayout::KanjiWidth)
        canvas.Outline(PastedBlock(), PastedBlockColour);
    for (std::size_t entry = 0; entry < FontLayout::GlyphCount; ++entry)
        if (const auto cell = VisibleCell(pair, entry))
            canvas.Outline(*cell, entry < FontLayout::RescaledGlyphCount ? RescaledColour : KanjiColour);
    canvas.Write(output, path);
}
