/*
 * Turns the pixel rows of a texture, or pixels handed over directly, into a PNG held in memory,
 * and can save it. The number of whole rows that follow the header decides both the default width
 * and the picture's height. Both kinds of input go through one encoding step, which turns PNG
 * errors into conversion errors naming the picture.
 */
#include "texture_png.h"

#include "convert_error.h"
#include "output_file.h"
#include "texture_layout.h"

#include "png_picture.h"

namespace {

// The size check keeps the unsigned subtraction from wrapping. A partial last row is dropped: at a
// pitch of 1024, 2500 bytes give 2 rows. pitch must not be 0.
std::size_t WholeRows(const TMemoryStreamTex& texture, std::size_t pitch)
{
    return texture.Size() < TextureLayout::HeaderSize ? 0 : (texture.Size() - TextureLayout::HeaderSize) / pitch;
}

TMemoryStream Encode(std::span<const std::uint8_t> pixels, std::size_t width, std::size_t height, bool bgra,
                     const std::string& path)
{
    std::vector<std::uint8_t> encoded;
    try {
        encoded = Platform::EncodePng(pixels, width, height, bgra);
    } catch (const Platform::TPngError& error) {
        throw ConvertError::PictureNotMade(path, error.what());
    }
    TMemoryStream picture;
    picture.Assign(encoded);
    return picture;
}

} // namespace

std::size_t DefaultPictureWidth(const TMemoryStreamTex& texture)
{
    // A texture without any whole row also gets the normal width.
    return WholeRows(texture, TextureLayout::NormalRowPitch) <= TextureLayout::NormalRows ? TextureLayout::NormalWidth
                                                                                           : TextureLayout::KanjiWidth;
}

TMemoryStream TextureAsPng(const TMemoryStreamTex& texture, const std::string& shownName, std::size_t width,
                           TPixelOrder order, const std::string& path)
{
    const std::size_t pitch = width * TextureLayout::PixelSize;
    const std::size_t rows = WholeRows(texture, pitch);
    if (rows == 0)
        throw ConvertError::TextureHoldsNoWholeRow(shownName, texture.Size(), width);

    return Encode(texture.Bytes(TextureLayout::HeaderSize, rows * pitch), width, rows, order == TPixelOrder::Bgra,
                  path);
}

TMemoryStream EncodePicture(std::span<const std::uint8_t> rgba, std::size_t width, std::size_t height,
                            const std::string& path)
{
    // Not B, G, R, A: the caller's pixels are already in R, G, B, A order.
    return Encode(rgba, width, height, false, path);
}

std::vector<std::string> SaveTextureAsPng(const TMemoryStreamTex& texture, const std::string& shownName,
                                          std::size_t width, TPixelOrder order, const std::string& path)
{
    // Encoding comes first, so its failure leaves path untouched.
    const TMemoryStream picture = TextureAsPng(texture, shownName, width, order, path);
    return WriteOutputs({path}, [&](TOutputFolders& folders) {
        TOutputFile file(folders, path, path);
        file.Write(picture.AllBytes());
        file.Commit();
    });
}
