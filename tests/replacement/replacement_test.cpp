// The pair of outputs under failures of every call of the write path, a second writer, shared
// folders, and the metadata a replaced output keeps.

#include "convert_error.h"
#include "font_converter.h"
#include "output_file.h"
#include "texture_file_merge.h"
#include "pair_output.h"
#include "platform.h"
#include "write_faults.h"

#include "files_and_code_page.h"
#include "fixtures.h"
#include "process_runner.h"
#include "test_shard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#ifdef _WIN32
#include "file_security.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

namespace {

const std::string Picture = "merged.png";

struct TReplacementCase {
    const char* Label;
    bool WithPicture;
    bool NoHardLinks;
    bool OutputsExist;
    TKanjiTexture KanjiTexture = TKanjiTexture::InMemory;
    // The editor's writing of an edited pair (or of its texture alone) instead of Generate.
    enum { Merge, EditedPair, EditedTexture } Writer = Merge;
};

void PrintTo(const TReplacementCase& replacement, std::ostream* out)
{
    *out << replacement.Label;
}

// Two loaded pairs, an output folder, and the outputs' old bytes, each output's its own.
class Replacement : public ::testing::TestWithParam<TReplacementCase> {
protected:
    void SetUp() override
    {
        Surroundings.Folder = Output.Folder();
        Converter = std::make_unique<TFontConverter>(Surroundings, GetParam().KanjiTexture);
        Converter->OpenNormal(WriteFontPair(Fonts, "normal.fnt", NormalFont, "normal_tex.tex", NormalTexture));
        Converter->OpenKanji(WriteFontPair(Fonts, "kanji.fnt", KanjiFont, "kanji_tex.tex", KanjiTexture));
        Old = {{DefaultFont, PatternBytes(100, 7)}, {DefaultTexture, PatternBytes(50, 8)}};
        New = {{DefaultFont, ExpectedMergedFont(NormalFont, KanjiFont, "JaUser_Runic_Glyph_Regular_0_Lod_A")},
               {DefaultTexture, ExpectedMergedTexture(NormalTexture, KanjiTexture)}};
        if (GetParam().WithPicture) {
            Old[Picture] = PatternBytes(30, 9);
            New[Picture] = PictureBytes;
        }
        if (GetParam().Writer != TReplacementCase::Merge)
            New = {{DefaultFont, PatternBytes(14700, 11)}, {DefaultTexture, PatternBytes(5000, 12)}};
        if (GetParam().Writer == TReplacementCase::EditedTexture) {
            Old.erase(DefaultFont);
            New.erase(DefaultFont);
        }
    }

    // The edited pair's files as the editor writes them, the texture in pieces as its picture's
    // rows come; its warnings go to the log, as the editor shows them.
    void WriteEdited()
    {
        std::vector<std::string> paths;
        for (const auto& [name, bytes] : New)
            paths.push_back(Output.Path(name));
        const auto warnings = WriteOutputs(paths, [&](TOutputFolders& held) {
            std::vector<std::unique_ptr<TPairOutput>> outputs;
            std::vector<TPairOutput*> committed;
            for (const auto& [name, bytes] : New) {
                outputs.push_back(std::make_unique<TPairOutput>(held, Output.Path(name), name));
                const std::span<const std::uint8_t> all(bytes);
                const std::size_t half = name == DefaultTexture ? all.size() / 2 : all.size();
                outputs.back()->Append(all.first(half));
                outputs.back()->Append(all.subspan(half));
                committed.push_back(outputs.back().get());
            }
            CommitPair(committed);
        });
        for (const auto& warning : warnings)
            Surroundings.Log.push_back(warning);
    }

    void TearDown() override { Platform::PlanWriteFaults({}); }

    // Empties the output folder and puts the old outputs there (none when they are to be new).
    void ResetOutputs()
    {
        for (const auto& name : Output.Entries())
            std::filesystem::remove(FileSystemPath(Output.Path(name)));
        if (GetParam().OutputsExist)
            for (const auto& [name, bytes] : Old)
                WriteFile(Output.Path(name), bytes);
#ifdef _WIN32
        if (GetParam().OutputsExist)
            SetFileAttributesW(FileSystemPath(Output.Path(DefaultTexture)).c_str(), FILE_ATTRIBUTE_SYSTEM);
#endif
    }

