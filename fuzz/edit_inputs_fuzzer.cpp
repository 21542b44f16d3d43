// The editor's two doors for outside input, in memory: a glyph table as CSV taken into a font,
// and a PNG picture taken into a texture. The first byte chooses which. A table that is taken
// changes nothing but the entries' first 36 bytes, and the table of the result, written as the
// inspector writes it, reads back to the very same font; a refusal names a line of the table.
// A picture that is taken changes only the texture's pixel rows, and with --keep-alpha no alpha
// byte. PNG inputs have their chunks' CRCs mended now and then, so that mutations reach the
// decoder. An exception other than the refusals, a broken invariant or a sanitizer report ends
// the run with a crash.

#include "convert_error.h"
#include "font_layout.h"
#include "fuzzed_inputs.h"
#include "glyph_geometry.h"
#include "glyph_table_reading.h"
#include "png_reading.h"
#include "texture_import.h"
#include "texture_layout.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t FontSize = FontLayout::GlyphTableEnd + 7;
// Pictures of at most this many pixels are given a texture of their size.
constexpr std::size_t PixelBound = 1 << 16;
constexpr std::size_t SmallSide = 16;
constexpr std::size_t PngSignatureSize = 8;
constexpr std::size_t ChunkFrame = 12;

const TTextureGeometry Geometries[] = {{256, 256}, {2048, 2048}, {2048, 5}, {16, 16}};

TMemoryStreamFnt MakeFont()
{
    TMemoryStreamFnt font;
    TByteBuffer bytes(FontSize);
    for (std::size_t index = 0; index < FontSize; ++index)
        bytes.Data()[index] = static_cast<std::uint8_t>(index * 31 + 7);
    font.Assign(std::move(bytes));
    for (std::size_t entry = 0; entry < FontLayout::GlyphCount; ++entry)
        for (std::size_t coordinate = 0; coordinate < FontLayout::CoordinatesPerGlyph; ++coordinate)
            WriteUint32LE(font.Bytes(FontLayout::CoordinateOffset(entry, coordinate), 4).first<4>(),
                          std::bit_cast<std::uint32_t>(static_cast<float>((entry + coordinate) % 17) / 16));
    return font;
}

