/*
 * Replaces a texture's whole rows by the pixels of a PNG and streams the result to a sink. Both
 * entry points wrap their PNG as a TPngFile and meet in Import, which checks the header against
 * the target, then the chunks, and leaves the decoding to ImportRows. That sends header, rows and
 * tail in order and counts alpha and pixel changes on the way. Some refusals come only after bytes
 * have gone out, so what the sink collected counts only once the import has returned.
 */
#include "texture_import.h"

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
// The texture is read and handed on in pieces of about this many bytes: whole rows, at least one.
constexpr std::size_t PieceSize = 256 * 1024;

// The height that a picture for this target must have. A texture too short for one row of the
// target's width is refused here, before any decoding.
std::size_t Rows(const TPictureTarget& target)
{
    const auto size = static_cast<std::size_t>(target.Texture.Size());
    const std::size_t rows = WholeRows(size, target.Width);
    if (rows == 0)
        throw ConvertError::TextureHoldsNoWholeRow(target.TextureName, size, target.Width);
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
    // Comes before the size check, so a picture wrong in both is refused for its depth.
    if (header.BitDepth == SixteenBits)
        throw EditError::PictureWithSixteenBits(picture);
    const std::size_t rows = Rows(target);
    // The match must be exact: ImportRows takes its row count from the header but its row size
    // from the target, and reads the texture at offsets made of both.
    if (header.Width != target.Width || header.Height != rows)
        throw EditError::PictureOfAnotherSize(picture, header.Width, header.Height, target.TextureName, target.Width,
                                              rows);
    return header;
}

// True for 1 to 254; fully transparent and fully opaque pixels do not count.
bool IsPartial(std::uint8_t alpha)
{
    return alpha != Transparent && alpha != Opaque;
}

// How the picture's alpha bytes compare with the texture's, over the pixels it replaces.
struct TAlphaCounts {
    // ImportRows starts this as true for a colour type with an alpha channel, even if every pixel
    // turns out opaque. For the other types one pixel below 255 sets it.
    bool PictureHasTransparency = false;
    std::size_t TextureNotOpaque = 0;
    std::size_t TexturePartial = 0;
    // Of TexturePartial: those that the picture makes fully transparent or opaque.
    std::size_t PartialMadeWhole = 0;

    void Add(std::span<const std::uint8_t> texturePixels, std::span<const std::uint8_t> picturePixels)
    {
        // Starts at the first pixel's alpha byte and steps a pixel at a time. texturePixels must
        // be at least as long as picturePixels, which alone bounds the loop.
        for (std::size_t pixel = AlphaByte; pixel < picturePixels.size(); pixel += TextureLayout::PixelSize) {
            const std::uint8_t before = texturePixels[pixel];
            const std::uint8_t after = picturePixels[pixel];
            PictureHasTransparency = PictureHasTransparency || after != Opaque;
            TextureNotOpaque += before != Opaque;
            if (IsPartial(before)) {
                ++TexturePartial;
                PartialMadeWhole += !IsPartial(after);
            }
        }
    }
};

void KeepTextureAlpha(std::span<std::uint8_t> picturePixels, std::span<const std::uint8_t> texturePixels)
{
    for (std::size_t pixel = AlphaByte; pixel < picturePixels.size(); pixel += TextureLayout::PixelSize)
        picturePixels[pixel] = texturePixels[pixel];
}

// A palette save keeps only a few levels of alpha, or none between 0 and 255: the glyphs lose
// their smooth edges. More than half of the partly transparent pixels made whole is taken for that.
bool CutsPartialAlpha(const TAlphaCounts& counts)
{
    // Exactly half is still accepted: of 10 partly transparent pixels, 5 made whole give 10 > 10,
    // no finding, while 6 give 12 > 10.
    return counts.TexturePartial > 0 && counts.PartialMadeWhole * 2 > counts.TexturePartial;
}

