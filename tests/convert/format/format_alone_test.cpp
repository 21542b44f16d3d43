// The file layouts' code on its own, without GoogleTest or anything else but the standard
// library: build_format_alone.cmake compiles it with the format's sources and runs it. Offsets
// are written as numbers here, to check the layouts' names against them.

#include "byte_image.h"
#include "font_merge.h"
#include "glyph_geometry.h"
#include "texture_merge.h"
#include "texture_name_field.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Checks go on after a failed one, so a run can name several failures; main turns the count into
// the exit code.
int Failures = 0;

void Check(bool passed, const char* what)
{
    if (!passed) {
        std::fprintf(stderr, "failed: %s\n", what);
        ++Failures;
    }
}

// An image of size bytes where byte i is first + 7i, cut to 8 bits: with first 1, byte 40 is 281 -
// 256 = 25. Images with different first bytes below 256 differ at every offset, which shows which
// of them a byte came from.
template <typename TImage>
TImage ImageOf(std::size_t size, std::uint8_t first)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(first + i * 7);
    TImage image;
    image.Assign(bytes);
    return image;
}

std::uint32_t Uint32At(const TMemoryStream& image, std::size_t offset)
{
    return ReadUint32LE(image.Bytes(offset, 4).first<4>());
}

void SetUint32At(TMemoryStream& image, std::size_t offset, std::uint32_t value)
{
    WriteUint32LE(image.Bytes(offset, 4).first<4>(), value);
}

// Both ranges have the same length, which the three-iterator std::equal relies on: it does not
// look for the end of the second.
bool SameBytes(const TMemoryStream& first, std::size_t firstOffset, const TMemoryStream& second,
               std::size_t secondOffset, std::size_t length)
{
    const auto a = first.Bytes(firstOffset, length);
    const auto b = second.Bytes(secondOffset, length);
    return std::equal(a.begin(), a.end(), b.begin());
}

void CheckFontMerge()
{
    // 14632 bytes is the least that holds all 256 entries: 296 + 256 x 56.
    auto normal = ImageOf<TMemoryStreamFnt>(14632, 1);
    const auto kanji = ImageOf<TMemoryStreamFnt>(14632, 2);
    // Copied before the coordinates are set below, so it can stand for the old bytes only where
    // those were not written.
    const TMemoryStreamFnt before = normal;
    SetUint32At(normal, 300, 0x3F800000);   // glyph 0, first coordinate: 1.0
    // 296 + 253 x 56 is the entry, 4 more its first coordinate, and 28 more its eighth: 14496.
    SetUint32At(normal, 14496, 0xC0200000); // glyph 253, last coordinate: -2.5
    SetUint32At(normal, 304, 0x7FC00000);   // a quiet NaN keeps its bits

    GenerateFnt(normal, kanji, "merged");

    Check(Uint32At(normal, 300) == 0x3E000000, "1.0 becomes 0.125");
    Check(Uint32At(normal, 14496) == 0xBEA00000, "-2.5 becomes -0.3125");
    Check(Uint32At(normal, 304) == 0x7FC00000, "a NaN keeps its bits");
    // 112 bytes are two entries of 56.
    Check(SameBytes(normal, 14520, kanji, 14520, 112), "glyphs 254 and 255 come from the kanji font");
    Check(SameBytes(normal, 0, before, 0, 12) && SameBytes(normal, 268, before, 268, 32) &&
              SameBytes(normal, 296, before, 296, 4),
          "the bytes around the field and the first coordinate stay");
    Check(TextureNameBytes(normal) == "merged", "the field names the new texture");
    // The name field is 256 bytes from offset 12, so it ends at 268; "merged" takes the first 6.
    const auto field = normal.Bytes(12, 256);
    Check(std::all_of(field.begin() + 6, field.end(), [](std::uint8_t byte) { return byte == 0; }),
          "the rest of the field is zeros");
}

