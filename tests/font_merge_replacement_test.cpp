// Runs of quellgard-font-merge that are killed, interrupted or run side by side into the same
// outputs: the folder always ends with a whole pair and nothing else.

#include "fixtures.h"
#include "program_path.h"
#include "platform.h"
#include "process_runner.h"
#include "test_shard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <random>
#ifndef _WIN32
#include <chrono>
#include <csignal>
#include <memory>
#include <thread>
#endif

namespace {

const std::string MergeTool = ProgramPath(FONT_MERGE_EXECUTABLE);

const char* const FaultsVariable = "QUELLGARD_WRITE_FAULTS";
// How a run that the planned faults end shows: killed, or on Windows terminated with
// ERROR_PROCESS_ABORTED.
#ifdef _WIN32
constexpr int KilledStatus = 1067;
#else
constexpr int KilledStatus = -1;
#endif

// Runs the tool with the write path's faults planned (write_faults.h) for it alone.
TRun RunWithFaults(const std::string& faults, const std::vector<std::string>& arguments, const std::string& folder)
{
#ifdef _WIN32
    _putenv_s(FaultsVariable, faults.c_str());
    TRun run = RunProgram(MergeTool, arguments, folder);
    _putenv_s(FaultsVariable, "");
#else
    setenv(FaultsVariable, faults.c_str(), 1);
    TRun run = RunProgram(MergeTool, arguments, folder);
    unsetenv(FaultsVariable);
#endif
    return run;
}

using TFiles = std::map<std::string, TBytes>;

// Input pairs that each give a merged pair of their own, and an output folder.
class FontMergeReplacement : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeFolder(Work.Path("fonts"));
        MakeFolder(Work.Path("out"));
        WriteFontPair(Work, "fonts/kanji.fnt", KanjiFont, "fonts/kanji_tex.tex", KanjiTexture);
    }

    // The arguments of a run whose merged pair is Pair(seed).
    std::vector<std::string> Arguments(std::uint8_t seed)
    {
        const std::string font = "fonts/normal" + std::to_string(seed) + ".fnt";
        if (!std::filesystem::exists(FileSystemPath(Work.Path(font))))
            WriteFontPair(Work, font, NormalFont(seed), "fonts/normal" + std::to_string(seed) + "_tex.tex",
                          NormalTexture(seed));
        return {"--quiet", "--out-fnt", "out/" + DefaultFont, "--out-tex", "out/" + TextureOutput, font,
                "fonts/kanji.fnt"};
    }

    TFiles Pair(std::uint8_t seed) const
    {
        return {{DefaultFont, ExpectedMergedFont(NormalFont(seed), KanjiFont, TextureField)},
                {TextureOutput, ExpectedMergedTexture(NormalTexture(seed), KanjiTexture)}};
    }

    // The output texture in a folder of its own below the font's.
    void TextureInAFolderOfItsOwn()
    {
        TextureOutput = "tex/" + DefaultTexture;
        TextureField = "tex" + std::string(1, Platform::PreferredDelimiter) + "JaUser_Runic_Glyph_Regular_0_Lod_A";
    }

    static TBytes NormalFont(std::uint8_t seed)
    {
        return WithCoordinatesWithinTexture(MakeFont("normal" + std::to_string(seed) + "_tex", seed, 16000));
    }
    static TBytes NormalTexture(std::uint8_t seed) { return PatternBytes(NormalTextureSize, seed); }

    // Every file under the output folder with its bytes, by its name there.
    TFiles Outputs() const
    {
        TFiles files;
        const auto root = FileSystemPath(Work.Path("out"));
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
            if (!entry.is_directory())
                files[Utf8Name(entry.path().lexically_relative(root).generic_u8string())] =
                    ReadFile(Utf8Name(entry.path()));
        return files;
    }

    void SetOutputs(const TFiles& files)
    {
        std::filesystem::remove_all(FileSystemPath(Work.Path("out")));
        MakeFolder(Work.Path("out/tex"));
        for (const auto& [name, bytes] : files)
            WriteFile(Work.Path("out/" + name), bytes);
    }

    TTempFolder Work;
    std::string TextureOutput = DefaultTexture;
    std::string TextureField = "JaUser_Runic_Glyph_Regular_0_Lod_A";
    TBytes KanjiFont = MakeFont("kanji_tex", 2, 15000);
    TBytes KanjiTexture = PatternBytes(KanjiTextureSize, 4);
};

class FontMergeKilled : public FontMergeReplacement, public ::testing::WithParamInterface<bool> {};

