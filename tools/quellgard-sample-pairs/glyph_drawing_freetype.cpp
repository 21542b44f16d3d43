/*
 * Draws characters through FreeType for the TGlyphDrawing interface. OpenFont makes a
 * TFreeTypeDrawing and lets its Open start the library, load the face and check the required
 * characters; only a drawing that passed is handed out, so Draw can count on a loaded face. Draw
 * sets the size on that one shared face, renders into its glyph slot and copies the result into a
 * cell of its own.
 */
#include "glyph_drawing.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>

namespace {

// Where Debian's Japanese fonts lie, the one that the package recommends first (its
// proportional face, whose Latin letters have widths of their own, as a game's font has).
constexpr std::array<const char*, 5> JapaneseFontFiles = {
    "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf",
    "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
    "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/opentype/ipaexfont-gothic/ipaexg.ttf",
};

// FreeType's sizes are 26.6 fixed point.
constexpr long FixedPointOne = 64;
// The characters a font must have to draw the sample pairs.
constexpr std::array<char32_t, 2> RequiredCharacters = {U'A', U'\u3042'};

// Adding half before the division rounds values from zero up to the nearest pixel: 95 gives 127 /
// 64 = 1, 96 gives 128 / 64 = 2.
long Pixels(long fixedPoint)
{
    return (fixedPoint + FixedPointOne / 2) / FixedPointOne;
}

class TFreeTypeDrawing : public TGlyphDrawing {
public:
    ~TFreeTypeDrawing() override
    {
        // The face goes first, since closing the library also frees the faces still open in it.
        // Either may be null when Open stopped early.
        if (FFace)
            FT_Done_Face(FFace);
        if (FLibrary)
            FT_Done_FreeType(FLibrary);
    }

    // Empty when the font is usable, else why not.
    std::string Open(const std::string& file)
    {
        if (FT_Init_FreeType(&FLibrary) != 0)
            return "FreeType does not start";
        if (FT_New_Face(FLibrary, file.c_str(), 0, &FFace) != 0)
            return "the font " + file + " cannot be read";
        // Glyph index 0 is FreeType's answer for a character the font does not map.
        for (const char32_t character : RequiredCharacters)
            if (FT_Get_Char_Index(FFace, character) == 0)
                return "the font " + file + " does not have both Latin letters and kana";
        return "";
    }

    std::optional<TGlyphBitmap> Draw(char32_t character, std::size_t lineHeight) override
    {
        // Without this test FT_Load_Char would succeed with the font's missing-glyph shape.
        if (FT_Get_Char_Index(FFace, character) == 0)
            return std::nullopt;
        // An em a little smaller than the line leaves room for what reaches above and below it.
        const auto em = static_cast<FT_UInt>(lineHeight * 7 / 8);
        // Embedded bitmaps are passed over so that the outline is rendered; the copy below needs
        // the grey mode's one byte per pixel.
        if (FT_Set_Pixel_Sizes(FFace, 0, em) != 0 || FT_Load_Char(FFace, character, FT_LOAD_RENDER | FT_LOAD_NO_BITMAP) != 0 ||
            FFace->glyph->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
            return std::nullopt;
        const FT_GlyphSlot slot = FFace->glyph;
        const long ascender = Pixels(FFace->size->metrics.ascender);
        const long descender = -Pixels(FFace->size->metrics.descender);
        // Centres ascender plus descender in the line: height 16, ascender 12 and descender 2 give
        // (16 - 14) / 2 + 12 = 13.
        const long baseline = (static_cast<long>(lineHeight) - ascender - descender) / 2 + ascender;
        TGlyphBitmap glyph;
        glyph.Width = static_cast<std::size_t>(std::max(1L, Pixels(slot->advance.x)));
        glyph.Height = lineHeight;
        glyph.Coverage.assign(glyph.Width * glyph.Height, 0);
        const FT_Bitmap& bitmap = slot->bitmap;
        for (unsigned row = 0; row < bitmap.rows; ++row)
            for (unsigned column = 0; column < bitmap.width; ++column) {
                const long x = slot->bitmap_left + static_cast<long>(column);
                const long y = baseline - slot->bitmap_top + static_cast<long>(row);
                // Ink may reach outside the cell, as with a negative bitmap_left; that part is cut
                // off.
                if (x < 0 || y < 0 || x >= static_cast<long>(glyph.Width) || y >= static_cast<long>(glyph.Height))
                    continue;
                // Source rows are pitch bytes apart, which can be more than their width.
                glyph.Coverage[static_cast<std::size_t>(y) * glyph.Width + static_cast<std::size_t>(x)] =
                    bitmap.buffer[static_cast<std::ptrdiff_t>(row) * bitmap.pitch + column];
            }
        return glyph;
    }

private:
    FT_Library FLibrary = nullptr;
    FT_Face FFace = nullptr;
};

} // namespace

std::unique_ptr<TGlyphDrawing> OpenFont(const std::string& font, std::string& why)
{
    auto drawing = std::make_unique<TFreeTypeDrawing>();
    why = drawing->Open(font);
    return why.empty() ? std::move(drawing) : nullptr;
}

std::vector<std::string> JapaneseFonts()
{
    return {JapaneseFontFiles.begin(), JapaneseFontFiles.end()};
}

std::string NoJapaneseFont()
{
    return "no Japanese font found (fonts-ipafont-gothic has one)";
}
