// Runs of the quellgard-sample-pairs executable: its command line and where it writes.

#include "fixtures.h"
#include "process_runner.h"
#include "program_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

// Every test passes a fresh temporary folder as the third argument of RunProgram, so relative
// names such as "new" or "." resolve inside it and the checks can look there for what the run
// left.
const std::string SamplePairsTool = ProgramPath(SAMPLE_PAIRS_EXECUTABLE);

// Kept in alphabetical order, because the tests compare it as a whole vector with a sorted
// listing; a name added out of order would fail them.
const std::vector<std::string> SampleFiles{"kanji.fnt", "kanji.tex", "normal.fnt", "normal.tex"};

TEST(SamplePairsTool, ShowsHelpOnStdout)
{
    const TTempFolder work;
    const TRun run = RunProgram(SamplePairsTool, {"--help"}, work.Folder());
    EXPECT_EQ(run.ExitStatus, 0);
    // Searching backwards from position 0 can match only at the very start, so 0 means the output
    // begins with the usage line, and text before it gives npos.
    EXPECT_EQ(run.Out.rfind("Usage: quellgard-sample-pairs FOLDER\n", 0), 0u) << run.Out;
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
    // The joined text is empty only if both streams are, so one check covers a silent run.
    EXPECT_EQ(run.Out + run.Err, "");
    EXPECT_EQ(FolderEntries(work.Path("new")), SampleFiles);

    // Two levels are absent here, "missing" and "new" inside it, and the run must refuse rather
    // than make both.
    const TRun deeper = RunProgram(SamplePairsTool, {"missing/new"}, work.Folder());
    EXPECT_EQ(deeper.ExitStatus, 1);
    EXPECT_EQ(deeper.Err, "Cannot make the folder missing/new: its parent folder must exist and let you write in it, "
                          "and no file may have its name\n");
    WriteFile(work.Path("file"), TBytes{1});
    const TRun onFile = RunProgram(SamplePairsTool, {"file"}, work.Folder());
    EXPECT_EQ(onFile.ExitStatus, 1);
    EXPECT_EQ(onFile.Err, "Cannot make the folder file: its parent folder must exist and let you write in it, and no "
                          "file may have its name\n");
    // Checked after all three runs: "missing" must not have been left behind by the refused one.
    EXPECT_EQ(work.Entries(), (std::vector<std::string>{"file", "new"}));
}

struct TUsageCase {
    std::vector<std::string> Arguments;
    std::string Err;
};

TEST(SamplePairsTool, RefusesBadUsageWithStatusTwo)
{
    const std::string usage = "Usage: quellgard-sample-pairs FOLDER\n"
                              "Writes normal.fnt, normal.tex, kanji.fnt and kanji.tex into FOLDER.\n";
    const auto unknown = [](const std::string& option) {
        return "quellgard-sample-pairs: unknown option: " + option + "\nTry 'quellgard-sample-pairs --help'.\n";
    };
    // The first two rows have the wrong number of folders; the others hold an unknown option,
    // which is reported whether it stands before or after the folder, and in full with any
    // "=value".
    const TUsageCase cases[] = {
        {{}, usage},
        {{"a", "b"}, usage},
        {{"--bogus", "out"}, unknown("--bogus")},
        {{"-x", "out"}, unknown("-x")},
        {{"out", "--help=yes"}, unknown("--help=yes")},
    };
    for (const auto& usageCase : cases) {
        // A new folder for each case keeps anything one run wrongly creates, such as "out", from
        // failing the next.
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
    // Made beforehand, so this run also covers writing into a folder that already exists.
    MakeFolder(work.Path("--help"));
    const TRun run = RunProgram(SamplePairsTool, {"--", "--help"}, work.Folder());
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(run.Out + run.Err, "");
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(FileSystemPath(work.Path("--help"))))
        written.push_back(Utf8Name(entry.path().filename()));
    // Directory iteration has no specified order, so the names are sorted before the comparison.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, SampleFiles);
    EXPECT_EQ(ReadFile(work.Path("--help/kanji.tex")).size(), KanjiTextureSize);
}

#ifndef _WIN32
// A link that leads back to itself is never replaced by a file.
TEST(SamplePairsTool, RefusesAnOutputThatIsALinkLoop)
{
    const TTempFolder work;
    // The relative target is resolved from the link's own folder, so the link names itself and
    // opening it can never reach a file.
    std::filesystem::create_symlink("normal.tex", work.Path("normal.tex"));
    const TRun run = RunProgram(SamplePairsTool, {"."}, work.Folder());
    EXPECT_EQ(run.ExitStatus, 1);
    EXPECT_EQ(run.Err, "ファイル ./normal.tex を作成できません\n");
    // is_symlink looks at the link itself without following it, which a loop would turn into an
    // error.
    EXPECT_TRUE(std::filesystem::is_symlink(work.Path("normal.tex")));
    EXPECT_EQ(work.Entries(), std::vector<std::string>{"normal.tex"}) << "no temporary file left";
}
#endif

} // namespace