    // On Windows every output there shows as the old one did (a visible font and picture, a
    // system texture), or as a new output: visible.
    void ExpectOutputsShownAsBefore() const
    {
#ifdef _WIN32
        for (const auto& [name, bytes] : Old) {
            if (!std::filesystem::exists(FileSystemPath(Output.Path(name))))
                continue;
            const DWORD shown = GetParam().OutputsExist && name == DefaultTexture ? FILE_ATTRIBUTE_SYSTEM : 0;
            EXPECT_EQ(ShownFlags(Output.Path(name)), shown) << name;
        }
#endif
    }

    // Generate with the planned failures; the message when it fails.
    std::optional<std::string> GenerateWith(const std::set<int>& failing)
    {
        Platform::TWriteFaults faults;
        faults.Fail = failing;
        faults.NoHardLinks = GetParam().NoHardLinks;
        Platform::PlanWriteFaults(faults);
        Surroundings.Log.clear();
        std::optional<std::string> message;
        try {
            if (GetParam().Writer != TReplacementCase::Merge)
                WriteEdited();
            else if (GetParam().WithPicture)
                Converter->Generate(TFontConverter::TExtraOutput{
                    Output.Path(Picture), [this](TMergedTextureBytes&, TOutputFile& output) {
                        output.Append(PictureBytes);
                        output.Finish();
                    }});
            else
                Converter->Generate();
        } catch (const TConvertError& error) {
            message = error.what();
        }
        CallsMade = Platform::WriteCallsMade();
        Platform::PlanWriteFaults({});
        return message;
    }

    // Every file in the output folder that is not an output.
    std::vector<std::string> Others() const
    {
        std::vector<std::string> others;
        for (const auto& name : Output.Entries())
            if (!New.contains(name))
                others.push_back(name);
        return others;
    }

    // After a failure: each output holds its old state, or the message names it and the hidden
    // file that holds its old bytes; every other file in the folder is named in the message.
    void ExpectOldPairOrNamed(const std::string& message)
    {
        for (const auto& [name, oldBytes] : Old) {
            const std::string path = Output.Path(name);
            const bool exists = std::filesystem::exists(FileSystemPath(path));
            const bool untouched = GetParam().OutputsExist ? exists && ReadFile(path) == oldBytes : !exists;
            if (untouched)
                continue;
            EXPECT_NE(message.find(name + " could not be "), std::string::npos) << name << " changed: " << message;
            if (!GetParam().OutputsExist) {
                EXPECT_EQ(message.find("kept in"), std::string::npos) << "no old bytes to keep: " << message;
                continue;
            }
            const auto others = Others();
            EXPECT_TRUE(std::any_of(others.begin(), others.end(), [&](const std::string& other) {
                return message.find(Output.Path(other)) != std::string::npos && ReadFile(Output.Path(other)) == oldBytes;
            })) << "the old bytes of " << name << " in a file that the message names: " << message;
        }
        for (const auto& other : Others())
            EXPECT_NE(message.find(Output.Path(other)), std::string::npos) << other << " left unnamed: " << message;
        ExpectOutputsShownAsBefore();
    }

    // After a success: the new pair, and every other file named in the warning.
    void ExpectNewPair()
    {
        for (const auto& [name, bytes] : New)
            EXPECT_EQ(ReadFile(Output.Path(name)), bytes) << name;
        const std::string warning = Surroundings.Log.empty() ? std::string() : Surroundings.Log.back();
        for (const auto& other : Others())
            EXPECT_NE(warning.find(Output.Path(other)), std::string::npos) << other << " left unnamed: " << warning;
        ExpectOutputsShownAsBefore();
    }

