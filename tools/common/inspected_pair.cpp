/*
 * Opens a font pair through the converter's kanji side and answers questions about its glyph cells
 * and pixels. The constructor settles the font, the texture's path and the geometry, which the
 * other methods rely on. Pixels come from the texture's open file: Texture reads it whole once and
 * keeps it, while PixelRow reads just the part of a row it needs, each time.
 */
#include "inspected_pair.h"

#include "convert_error.h"
#include "file_names.h"
#include "texture_layout.h"

#include <new>

TInspectedPair::TInspectedPair(const std::string& fontPath, std::optional<TTextureGeometry> geometry)
    : FFontPath(fontPath)
{
    // This must come first: Font, TextureName and TextureSize all read the pair that it loads.
    FConverter.OpenKanji(fontPath);
    if (!HoldsGlyphTable(Font()))
        throw ConvertError::FontWithoutGlyphTable(fontPath, Font().Size());
    FTexturePath = ResolveAgainst(FolderPart(fontPath), TextureName());
    FGeometry = geometry.value_or(GeometryOfTexture(static_cast<std::size_t>(TextureSize())));
}

const TMemoryStreamTex& TInspectedPair::Texture() const
{
    if (FTexture)
        return *FTexture;
    TByteBuffer bytes;
    try {
        bytes = TByteBuffer(static_cast<std::size_t>(TextureSize()));
    } catch (const std::bad_alloc&) {
        throw ConvertError::OutOfMemory();
    }
    if (!TextureFile().Unchanged().ReadAt(0, bytes.Data(), bytes.Size()))
        throw ConvertError::StreamRead();
    // Kept only after a full read, so a failed one leaves FTexture empty and the next call reads
    // again.
    FTexture.emplace().Assign(std::move(bytes));
    return *FTexture;
}

std::optional<TPixelBox> TInspectedPair::Cell(std::size_t entry) const
{
    return GlyphCell(GlyphCoordinates(Font(), entry), FGeometry);
}

std::vector<std::optional<std::uint32_t>> TInspectedPair::PixelRow(std::int64_t y, std::int64_t left,
                                                                   std::int64_t right) const
{
    using namespace TextureLayout;
    std::vector<std::optional<std::uint32_t>> pixels(static_cast<std::size_t>(right - left));
    const auto width = static_cast<std::int64_t>(FGeometry.Width);
    if (y < 0 || y >= static_cast<std::int64_t>(FGeometry.Height))
        return pixels;
    // The pixels that lie on the geometry and in the texture's bytes.
    const std::int64_t first = std::max<std::int64_t>(left, 0);
    const auto rowStart = HeaderSize + static_cast<std::uint64_t>(y) * FGeometry.Width * PixelSize;
    // Counted from column 0 of this row, so it compares directly with width and right; leftover
    // bytes too few for a pixel are dropped by the division.
    const auto inBytes = TextureSize() < rowStart ? 0 : static_cast<std::int64_t>((TextureSize() - rowStart) / PixelSize);
    const std::int64_t end = std::min({right, width, inBytes});
    if (first >= end)
        return pixels;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(end - first) * PixelSize);
    if (!TextureFile().Unchanged().ReadAt(rowStart + static_cast<std::uint64_t>(first) * PixelSize, bytes.data(),
                                          bytes.size()))
        throw ConvertError::StreamRead();
    // Slots count from left, bytes from first: with left -2 and right 3 on a wide enough row,
    // columns 0 to 2 fill slots 2 to 4, and slots 0 and 1 stay empty.
    for (std::int64_t x = first; x < end; ++x)
        pixels[static_cast<std::size_t>(x - left)] =
            ReadUint32LE(std::span(bytes).subspan(static_cast<std::size_t>(x - first) * PixelSize).first<PixelSize>());
    return pixels;
}
