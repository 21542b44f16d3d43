/*
 * Checks the functions that take paths apart and join them, on plain strings and without touching
 * a file. The Windows rows add backslashes and drive letters as delimiters.
 */
#include "file_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TPathCase {
    const char* Path;
    const char* FileName;
    const char* Folder;
};

// The folder keeps its closing delimiter, so folder and file name joined give the path again.
TEST(FileNames, SplitsAtTheLastDelimiter)
{
    // In code page 932 the second byte of 表 equals a backslash, so a search by single bytes in
    // that encoding would split inside the character.
    const TPathCase cases[] = {
        {"/games/fonts/font.fnt", "font.fnt", "/games/fonts/"},
        {"font.fnt", "font.fnt", ""},
        {"sub/font.fnt", "font.fnt", "sub/"},
        {"/games/fonts/", "", "/games/fonts/"},
        {"/games/フォント/日本語.fnt", "日本語.fnt", "/games/フォント/"},
        {"", "", ""},
#ifdef _WIN32
        {"C:\\games\\表示\\font.fnt", "font.fnt", "C:\\games\\表示\\"},
        {"C:/games\\fonts/font.fnt", "font.fnt", "C:/games\\fonts/"},
        {"C:font.fnt", "font.fnt", "C:"},
        {"\\\\server\\share\\font.fnt", "font.fnt", "\\\\server\\share\\"},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        EXPECT_EQ(FileNamePart(c.Path), c.FileName);
        EXPECT_EQ(FolderPart(c.Path), c.Folder);
    }
}

// Only the last dot after the last delimiter counts: a.b.tex loses .tex alone, and the dot in
// my.folder stays.
TEST(FileNames, CutsTheExtensionOnlyInTheFileName)
{
    const std::pair<const char*, const char*> cases[] = {
        {"JaUser_Runic_Glyph_Regular_0_Lod_A.tex", "JaUser_Runic_Glyph_Regular_0_Lod_A"},
        {"plain", "plain"},
        {"a.b.tex", "a.b"},
        {"my.folder/plain", "my.folder/plain"},
        {"my.folder/name.tex", "my.folder/name"},
        {"/abs/out.tex", "/abs/out"},
        {".tex", ""},
        {"", ""},
#ifdef _WIN32
        {"my.folder\\plain", "my.folder\\plain"},
        {"C:\\表示.dir\\name.tex", "C:\\表示.dir\\name"},
#endif
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(WithoutExtension(name), expected);
    }
}

// The folder must end with its delimiter, as none is added. An absolute name is returned
// unchanged, and an empty folder leaves the name as it is.
TEST(FileNames, ResolvesRelativeNamesInsideTheFolder)
{
    EXPECT_EQ(ResolveAgainst("/games/fonts/", "font.tex"), "/games/fonts/font.tex");
    EXPECT_EQ(ResolveAgainst("/games/fonts/", "sub/font.tex"), "/games/fonts/sub/font.tex");
    EXPECT_EQ(ResolveAgainst("/games/fonts/", "/other/font.tex"), "/other/font.tex");
    EXPECT_EQ(ResolveAgainst("", "font.tex"), "font.tex");
#ifdef _WIN32
    EXPECT_EQ(ResolveAgainst("C:\\fonts\\", "表示\\font.tex"), "C:\\fonts\\表示\\font.tex");
    EXPECT_EQ(ResolveAgainst("C:\\fonts\\", "D:\\font.tex"), "D:\\font.tex");
    EXPECT_EQ(ResolveAgainst("C:\\fonts\\", "D:/font.tex"), "D:/font.tex");
    EXPECT_EQ(ResolveAgainst("C:\\fonts\\", "\\font.tex"), "\\font.tex") << "the root of the current drive";
#endif
}

} // namespace