    TTempFolder Fonts;
    TTempFolder Output;
    TRecordingSurroundings Surroundings;
    std::unique_ptr<TFontConverter> Converter;
    TBytes NormalFont = MakeFont("normal_tex", 1, 15000);
    TBytes KanjiFont = MakeFont("kanji_tex", 2, 14632);
    TBytes NormalTexture = PatternBytes(262152, 3);
    TBytes KanjiTexture = PatternBytes(2089992, 4);
    TBytes PictureBytes = PatternBytes(40, 10);
    std::map<std::string, TBytes> Old;
    std::map<std::string, TBytes> New;
    int CallsMade = 0;
};

// Each call of the write path fails, and each pair of calls: the failed Generate leaves the old
// pair or names what it could not put back, and the next one writes the new pair and leaves
// nothing else, whatever the failed one left.
// Invariants 1, 2 and 8 (output_file.h).
TEST_P(Replacement, SurvivesEveryFailedCallAndEveryPairOfThem)
{
    ResetOutputs();
    ASSERT_EQ(GenerateWith({}), std::nullopt);
    ExpectNewPair();
    ResetOutputs();
    ASSERT_EQ(GenerateWith({}), std::nullopt);
    const int calls = CallsMade;
    ASSERT_GT(calls, 0);

    // Pairs among the first and the last calls: all of them, but for the run of one patch
    // write per texture row that copying the kanji texture makes, where one failure in the
    // middle is as good as another.
    constexpr int PairWindow = 20;
    const auto paired = [calls](int call) { return call <= PairWindow || call > calls - PairWindow; };
    std::vector<std::set<int>> plans;
    for (int first = 1; first <= calls; ++first) {
        plans.push_back({first});
        for (int second = first + 1; second <= calls; ++second)
            if (paired(first) && paired(second))
                plans.push_back({first, second});
    }
    int failed = 0;
    for (std::size_t index = 0; index < plans.size(); ++index) {
        if (!InTestShard(index))
            continue;
        const auto& plan = plans[index];
        SCOPED_TRACE(::testing::PrintToString(plan));
        ResetOutputs();
        const auto message = GenerateWith(plan);
        if (message) {
            ++failed;
            ExpectOldPairOrNamed(*message);
        } else {
            ExpectNewPair();
        }
        ASSERT_EQ(GenerateWith({}), std::nullopt);
        EXPECT_EQ(Others(), std::vector<std::string>{});
        ExpectNewPair();
        if (HasFailure())
            break;
    }
    // The seam is live: some plan makes Generate fail. A shard whose own plans all end well (few
    // plans, many shards) looks for the first that fails.
    for (std::size_t index = 0; failed == 0 && index < plans.size(); ++index) {
        ResetOutputs();
        if (GenerateWith(plans[index]))
            ++failed;
    }
    EXPECT_GT(failed, 0);
    RecordProperty("Calls", calls);
    RecordProperty("Plans", static_cast<int>(plans.size()));
}

const TReplacementCase ReplacementCases[] = {
    {"Pair", false, false, true},
    {"PairWithoutHardLinks", false, true, true},
    {"PairAndPicture", true, false, true},
    {"PairAndPictureWithoutHardLinks", true, true, true},
    {"NewPairAndPicture", true, false, false},
    {"PairWithTheKanjiTextureCopied", false, false, true, TKanjiTexture::CopiedFromFile},
    {"PairWithTheKanjiTextureCopiedWithoutHardLinks", false, true, true, TKanjiTexture::CopiedFromFile},
    {"EditedPair", false, false, true, TKanjiTexture::InMemory, TReplacementCase::EditedPair},
    {"EditedPairWithoutHardLinks", false, true, true, TKanjiTexture::InMemory, TReplacementCase::EditedPair},
    {"NewEditedPair", false, false, false, TKanjiTexture::InMemory, TReplacementCase::EditedPair},
    {"EditedTexture", false, false, true, TKanjiTexture::InMemory, TReplacementCase::EditedTexture},
};

template <typename TCase>
std::string LabelOf(const ::testing::TestParamInfo<TCase>& testCase)
{
    return testCase.param.Label;
}

INSTANTIATE_TEST_SUITE_P(WriteFaults, Replacement, ::testing::ValuesIn(ReplacementCases),
                         LabelOf<TReplacementCase>);

// One pair written over old outputs, for what a single replacement keeps and leaves.
class ReplacedOutput : public Replacement {};

const TReplacementCase PairCase[] = {{"Pair", false, false, true}};

INSTANTIATE_TEST_SUITE_P(Pair, ReplacedOutput, ::testing::ValuesIn(PairCase), LabelOf<TReplacementCase>);

// Hidden files of a run that is over go (those that look like the replacement's own, never
// any other), and a record cut short, of a run that replaced nothing, too.
TEST_P(ReplacedOutput, RemovesWhatRunsThatAreOverLeft)
{
    ResetOutputs();
    for (const auto& name : {".quellgard-1.tmp", ".quellgard-22.bak"})
        WriteFile(Output.Path(name), PatternBytes(10, 1));
    const std::string cutShort = "quellgard replacement 2\n1:1\n0:\n1:0\n12:merged";
    WriteFile(Output.Path(".quellgard-333.intent"), TBytes(cutShort.begin(), cutShort.end()));
    WriteFile(Output.Path(".quellgard-notes.tmp"), PatternBytes(10, 2));
    ASSERT_EQ(GenerateWith({}), std::nullopt);
    for (const auto& [name, bytes] : New)
        EXPECT_EQ(ReadFile(Output.Path(name)), bytes) << name;
    EXPECT_EQ(Others(), std::vector<std::string>{".quellgard-notes.tmp"});
}

#ifdef _WIN32
std::uint64_t FileIdOf(const std::string& path)
{
    const Platform::TInputFile file(path);
    const auto stamp = file.IsOpen() ? file.Stamp() : std::nullopt;
    return stamp ? stamp->File : 0;
}

// A replaced output keeps its access list: one that grants its owner alone stays so, though its
// replacement was made as the folder makes files (Wine's ReplaceFileW carries no list over).
TEST_P(ReplacedOutput, KeepsTheOldOutputsAccessList)
{
    ResetOutputs();
    const std::string font = Output.Path(DefaultFont);
    const std::string texture = Output.Path(DefaultTexture);
    ASSERT_TRUE(SetAccessListText(font, "D:P(A;;FA;;;" + UserSidText() + ")"));
    const std::string ownerOnly = AccessListText(font);
    const std::string asMade = AccessListText(texture);
    ASSERT_NE(ownerOnly, asMade) << "an owner-only list differs from what the folder gives its files";
    ASSERT_EQ(ownerOnly.find(";WD)"), std::string::npos) << ownerOnly;
    const std::uint64_t oldFont = FileIdOf(font);

    ASSERT_EQ(GenerateWith({}), std::nullopt);
    ExpectNewPair();
    EXPECT_NE(FileIdOf(font), oldFont) << "replaced, not written over";
    EXPECT_EQ(AccessListText(font), ownerOnly);
    EXPECT_EQ(AccessListText(texture), asMade);
}

// Each call of the write path fails in turn, the list given back among them: the font holds its
// old bytes or the new ones, owner-only either way.
// Invariants 1 and 2 (output_file.h).
TEST_P(ReplacedOutput, KeepsTheOldOutputsAccessListWhateverCallFails)
{
    const auto reset = [this] {
        ResetOutputs();
        return SetAccessListText(Output.Path(DefaultFont), "D:P(A;;FA;;;" + UserSidText() + ")");
    };
    ASSERT_TRUE(reset());
    const std::string ownerOnly = AccessListText(Output.Path(DefaultFont));
    ASSERT_EQ(GenerateWith({}), std::nullopt);
    const int calls = CallsMade;
    int failed = 0;
    for (int call = 1; call <= calls; ++call) {
        SCOPED_TRACE(call);
        ASSERT_TRUE(reset());
        const auto message = GenerateWith({call});
        if (message) {
            ++failed;
            ExpectOldPairOrNamed(*message);
        } else {
            ExpectNewPair();
        }
        EXPECT_EQ(AccessListText(Output.Path(DefaultFont)), ownerOnly);
        if (HasFailure())
            return;
    }
    EXPECT_GT(failed, 0);
}
#else
constexpr uid_t Nobody = 65534;
constexpr gid_t NoGroup = 65534;

struct stat StatusOf(const std::string& path)
{
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status;
}

std::optional<std::string> Attribute(const std::string& path, const char* name)
{
    std::string value(64, '\0');
    const ssize_t size = getxattr(path.c_str(), name, value.data(), value.size());
    if (size < 0)
        return std::nullopt;
    value.resize(static_cast<std::size_t>(size));
    return value;
}

// What getfacl shows of path's ACL; empty when it cannot.
std::string AccessList(const std::string& path)
{
    const TRun run = RunProgram("/usr/bin/getfacl", {"--omit-header", "--numeric", path}, "/");
    return run.ExitStatus == 0 ? run.Out : std::string();
}

// A replaced output keeps what cp -p keeps: its mode, its ACL, its extended attributes, and,
// replaced by root, its owner; a new output gets the mode that the umask gives.
TEST_P(ReplacedOutput, KeepsTheOldOutputsModeAclAttributesAndOwner)
{
    ResetOutputs();
    const std::string font = Output.Path(DefaultFont);
    const std::string texture = Output.Path(DefaultTexture);
    ASSERT_EQ(chmod(font.c_str(), 0600), 0);
    if (setxattr(font.c_str(), "user.quellgard", "kept", 4, 0) != 0)
        GTEST_SKIP() << "the file system of " << Output.Folder() << " takes no extended attributes";
    if (RunProgram("/usr/bin/setfacl", {"-m", "u:" + std::to_string(Nobody) + ":rw", texture}, "/").ExitStatus != 0)
        GTEST_SKIP() << "setfacl (package acl) cannot give " << texture << " an ACL";
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(font.c_str(), Nobody, NoGroup), 0);
    }
    const auto fontBefore = StatusOf(font);
    const auto textureBefore = StatusOf(texture);
    const std::string accessBefore = AccessList(texture);
    ASSERT_NE(accessBefore.find("user:" + std::to_string(Nobody) + ":rw-"), std::string::npos) << accessBefore;

    ASSERT_EQ(GenerateWith({}), std::nullopt);
    ExpectNewPair();
    const auto fontAfter = StatusOf(font);
    EXPECT_NE(fontAfter.st_ino, fontBefore.st_ino) << "replaced, not written over";
    EXPECT_EQ(fontAfter.st_mode & 07777, 0600u);
    EXPECT_EQ(StatusOf(texture).st_mode, textureBefore.st_mode);
    EXPECT_EQ(Attribute(font, "user.quellgard"), "kept");
    EXPECT_EQ(AccessList(texture), accessBefore);
    if (root) {
        EXPECT_EQ(fontAfter.st_uid, Nobody);
        EXPECT_EQ(fontAfter.st_gid, NoGroup);
    }

    const mode_t mask = umask(0);
    umask(mask);
    Surroundings.FontName = "new.fnt";
    ASSERT_EQ(GenerateWith({}), std::nullopt);
    EXPECT_EQ(StatusOf(Output.Path("new.fnt")).st_mode & 07777, 0666u & ~mask);
}

