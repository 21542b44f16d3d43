/*
 * Feeds fonts and textures to the merge checks and compares the findings that come back. Each test
 * takes a fresh set from MakePackedPairs and changes its bytes or lengths, so no change carries
 * over to another case. Most then go through CheckPacked, which wraps the fonts in streams and
 * gives CheckMerge no texture geometry. The tests of a geometry given by the user call
 * CheckNormalPair or CheckKanjiPair directly instead. The tables of cases drive parameterised
 * tests, whose instances take their names from LabelOf.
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

// These names reach the findings' texts: the message expected further down contains
// normal_tex.tex, so changing the packed field names breaks that comparison.
const std::string NormalFont{PackedNormalFont};
const std::string NormalTexture = std::string(PackedNormalField) + ".tex";
const std::string KanjiFont{PackedKanjiFont};
const std::string KanjiTexture = std::string(PackedKanjiField) + ".tex";

// The checks see only the textures' sizes.
std::vector<TFinding> CheckPacked(const TPackedPairs& pairs)
{
    const TMemoryStreamFnt normal = FontOf(pairs.NormalFont);
    const TMemoryStreamFnt kanji = FontOf(pairs.KanjiFont);
    return CheckMerge({normal, pairs.NormalTexture.size(), NormalFont, NormalTexture, std::nullopt},
                      {kanji, pairs.KanjiTexture.size(), KanjiFont, KanjiTexture, std::nullopt});
}

class PairChecksMutation : public ::testing::TestWithParam<TPairMutation> {};

// The whole vectors are compared, so a missing finding, an extra one or another order fails, not
// only a wrong kind.
TEST_P(PairChecksMutation, FindExactlyWhatMakesTheMergedFontWrong)
{
    TPackedPairs pairs = MakePackedPairs();
    GetParam().Apply(pairs);
    EXPECT_EQ(CheckPacked(pairs), GetParam().Findings);
}

INSTANTIATE_TEST_SUITE_P(PackedPairs, PairChecksMutation, ::testing::ValuesIn(PackedPairMutations),
                         LabelOf<TPairMutation>);

// The normal font's coordinates of entries 0 ... 253 (the top edge's second value): which make a
// cell that reaches outside the 256 x 256 texture.
struct TCoordinateCase {
    const char* Label;
    // Pairs of entry number and value; entries not listed keep their packed coordinates.
    std::vector<std::pair<std::size_t, float>> Values;
    // The list as the finding's text spells it, with its leading "entry" or "entries"; empty when
    // no finding is expected.
    std::string Entries;
};

class PairChecksCoordinates : public ::testing::TestWithParam<TCoordinateCase> {};

TEST_P(PairChecksCoordinates, NameTheEntriesOutsideTheTexture)
{
    TPackedPairs pairs = MakePackedPairs();
    for (const auto& [entry, value] : GetParam().Values)
        SetCoordinateBits(pairs.NormalFont, entry, 3, FloatBits(value));
    const std::vector<TFinding> findings = CheckPacked(pairs);
    if (GetParam().Entries.empty()) {
        EXPECT_EQ(findings, std::vector<TFinding>{});
        return;
    }
    // Stops the test here on any other count, because the lines below read findings[0].
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].Kind, TFindingKind::NormalCellsOutsideTexture);
    // The " in " before and the ": " after make the match cover the whole list: "entry 253" would
    // not be found in a text that says "entries 253-254".
    EXPECT_NE(findings[0].Text.find(" in " + GetParam().Entries + ": "), std::string::npos) << findings[0].Text;
}

constexpr float Nan = std::numeric_limits<float>::quiet_NaN();
constexpr float Infinity = std::numeric_limits<float>::infinity();

// A value times 256 is its pixel row. -0.5 / 256 gives row -0.5, which has to round to 0 and not
// away from zero to -1, while -0.51 / 256 gives -1 and is outside. In the expected lists
// neighbouring entries join into a range, as 7 and 8 do, while 50 and 52 stay apart because 51 is
// not affected.
const TCoordinateCase CoordinateCases[] = {
    {"BothEndsAndNegativeZero", {{40, 0.0f}, {41, 1.0f}, {42, -0.0f}}, ""},
    // Rounded to pixels, these stay on the texture's edge.
    {"JustAboveOne", {{40, 1.0000001f}}, ""},
    {"TinyNegative", {{40, -1e-40f}}, ""},
    {"HalfAPixelOutRoundsIn", {{40, -0.5f / 256}}, ""},
    {"MoreThanHalfAPixelOut", {{40, -0.51f / 256}}, "entry 40"},
    {"BeyondAnyInteger", {{60, 1e30f}, {61, -3e38f}}, "entries 60-61"},
    // A box that holds no pixel draws nothing, wherever it is: the control characters have none.
    {"EmptyBoxFarOut", {{5, 5.0f}}, ""},
    // Entries 3, 7 and 8 have no glyph, but NaN and the infinities count wherever they are.
    {"NaNAndInfinities", {{3, Nan}, {7, Infinity}, {8, -Infinity}, {50, 2.0f}, {52, -1.0f}},
     "entries 3, 7-8, 50, 52"},
    // Entries 254 and 255 are taken from the kanji font: theirs do not count.
    {"OnlyTheRescaledEntries", {{253, 1.5f}, {254, 1.5f}, {255, Nan}}, "entry 253"},
};

INSTANTIATE_TEST_SUITE_P(Values, PairChecksCoordinates, ::testing::ValuesIn(CoordinateCases),
                         LabelOf<TCoordinateCase>);

// The glyph table takes 256 entries of 56 bytes from offset 296, so it ends at 296 + 14336 =
// 14632. The normal font is cut one byte before that end and the kanji font before the table
// begins. Generate refuses such lengths with messages of its own, so the checks have to stay
// silent and must not read past the end.
TEST(PairChecks, LeaveFontsWithoutAGlyphTableToGenerate)
{
    TPackedPairs pairs = MakePackedPairs();
    pairs.NormalFont.resize(14631);
    pairs.KanjiFont.resize(268);
    pairs.KanjiTexture.resize(100);
    EXPECT_EQ(CheckPacked(pairs), std::vector<TFinding>{});
}

// The size the user gives the kanji texture places entries 254 and 255, as it does in the
// inspector's table: at 2048 rows this one is inside the block.
struct TGivenGeometryCase {
    const char* Label;
    TTextureGeometry Geometry;
    // In the order the check returns them: the wrong size comes before the covered glyphs.
    std::vector<TFindingKind> Kinds;
};

class PairChecksGivenGeometry : public ::testing::TestWithParam<TGivenGeometryCase> {};

// The box is stored as fractions of a 2048 x 2048 texture, so the geometry of the case decides
// which pixels it covers. Only the kinds are collected; the wording of the texts does not matter
// here.
TEST_P(PairChecksGivenGeometry, PlaceTheKanjiGlyphsOnIt)
{
    TPackedPairs pairs = MakePackedPairs();
    SetGlyphBox(pairs.KanjiFont, 254, {0, 150, 40, 170}, 2048, 2048);
    const TMemoryStreamFnt kanji = FontOf(pairs.KanjiFont);
    std::vector<TFindingKind> kinds;
    for (const TFinding& finding :
         CheckKanjiPair({kanji, pairs.KanjiTexture.size(), KanjiFont, KanjiTexture, GetParam().Geometry}))
        kinds.push_back(finding.Kind);
    EXPECT_EQ(kinds, GetParam().Kinds);
}

// Geometries are width, then height. The box spans rows 150 to 170 at 2048 rows, inside the pasted
// 256 x 256 block. At 4096 rows it moves to 300 to 340, below the block, so only the size is
// reported; at 1024 rows it moves to 75 to 85 and is still covered. Half the width turns columns 0
// to 40 into 0 to 20, also covered.
const TGivenGeometryCase GivenGeometryCases[] = {
    {"Square", {2048, 2048}, {TFindingKind::KanjiGlyphsUnderPaste}},
    {"TwiceAsHigh", {2048, 4096}, {TFindingKind::KanjiTextureWrongSize}},
    {"HalfAsHigh", {2048, 1024}, {TFindingKind::KanjiTextureWrongSize, TFindingKind::KanjiGlyphsUnderPaste}},
    {"Narrower", {1024, 2048}, {TFindingKind::KanjiTextureWrongSize, TFindingKind::KanjiGlyphsUnderPaste}},
};

INSTANTIATE_TEST_SUITE_P(Sizes, PairChecksGivenGeometry, ::testing::ValuesIn(GivenGeometryCases),
                         LabelOf<TGivenGeometryCase>);

TEST(PairChecks, TakeTheNormalTextureAsTheUserGivesIt)
{
    TPackedPairs pairs = MakePackedPairs();
    const TMemoryStreamFnt normal = FontOf(pairs.NormalFont);
    const auto check = [&](std::optional<TTextureGeometry> geometry) {
        return CheckNormalPair({normal, pairs.NormalTexture.size(), NormalFont, NormalTexture, geometry});
    };
    EXPECT_EQ(check(TTextureGeometry{256, 256}), std::vector<TFinding>{});
    EXPECT_EQ(check(TTextureGeometry{512, 512}),
              (std::vector<TFinding>{{TFindingKind::NormalTextureWrongSize,
                                      "the normal texture normal_tex.tex is taken as 512 x 512 pixels, not 256 x 256: "
                                      "the merge would paste a 256 x 256 image cut from its first bytes, and the "
                                      "merged glyphs would show the wrong pixels"}}));
    // Now long enough for 512 x 512 pixels of 4 bytes after the 8-byte header. The user's 256 x
    // 256 still decides, so the longer file gives no finding.
    pairs.NormalTexture.resize(8 + 512 * 512 * 4);
    EXPECT_EQ(CheckNormalPair({normal, pairs.NormalTexture.size(), NormalFont, NormalTexture, TTextureGeometry{256, 256}}),
              std::vector<TFinding>{});
}

// A box's right and bottom edges are exclusive and the pasted block covers pixels 0 to 255, so
// boxes that start at column 256 or row 256 only touch it. The last box starts at 255, 255 and
// shares that single pixel with the block, which is enough for a finding.
TEST(PairChecks, KanjiGlyphsBesideThePastedBlockAreNoFinding)
{
    TPackedPairs pairs = MakePackedPairs();
    SetGlyphBox(pairs.KanjiFont, 254, {256, 0, 280, 24}, 2048, 2048);
    SetGlyphBox(pairs.KanjiFont, 255, {0, 256, 24, 280}, 2048, 2048);
    EXPECT_EQ(CheckPacked(pairs), std::vector<TFinding>{});
    SetGlyphBox(pairs.KanjiFont, 255, {255, 255, 280, 280}, 2048, 2048);
    ASSERT_EQ(CheckPacked(pairs).size(), 1u);
    EXPECT_NE(CheckPacked(pairs)[0].Text.find("has entry 255 inside"), std::string::npos);
}

} // namespace
