// Runs of quellgard-font-merge that are killed, interrupted or run side by side into the same
// outputs: the folder always ends with a whole pair and nothing else.

#include "files_and_code_page.h"
#include "fixtures.h"
#include "png_fixtures.h"
#include "program_path.h"
#include "platform.h"
#include "process_runner.h"
#include "test_shard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#ifndef _WIN32
#include <chrono>
#include <csignal>
#include <memory>
#include <thread>
#endif
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace {

const std::string MergeTool = ProgramPath(FONT_MERGE_EXECUTABLE);
const std::string EditTool = ProgramPath(FONT_EDIT_EXECUTABLE);

// Runs the tool with the write path's faults planned (write_faults.h) for it alone.
TRun RunWithFaults(const std::string& faults, const std::vector<std::string>& arguments, const std::string& folder,
                   const std::string& tool = MergeTool)
{
#ifdef _WIN32
    _putenv_s(FaultsVariable, faults.c_str());
    TRun run = RunProgram(tool, arguments, folder);
    _putenv_s(FaultsVariable, "");
#else
    setenv(FaultsVariable, faults.c_str(), 1);
    TRun run = RunProgram(tool, arguments, folder);
    unsetenv(FaultsVariable);
#endif
    return run;
}

using TFiles = std::map<std::string, TBytes>;

#ifdef _WIN32
// Whether the system hides a file whose name begins with a dot, as Wine does: there the
// replacement's own files are hidden from the moment they exist, by their names.
bool DotNamesAreHidden(const TTempFolder& work)
{
    const std::string probe = work.Path(".probe");
    WriteFile(probe, {});
    SetFileAttributesW(FileSystemPath(probe).c_str(), FILE_ATTRIBUTE_NORMAL);
    const bool hidden = ShownFlags(probe) & FILE_ATTRIBUTE_HIDDEN;
    std::filesystem::remove(FileSystemPath(probe));
    return hidden;
}
#endif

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
        if (Editing)
            return EditArguments(seed);
        const std::string font = "fonts/normal" + std::to_string(seed) + ".fnt";
        if (!std::filesystem::exists(FileSystemPath(Work.Path(font))))
            WriteFontPair(Work, font, NormalFont(seed), "fonts/normal" + std::to_string(seed) + "_tex.tex",
                          NormalTexture(seed));
        return {"--quiet", "--out-fnt", "out/" + DefaultFont, "--out-tex", "out/" + TextureOutput, font,
                "fonts/kanji.fnt"};
    }

    TFiles Pair(std::uint8_t seed) const
    {
        if (Editing)
            return EditedPair(seed);
        return {{DefaultFont, ExpectedMergedFont(NormalFont(seed), KanjiFont, TextureField)},
                {TextureOutput, ExpectedMergedTexture(NormalTexture(seed), KanjiTexture)}};
    }

    // The output texture in a folder of its own below the font's.
    void TextureInAFolderOfItsOwn()
    {
        TextureOutput = "tex/" + DefaultTexture;
        TextureField = "tex" + std::string(1, Platform::PreferredDelimiter) + "JaUser_Runic_Glyph_Regular_0_Lod_A";
    }

    // The runs are the editor's instead: each edits the pair in the output folder in place, with
    // a picture and a table of its own, and gives EditedPair(seed) whatever pair it found there.
    void EditInstead()
    {
        Editing = true;
        Tool = EditTool;
    }

    std::vector<std::string> EditArguments(std::uint8_t seed)
    {
        const std::string picture = "fonts/edit" + std::to_string(seed) + ".png";
        const std::string table = "fonts/edit" + std::to_string(seed) + ".csv";
        WriteFile(Work.Path(picture), EncodeTestPng(EditPicture(seed)));
        const std::string row = "entry,c0,c1,c2,c3,c4,c5,c6,c7\n1," + std::to_string(seed) + "e-3,0,0,0,0,0,0,0\n";
        WriteFile(Work.Path(table), TBytes(row.begin(), row.end()));
        return {"--quiet", "--png", picture, "--table", table, "out/" + DefaultFont};
    }

    static TPngDescription EditPicture(std::uint8_t seed)
    {
        TPngDescription spec;
        spec.Width = 256;
        spec.Height = 256;
        spec.Sample = [seed](std::size_t x, std::size_t y, std::size_t channel) {
            return static_cast<unsigned>((x * 3 + y * 5 + channel * 7 + seed) % 256);
        };
        return spec;
    }

    TFiles EditedPair(std::uint8_t seed) const
    {
        TBytes font = WithCoordinatesWithinTexture(MakeFont(TextureField, 3, 15000));
        SetCoordinateBits(font, 1, 0, FloatBits(std::stof(std::to_string(seed) + "e-3")));
        for (std::size_t index = 1; index < 8; ++index)
            SetCoordinateBits(font, 1, index, 0);
        TBytes texture = NormalTexture(3);
        const TBytes pixels = ExpectedRgba(EditPicture(seed));
        std::copy(pixels.begin(), pixels.end(), texture.begin() + 8);
        return {{DefaultFont, font}, {TextureOutput, texture}};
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
#ifdef _WIN32
        // A visible font and a system texture, which every replacement of theirs keeps so.
        SetFileAttributesW(FileSystemPath(Work.Path("out/" + TextureOutput)).c_str(), FILE_ATTRIBUTE_SYSTEM);
#endif
    }

    // What the folder shows after a run: the outputs as SetOutputs gave them, whatever ended the
    // run before; and where the system hides names that begin with a dot, whatever else a
    // killed run left is hidden.
    void ExpectOutputsShownAsBefore() const
    {
#ifdef _WIN32
        if (DotNamesAreHidden(Work)) {
            for (const auto& [name, bytes] : Outputs()) {
                if (name != DefaultFont && name != TextureOutput) {
                    EXPECT_EQ(ShownFlags(Work.Path("out/" + name)) & FILE_ATTRIBUTE_HIDDEN,
                              DWORD{FILE_ATTRIBUTE_HIDDEN})
                        << name << " is left visible";
                }
            }
        }
        EXPECT_EQ(ShownFlags(Work.Path("out/" + DefaultFont)), DWORD{0});
        EXPECT_EQ(ShownFlags(Work.Path("out/" + TextureOutput)), DWORD{FILE_ATTRIBUTE_SYSTEM});
#endif
    }

    TTempFolder Work;
    bool Editing = false;
    std::string Tool = MergeTool;
    std::string TextureOutput = DefaultTexture;
    std::string TextureField = "JaUser_Runic_Glyph_Regular_0_Lod_A";
    TBytes KanjiFont = MakeFont("kanji_tex", 2, 15000);
    TBytes KanjiTexture = PatternBytes(KanjiTextureSize, 4);
};