// Another user's outputs that anyone may write, in a folder shared with the sticky bit: the
// user may not rename over them, nor remove a second name of them. Generate writes them in
// place, with the old bytes kept in a copy of the user's own meanwhile; afterwards, run after
// run, the folder holds the pair and nothing else.
TEST_P(ReplacedOutput, InAStickyFolderLeavesNothingTheUserCannotRemove)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make another user's outputs";
    ResetOutputs();
    ASSERT_EQ(chmod(Output.Folder().c_str(), 01777), 0);
    for (const auto& name : {DefaultFont, DefaultTexture}) {
        ASSERT_EQ(chown(Output.Path(name).c_str(), Nobody, NoGroup), 0);
        ASSERT_EQ(chmod(Output.Path(name).c_str(), 0666), 0);
    }
    constexpr uid_t User = 65533;
    EXPECT_EXIT(
        {
            if (setresgid(User, User, User) != 0 || setresuid(User, User, User) != 0)
                std::_Exit(2);
            const bool twice = !GenerateWith({}) && !GenerateWith({});
            std::_Exit(twice ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(Output.Entries(), (std::vector<std::string>{DefaultFont, DefaultTexture}));
    ExpectNewPair();
    for (const auto& name : {DefaultFont, DefaultTexture})
        EXPECT_EQ(StatusOf(Output.Path(name)).st_uid, Nobody) << name;
}
#endif

} // namespace