void CheckTextureNameField()
{
    auto font = ImageOf<TMemoryStreamFnt>(268, 0x41);
    // The length is given because the text has a zero byte inside, where a view made from the
    // literal alone would end. The 11 bytes are 4 of the name, a space, 0x01, the zero and 4 of
    // the tail.
    WriteTextureName(font, std::string_view("name \x01\0tail", 11));
    Check(TextureNameBytes(font) == "name", "filler and what follows the zero byte are not the name");
    Check(TextureNameBytesOfField(std::string_view("a b\t\0c", 6)) == "a b", "a space inside the name stays");

    bool refused = false;
    try {
        // 256 bytes would fill the field and leave no room for the zero byte that ends the name.
        WriteTextureName(font, std::string(256, 'n'));
    } catch (const std::length_error&) {
        refused = true;
    }
    Check(refused, "a name longer than 255 bytes is refused");

    // The field ends at 12 + 256 = 268, so one byte of it is missing here.
    auto shortFont = ImageOf<TMemoryStreamFnt>(267, 0x41);
    refused = false;
    try {
        TextureNameBytes(shortFont);
    } catch (const std::out_of_range&) {
        refused = true;
    }
    Check(refused, "a font one byte short of the field is never read past its end");
}

void CheckTextureMerge()
{
    const auto normal = ImageOf<TMemoryStreamTex>(262152, 3);
    // The least size that takes every pasted row: 8 of header, 255 rows of 8192 bytes, and the
    // 1024 bytes pasted into row 255.
    auto kanji = ImageOf<TMemoryStreamTex>(2089992, 5);
    const TMemoryStreamTex before = kanji;

    GenerateTex(normal, kanji);

    Check(SameBytes(kanji, 0, before, 0, 8), "the kanji header stays");
    Check(SameBytes(kanji, 8, normal, 8, 1024), "row 0 is pasted");
    Check(SameBytes(kanji, 8 + 255 * 8192, normal, 8 + 255 * 1024, 1024), "row 255 is pasted");
    Check(SameBytes(kanji, 8 + 1024, before, 8 + 1024, 8192 - 1024), "the rest of row 0 stays");

    // A row of the kanji texture spans two blocks of 4096, and its pasted part lies within the
    // first: 8 + 1024 is below 4096. So the blocks start 8192 apart, the last at 255 x 8192 =
    // 2088960, with 2089992 - 2088960 = 1032 bytes left for it.
    const std::vector<TByteRange> blocks = PastedBlocks(2089992, 4096);
    Check(blocks.size() == 256 && blocks.front() == TByteRange{0, 4096} && blocks.back() == TByteRange{2088960, 1032},
          "one block for each pasted row, the last cut at the texture's end");

    // Only the last pasted row fails to fit, so the size has to be checked before the first row is
    // written for the texture to stay unchanged.
    auto shortKanji = ImageOf<TMemoryStreamTex>(2089991, 5);
    bool refused = false;
    try {
        GenerateTex(normal, shortKanji);
    } catch (const std::out_of_range&) {
        refused = true;
    }
    Check(refused && SameBytes(shortKanji, 0, before, 0, 2089991), "a kanji texture one byte short is left as it was");
}

void CheckGeometry()
{
    Check(GeometryOfTexture(262152) == TTextureGeometry{256, 256}, "a normal-size texture is 256 x 256");
    // The 5 bytes past row 300 make no whole row and are dropped.
    Check(GeometryOfTexture(8 + 2048 * 4 * 300 + 5) == TTextureGeometry{2048, 300}, "a short one counts whole rows");
}

} // namespace

int main()
{
    CheckFontMerge();
    CheckTextureNameField();
    CheckTextureMerge();
    CheckGeometry();
    if (Failures == 0)
        std::puts("all passed");
    // The count itself would be a poor exit code: POSIX systems pass on its low 8 bits, so 256
    // failures would look like success.
    return Failures == 0 ? 0 : 1;
}
