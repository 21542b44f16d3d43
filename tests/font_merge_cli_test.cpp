// End-to-end runs of the quellgard-font-merge executable on generated font pairs.

#include "fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

namespace {

const std::string DefaultTexture = "JaUser_Runic_Glyph_Regular_0_Lod_A.tex";
const std::string DefaultFont = "JaUser_Runic_Glyph_Regular.fnt";

struct TRun {
    int ExitStatus;
    std::string Out;
    std::string Err;
};

std::string Quoted(const std::string& argument)
{
    std::string quoted = "'";
    for (const char c : argument)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string Text(const TBytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Runs the tool in folder with arguments, capturing its output.
TRun RunTool(const TTempFolder& folder, const std::vector<std::string>& arguments)
{
    std::string command = "cd " + Quoted(folder.Folder()) + " && " + Quoted(FONT_MERGE_EXECUTABLE);
    for (const auto& argument : arguments)
        command += " " + Quoted(argument);
    TTempFolder captured;
    command += " >" + Quoted(captured.Path("out")) + " 2>" + Quoted(captured.Path("err")) + " </dev/null";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Text(ReadFile(captured.Path("out"))),
            Text(ReadFile(captured.Path("err")))};
}

std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

class FontMergeTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(Work.Path("fonts"));
        std::filesystem::create_directories(Work.Path("out"));
        WriteFontPair(Work, "fonts/normal.fnt", NormalFont, "fonts/normal_tex.tex", NormalTexture);
        WriteFontPair(Work, "fonts/kanji.fnt", KanjiFont, "fonts/kanji_tex.tex", KanjiTexture);
    }

    std::string LoadLog() const
    {
        auto lines = LoadLogLines("normal.fnt", NormalFont.size(), "normal_tex.tex", NormalTexture.size());
        const auto kanji = LoadLogLines("kanji.fnt", KanjiFont.size(), "kanji_tex.tex", KanjiTexture.size());
        lines.insert(lines.end(), kanji.begin(), kanji.end());
        return Lines(lines);
    }

    TTempFolder Work;
    TBytes NormalFont = MakeFont("normal_tex", 1, 16000);
    TBytes KanjiFont = MakeFont("kanji_tex", 2, 15000);
    TBytes NormalTexture = PatternBytes(NormalTextureSize, 3);
    TBytes KanjiTexture = PatternBytes(KanjiTextureSize, 4);

};

TEST_F(FontMergeTool, WritesByteExactOutputsThatOpenAgain)
{
    const TRun run = RunTool(Work, {"fonts/normal.fnt", "fonts/kanji.fnt"});
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(run.Out, LoadLog() + "Generate successful.\n");
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(ReadFile(Work.Path(DefaultFont)),
              ExpectedMergedFont(NormalFont, KanjiFont, "JaUser_Runic_Glyph_Regular_0_Lod_A"));
    EXPECT_EQ(ReadFile(Work.Path(DefaultTexture)), ExpectedMergedTexture(NormalTexture, KanjiTexture));

    const TRun again = RunTool(Work, {"--out-fnt", "out/again.fnt", "--out-tex", "out/again.tex",
                                      DefaultFont, "fonts/kanji.fnt"});
    ASSERT_EQ(again.ExitStatus, 0) << again.Err;
    EXPECT_NE(again.Out.find("FileTex: " + DefaultTexture + "\n"), std::string::npos) << again.Out;
    EXPECT_EQ(ReadFile(Work.Path("out/again.fnt")),
              ExpectedMergedFont(ReadFile(Work.Path(DefaultFont)), KanjiFont, "out/again"));
}

TEST_F(FontMergeTool, QuietPrintsNothingOnSuccess)
{
    const TRun run = RunTool(Work, {"--quiet", "--out-fnt", "out/q.fnt", "--out-tex", "out/q.tex",
                                    "fonts/normal.fnt", "fonts/kanji.fnt"});
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(run.Out + run.Err, "");
    EXPECT_EQ(ReadFile(Work.Path("out/q.fnt")), ExpectedMergedFont(NormalFont, KanjiFont, "out/q"));
}

TEST_F(FontMergeTool, ReportsAFailureOnStderrWithStatusOne)
{
    const TRun run = RunTool(Work, {"fonts/normal.fnt", "fonts/missing.fnt"});
    EXPECT_EQ(run.ExitStatus, 1);
    EXPECT_EQ(run.Err, "ファイル fonts/missing.fnt は開けません\n");
    const std::string log = LoadLog();
    EXPECT_EQ(run.Out, log.substr(0, log.find("Loading...", 1)) + "Loading...\n");
    EXPECT_EQ(Work.Entries(), (std::vector<std::string>{"fonts", "out"}));
}

TEST_F(FontMergeTool, RefusesBadUsageWithStatusTwo)
{
    const std::vector<std::string> cases[] = {
        {},
        {"fonts/normal.fnt"},
        {"fonts/normal.fnt", "fonts/kanji.fnt", "extra.fnt"},
        {"--bogus", "fonts/normal.fnt", "fonts/kanji.fnt"},
        {"fonts/normal.fnt", "fonts/kanji.fnt", "--out-fnt"},
    };
    for (const auto& arguments : cases) {
        const TRun run = RunTool(Work, arguments);
        EXPECT_EQ(run.ExitStatus, 2) << ::testing::PrintToString(arguments);
        EXPECT_NE(run.Err.find("--help"), std::string::npos) << run.Err;
        EXPECT_EQ(run.Out, "");
    }
    EXPECT_EQ(Work.Entries(), (std::vector<std::string>{"fonts", "out"}));
}

TEST_F(FontMergeTool, ShowsHelp)
{
    const TRun run = RunTool(Work, {"--help"});
    EXPECT_EQ(run.ExitStatus, 0);
    EXPECT_EQ(run.Out.rfind("Usage: quellgard-font-merge [--out-fnt NAME] [--out-tex NAME] [--quiet] NORMAL.fnt "
                            "KANJI.fnt\n", 0), 0u);
}

} // namespace
