/*
 * Loads a pair in the constructor, then answers questions about cells and pixels from the loaded
 * bytes. The font is opened first, as its texture name and the texture's size decide the path and
 * the geometry that Cell and Pixel use.
 */
#include "inspected_pair.h"

#include "convert_error.h"
#include "file_names.h"
#include "texture_layout.h"

TInspectedPair::TInspectedPair(const std::string& fontPath, std::optional<TTextureGeometry> geometry)
    : FFontPath(fontPath)
{
    FConverter.OpenNormal(fontPath);
    if (!HoldsGlyphTable(Font()))
        throw ConvertError::FontWithoutGlyphTable(fontPath, Font().Size());
    FTexturePath = ResolveAgainst(FolderPart(fontPath), TextureName());
    FGeometry = geometry.value_or(GeometryOfTexture(Texture().Size()));
}

std::optional<TPixelBox> TInspectedPair::Cell(std::size_t entry) const
{
    return GlyphCell(GlyphCoordinates(Font(), entry), FGeometry);
}

std::optional<std::uint32_t> TInspectedPair::Pixel(std::int64_t x, std::int64_t y) const
{
    using namespace TextureLayout;
    if (x < 0 || y < 0 || x >= static_cast<std::int64_t>(FGeometry.Width) ||
        y >= static_cast<std::int64_t>(FGeometry.Height))
        return std::nullopt;
    // At width 256, column 3 of row 2 is pixel 515, so 2060 bytes after the header.
    const std::size_t offset =
        HeaderSize + (static_cast<std::size_t>(y) * FGeometry.Width + static_cast<std::size_t>(x)) * PixelSize;
    // A geometry given by the caller may be larger than the texture, so a pixel inside it can
    // still lie beyond the bytes.
    if (offset + PixelSize > Texture().Size())
        return std::nullopt;
    return ReadUint32LE(Texture().Bytes(offset, PixelSize).first<PixelSize>());
}
