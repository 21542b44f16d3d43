// End-to-end runs of the quellgard-font-inspect executable on generated font pairs.

#include "bitmap_digits.h"
#include "fixtures.h"
#include "packed_pairs.h"
#include "param_labels.h"
#include "platform.h"
#include "png_decoding.h"
#include "process_runner.h"
#include "program_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <sstream>

namespace {

// Runs the font inspection tool as a child process on font and texture files written into a
// temporary folder, and compares its exit status, output and PNG pictures with expectations built
// here. The fixtures supply byte buffers that a test may alter; they are then written to disk, the
// tool is run with file names relative to that folder, and its result is read back. For pictures,
// the expected layout and pixels are recomputed from the glyph boxes and the texture, so the
// drawing code is not its own judge. The helpers between the tests parse the table, sample pixels
// and read the numbers drawn in the pictures.
const std::string InspectTool = ProgramPath(FONT_INSPECT_EXECUTABLE);
const std::string MergeTool = ProgramPath(FONT_MERGE_EXECUTABLE);
const std::string SamplePairsTool = ProgramPath(SAMPLE_PAIRS_EXECUTABLE);

// The status the tests expect from --compare when at least one entry differs. It is distinct from
// 0 for success, 1 for files that are refused or cannot be loaded, and 2 for bad usage.
constexpr int ExitDifferent = 3;

std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& start)
{
    // The prefix is cut off, so "entry 45: the pixels differ" with the start "entry " becomes "45:
    // the pixels differ". The lines keep their order, which the tests of findings compare too.
    std::vector<std::string> lines;
    for (const std::string& line : LinesOf(text))
        if (line.starts_with(start))
            lines.push_back(line.substr(start.size()));
    return lines;
}

// The entries that a --compare report lists.
std::set<std::size_t> ListedEntries(const std::string& report)
{
    std::set<std::size_t> entries;
    // std::stoul reads the leading digits and stops at the colon, so "45: the pixels differ" gives
    // 45. The closing line "Entries that differ: ..." has a capital E and is therefore not picked
    // up.
    for (const std::string& line : LinesStartingWith(report, "entry "))
        entries.insert(std::stoul(line));
    return entries;
}

// GoogleTest builds a new fixture object for each test, so a test may change the pairs and fill
// the folder without affecting another one. The tool is started with the temporary folder as its
// last argument, and the tests name their files relative to it.
class FontInspectTool : public ::testing::Test {
protected:
    TRun Inspect(const std::vector<std::string>& arguments) const
    {
        return RunProgram(InspectTool, arguments, Work.Folder());
    }

    // The merged pair of the packed pairs, as merged.fnt with merged.tex.
    std::string WriteMerged(const TPackedPairs& pairs, const TBytes& texture) const
    {
        // The name given to ExpectedMergedFont has to agree with the texture's file name, since a
        // font finds its texture through its name field. A test that needs a second merged pair
        // must change both together.
        return WriteFontPair(Work, "merged.fnt", ExpectedMergedFont(pairs.NormalFont, pairs.KanjiFont, "merged"),
                             "merged.tex", texture);
    }

    TTempFolder Work;
    // Held in memory only. A change reaches the tool only if it is made before WritePackedPairs
    // writes the files, so the tests alter the pairs first and write them afterwards.
    TPackedPairs Pairs = MakePackedPairs();
};

class FontInspectToolChecks : public FontInspectTool, public ::testing::WithParamInterface<TPairMutation> {};

// The normal pair checked as told, the kanji pair as its texture's size says.
TEST_P(FontInspectToolChecks, ListTheFindingsOfEachPair)
{
    // The mutation has to be applied before the pairs are written, or both runs would see the
    // unchanged fixtures.
    GetParam().Apply(Pairs);
    const auto [normal, kanji] = WritePackedPairs(Work, Pairs);
    const TRun normalRun = Inspect({"--as", "normal", normal});
    const TRun kanjiRun = Inspect({kanji});
    // Findings are no failure: the tool is expected to exit with 0 and to leave the error stream
    // empty even when it reports some. Only standard output carries them.
    ASSERT_EQ(normalRun.ExitStatus, 0) << normalRun.Err;
    ASSERT_EQ(kanjiRun.ExitStatus, 0) << kanjiRun.Err;
    EXPECT_EQ(normalRun.Err + kanjiRun.Err, "");

    std::vector<std::string> found = LinesStartingWith(normalRun.Out, "finding: ");
    const auto kanjiFound = LinesStartingWith(kanjiRun.Out, "finding: ");
    // The normal pair's findings come first and the kanji pair's after them. The vectors are
    // compared in order, so a mutation must list its findings in that same order.
    found.insert(found.end(), kanjiFound.begin(), kanjiFound.end());
    std::vector<std::string> expected;
    for (const TFinding& finding : GetParam().Findings)
        expected.push_back(finding.Text);
    EXPECT_EQ(found, expected) << normalRun.Out << kanjiRun.Out;
    EXPECT_NE(normalRun.Out.find("Checked as the normal font of a merge: "), std::string::npos) << normalRun.Out;
    EXPECT_NE(kanjiRun.Out.find("Checked as the kanji font of a merge: "), std::string::npos) << kanjiRun.Out;
}

INSTANTIATE_TEST_SUITE_P(PackedPairs, FontInspectToolChecks, ::testing::ValuesIn(PackedPairMutations),
                         LabelOf<TPairMutation>);

TEST_F(FontInspectTool, SummarisesAPair)
{
    const auto [normal, kanji] = WritePackedPairs(Work, Pairs);
    const TRun run = Inspect({normal});
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    // The texture is reported with its folder, although the font's field holds only the bare name.
    // Its 262152 bytes are 8 + 256 x 256 x 4, and 223 entries have a cell because 32 control
    // characters and DEL are taken from 256.
    const std::string texture = "packed/" + std::string(PackedNormalField) + ".tex";
    // The control characters and DEL have no glyph.
    EXPECT_EQ(LinesOf(run.Out),
              (std::vector<std::string>{"Font: " + normal + " (" + std::to_string(Pairs.NormalFont.size()) + " bytes)",
                                        "Texture: " + texture + " (262152 bytes)", "Geometry: 256 x 256 pixels",
                                        "Entries with a cell inside the texture: 223 of 256",
                                        "Checked as the normal font of a merge: no findings"}));

    // The given size replaces the one worked out from the texture and is marked as such. The line
    // breaks at both ends of the searched text make it match a whole line.
    const TRun sized = Inspect({"--size", "512x128", kanji});
    ASSERT_EQ(sized.ExitStatus, 0) << sized.Err;
    EXPECT_NE(sized.Out.find("\nGeometry: 512 x 128 pixels (--size)\n"), std::string::npos) << sized.Out;
}

