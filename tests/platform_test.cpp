/*
 * Checks what the Platform functions say about paths: whether a name is absolute or leads to a
 * share or device, what kind of thing stands at a path, whether two paths mean one file, and how a
 * folder's canonical name is spelt. The first test runs a table of plain strings and creates
 * nothing; the others build their files inside a TTempFolder of their own. Where systems differ,
 * the expectation comes from a _WIN32 branch or from a Platform constant.
 */
#include "platform.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TNameCase {
    const char* Name;
    bool Absolute;
    bool RemoteOrDevice;
};

// What a name taken from a font may reach: a share or a device never, wherever it stands.
TEST(Platform, TellsWhereANameStands)
{
    // Rows outside the _WIN32 branches hold on every system. "//server/share/font.tex" stands in
    // both branches with different answers, a share on Windows and a plain absolute path
    // elsewhere. "C:font.tex" is not absolute because it depends on the current folder of drive C.
    const TNameCase cases[] = {
        {"font.tex", false, false},
        {"sub/font.tex", false, false},
        {"/games/font.tex", true, false},
        {"", false, false},
#ifdef _WIN32
        {"C:\\games\\font.tex", true, false},
        {"c:/games/font.tex", true, false},
        {"C:font.tex", false, false},
        {"\\font.tex", true, false},
        {"表示\\font.tex", false, false},
        {"\\\\server\\share\\font.tex", true, true},
        {"//server/share/font.tex", true, true},
        {"\\/server/share/font.tex", true, true},
        {"\\\\.\\PhysicalDrive0", true, true},
        {"\\\\?\\C:\\font.tex", true, true},
        {"\\??\\C:\\font.tex", true, true},
        {"/?" "?/C:/font.tex", true, true},
        {"\\?font.tex", true, false},
#else
        {"//server/share/font.tex", true, false},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Platform::IsAbsolute(c.Name), c.Absolute);
        EXPECT_EQ(Platform::IsRemoteOrDevicePath(c.Name), c.RemoteOrDevice);
    }
}

TEST(Platform, TellsFilesFoldersAndTheRestApart)
{
    TTempFolder folder;
    WriteFile(folder.Path("表示.fnt"), PatternBytes(10, 1));
    MakeFolder(folder.Path("表示"));
    EXPECT_EQ(Platform::KindOf(folder.Path("表示.fnt")), Platform::TFileKind::Regular);
    EXPECT_EQ(Platform::KindOf(folder.Path("表示")), Platform::TFileKind::Folder);
    EXPECT_EQ(Platform::KindOf(folder.Path("missing")), Platform::TFileKind::Missing);
#ifdef _WIN32
    EXPECT_EQ(Platform::KindOf("NUL"), Platform::TFileKind::Other);
#else
    EXPECT_EQ(Platform::KindOf("/dev/null"), Platform::TFileKind::Other);
#endif
}

TEST(Platform, ComparesFilesAndPlacesAsTheSystemDoes)
{
    TTempFolder folder;
    WriteFile(folder.Path("表示.fnt"), PatternBytes(10, 1));
    MakeFolder(folder.Path("sub"));
    EXPECT_TRUE(Platform::SameFile(folder.Path("表示.fnt"), folder.Path("sub/../表示.fnt")));
    EXPECT_FALSE(Platform::SameFile(folder.Path("表示.fnt"), folder.Path("sub/表示.fnt")));
    // Neither name has a file behind it, so the answer has to come from the place each one leads
    // to.
    EXPECT_TRUE(Platform::SameFile(folder.Path("missing.tex"), folder.Path("sub/../missing.tex")));
    // Only the lower-case spelling was written, so where case counts the first name is a missing
    // file.
    EXPECT_EQ(Platform::SameFile(folder.Path("表示.FNT"), folder.Path("表示.fnt")), Platform::NamesIgnoreCase);
    EXPECT_EQ(Platform::SameFile(folder.Path("Missing.tex"), folder.Path("missing.TEX")), Platform::NamesIgnoreCase);
}

TEST(Platform, MakesFoldersCanonical)
{
    TTempFolder folder;
    MakeFolder(folder.Path("表示"));
    const auto canonical = Platform::CanonicalFolder(folder.Path("表示"));
    // Stops the test here, since the next line dereferences the optional.
    ASSERT_TRUE(canonical);
    // The expected name starts from the canonical temporary folder because that folder's own
    // spelling may differ from its canonical one; both names end in a delimiter.
    EXPECT_EQ(*canonical, *Platform::CanonicalFolder(folder.Folder()) + "表示" + Platform::PreferredDelimiter);
    EXPECT_EQ(Platform::CanonicalFolder(folder.Path("表示/../表示/")), canonical);
    EXPECT_FALSE(Platform::CanonicalFolder(folder.Path("missing")));
}

} // namespace
