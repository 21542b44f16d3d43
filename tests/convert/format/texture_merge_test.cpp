/*
 * Checks the paste of the 256 x 256 normal texture into the top-left corner of the 2048-pixel-wide
 * kanji texture, done in three ways. GenerateTex changes a whole loaded image in place,
 * PastedBlocks lists the aligned byte ranges that such a paste touches, and PasteInto fills one of
 * those ranges at a time. The last test joins the latter two and expects the same bytes as a whole
 * paste. Offsets throughout count an 8-byte header and 4 bytes per pixel.
 */
#include "texture_merge.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr std::size_t BlockPixels = 256;
// Bytes from one row to the next: 8192 in the kanji texture and 1024 in the normal one. Pasted
// rows are therefore contiguous in the source but 7168 bytes apart in the target.
constexpr std::size_t KanjiPitch = 2048 * 4;
constexpr std::size_t NormalPitch = 256 * 4;

// The merged image, compared in 256 x 256 pixel blocks: the top-left block is the normal
// texture, every other block and the header are the kanji texture's.
void ExpectMergedBlocks(const TMemoryStreamTex& merged, const TBytes& normal, const TBytes& kanji)
{
    // Keeps the comparisons below within the merged image. The caller must pass a kanji texture
    // with all 2048 rows and a complete normal texture, as neither length is checked here. A
    // failure leaves only this helper; the calling test goes on.
    ASSERT_EQ(merged.Size(), kanji.size());
    const std::uint8_t* bytes = merged.AllBytes().data();
    EXPECT_EQ(std::memcmp(bytes, kanji.data(), 8), 0) << "header";
    for (std::size_t blockRow = 0; blockRow < 2048 / BlockPixels; ++blockRow)
        for (std::size_t blockColumn = 0; blockColumn < 2048 / BlockPixels; ++blockColumn) {
            // Ends the row loop at the first difference, so a wrong block gives one failure rather
            // than up to 256.
            bool same = true;
            for (std::size_t row = blockRow * BlockPixels; row < (blockRow + 1) * BlockPixels && same; ++row) {
                const std::size_t at = 8 + row * KanjiPitch + blockColumn * BlockPixels * 4;
                const bool pasted = blockRow == 0 && blockColumn == 0;
                // The two sources use different pitches: row 1 of the pasted block is at 8 + 1024
                // = 1032 in the normal texture, but at 8 + 8192 = 8200 in the merged image.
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

    // The kanji stream already holds the merged image, so this shows that pasting again changes
    // nothing.
    GenerateTex(normal, kanji);
    ExpectMergedBlocks(kanji, normalBytes, kanjiBytes);
}

TEST(GenerateTex, WorksOnTheSmallestImagesAndKeepsALongerKanjiTexture)
{
    // The smallest kanji texture ends with the last pasted row: 8 + 255 * 8192 + 1024 = 2089992.
    // The normal one needs 8 + 256 * 1024 = 262152. The 5000 further bytes must come through
    // unchanged.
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

// Each half makes one image a single byte too short and leaves the other at its smallest size, so
// both bounds are tested separately.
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

struct TBlockCase {
    const char* Label;
    std::size_t TextureSize;
    std::size_t BlockSize;
    std::size_t Count;
    TByteRange First;
    TByteRange Last;
};

// Each pasted row (1024 bytes at 8 + 8192 r) touches the blocks around it, nothing else.
TEST(PastedBlocks, AreTheWholeAlignedBlocksThatHoldThePastedRows)
{
    // With 4096-byte blocks each row lies in one block, and row 255 starts in block 510; the
    // smallest texture leaves 2089992 - 510 * 4096 = 1032 bytes for it. With 512-byte blocks, row
    // 0 covers bytes 8 to 1031 and so touches the blocks at 0, 512 and 1024, three per row. A
    // 65536-byte block holds 8 rows, which gives 256 / 8 = 32 blocks.
    const TBlockCase cases[] = {
        {"full size, 4 KiB blocks", KanjiTextureSize, 4096, 256, {0, 4096}, {510 * 4096, 4096}},
        {"smallest texture, cut at its end", 2089992, 4096, 256, {0, 4096}, {510 * 4096, 2089992 - 510 * 4096}},
        {"blocks smaller than a row spill over", KanjiTextureSize, 512, 3 * 256, {0, 512}, {255 * 8192 + 1024, 512}},
        {"blocks as long as a row", KanjiTextureSize, 8192, 256, {0, 8192}, {255 * 8192, 8192}},
        {"blocks holding several rows", KanjiTextureSize, 65536, 32, {0, 65536}, {31 * 65536, 65536}},
        {"one block for all rows", KanjiTextureSize, 1 << 22, 1, {0, 1 << 22}, {0, 1 << 22}},
        {"one block longer than the texture", 2089992 + 3, 1 << 22, 1, {0, 2089995}, {0, 2089995}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        const auto blocks = PastedBlocks(c.TextureSize, c.BlockSize);
        // No case expects zero blocks, so passing this also makes front() and back() valid.
        ASSERT_EQ(blocks.size(), c.Count);
        EXPECT_EQ(blocks.front(), c.First);
        EXPECT_EQ(blocks.back(), c.Last);
        for (std::size_t i = 1; i < blocks.size(); ++i) {
            EXPECT_EQ(blocks[i].Offset % c.BlockSize, 0u);
            // Strictly rising offsets mean that no block is listed twice, even when several rows
            // share it.
            EXPECT_LT(blocks[i - 1].Offset, blocks[i].Offset);
        }
    }
}

// Pasting block by block into a copy gives what the paste into the whole image gives.
TEST(PasteInto, PastesBlockByBlockAsTheWholeImagePaste)
{
    // The 5 bytes beyond the last pixel must not reach the result.
    const TBytes normalBytes = PatternBytes(262152 + 5, 7);
    TMemoryStreamTex normal;
    normal.Assign(normalBytes);
    for (const std::size_t kanjiSize : {std::size_t{2089992}, std::size_t{2089992 + 4097}}) {
        const TBytes kanjiBytes = PatternBytes(kanjiSize, 8);
        const TBytes expected = ExpectedMergedTexture(normalBytes, kanjiBytes);
        for (const std::size_t blockSize : {std::size_t{512}, std::size_t{4096}, std::size_t{65536}, std::size_t{1} << 22}) {
            SCOPED_TRACE(::testing::Message() << kanjiSize << " bytes, blocks of " << blockSize);
            // A fresh copy for each block size, or bytes pasted in an earlier round would hide a
            // block that this one misses.
            TBytes copy = kanjiBytes;
            // PasteInto gets the block's offset in the texture along with its bytes, because the
            // span alone does not tell which rows it holds. The ranges are cut at the texture's
            // end, which keeps subspan within the copy.
            for (const TByteRange& block : PastedBlocks(copy.size(), blockSize))
                PasteInto(normal, block.Offset, std::span(copy).subspan(block.Offset, block.Length));
            EXPECT_TRUE(copy == expected);
        }
    }
}

} // namespace