// A texture-name field with ESC, CR and BEL reaches the terminal as \xNN, in the summary and in
// the message when the texture is missing.
TEST_F(FontInspectTool, WritesTheFieldsControlCharactersEscaped)
{
    // The hex escape ends at the bracket, which is no hex digit, and the \a near the end is BEL
    // followed by a plain c. The expected text is a raw string, so its backslashes are literal
    // characters.
    const std::string field = "a\x1b[2J\rb\ac";
    const std::string shown = R"(a\x1b[2J\x0db\x07c.tex)";
    WriteFile(Work.Path("c.fnt"), MakeFont(field, 1, 16000));
    const TRun missing = Inspect({"c.fnt"});
    EXPECT_EQ(missing.ExitStatus, 1);
    EXPECT_EQ(missing.Out, "");
    // The whole message is compared, folder included, so the expected folder is put through
    // CanonicalFolder as well. If that yields nothing, the empty string makes the comparison fail
    // instead of throwing.
    EXPECT_EQ(missing.Err, "ファイル " + shown + " は開けません\nThe texture-name field of the font c.fnt names it; it "
                           "was looked for in the folder " + Platform::CanonicalFolder(Work.Folder()).value_or("") + "\n");
#ifndef _WIN32
    // Only where a file's name may hold control characters.
    WriteFile(Work.Path(field + ".tex"), PatternBytes(NormalTextureSize, 3));
    const TRun run = Inspect({"c.fnt"});
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(LinesStartingWith(run.Out, "Texture: "), std::vector<std::string>{shown + " (262152 bytes)"});
    EXPECT_TRUE(std::none_of(run.Out.begin(), run.Out.end(), [](char c) { return c == '\x1b' || c == '\r'; }));
#endif
}

// The sample pairs, and the pair merged from them, are what the game can use as they are.
TEST_F(FontInspectTool, FindsNothingInTheSamplePairsOrTheirMerge)
{
    // The comma expression creates the samples folder and then yields the working folder.
    // Arguments are evaluated before the call is entered, so the folder exists by the time the
    // program starts.
    const TRun samples = RunProgram(SamplePairsTool, {"samples"}, (MakeFolder(Work.Path("samples")), Work.Folder()));
    ASSERT_EQ(samples.ExitStatus, 0) << samples.Err;
    const TRun merge = RunProgram(MergeTool, {"--quiet", "samples/normal.fnt", "samples/kanji.fnt"}, Work.Folder());
    ASSERT_EQ(merge.ExitStatus, 0) << merge.Err;
    EXPECT_EQ(merge.Err, "");
    // The merge was given no output name, so its result is looked for under DefaultFont. The
    // searched text starts after the word normal or kanji, which lets one check serve both kinds
    // of font.
    for (const std::string& font : {std::string("samples/normal.fnt"), std::string("samples/kanji.fnt"), DefaultFont}) {
        const TRun run = Inspect({font});
        EXPECT_EQ(run.ExitStatus, 0) << run.Err;
        EXPECT_NE(run.Out.find("font of a merge: no findings\n"), std::string::npos) << run.Out;
        EXPECT_NE(run.Out.find("Entries with a cell inside the texture: 256 of 256\n"), std::string::npos) << run.Out;
    }
}

// Reads one coordinate of the table back. NaN is handled apart, because its text holds no payload
// bits. The rest must be consumed to the last character: "0.5x" parses as 0.5 but fails the check
// on the end pointer. A failure is recorded without stopping the test.
float ParseFloat(const std::string& text)
{
    if (text == "nan")
        return std::numeric_limits<float>::quiet_NaN();
    float value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_TRUE(error == std::errc() && end == text.data() + text.size()) << text;
    return value;
}

// Splits at commas and keeps empty fields, so "a,,b" gives three fields and an empty line gives
// one empty field. The table tests depend on this: an entry without a cell ends in four empty
// fields and must still count 14.
std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
        fields.push_back(line.substr(start, comma - start));
    fields.push_back(line.substr(start));
    return fields;
}

// Two lower-case digits per byte, high half first, so the byte 0x0A becomes "0a". The access
// through at() throws when the range runs past the end of the buffer.
std::string Hex(const TBytes& bytes, std::size_t offset, std::size_t length)
{
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        constexpr const char* Digits = "0123456789abcdef";
        text += Digits[bytes.at(offset + i) >> 4];
        text += Digits[bytes.at(offset + i) & 0xF];
    }
    return text;
}

// The geometry stated is the one the texture has, however many rows that is.
TEST_F(FontInspectTool, StatesTheGeometryOfATallKanjiTexture)
{
    // The size is 8 leading bytes and 4 bytes for each pixel, 33554440 in all. Only the length is
    // changed here; the first 8 bytes stay as the fixture made them.
    Pairs.KanjiTexture.resize(8 + 2048 * 4096 * 4);
    const auto [normal, kanji] = WritePackedPairs(Work, Pairs);
    const TRun run = Inspect({kanji});
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_NE(run.Out.find("\nGeometry: 2048 x 4096 pixels\n"), std::string::npos) << run.Out;
}

// Entry 254 of the kanji font where the geometry in use puts it, in the checks as in the table.
struct TSizedKanjiCase {
    const char* Label;
    // The rows the texture file really holds, always 2048 pixels wide. This is independent of any
    // --size among the arguments.
    std::size_t TextureRows;
    // Entry 254's box, on a texture of BoxRows rows.
    TFixtureBox Box;
    // The font stores fractions of the texture, not pixels, so a box means something only together
    // with a row count. Row 150 of 2048 is stored as 150 / 2048, and lands on row 300 when the
    // texture is taken as 4096 rows high.
    std::size_t BoxRows;
    std::vector<std::string> Arguments;
    // The cell expected from the geometry in use, written as the last four table fields: left,
    // top, right, bottom.
    std::string Cell;
    std::vector<std::string> Findings;
};

// GoogleTest finds this function by argument-dependent lookup and shows the label in its messages,
// where it would otherwise dump the bytes of the struct.
void PrintTo(const TSizedKanjiCase& sized, std::ostream* out)
{
    *out << sized.Label;
}

class FontInspectToolSizes : public FontInspectTool, public ::testing::WithParamInterface<TSizedKanjiCase> {};

TEST_P(FontInspectToolSizes, PlaceTheKanjiGlyphsOnTheGeometryInUse)
{
    Pairs.KanjiTexture.resize(8 + 2048 * GetParam().TextureRows * 4);
    SetGlyphBox(Pairs.KanjiFont, 254, GetParam().Box, 2048, GetParam().BoxRows);
    const auto [normal, kanji] = WritePackedPairs(Work, Pairs);
    std::vector<std::string> arguments = GetParam().Arguments;
    arguments.push_back(kanji);
    const TRun run = Inspect(arguments);
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(LinesStartingWith(run.Out, "finding: "), GetParam().Findings) << run.Out;

    // Put in front so that the size options and the font, which comes last, keep their places. The
    // table is thus printed for the same geometry that the findings were just checked on.
    arguments.insert(arguments.begin(), "--table");
    const TRun table = Inspect(arguments);
    ASSERT_EQ(table.ExitStatus, 0) << table.Err;
    const std::vector<std::string> fields = Fields(LinesOf(table.Out).at(255));
    ASSERT_EQ(fields.size(), 14u);
    EXPECT_EQ(fields[10] + "," + fields[11] + "," + fields[12] + "," + fields[13], GetParam().Cell);
}

// This string must stay defined before SizedKanjiCases. Both are initialised at program start in
// the order of their definitions, and the cases copy its text.
const std::string UnderPaste = "the kanji font kanji.fnt has entry 254 inside the 256 x 256 block at the top left that "
                               "the paste overwrites: after the merge it shows the normal texture's pixels";

