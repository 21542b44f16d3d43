/*
 * Runs CheckMerge on the packed pairs held in memory and compares its findings with the expected
 * ones. Each test makes fresh pairs, spoils them and passes them through CheckPacked, which hands
 * over the two fonts, the sizes of the textures and the file names. One suite takes its rows from
 * PackedPairMutations, another sets single coordinates, and the last two tests cover shortened
 * fonts and the border of the pasted block.
 */
#include "pair_checks.h"

#include "packed_pairs.h"

#include "param_labels.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TMemoryStreamFnt FontOf(const TBytes& bytes)
{
    TMemoryStreamFnt font;
    font.Assign(bytes);
    return font;
}

// The expected texts in packed_pairs.cpp contain these names as literals.
const std::string NormalFont{PackedNormalFont};
const std::string NormalTexture = std::string(PackedNormalField) + ".tex";
const std::string KanjiFont{PackedKanjiFont};
const std::string KanjiTexture = std::string(PackedKanjiField) + ".tex";

// The checks see only the textures' sizes.
std::vector<TFinding> CheckPacked(const TPackedPairs& pairs)
{
    const TMemoryStreamFnt normal = FontOf(pairs.NormalFont);
    const TMemoryStreamFnt kanji = FontOf(pairs.KanjiFont);
    return CheckMerge({normal, pairs.NormalTexture.size(), NormalFont, NormalTexture},
                      {kanji, pairs.KanjiTexture.size(), KanjiFont, KanjiTexture});
}

class PairChecksMutation : public ::testing::TestWithParam<TPairMutation> {};

TEST_P(PairChecksMutation, FindExactlyWhatMakesTheMergedFontWrong)
{
    TPackedPairs pairs = MakePackedPairs();
    GetParam().Apply(pairs);
    // Compares the whole list, so an extra finding, a missing one or another order fails.
    EXPECT_EQ(CheckPacked(pairs), GetParam().Findings);
}

// GoogleTest evaluates ValuesIn from InitGoogleTest, after static initialization, so the table
// defined in another source file is already filled.
INSTANTIATE_TEST_SUITE_P(PackedPairs, PairChecksMutation, ::testing::ValuesIn(PackedPairMutations),
                         LabelOf<TPairMutation>);

// The normal font's coordinates of entries 0 ... 253: which values are outside [0, 1].
struct TCoordinateCase {
    const char* Label;
    std::vector<std::pair<std::size_t, float>> Values;
    std::string Entries;
};

class PairChecksCoordinates : public ::testing::TestWithParam<TCoordinateCase> {};

TEST_P(PairChecksCoordinates, NameTheEntriesOutsideTheTexture)
{
    TPackedPairs pairs = MakePackedPairs();
    // Coordinate 3 is the y of the top right corner; the entry's other seven keep their packed
    // values.
    for (const auto& [entry, value] : GetParam().Values)
        SetCoordinateBits(pairs.NormalFont, entry, 3, FloatBits(value));
    const std::vector<TFinding> findings = CheckPacked(pairs);
    // An empty Entries means that no finding is expected, and the checks below need one to look
    // at.
    if (GetParam().Entries.empty()) {
        EXPECT_EQ(findings, std::vector<TFinding>{});
        return;
    }
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].Kind, TFindingKind::NormalCoordinatesOutsideTexture);
    // The words around the list make it match as a whole: "entry 4" would not be found in " in
    // entry 40: ".
    EXPECT_NE(findings[0].Text.find(" in " + GetParam().Entries + ": "), std::string::npos) << findings[0].Text;
}

// Every ordered comparison with NaN is false, so asking only whether a value is below 0 or above 1
// would let it through.
constexpr float Nan = std::numeric_limits<float>::quiet_NaN();
constexpr float Infinity = std::numeric_limits<float>::infinity();

const TCoordinateCase CoordinateCases[] = {
    {"BothEndsAndNegativeZero", {{40, 0.0f}, {41, 1.0f}, {42, -0.0f}}, ""},
    {"JustAboveOne", {{40, 1.0000001f}}, "entry 40"},
    {"TinyNegative", {{0, -1e-40f}}, "entry 0"},
    {"NaNAndInfinities", {{3, Nan}, {7, Infinity}, {8, -Infinity}, {9, 2.0f}, {12, -1.0f}},
     "entries 3, 7-9, 12"},
    // Entries 254 and 255 are taken from the kanji font: theirs do not count.
    {"OnlyTheRescaledEntries", {{253, 1.5f}, {254, 1.5f}, {255, Nan}}, "entry 253"},
};

INSTANTIATE_TEST_SUITE_P(Values, PairChecksCoordinates, ::testing::ValuesIn(CoordinateCases),
                         LabelOf<TCoordinateCase>);

TEST(PairChecks, LeaveFontsWithoutAGlyphTableToGenerate)
{
    TPackedPairs pairs = MakePackedPairs();
    pairs.NormalFont.resize(14631);
    pairs.KanjiFont.resize(268);
    // This size is wrong for a kanji texture too, yet no finding is expected beside the shortened
    // fonts.
    pairs.KanjiTexture.resize(100);
    EXPECT_EQ(CheckPacked(pairs), std::vector<TFinding>{});
}

TEST(PairChecks, KanjiGlyphsBesideThePastedBlockAreNoFinding)
{
    TPackedPairs pairs = MakePackedPairs();
    // The block covers columns and rows 0 to 255, so a box starting at 256 in either direction
    // just misses it.
    SetGlyphBox(pairs.KanjiFont, 254, {256, 0, 280, 24}, 2048, 2048);
    SetGlyphBox(pairs.KanjiFont, 255, {0, 256, 24, 280}, 2048, 2048);
    EXPECT_EQ(CheckPacked(pairs), std::vector<TFinding>{});
    // Overlaps the block in the single pixel 255,255, which is enough. Entry 254 still lies beside
    // it, so only 255 is named.
    SetGlyphBox(pairs.KanjiFont, 255, {255, 255, 280, 280}, 2048, 2048);
    ASSERT_EQ(CheckPacked(pairs).size(), 1u);
    EXPECT_NE(CheckPacked(pairs)[0].Text.find("has entry 255 inside"), std::string::npos);
}

} // namespace
