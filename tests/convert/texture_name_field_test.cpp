/*
 * Pins down how the 256-byte texture name field of a font image is read and written. Reading stops
 * at the first zero, drops trailing spaces and control bytes and adds ".tex"; writing fills the
 * rest of the field with zeros. A name that is too long or an image that is too short must throw.
 */
#include "texture_file_name.h"
#include "texture_name_field.h"

#include "files_and_code_page.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

TMemoryStreamFnt FontWithField(const std::string& field)
{
    TMemoryStreamFnt font;
    // 268 bytes end exactly with the field, so any read beyond it would leave the image.
    font.Assign(MakeFont(field, 5, 268));
    return font;
}

// "漢字" in Shift_JIS. On Windows the field is read in the system's ANSI code page, and
// names inside the program are UTF-8.
const std::string ShiftJisKanji = "\x8A\xBF\x8E\x9A";

std::string KanjiFieldAsName()
{
#ifdef _WIN32
    constexpr unsigned JapaneseCodePage = 932;
    // Code page 932 reads the four bytes as two characters. Otherwise one character is expected
    // for each byte, as in Windows-1252.
    return SystemCodePage() == JapaneseCodePage ? "漢字" : "Š¿Žš";
#else
    return ShiftJisKanji;
#endif
}

struct TReadCase {
    const char* Label;
    std::string Field;
    std::string TextureName;
};

TEST(TextureNameField, ReadsTheNameAsTheGameSeesIt)
{
    // Strings with a zero inside need their length spelt out: "name\0junk" is 4 + 1 + 4 = 9 bytes.
    // In "name  \0junk" the cut at the zero comes first and leaves "name  ", whose spaces are then
    // trailing and go too.
    const TReadCase cases[] = {
        {"zero padding", "font_tex", "font_tex.tex"},
        {"space padding", "font_tex" + std::string(248, ' '), "font_tex.tex"},
        {"trailing control bytes", "font_tex\t\r\n\x01 ", "font_tex.tex"},
        {"spaces inside", "my font tex", "my font tex.tex"},
        {"leading spaces and control bytes", "  \x01name", "  \x01name.tex"},
        {"double-byte character at the end", ShiftJisKanji, KanjiFieldAsName() + ".tex"},
        {"all filler", std::string(256, '\0'), ".tex"},
        {"all spaces", std::string(256, ' '), ".tex"},
        {"bytes after a zero", std::string("name\0junk", 9), "name.tex"},
        {"filler before the zero", std::string("name  \0junk", 11), "name.tex"},
        {"folder part", "fonts/name", "fonts/name.tex"},
        {"whole field", std::string(256, 'n'), std::string(256, 'n') + ".tex"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        EXPECT_EQ(ReadTextureName(FontWithField(c.Field)), c.TextureName);
    }
}

TEST(TextureNameField, WritesTheNameFollowedByZerosAndNothingElse)
{
    // The old field is full of "x", so any byte left over from it after a write would show.
    const TBytes original = MakeFont(std::string(256, 'x'), 6, 400);
    const std::string names[] = {"", "abc", "out/JaUser_Runic_Glyph_Regular_0_Lod_A", std::string(255, 'n')};
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        TMemoryStreamFnt font;
        font.Assign(original);
        WriteTextureName(font, name);

        TBytes expected = original;
        // The field is 12 + 256 = 268. The whole image is compared, so bytes outside this range
        // must stay as they were.
        std::fill(expected.begin() + 12, expected.begin() + 268, std::uint8_t{0});
        std::copy(name.begin(), name.end(), expected.begin() + 12);
        EXPECT_EQ(Contents(font), expected);
        EXPECT_EQ(ReadTextureName(font), name + ".tex");
    }
}

TEST(TextureNameField, RefusesANameLongerThanTheField)
{
    TMemoryStreamFnt font;
    font.Assign(MakeFont("keep", 6, 400));
    // 255 bytes is the longest name written, which keeps a closing zero, although reading accepts
    // a full field without one.
    EXPECT_THROW(WriteTextureName(font, std::string(256, 'n')), std::length_error);
    // The refusal must come before the first byte is changed.
    EXPECT_EQ(ReadTextureName(font), "keep.tex");
}

TEST(TextureNameField, NeverReadsOutsideAShortImage)
{
    TMemoryStreamFnt font;
    font.Assign(TBytes(267, 'a'));
    EXPECT_THROW(ReadTextureName(font), std::out_of_range);
}

} // namespace