std::string TakenAs(const std::string& size)
{
    return "the kanji texture kanji_tex.tex is taken as " + size +
           " pixels, not 2048 x 2048: the merged glyphs would miss the pasted normal image";
}

// "StraddlingAtTwice" shows that partial overlap is enough: rows 120 to 132 of 2048 become 240 to
// 264 of 4096, so the cell covers only columns and rows 240 to 255 of the 256 x 256 block. In
// "TallTextureTakenAsSquare" the expected 2048 x 2048 is forced on a taller file, so no finding
// about the size remains, but row 300 of 4096 becomes 150 and falls under the paste.
const TSizedKanjiCase SizedKanjiCases[] = {
    {"Inside", 2048, {0, 150, 40, 170}, 2048, {}, "0,150,40,170", {UnderPaste}},
    {"InsideAtTheTexturesRowsOutsideAtTwice", 2048, {0, 150, 40, 170}, 2048, {"--size", "2048x4096"},
     "0,300,40,340", {TakenAs("2048 x 4096")}},
    {"StraddlingAtTwice", 2048, {240, 120, 264, 132}, 2048, {"--size", "2048x4096"}, "240,240,264,264",
     {TakenAs("2048 x 4096"), UnderPaste}},
    {"OutsideAtTheTexturesRowsInsideAtHalf", 2048, {0, 300, 40, 340}, 2048, {"--size", "2048x1024"},
     "0,150,40,170", {TakenAs("2048 x 1024"), UnderPaste}},
    {"TallTextureTakenAsSquare", 4096, {0, 300, 40, 340}, 4096, {"--size", "2048x2048"}, "0,150,40,170",
     {UnderPaste}},
    {"TallTextureOutside", 4096, {0, 300, 40, 340}, 4096, {}, "0,300,40,340",
     {"the kanji texture kanji_tex.tex holds 4096 rows of 2048 pixels, more than 2048: the merged glyphs would miss "
      "the pasted normal image"}},
};

// The label becomes part of the test's name, so each one has to be unique and made of letters,
// digits or underscores; GoogleTest rejects others.
INSTANTIATE_TEST_SUITE_P(Geometries, FontInspectToolSizes, ::testing::ValuesIn(SizedKanjiCases),
                         LabelOf<TSizedKanjiCase>);

// --size with --compare takes both textures as that size: a texture twice as tall whose top half
// is the other's draws the same glyphs from it.
TEST_F(FontInspectTool, ComparesBothPairsOnTheSizeGiven)
{
    const auto [normal, kanji] = WritePackedPairs(Work, Pairs);
    TBytes tall = Pairs.KanjiTexture;
    tall.resize(8 + 2048 * 4096 * 4, 0x5A);
    // The kanji font is made anew only to name the texture "tall". Its stored fractions are those
    // of the other kanji font, so any difference in the comparison comes from how the textures are
    // measured.
    const std::string tallFont =
        WriteFontPair(Work, "tall.fnt", MakePackedPairs(PackedNormalField, "tall").KanjiFont, "tall.tex", tall);

    // On its own 4096 rows the tall texture places the glyphs twice as far down as the other one,
    // so different pixels are cut. The run below forces 2048 rows on both, and the fractions then
    // fall on the copied top half.
    const TRun ownSizes = Inspect({"--compare", tallFont, kanji});
    EXPECT_EQ(ownSizes.ExitStatus, ExitDifferent) << ownSizes.Err;
    const TRun sized = Inspect({"--size", "2048x2048", "--compare", tallFont, kanji});
    EXPECT_EQ(sized.ExitStatus, 0) << sized.Err;
    EXPECT_EQ(sized.Out, "Entries that differ: 0 of 256\n");
}

TEST_F(FontInspectTool, PrintsATableThatReadsBackBitForBit)
{
    // Values that a float printer easily gets wrong: NaNs, both infinities, minus zero, the
    // smallest and largest subnormals, the largest finite float, and fractions that have no short
    // exact decimal form.
    const std::uint32_t awkward[] = {0x7FC00001, 0xFFFFFFFF, 0x7F800000, 0xFF800000, 0x80000000, 0x00000001,
                                     0x007FFFFF, 0x7F7FFFFF, FloatBits(0.1f), FloatBits(1.0f / 3), 0xBF800000};
    // Eight coordinates make an entry, so the first eight values fill entry 200 and the remaining
    // three become the first coordinates of entry 201.
    for (std::size_t i = 0; i < std::size(awkward); ++i)
        SetCoordinateBits(Pairs.NormalFont, 200 + i / 8, i % 8, awkward[i]);
    const auto [normal, kanji] = WritePackedPairs(Work, Pairs);
    const TRun run = Inspect({"--table", normal});
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    const std::vector<std::string> lines = LinesOf(run.Out);
    ASSERT_EQ(lines.size(), 257u) << run.Out;
    EXPECT_EQ(lines[0], "entry,c0,c1,c2,c3,c4,c5,c6,c7,bytes_0_3,left,top,right,bottom");
    for (std::size_t entry = 0; entry < 256; ++entry) {
        const std::vector<std::string> fields = Fields(lines[entry + 1]);
        ASSERT_EQ(fields.size(), 14u) << lines[entry + 1];
        EXPECT_EQ(fields[0], std::to_string(entry));
        for (std::size_t index = 0; index < 8; ++index) {
            const std::uint32_t bits = CoordinateBits(Pairs.NormalFont, entry, index);
            const float read = ParseFloat(fields[1 + index]);
            if (std::isnan(std::bit_cast<float>(bits))) {
                EXPECT_EQ(fields[1 + index], "nan");
            } else {
                // The bits are compared, not the values, because -0 == 0 would hide a lost sign. A
                // NaN cannot be compared like this, so for it the branch above looks at the text
                // alone.
                EXPECT_EQ(FloatBits(read), bits) << entry << " c" << index << " " << fields[1 + index];
            }
        }
        // The glyph table starts at byte 296 with 56 bytes for each entry, which puts its end at
        // 296 + 56 x 256 = 14632. The column shows the first four bytes of the entry's record.
        EXPECT_EQ(fields[9], Hex(Pairs.NormalFont, 296 + 56 * entry, 4));
        const auto cell = PackedCell(false, entry);
        const std::vector<std::string> expectedCell =
            cell ? std::vector<std::string>{std::to_string(cell->Left), std::to_string(cell->Top),
                                            std::to_string(cell->Right), std::to_string(cell->Bottom)}
                 : std::vector<std::string>{"", "", "", ""};
        if (entry < 200) {
            EXPECT_EQ(std::vector<std::string>(fields.begin() + 10, fields.end()), expectedCell) << entry;
        }
    }
    // A NaN or an infinity leaves an entry without a cell.
    EXPECT_EQ(Fields(lines[201]).back(), "");
}

