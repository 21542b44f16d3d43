// The programs as they ship have no fault seam (platform/write_faults.h): they hold no name of
// its variable, and a plan of failures in their environment reaches no call of their write path.
// The copies of the same programs that the other tests run obey it.

#include "fixtures.h"
#include "process_runner.h"
#include "program_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace {

const std::string TestedMergeTool = ProgramPath(FONT_MERGE_EXECUTABLE);
const std::string SamplePairsTool = ProgramPath(SAMPLE_PAIRS_EXECUTABLE);
const std::string ShippedMergeTool = ProgramPath(SHIPPED_FONT_MERGE_EXECUTABLE);
const std::vector<std::string> ShippedPrograms{SHIPPED_PROGRAMS};

bool Holds(const TBytes& bytes, std::string_view text)
{
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

void SetFaults(const char* faults)
{
#ifdef _WIN32
    _putenv_s(FaultsVariable, faults);
#else
    if (*faults)
        setenv(FaultsVariable, faults, 1);
    else
        unsetenv(FaultsVariable);
#endif
}

// Runs tool with the plan of failures in its environment alone.
TRun RunWithFaults(const std::string& tool, const char* faults, const std::vector<std::string>& arguments,
                   const std::string& folder)
{
    SetFaults(faults);
    TRun run = RunProgram(tool, arguments, folder);
    SetFaults("");
    return run;
}

TEST(ShippedPrograms, HoldNoNameOfTheFaultPlanVariable)
{
    ASSERT_FALSE(ShippedPrograms.empty());
    for (const std::string& program : ShippedPrograms)
        EXPECT_FALSE(Holds(ReadFile(ProgramPath(program.c_str())), FaultsVariable)) << program;
    EXPECT_TRUE(Holds(ReadFile(TestedMergeTool), FaultsVariable)) << "the test copy has the seam";
}

// The sample pairs merged as the README's first merge does, under a plan that ends the test
// copy's run at the first call of its write path: the shipped merge writes the same pair as a run
// without any plan.
TEST(ShippedMerge, IgnoresAPlannedDeathThatEndsTheTestCopy)
{
    const TTempFolder work;
    ASSERT_EQ(RunProgram(SamplePairsTool, {"samples"}, work.Folder()).ExitStatus, 0);
    const std::vector<std::string> outputs{"merged.fnt", "merged.tex"};
    const auto arguments = [&](const std::string& folder) {
        MakeFolder(work.Path(folder));
        return std::vector<std::string>{"--quiet", "--out-fnt", folder + "/" + outputs[0], "--out-tex",
                                        folder + "/" + outputs[1], "samples/normal.fnt", "samples/kanji.fnt"};
    };
    const TRun planless = RunProgram(TestedMergeTool, arguments("planless"), work.Folder());
    ASSERT_EQ(planless.ExitStatus, 0) << planless.Err;

    const TRun shipped = RunWithFaults(ShippedMergeTool, "die=1", arguments("shipped"), work.Folder());
    EXPECT_EQ(shipped.ExitStatus, 0) << shipped.Err;
    EXPECT_EQ(shipped.Out + shipped.Err, "");
    for (const std::string& name : outputs)
        EXPECT_EQ(ReadFile(work.Path("shipped/" + name)), ReadFile(work.Path("planless/" + name))) << name;

    const TRun tested = RunWithFaults(TestedMergeTool, "die=1", arguments("tested"), work.Folder());
    EXPECT_EQ(tested.ExitStatus, KilledStatus) << tested.Err;
    const std::vector<std::string> left = FolderEntries(work.Path("tested"));
    for (const std::string& name : outputs)
        EXPECT_EQ(std::count(left.begin(), left.end(), name), 0) << name << " written before the planned death";
}

} // namespace