std::string Shortest(float value)
{
    if (std::isnan(value))
        return "nan";
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// The table as the inspector prints it: every entry, its first bytes in hex and its cell.
std::string TableOf(const TMemoryStreamFnt& font, TTextureGeometry geometry)
{
    std::string csv = "entry,c0,c1,c2,c3,c4,c5,c6,c7,bytes_0_3,left,top,right,bottom\n";
    for (std::size_t entry = 0; entry < FontLayout::GlyphCount; ++entry) {
        const TGlyphCoordinates coordinates = GlyphCoordinates(font, entry);
        csv += std::to_string(entry);
        for (const float coordinate : coordinates)
            csv += "," + Shortest(coordinate);
        csv += ",";
        for (const std::uint8_t byte : font.Bytes(FontLayout::GlyphEntryOffset(entry), 4)) {
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02x", byte);
            csv += digits;
        }
        const auto cell = GlyphCell(coordinates, geometry);
        csv += cell ? "," + std::to_string(cell->Left) + "," + std::to_string(cell->Top) + "," +
                          std::to_string(cell->Right) + "," + std::to_string(cell->Bottom) + "\n"
                    : ",,,,\n";
    }
    return csv;
}

bool SameBytes(const TMemoryStream& first, const TMemoryStream& second)
{
    return std::ranges::equal(first.AllBytes(), second.AllBytes());
}

void CheckTable(std::string_view csv, TTextureGeometry geometry)
{
    static const TMemoryStreamFnt font = MakeFont();
    std::size_t lines = 1 + static_cast<std::size_t>(std::count(csv.begin(), csv.end(), '\n'));
    TMemoryStreamFnt edited;
    try {
        edited = WithGlyphTable(font, csv, geometry);
    } catch (const TGlyphTableError& error) {
        Check(error.Line() >= 1 && error.Line() <= lines, "a refusal names a line of the table");
        Check(std::string_view(error.what()).starts_with("line " + std::to_string(error.Line()) + ": "),
              "a refusal's message begins with its line");
        return;
    }
    Check(edited.Size() == font.Size(), "a table keeps the font's size");
    for (std::size_t offset = 0; offset < font.Size(); ++offset) {
        const bool inEntry = offset >= FontLayout::GlyphTableOffset && offset < FontLayout::GlyphTableEnd &&
                             (offset - FontLayout::GlyphTableOffset) % FontLayout::GlyphEntrySize <
                                 FontLayout::CoordinatesOffsetInEntry +
                                     FontLayout::CoordinatesPerGlyph * FontLayout::CoordinateSize;
        Check(inEntry || edited.AllBytes()[offset] == font.AllBytes()[offset],
              "a table changes only the entries' first 36 bytes");
    }
    Check(SameBytes(WithGlyphTable(edited, TableOf(edited, geometry), geometry), edited),
          "the table of an edited font reads back to the same font");
}

// Every chunk's CRC made right, as far as the chunks go.
void MendCrcs(TBytes& file)
{
    for (std::size_t offset = PngSignatureSize; offset <= file.size() && file.size() - offset >= ChunkFrame;) {
        const std::uint32_t length = std::uint32_t{file[offset]} << 24 | std::uint32_t{file[offset + 1]} << 16 |
                                     std::uint32_t{file[offset + 2]} << 8 | file[offset + 3];
        if (length > file.size() - offset - ChunkFrame)
            return;
        const std::uint32_t crc = Platform::PngChunkCrc(std::span(file).subspan(offset + 4, 4 + length));
        for (std::size_t byte = 0; byte < 4; ++byte)
            file[offset + 8 + length + byte] = static_cast<std::uint8_t>(crc >> (24 - 8 * byte));
        offset += ChunkFrame + length;
    }
}

void CheckPicture(TBytes file, bool mendCrcs, std::size_t tail, bool bgra, bool keepAlpha)
{
    if (mendCrcs)
        MendCrcs(file);
    std::size_t width = SmallSide;
    std::size_t rows = SmallSide;
    try {
        const Platform::TPngHeader header = Platform::ReadPngHeader(file);
        if (header.Width * header.Height <= PixelBound) {
            width = header.Width;
            rows = header.Height;
        }
    } catch (const Platform::TPngReadError&) {
    }
    TMemoryStreamTex texture;
    TByteBuffer bytes(TextureLayout::HeaderSize + width * rows * TextureLayout::PixelSize + tail);
    std::fill(bytes.Data(), bytes.Data() + bytes.Size(), std::uint8_t{0xA5});
    texture.Assign(std::move(bytes));
    const std::string name = "texture.tex";
    const TPictureTarget target{texture, name, width, bgra ? TPixelOrder::Bgra : TPixelOrder::Rgba, keepAlpha};
    TMemoryStreamTex edited;
    try {
        edited = WithPicture(file, target, "picture.png").Texture;
    } catch (const TConvertError&) {
        return;
    }
    Check(edited.Size() == texture.Size(), "a picture keeps the texture's size");
    const auto before = texture.AllBytes();
    const auto after = edited.AllBytes();
    Check(std::equal(before.begin(), before.begin() + TextureLayout::HeaderSize, after.begin()),
          "a picture keeps the texture's header");
    Check(std::equal(before.end() - static_cast<std::ptrdiff_t>(tail), before.end(),
                     after.end() - static_cast<std::ptrdiff_t>(tail)),
          "a picture keeps the bytes after the texture's last row");
    constexpr std::size_t AlphaByte = 3;
    if (keepAlpha)
        for (std::size_t pixel = TextureLayout::HeaderSize + AlphaByte; pixel < after.size() - tail;
             pixel += TextureLayout::PixelSize)
            Check(after[pixel] == before[pixel], "--keep-alpha keeps every alpha byte");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t choice = bytes[0];
    const std::span<const std::uint8_t> rest(bytes + 1, size - 1);
    if (choice & 1) {
        CheckPicture(TBytes(rest.begin(), rest.end()), choice & 2, choice >> 4, choice & 4, choice & 8);
    } else {
        const std::string_view csv(reinterpret_cast<const char*>(rest.data()), rest.size());
        CheckTable(csv, Geometries[(choice >> 1) % std::size(Geometries)]);
    }
    return 0;
}