struct TKilledCase {
    const char* Label;
    bool InTwoFolders;
    bool Editing;
};

void PrintTo(const TKilledCase& killed, std::ostream* out)
{
    *out << killed.Label;
}

class FontMergeKilled : public FontMergeReplacement, public ::testing::WithParamInterface<TKilledCase> {
protected:
    void SetUp() override
    {
        FontMergeReplacement::SetUp();
        if (GetParam().InTwoFolders)
            TextureInAFolderOfItsOwn();
        if (GetParam().Editing)
            EditInstead();
    }

    // Runs the tool with faults, its outputs first set to old; whether it was killed.
    bool KilledAt(const std::string& faults, const TFiles& old)
    {
        SetOutputs(old);
        const TRun first = RunWithFaults(faults, Arguments(11), Work.Folder(), Tool);
        EXPECT_TRUE(first.ExitStatus == 0 || first.ExitStatus == KilledStatus) << first.Err;
        if (first.ExitStatus == 0)
            ExpectOutputsShownAsBefore();
        return first.ExitStatus == KilledStatus;
    }

    // The calls to kill a run at: those of a whole run, found by halving (a run with fewer is
    // not killed), but for those in the middle of the run of patch writes that copying the
    // kanji texture makes, of which every 16th.
    std::vector<int> KillPoints(const std::string& links, const TFiles& old)
    {
        const auto killedAt = [&](int call) { return KilledAt("die=" + std::to_string(call) + links, old); };
        int calls = 1;
        while (killedAt(calls * 2))
            calls *= 2;
        for (int step = calls / 2; step > 0; step /= 2)
            if (killedAt(calls + step))
                calls += step;
        EXPECT_FALSE(killedAt(calls + 1));
        constexpr int Ends = 30;
        constexpr int MiddleStep = 16;
        std::vector<int> points;
        for (int call = 1; call <= calls; ++call)
            if (call <= Ends || call > calls - Ends || call % MiddleStep == 0)
                points.push_back(call);
        return points;
    }
};

