/*
 * Builds sample font pairs by drawing characters, packing them into a blank texture and writing
 * each cell's corners into the font as fractions of the texture's size. The normal pair is packed
 * in lines of varying widths, the kanji pair in a fixed grid. Both start from a zeroed font and a
 * transparent white texture, so drawing a glyph only has to set alpha. Glyphs that can't fill the
 * layout end in std::length_error instead of an incomplete pair.
 */
#include "glyph_atlas.h"

#include "font_layout.h"
#include "texture_layout.h"
#include "texture_name_field.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <vector>

namespace {

constexpr std::size_t NormalLineHeight = 16;
constexpr std::size_t KanjiCellSide = 48;
constexpr std::size_t GlyphGap = 1;
constexpr std::size_t SampleFontSize = FontLayout::GlyphTableEnd + 1024;
// A glyph for the entries that stand for no character, as fonts draw a missing one.
constexpr std::size_t MissingGlyphWidth = 8;
constexpr std::uint8_t Opaque = 0xFF;

constexpr char32_t AsciiFirst = 0x20;
constexpr char32_t AsciiLast = 0x7E;
constexpr std::size_t HalfWidthKanaFirstByte = 0xA1;
constexpr std::size_t HalfWidthKanaLastByte = 0xDF;
constexpr char32_t HalfWidthKanaFirst = 0xFF61;

constexpr char32_t HiraganaFirst = 0x3041;
constexpr char32_t HiraganaLast = 0x3096;
constexpr char32_t KatakanaFirst = 0x30A1;
constexpr char32_t KatakanaLast = 0x30FA;
constexpr char32_t KanjiFirst = 0x4E00;
constexpr char32_t KanjiLast = 0x9FFF;

// The character that entry k stands for as a Shift_JIS single byte; none for the control codes
// and the bytes that lead a two-byte character.
std::optional<char32_t> NormalCharacter(std::size_t entry)
{
    if (entry >= AsciiFirst && entry <= AsciiLast)
        return static_cast<char32_t>(entry);
    // The kana bytes and their code points run in the same order, so an offset is enough: 0xB1 is
    // 0x10 past the first and becomes 0xFF71.
    if (entry >= HalfWidthKanaFirstByte && entry <= HalfWidthKanaLastByte)
        return HalfWidthKanaFirst + static_cast<char32_t>(entry - HalfWidthKanaFirstByte);
    return std::nullopt;
}

// A hollow box, as fonts draw a character they lack.
TGlyphBitmap MissingGlyph(std::size_t lineHeight)
{
    // Starts empty and sets only the outline. For a line height of 16, top is 4 and bottom 14, so
    // the box covers rows 4 to 13 and columns 1 to 6, with a blank column on either side.
    TGlyphBitmap glyph{MissingGlyphWidth, lineHeight, std::vector<std::uint8_t>(MissingGlyphWidth * lineHeight, 0)};
    const std::size_t top = lineHeight / 4;
    const std::size_t bottom = lineHeight - lineHeight / 8;
    for (std::size_t y = top; y < bottom; ++y)
        for (std::size_t x = 1; x + 1 < MissingGlyphWidth; ++x)
            if (y == top || y + 1 == bottom || x == 1 || x + 2 == MissingGlyphWidth)
                glyph.Coverage[y * MissingGlyphWidth + x] = Opaque;
    return glyph;
}

TMemoryStreamTex BlankTexture(TTextureGeometry geometry)
{
    const std::size_t pixels = geometry.Width * geometry.Height;
    std::vector<std::uint8_t> bytes(TextureLayout::HeaderSize + pixels * TextureLayout::PixelSize);
    // Fills the three colour bytes of each pixel and leaves the fourth, alpha, at 0. The header
    // stays zero too.
    for (std::size_t offset = TextureLayout::HeaderSize; offset < bytes.size(); offset += TextureLayout::PixelSize)
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), TextureLayout::PixelSize - 1, Opaque);
    TMemoryStreamTex texture;
    texture.Assign(bytes);
    return texture;
}

