// The pair of outputs under failures of every call of the write path, a second writer, shared
// folders, and the metadata a replaced output keeps.

#include "convert_error.h"
#include "font_converter.h"
#include "platform.h"
#include "write_faults.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

namespace {

const std::string Picture = "merged.png";

struct TReplacementCase {
    const char* Label;
    bool WithPicture;
    bool NoHardLinks;
    bool OutputsExist;
    TKanjiTexture KanjiTexture = TKanjiTexture::InMemory;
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
    }

    // Generate with the planned failures; the message when it fails.
    std::optional<std::string> GenerateWith(const std::set<int>& failing)
    {
        Platform::PlanWriteFaults({failing, 0, GetParam().NoHardLinks});
        Surroundings.Log.clear();
        std::optional<std::string> message;
        try {
            if (GetParam().WithPicture)
                Converter->Generate(TFontConverter::TExtraOutput{Output.Path(Picture), [this](const TMemoryStreamTex&) {
                                                                    TMemoryStream picture;
                                                                    picture.Assign(PictureBytes);
                                                                    return picture;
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
            if (!GetParam().OutputsExist)
                continue;
            const auto others = Others();
            EXPECT_TRUE(std::any_of(others.begin(), others.end(), [&](const std::string& other) {
                return message.find(Output.Path(other)) != std::string::npos && ReadFile(Output.Path(other)) == oldBytes;
            })) << "the old bytes of " << name << " in a file that the message names: " << message;
        }
        for (const auto& other : Others())
            EXPECT_NE(message.find(Output.Path(other)), std::string::npos) << other << " left unnamed: " << message;
    }

    // After a success: the new pair, and every other file named in the warning.
    void ExpectNewPair()
    {
        for (const auto& [name, bytes] : New)
            EXPECT_EQ(ReadFile(Output.Path(name)), bytes) << name;
        const std::string warning = Surroundings.Log.empty() ? std::string() : Surroundings.Log.back();
        for (const auto& other : Others())
            EXPECT_NE(warning.find(Output.Path(other)), std::string::npos) << other << " left unnamed: " << warning;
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
    for (const auto& plan : plans) {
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
};

template <typename TCase>
std::string LabelOf(const ::testing::TestParamInfo<TCase>& testCase)
{
    return testCase.param.Label;
}

INSTANTIATE_TEST_SUITE_P(WriteFaults, Replacement, ::testing::ValuesIn(ReplacementCases),
                         LabelOf<TReplacementCase>);

} // namespace
