#include "texture_import.h"

#include "byte_image_file.h"
#include "edit_errors.h"
#include "glyph_geometry.h"
#include "platform.h"
#include "png_reading.h"
#include "texture_layout.h"

#include <algorithm>
#include <array>

namespace {

constexpr unsigned SixteenBits = 16;
constexpr std::size_t RedByte = 0;
constexpr std::size_t BlueByte = 2;
constexpr std::size_t AlphaByte = 3;
constexpr std::uint8_t Opaque = 0xFF;
constexpr std::uint8_t Transparent = 0;
// The PNG colour types that carry an alpha channel (grey and alpha, RGBA); the others have
// transparency only through a tRNS chunk.
constexpr unsigned GreyAndAlpha = 4;
constexpr unsigned ColourAndAlpha = 6;

std::size_t Rows(const TPictureTarget& target)
{
    const std::size_t rows = WholeRows(target.Texture.Size(), target.Width);
    if (rows == 0)
        throw ConvertError::TextureHoldsNoWholeRow(target.TextureName, target.Texture.Size(), target.Width);
    return rows;
}

Platform::TPngHeader CheckedHeader(std::span<const std::uint8_t> lead, const TPictureTarget& target,
                                   const std::string& picture)
{
    Platform::TPngHeader header;
    try {
        header = Platform::ReadPngHeader(lead);
    } catch (const Platform::TPngReadError& error) {
        throw EditError::PictureNotReadable(picture, error.what());
    }
    if (header.BitDepth == SixteenBits)
        throw EditError::PictureWithSixteenBits(picture);
    const std::size_t rows = Rows(target);
    if (header.Width != target.Width || header.Height != rows)
        throw EditError::PictureOfAnotherSize(picture, header.Width, header.Height, target.TextureName, target.Width,
                                              rows);
    return header;
}

bool IsPartial(std::uint8_t alpha)
{
    return alpha != Transparent && alpha != Opaque;
}

// How the picture's alpha bytes compare with the texture's, over the pixels it replaces.
struct TAlphaCounts {
    bool PictureHasTransparency = false;
    std::size_t TextureNotOpaque = 0;
    std::size_t TexturePartial = 0;
    // Of TexturePartial: those that the picture makes fully transparent or opaque.
    std::size_t PartialMadeWhole = 0;
};

TAlphaCounts CountAlpha(std::span<const std::uint8_t> texturePixels, std::span<const std::uint8_t> picturePixels,
                        unsigned colourType)
{
    TAlphaCounts counts;
    counts.PictureHasTransparency = colourType == GreyAndAlpha || colourType == ColourAndAlpha;
    for (std::size_t pixel = AlphaByte; pixel < picturePixels.size(); pixel += TextureLayout::PixelSize) {
        const std::uint8_t before = texturePixels[pixel];
        const std::uint8_t after = picturePixels[pixel];
        counts.PictureHasTransparency = counts.PictureHasTransparency || after != Opaque;
        counts.TextureNotOpaque += before != Opaque;
        if (IsPartial(before)) {
            ++counts.TexturePartial;
            counts.PartialMadeWhole += !IsPartial(after);
        }
    }
    return counts;
}

void KeepTextureAlpha(std::span<std::uint8_t> picturePixels, std::span<const std::uint8_t> texturePixels)
{
    for (std::size_t pixel = AlphaByte; pixel < picturePixels.size(); pixel += TextureLayout::PixelSize)
        picturePixels[pixel] = texturePixels[pixel];
}

// A palette save keeps only a few levels of alpha, or none between 0 and 255: the glyphs lose
// their smooth edges. More than half of the partly transparent pixels made whole is taken for that.
bool CutsPartialAlpha(const TAlphaCounts& counts)
{
    return counts.TexturePartial > 0 && counts.PartialMadeWhole * 2 > counts.TexturePartial;
}

} // namespace

void CheckPictureLead(std::span<const std::uint8_t> lead, const TPictureTarget& target, const std::string& picture)
{
    CheckedHeader(lead, target, picture);
}

TImportedPicture WithPicture(std::span<const std::uint8_t> file, const TPictureTarget& target,
                             const std::string& picture)
{
    const Platform::TPngHeader header = CheckedHeader(file, target, picture);
    std::vector<std::uint8_t> pixels;
    try {
        Platform::CheckPngChunks(file);
        pixels = Platform::DecodePngPixels(file, header);
    } catch (const Platform::TPngReadError& error) {
        throw EditError::PictureNotReadable(picture, error.what());
    }
    if (target.Order == TPixelOrder::Bgra)
        for (std::size_t pixel = 0; pixel < pixels.size(); pixel += TextureLayout::PixelSize)
            std::swap(pixels[pixel + RedByte], pixels[pixel + BlueByte]);
    TImportedPicture imported{target.Texture, {}};
    const std::span<std::uint8_t> replaced = imported.Texture.Bytes(TextureLayout::HeaderSize, pixels.size());
    if (target.KeepAlpha) {
        KeepTextureAlpha(pixels, replaced);
    } else {
        const TAlphaCounts counts = CountAlpha(replaced, pixels, header.ColourType);
        if (!counts.PictureHasTransparency && counts.TextureNotOpaque > 0)
            throw EditError::PictureWithoutTransparency(picture, target.TextureName, counts.TextureNotOpaque,
                                                        pixels.size() / TextureLayout::PixelSize);
        if (CutsPartialAlpha(counts))
            imported.Findings.push_back(EditFinding::PartialAlphaCut(picture, target.TextureName,
                                                                     counts.PartialMadeWhole, counts.TexturePartial));
    }
    std::copy(pixels.begin(), pixels.end(), replaced.begin());
    return imported;
}

TImportedPicture WithPictureFile(const std::string& path, const TPictureTarget& target)
{
    {
        Platform::TInputFile file(path);
        if (path.empty() || !file.IsOpen())
            throw ConvertError::FileOpen(path);
        const auto size = file.Size();
        if (!size)
            throw ConvertError::StreamRead();
        std::array<std::uint8_t, Platform::PngLeadSize> lead{};
        const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(*size, lead.size()));
        if (!file.ReadAt(0, lead.data(), length))
            throw ConvertError::StreamRead();
        CheckPictureLead(std::span(lead).first(length), target, path);
    }
    TMemoryStream file;
    LoadFromFile(file, path, path);
    return WithPicture(file.AllBytes(), target, path);
}