TEST_F(FontInspectTool, ComparesThePixelsOfEachEntrysCell)
{
    const auto [normal, kanji] = WritePackedPairs(Work, Pairs);
    const TBytes mergedTexture = ExpectedMergedTexture(Pairs.NormalTexture, Pairs.KanjiTexture);
    const std::string merged = WriteMerged(Pairs, mergedTexture);

    const TRun againstNormal = Inspect({"--compare", normal, merged});
    EXPECT_EQ(againstNormal.ExitStatus, ExitDifferent) << againstNormal.Err;
    // Entries 254 and 255 of the merged font follow the kanji font and the others the normal font.
    // Against the normal pair just those two may differ; against the kanji pair they are the two
    // that must not.
    EXPECT_EQ(ListedEntries(againstNormal.Out), (std::set<std::size_t>{254, 255})) << againstNormal.Out;
    EXPECT_EQ(LinesOf(againstNormal.Out).back(), "Entries that differ: 2 of 256");

    const TRun againstKanji = Inspect({"--compare", kanji, merged});
    EXPECT_EQ(againstKanji.ExitStatus, ExitDifferent) << againstKanji.Err;
    const std::set<std::size_t> listed = ListedEntries(againstKanji.Out);
    EXPECT_FALSE(listed.contains(254) || listed.contains(255)) << againstKanji.Out;

    const TRun itself = Inspect({"--compare", merged, merged});
    EXPECT_EQ(itself.ExitStatus, 0) << itself.Err;
    EXPECT_EQ(itself.Out, "Entries that differ: 0 of 256\n");

    // One pixel inside the glyph that entries 45 and 173 share.
    const TFixtureBox shared = *PackedCell(false, 45);
    TBytes changed = mergedTexture;
    // The index skips 8 leading bytes, then counts 2048 pixels to a row and 4 bytes to a pixel.
    // Flipping a single bit is certain to change the byte, and it is the smallest difference the
    // comparison can be asked to notice.
    changed.at(8 + ((shared.Top + 2) * 2048 + shared.Left + 1) * 4) ^= 0x01;
    WriteFontPair(Work, "changed.fnt", ExpectedMergedFont(Pairs.NormalFont, Pairs.KanjiFont, "changed"), "changed.tex",
                  changed);
    const TRun onePixel = Inspect({"--compare", "changed.fnt", merged});
    EXPECT_EQ(onePixel.ExitStatus, ExitDifferent) << onePixel.Err;
    EXPECT_EQ(onePixel.Out, "entry 45: the pixels differ\nentry 173: the pixels differ\nEntries that differ: 2 of 256\n");

    // An entry whose coordinates are all zero has no cell.
    TBytes withoutCell = ExpectedMergedFont(Pairs.NormalFont, Pairs.KanjiFont, "merged");
    // This font still names the texture "merged", so it is written alone and draws from
    // merged.tex. The two sides of the comparison therefore differ in nothing but entry 40.
    for (std::size_t index = 0; index < 8; ++index)
        SetCoordinateBits(withoutCell, 40, index, 0);
    WriteFile(Work.Path("nocell.fnt"), withoutCell);
    const TRun oneCell = Inspect({"--compare", merged, "nocell.fnt"});
    EXPECT_EQ(oneCell.ExitStatus, ExitDifferent) << oneCell.Err;
    EXPECT_EQ(oneCell.Out, "entry 40: a cell in " + merged + " only\nEntries that differ: 1 of 256\n");
}

using TPicture = TPngPicture;

// Data that does not decode becomes an empty picture. Tests that assert the width and height first
// then stop there, before any pixel is read.
TPicture ReadPicture(const std::string& path)
{
    return DecodePng(ReadFile(path)).value_or(TPicture{});
}

// Packs R into the lowest byte and A into the highest, so the value reads 0xAABBGGRR. A y below
// the last row throws through at(), but an x beyond the width silently reads from the next row, so
// callers must keep x in range.
std::uint32_t PictureAt(const TPicture& picture, std::size_t x, std::size_t y)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= std::uint32_t{picture.Rgba.at((y * picture.Width + x) * 4 + i)} << (8 * i);
    return value;
}

// The pixel as R, G, B, A when the texture holds it as B, G, R, A.
std::uint32_t Swapped(std::uint32_t pixel)
{
    // Green and alpha stay in place while the lowest and third bytes trade places: 0x44332211
    // becomes 0x44112233. Applying it twice gives the pixel back.
    return (pixel & 0xFF00FF00) | (pixel & 0xFF) << 16 | (pixel >> 16 & 0xFF);
}

// Compares a cell drawn at its own size. The position (left, top) is where the cell's top left
// corner lies in the picture, and the cell's coordinates are positions in the texture, hence the
// subtraction.
bool BoxHolds(const TPicture& picture, std::size_t left, std::size_t top, const TBytes& texture, std::size_t width,
              const TFixtureBox& cell, bool bgra)
{
    for (std::size_t y = cell.Top; y < cell.Bottom; ++y)
        for (std::size_t x = cell.Left; x < cell.Right; ++x) {
            const std::uint32_t pixel = PixelAt(texture, width, x, y);
            if (PictureAt(picture, left + x - cell.Left, top + y - cell.Top) != (bgra ? Swapped(pixel) : pixel))
                return false;
        }
    return true;
}

// The picture of the boxes is this many pixels larger than the texture on all four sides, which
// leaves room to outline a cell that touches the texture's edge.
constexpr std::size_t Margin = 2;
// These colours are in the byte order of PictureAt, alpha first and red last. Orange, 0xFF00A0FF,
// is thus red 0xFF, green 0xA0 and blue 0x00.
constexpr std::uint32_t White = 0xFFFFFFFF;
constexpr std::uint32_t CheckerLight = 0xFF707070;
constexpr std::uint32_t CheckerDark = 0xFF585858;
constexpr std::uint32_t Red = 0xFF2020E0;
constexpr std::uint32_t Warning = 0xFF2020FF;
constexpr std::uint32_t Grey = 0xFFC0C0C0;
constexpr std::uint32_t Green = 0xFF00E000;
constexpr std::uint32_t Orange = 0xFF00A0FF;
constexpr std::uint32_t Magenta = 0xFFFF00FF;
constexpr std::uint32_t Black = 0xFF000000;

// The number written at (left, top) in the built-in digits, dot x dot pixels each, white on a
// dark box with a one-pixel border; nullopt when no digit is found there.
std::optional<std::size_t> ReadLabel(const TPicture& picture, std::size_t left, std::size_t top, std::size_t dot)
{
    using namespace BitmapDigits;
    // Reading begins one pixel in from the left and the top because of the box's border, and moves
    // on by a digit and its gap. The bound on the width matters: beyond the right edge PictureAt
    // would return pixels of the next row.
    std::string digits;
    // Labels hold three digits at most, and another may follow right after.
    for (std::size_t column = left + 1; column + DigitColumns * dot <= picture.Width && digits.size() < 3;
         column += (DigitColumns + DigitGap) * dot) {
        std::optional<std::size_t> found;
        for (std::size_t digit = 0; digit < Digits.size() && !found; ++digit) {
            // One pixel is sampled for each dot, its top left one. A digit matches only if the set
            // dots are white and the unset ones are not, so a plain white area cannot pass for a
            // digit whose pattern has unset dots.
            bool matches = true;
            for (std::size_t row = 0; row < DigitRows && matches; ++row)
                for (std::size_t x = 0; x < DigitColumns && matches; ++x)
                    matches = (PictureAt(picture, column + x * dot, top + 1 + row * dot) == White) ==
                              DotIsSet(Digits[digit], x, row);
            if (matches)
                found = digit;
        }
        if (!found)
            break;
        digits += static_cast<char>('0' + *found);
    }
    if (digits.empty())
        return std::nullopt;
    // Converting to a number drops leading zeros, so a label "007" and a label "7" would both be
    // read as 7.
    return std::stoul(digits);
}

