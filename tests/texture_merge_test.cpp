#include "texture_merge.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr std::size_t BlockPixels = 256;
constexpr std::size_t KanjiPitch = 2048 * 4;
constexpr std::size_t NormalPitch = 256 * 4;

// The merged image, compared in 256 x 256 pixel blocks: the top-left block is the normal
// texture, every other block and the header are the kanji texture's.
void ExpectMergedBlocks(const TMemoryStreamTex& merged, const TBytes& normal, const TBytes& kanji)
{
    ASSERT_EQ(merged.Size(), kanji.size());
    const std::uint8_t* bytes = merged.AllBytes().data();
    EXPECT_EQ(std::memcmp(bytes, kanji.data(), 8), 0) << "header";
    for (std::size_t blockRow = 0; blockRow < 2048 / BlockPixels; ++blockRow)
        for (std::size_t blockColumn = 0; blockColumn < 2048 / BlockPixels; ++blockColumn) {
            bool same = true;
            for (std::size_t row = blockRow * BlockPixels; row < (blockRow + 1) * BlockPixels && same; ++row) {
                const std::size_t at = 8 + row * KanjiPitch + blockColumn * BlockPixels * 4;
                const bool pasted = blockRow == 0 && blockColumn == 0;
                const std::uint8_t* expected = pasted ? normal.data() + 8 + row * NormalPitch : kanji.data() + at;
                same = std::memcmp(bytes + at, expected, BlockPixels * 4) == 0;
            }
            EXPECT_TRUE(same) << "block row " << blockRow << ", column " << blockColumn;
        }
}

TEST(GenerateTex, PastesTheNormalTextureIntoAFullSizeKanjiTexture)
{
    const TBytes normalBytes = PatternBytes(NormalTextureSize, 3);
    const TBytes kanjiBytes = PatternBytes(KanjiTextureSize, 4);
    TMemoryStreamTex normal, kanji;
    normal.Assign(normalBytes);
    kanji.Assign(kanjiBytes);

    GenerateTex(normal, kanji);
    ExpectMergedBlocks(kanji, normalBytes, kanjiBytes);
    EXPECT_EQ(Contents(normal), normalBytes) << "source only read";

    GenerateTex(normal, kanji);
    ExpectMergedBlocks(kanji, normalBytes, kanjiBytes);
}

TEST(GenerateTex, WorksOnTheSmallestImagesAndKeepsALongerKanjiTexture)
{
    for (const std::size_t kanjiSize : {std::size_t{2089992}, std::size_t{2089992 + 5000}}) {
        SCOPED_TRACE(kanjiSize);
        const TBytes normalBytes = PatternBytes(262152, 7);
        const TBytes kanjiBytes = PatternBytes(kanjiSize, 8);
        TMemoryStreamTex normal, kanji;
        normal.Assign(normalBytes);
        kanji.Assign(kanjiBytes);
        GenerateTex(normal, kanji);
        EXPECT_EQ(Contents(kanji),
                  ExpectedMergedTexture(normalBytes, kanjiBytes));
    }
}

TEST(GenerateTex, NeverWritesOutsideTheImages)
{
    TMemoryStreamTex normal, kanji;
    normal.Assign(PatternBytes(262152, 7));
    kanji.Assign(PatternBytes(2089991, 8));
    EXPECT_THROW(GenerateTex(normal, kanji), std::out_of_range);
    normal.Assign(PatternBytes(262151, 7));
    kanji.Assign(PatternBytes(2089992, 8));
    EXPECT_THROW(GenerateTex(normal, kanji), std::out_of_range);
}

} // namespace