// The glyph's coverage into the alpha of the texture's pixels from (left, top) on.
void PutGlyph(TMemoryStreamTex& texture, TTextureGeometry geometry, const TGlyphBitmap& glyph, std::size_t left,
              std::size_t top)
{
    constexpr std::size_t Alpha = 3;
    for (std::size_t y = 0; y < glyph.Height; ++y)
        for (std::size_t x = 0; x < glyph.Width; ++x) {
            // The caller has to keep the glyph inside the texture: a column past the right edge
            // would land at the start of the next row.
            const std::size_t offset =
                TextureLayout::HeaderSize + ((top + y) * geometry.Width + left + x) * TextureLayout::PixelSize;
            texture.Bytes(offset + Alpha, 1)[0] = glyph.Coverage[y * glyph.Width + x];
        }
}

// Kana come first so that they are sure of a place, as the grid can fill up before the kanji run
// out.
std::vector<char32_t> KanaAndKanji()
{
    std::vector<char32_t> characters;
    for (char32_t c = HiraganaFirst; c <= HiraganaLast; ++c)
        characters.push_back(c);
    for (char32_t c = KatakanaFirst; c <= KatakanaLast; ++c)
        characters.push_back(c);
    for (char32_t c = KanjiFirst; c <= KanjiLast; ++c)
        characters.push_back(c);
    return characters;
}

} // namespace

TMemoryStreamFnt SampleFontWithField(std::string_view textureField)
{
    TMemoryStreamFnt font;
    font.Assign(std::vector<std::uint8_t>(SampleFontSize, 0));
    WriteTextureName(font, textureField);
    return font;
}

// The corners go clockwise from the top left, each as u then v. Right and Bottom are the edges
// just past the last pixel, so a cell from 0 to 8 on a texture 256 wide gets u from 0 to 0.03125.
// The floats are stored by bit pattern in little-endian order, whatever the host's own order is.
void PutCell(TMemoryStreamFnt& font, std::size_t entry, const TPixelBox& cell, TTextureGeometry geometry)
{
    const auto u = [&](std::int64_t x) { return static_cast<float>(x) / static_cast<float>(geometry.Width); };
    const auto v = [&](std::int64_t y) { return static_cast<float>(y) / static_cast<float>(geometry.Height); };
    const float corners[FontLayout::CoordinatesPerGlyph] = {u(cell.Left),  v(cell.Top),    u(cell.Right), v(cell.Top),
                                                            u(cell.Right), v(cell.Bottom), u(cell.Left),  v(cell.Bottom)};
    for (std::size_t index = 0; index < FontLayout::CoordinatesPerGlyph; ++index)
        WriteUint32LE(font.Bytes(FontLayout::CoordinateOffset(entry, index), FontLayout::CoordinateSize)
                          .first<FontLayout::CoordinateSize>(),
                      std::bit_cast<std::uint32_t>(corners[index]));
}

