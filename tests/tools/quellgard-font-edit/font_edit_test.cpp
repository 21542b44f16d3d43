// The editor's parts that work a piece at a time, driven directly: PNG files read in pieces and
// decoded a row at a time, and the changed pixels of a texture, gathered as its rows come,
// placed on the cells as a count over every pixel of the whole texture places them.

#include "edit_summary.h"
#include "font_layout.h"
#include "glyph_geometry.h"
#include "png_reading.h"
#include "texture_layout.h"

#include "fixtures.h"
#include "png_fixtures.h"
#include "param_labels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// A file's bytes read through Platform::TPngFile, with the longest single read kept.
struct TPieceReader {
    // The whole file in memory, which tests may alter before reading, for example to damage one
    // byte.
    TBytes File;
    // Raised on each request before its outcome is decided, so refused reads count too.
    std::size_t LongestRead = 0;
    // When set, each read reports failure whatever its range, which stands for a file that can't
    // be read.
    bool Fails = false;

    // The returned callback holds a pointer to this reader, so the reader must outlive it and stay
    // where it is. The size is taken once, at this call, so any change to the length of File has
    // to come first.
    Platform::TPngFile Source()
    {
        return {File.size(), [this](std::uint64_t offset, std::span<std::uint8_t> bytes) {
                    LongestRead = std::max(LongestRead, bytes.size());
                    // A range that runs past the end is refused whole; nothing is copied and no
                    // short read is given.
                    if (Fails || offset + bytes.size() > File.size())
                        return false;
                    std::copy_n(File.begin() + static_cast<std::ptrdiff_t>(offset), bytes.size(), bytes.begin());
                    return true;
                }};
    }
};

unsigned Noise(std::size_t x, std::size_t y, std::size_t channel)
{
    // The remainder keeps samples within 0 to 250, so they fit eight bits. At x = 1, y = 1,
    // channel 0 the sum is 329, which gives 78.
    return static_cast<unsigned>((x * 131 + y * 197 + channel * 61 + x * y) % 251);
}

struct TPictureCase {
    const char* Label;
    TPngDescription Description;
};

// The cases differ in colour type, bit depth, interlacing and source of transparency. In the RGB
// one, every third column yields 3, 5, 7, exactly the transparent colour, and the others 100. The
// palette one has three colours but two alphas, so index 2 has to come out opaque.
const TPictureCase Pictures[] = {
    {"Rgba", {37, 23, 8, 6, false, {}, {}, std::nullopt, Noise}},
    {"RgbWithTransparentColour",
     {20, 9, 8, 2, false, {}, {0, 3, 0, 5, 0, 7}, std::nullopt,
      [](std::size_t x, std::size_t, std::size_t channel) { return x % 3 == 0 ? 3u + 2 * channel : 100u; }}},
    {"TwoBitPaletteWithAlphas",
     {19, 11, 2, 3, false, {10, 20, 30, 40, 50, 60, 70, 80, 90}, {0, 128}, std::nullopt,
      [](std::size_t x, std::size_t y, std::size_t) { return static_cast<unsigned>((x + y) % 3); }}},
    {"InterlacedFourBitGrey",
     {33, 17, 4, 0, true, {}, {}, 45455, [](std::size_t x, std::size_t y, std::size_t) {
          return static_cast<unsigned>((x ^ y) % 16);
      }}},
};

class PngRowReader : public ::testing::TestWithParam<TPictureCase> {};

// The chunks are checked first, then the header is read, then rows are taken in order, with Finish
// after the last. Each row is appended to pixels before the next is requested, so the test doesn't
// rely on an earlier row's bytes staying valid.
TEST_P(PngRowReader, GivesEveryRowOfAFileReadInPieces)
{
    const TPngDescription& description = GetParam().Description;
    TPieceReader reader{EncodeTestPng(description)};
    const Platform::TPngFile file = reader.Source();
    Platform::CheckPngChunks(file);
    const Platform::TPngHeader header = Platform::ReadPngHeader(reader.File);
    Platform::TPngRowReader rows(file, header);
    TBytes pixels;
    for (std::size_t row = 0; row < header.Height; ++row) {
        const auto bytes = rows.NextRow();
        ASSERT_EQ(bytes.size(), header.Width * Platform::DecodedPixelSize);
        pixels.insert(pixels.end(), bytes.begin(), bytes.end());
    }
    rows.Finish();
    EXPECT_EQ(pixels, ExpectedRgba(description));
}

INSTANTIATE_TEST_SUITE_P(Kinds, PngRowReader, ::testing::ValuesIn(Pictures), LabelOf<TPictureCase>);

