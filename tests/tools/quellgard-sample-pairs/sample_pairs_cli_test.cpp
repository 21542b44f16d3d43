// Runs of the quellgard-sample-pairs executable: its command line and where it writes.

#include "fixtures.h"
#include "packed_pairs.h"
#include "process_runner.h"
#include "program_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <filesystem>
#include <set>

namespace {

const std::string SamplePairsTool = ProgramPath(SAMPLE_PAIRS_EXECUTABLE);

const std::vector<std::string> SampleFiles{"kanji.fnt", "kanji.tex", "normal.fnt", "normal.tex"};

TEST(SamplePairsTool, ShowsHelpOnStdout)
{
    const TTempFolder work;
    const TRun run = RunProgram(SamplePairsTool, {"--help"}, work.Folder());
    EXPECT_EQ(run.ExitStatus, 0);
    EXPECT_EQ(run.Out.rfind("Usage: quellgard-sample-pairs [--font FILE] FOLDER\n", 0), 0u) << run.Out;
    EXPECT_NE(run.Out.find("--help"), std::string::npos) << run.Out;
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(work.Entries(), std::vector<std::string>{}) << "no folder named --help";
    EXPECT_EQ(RunProgram(SamplePairsTool, {"-h"}, work.Folder()).Out, run.Out);
}

// The folder is made when it is missing; its parent is not.
TEST(SamplePairsTool, MakesTheFolderInAParentThatExists)
{
    const TTempFolder work;
    const TRun run = RunProgram(SamplePairsTool, {"new"}, work.Folder());
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(run.Out + run.Err, "");
    EXPECT_EQ(FolderEntries(work.Path("new")), SampleFiles);

    const TRun deeper = RunProgram(SamplePairsTool, {"missing/new"}, work.Folder());
    EXPECT_EQ(deeper.ExitStatus, 1);
    EXPECT_EQ(deeper.Err, "Cannot make the folder missing/new: its parent folder must exist and let you write in it, "
                          "and no file may have its name\n");
    WriteFile(work.Path("file"), TBytes{1});
    const TRun onFile = RunProgram(SamplePairsTool, {"file"}, work.Folder());
    EXPECT_EQ(onFile.ExitStatus, 1);
    EXPECT_EQ(onFile.Err, "Cannot make the folder file: its parent folder must exist and let you write in it, and no "
                          "file may have its name\n");
    EXPECT_EQ(work.Entries(), (std::vector<std::string>{"file", "new"}));
}

struct TUsageCase {
    std::vector<std::string> Arguments;
    std::string Err;
};

TEST(SamplePairsTool, RefusesBadUsageWithStatusTwo)
{
    const std::string usage = "Usage: quellgard-sample-pairs [--font FILE] FOLDER\n"
                              "Writes normal.fnt, normal.tex, kanji.fnt and kanji.tex into FOLDER.\n";
    const auto unknown = [](const std::string& option) {
        return "quellgard-sample-pairs: unknown option: " + option + "\nTry 'quellgard-sample-pairs --help'.\n";
    };
    const TUsageCase cases[] = {
        {{}, usage},
        {{"a", "b"}, usage},
        {{"--bogus", "out"}, unknown("--bogus")},
        {{"-x", "out"}, unknown("-x")},
        {{"out", "--help=yes"}, unknown("--help=yes")},
        {{"out", "--font"}, unknown("--font")},
    };
    for (const auto& usageCase : cases) {
        const TTempFolder work;
        const TRun run = RunProgram(SamplePairsTool, usageCase.Arguments, work.Folder());
        EXPECT_EQ(run.ExitStatus, 2) << ::testing::PrintToString(usageCase.Arguments);
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(run.Err, usageCase.Err);
        EXPECT_EQ(work.Entries(), std::vector<std::string>{}) << ::testing::PrintToString(usageCase.Arguments);
    }
}

// After "--" a name that looks like an option is a folder like any other.
TEST(SamplePairsTool, WritesTheFourFilesIntoTheFolder)
{
    const TTempFolder work;
    MakeFolder(work.Path("--help"));
    const TRun run = RunProgram(SamplePairsTool, {"--", "--help"}, work.Folder());
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(run.Out + run.Err, "");
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(FileSystemPath(work.Path("--help"))))
        written.push_back(Utf8Name(entry.path().filename()));
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, SampleFiles);
    EXPECT_EQ(ReadFile(work.Path("--help/kanji.tex")).size(), KanjiTextureSize);
}

// The glyph entry's cell on a texture width x height pixels: its first and third point.
std::array<std::size_t, 4> CellOf(const TBytes& font, std::size_t entry, std::size_t width, std::size_t height)
{
    const auto at = [&](std::size_t index, std::size_t size) {
        return static_cast<std::size_t>(std::bit_cast<float>(CoordinateBits(font, entry, index)) * size + 0.5f);
    };
    return {at(0, width), at(1, height), at(4, width), at(5, height)};
}