// Where the glyph sheet puts an entry, computed from the layout that the help describes: a
// label strip of 5 digit rows over the glyph, cells of a group as large as its largest glyph
// (8 pixels at least) or its label, one grid line around and between them.
struct TSheetCell {
    // Side: of the largest square inside the glyph's area, where the marks are drawn.
    std::size_t Left, Top, GlyphTop, Side;
};

struct TSheetLayout {
    std::size_t Scale, Dot, Width, Height;
    // Indexed by entry number. SheetLayout adds the group of entries 0 to 253 first and then 254
    // and 255, which keeps the index and the entry equal.
    std::vector<TSheetCell> Cells;
};

TSheetLayout SheetLayout(const std::vector<std::optional<TFixtureBox>>& cells, std::size_t scale)
{
    // Digits are drawn with dots of two pixels from scale 2 on, and do not grow further. A label
    // of three digits with its gaps takes 11 dots plus the border: 13 pixels at scale 1, 24 from
    // scale 2 on.
    const std::size_t dot = scale >= 2 ? 2 : 1;
    const std::size_t labelWidth = 11 * dot + 2;
    const std::size_t labelHeight = 5 * dot + 2;
    // Index 0 is for entries 0 to 253 and index 1 for 254 and 255; the comparison entry >= 254
    // serves as the index below. Starting at 8 sets the smallest glyph area, for groups with tiny
    // glyphs or none.
    std::size_t widths[2] = {8, 8};
    std::size_t heights[2] = {8, 8};
    for (std::size_t entry = 0; entry < 256; ++entry)
        if (cells[entry]) {
            widths[entry >= 254] = std::max(widths[entry >= 254], cells[entry]->Right - cells[entry]->Left);
            heights[entry >= 254] = std::max(heights[entry >= 254], cells[entry]->Bottom - cells[entry]->Top);
        }
    TSheetLayout layout{scale, dot, 0, 0, {}};
    std::size_t sectionTop = 0;
    for (std::size_t group = 0; group < 2; ++group) {
        const std::size_t cellWidth = std::max(widths[group] * scale, labelWidth);
        const std::size_t cellHeight = labelHeight + heights[group] * scale;
        const std::size_t count = group == 0 ? 254 : 2;
        for (std::size_t index = 0; index < count; ++index) {
            // Sixteen cells to a row, with one pixel of grid line before each. With cells 13
            // pixels wide, entry 17 is second in the second row, at left 1 + 1 x 14 = 15.
            const std::size_t left = 1 + index % 16 * (cellWidth + 1);
            const std::size_t top = sectionTop + 1 + index / 16 * (cellHeight + 1);
            layout.Cells.push_back({left, top, top + labelHeight, std::min(widths[group], heights[group]) * scale});
        }
        // The wider of the two groups sets the sheet's width. The first has full rows of 16 cells,
        // the second a single row of 2, so the second matters only if its glyphs are very large.
        layout.Width = std::max(layout.Width, std::min<std::size_t>(count, 16) * (cellWidth + 1) + 1);
        // Rows are rounded up: (254 + 15) / 16 gives 16 rows and (2 + 15) / 16 gives 1. The final
        // 1 is the grid line that closes the group, and the next group starts right after it.
        sectionTop += (count + 15) / 16 * (cellHeight + 1) + 1;
    }
    layout.Height = sectionTop;
    return layout;
}

// Whether the picture's block of scale x scale pixels for each of the cell's texture pixels,
// from (left, top) on, holds the texture's pixel (the sheet's glyphs are opaque).
bool BlocksHold(const TPicture& picture, std::size_t left, std::size_t top, const TBytes& texture, std::size_t width,
                const TFixtureBox& cell, std::size_t scale)
{
    // Unlike BoxHolds, this checks each of the scale x scale pixels that one texture pixel grows
    // into, so a glyph that is smoothed or shifted by one pixel is noticed.
    for (std::size_t y = cell.Top; y < cell.Bottom; ++y)
        for (std::size_t x = cell.Left; x < cell.Right; ++x)
            for (std::size_t dy = 0; dy < scale; ++dy)
                for (std::size_t dx = 0; dx < scale; ++dx)
                    if (PictureAt(picture, left + (x - cell.Left) * scale + dx, top + (y - cell.Top) * scale + dy) !=
                        PixelAt(texture, width, x, y))
                        return false;
    return true;
}

std::vector<std::optional<TFixtureBox>> PackedCells(bool kanji)
{
    std::vector<std::optional<TFixtureBox>> cells;
    for (std::size_t entry = 0; entry < 256; ++entry)
        cells.push_back(PackedCell(kanji, entry));
    return cells;
}

TEST_F(FontInspectTool, PicturesEveryGlyphUnderItsEntryNumber)
{
    const auto [normal, kanji] = WritePackedPairs(Work, Pairs);
    // The packed glyphs are at most 14 pixels high: by default three times their size.
    for (const std::size_t scale : {0u, 1u, 3u}) {
        // Scale 0 stands for leaving the option out, for which the layout of scale 3 is expected.
        // The rounds write to the same glyphs.png, so this also relies on the tool replacing a
        // picture that already exists.
        std::vector<std::string> arguments{"--glyphs", "glyphs.png", normal};
        if (scale != 0)
            arguments.insert(arguments.begin(), {"--scale", std::to_string(scale)});
        const TRun run = Inspect(arguments);
        ASSERT_EQ(run.ExitStatus, 0) << run.Err;
        const TPicture picture = ReadPicture(Work.Path("glyphs.png"));
        const TSheetLayout layout = SheetLayout(PackedCells(false), scale == 0 ? 3 : scale);
        ASSERT_EQ(picture.Width, layout.Width) << scale;
        ASSERT_EQ(picture.Height, layout.Height) << scale;
        for (std::size_t entry = 0; entry < 256; ++entry) {
            const TSheetCell& at = layout.Cells[entry];
            EXPECT_EQ(ReadLabel(picture, at.Left, at.Top, layout.Dot), entry) << "scale " << scale;
            if (const auto cell = PackedCell(false, entry)) {
                EXPECT_TRUE(BlocksHold(picture, at.Left, at.GlyphTop, Pairs.NormalTexture, 256, *cell, layout.Scale))
                    << "entry " << entry << ", scale " << scale;
            } else {
                // All its coordinates are 0: an empty box, marked by a grey slash that rises to
                // the right.
                EXPECT_EQ(PictureAt(picture, at.Left + at.Side - 1, at.GlyphTop), Grey) << entry;
                // The other upper corner must be free of grey. This tells the single slash of an
                // empty box from a cross, which the test below expects for coordinates that are
                // not finite.
                EXPECT_NE(PictureAt(picture, at.Left, at.GlyphTop), Grey) << entry;
            }
        }
    }
}