// A run ended at each call of its write path as a kill would end it, with hard links and
// without, its outputs in one folder or two: the next run finishes or undoes what it left and
// writes its own pair, and nothing else stays in the folders.
// Invariants 1, 2 and 8 (output_file.h).
TEST_P(FontMergeKilled, TheRunAfterOneKilledAtAnyCallLeavesJustItsPair)
{
    const TFiles old = Pair(10);
    int killed = 0;
    const std::string linkSettings[] = {"", " nolinks"};
    for (std::size_t setting = 0; setting < std::size(linkSettings); ++setting) {
        if (!TestShardHasPartOf(setting, std::size(linkSettings)))
            continue;
        const std::string& links = linkSettings[setting];
        const auto points = KillPoints(links, old);
        for (std::size_t point = 0; point < points.size(); ++point) {
            if (!InTestShard(setting, std::size(linkSettings), point))
                continue;
            const int call = points[point];
            SCOPED_TRACE("killed at call " + std::to_string(call) + links);
            ASSERT_TRUE(KilledAt("die=" + std::to_string(call) + links, old));
            ExpectOutputsShownAsBefore();
            ++killed;
            const TRun second = RunProgram(Tool, Arguments(12), Work.Folder());
            EXPECT_EQ(second.ExitStatus, 0) << second.Err;
            EXPECT_EQ(second.Err, "");
            EXPECT_TRUE(Outputs() == Pair(12)) << "exactly the second pair";
            ExpectOutputsShownAsBefore();
            if (HasFailure())
                return;
        }
    }
    EXPECT_GT(killed, 0);
    RecordProperty("KillPoints", killed);
}

const TKilledCase KilledCases[] = {
    {"InOneFolder", false, false},
    {"InTwoFolders", true, false},
    {"EditedInOneFolder", false, true},
    {"EditedInTwoFolders", true, true},
};

const auto KilledCaseName = [](const ::testing::TestParamInfo<TKilledCase>& killed) {
    return std::string(killed.param.Label);
};

INSTANTIATE_TEST_SUITE_P(Outputs, FontMergeKilled, ::testing::ValuesIn(KilledCases), KilledCaseName);

using FontMergeKilledAndMoved = FontMergeKilled;

// A run killed at each call, its output folder then moved (as to another place, or a drive
// mounted elsewhere): the next run there, of other names in the same folders, leaves the killed
// run's pair whole, old or new, and no hidden file.
// Invariants 2 and 4 (output_file.h).
TEST_P(FontMergeKilledAndMoved, ThenMovedTheNextRunThereLeavesTheKilledPairWhole)
{
    const TFiles old = Pair(10);
    const TFiles merged = Pair(11);
    const auto points = KillPoints("", old);
    for (std::size_t point = 0; point < points.size(); ++point) {
        if (!InTestShard(point))
            continue;
        const int call = points[point];
        SCOPED_TRACE("killed at call " + std::to_string(call));
        ASSERT_TRUE(KilledAt("die=" + std::to_string(call), old));
        std::filesystem::remove_all(FileSystemPath(Work.Path("moved")));
        std::filesystem::rename(FileSystemPath(Work.Path("out")), FileSystemPath(Work.Path("moved")));
        auto arguments = Arguments(12);
        arguments[2] = "moved/other.fnt";
        arguments[4] = "moved/" + std::string(GetParam().InTwoFolders ? "tex/" : "") + "other_0_Lod_A.tex";
        const TRun next = RunProgram(MergeTool, arguments, Work.Folder());
        EXPECT_EQ(next.ExitStatus, 0) << next.Err;
        EXPECT_EQ(next.Err, "");
        TFiles killedPair;
        const auto root = FileSystemPath(Work.Path("moved"));
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            const std::string name = Utf8Name(entry.path().lexically_relative(root).generic_u8string());
            if (!entry.is_directory() && name.find("other") == std::string::npos)
                killedPair[name] = ReadFile(Utf8Name(entry.path()));
        }
        EXPECT_TRUE(killedPair == old || killedPair == merged) << "the killed run's pair whole, and no hidden file";
        std::filesystem::rename(root, FileSystemPath(Work.Path("out")));
        if (HasFailure())
            return;
    }
}

// The merge's runs: the move's next run is a merge of other names.
INSTANTIATE_TEST_SUITE_P(Outputs, FontMergeKilledAndMoved, ::testing::ValuesIn(KilledCases, KilledCases + 2),
                         KilledCaseName);

#ifndef _WIN32
// A run told to end by Ctrl+C, SIGTERM or SIGHUP at a random moment ends at once with the old
// pair or the new one, and nothing else.
// Invariants 1 and 2 (output_file.h).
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
