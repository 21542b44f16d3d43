/*
 * Tests the way from a texture's size in bytes to its width and height, and from a glyph's eight
 * stored floats to the box of pixels it covers. The first three groups are tables run as
 * parameterized tests: the geometry, the cell, and whether that cell reaches outside an area. The
 * last test reads the floats from a font's bytes, the input that the cell tests write by hand.
 */
#include "glyph_geometry.h"

#include "fixtures.h"

#include "param_labels.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>

namespace {

struct TGeometryCase {
    const char* Label;
    std::size_t TextureSize;
    TTextureGeometry Geometry;
};

class GeometryOfTextureTest : public ::testing::TestWithParam<TGeometryCase> {};

TEST_P(GeometryOfTextureTest, FollowsTheTexturesSize)
{
    EXPECT_EQ(GeometryOfTexture(GetParam().TextureSize), GetParam().Geometry);
}

// A texture is 8 bytes of header and 4 bytes a pixel. One whole pixel more than the normal size
// makes it 2048 wide: 262148 bytes of pixels / 8192 a row gives 32 rows. The empty texture is
// smaller than its header, so subtracting the 8 without a check would wrap around to a huge size.
const TGeometryCase GeometryCases[] = {
    {"Normal", NormalTextureSize, {256, 256}},
    {"NormalWithAPartPixel", NormalTextureSize + 3, {256, 256}},
    {"OnePixelMoreThanNormal", NormalTextureSize + 4, {2048, 32}},
    {"Kanji", KanjiTextureSize, {2048, 2048}},
    {"LargerThanKanji", KanjiTextureSize + 5 * 8192, {2048, 2053}},
    {"KanjiOf4096Rows", 8 + 2048 * 4096 * 4, {2048, 4096}},
    {"KanjiOf1024Rows", 8 + 2048 * 1024 * 4, {2048, 1024}},
    {"PartRowsDoNotCount", 8 + 2048 * 4 * 3 - 1, {2048, 2}},
    {"Empty", 0, {2048, 0}},
};

// LabelOf supplies the test names. GoogleTest wants them unique within the suite and without
// spaces or punctuation, which the labels have to respect.
INSTANTIATE_TEST_SUITE_P(Sizes, GeometryOfTextureTest, ::testing::ValuesIn(GeometryCases),
                         LabelOf<TGeometryCase>);

// Coordinates are four points, x before y; Cell is left, top, right, bottom, or nullopt where no
// box of pixels comes out.
struct TCellCase {
    const char* Label;
    TGlyphCoordinates Coordinates;
    TTextureGeometry Geometry;
    std::optional<TPixelBox> Cell;
};

class GlyphCellTest : public ::testing::TestWithParam<TCellCase> {};

TEST_P(GlyphCellTest, IsTheBoundingBoxOfThePointsRoundedToPixels)
{
    EXPECT_EQ(GlyphCell(GetParam().Coordinates, GetParam().Geometry), GetParam().Cell);
}

constexpr float Nan = std::numeric_limits<float>::quiet_NaN();
constexpr float Infinity = std::numeric_limits<float>::infinity();

// Corners: x from 0.25 x 256 = 64 to 128, y from 128 to 192. Boxes are not cut to the texture:
// -0.5 x 256 stays -128. A box without width or height is no cell, which also covers a texture of
// 0 rows, where each y becomes 0. 1e30 has to be refused before it is made an integer, since
// converting a float that does not fit is undefined.
const TCellCase CellCases[] = {
    {"Corners", {0.25f, 0.5f, 0.5f, 0.5f, 0.5f, 0.75f, 0.25f, 0.75f}, {256, 256}, TPixelBox{64, 128, 128, 192}},
    // Each axis scales by its own side.
    {"TwoSides", {0.25f, 0.5f, 0.5f, 0.5f, 0.5f, 0.75f, 0.25f, 0.75f}, {2048, 1024}, TPixelBox{512, 512, 1024, 768}},
    {"PointsInAnyOrder", {0.5f, 0.75f, 0.25f, 0.5f, 0.5f, 0.5f, 0.25f, 0.75f}, {256, 256}, TPixelBox{64, 128, 128, 192}},
    // floor(c x size + 0.5): a half pixel goes up, just under it goes down.
    {"HalfPixelsRoundUp", {0.5f / 256, 1.5f / 256, 2.5f / 256, 1.5f / 256, 2.5f / 256, 3.49f / 256, 0.5f / 256,
                           3.49f / 256}, {256, 256}, TPixelBox{1, 2, 3, 3}},
    {"NegativeAndBeyondTheTexture", {-0.5f, -1.0f, 1.5f, -1.0f, 1.5f, 2.0f, -0.5f, 2.0f}, {256, 256},
     TPixelBox{-128, -256, 384, 512}},
    {"NoPixelsWide", {0.25f, 0.0f, 0.25f, 0.0f, 0.25f, 0.5f, 0.25f, 0.5f}, {256, 256}, std::nullopt},
    {"AllZero", {}, {256, 256}, std::nullopt},
    {"NaN", {0.0f, 0.0f, Nan, 0.0f, 0.5f, 0.5f, 0.0f, 0.5f}, {256, 256}, std::nullopt},
    {"Infinity", {0.0f, 0.0f, 0.5f, 0.0f, 0.5f, -Infinity, 0.0f, 0.5f}, {256, 256}, std::nullopt},
    {"FarBeyondAnyTexture", {0.0f, 0.0f, 1e30f, 0.0f, 1e30f, 0.5f, 0.0f, 0.5f}, {256, 256}, std::nullopt},
    {"TextureWithoutRows", {0.0f, 0.0f, 0.5f, 0.0f, 0.5f, 0.5f, 0.0f, 0.5f}, {2048, 0}, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Coordinates, GlyphCellTest, ::testing::ValuesIn(CellCases),
                         LabelOf<TCellCase>);

struct TReachCase {
    const char* Label;
    TGlyphCoordinates Coordinates;
    bool Outside;
};

class ReachesOutsideTest : public ::testing::TestWithParam<TReachCase> {};

// On a 256 x 256 texture, within all of it.
TEST_P(ReachesOutsideTest, JudgesTheCellNotTheNumbers)
{
    EXPECT_EQ(ReachesOutside(GetParam().Coordinates, {256, 256}, {0, 0, 256, 256}), GetParam().Outside);
}

// Both miss the texture's edge by far less than half a pixel, so they round back onto it: 256 x
// AboveOne + 0.5 is just over 256.5, whose floor is 256.
constexpr float AboveOne = 1.0000001f;
constexpr float TinyNegative = -1e-45f;

// Having no cell is not one answer here: NaN, infinity and values too large for an integer count
// as outside, while NoPixelsFarOut does not. Its points all have x = 5, so it is no pixels wide
// and covers nothing, however far out it lies.
const TReachCase ReachCases[] = {
    {"WholeTexture", {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f}, false},
    {"RoundsOntoTheEdges", {TinyNegative, TinyNegative, AboveOne, TinyNegative, AboveOne, AboveOne, TinyNegative,
                            AboveOne}, false},
    {"OnePixelOver", {0.5f, 0.5f, 257.0f / 256, 0.5f, 257.0f / 256, 0.75f, 0.5f, 0.75f}, true},
    {"OnePixelAbove", {0.5f, -1.0f / 256, 0.75f, -1.0f / 256, 0.75f, 0.5f, 0.5f, 0.5f}, true},
    {"NaN", {0.0f, 0.0f, Nan, 0.0f, 0.5f, 0.5f, 0.0f, 0.5f}, true},
    {"Infinity", {0.0f, 0.0f, 0.5f, 0.0f, 0.5f, -Infinity, 0.0f, 0.5f}, true},
    {"BeyondAnyInteger", {0.0f, 0.0f, 3e38f, 0.0f, 3e38f, 0.5f, 0.0f, 0.5f}, true},
    {"NoPixelsFarOut", {5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 9.0f, 5.0f, 9.0f}, false},
};

INSTANTIATE_TEST_SUITE_P(Coordinates, ReachesOutsideTest, ::testing::ValuesIn(ReachCases), LabelOf<TReachCase>);

TEST(GlyphCoordinates, ReadsTheEightStoredValuesOfAnEntry)
{
    TBytes bytes = MakeFont("x", 3);
    // As floats -0.0 and 0.0 are equal, so only the comparison of bits below shows that the sign
    // was kept.
    SetCoordinateBits(bytes, 200, 7, FloatBits(-0.0f));
    TMemoryStreamFnt font;
    font.Assign(bytes);
    const TGlyphCoordinates coordinates = GlyphCoordinates(font, 200);
    // The first seven values are still those MakeFont wrote for seed 3; the eighth was replaced
    // above and is checked by itself.
    for (std::size_t index = 0; index < 7; ++index)
        EXPECT_EQ(FloatBits(coordinates[index]), FloatBits(CoordinateValue(3, 200, index))) << index;
    EXPECT_EQ(FloatBits(coordinates[7]), FloatBits(-0.0f));
}

} // namespace