// 254 and 255 are sized by their own cells; an infinite or NaN coordinate and a cell reaching
// outside the texture are marked each in its way.
TEST_F(FontInspectTool, MarksWhatTheGameCannotCutOnTheGlyphSheet)
{
    SetGlyphBox(Pairs.NormalFont, 254, {100, 100, 148, 148}, 256, 256);
    SetCoordinateBits(Pairs.NormalFont, 40, 3, 0x7FC00000);
    SetCoordinateBits(Pairs.NormalFont, 41, 5, 0xFF800000);
    // The box spans columns 250 to 262 of a texture 256 wide, so 6 of its 12 columns lie outside.
    // The expected cell further down is cut off at 256 accordingly.
    SetGlyphBox(Pairs.NormalFont, 42, {250, 2, 262, 12}, 256, 256);
    // Sets the alpha byte of the whole texture to 0xFF. The sheet draws glyphs opaque, so only
    // then can its pixels be compared directly with the texture's.
    for (std::size_t y = 0; y < 256; ++y)
        for (std::size_t x = 0; x < 256; ++x)
            Pairs.NormalTexture[8 + (y * 256 + x) * 4 + 3] = 0xFF;
    const auto [normal, kanji] = WritePackedPairs(Work, Pairs);
    const TRun run = Inspect({"--glyphs", "glyphs.png", "--scale", "1", "--bgra", normal});
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    const TPicture picture = ReadPicture(Work.Path("glyphs.png"));

    // The layout is computed from the cells as the tool should see them after the changes. Entries
    // 40 and 41 count as having none, and the large 254 must not widen the cells of the first
    // group.
    std::vector<std::optional<TFixtureBox>> cells = PackedCells(false);
    cells[254] = TFixtureBox{100, 100, 148, 148};
    cells[40] = cells[41] = std::nullopt;
    cells[42] = TFixtureBox{250, 2, 256, 12};
    const TSheetLayout layout = SheetLayout(cells, 1);
    ASSERT_EQ(picture.Width, layout.Width);
    ASSERT_EQ(picture.Height, layout.Height);
    // The label's 13 pixels are wider than any normal glyph; 254's 48 pixels widen only its row.
    EXPECT_EQ(layout.Width, 16u * (13 + 1) + 1);

    for (const std::size_t entry : {40u, 41u}) {
        const TSheetCell& at = layout.Cells[entry];
        // Three points are enough to recognise a cross: two along the falling diagonal and the
        // start of the rising one. The label above must remain readable.
        EXPECT_EQ(PictureAt(picture, at.Left, at.GlyphTop), Red) << entry;
        EXPECT_EQ(PictureAt(picture, at.Left + 1, at.GlyphTop + 1), Red) << entry;
        EXPECT_EQ(PictureAt(picture, at.Left + at.Side - 1, at.GlyphTop), Red) << entry;
        EXPECT_EQ(ReadLabel(picture, at.Left, at.Top, 1), entry);
    }
    const TSheetCell& outside = layout.Cells[42];
    // The border of the label's box carries the warning colour. The digits start one pixel further
    // in, so the number can still be read.
    EXPECT_EQ(PictureAt(picture, outside.Left, outside.Top), Warning);
    EXPECT_EQ(ReadLabel(picture, outside.Left, outside.Top, 1), 42u);
    // Only the 6 columns and 10 rows that exist in the texture are compared. The expected pixels
    // are swapped because the run was given --bgra.
    for (std::size_t y = 0; y < 10; ++y)
        for (std::size_t x = 0; x < 6; ++x)
            EXPECT_EQ(PictureAt(picture, outside.Left + x, outside.GlyphTop + y),
                      Swapped(PixelAt(Pairs.NormalTexture, 256, 250 + x, 2 + y)));
    const TSheetCell& large = layout.Cells[254];
    EXPECT_EQ(PictureAt(picture, large.Left + 47, large.GlyphTop + 47),
              Swapped(PixelAt(Pairs.NormalTexture, 256, 147, 147)));
    EXPECT_EQ(ReadLabel(picture, large.Left, large.Top, 1), 254u);
}

// A texture packed without gaps, glyphs touching each other and the texture's edges, with
// partly transparent pixels as antialiased glyphs have.
struct TTightAtlas {
    TBytes Font;
    TBytes Texture;
    // In entry order, so the index is the entry number whose box was set in the font.
    std::vector<TFixtureBox> Cells;
};

TTightAtlas TightAtlas()
{
    TTightAtlas atlas{MakeFont("tight", 5), TBytes(NormalTextureSize, 0), {}};
    std::size_t x = 0;
    std::size_t y = 0;
    for (std::size_t entry = 0; entry < 256; ++entry) {
        // Widths run through 9, 14, 11, 16, 13, 10, 15, 12 and repeat, 100 pixels for eight
        // entries. Each full row then takes 20 cells: entries 0 to 239 fill twelve rows and 240 to
        // 255 lie in the last one, up to column 200.
        std::size_t width = 9 + entry * 5 % 8;
        // When fewer than 9 pixels would be left over, the cell takes the rest of the row. In the
        // first row entry 19 starts at 234, where 16 more would make 250, so it becomes 22 wide.
        // This keeps x from passing 256 and lets the test below for x == 256 end the row.
        if (x + width > 256 - 9)
            width = 256 - x;
        // Twelve rows of 20 pixels and one of 16 reach the texture's edges.
        const std::size_t height = y == 240 ? 16 : 20;
        const TFixtureBox cell{x, y, x + width, y + height};
        atlas.Cells.push_back(cell);
        SetGlyphBox(atlas.Font, entry, cell, 256, 256);
        x += width;
        if (x == 256) {
            x = 0;
            y += height;
        }
        if (y == 256)
            break;
    }
    // The first byte holds the cell's index, so neighbouring cells never look alike. Alpha grows
    // from 0 at the cell's own top left corner: 3 columns and 2 rows in, it is 3 x 40 + 2 x 9 =
    // 138. Casting to a byte wraps larger values around.
    for (std::size_t index = 0; index < atlas.Cells.size(); ++index) {
        const TFixtureBox& cell = atlas.Cells[index];
        for (std::size_t row = cell.Top; row < cell.Bottom; ++row)
            for (std::size_t column = cell.Left; column < cell.Right; ++column) {
                std::uint8_t* pixel = atlas.Texture.data() + 8 + (row * 256 + column) * 4;
                pixel[0] = static_cast<std::uint8_t>(index);
                pixel[1] = static_cast<std::uint8_t>(column * 7);
                pixel[2] = static_cast<std::uint8_t>(row * 3);
                pixel[3] = static_cast<std::uint8_t>((column - cell.Left) * 40 + (row - cell.Top) * 9);
            }
    }
    return atlas;
}