// The texture's bytes from offset to end, handed on unchanged a piece at a time.
void PassOn(const TTextureBytes& texture, std::uint64_t offset, std::uint64_t end, const TTextureSink& sink)
{
    // The buffer is no larger than the range, and an empty range sends nothing. offset must not
    // exceed end, or the unsigned difference would wrap. A range of 600 KiB goes out as 256, 256
    // and 88 KiB.
    std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::min<std::uint64_t>(end - offset, PieceSize)));
    while (offset < end) {
        const auto bytes =
            std::span(piece).first(static_cast<std::size_t>(std::min<std::uint64_t>(end - offset, piece.size())));
        texture.Read(offset, bytes);
        // The next read overwrites the same buffer, so a sink has to use or copy the bytes before
        // it returns.
        sink(bytes);
        offset += bytes.size();
    }
}

// The picture's rows in place of the texture's, a piece of whole rows at a time.
TPictureImport ImportRows(Platform::TPngRowReader& reader, const Platform::TPngHeader& header,
                          const TPictureTarget& target, TTextureGeometry geometry, const TTextureSink& sink,
                          const std::string& picture)
{
    TPictureImport imported{TPixelChanges(target.Texture.Size(), geometry), {}};
    TAlphaCounts counts;
    counts.PictureHasTransparency = header.ColourType == GreyAndAlpha || header.ColourType == ColourAndAlpha;
    const std::size_t rowSize = target.Width * TextureLayout::PixelSize;
    // With 4 bytes a pixel, a row of 2048 pixels is 8192 bytes and a piece holds 32 rows. The
    // minimum of 1 keeps the row loop advancing when a single row is longer than PieceSize.
    const std::size_t rowsAPiece = std::max<std::size_t>(1, PieceSize / rowSize);
    std::vector<std::uint8_t> before(rowsAPiece * rowSize);
    std::vector<std::uint8_t> after(rowsAPiece * rowSize);
    PassOn(target.Texture, 0, TextureLayout::HeaderSize, sink);
    for (std::size_t row = 0; row < header.Height; row += rowsAPiece) {
        // The last piece may be shorter: 100 rows at 32 a piece go as 32, 32, 32 and 4.
        const std::size_t rows = std::min(rowsAPiece, header.Height - row);
        const auto old = std::span(before).first(rows * rowSize);
        const auto now = std::span(after).first(rows * rowSize);
        // Read before the new rows are sent on, as both the alpha handling and the change count
        // need the old pixels. The 64-bit product keeps the offset from wrapping where size_t is
        // narrower.
        target.Texture.Read(TextureLayout::HeaderSize + std::uint64_t{row} * rowSize, old);
        for (std::size_t taken = 0; taken < rows; ++taken) {
            const auto pixels = reader.NextRow();
            std::copy(pixels.begin(), pixels.end(), now.begin() + static_cast<std::ptrdiff_t>(taken * rowSize));
        }
        // Brings the decoded pixels into the texture's byte order first, since everything below
        // compares or stores them byte by byte.
        if (target.Order == TPixelOrder::Bgra)
            for (std::size_t pixel = 0; pixel < now.size(); pixel += TextureLayout::PixelSize)
                std::swap(now[pixel + RedByte], now[pixel + BlueByte]);
        // The old alpha goes in before Changes sees the pixels, so changes are counted on the very
        // bytes that the sink receives.
        if (target.KeepAlpha)
            KeepTextureAlpha(now, old);
        else
            counts.Add(old, now);
        imported.Changes.Add(old, now);
        sink(now);
    }
    reader.Finish();
    // What is left after the last whole row is shorter than a row and has no counterpart in the
    // picture.
    PassOn(target.Texture, TextureLayout::HeaderSize + std::uint64_t{header.Height} * rowSize, target.Texture.Size(),
           sink);
    // With the texture's alpha kept, nothing was counted and the picture's alpha reached no pixel,
    // so the two checks below have nothing to judge.
    if (target.KeepAlpha)
        return imported;
    // A picture without transparency is accepted over a fully opaque texture, where no alpha is
    // lost.
    if (!counts.PictureHasTransparency && counts.TextureNotOpaque > 0)
        throw EditError::PictureWithoutTransparency(picture, target.TextureName, counts.TextureNotOpaque,
                                                    header.Width * header.Height);
    if (CutsPartialAlpha(counts))
        imported.Findings.push_back(
            EditFinding::PartialAlphaCut(picture, target.TextureName, counts.PartialMadeWhole, counts.TexturePartial));
    return imported;
}

