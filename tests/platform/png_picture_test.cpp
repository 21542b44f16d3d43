// The system's PNG encoder, driven directly: rows in pieces of any size, bytes out as they come.

#include "fixtures.h"
#include "png_decoding.h"
#include "png_picture.h"

#include <gtest/gtest.h>

namespace {

using Platform::TPngWriter;

TBytes Encode(const TBytes& pixels, std::size_t width, std::size_t height, bool bgra, std::size_t rowsPerPiece,
              std::size_t* pieces = nullptr)
{
    TBytes encoded;
    TPngWriter writer(width, height, bgra, [&](std::span<const std::uint8_t> bytes) {
        encoded.insert(encoded.end(), bytes.begin(), bytes.end());
        if (pieces)
            ++*pieces;
    });
    const std::size_t stride = width * 4;
    for (std::size_t row = 0; row < height; row += rowsPerPiece)
        writer.WriteRows(std::span(pixels).subspan(row * stride, std::min(rowsPerPiece, height - row) * stride));
    writer.Finish();
    return encoded;
}

TEST(PngWriter, DecodesToThePixelsHoweverTheRowsCome)
{
    const std::size_t width = 300;
    const std::size_t height = 257;
    const TBytes pixels = PatternBytes(width * height * 4, 7);
    for (const std::size_t rowsPerPiece : {1u, 16u, 257u}) {
        const auto picture = DecodePng(Encode(pixels, width, height, false, rowsPerPiece));
        ASSERT_TRUE(picture) << rowsPerPiece;
        EXPECT_EQ(picture->Width, width);
        EXPECT_EQ(picture->Height, height);
        EXPECT_EQ(picture->Rgba, pixels) << rowsPerPiece;
    }
    // B, G, R, A swapped into R, G, B, A.
    const auto swapped = DecodePng(Encode(pixels, width, height, true, 10));
    ASSERT_TRUE(swapped);
    TBytes expected = pixels;
    for (std::size_t pixel = 0; pixel < expected.size(); pixel += 4)
        std::swap(expected[pixel], expected[pixel + 2]);
    EXPECT_EQ(swapped->Rgba, expected);
}

// Bytes that do not compress.
TBytes NoiseBytes(std::size_t size)
{
    TBytes bytes(size);
    std::uint32_t state = 12345;
    for (auto& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

// A large picture reaches the sink in many pieces, not at the end in one.
TEST(PngWriter, HandsOverTheBytesAsTheyAreCompressed)
{
    const std::size_t side = 1024;
    std::size_t pieces = 0;
    const TBytes encoded = Encode(NoiseBytes(side * side * 4), side, side, false, 64, &pieces);
#ifdef _WIN32
    // The Windows encoder compresses into memory and hands the file over when it is whole.
    EXPECT_GE(pieces, 1u);
#else
    EXPECT_GT(pieces, 10u);
#endif
    EXPECT_TRUE(DecodePng(encoded));
}

TEST(PngWriter, RefusesRowsThatDoNotMakeThePicture)
{
    TPngWriter tooMany(2, 1, false, [](std::span<const std::uint8_t>) {});
    EXPECT_THROW(tooMany.WriteRows(TBytes(16)), Platform::TPngError);
    TPngWriter partRow(2, 2, false, [](std::span<const std::uint8_t>) {});
    EXPECT_THROW(partRow.WriteRows(TBytes(12)), Platform::TPngError);
    TPngWriter tooFew(2, 2, false, [](std::span<const std::uint8_t>) {});
    tooFew.WriteRows(TBytes(8));
    EXPECT_THROW(tooFew.Finish(), Platform::TPngError);
    EXPECT_THROW(TPngWriter(0, 1, false, [](std::span<const std::uint8_t>) {}), Platform::TPngError);
}

// The sink's failure ends the encoding as it is.
TEST(PngWriter, PassesOnTheSinksFailure)
{
    struct TFull : std::runtime_error {
        TFull() : std::runtime_error("full") {}
    };
    const std::size_t side = 512;
    const TBytes pixels = PatternBytes(side * side * 4, 5);
    EXPECT_THROW(
        {
            TPngWriter writer(side, side, false, [](std::span<const std::uint8_t>) { throw TFull(); });
            writer.WriteRows(pixels);
            writer.Finish();
        },
        TFull);
}

} // namespace