TEST_F(FontInspectTool, OutlinesCoverNoPixelOfATightlyPackedAtlas)
{
    const TTightAtlas atlas = TightAtlas();
    // Guards the test itself: if the packing changed and produced only a few cells, the check for
    // covered pixels would say little.
    ASSERT_GE(atlas.Cells.size(), 200u);
    WriteFontPair(Work, "tight.fnt", atlas.Font, "tight.tex", atlas.Texture);
    for (const std::size_t scale : {1u, 2u, 3u, 5u}) {
        // Without --transparent the texture would be blended over the checkerboard, and its partly
        // transparent pixels could not be compared with the texture byte for byte.
        const TRun run = Inspect({"--boxes", "boxes.png", "--transparent", "--scale", std::to_string(scale), "tight.fnt"});
        ASSERT_EQ(run.ExitStatus, 0) << run.Err;
        const TPicture picture = ReadPicture(Work.Path("boxes.png"));
        ASSERT_EQ(picture.Width, 256 * scale + 2 * Margin);
        ASSERT_EQ(picture.Height, 256 * scale + 2 * Margin);
        // From scale 3 on, the centre of each block; below, every pixel of it.
        const std::size_t from = scale >= 3 ? scale / 2 : 0;
        // The upper bound is inclusive. Scale 3 checks only offset 1 and scale 5 only offset 2,
        // while scale 2 checks 0 and 1, and scale 1 just offset 0.
        const std::size_t to = scale >= 3 ? scale / 2 : scale - 1;
        // Mismatches are counted and checked once, since a failure for each pixel could fill the
        // log with tens of thousands of messages.
        std::size_t wrong = 0;
        for (const TFixtureBox& cell : atlas.Cells)
            for (std::size_t y = cell.Top; y < cell.Bottom; ++y)
                for (std::size_t x = cell.Left; x < cell.Right; ++x)
                    for (std::size_t dy = from; dy <= to; ++dy)
                        for (std::size_t dx = from; dx <= to; ++dx)
                            if (PictureAt(picture, Margin + x * scale + dx, Margin + y * scale + dy) !=
                                PixelAt(atlas.Texture, 256, x, y))
                                ++wrong;
        EXPECT_EQ(wrong, 0u) << "scale " << scale;

        // Each cell outlined, those on the texture's edges too: on its edge blocks' outer ring,
        // or around it in the margin.
        const TFixtureBox& corner = atlas.Cells.front();
        const TFixtureBox& last = atlas.Cells.back();
        if (scale >= 3) {
            // From scale 3 on, the outline lies inside the cell: its first pixel is the corner of
            // the first block, and its last is one before the right and bottom edges, which belong
            // to the neighbours.
            EXPECT_EQ(PictureAt(picture, Margin + corner.Left * scale, Margin + corner.Top * scale), Green);
            EXPECT_EQ(PictureAt(picture, Margin + corner.Right * scale - 1, Margin + corner.Bottom * scale - 1),
                      Green);
            EXPECT_EQ(PictureAt(picture, Margin + last.Right * scale - 1, Margin + last.Bottom * scale - 1), Orange)
                << "entry " << atlas.Cells.size() - 1;
        } else {
            // The first cell touches the texture's top and left edges, so at scales 1 and 2 its
            // outline has to lie in the margin, one pixel outside. The last cell, entry 255,
            // touches the bottom edge and is outlined just below it, in the colour of entries 254
            // and 255.
            EXPECT_EQ(PictureAt(picture, Margin - 1, Margin - 1), Green);
            EXPECT_EQ(PictureAt(picture, Margin + 3, Margin - 1), Green);
            EXPECT_EQ(PictureAt(picture, Margin - 1, Margin + 3), Green);
            EXPECT_EQ(PictureAt(picture, Margin + last.Left * scale, Margin + 256 * scale), Orange);
        }
    }
}

TEST_F(FontInspectTool, PicturesTheTextureWithEveryCellOutlined)
{
    const auto [normal, kanji] = WritePackedPairs(Work, Pairs);
    const TRun run = Inspect({"--boxes", "normal.png", "--transparent", normal});
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    const TPicture picture = ReadPicture(Work.Path("normal.png"));
    ASSERT_EQ(picture.Width, 256u + 2 * Margin);
    ASSERT_EQ(picture.Height, 256u + 2 * Margin);
    for (std::size_t entry = 0; entry < 256; ++entry)
        if (const auto cell = PackedCell(false, entry)) {
            EXPECT_TRUE(BoxHolds(picture, Margin + cell->Left, Margin + cell->Top, Pairs.NormalTexture, 256, *cell,
                                 false))
                << entry;
            // At this scale the outline runs one pixel outside the cell, so its corner is found
            // diagonally before the top left pixel. The check above shows that the cell's own
            // pixels stay uncovered.
            EXPECT_EQ(PictureAt(picture, Margin + cell->Left - 1, Margin + cell->Top - 1), entry < 254 ? Green : Orange)
                << entry;
        }

    // Every row that a kanji texture of 4096 rows holds; on it the block that a merge pastes,
    // two pixels wide in two colours, and a cell across its last row reaches outside the texture.
    Pairs.KanjiTexture.resize(8 + 2048 * 4096 * 4, 0x5A);
    SetGlyphBox(Pairs.KanjiFont, 255, {600, 4080, 640, 4120}, 2048, 4096);
    const auto [normal2, tall] = WritePackedPairs(Work, Pairs);
    const TRun tallRun = Inspect({"--boxes", "tall.png", "--transparent", "--scale", "3", tall});
    ASSERT_EQ(tallRun.ExitStatus, 0) << tallRun.Err;
    const TPicture tallPicture = ReadPicture(Work.Path("tall.png"));
    ASSERT_EQ(tallPicture.Width, 3 * 2048u + 2 * Margin);
    ASSERT_EQ(tallPicture.Height, 3 * 4096u + 2 * Margin);
    EXPECT_EQ(PictureAt(tallPicture, Margin + 600 * 3, Margin + 4080 * 3), Warning);
    // The extra 1 picks the centre of the 3 x 3 block, clear of any outline. Row 4090 lies in the
    // part added by the resize, so the pixel is the fill byte four times.
    EXPECT_EQ(PictureAt(tallPicture, Margin + 610 * 3 + 1, Margin + 4090 * 3 + 1), 0x5A5A5A5Au);
    // The block ends at texture column 256, which is picture column 2 + 256 x 3. The last pixel
    // inside it is magenta and the first one outside is black, and the same holds for the bottom
    // edge. Two contrasting colours keep the line visible on any texture.
    EXPECT_EQ(PictureAt(tallPicture, Margin + 256 * 3 - 1, Margin + 400), Magenta) << "the pasted block's edge";
    EXPECT_EQ(PictureAt(tallPicture, Margin + 256 * 3, Margin + 400), Black) << "the pasted block's edge";
    EXPECT_EQ(PictureAt(tallPicture, Margin + 400, Margin + 256 * 3 - 1), Magenta) << "the pasted block's edge";
    EXPECT_EQ(PictureAt(tallPicture, Margin + 400, Margin + 256 * 3), Black) << "the pasted block's edge";
}

// By default the boxes' texture is drawn over the checkerboard, so that a white glyph on a
// transparent texture shows in a viewer that draws transparency as white; --transparent keeps it.
TEST_F(FontInspectTool, BoxesShowTheTextureOverTheCheckerboardUnlessTransparencyIsAsked)
{
    TBytes texture(8 + 256 * 256 * 4, 0xFF);
    // Pixels with an even index get alpha 0. The width is even, so this makes even columns clear
    // and odd ones opaque in each row, which is why columns 100 and 101 are sampled below.
    for (std::size_t pixel = 0; pixel < 256 * 256; ++pixel)
        texture[8 + pixel * 4 + 3] = pixel % 2 == 0 ? 0x00 : 0xFF;
    // The leading 8 bytes are taken from the real texture, since the fill with 0xFF also overwrote
    // them. This copy has to come after the fill.
    std::copy(Pairs.NormalTexture.begin(), Pairs.NormalTexture.begin() + 8, texture.begin());
    WriteFontPair(Work, "white.fnt", Pairs.NormalFont, "normal_tex.tex", texture);
    for (const bool transparent : {false, true}) {
        SCOPED_TRACE(transparent ? "--transparent" : "by default");
        std::vector<std::string> arguments = {"--boxes", "white.png", "white.fnt"};
        // Inserted after the value of --boxes. One place earlier it would stand between the option
        // and its file name.
        if (transparent)
            arguments.insert(arguments.begin() + 2, "--transparent");
        const TRun run = Inspect(arguments);
        ASSERT_EQ(run.ExitStatus, 0) << run.Err;
        const TPicture picture = ReadPicture(Work.Path("white.png"));
        // A clear white pixel: the checkerboard's grey, opaque; or white of alpha 0 as it is.
        const std::uint32_t clear = PictureAt(picture, Margin + 100, Margin + 100);
        if (transparent)
            EXPECT_EQ(clear, PixelAt(texture, 256, 100, 100));
        else
            EXPECT_TRUE(clear == CheckerLight || clear == CheckerDark) << std::hex << clear;
        EXPECT_EQ(PictureAt(picture, Margin + 101, Margin + 100), White) << "opaque white as it is";
    }
    // The option is bad usage when no picture of the boxes is asked for, and is refused instead of
    // being ignored.
    EXPECT_EQ(Inspect({"--transparent", "white.fnt"}).ExitStatus, 2);
}

