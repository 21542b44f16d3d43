/*
 * Pictures a texture's pixel rows as a PNG, reading and encoding them in pieces through one reused
 * buffer. Saving opens the texture, settles the width and makes its checks before it opens the
 * output, then passes a reader to the writing function, which walks the rows from the header's
 * end.
 */
#include "texture_picture.h"

#include "convert_error.h"
#include "output_target.h"
#include "png_output.h"
#include "texture_file.h"
#include "texture_layout.h"

#include <algorithm>

namespace {

// Bytes read and encoded at a time: memory stays flat whatever the texture's size.
constexpr std::size_t PieceSize = 1 << 20;

std::uint64_t WholeRows(std::uint64_t textureSize, std::size_t pitch)
{
    // Without the size test the unsigned subtraction would wrap to a huge row count. Bytes after
    // the last whole row are dropped by the division, and pitch must not be zero.
    return textureSize < TextureLayout::HeaderSize ? 0 : (textureSize - TextureLayout::HeaderSize) / pitch;
}

} // namespace

std::size_t DefaultPictureWidth(std::uint64_t textureSize)
{
    return WholeRows(textureSize, TextureLayout::NormalRowPitch) <= TextureLayout::NormalRows
               ? TextureLayout::NormalWidth
               : TextureLayout::KanjiWidth;
}

void WriteTexturePicture(std::uint64_t textureSize, const TTextureReader& read, const std::string& shownName,
                         std::size_t width, TPixelOrder order, TOutputFile& output, const std::string& path)
{
    const std::size_t pitch = width * TextureLayout::PixelSize;
    const std::uint64_t rows = WholeRows(textureSize, pitch);
    if (rows == 0)
        throw ConvertError::TextureHoldsNoWholeRow(shownName, static_cast<std::size_t>(textureSize), width);

    TPngOutput picture(output, width, static_cast<std::size_t>(rows), order == TPixelOrder::Bgra, path);
    // A pitch of 16384 bytes gives 64 rows a piece; one above 1048576 would give 0, and the loop
    // would never advance, so at least one row is taken.
    const std::size_t rowsPerPiece = std::max<std::size_t>(1, PieceSize / pitch);
    std::vector<std::uint8_t> piece(std::min<std::uint64_t>(rows, rowsPerPiece) * pitch);
    for (std::uint64_t row = 0; row < rows; row += rowsPerPiece) {
        // The last piece may be shorter: 150 rows at 64 a piece go as 64, 64 and 22.
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(rowsPerPiece, rows - row));
        const std::span<std::uint8_t> bytes(piece.data(), count * pitch);
        read(TextureLayout::HeaderSize + row * pitch, bytes);
        picture.WriteRows(bytes);
    }
    picture.Finish();
}

std::vector<std::string> SaveTexturePicture(const std::string& texturePath, const std::string& shownName,
                                            std::optional<std::size_t> width, TPixelOrder order,
                                            const std::string& path)
{
    TTextureFile texture(texturePath, shownName);
    const std::string inputs[] = {texturePath};
    CheckOutputTarget(path, path, inputs);
    const std::size_t pictureWidth = width.value_or(DefaultPictureWidth(texture.Size()));
    const std::uint64_t rows = WholeRows(texture.Size(), pictureWidth * TextureLayout::PixelSize);
    if (rows == 0)
        throw ConvertError::TextureHoldsNoWholeRow(shownName, static_cast<std::size_t>(texture.Size()), pictureWidth);
    // The encoder's constructor checks this too, but only once the output file has been opened.
    CheckPictureSize(path, pictureWidth, static_cast<std::size_t>(rows));
    const TTextureReader read = [&](std::uint64_t offset, std::span<std::uint8_t> bytes) {
        if (!texture.Unchanged().ReadAt(offset, bytes.data(), bytes.size()))
            throw ConvertError::StreamRead();
    };
    return WriteOutputs({path}, [&](TOutputFolders& folders) {
        TOutputFile file(folders, path, path);
        WriteTexturePicture(texture.Size(), read, shownName, pictureWidth, order, file, path);
        // Reached only when the picture is written and finished, as an exception on the way skips
        // it.
        file.Commit();
    });
}
