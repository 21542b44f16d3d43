/*
 * Tests how two fonts are merged into one: the coordinates of glyphs 0 to 253 are divided by 8,
 * glyphs 254 and 255 are taken from the kanji font, and the rest is carried over from the normal
 * one. The rescaling is tested alone on bit patterns first, then as part of GenerateFnt on made
 * fonts. Results are compared as bits or bytes, because as floats 0 equals -0 and a NaN does not
 * equal itself.
 */
#include "font_merge.h"

#include "fixtures.h"
#include "texture_name_field.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

struct TRescaleCase {
    const char* Label;
    std::uint32_t Input;
    std::uint32_t Expected;
};

TEST(RescaleCoordinate, GivesTheNearestFloatToAnEighth)
{
    // For normal results an eighth lowers the exponent field by 3: 0x3F800000 becomes 0x3E000000.
    // Subnormal results lose bits and round to nearest, ties to even: 0x0C is 12 units, 12 / 8 =
    // 1.5 gives 2, and 0x14 is 20 units, 2.5, which gives 2 as well. Infinities and NaNs must come
    // back bit for bit.
    const TRescaleCase cases[] = {
        {"zero", 0x00000000, 0x00000000},
        {"negative zero", 0x80000000, 0x80000000},
        {"1.0 to 0.125", 0x3F800000, 0x3E000000},
        {"-2.5 to -0.3125", 0xC0200000, 0xBEA00000},
        {"3e38", 0x7F61B1E6, 0x7DE1B1E6},
        {"largest float does not overflow", 0x7F7FFFFF, 0x7DFFFFFF},
        {"2^120 does not overflow", 0x7B800000, 0x7A000000},
        {"smallest normal to subnormal", 0x00800000, 0x00100000},
        {"largest subnormal", 0x007FFFFF, 0x00100000},
        {"just below 2^-125 rounds up", 0x00FFFFFF, 0x00200000},
        {"smallest subnormal to zero", 0x00000001, 0x00000000},
        {"half the smallest subnormal ties to even zero", 0x00000004, 0x00000000},
        {"1.5 ulp ties to even 2", 0x0000000C, 0x00000002},
        {"2.5 ulp ties to even 2", 0x00000014, 0x00000002},
        {"3.5 ulp ties to even 4", 0x0000001C, 0x00000004},
        {"1.625 ulp rounds to 2", 0x0000000D, 0x00000002},
        {"negative subnormal", 0x80000005, 0x80000001},
        {"+infinity", 0x7F800000, 0x7F800000},
        {"-infinity", 0xFF800000, 0xFF800000},
        {"quiet NaN", 0x7FC00000, 0x7FC00000},
        {"quiet NaN with payload and sign", 0xFFC12345, 0xFFC12345},
        {"signalling NaN keeps its bits", 0x7F800001, 0x7F800001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        EXPECT_EQ(RescaleCoordinate(c.Input), c.Expected);
    }
}

TEST(RescaleCoordinate, TellsSignallingNaNs)
{
    // A signalling NaN has all exponent bits set, a fraction that is not zero, and the fraction's
    // top bit, 0x00400000, clear. The second list breaks one of these each time: 0x7FC00000 has
    // the top bit set, 0x7F800000 is infinity with a zero fraction.
    for (const std::uint32_t bits : {0x7F800001u, 0x7FA00000u, 0xFF800001u, 0x7FBFFFFFu})
        EXPECT_TRUE(IsSignallingNaN(bits)) << std::hex << bits;
    for (const std::uint32_t bits : {0x7FC00000u, 0xFFC00001u, 0x7F800000u, 0x3F800000u, 0x00000001u})
        EXPECT_FALSE(IsSignallingNaN(bits)) << std::hex << bits;
}

TEST(GenerateFnt, RescalesGlyphsTakesTheLastTwoFromKanjiAndCarriesTheRest)
{
    const TBytes normalBytes = MakeFont("normal_tex", 1, 15000);
    const TBytes kanjiBytes = MakeFont("kanji_tex", 2, 20000);
    TMemoryStreamFnt normal, kanji;
    normal.Assign(normalBytes);
    kanji.Assign(kanjiBytes);

    GenerateFnt(normal, kanji, "JaUser_Runic_Glyph_Regular_0_Lod_A");

    const TBytes merged = Contents(normal);
    EXPECT_EQ(merged, ExpectedMergedFont(normalBytes, kanjiBytes, "JaUser_Runic_Glyph_Regular_0_Lod_A"));
    EXPECT_EQ(CoordinateBits(merged, 0, 1), FloatBits(-0.15625f)) << "-1.25 / 8";
    EXPECT_EQ(CoordinateBits(merged, 253, 7), FloatBits(508.75f / 8));
    // Entries are 56 bytes from offset 296 on: glyph 254 starts at 296 + 254 x 56 = 14520, and the
    // table ends at 296 + 256 x 56 = 14632.
    EXPECT_TRUE(std::equal(merged.begin() + 14520, merged.begin() + 14632, kanjiBytes.begin() + 14520));
    EXPECT_TRUE(std::equal(merged.begin() + 14632, merged.end(), normalBytes.begin() + 14632));
}

// Floats just outside the coordinates (first 4 and last 20 bytes of an entry) are not touched.
TEST(GenerateFnt, LeavesFloatsOutsideTheCoordinates)
{
    TBytes normalBytes = MakeFont("n", 1);
    // 1.0 would turn into 0.125 if it were rescaled by mistake, so a change cannot go unseen.
    const std::uint32_t one = FloatBits(1.0f);
    // The eight coordinates fill bytes 4 to 35 of an entry. These offsets are the float before
    // them, the first one after them and the last of the entry.
    for (const std::size_t offset : {std::size_t{296}, std::size_t{296 + 36}, std::size_t{296 + 52}})
        for (std::size_t i = 0; i < 4; ++i)
            normalBytes[offset + i] = static_cast<std::uint8_t>(one >> (8 * i));
    TMemoryStreamFnt normal, kanji;
    normal.Assign(normalBytes);
    kanji.Assign(MakeFont("k", 2));

    GenerateFnt(normal, kanji, "out");

    EXPECT_TRUE(std::equal(normalBytes.begin() + 296, normalBytes.begin() + 300, normal.AllBytes().begin() + 296));
    EXPECT_TRUE(std::equal(normalBytes.begin() + 332, normalBytes.begin() + 352, normal.AllBytes().begin() + 332));
}

TEST(GenerateFnt, FindsSignallingNaNsOnlyAmongRescaledCoordinates)
{
    TBytes bytes = MakeFont("n", 1);
    TMemoryStreamFnt font;
    font.Assign(bytes);
    EXPECT_FALSE(HasSignallingNaNCoordinate(font));

    // This entry is replaced whole by the kanji font's and never rescaled, so a signalling NaN in
    // it does not count.
    SetCoordinateBits(bytes, 254, 0, 0x7F800001);
    font.Assign(bytes);
    EXPECT_FALSE(HasSignallingNaNCoordinate(font)) << "glyph 254 comes from the kanji font";

    // The very last coordinate that is rescaled: a search that stops one value or one glyph early
    // would miss it.
    SetCoordinateBits(bytes, 253, 7, 0x7F800001);
    font.Assign(bytes);
    EXPECT_TRUE(HasSignallingNaNCoordinate(font));
}

} // namespace
