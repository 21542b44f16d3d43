/*
 * Checks how paths are split into folder and name, stripped of an extension and joined again. The
 * last test switches the process's character locale to show that delimiters are sought by whole
 * characters, not bytes.
 */
#include "file_names.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

// Folder keeps its closing delimiter, so Folder followed by FileName gives Path back in each case.
struct TPathCase {
    const char* Path;
    const char* FileName;
    const char* Folder;
};

TEST(FileNames, SplitsAtTheLastDelimiter)
{
    const TPathCase cases[] = {
        {"/games/fonts/font.fnt", "font.fnt", "/games/fonts/"},
        {"font.fnt", "font.fnt", ""},
        {"sub/font.fnt", "font.fnt", "sub/"},
        {"/games/fonts/", "", "/games/fonts/"},
        {"/games/フォント/日本語.fnt", "日本語.fnt", "/games/フォント/"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        EXPECT_EQ(FileNamePart(c.Path), c.FileName);
        EXPECT_EQ(FolderPart(c.Path), c.Folder);
    }
}

TEST(FileNames, CutsTheExtensionOnlyInTheFileName)
{
    // Only the last dot after the last delimiter counts: "a.b.tex" becomes "a.b", while the dot in
    // "my.folder/plain" belongs to the folder.
    const std::pair<const char*, const char*> cases[] = {
        {"JaUser_Runic_Glyph_Regular_0_Lod_A.tex", "JaUser_Runic_Glyph_Regular_0_Lod_A"},
        {"plain", "plain"},
        {"a.b.tex", "a.b"},
        {"my.folder/plain", "my.folder/plain"},
        {"my.folder/name.tex", "my.folder/name"},
        {"/abs/out.tex", "/abs/out"},
        {".tex", ""},
        {"", ""},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(WithoutExtension(name), expected);
    }
}

TEST(FileNames, ResolvesRelativeNamesInsideTheFolder)
{
    // Folder and name are simply joined, so the folder must bring its delimiter; an absolute name
    // ignores the folder.
    EXPECT_EQ(ResolveAgainst("/games/fonts/", "font.tex"), "/games/fonts/font.tex");
    EXPECT_EQ(ResolveAgainst("/games/fonts/", "sub/font.tex"), "/games/fonts/sub/font.tex");
    EXPECT_EQ(ResolveAgainst("/games/fonts/", "/other/font.tex"), "/other/font.tex");
    EXPECT_EQ(ResolveAgainst("", "font.tex"), "font.tex");
}

// The byte 0xA8 is the last byte of the UTF-8 character "表" (E8 A1 A8): taken as a delimiter
// only when the name is read byte by byte.
TEST(FileNames, NeverTakesPartOfAMultiByteCharacterForADelimiter)
{
    // Copied into a string, because a later setlocale call may overwrite the text it returned.
    const std::string previous = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    EXPECT_EQ(LastDelimiter("\xA8", "表"), std::string::npos);
    // "表" takes bytes 2 to 4, which puts the second slash at byte 5.
    EXPECT_EQ(LastDelimiter("/", "a/表/b"), 5u);
    // E8 opens a three-byte character, but a slash cannot continue one. The search must step over
    // a single byte, or it would miss the slash at 3.
    EXPECT_EQ(LastDelimiter("/", "a/\xE8/b"), 3u) << "an invalid sequence counts byte by byte";
    std::setlocale(LC_CTYPE, "C");
    // In the "C" locale each byte is a character, so the third byte matches, at index 2.
    EXPECT_EQ(LastDelimiter("\xA8", "表"), 2u);
    std::setlocale(LC_CTYPE, previous.c_str());
}

} // namespace
