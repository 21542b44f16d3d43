#include "platform.h"

#include "files_and_code_page.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace {

#ifdef _WIN32
constexpr bool OnWindows = true;
#else
constexpr bool OnWindows = false;
#endif

struct TNameCase {
    const char* Name;
    bool Absolute;
    bool RemoteOrDevice;
};

// What a name taken from a font may reach: a share or a device never, wherever it stands.
TEST(Platform, TellsWhereANameStands)
{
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
        {"COM1", false, true},
        {"sub\\com1.tex", false, true},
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

struct TDeviceCase {
    const char* Name;
    bool Device; // on Windows; no name is a device's elsewhere
};

TEST(Platform, KnowsTheNamesThatWindowsOpensAsDevices)
{
    const TDeviceCase cases[] = {
        {"CON", true}, {"prn", true}, {"Aux", true}, {"NUL", true}, {"CONIN$", true}, {"conout$", true},
        {"COM0", true}, {"com9", true}, {"LPT0", true}, {"lpt9", true}, {"COM¹", true}, {"LPT²", true},
        {"lpt³.tex", true}, {"aux.tex", true}, {"nul.tar.gz", true}, {"CONOUT$.tex", true},
        {"NUL.", true}, {"con . .", true}, {"COM1 .tex", true}, {"AUX.tex. ", true},
        {"sub\\COM1", true}, {"a/b/Lpt1.fnt", true}, {"表示\\con.fnt", true}, {"C:NUL", true}, {"COM1:", true},
        {"COM10", false}, {"COM", false}, {"COMA", false}, {"LPT⁴", false}, {"ＣON", false},
        {"console.tex", false}, {"nul_tex.tex", false}, {"auxiliary", false}, {"xCON", false},
        {"CON\\x.tex", false}, {"aux/", false}, {"", false}, {"normal.tex", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const bool device = OnWindows && c.Device;
        EXPECT_EQ(Platform::IsDeviceName(c.Name), device);
        EXPECT_EQ(Platform::IsRemoteOrDevicePath(c.Name), device);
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
    EXPECT_TRUE(Platform::SameFile(folder.Path("missing.tex"), folder.Path("sub/../missing.tex")));
    EXPECT_EQ(Platform::SameFile(folder.Path("表示.FNT"), folder.Path("表示.fnt")), Platform::NamesIgnoreCase);
    EXPECT_EQ(Platform::SameFile(folder.Path("Missing.tex"), folder.Path("missing.TEX")), Platform::NamesIgnoreCase);
}

struct TPlaceCase {
    const char* First;
    const char* Second;
    bool OnWindows;
    bool Elsewhere;
};

// Names of files that do not exist yet, in a folder that does ("sub") and one that does not
// ("none"): one place when the system would open one file for both.
TEST(Platform, TellsWhenTwoNamesOfMissingFilesAreOnePlace)
{
    TTempFolder folder;
    MakeFolder(folder.Path("sub"));
    const TPlaceCase cases[] = {
        {"x.tex", "x.tex", true, true},
        {"x.tex.", "x.tex", true, false},
        {"x.tex ", "x.tex", true, false},
        {"x.tex . .", "x.tex", true, false},
        {"sub/x.tex. ", "sub/../sub/x.tex", true, false},
        {"none/x.tex.", "none/x.tex", true, false},
        {"sub./x.tex", "sub/x.tex", true, false},
        {"SUB/X.TEX", "sub/x.tex", true, false},
        {"Ä.tex", "ä.tex", true, false},
        {"Ж.tex", "ж.tex", true, false},
        // "ナ" and "ペ" differ in one byte of their UTF-8, 0x8A and 0x9A, which a byte-wise
        // letter-case folding under code page 1252 takes for "Š" and "š"; likewise ヌ/ボ, ノ/マ.
        {"ナ/o.tex", "ペ/o.tex", false, false},
        {"ヌ.tex", "ボ.tex", false, false},
        {"ノ.tex", "マ.tex", false, false},
        {"x.tex", "y.tex", false, false},
        {"x.te", "x.tex", false, false},
        {".x.tex", "x.tex", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.First) + " and " + c.Second);
        EXPECT_EQ(Platform::SameFile(folder.Path(c.First), folder.Path(c.Second)),
                  OnWindows ? c.OnWindows : c.Elsewhere);
    }
}

#ifdef _WIN32
// Under Wine "A" and "a" are two folders, and Windows' own case-sensitive folders hold such
// pairs too: names of files that do not exist yet in them are two places, though their names
// fold alike; two spellings of one folder are still one.
TEST(Platform, TellsFoldersThatDifferOnlyInLetterCaseApart)
{
    TTempFolder folder;
    if (!MakeFoldersAsSpelt(folder.Folder(), {"A", "a", "\uFF21", "\uFF41"}))
        GTEST_SKIP() << "no case-sensitive folder to be had";
    MakeFolder(folder.Path("B"));
    EXPECT_FALSE(Platform::SameFile(folder.Path("A/x.tex"), folder.Path("a/x.tex")));
    EXPECT_FALSE(Platform::SameFile(folder.Path("\uFF21/x.tex"), folder.Path("\uFF41/x.tex")));
    EXPECT_TRUE(Platform::SameFile(folder.Path("B/x.tex"), folder.Path("b/X.TEX")));
    EXPECT_TRUE(Platform::SameFile(folder.Path("a/x.tex"), folder.Path("A/../a/x.tex.")));
    WriteFile(folder.Path("a/x.tex"), PatternBytes(10, 1));
    EXPECT_FALSE(Platform::SameFile(folder.Path("A/x.tex"), folder.Path("a/x.tex")));
}
#endif

TEST(Platform, MakesFoldersCanonical)
{
    TTempFolder folder;
    MakeFolder(folder.Path("表示"));
    const auto canonical = Platform::CanonicalFolder(folder.Path("表示"));
    ASSERT_TRUE(canonical);
    EXPECT_EQ(*canonical, *Platform::CanonicalFolder(folder.Folder()) + "表示" + Platform::PreferredDelimiter);
    EXPECT_EQ(Platform::CanonicalFolder(folder.Path("表示/../表示/")), canonical);
    EXPECT_FALSE(Platform::CanonicalFolder(folder.Path("missing")));
}

} // namespace