// The lead is checked before anything else is read, the chunks before anything is decoded.
TPictureImport Import(const Platform::TPngFile& file, const TPictureTarget& target, TTextureGeometry geometry,
                      const TTextureSink& sink, const std::string& picture)
{
    std::array<std::uint8_t, Platform::PngLeadSize> lead{};
    // For a file shorter than the lead, the header check gets just the bytes that exist.
    const auto leadBytes = std::span(lead).first(static_cast<std::size_t>(std::min<std::uint64_t>(file.Size, lead.size())));
    try {
        if (!file.Read(0, leadBytes))
            throw ConvertError::StreamRead();
        const Platform::TPngHeader header = CheckedHeader(leadBytes, target, picture);
        Platform::CheckPngChunks(file);
        Platform::TPngRowReader reader(file, header);
        return ImportRows(reader, header, target, geometry, sink, picture);
    } catch (const Platform::TPngFileReadError&) {
        // A failed read is reported as a read error, apart from a picture whose content is at
        // fault, which is named with the reader's own words.
        throw ConvertError::StreamRead();
    } catch (const Platform::TPngReadError& error) {
        throw EditError::PictureNotReadable(picture, error.what());
    }
}

} // namespace

void TTextureBytes::Read(std::uint64_t offset, std::span<std::uint8_t> bytes) const
{
    if (FFile) {
        // Unchanged is asked again for each piece, so a file altered halfway through a long import
        // is noticed at the next read.
        if (!FFile->Unchanged().ReadAt(offset, bytes.data(), bytes.size()))
            throw ConvertError::StreamRead();
        return;
    }
    const auto image = FImage->Bytes(static_cast<std::size_t>(offset), bytes.size());
    std::copy(image.begin(), image.end(), bytes.begin());
}

TPictureImport ImportPictureFile(const std::string& path, const TPictureTarget& target, TTextureGeometry geometry,
                                 const TTextureSink& sink)
{
    Platform::TInputFile file(path);
    if (path.empty() || !file.IsOpen())
        throw ConvertError::FileOpen(path);
    const auto stamp = file.Stamp();
    if (!stamp)
        throw ConvertError::StreamRead();
    // The reader borrows file, which therefore has to stay open until Import has returned.
    const Platform::TPngFile picture{stamp->Size, [&file](std::uint64_t offset, std::span<std::uint8_t> bytes) {
                                         return file.ReadAt(offset, bytes.data(), bytes.size());
                                     }};
    TPictureImport imported = Import(picture, target, geometry, sink, path);
    // Read twice, for its chunks and for its rows: both must have been the same file.
    if (file.Stamp() != stamp)
        throw ConvertError::StreamRead();
    return imported;
}

TImportedPicture WithPicture(std::span<const std::uint8_t> file, const TPictureTarget& target,
                             const std::string& picture)
{
    std::vector<std::uint8_t> texture;
    // Only bytes in the middle are replaced, so the result is exactly as long as the texture.
    texture.reserve(static_cast<std::size_t>(target.Texture.Size()));
    // Needed by Import to place the changes, which are then dropped: only the texture and the
    // findings are returned.
    const auto geometry = GeometryOfTexture(static_cast<std::size_t>(target.Texture.Size()));
    TPictureImport imported = Import(Platform::PngFileInMemory(file), target, geometry,
                                     [&texture](std::span<const std::uint8_t> bytes) {
                                         texture.insert(texture.end(), bytes.begin(), bytes.end());
                                     },
                                     picture);
    TImportedPicture result{{}, std::move(imported.Findings)};
    result.Texture.Assign(texture);
    return result;
}