TEST_F(FontInspectTool, LabelsTheBoxesWhenAsked)
{
    const auto [normal, kanji] = WritePackedPairs(Work, Pairs);
    const TRun run = Inspect({"--boxes", "boxes.png", "--labels", "--scale", "4", normal});
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    const TPicture picture = ReadPicture(Work.Path("boxes.png"));
    for (std::size_t entry = 0; entry < 256; ++entry)
        // 173 shares its cell with 45, and its label is drawn last.
        if (const auto cell = PackedCell(false, entry); cell && entry != 45) {
            // The label begins one pixel inside the cell's scaled corner, next to the outline. At
            // scale 4 its digits are expected with dots of two pixels, as on the glyph sheet.
            EXPECT_EQ(ReadLabel(picture, Margin + cell->Left * 4 + 1, Margin + cell->Top * 4 + 1, 2), entry);
        }
}

TEST_F(FontInspectTool, NeverPicturesOntoThePairsOwnFiles)
{
    const auto [normal, kanji] = WritePackedPairs(Work, Pairs);
    const std::string texture = "packed/" + std::string(PackedNormalField) + ".tex";
    // The first picture's name is acceptable and only the second is refused. Checking that
    // fine.png does not exist shows that both outputs are examined before either is written.
    const TRun onto = Inspect({"--glyphs", "fine.png", "--boxes", texture, normal});
    EXPECT_EQ(onto.ExitStatus, 1);
    EXPECT_EQ(onto.Err, "The picture " + texture + " has a texture's extension, .tex: it is not written; give it a "
                        "name ending in .png\n");
    EXPECT_EQ(ReadFile(Work.Path(texture)), Pairs.NormalTexture);
    EXPECT_FALSE(std::filesystem::exists(FileSystemPath(Work.Path("fine.png")))) << "neither picture is written";

    const TRun font = Inspect({"--glyphs", "new.fnt", normal});
    EXPECT_EQ(font.ExitStatus, 1);
    EXPECT_EQ(font.Err, "The picture new.fnt has a font's extension, .fnt: it is not written; give it a name ending in "
                        ".png\n");
    EXPECT_FALSE(std::filesystem::exists(FileSystemPath(Work.Path("new.fnt"))));

    // By a second name, whatever it ends in.
    std::filesystem::create_hard_link(FileSystemPath(Work.Path(texture)), FileSystemPath(Work.Path("packed/texture.png")));
    // The hard link ends in .png, so the rule about extensions does not catch it. The tool has to
    // recognise that the path leads to the same file as the loaded texture.
    const TRun linked = Inspect({"--glyphs", "fine.png", "--boxes", "packed/texture.png", normal});
    EXPECT_EQ(linked.ExitStatus, 1);
    EXPECT_EQ(linked.Err, "The output packed/texture.png is the loaded file " + texture + ": it is not replaced\n");
    EXPECT_EQ(ReadFile(Work.Path(texture)), Pairs.NormalTexture);
    EXPECT_FALSE(std::filesystem::exists(FileSystemPath(Work.Path("fine.png")))) << "neither picture is written";

    const TRun same = Inspect({"--glyphs", "x.png", "--boxes", "x.png", normal});
    EXPECT_EQ(same.ExitStatus, 1);
    EXPECT_EQ(same.Err, "The outputs x.png and x.png name the same file\n");
}

TEST_F(FontInspectTool, ReportsAPairItCannotLoad)
{
    const TRun missing = Inspect({"missing.fnt"});
    EXPECT_EQ(missing.ExitStatus, 1);
    EXPECT_EQ(missing.Err, "ファイル missing.fnt は開けません\n");
    EXPECT_EQ(missing.Out, "");

    // The texture is too short as well, with 100 bytes, yet only the font's message is expected.
    // The table's end at 14632 is 296 + 256 x 56.
    WriteFontPair(Work, "short.fnt", MakeFont("short", 1, 1000), "short.tex", TBytes(100));
    const TRun shortFont = Inspect({"short.fnt"});
    EXPECT_EQ(shortFont.ExitStatus, 1);
    EXPECT_EQ(shortFont.Err, "The font short.fnt holds no whole glyph table: 1000 bytes, the table ends at 14632\n");
}

TEST_F(FontInspectTool, RefusesBadUsageWithStatusTwo)
{
    // None of these files exists, so status 2 instead of 1 shows that the arguments are judged
    // before any file is opened. Among the cases are no font at all, two fonts without --compare,
    // a width of zero, a size without an x, two modes at once and an option without its value.
    const std::vector<std::string> cases[] = {
        {},
        {"a.fnt", "b.fnt"},
        {"--bogus", "a.fnt"},
        {"--size", "0x5", "a.fnt"},
        {"--size", "8193x1", "a.fnt"},
        {"--size", "12", "a.fnt"},
        {"--as", "both", "a.fnt"},
        {"--table", "--compare", "b.fnt", "a.fnt"},
        {"a.fnt", "--glyphs"},
    };
    for (const auto& arguments : cases) {
        const TRun run = Inspect(arguments);
        EXPECT_EQ(run.ExitStatus, 2) << ::testing::PrintToString(arguments);
        EXPECT_NE(run.Err.find("--help"), std::string::npos) << run.Err;
        EXPECT_EQ(run.Out, "");
    }
}

TEST_F(FontInspectTool, ShowsHelpWithTheGeometryRule)
{
    const TRun run = Inspect({"--help"});
    EXPECT_EQ(run.ExitStatus, 0);
    // With a start position of 0, rfind can match only at the very beginning, so this checks how
    // the help starts and does not search the rest of it.
    EXPECT_EQ(run.Out.rfind("Usage: quellgard-font-inspect [--size WxH]", 0), 0u) << run.Out;
    // The rule rounds a stored fraction to the nearest pixel: 150 / 2048 on a size of 4096 gives
    // floor(300 + 0.5) = 300.
    EXPECT_NE(run.Out.find("floor(c x size + 0.5)"), std::string::npos);
    EXPECT_NE(run.Out.find("with --compare, both pairs' textures"), std::string::npos) << run.Out;
    EXPECT_EQ(Inspect({"-h"}).Out, run.Out);
}

} // namespace