// How many of the cell's pixels hold some of a glyph: their alpha is not 0.
std::size_t InkedPixels(const TBytes& texture, std::size_t width, const std::array<std::size_t, 4>& cell)
{
    std::size_t inked = 0;
    for (std::size_t y = cell[1]; y < cell[3]; ++y)
        for (std::size_t x = cell[0]; x < cell[2]; ++x)
            inked += texture.at(8 + (y * width + x) * 4 + 3) != 0;
    return inked;
}

// Letters, digits and kana drawn from the system's Japanese font: each a glyph of its own in a
// cell as wide as the glyph, a space empty; kanji in the kanji pair, each different.
TEST(SamplePairsTool, DrawsRealGlyphs)
{
    const TTempFolder work;
    const TRun run = RunProgram(SamplePairsTool, {"."}, work.Folder());
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(run.Out + run.Err, "");
    const TBytes font = ReadFile(work.Path("normal.fnt"));
    const TBytes texture = ReadFile(work.Path("normal.tex"));
    ASSERT_EQ(texture.size(), NormalTextureSize);
    EXPECT_EQ(InkedPixels(texture, 256, CellOf(font, ' ', 256, 256)), 0u);
    std::set<TBytes> shapes;
    // Letters, digits and the half-width katakana ｱ and ﾝ.
    for (const std::size_t entry : {0x41u, 0x67u, 0x57u, 0x30u, 0x37u, 0xB1u, 0xDDu}) {
        const auto cell = CellOf(font, entry, 256, 256);
        EXPECT_GT(InkedPixels(texture, 256, cell), 10u) << entry;
        TBytes shape;
        for (std::size_t y = cell[1]; y < cell[3]; ++y)
            for (std::size_t x = cell[0]; x < cell[2]; ++x)
                shape.push_back(texture.at(8 + (y * 256 + x) * 4 + 3));
        shapes.insert(shape);
    }
    EXPECT_EQ(shapes.size(), 7u) << "each a glyph of its own";
    EXPECT_LT(CellOf(font, 'i', 256, 256)[2] - CellOf(font, 'i', 256, 256)[0],
              CellOf(font, 'W', 256, 256)[2] - CellOf(font, 'W', 256, 256)[0]);

    const TBytes kanjiFont = ReadFile(work.Path("kanji.fnt"));
    const TBytes kanjiTexture = ReadFile(work.Path("kanji.tex"));
    for (const std::size_t entry : {0u, 100u, 254u, 255u}) {
        const auto cell = CellOf(kanjiFont, entry, 2048, 2048);
        EXPECT_GE(cell[1], 256u) << "below the pasted block";
        EXPECT_GT(InkedPixels(kanjiTexture, 2048, cell), 100u) << entry;
    }
}

TEST(SamplePairsTool, FallsBackToPatternsWithoutAUsableFont)
{
    const TTempFolder work;
    WriteFile(work.Path("not-a-font.ttf"), PatternBytes(5000, 3));
    const TRun run = RunProgram(SamplePairsTool, {"--font", "not-a-font.ttf", "."}, work.Folder());
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(run.Out, "");
#ifdef _WIN32
    // On Windows --font names an installed font.
    const std::string why = "the system has no font not-a-font.ttf";
#else
    const std::string why = "the font not-a-font.ttf cannot be read";
#endif
    EXPECT_EQ(run.Err, "quellgard-sample-pairs: " + why + ": the textures show patterns instead of glyphs\n");
    // The patterns: 16-pixel cells, each with a light mark in its middle, every pixel opaque.
    const TBytes texture = ReadFile(work.Path("normal.tex"));
    EXPECT_EQ(PixelAt(texture, 256, 8, 8), 0xFFF0F0F0u);
    EXPECT_EQ(PixelAt(texture, 256, 1, 1), 0xFF303030u);
    EXPECT_EQ(ReadFile(work.Path("kanji.tex")).size(), KanjiTextureSize);
}

#ifndef _WIN32
// A link that leads back to itself is never replaced by a file.
TEST(SamplePairsTool, RefusesAnOutputThatIsALinkLoop)
{
    const TTempFolder work;
    std::filesystem::create_symlink("normal.tex", work.Path("normal.tex"));
    const TRun run = RunProgram(SamplePairsTool, {"."}, work.Folder());
    EXPECT_EQ(run.ExitStatus, 1);
    EXPECT_EQ(run.Err, "ファイル ./normal.tex を作成できません\n");
    EXPECT_TRUE(std::filesystem::is_symlink(work.Path("normal.tex")));
    EXPECT_EQ(work.Entries(), std::vector<std::string>{"normal.tex"}) << "no temporary file left";
}
#endif

} // namespace