// Stored deflate blocks: a picture of noise takes about its pixels' size.
TBytes LargePicture()
{
    return EncodeTestPng({300, 200, 8, 6, false, {}, {}, std::nullopt, Noise});
}

TEST(PngChunks, AreCheckedAPieceAtATimeToTheirLastByte)
{
    TPieceReader whole{LargePicture()};
    // 300 by 200 pixels of four bytes are 240,000 bytes, several times the 64 KiB limit below.
    // With a small file that limit would hold even if everything were read at once.
    ASSERT_GT(whole.File.size(), 200'000u);
    Platform::CheckPngChunks(whole.Source());
    EXPECT_LE(whole.LongestRead, 64u * 1024);

    // The last byte of the pixel data, before the CRC and the IEND chunk.
    constexpr std::size_t CrcAndEnd = 4 + 12;
    TPieceReader damaged{LargePicture()};
    // A single flipped bit in the last byte the CRC covers: a check that skipped the final,
    // shorter piece would miss it.
    damaged.File[damaged.File.size() - CrcAndEnd - 1] ^= 0x01;
    // Caught by hand instead of with EXPECT_THROW, because the message must name the chunk as
    // well.
    try {
        Platform::CheckPngChunks(damaged.Source());
        ADD_FAILURE() << "a damaged IDAT chunk passed";
    } catch (const Platform::TPngReadError& error) {
        EXPECT_STREQ(error.what(), "the CRC of its IDAT chunk is wrong");
    }

    TPieceReader unreadable{LargePicture()};
    unreadable.Fails = true;
    // A failed read has its own exception type, so callers can tell it from a damaged PNG.
    EXPECT_THROW(Platform::CheckPngChunks(unreadable.Source()), Platform::TPngFileReadError);
}

struct TPlacementCase {
    const char* Label;
    TTextureGeometry Geometry;
    // Pixels of the texture after its header, and bytes after its last whole pixel.
    std::size_t Pixels;
    std::size_t Tail;
};

const TPlacementCase Placements[] = {
    {"WholeRows", {64, 32}, 64 * 32, 0},
    {"PartOfALastRow", {64, 32}, 64 * 20 + 37, 3},
    {"MoreRowsThanTheGeometry", {64, 32}, 64 * 32 + 50, 1},
};

class PixelChanges : public ::testing::TestWithParam<TPlacementCase> {};

// Cells that overlap, reach past the right edge, or leave pixels of no cell; the entries from
// 100 on have none (NaN coordinates).
TBytes FontOfSmallCells(TTextureGeometry geometry)
{
    TBytes font = MakeFont("t", 5, FontLayout::MinimumSizeToGenerate);
    constexpr std::size_t EntriesWithCells = 100;
    for (std::size_t entry = 0; entry < FontLayout::GlyphCount; ++entry) {
        // For a 64 by 32 texture, entry 9 gets left 63 % 62 = 1 and top 45 % 30 = 15, is 5 wide
        // and 2 high, and so has corners (1, 15) and (6, 17).
        const double left = static_cast<double>(entry * 7 % (geometry.Width - 2));
        const double top = static_cast<double>(entry * 5 % (geometry.Height - 2));
        const double corners[8] = {left, top, left + 1 + entry % 5, top, left, top + 1 + entry % 4,
                                   left + 1 + entry % 5, top + 1 + entry % 4};
        for (std::size_t index = 0; index < 8; ++index) {
            // Corners are x, y pairs, so even indexes are divided by the width and odd ones by the
            // height: x = 6 of 64 is stored as 0.09375.
            const double size = static_cast<double>(index % 2 == 0 ? geometry.Width : geometry.Height);
            const float value = entry < EntriesWithCells ? static_cast<float>(corners[index] / size) : NAN;
            SetCoordinateBits(font, entry, index, FloatBits(value));
        }
    }
    return font;
}

TEST_P(PixelChanges, PlaceTheChangedPixelsAsACountOverTheWholeTextureDoes)
{
    using namespace TextureLayout;
    const TTextureGeometry geometry = GetParam().Geometry;
    const std::size_t pixels = GetParam().Pixels;
    TMemoryStreamFnt font;
    font.Assign(FontOfSmallCells(geometry));
    const TBytes before = PatternBytes(pixels * PixelSize, 3);
    TBytes after = before;
    // The uneven step visits 0, 1, 3, 7, 10, 11, 13, 17, 20 and so on, which reaches all four
    // kinds of change and leaves unchanged pixels between them.
    for (std::size_t pixel = 0; pixel < pixels; pixel += 1 + pixel % 5) {
        const std::size_t offset = pixel * PixelSize;
        // In turn: colour only, alpha only, both, and a colour change under an alpha set to 0. The
        // last counts as a colour-only change of a transparent pixel where the alpha was 0
        // already, otherwise as both.
        switch (pixel % 4) {
        case 0: after[offset] ^= 0x10; break;
        case 1: after[offset + 3] ^= 0x01; break;
        case 2: after[offset + 1] ^= 0x20, after[offset + 3] ^= 0x02; break;
        case 3: after[offset + 3] = 0, after[offset + 2] ^= 0x40; break;
        }
    }

    // The size includes the header and the tail, though neither is passed to Add.
    TPixelChanges gathered(HeaderSize + pixels * PixelSize + GetParam().Tail, geometry);
    // Pieces grow by one pixel each, so they start at pixels 0, 1, 3, 6, 10 and cross row ends at
    // varying columns. With 1317 pixels the 51st piece starts at 1275 and is cut to 42.
    for (std::size_t offset = 0, piece = 1; offset < before.size(); offset += piece * PixelSize, ++piece) {
        const std::size_t length = std::min(piece * PixelSize, before.size() - offset);
        gathered.Add(std::span(before).subspan(offset, length), std::span(after).subspan(offset, length));
    }
    const TPictureChanges placed = gathered.Placed(font);

    TPictureChanges expected;
    // Only whole rows within the geometry can hold cells: 1317 pixels give 20 rows, and 2098 are
    // capped at 2048, giving 32.
    const std::size_t rows = std::min(pixels, geometry.Width * geometry.Height) / geometry.Width;
    const TPixelBox placedBox{0, 0, static_cast<std::int64_t>(geometry.Width), static_cast<std::int64_t>(rows)};
    std::vector<bool> entries(FontLayout::GlyphCount);
    for (std::size_t pixel = 0; pixel < pixels; ++pixel) {
        const std::size_t offset = pixel * PixelSize;
        const bool colour = !std::equal(&before[offset], &before[offset + 3], &after[offset]);
        const bool alpha = before[offset + 3] != after[offset + 3];
        if (!colour && !alpha)
            continue;
        expected.ColourAndAlpha += colour && alpha;
        expected.ColourOnly += colour && !alpha;
        expected.AlphaOnly += alpha && !colour;
        // A subset of ColourOnly, so such a pixel is counted in both.
        expected.TransparentColourOnly += colour && !alpha && before[offset + 3] == 0;
        const auto x = static_cast<std::int64_t>(pixel % geometry.Width);
        const auto y = static_cast<std::int64_t>(pixel / geometry.Width);
        bool inCell = false;
        for (std::size_t entry = 0; entry < FontLayout::GlyphCount; ++entry) {
            const auto cell = GlyphCell(GlyphCoordinates(font, entry), geometry);
            // Pixels of a partial last row or below the geometry match no entry and end up in
            // InNoCell: pixel 1300 of the 1317 lies in row 20, past rows 0 to 19.
            if (!cell || y >= static_cast<std::int64_t>(rows))
                continue;
            const TPixelBox inside = Intersection(*cell, placedBox);
            // Right and bottom are exclusive. The search goes on after a match, since overlapping
            // cells must each have their entry marked.
            if (x >= inside.Left && x < inside.Right && y >= inside.Top && y < inside.Bottom)
                inCell = entries[entry] = true;
        }
        expected.InNoCell += !inCell;
    }
    // Walking the flags lists each entry once in ascending order, and the comparison below
    // requires that same order.
    for (std::size_t entry = 0; entry < entries.size(); ++entry)
        if (entries[entry])
            expected.Entries.push_back(entry);

    // These two guard the test itself: without changes both inside and outside cells, the
    // comparisons could agree while proving little.
    ASSERT_GT(expected.Entries.size(), 10u);
    ASSERT_GT(expected.InNoCell, 0u);
    EXPECT_TRUE(gathered.Any());
    EXPECT_EQ(placed.ColourOnly, expected.ColourOnly);
    EXPECT_EQ(placed.AlphaOnly, expected.AlphaOnly);
    EXPECT_EQ(placed.ColourAndAlpha, expected.ColourAndAlpha);
    EXPECT_EQ(placed.TransparentColourOnly, expected.TransparentColourOnly);
    EXPECT_EQ(placed.InNoCell, expected.InNoCell);
    EXPECT_EQ(placed.Entries, expected.Entries);
}

INSTANTIATE_TEST_SUITE_P(Textures, PixelChanges, ::testing::ValuesIn(Placements), LabelOf<TPlacementCase>);

} // namespace