TDrawnPair DrawNormalPair(TGlyphDrawing& drawing, std::string_view textureField)
{
    const TTextureGeometry geometry{TextureLayout::NormalWidth, TextureLayout::NormalRows};
    TDrawnPair pair{SampleFontWithField(textureField), BlankTexture(geometry)};
    std::size_t left = 0;
    std::size_t top = 0;
    for (std::size_t entry = 0; entry < FontLayout::GlyphCount; ++entry) {
        const auto character = NormalCharacter(entry);
        // The hollow box stands in both for entries without a character and for characters that
        // the drawing has no glyph for, so every entry gets a cell.
        std::optional<TGlyphBitmap> glyph = character ? drawing.Draw(*character, NormalLineHeight) : std::nullopt;
        if (!glyph)
            glyph = MissingGlyph(NormalLineHeight);
        // A glyph that ends exactly at the right edge still fits. Lines are 17 pixels apart, 16
        // for the glyphs and one for the gap.
        if (left + glyph->Width > geometry.Width) {
            left = 0;
            top += NormalLineHeight + GlyphGap;
        }
        // Checked after the wrap and before drawing, so PutGlyph never starts on a line that would
        // run off the bottom. The width test catches a glyph that is too wide even for an empty
        // line.
        if (top + NormalLineHeight > geometry.Height || glyph->Width > geometry.Width)
            throw std::length_error("the sample glyphs do not fit on the normal texture");
        PutGlyph(pair.Texture, geometry, *glyph, left, top);
        PutCell(pair.Font, entry,
                {static_cast<std::int64_t>(left), static_cast<std::int64_t>(top),
                 static_cast<std::int64_t>(left + glyph->Width), static_cast<std::int64_t>(top + NormalLineHeight)},
                geometry);
        left += glyph->Width + GlyphGap;
    }
    return pair;
}

TDrawnPair DrawKanjiPair(TGlyphDrawing& drawing, std::string_view textureField)
{
    const TTextureGeometry geometry{TextureLayout::KanjiWidth, TextureLayout::KanjiRows};
    TDrawnPair pair{SampleFontWithField(textureField), BlankTexture(geometry)};
    const std::size_t columns = geometry.Width / KanjiCellSide;
    const std::size_t cells = columns * (geometry.Height / KanjiCellSide);
    // Rounds the pasted rows up to whole cell rows. With 256 pasted rows and 42 columns that is 6
    // rows, so cell 252, at height 288, is the first that a merge leaves whole.
    const std::size_t firstEntryCell = (TextureLayout::PastedRows + KanjiCellSide - 1) / KanjiCellSide * columns;
    std::size_t cell = 0;
    for (const char32_t character : KanaAndKanji()) {
        if (cell == cells)
            break;
        std::optional<TGlyphBitmap> glyph = drawing.Draw(character, KanjiCellSide);
        // A character that can't be drawn uses up no cell, so the grid has no holes and the
        // entries stay consecutive.
        if (!glyph)
            continue;
        // Square cells: a glyph is centred in its own, cut to it.
        const std::size_t width = std::min(glyph->Width, KanjiCellSide);
        TGlyphBitmap square{KanjiCellSide, KanjiCellSide, std::vector<std::uint8_t>(KanjiCellSide * KanjiCellSide, 0)};
        // A glyph 40 wide is indented by 4; one wider than the cell gets no indent and loses its
        // right-hand columns.
        const std::size_t indent = (KanjiCellSide - width) / 2;
        for (std::size_t y = 0; y < KanjiCellSide; ++y)
            std::copy_n(glyph->Coverage.begin() + static_cast<std::ptrdiff_t>(y * glyph->Width), width,
                        square.Coverage.begin() + static_cast<std::ptrdiff_t>(y * KanjiCellSide + indent));
        const std::size_t left = cell % columns * KanjiCellSide;
        const std::size_t top = cell / columns * KanjiCellSide;
        PutGlyph(pair.Texture, geometry, square, left, top);
        // Cells before firstEntryCell are drawn but addressed by no entry. With the first at 252,
        // cells 252 to 507 become entries 0 to 255, and later ones only fill the texture.
        if (cell >= firstEntryCell && cell - firstEntryCell < FontLayout::GlyphCount)
            PutCell(pair.Font, cell - firstEntryCell,
                    {static_cast<std::int64_t>(left), static_cast<std::int64_t>(top),
                     static_cast<std::int64_t>(left + KanjiCellSide), static_cast<std::int64_t>(top + KanjiCellSide)},
                    geometry);
        ++cell;
    }
    // With fewer cells than this, the last entries would keep the zero coordinates of the blank
    // font.
    if (cell < firstEntryCell + FontLayout::GlyphCount)
        throw std::length_error("the font has too few kana and kanji for the sample kanji texture");
    return pair;
}
