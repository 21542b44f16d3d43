#include "glyph_table_reading.h"

#include "fixtures.h"
#include "param_labels.h"

#include <gtest/gtest.h>

namespace {

constexpr TTextureGeometry Normal{256, 256};

TMemoryStreamFnt FontOf(const TBytes& bytes)
{
    TMemoryStreamFnt font;
    font.Assign(bytes);
    return font;
}

// What a spreadsheet makes of the inspector's table: a byte-order mark, CR LF, quoted fields,
// blank lines and rows left empty, rows in another order and only some of them.
TEST(GlyphTableReading, TakesWhatASpreadsheetSavesBack)
{
    const TBytes before = MakeFont("pair", 1);
    const std::string csv = "\xEF\xBB\xBF" "entry,c0,c1,c2,c3,c4,c5,c6,c7,bytes_0_3,left,top,right,bottom\r\n"
                            "\"9\",0.5,0,1,0,1,0.25,0.5,0.25,\"0A0b0C0d\",128,0,256,64\r\n"
                            "\r\n"
                            ",,,,,,,,,,,,,\r\n"
                            " 3 ,inf,-inf,nan,-0,1e-45,3.4028235e+38,0.1, 2 ,01020304,,,,\r\n";
    const TBytes after = Contents(WithGlyphTable(FontOf(before), csv, Normal));

    TBytes expected = before;
    const std::uint32_t nine[] = {FloatBits(0.5f), 0, FloatBits(1), 0, FloatBits(1), FloatBits(0.25f), FloatBits(0.5f),
                                  FloatBits(0.25f)};
    const std::uint32_t three[] = {0x7F800000, 0xFF800000, 0x7FC00000, 0x80000000, 1, 0x7F7FFFFF, FloatBits(0.1f),
                                   FloatBits(2)};
    for (std::size_t index = 0; index < 8; ++index) {
        SetCoordinateBits(expected, 9, index, nine[index]);
        SetCoordinateBits(expected, 3, index, three[index]);
    }
    const std::uint8_t first9[] = {0x0A, 0x0B, 0x0C, 0x0D};
    const std::uint8_t first3[] = {1, 2, 3, 4};
    std::copy(std::begin(first9), std::end(first9), expected.begin() + 296 + 9 * 56);
    std::copy(std::begin(first3), std::end(first3), expected.begin() + 296 + 3 * 56);
    EXPECT_EQ(after, expected);
}

// The same row as spreadsheets in other locales and pandas save it: ';' between the fields
// (Excel and LibreOffice in German and many other locales), decimal commas where they cannot be
// the delimiter, quoted fields that hold it (RFC 4180), whole numbers written as decimals.
struct TSpreadsheetSave {
    const char* Label;
    std::string Csv;
};

void PrintTo(const TSpreadsheetSave& row, std::ostream* out)
{
    *out << row.Label;
}

class GlyphTableSaves : public ::testing::TestWithParam<TSpreadsheetSave> {};

TEST_P(GlyphTableSaves, GiveTheRowAsTheInspectorWroteIt)
{
    const TBytes before = MakeFont("pair", 1);
    TBytes expected = before;
    const float nine[] = {0.5f, 0, 1, 0, 1, 0.25f, 0.5f, 0.25f};
    for (std::size_t index = 0; index < 8; ++index)
        SetCoordinateBits(expected, 9, index, FloatBits(nine[index]));
    const std::uint8_t first[] = {0, 0, 0x0C, 0x0D};
    std::copy(std::begin(first), std::end(first), expected.begin() + 296 + 9 * 56);
    EXPECT_EQ(Contents(WithGlyphTable(FontOf(before), GetParam().Csv, Normal)), expected);
}

const TSpreadsheetSave SpreadsheetSaves[] = {
    {"Commas", "entry,c0,c1,c2,c3,c4,c5,c6,c7,bytes_0_3,left,top,right,bottom\n"
               "9,0.5,0,1,0,1,0.25,0.5,0.25,00000C0D,128,0,256,64\n"},
    {"SemicolonsWithDecimalCommas", "\xEF\xBB\xBF" "entry;c0;c1;c2;c3;c4;c5;c6;c7;bytes_0_3;left;top;right;bottom\r\n"
                                    "9;0,5;0;1;0;1;0,25;0,5;0,25;00000C0D;128;0;256;64\r\n"},
    {"SemicolonsWithDecimalPoints", "entry;c0;c1;c2;c3;c4;c5;c6;c7;bytes_0_3;left;top;right;bottom\n"
                                    "9;0.5;0;1;0;1;0.25;0.5;0.25;00000C0D;128;0;256;64\n"},
    {"QuotedDecimalCommas", "entry,c0,c1,c2,c3,c4,c5,c6,c7,bytes_0_3,left,top,right,bottom\r\n"
                            "9,\"0,5\",0,1,0,1,\"0,25\", \"0,5\" ,\"0,25\",\"00000C0D\",128,0,256,64\r\n"},
    {"EveryFieldQuoted", "\"entry\",\"c0\",\"c1\",\"c2\",\"c3\",\"c4\",\"c5\",\"c6\",\"c7\",\"bytes_0_3\",\"left\","
                         "\"top\",\"right\",\"bottom\"\n"
                         "\"9\",\"0.5\",\"0\",\"1\",\"0\",\"1\",\"0.25\",\"0.5\",\"0.25\",\"00000C0D\",\"128\",\"0\","
                         "\"256\",\"64\"\n"},
    {"WholeNumbersAsDecimals", "entry,c0,c1,c2,c3,c4,c5,c6,c7,bytes_0_3,left,top,right,bottom\n"
                               "9.0,0.5,0,1,0,1,0.25,0.5,0.25,00000C0D,128.0,0.0,256.00,64.0\n"},
    {"WholeNumbersAsDecimalsWithCommas", "entry;c0;c1;c2;c3;c4;c5;c6;c7;bytes_0_3;left;top;right;bottom\n"
                                         "9,0;0,5;0;1;0;1;0,25;0,5;0,25;00000C0D;128,0;0,0;256;64\n"},
};

INSTANTIATE_TEST_SUITE_P(Spreadsheets, GlyphTableSaves, ::testing::ValuesIn(SpreadsheetSaves),
                         LabelOf<TSpreadsheetSave>);

// An edit in pixels: the coordinates left as they are and another cell in left, top, right,
// bottom. The coordinates are made from the cell, each point at the corner it held, so that the
// cell read back is the one given.
TEST(GlyphTableReading, TakesACellEditedInPixels)
{
    TBytes before = MakeFont("pair", 1);
    const float topLeftFirst[] = {0.5f, 0, 1, 0, 1, 0.25f, 0.5f, 0.25f};
    const float bottomLeftFirst[] = {0.5f, 0.25f, 1, 0.25f, 1, 0, 0.5f, 0};
    for (std::size_t index = 0; index < 8; ++index) {
        SetCoordinateBits(before, 9, index, FloatBits(topLeftFirst[index]));
        SetCoordinateBits(before, 10, index, FloatBits(bottomLeftFirst[index]));
    }
    const std::string csv = "entry,c0,c1,c2,c3,c4,c5,c6,c7,left,top,right,bottom\n"
                            "9,0.5,0,1,0,1,0.25,0.5,0.25,130,2,250,60\n"
                            "10,0.5,0.25,1,0.25,1,0,0.5,0,130,2,250,60\n";
    const TBytes after = Contents(WithGlyphTable(FontOf(before), csv, Normal));
    const float left = 130.0f / 256, top = 2.0f / 256, right = 250.0f / 256, bottom = 60.0f / 256;
    const float nine[] = {left, top, right, top, right, bottom, left, bottom};
    const float ten[] = {left, bottom, right, bottom, right, top, left, top};
    for (std::size_t index = 0; index < 8; ++index) {
        EXPECT_EQ(CoordinateBits(after, 9, index), FloatBits(nine[index])) << index;
        EXPECT_EQ(CoordinateBits(after, 10, index), FloatBits(ten[index])) << index;
    }

    // The coordinates changed too, and disagree with the cell: refused.
    const std::string both = "entry,c0,c1,c2,c3,c4,c5,c6,c7,left,top,right,bottom\n"
                             "9,0.5,0,0.75,0,0.75,0.25,0.5,0.25,130,2,250,60\n";
    EXPECT_THROW((void)WithGlyphTable(FontOf(before), both, Normal), TGlyphTableError);
}

// nan keeps a stored NaN's bits, signalling or with a payload, and is the quiet NaN elsewhere.
TEST(GlyphTableReading, KeepsAStoredNaNsBits)
{
    TBytes before = MakeFont("pair", 1);
    SetCoordinateBits(before, 0, 0, 0x7F800001);
    SetCoordinateBits(before, 0, 1, 0xFFC12345);
    const std::string csv = "entry,c0,c1,c2,c3,c4,c5,c6,c7\n0,nan,nan,nan,0,0,0,0,0\n";
    const TBytes after = Contents(WithGlyphTable(FontOf(before), csv, Normal));
    EXPECT_EQ(CoordinateBits(after, 0, 0), 0x7F800001u);
    EXPECT_EQ(CoordinateBits(after, 0, 1), 0xFFC12345u);
    EXPECT_EQ(CoordinateBits(after, 0, 2), 0x7FC00000u);
}

TEST(GlyphTableReading, NamesTheLineAndWritesNothing)
{
    const TMemoryStreamFnt font = FontOf(MakeFont("pair", 1));
    const std::string csv = "\n\nentry,c0,c1,c2,c3,c4,c5,c6,c7\r\n1,0,0,0,0,0,0,0,0\r\n\r\n1,0,0,0,0,0,0,0,1\r\n";
    try {
        (void)WithGlyphTable(font, csv, Normal);
        FAIL() << "taken";
    } catch (const TGlyphTableError& error) {
        EXPECT_EQ(error.Line(), 6u);
        EXPECT_STREQ(error.what(), "line 6: entry 1 is there twice (first on line 4)");
    }
}

} // namespace
