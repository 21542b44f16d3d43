#include "texture_png.h"

#include "convert_error.h"
#include "output_file.h"
#include "texture_layout.h"

#include "png_picture.h"

namespace {

TConvertError NoWholeRow(const std::string& name, std::size_t size, std::size_t width)
{
    return TConvertError("The texture " + name + " (" + std::to_string(size) + " bytes) holds no whole row of " +
                         std::to_string(width) + " pixels");
}

TConvertError PictureNotMade(const std::string& path, const char* reason)
{
    return TConvertError("Cannot make the picture " + path + ": " + reason);
}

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
        throw PictureNotMade(path, error.what());
    }
    TMemoryStream picture;
    picture.Assign(encoded);
    return picture;
}

} // namespace

std::size_t DefaultPictureWidth(const TMemoryStreamTex& texture)
{
    return WholeRows(texture, TextureLayout::NormalRowPitch) <= TextureLayout::NormalRows ? TextureLayout::NormalWidth
                                                                                           : TextureLayout::KanjiWidth;
}

TMemoryStream TextureAsPng(const TMemoryStreamTex& texture, const std::string& shownName, std::size_t width,
                           TPixelOrder order, const std::string& path)
{
    const std::size_t pitch = width * TextureLayout::PixelSize;
    const std::size_t rows = WholeRows(texture, pitch);
    if (rows == 0)
        throw NoWholeRow(shownName, texture.Size(), width);

    return Encode(texture.Bytes(TextureLayout::HeaderSize, rows * pitch), width, rows, order == TPixelOrder::Bgra,
                  path);
}

TMemoryStream EncodePicture(std::span<const std::uint8_t> rgba, std::size_t width, std::size_t height,
                            const std::string& path)
{
    return Encode(rgba, width, height, false, path);
}

std::vector<std::string> SaveTextureAsPng(const TMemoryStreamTex& texture, const std::string& shownName,
                                          std::size_t width, TPixelOrder order, const std::string& path)
{
    const TMemoryStream picture = TextureAsPng(texture, shownName, width, order, path);
    return WriteOutputs({path}, [&](TOutputFolders& folders) {
        TOutputFile file(folders, path, path);
        file.Write(picture);
        file.Commit();
    });
}
