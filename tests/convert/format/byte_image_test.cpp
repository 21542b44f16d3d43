/*
 * Checks that an image holds just the bytes last assigned, through growing, shrinking, copying,
 * moving and clearing. One image takes the steps in order, so each starts from the memory the step
 * before left.
 */
#include "byte_image.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

// An image holds exactly the bytes given last, whether its memory held more, less, or the very
// bytes given.
TEST(ByteImage, HoldsExactlyTheBytesAssigned)
{
    const TBytes first = PatternBytes(1000, 1);
    const TBytes shorter = PatternBytes(10, 2);
    const TBytes longer = PatternBytes(5000, 3);
    TMemoryStream image;
    for (const TBytes* bytes : {&first, &shorter, &longer, &first}) {
        image.Assign(*bytes);
        EXPECT_EQ(Contents(image), *bytes);
    }

    // The source lies in the image's own memory, so Assign must not free or overwrite it before it
    // is read. The loop ended with first, so its bytes 100 to 149 are expected.
    image.Assign(image.Bytes(100, 50));
    EXPECT_EQ(Contents(image), TBytes(first.begin() + 100, first.begin() + 150)) << "a part of its own bytes";
    image.Assign(image.AllBytes());
    EXPECT_EQ(Contents(image), TBytes(first.begin() + 100, first.begin() + 150)) << "all of its own bytes";

    const TMemoryStream copy = image;
    EXPECT_EQ(Contents(copy), Contents(image));
    const TMemoryStream moved = std::move(image);
    EXPECT_EQ(Contents(moved), Contents(copy));
    EXPECT_EQ(image.Size(), 0u) << "an image moved from is empty";
    image.Assign(shorter);
    EXPECT_EQ(Contents(image), shorter);
    image.Clear();
    EXPECT_EQ(image.Size(), 0u);
}

} // namespace