// A run ended at each call of its write path as a kill would end it, with hard links and
// without, its outputs in one folder or two: the next run finishes or undoes what it left and
// writes its own pair, and nothing else stays in the folders.
TEST_P(FontMergeKilled, TheRunAfterOneKilledAtAnyCallLeavesJustItsPair)
{
    if (GetParam())
        TextureInAFolderOfItsOwn();
    const TFiles old = Pair(10);
    int killed = 0;
    const std::string linkSettings[] = {"", " nolinks"};
    for (std::size_t setting = 0; setting < std::size(linkSettings); ++setting) {
        if (!TestShardHasPartOf(setting, std::size(linkSettings)))
            continue;
        const std::string& links = linkSettings[setting];
        const auto killedAt = [&](int call) {
            SetOutputs(old);
            const TRun first = RunWithFaults("die=" + std::to_string(call) + links, Arguments(11), Work.Folder());
            EXPECT_TRUE(first.ExitStatus == 0 || first.ExitStatus == KilledStatus) << first.Err;
            return first.ExitStatus == KilledStatus;
        };
        // The calls of a whole run, found by halving: a run with fewer is not killed.
        int calls = 1;
        while (killedAt(calls * 2))
            calls *= 2;
        for (int step = calls / 2; step > 0; step /= 2)
            if (killedAt(calls + step))
                calls += step;
        // Every call but those in the middle of the run of patch writes that copying the kanji
        // texture makes, of which every 16th.
        constexpr int Ends = 30;
        constexpr int MiddleStep = 16;
        std::size_t killPoint = 0;
        for (int call = 1; call <= calls; ++call) {
            if (call > Ends && call <= calls - Ends && call % MiddleStep != 0)
                continue;
            if (!InTestShard(setting, std::size(linkSettings), killPoint++))
                continue;
            SCOPED_TRACE("killed at call " + std::to_string(call) + links);
            ASSERT_TRUE(killedAt(call));
            ++killed;
            const TRun second = RunProgram(MergeTool, Arguments(12), Work.Folder());
            EXPECT_EQ(second.ExitStatus, 0) << second.Err;
            EXPECT_EQ(second.Err, "");
            EXPECT_TRUE(Outputs() == Pair(12)) << "exactly the second pair";
            if (HasFailure())
                return;
        }
        EXPECT_FALSE(killedAt(calls + 1));
    }
    EXPECT_GT(killed, 0);
    RecordProperty("KillPoints", killed);
}

INSTANTIATE_TEST_SUITE_P(Outputs, FontMergeKilled, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& folders) {
                             return folders.param ? "InTwoFolders" : "InOneFolder";
                         });

#ifndef _WIN32
// A run told to end by Ctrl+C, SIGTERM or SIGHUP at a random moment ends at once with the old
// pair or the new one, and nothing else.
TEST_F(FontMergeReplacement, AnInterruptedRunLeavesTheOldPairOrTheNewOne)
{
    const TFiles old = Pair(20);
    const TFiles merged = Pair(21);
    const auto arguments = Arguments(21);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(RunProgram(MergeTool, arguments, Work.Folder()).ExitStatus, 0);
    const auto runTime = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);

    std::mt19937 random(20);
    std::uniform_int_distribution<long> moment(0, runTime.count());
    constexpr int Interruptions = 60;
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    std::map<std::string, int> ends;
    for (int run = 0; run < Interruptions; ++run) {
        SCOPED_TRACE(run);
        SetOutputs(old);
        TStartedProgram program(MergeTool, arguments, Work.Folder());
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        program.Signal(signals[run % std::size(signals)]);
        const TRun ended = program.Wait();
        const TFiles outputs = Outputs();
        EXPECT_TRUE(outputs == old || outputs == merged) << "a whole pair and nothing else";
        EXPECT_TRUE(ended.ExitStatus == 0 || program.EndingSignal == signals[run % std::size(signals)]);
        ++ends[outputs == old ? "old" : "new"];
        if (HasFailure())
            return;
    }
    RecordProperty("EndedWithTheOldPair", ends["old"]);
    RecordProperty("EndedWithTheNewPair", ends["new"]);
}

// Runs started together into the same outputs, in rounds: each round ends with the whole pair
// of one run that wrote, and a run that did not write says so.
TEST_F(FontMergeReplacement, RunsSideBySideEndWithOneRunsWholePair)
{
    constexpr int Rounds = 50;
    constexpr std::uint8_t RunsAtOnce = 4;
    for (std::uint8_t seed = 30; seed < 30 + RunsAtOnce; ++seed)
        Arguments(seed);
    int refused = 0;
    for (int round = 0; round < Rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        SetOutputs(Pair(29));
        std::vector<std::unique_ptr<TStartedProgram>> programs;
        for (std::uint8_t seed = 30; seed < 30 + RunsAtOnce; ++seed)
            programs.push_back(std::make_unique<TStartedProgram>(MergeTool, Arguments(seed), Work.Folder()));
        std::vector<std::uint8_t> wrote;
        for (std::uint8_t run = 0; run < RunsAtOnce; ++run) {
            const TRun ended = programs[run]->Wait();
            if (ended.ExitStatus == 0) {
                wrote.push_back(static_cast<std::uint8_t>(30 + run));
                continue;
            }
            ++refused;
            EXPECT_EQ(ended.ExitStatus, 1);
            EXPECT_NE(ended.Err.find("is in use by another Generate: nothing was written"), std::string::npos)
                << ended.Err;
        }
        const TFiles outputs = Outputs();
        EXPECT_TRUE(std::any_of(wrote.begin(), wrote.end(), [&](std::uint8_t seed) { return outputs == Pair(seed); }))
            << "the whole pair of a run that wrote, and nothing else";
        if (HasFailure())
            return;
    }
    RecordProperty("Refused", refused);
}
#endif

// A second copy that finds the output folder held waits a bounded time, then stops before
// writing anything and says why.
TEST_F(FontMergeReplacement, ACopyThatFindsTheFolderHeldStopsAndSaysSo)
{
    const TFiles old = Pair(40);
    SetOutputs(old);
    const auto folder = Platform::CanonicalFolder(Work.Path("out"));
    ASSERT_TRUE(folder);
    TRun run{};
    {
        const Platform::TFolderLock held(*folder);
        ASSERT_TRUE(held.IsHeld());
        run = RunProgram(MergeTool, Arguments(41), Work.Folder());
    }
    EXPECT_EQ(run.ExitStatus, 1);
    EXPECT_EQ(run.Err, "The output folder " + *folder +
                           " is in use by another Generate: nothing was written after waiting 5 seconds\n");
    EXPECT_TRUE(Outputs() == old);
}

} // namespace
