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

} // namespace

void CheckPictureLead(std::span<const std::uint8_t> lead, const TPictureTarget& target, const std::string& picture)
{
    CheckedHeader(lead, target, picture);
}

TMemoryStreamTex WithPicture(std::span<const std::uint8_t> file, const TPictureTarget& target,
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
    TMemoryStreamTex edited = target.Texture;
    std::copy(pixels.begin(), pixels.end(), edited.Bytes(TextureLayout::HeaderSize, pixels.size()).begin());
    return edited;
}

TMemoryStreamTex WithPictureFile(const std::string& path, const TPictureTarget& target)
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
