// End-to-end runs of the quellgard-font-merge executable on generated font pairs.

#include "file_names.h"
#include "files_and_code_page.h"
#include "fixtures.h"
#include "program_path.h"
#include "packed_pairs.h"
#include "param_labels.h"
#include "platform.h"
#include "png_decoding.h"
#include "process_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace {

// Set during static initialisation, before any test body runs. The console test takes it directly,
// because it starts the tool by RunInConsole instead of RunTool.
const std::string MergeTool = ProgramPath(FONT_MERGE_EXECUTABLE);

// Runs the tool in folder with arguments, capturing its output.
TRun RunTool(const TTempFolder& folder, const std::vector<std::string>& arguments)
{
    // The temporary folder is the tool's working folder, so an argument such as "fonts/normal.fnt"
    // is found inside it, and the default outputs, which carry no folder, land at its top, where
    // the tests read them through Work.Path.
    return RunProgram(MergeTool, arguments, folder.Folder());
}

// Ends every line with a newline, the last one too, so that further expected output can be added
// straight behind it. An empty string in the list becomes a blank line, and an empty list gives an
// empty text.
std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

// A folder under work in full, as the tool names the folders it looked in and the files it wrote.
std::string FullFolder(const TTempFolder& work, std::string_view folder = "")
{
    // Callers put a file name straight behind the result, so it has to end in a delimiter:
    // "{work}t.tex" in the expected texts below relies on that. For a folder that cannot be
    // resolved the fallback text makes the comparison fail readably, where taking the value of an
    // empty optional would throw.
    return Platform::CanonicalFolder(work.Path(folder)).value_or("(no such folder)");
}

// A file named relative to work, in full.
std::string FullName(const TTempFolder& work, const std::string& name)
{
    // The folder alone is resolved, and the file name is attached as it is spelt. The name of an
    // output can therefore be built whether or not the file exists, as long as its folder does.
    return FullFolder(work, FolderPart(name)) + FileNamePart(name);
}

// The line after the success message, for outputs named relative to work.
std::string WroteLine(const TTempFolder& work, const std::string& font, const std::string& texture)
{
    // Fits runs with two outputs. With --png the tool words the line differently, with a comma and
    // a third name, and such lines are written out in WhereCases.
    return "Wrote the font " + FullName(work, font) + " and the texture " + FullName(work, texture) + "\n";
}

// text with every "{work}" replaced by the work folder in full.
std::string InWork(std::string text, const TTempFolder& work)
{
    constexpr std::string_view Placeholder = "{work}";
    // The text may hold several placeholders, as the line naming three outputs does. Each search
    // resumes where the last replacement was put, so the full name of the work folder must not
    // contain "{work}" itself.
    for (auto at = text.find(Placeholder); at != std::string::npos; at = text.find(Placeholder, at))
        text.replace(at, Placeholder.size(), FullFolder(work));
    return text;
}

// Gives each test its own working folder with two loadable font pairs under "fonts" and an empty
// "out". GoogleTest makes a new fixture object for every test, so files left by one test cannot
// reach another. The parameterised suites below derive from it and add just their parameter.
class FontMergeTool : public ::testing::Test {
protected:
    // Writes the members, which are already filled by their initialisers at this point. Nothing is
    // put into "out", so that a test can show by an empty "out" that a refused command wrote
    // nothing there.
    void SetUp() override
    {
        MakeFolder(Work.Path("fonts"));
        MakeFolder(Work.Path("out"));
        WriteFontPair(Work, "fonts/normal.fnt", NormalFont, "fonts/normal_tex.tex", NormalTexture);
        WriteFontPair(Work, "fonts/kanji.fnt", KanjiFont, "fonts/kanji_tex.tex", KanjiTexture);
    }

    // The log expected when both fixture pairs load, the normal pair first, as on the command
    // line. The sizes are taken from the members, so changing a font or texture below changes the
    // expected log with it.
    std::string LoadLog() const
    {
        auto lines = LoadLogLines("normal.fnt", NormalFont.size(), "normal_tex.tex", NormalTexture.size());
        const auto kanji = LoadLogLines("kanji.fnt", KanjiFont.size(), "kanji_tex.tex", KanjiTexture.size());
        lines.insert(lines.end(), kanji.begin(), kanji.end());
        return Lines(lines);
    }

    // Declared ahead of the bytes that SetUp writes into it. Its Folder() is the working folder of
    // each run, and its Path() turns the relative names used in the tests into names that the test
    // process can open.
    TTempFolder Work;
    // The texture-name field is "normal_tex", without extension, which is why SetUp has to call
    // the texture normal_tex.tex. The font is 16000 bytes long, a number that LoadedLog and the
    // console test repeat. Merges of this pair are expected to leave stderr empty, so its
    // coordinates are first brought within the texture.
    TBytes NormalFont = WithCoordinatesWithinTexture(MakeFont("normal_tex", 1, 16000));
    TBytes KanjiFont = MakeFont("kanji_tex", 2, 15000);
    // 262152 bytes: 8 bytes ahead of the pixels, then 256 x 256 pixels of 4 bytes. The two
    // textures get different pattern arguments, so that pixels taken from the wrong one show up in
    // the comparisons.
    TBytes NormalTexture = PatternBytes(NormalTextureSize, 3);
    TBytes KanjiTexture = PatternBytes(KanjiTextureSize, 4);

};

// Merges three times, with the font written by one run as the normal font of the next. The first
// run shows the exact bytes, and the later ones show that the texture-name field the tool writes
// can be followed by the tool itself.
TEST_F(FontMergeTool, WritesByteExactOutputsThatOpenAgain)
{
    // Without output options the files get the default names in the working folder, and the
    // expected field is the default texture's name without .tex.
    const TRun run = RunTool(Work, {"fonts/normal.fnt", "fonts/kanji.fnt"});
    // An assertion that ends the test, since the files read below and the inputs of the second run
    // come from this one.
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(run.Out, LoadLog() + "Generate successful.\n" + WroteLine(Work, DefaultFont, DefaultTexture));
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(ReadFile(Work.Path(DefaultFont)),
              ExpectedMergedFont(NormalFont, KanjiFont, "JaUser_Runic_Glyph_Regular_0_Lod_A"));
    EXPECT_EQ(ReadFile(Work.Path(DefaultTexture)), ExpectedMergedTexture(NormalTexture, KanjiTexture));

    const TRun again = RunTool(Work, {"--out-fnt", "out/again.fnt", "--out-tex", "out/again.tex",
                                      DefaultFont, "fonts/kanji.fnt"});
    ASSERT_EQ(again.ExitStatus, 0) << again.Err;
    EXPECT_NE(again.Out.find("FileTex: " + DefaultTexture + "\n"), std::string::npos) << again.Out;
    // The expected normal half is the file that the first run wrote, read back. The field is
    // "again" and not "out/again", because it is relative to the folder of the font, and both
    // outputs lie in "out".
    EXPECT_EQ(ReadFile(Work.Path("out/again.fnt")),
              ExpectedMergedFont(ReadFile(Work.Path(DefaultFont)), KanjiFont, "again"));

    // The field names the texture from the font's own folder, so the pair opens again.
    const TRun reopened = RunTool(Work, {"--out-fnt", "out/third.fnt", "--out-tex", "out/third.tex",
                                         "out/again.fnt", "fonts/kanji.fnt"});
    ASSERT_EQ(reopened.ExitStatus, 0) << reopened.Err;
    // The log shows the texture as the field names it, with .tex added. It stays "again.tex"
    // although the font was given as out/again.fnt and the texture was opened in "out".
    EXPECT_NE(reopened.Out.find("FileTex: again.tex\n"), std::string::npos) << reopened.Out;
}

// Silence alone would also fit a run that did nothing, so the written font is compared as well.
// Joining stdout and stderr checks both in one expectation.
TEST_F(FontMergeTool, QuietPrintsNothingOnSuccess)
{
    const TRun run = RunTool(Work, {"--quiet", "--out-fnt", "out/q.fnt", "--out-tex", "out/q.tex",
                                    "fonts/normal.fnt", "fonts/kanji.fnt"});
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(run.Out + run.Err, "");
    EXPECT_EQ(ReadFile(Work.Path("out/q.fnt")), ExpectedMergedFont(NormalFont, KanjiFont, "q"));
}

TEST_F(FontMergeTool, ReportsAFailureOnStderrWithStatusOne)
{
    const TRun run = RunTool(Work, {"fonts/normal.fnt", "fonts/missing.fnt"});
    EXPECT_EQ(run.ExitStatus, 1);
    EXPECT_EQ(run.Err, "ファイル fonts/missing.fnt は開けません\n");
    const std::string log = LoadLog();
    // The log expected is that of the whole normal pair, then the heading printed before the
    // second font is opened. The log begins with "Loading...", so the search starts at position 1
    // to find the second heading. From position 0 it would find the first one and leave nothing of
    // the normal pair.
    EXPECT_EQ(run.Out, log.substr(0, log.find("Loading...", 1)) + "Loading...\n");
    // Exactly the two folders made by SetUp: neither a default output nor a temporary file may be
    // left at the top of the working folder.
    EXPECT_EQ(Work.Entries(), (std::vector<std::string>{"fonts", "out"}));
}

// Status 2 stands for a command line that cannot be understood, apart from status 1 for a run that
// fails. Nothing is loaded in that case, so stdout stays empty, and the message points to --help.
TEST_F(FontMergeTool, RefusesBadUsageWithStatusTwo)
{
    // The list covers too few and too many names, an unknown option, an option without its value,
    // and options of one mode used in the other: --png goes with a merge, --width with --tex2png.
    // A width has to be a whole number, so "12x" is refused, and so are 0 and 1000001, one more
    // than a picture's side may have.
    const std::vector<std::string> cases[] = {
        {},
        {"fonts/normal.fnt"},
        {"fonts/normal.fnt", "fonts/kanji.fnt", "extra.fnt"},
        {"--bogus", "fonts/normal.fnt", "fonts/kanji.fnt"},
        {"fonts/normal.fnt", "fonts/kanji.fnt", "--out-fnt"},
        {"--tex2png", "fonts/normal_tex.tex"},
        {"--tex2png", "--png", "x.png", "fonts/normal_tex.tex", "out/x.png"},
        {"--width", "256", "fonts/normal.fnt", "fonts/kanji.fnt"},
        {"--tex2png", "--width", "0", "fonts/normal_tex.tex", "out/x.png"},
        {"--tex2png", "--width", "12x", "fonts/normal_tex.tex", "out/x.png"},
        {"-q", "fonts/normal.fnt", "fonts/kanji.fnt"},
        {"--tex2png", "--width", "1000001", "fonts/normal_tex.tex", "out/x.png"},
    };
    for (const auto& arguments : cases) {
        const TRun run = RunTool(Work, arguments);
        // An expectation that does not stop the loop, so one failure does not hide the others. The
        // arguments are printed because the line number alone would not tell which case failed.
        EXPECT_EQ(run.ExitStatus, 2) << ::testing::PrintToString(arguments);
        EXPECT_NE(run.Err.find("--help"), std::string::npos) << run.Err;
        EXPECT_EQ(run.Out, "");
    }
    // An unknown letter among short options is named, not the argument before it.
    const TRun grouped = RunTool(Work, {"fonts/normal.fnt", "-qh", "fonts/kanji.fnt"});
    EXPECT_EQ(grouped.ExitStatus, 2);
    // "-qh" is read letter by letter. The h would be help, but q comes first and is unknown, so
    // the message names "-q", neither the whole group nor fonts/normal.fnt before it.
    EXPECT_EQ(grouped.Err, "quellgard-font-merge: unknown option or missing value: -q\n"
                           "Try 'quellgard-font-merge --help'.\n");
    EXPECT_EQ(Work.Entries(), (std::vector<std::string>{"fonts", "out"}));
}

// Every file under folder with its bytes (a link with where it points), by its name relative to folder.
std::map<std::string, TBytes> FilesUnder(const TTempFolder& folder)
{
    // A snapshot that tests take before and after a run and compare as a whole. A file that was
    // added, removed, renamed or changed makes the maps differ, so a leftover temporary file is
    // noticed without knowing its name.
    std::map<std::string, TBytes> files;
    const auto root = FileSystemPath(folder.Folder());
    // The iterator does not enter folders through links by default, so a link is recorded as one
    // entry and cannot lead the walk out of the folder or round in a circle.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string name = Utf8Name(entry.path().lexically_relative(root));
        // Asked first, because is_regular_file follows a link to its target. The link that points
        // to itself in RefusalCases has no target to reach, and what matters for it is that the
        // link still points where it did.
        if (entry.is_symlink()) {
            const std::string link = "link to " + Utf8Name(std::filesystem::read_symlink(entry.path()));
            files[name] = TBytes(link.begin(), link.end());
        } else {
            // Folders are entered with empty contents, so a folder that a run creates or removes
            // changes the map too.
            files[name] = entry.is_regular_file() ? ReadFile(Utf8Name(entry.path())) : TBytes{};
        }
    }
    return files;
}

// The stderr text for a list of findings, one line for each in the order of the list. An empty
// list gives an empty text, which lets the ordinary run be checked with one expectation whether or
// not there are findings.
std::string Warnings(const std::vector<TFinding>& findings)
{
    std::string text;
    for (const TFinding& finding : findings)
        text += "warning: " + finding.Text + "\n";
    return text;
}

// The parameter brings a change to a packed font pair and the findings that the tool must report
// for it.
class FontMergeToolChecks : public FontMergeTool, public ::testing::WithParamInterface<TPairMutation> {};

// Runs the same inputs twice. With --strict, findings stop the merge before anything is written.
// Without it they are warnings on stderr, and the merge goes on with the bytes as they are.
TEST_P(FontMergeToolChecks, WarnOfEachFindingAndStopOnThemWhenStrict)
{
    TPackedPairs pairs = MakePackedPairs();
    GetParam().Apply(pairs);
    const auto [normal, kanji] = WritePackedPairs(Work, pairs);
    const std::vector<std::string> inputs{normal, kanji};
    const std::string warnings = Warnings(GetParam().Findings);
    std::vector<std::string> strict{"--strict", "--quiet"};
    strict.insert(strict.end(), inputs.begin(), inputs.end());
    // Taken after the changed pairs are written and before the strict run. That run comes first so
    // that the outputs of the ordinary run cannot disturb the comparison.
    const auto before = FilesUnder(Work);

    const TRun stopped = RunTool(Work, strict);
    // Without findings --strict changes nothing: the merge succeeds, and --quiet keeps it silent.
    // It then writes the default outputs, so the folder is not compared in this branch.
    if (GetParam().Findings.empty()) {
        EXPECT_EQ(stopped.ExitStatus, 0) << stopped.Err;
        EXPECT_EQ(stopped.Err, "");
    } else {
        EXPECT_EQ(stopped.ExitStatus, 1);
        const std::size_t count = GetParam().Findings.size();
        // The warnings come before the closing line even with --quiet. The number decides the
        // word: 1 gives "1 finding", 2 gives "2 findings".
        EXPECT_EQ(stopped.Err, warnings + "Nothing was written: the pairs have " + std::to_string(count) +
                                   (count == 1 ? " finding\n" : " findings\n"));
        EXPECT_EQ(FilesUnder(Work), before) << "nothing written";
    }
    EXPECT_EQ(stopped.Out, "");

    const TRun run = RunTool(Work, {"--out-fnt", "out/m.fnt", "--out-tex", "out/m.tex", inputs[0], inputs[1]});
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(run.Err, warnings);
    EXPECT_NE(run.Out.find("Generate successful.\n"), std::string::npos) << run.Out;
    // The inputs are read back from the disk, so the comparison is with the bytes the tool was
    // given, after the change was applied.
    EXPECT_EQ(ReadFile(Work.Path("out/m.fnt")),
              ExpectedMergedFont(ReadFile(Work.Path(inputs[0])), ReadFile(Work.Path(inputs[1])), "m"));
}

// LabelOf makes the label part of the test's name. GoogleTest wants such names unique within a
// suite and made of letters, digits and underscores, which holds for the labels of every case
// table below.
INSTANTIATE_TEST_SUITE_P(PackedPairs, FontMergeToolChecks, ::testing::ValuesIn(PackedPairMutations),
                         LabelOf<TPairMutation>);

using TPicture = TPngPicture;

// Decodes a PNG file to 8-bit R, G, B, A rows; an empty picture when it holds none.
TPicture ReadPicture(const std::string& path)
{
    // The empty picture has no width or height, so a file that does not decode fails the size
    // checks of the tests.
    return DecodePng(ReadFile(path)).value_or(TPicture{});
}

// Whether the picture's block at the top left, rows x width pixels, holds texture's first rows.
bool TopLeftIs(const TPicture& picture, const TBytes& texture, std::size_t textureWidth, std::size_t rows)
{
    // The two rows have different strides. In a picture 2048 pixels wide row 1 begins at byte
    // 8192, while in a texture 256 wide it begins at 8 + 1024 = 1032, past the 8 bytes ahead of
    // the pixels. memcmp checks no bounds, so both buffers must hold at least the given number of
    // rows.
    for (std::size_t row = 0; row < rows; ++row)
        if (std::memcmp(picture.Rgba.data() + row * picture.Width * 4, texture.data() + 8 + row * textureWidth * 4,
                        textureWidth * 4) != 0)
            return false;
    return true;
}

TEST_F(FontMergeTool, PicturesTheMergedTexture)
{
    const TRun run = RunTool(Work, {"--quiet", "--png", "out/merged.png", "fonts/normal.fnt", "fonts/kanji.fnt"});
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    const TPicture picture = ReadPicture(Work.Path("out/merged.png"));
    // The size has to be right before the pixels are compared, since the comparisons below work
    // out their offsets from it.
    ASSERT_EQ(picture.Width, 2048u);
    ASSERT_EQ(picture.Height, 2048u);
    EXPECT_TRUE(TopLeftIs(picture, NormalTexture, 256, 256)) << "the normal texture at the top left";
    const TBytes merged = ExpectedMergedTexture(NormalTexture, KanjiTexture);
    // The whole picture against the merged texture without its first 8 bytes. This form of
    // std::equal takes the length from the picture alone: 2048 x 2048 x 4 = 16777216 bytes have to
    // follow those 8 in merged.
    EXPECT_TRUE(std::equal(picture.Rgba.begin(), picture.Rgba.end(), merged.begin() + 8));
}

TEST_F(FontMergeTool, PicturesAnyTexture)
{
    // No --width is given, so rows are 256 pixels wide. The height follows from the size: (262152
    // - 8) / (256 x 4) = 256 rows. This mode prints nothing on success even without --quiet.
    const TRun normal = RunTool(Work, {"--tex2png", "fonts/normal_tex.tex", "out/normal.png"});
    ASSERT_EQ(normal.ExitStatus, 0) << normal.Err;
    EXPECT_EQ(normal.Out + normal.Err, "");
    const TPicture picture = ReadPicture(Work.Path("out/normal.png"));
    EXPECT_EQ(picture.Width, 256u);
    EXPECT_EQ(picture.Height, 256u);
    EXPECT_TRUE(TopLeftIs(picture, NormalTexture, 256, 256));

    // 1000 bytes hold two whole rows of 100 pixels; --bgra swaps the first and third byte.
    WriteFile(Work.Path("small.tex"), PatternBytes(1000, 5));
    // After the first 8 bytes 992 remain. A row of 100 pixels takes 400 bytes, so two rows use
    // 800, and the last 192 bytes, less than a row, are left out of the picture.
    const TRun small = RunTool(Work, {"--tex2png", "--width", "100", "--bgra", "small.tex", "out/small.png"});
    ASSERT_EQ(small.ExitStatus, 0) << small.Err;
    const TPicture bgra = ReadPicture(Work.Path("out/small.png"));
    ASSERT_EQ(bgra.Width, 100u);
    ASSERT_EQ(bgra.Height, 2u);
    const TBytes texture = PatternBytes(1000, 5);
    bool swapped = true;
    // 200 pixels are the two rows of 100. The result is gathered in one flag, so that a wrong
    // channel order gives one failure and not hundreds.
    for (std::size_t pixel = 0; pixel < 200; ++pixel) {
        const std::uint8_t* in = texture.data() + 8 + pixel * 4;
        const std::uint8_t* out = bgra.Rgba.data() + pixel * 4;
        // The first and third byte change places, while the second and the fourth stay where they
        // are.
        swapped = swapped && out[0] == in[2] && out[1] == in[1] && out[2] == in[0] && out[3] == in[3];
    }
    EXPECT_TRUE(swapped);
}

// The width and height that a PNG file's header gives, big-endian after the signature and the
// chunk's length and type.
std::pair<std::uint32_t, std::uint32_t> PngSize(const TBytes& png)
{
    // Reads four bytes, the highest first. Each shifted byte is widened to 32 unsigned bits
    // beforehand, because a byte of 0x80 or more shifted by 24 would not fit a signed int. at()
    // throws on a file that is too short, which fails the test instead of reading past the end.
    const auto at = [&](std::size_t offset) {
        return std::uint32_t{png.at(offset)} << 24 | std::uint32_t{png.at(offset + 1)} << 16 |
               std::uint32_t{png.at(offset + 2)} << 8 | png.at(offset + 3);
    };
    // The width begins at 8 + 4 + 4 = 16 and the height 4 bytes later. The height 838860 is stored
    // as 00 0C CC CC, which gives 12 x 65536 + 204 x 256 + 204.
    return {at(16), at(20)};
}

// A few pixels wide, a 2048 x 2048 texture is millions of rows: more than PNG readers take
// unless told (and the Windows encoder), so such a picture is refused before anything is written.
TEST_F(FontMergeTool, PicturesATextureAFewPixelsWideUpToAMillionRows)
{
    // The pixels do not matter here, just their number: 2048 x 2048 = 4194304.
    WriteFile(Work.Path("large.tex"), TBytes(KanjiTextureSize, 0));
    // The heights would be 4194304, 2097152, 1398101 and 1048576 rows, all above 1000000. Width 5
    // gives 838860 and is the smallest that fits, so the test covers both sides of the limit.
    for (const std::uint32_t width : {1u, 2u, 3u, 4u}) {
        const TRun run = RunTool(Work, {"--tex2png", "--width", std::to_string(width), "large.tex", "out/narrow.png"});
        EXPECT_EQ(run.ExitStatus, 1);
        // The division drops a row that is not whole: at width 3 one pixel is left over, and
        // 1398101 rows are reported.
        EXPECT_EQ(run.Err, "Cannot make the picture out/narrow.png: " + std::to_string(width) + " x " +
                               std::to_string(2048 * 2048 / width) +
                               " pixels, more than the 1000000 a side that a picture may have\n");
        EXPECT_TRUE(std::filesystem::is_empty(FileSystemPath(Work.Path("out"))));
    }
    const TRun run = RunTool(Work, {"--tex2png", "--width", "5", "large.tex", "out/narrow.png"});
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(run.Out + run.Err, "");
    // The size is read from the header alone, without decoding a picture of 838860 rows. 4194304 /
    // 5 leaves 4 pixels, which make no row.
    EXPECT_EQ(PngSize(ReadFile(Work.Path("out/narrow.png"))), (std::pair<std::uint32_t, std::uint32_t>{5, 838860}));
    const TRun help = RunTool(Work, {"--help"});
    EXPECT_NE(help.Out.find("a picture of more than 1000000 rows is refused"), std::string::npos) << help.Out;
}

// Two failures of --tex2png that lie with the texture and not with the command line, hence status
// 1. In both "out" has to stay empty, so the picture may not be created before the texture is
// known to be usable.
TEST_F(FontMergeTool, RefusesTexturesItCannotPicture)
{
    // 1031 bytes are 8 and 1023 more, one byte short of the 1024 that a row of 256 pixels takes.
    WriteFile(Work.Path("tiny.tex"), PatternBytes(1031, 5));
    const TRun tiny = RunTool(Work, {"--tex2png", "tiny.tex", "out/tiny.png"});
    EXPECT_EQ(tiny.ExitStatus, 1);
    EXPECT_EQ(tiny.Err, "The texture tiny.tex (1031 bytes) holds no whole row of 256 pixels\n");
    const TRun missing = RunTool(Work, {"--tex2png", "missing.tex", "out/missing.png"});
    EXPECT_EQ(missing.ExitStatus, 1);
    EXPECT_EQ(missing.Err, "ファイル missing.tex は開けません\n");
    EXPECT_TRUE(std::filesystem::is_empty(FileSystemPath(Work.Path("out"))));
}

TEST_F(FontMergeTool, ShowsHelp)
{
    const TRun run = RunTool(Work, {"--help"});
    EXPECT_EQ(run.ExitStatus, 0);
    // rfind with position 0 looks at the start of the text alone, so a result of 0 means that the
    // help begins with this line. Anything printed ahead of it would fail the test.
    EXPECT_EQ(run.Out.rfind("Usage: quellgard-font-merge [--out-fnt NAME] [--out-tex NAME] [--png FILE [--bgra]]", 0), 0u);
    EXPECT_NE(run.Out.find("quellgard-font-merge --tex2png [--width N] [--bgra] IN.tex OUT.png\n"), std::string::npos);
    const TRun shortly = RunTool(Work, {"-h"});
    EXPECT_EQ(shortly.ExitStatus, 0);
    EXPECT_EQ(shortly.Out, run.Out);
}

// Joins with the platform's own delimiter. The tool writes that delimiter into the font's field,
// so an expected field such as InFolder("..", "y") is "..\y" on Windows and "../y" elsewhere.
std::string InFolder(std::string_view folder, std::string_view name)
{
    return std::string(folder) + Platform::PreferredDelimiter + std::string(name);
}

// A merge that succeeds: the names given, the font's field written, and the pair reopened.
struct TMergeCase {
    // Serves twice: LabelOf puts it into the test's name, and PrintTo shows it when a case is
    // printed.
    const char* Label;
    // Where the input pairs lie, relative to the working folder, and the fonts' file names.
    std::string InputFolder;
    std::string NormalFontName;
    std::string KanjiFontName;
    // Output options; the outputs relative to the working folder (or absolute, a function of it).
    std::function<std::vector<std::string>(const TTempFolder&)> Outputs;
    // Where the test looks for the outputs, always relative to the working folder. It can differ
    // from the spelling in Outputs, which may be absolute or lead through "..".
    std::string OutputFont;
    std::string OutputTexture;
    // What the font's texture-name field must hold: the way from the font's folder to the texture,
    // without .tex. For out/x.fnt and out/x.tex it is "x"; with y.tex in the folder above it is
    // "..", the delimiter and "y".
    std::string Field;
};

class FontMergeToolNames : public FontMergeTool, public ::testing::WithParamInterface<TMergeCase> {};

// Checks the pair in two ways: by its exact bytes, and by having the tool open it again. The
// second way shows that the expected field is a name the tool can really follow.
TEST_P(FontMergeToolNames, WritesThePairWhereNamedAndItOpensAgain)
{
    const TMergeCase& merge = GetParam();
    // The folder may be the fixture's own "fonts", which exists already, or LongFolder with five
    // levels to create. MakeFolder has to cope with both.
    MakeFolder(Work.Path(merge.InputFolder));
    const std::string normal = InFolder(merge.InputFolder, merge.NormalFontName);
    const std::string kanji = InFolder(merge.InputFolder, merge.KanjiFontName);
    // The textures keep fixed names, because the fields inside the fixture's fonts name them. The
    // cases change the folder and the names of the fonts.
    WriteFontPair(Work, normal, NormalFont, InFolder(merge.InputFolder, "normal_tex.tex"), NormalTexture);
    WriteFontPair(Work, kanji, KanjiFont, InFolder(merge.InputFolder, "kanji_tex.tex"), KanjiTexture);
    std::vector<std::string> arguments = merge.Outputs(Work);
    arguments.insert(arguments.end(), {normal, kanji});

    const TRun run = RunTool(Work, arguments);
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    // The log holds file names without their folders, so it is the same for every input folder,
    // while the line about the written files names them in full.
    auto log = LoadLogLines(merge.NormalFontName, NormalFont.size(), "normal_tex.tex", NormalTexture.size());
    const auto kanjiLog = LoadLogLines(merge.KanjiFontName, KanjiFont.size(), "kanji_tex.tex", KanjiTexture.size());
    log.insert(log.end(), kanjiLog.begin(), kanjiLog.end());
    EXPECT_EQ(run.Out, Lines(log) + "Generate successful.\n" + WroteLine(Work, merge.OutputFont, merge.OutputTexture));
    EXPECT_EQ(ReadFile(Work.Path(merge.OutputFont)), ExpectedMergedFont(NormalFont, KanjiFont, merge.Field));
    const TBytes texture = ReadFile(Work.Path(merge.OutputTexture));
    EXPECT_EQ(texture, ExpectedMergedTexture(NormalTexture, KanjiTexture));

    // The written font finds exactly the texture written: merged with itself, it gives it back.
    const TRun reopened = RunTool(Work, {"--quiet", "--out-fnt", "reopened.fnt", "--out-tex", "reopened.tex",
                                         merge.OutputFont, merge.OutputFont});
    ASSERT_EQ(reopened.ExitStatus, 0) << reopened.Err;
    // The texture just written served as both the normal and the kanji texture of this run, so
    // both arguments here are the same bytes. Had the font led to another texture, the result
    // would differ.
    EXPECT_EQ(ReadFile(Work.Path("reopened.tex")), ExpectedMergedTexture(texture, texture));
}

std::vector<std::string> Options(std::vector<std::string> options)
{
    // Hands its argument back. It gives the lambdas in the table a return type to deduce, which a
    // braced list alone would not.
    return options;
}

// Cases print as their labels, in test names and failures alike.
void PrintTo(const TMergeCase& merge, std::ostream* out)
{
    *out << merge.Label;
}

// Five names of 55 letters, "aaa..." to "eee...", with four slashes between them: 279 characters,
// more than the 260 of the classic Windows path limit, while each name stays well below what a
// file system allows for one. MergeCases uses it while being initialised, so it has to be defined
// above that table.
const std::string LongFolder = [] {
    constexpr std::size_t Parts = 5;
    constexpr std::size_t PartLength = 55;
    std::string folder;
    for (std::size_t part = 0; part < Parts; ++part)
        folder += (folder.empty() ? "" : "/") + std::string(PartLength, static_cast<char>('a' + part));
    return folder;
}();

const TMergeCase MergeCases[] = {
        TMergeCase{"DefaultNames", "fonts", "normal.fnt", "kanji.fnt", [](const TTempFolder&) { return Options({}); },
                   DefaultFont, DefaultTexture, "JaUser_Runic_Glyph_Regular_0_Lod_A"},
        TMergeCase{"BothInOneSubfolder", "fonts", "normal.fnt", "kanji.fnt",
                   [](const TTempFolder&) { return Options({"--out-fnt", "out/x.fnt", "--out-tex", "out/x.tex"}); },
                   "out/x.fnt", "out/x.tex", "x"},
        TMergeCase{"TextureInTheFolderAbove", "fonts", "normal.fnt", "kanji.fnt",
                   [](const TTempFolder&) { return Options({"--out-fnt", "out/x.fnt", "--out-tex", "y.tex"}); },
                   "out/x.fnt", "y.tex", InFolder("..", "y")},
        TMergeCase{"AbsoluteNames", "fonts", "normal.fnt", "kanji.fnt",
                   [](const TTempFolder& work) {
                       // The absolute names can be made only once the test has its temporary
                       // folder, which is why Outputs is a function that the test calls and not a
                       // list.
                       return Options({"--out-fnt", work.Path("out/abs.fnt"), "--out-tex", work.Path("out/abs.tex")});
                   },
                   "out/abs.fnt", "out/abs.tex", "abs"},
        // Inputs and outputs more than 300 characters from the drive on.
        TMergeCase{"LongPaths", LongFolder, "normal.fnt", "kanji.fnt",
                   [](const TTempFolder& work) {
                       return Options({"--out-fnt", work.Path(LongFolder + "/long.fnt"), "--out-tex",
                                       work.Path(LongFolder + "/long.tex")});
                   },
                   LongFolder + "/long.fnt", LongFolder + "/long.tex", "long"},
        TMergeCase{"JapaneseFolderAndFileNames", "表示", "日本語.fnt", "漢字.fnt",
                   [](const TTempFolder&) {
                       return Options({"--out-fnt", InFolder("表示", "出力.fnt"), "--out-tex", InFolder("表示", "out_tex.tex")});
                   },
                   InFolder("表示", "出力.fnt"), InFolder("表示", "out_tex.tex"), "out_tex"},
#ifdef _WIN32
        TMergeCase{"BackslashesAndTheDrive", "in\\fonts", "normal.fnt", "kanji.fnt",
                   [](const TTempFolder& work) {
                       // The temporary folder may come with either kind of slash. Turning them all
                       // one way makes sure that this case tests backslashes throughout, as the
                       // next one tests forward slashes.
                       std::string folder = work.Folder();
                       std::replace(folder.begin(), folder.end(), '/', '\\');
                       // The folder named before ".." is not created by the test. On Windows the
                       // ".." takes it away from the name before anything is opened, so the
                       // texture is out\d.tex, beside the font, and the field is just "d".
                       return Options({"--out-fnt", folder + "out\\表示.fnt", "--out-tex", "out\\表示\\..\\d.tex"});
                   },
                   "out\\表示.fnt", "out\\d.tex", "d"},
        TMergeCase{"ForwardSlashesAfterTheDrive", "in/fonts", "normal.fnt", "kanji.fnt",
                   [](const TTempFolder& work) {
                       std::string folder = work.Folder();
                       std::replace(folder.begin(), folder.end(), '\\', '/');
                       // The texture lies one folder above the font. The field is still written
                       // with a backslash, "..\f", although both names were given with forward
                       // slashes.
                       return Options({"--out-fnt", folder + "out/f.fnt", "--out-tex", folder + "f.tex"});
                   },
                   "out/f.fnt", "f.tex", "..\\f"},
#endif
};

INSTANTIATE_TEST_SUITE_P(Names, FontMergeToolNames, ::testing::ValuesIn(MergeCases), LabelOf<TMergeCase>);

// A command that is refused: the message, and every file in the working folder as it was.
struct TRefusalCase {
    const char* Label;
    // Prepares the working folder beyond the two input pairs; returns the arguments.
    std::function<std::vector<std::string>(const TTempFolder&)> Prepare;
    // The whole of stderr but for its last newline, which the test adds. Any further line from the
    // tool fails the case.
    std::string Message;
};

void PrintTo(const TRefusalCase& refusal, std::ostream* out)
{
    *out << refusal.Label;
}

class FontMergeToolRefusals : public FontMergeTool, public ::testing::WithParamInterface<TRefusalCase> {};

// Status 1 and one message are required for every case, and the snapshot shows that the refusal
// came before any change that lasted.
TEST_P(FontMergeToolRefusals, RefusesAndTouchesNothing)
{
    // Old files at the default output names, with sizes and patterns that a merge would not
    // produce. A tool that emptied or replaced them before refusing would change the snapshot.
    WriteFile(Work.Path(DefaultFont), PatternBytes(100, 7));
    WriteFile(Work.Path(DefaultTexture), PatternBytes(50, 8));
    // Prepare may add fonts, links or permissions of its own, so it has to run before the snapshot
    // is taken.
    const std::vector<std::string> arguments = GetParam().Prepare(Work);
    const auto before = FilesUnder(Work);

    const TRun run = RunTool(Work, arguments);
    EXPECT_EQ(run.Err, GetParam().Message + "\n");
    EXPECT_EQ(run.ExitStatus, 1) << run.Out;
    // The loading log may well have been printed, since some refusals come after the inputs are
    // loaded. The success message is what must be missing.
    EXPECT_EQ(run.Out.find("Generate successful."), std::string::npos) << run.Out;
    EXPECT_EQ(FilesUnder(Work), before) << "every file as before, no temporary file left";
}

// Adds the fixture's two fonts behind the options. With an empty list it gives the plainest merge,
// which writes to the default names.
std::vector<std::string> Merge(std::vector<std::string> options)
{
    options.insert(options.end(), {"fonts/normal.fnt", "fonts/kanji.fnt"});
    return options;
}

// For cases that need no files of their own. The list is captured by copy, because the function is
// called long after this one has returned.
std::function<std::vector<std::string>(const TTempFolder&)> Just(std::vector<std::string> arguments)
{
    return [arguments](const TTempFolder&) { return arguments; };
}

#ifdef _WIN32
// A normal font whose texture-name field holds field, beside the fixture's fonts.
std::function<std::vector<std::string>(const TTempFolder&)> FieldNaming(std::string field)
{
    // No texture is written to go with the font, and the cases expect the error for a file that
    // cannot be opened, with the field's text and .tex added.
    return [field](const TTempFolder& work) {
        WriteFile(work.Path("fonts/far.fnt"), MakeFont(field, 1, 16000));
        return std::vector<std::string>{"fonts/far.fnt", "fonts/kanji.fnt"};
    };
}
#endif

// A second name (a hard link, which Wine keeps as Linux does) for a file in the working folder.
std::function<std::vector<std::string>(const TTempFolder&)> SecondName(std::string file, std::string name,
                                                                     std::vector<std::string> arguments)
{
    // Both names lead to one file, so comparing names would not notice that the output is an
    // input. The links in the table end in .png, because a picture name ending in .fnt or .tex is
    // refused for its extension and would not test this check.
    return [=](const TTempFolder& work) {
        std::filesystem::create_hard_link(FileSystemPath(work.Path(file)), FileSystemPath(work.Path(name)));
        return arguments;
    };
}

const std::string OutputFontIsInput =
    "The output fonts/normal.fnt is the loaded file fonts/normal.fnt: it is not replaced";

// Each case has to meet the one rule it is meant for. PictureOntoAnOutput gives the font the name
// out/m.png for that reason: a picture called out/m.fnt would be refused for its extension, and
// the clash between the outputs would go untested.
const TRefusalCase RefusalCases[] = {
        TRefusalCase{"OutputFontIsTheNormalFont", Just(Merge({"--out-fnt", "fonts/normal.fnt"})), OutputFontIsInput},
        TRefusalCase{"OutputTextureIsTheKanjiTexture", Just(Merge({"--out-tex", "fonts/kanji_tex.tex"})),
                     "The output fonts/kanji_tex.tex is the loaded file fonts/kanji_tex.tex: it is not replaced"},
        TRefusalCase{"OutputTextureIsAFolder", Just(Merge({"--out-tex", "out"})), "ファイル out を作成できません"},
        TRefusalCase{"TextureNameWithoutDotTex", Just(Merge({"--out-tex", "out/x.bin"})),
                     "The output texture name out/x.bin would not be found by the font: it must be a name ending "
                     "in .tex, with no space or control character before the .tex"},
        TRefusalCase{"TextureNameWithASpaceBeforeDotTex", Just(Merge({"--out-tex", "D .tex"})),
                     "The output texture name D .tex would not be found by the font: it must be a name ending "
                     "in .tex, with no space or control character before the .tex"},
        TRefusalCase{"PictureInAMissingFolder", Just(Merge({"--png", "nodir/x.png"})),
                     "ファイル nodir/x.png を作成できません"},
        // Links and second names count, whatever the name ends in.
        TRefusalCase{"PictureOntoAnInput",
                     SecondName("fonts/normal.fnt", "fonts/normal.png", Merge({"--png", "fonts/normal.png"})),
                     "The output fonts/normal.png is the loaded file fonts/normal.fnt: it is not replaced"},
        TRefusalCase{"PictureOntoAnOutput", Just(Merge({"--out-fnt", "out/m.png", "--png", "out/m.png"})),
                     "The outputs out/m.png and out/m.png name the same file"},
        TRefusalCase{"TexturePicturedOntoItself",
                     SecondName("fonts/normal_tex.tex", "fonts/normal_tex.png",
                              {"--tex2png", "fonts/normal_tex.tex", "fonts/normal_tex.png"}),
                     "The output fonts/normal_tex.png is the loaded file fonts/normal_tex.tex: it is not replaced"},
        // A picture is never named as the pair's own files are, even where no such file is yet.
        TRefusalCase{"PictureNamedAsAFont", Just(Merge({"--png", "out/x.fnt"})),
                     "The picture out/x.fnt has a font's extension, .fnt: it is not written; give it a name ending "
                     "in .png"},
        TRefusalCase{"PictureNamedAsATexture", Just(Merge({"--png", DefaultTexture})),
                     "The picture " + DefaultTexture + " has a texture's extension, .tex: it is not written; give it "
                     "a name ending in .png"},
        TRefusalCase{"TexturePicturedAsATexture", Just({"--tex2png", "fonts/normal_tex.tex", "out/x.tex"}),
                     "The picture out/x.tex has a texture's extension, .tex: it is not written; give it a name "
                     "ending in .png"},
#ifdef _WIN32
        TRefusalCase{"PictureNamedAsATextureWithATrailingDot", Just(Merge({"--png", "out/x.TEX."})),
                     "The picture out/x.TEX. has a texture's extension, .tex: it is not written; give it a name "
                     "ending in .png"},
        // Windows removes trailing dots and spaces: each pair of names is one file.
        TRefusalCase{"FontNameWithATrailingDotIsTheTexture", Just(Merge({"--out-fnt", "x.tex.", "--out-tex", "x.tex"})),
                     "The outputs x.tex. and x.tex name the same file"},
        TRefusalCase{"FontNameWithATrailingSpaceIsTheTexture",
                     Just(Merge({"--out-fnt", "x.tex ", "--out-tex", "x.tex"})),
                     "The outputs x.tex  and x.tex name the same file"},
        TRefusalCase{"FontNameWithTrailingDotsAndSpacesIsTheTexture",
                     Just(Merge({"--out-fnt", "out\\x.tex . .", "--out-tex", "out/x.tex"})),
                     "The outputs out\\x.tex . . and out/x.tex name the same file"},
        TRefusalCase{"PictureWithATrailingDotIsTheFont", Just(Merge({"--png", "x.png.", "--out-fnt", "x.png"})),
                     "The outputs x.png. and x.png name the same file"},
        TRefusalCase{"NamesThatDifferInTheCaseOfANonAsciiLetter",
                     Just(Merge({"--out-fnt", "Ä.tex", "--out-tex", "ä.tex"})),
                     "The outputs Ä.tex and ä.tex name the same file"},
        // Device names, which would open the device (the seam of the platform module shows that
        // nothing opens them; the core's tests use it).
        TRefusalCase{"FieldNamesASerialPort", FieldNaming("sub\\COM1"), "ファイル sub\\COM1.tex は開けません"},
        TRefusalCase{"OutputTextureIsAux", Just(Merge({"--out-tex", "aux.tex"})), "ファイル aux.tex を作成できません"},
        TRefusalCase{"OutputIsNul", Just(Merge({"--out-fnt", "NUL"})), "ファイル NUL を作成できません"},
        TRefusalCase{"PictureIsTheConsole", Just(Merge({"--png", "CONOUT$"})), "ファイル CONOUT$ を作成できません"},
        TRefusalCase{"TexturePicturedOntoAPrinter", Just({"--tex2png", "fonts/normal_tex.tex", "out/lpt¹.png"}),
                     "ファイル out/lpt¹.png を作成できません"},
        TRefusalCase{"OutputIsReadOnly",
                     [](const TTempFolder& work) {
                         // Makes the old font file at the default name read-only before the
                         // snapshot. The merge then uses the default names, so it meets this file
                         // as its font output.
                         std::filesystem::permissions(FileSystemPath(work.Path(DefaultFont)),
                                                      std::filesystem::perms::owner_write,
                                                      std::filesystem::perm_options::remove);
                         return Merge({});
                     },
                     "The output " + DefaultFont + " is read-only: it is not replaced"},
        TRefusalCase{"FieldNamesAServersShare", FieldNaming("\\\\server\\share\\x"),
                     "ファイル \\\\server\\share\\x.tex は開けません"},
        TRefusalCase{"FieldNamesADevice", FieldNaming("\\\\.\\x"), "ファイル \\\\.\\x.tex は開けません"},
        TRefusalCase{"FieldNamesAPathInTheObjectNamespace", FieldNaming("\\??\\C:\\x"),
                     "ファイル \\??\\C:\\x.tex は開けません"},
        TRefusalCase{"FieldNamesAServerWithSlashes", FieldNaming("//server/share/x"),
                     "ファイル //server/share/x.tex は開けません"},
        TRefusalCase{"TextureNameTheCodePageCannotHold", Just(Merge({"--out-tex", "한.tex"})),
                     "The output texture name 한.tex holds characters that the system's code page cannot store "
                     "in the font"},
#else
        TRefusalCase{"OutputIsADevice", Just(Merge({"--out-tex", "/dev/null"})),
                     "The output /dev/null exists and is not a regular file: it is not replaced"},
        TRefusalCase{"OutputIsALinkLoop",
                     [](const TTempFolder& work) {
                         // The target of a link is taken from the link's own folder, so "loop.tex"
                         // inside "out" is the link itself and following it never reaches a file.
                         std::filesystem::create_symlink("loop.tex", work.Path("out/loop.tex"));
                         return Merge({"--out-tex", "out/loop.tex"});
                     },
                     "ファイル out/loop.tex を作成できません"},
#endif
};

INSTANTIATE_TEST_SUITE_P(Refusals, FontMergeToolRefusals, ::testing::ValuesIn(RefusalCases), LabelOf<TRefusalCase>);

// Names and bytes taken from files reach the terminal with their control characters shown as
// \xNN, never raw: ESC sequences would clear the screen or set its title, CR rewrite a line.
struct TEscapeCase {
    const char* Label;
    // Prepares the working folder beyond the two input pairs; returns the arguments.
    std::function<std::vector<std::string>(const TTempFolder&)> Prepare;
    int ExitStatus;
    // Out and Err are complete texts with their final newlines, unlike the message of a
    // TRefusalCase. "{work}" stands for the working folder in full, which is not known when the
    // table is built.
    std::string Out;
    std::string Err;
};

void PrintTo(const TEscapeCase& escape, std::ostream* out)
{
    *out << escape.Label;
}

class FontMergeToolEscapes : public FontMergeTool, public ::testing::WithParamInterface<TEscapeCase> {};

// Finds bytes below 0x20 and the byte 0x7F. The newline is let through, since it ends the tool's
// own lines.
bool HoldsRawControl(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Without the cast a byte of UTF-8 text such as 0xE3 could be a negative char, count as
        // less than 0x20, and make the Japanese messages look like control characters.
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\n') || byte == 0x7F;
    });
}

// Checks the two outputs first for raw control characters as a general rule and then against the
// exact text, so a failure tells whether something slipped through raw or is merely worded
// differently.
TEST_P(FontMergeToolEscapes, WritesControlCharactersEscaped)
{
    const TRun run = RunTool(Work, GetParam().Prepare(Work));
    EXPECT_EQ(run.ExitStatus, GetParam().ExitStatus) << run.Err;
    EXPECT_FALSE(HoldsRawControl(run.Out)) << run.Out;
    EXPECT_FALSE(HoldsRawControl(run.Err)) << run.Err;
    EXPECT_EQ(run.Out, InWork(GetParam().Out, Work));
    EXPECT_EQ(run.Err, InWork(GetParam().Err, Work));
}

// ESC [2J clears the screen, CR goes back to the start of the line, BEL rings.
const std::string ControlField = "a\x1b[2J\rb\ac";
// A raw string, so each \x1b here is four visible characters. ESC, CR and BEL become \x1b, \x0d
// and \x07, with two small hexadecimal digits, while the printable "[2J" between them stays as it
// is.
const std::string ControlFieldShown = R"(a\x1b[2J\x0db\x07c)";

// The log of loading a normal pair of the fixture's sizes, then the fixture's kanji pair.
std::string LoadedLog(const std::string& normalFont, const std::string& normalTexture)
{
    // A free function without access to the fixture, so it repeats the sizes 16000 and 15000 given
    // to MakeFont there. They have to be changed together.
    auto lines = LoadLogLines(normalFont, 16000, normalTexture, NormalTextureSize);
    const auto kanji = LoadLogLines("kanji.fnt", 15000, "kanji_tex.tex", KanjiTextureSize);
    lines.insert(lines.end(), kanji.begin(), kanji.end());
    return Lines(lines);
}

#ifndef _WIN32
// The cases write out/x.fnt and out/x.tex.
std::string MergedLog(const std::string& normalFont, const std::string& normalTexture)
{
    // "{work}" becomes a folder name that already ends in a delimiter, so "out" follows it
    // directly.
    const std::string out = std::string("{work}out") + Platform::PreferredDelimiter;
    return LoadedLog(normalFont, normalTexture) + "Generate successful.\nWrote the font " + out +
           "x.fnt and the texture " + out + "x.tex\n";
}
#endif

const TEscapeCase EscapeCases[] = {
        TEscapeCase{"TextureNameFieldInTheOpenError",
                    [](const TTempFolder& work) {
                        // Writes the font without its texture. The log therefore stops after the
                        // font's size, and the field reaches the terminal through the error
                        // message.
                        WriteFile(work.Path("fonts/c.fnt"), MakeFont(ControlField, 1, 16000));
                        return std::vector<std::string>{"fonts/c.fnt", "fonts/kanji.fnt"};
                    },
                    1, "Loading...\nFileName: c.fnt\nFileSize: 16000 Bytes\n\n",
                    "ファイル " + ControlFieldShown + ".tex は開けません\nThe texture-name field of the font fonts/c.fnt " +
                        "names it; it was looked for in the folder {work}fonts" + Platform::PreferredDelimiter + "\n"},
        TEscapeCase{"OutputNameInARefusal", Just({"--out-tex", "out/x\r.tex", "fonts/normal.fnt", "fonts/kanji.fnt"}),
                    1, LoadedLog("normal.fnt", "normal_tex.tex"),
                    "The output texture name out/x\\x0d.tex would not be found by the font: it must be a name ending "
                    "in .tex, with no space or control character before the .tex\n"},
        TEscapeCase{"OptionInAUsageError", Just({"--\x1b]0;title\a", "fonts/normal.fnt", "fonts/kanji.fnt"}), 2, "",
                    "quellgard-font-merge: unknown option or missing value: --\\x1b]0;title\\x07\n"
                    "Try 'quellgard-font-merge --help'.\n"},
#ifndef _WIN32
        // Only where a file's name may hold control characters.
        TEscapeCase{"TextureNameFieldInTheLog",
                    [](const TTempFolder& work) {
                        // Here the texture does exist, under a file name that holds the control
                        // characters themselves, so the merge succeeds and the name appears in the
                        // log instead of an error.
                        const TBytes font = WithCoordinatesWithinTexture(MakeFont(ControlField, 1, 16000));
                        WriteFontPair(work, "fonts/c.fnt", font, "fonts/" + ControlField + ".tex",
                                      PatternBytes(NormalTextureSize, 3));
                        return std::vector<std::string>{"--out-fnt", "out/x.fnt", "--out-tex", "out/x.tex",
                                                        "fonts/c.fnt", "fonts/kanji.fnt"};
                    },
                    0, MergedLog("c.fnt", ControlFieldShown + ".tex"), ""},
        TEscapeCase{"FontNameInTheLog",
                    [](const TTempFolder& work) {
                        // A copy of the normal font under a name with ESC, BEL and the byte 0x7F.
                        // Its field is unchanged, so the texture is still normal_tex.tex and just
                        // the font's line in the log needs escaping.
                        WriteFile(work.Path("fonts/\x1b]0;t\a\x7f.fnt"), ReadFile(work.Path("fonts/normal.fnt")));
                        return std::vector<std::string>{"--out-fnt", "out/x.fnt", "--out-tex", "out/x.tex",
                                                        "fonts/\x1b]0;t\a\x7f.fnt", "fonts/kanji.fnt"};
                    },
                    0, MergedLog(R"(\x1b]0;t\x07\x7f.fnt)", "normal_tex.tex"), ""},
#endif
};

INSTANTIATE_TEST_SUITE_P(Escapes, FontMergeToolEscapes, ::testing::ValuesIn(EscapeCases), LabelOf<TEscapeCase>);

// The line after a message that says where and why: which font named a texture that does not
// open and where it was looked for, that fonts may be in the wrong order, which files were written.
struct TWhereCase {
    const char* Label;
    // Prepares the working folder beyond the two input pairs; returns the arguments.
    std::function<std::vector<std::string>(const TTempFolder&)> Prepare;
    // The line after "Generate successful.", or empty for a run that fails; then all of stderr.
    // "{work}" stands for the working folder in full.
    std::string Wrote;
    // Compared in full in both kinds of case: a run that succeeds here has to leave stderr empty.
    std::string Err;
};

void PrintTo(const TWhereCase& where, std::ostream* out)
{
    *out << where.Label;
}

class FontMergeToolWhereAndWhy : public FontMergeTool, public ::testing::WithParamInterface<TWhereCase> {};

TEST_P(FontMergeToolWhereAndWhy, SaysItOnTheLineAfterTheMessage)
{
    const TWhereCase& where = GetParam();
    const TRun run = RunTool(Work, where.Prepare(Work));
    EXPECT_EQ(run.Err, InWork(where.Err, Work));
    // An empty Wrote marks a case that must fail. There the message and its second line are both
    // in Err, which was compared above.
    if (where.Wrote.empty()) {
        EXPECT_EQ(run.ExitStatus, 1);
        EXPECT_EQ(run.Out.find("Generate successful."), std::string::npos) << run.Out;
    } else {
        EXPECT_EQ(run.ExitStatus, 0);
        // The loading log comes first and is checked by other tests, so the end of stdout is all
        // that is compared. Nothing may follow the line that names the files.
        const std::string end = "Generate successful.\n" + InWork(where.Wrote, Work) + "\n";
        EXPECT_TRUE(run.Out.ends_with(end)) << run.Out;
    }
}

// A font whose texture-name field holds field, beside the fixture's fonts; arguments with it
// as the normal or the kanji font.
std::function<std::vector<std::string>(const TTempFolder&)> WithFontNaming(std::string field, bool asKanji)
{
    // The texture that the field names is not written. As the kanji font, the font is reached
    // after the normal pair has loaded, so the two values of asKanji cover a missing texture at
    // either place.
    return [field, asKanji](const TTempFolder& work) {
        WriteFile(work.Path("fonts/named.fnt"), MakeFont(field, 2, 16000));
        return asKanji ? std::vector<std::string>{"fonts/normal.fnt", "fonts/named.fnt"}
                       : std::vector<std::string>{"fonts/named.fnt", "fonts/kanji.fnt"};
    };
}

// A string and not a char, because adding a char to a string literal would move a pointer instead
// of joining text. The constants below use it while being initialised, so it has to come before
// them.
const std::string Delimiter(1, Platform::PreferredDelimiter);
const std::string LookedForBesideTheFonts =
    "The texture-name field of the font fonts/named.fnt names it; it was looked for in the folder {work}fonts" +
    Delimiter + "\n";
// The texture the message complains of is the normal one, taken as the kanji texture because the
// fonts were swapped. Its 262152 bytes are 8 + 256 x 256 x 4.
const std::string KanjiTextureTooShort = "The kanji texture normal_tex.tex is too short for Generate: 262152 bytes, "
                                         "it needs at least 2089992\n";
const std::string WrongOrderHint = "It has the size of a normal texture (256 x 256 pixels): the two fonts may be in "
                                   "the wrong order, the normal font comes first, then the kanji font\n";

// An existing folder is shown with the platform's delimiter, while a missing one, as in
// TextureInAMissingFolder, keeps the slash of the field. An output named out/../t.tex is reported
// without the detour, directly in the working folder.
const TWhereCase WhereCases[] = {
        TWhereCase{"NormalTextureThatDoesNotOpen", WithFontNaming("absent", false), "",
                   "ファイル absent.tex は開けません\n" + LookedForBesideTheFonts},
        TWhereCase{"KanjiTextureThatDoesNotOpen", WithFontNaming("absent", true), "",
                   "ファイル absent.tex は開けません\n" + LookedForBesideTheFonts},
        // The folder named in the field does not exist: the folder it would have been.
        TWhereCase{"TextureInAMissingFolder", WithFontNaming("sub/absent", true), "",
                   "ファイル sub/absent.tex は開けません\nThe texture-name field of the font fonts/named.fnt names it; "
                   "it was looked for in the folder {work}fonts/sub/\n"},
        TWhereCase{"FontsInTheWrongOrder", Just({"fonts/kanji.fnt", "fonts/normal.fnt"}), "",
                   KanjiTextureTooShort + WrongOrderHint},
        TWhereCase{"FontsInTheWrongOrderWithAPicture",
                   Just({"--png", "out/m.png", "fonts/kanji.fnt", "fonts/normal.fnt"}), "",
                   KanjiTextureTooShort + WrongOrderHint},
        // Too short, but not a normal texture: no hint.
        TWhereCase{"KanjiTextureTooShortOfAnotherSize",
                   [](const TTempFolder& work) {
                       // One byte more than a normal texture, 262153 against 262152. The hint
                       // about the order of the fonts depends on the exact size, so the message
                       // has to stand alone here.
                       WriteFontPair(work, "fonts/short.fnt", MakeFont("short_tex", 2, 15000), "fonts/short_tex.tex",
                                     PatternBytes(NormalTextureSize + 1, 4));
                       return std::vector<std::string>{"fonts/normal.fnt", "fonts/short.fnt"};
                   },
                   "", "The kanji texture short_tex.tex is too short for Generate: 262153 bytes, it needs at least "
                       "2089992\n"},
        TWhereCase{"EveryOutputWrittenInFull",
                   Just(Merge({"--out-fnt", "out/m.fnt", "--out-tex", "out/m.tex", "--png", "out/m.png"})),
                   "Wrote the font {work}out" + Delimiter + "m.fnt, the texture {work}out" + Delimiter +
                       "m.tex and the picture {work}out" + Delimiter + "m.png",
                   ""},
        TWhereCase{"OutputsThroughTheFolderAbove", Just(Merge({"--out-fnt", "out/m.fnt", "--out-tex", "out/../t.tex"})),
                   "Wrote the font {work}out" + Delimiter + "m.fnt and the texture {work}t.tex", ""},
};

INSTANTIATE_TEST_SUITE_P(Lines, FontMergeToolWhereAndWhy, ::testing::ValuesIn(WhereCases), LabelOf<TWhereCase>);

#ifdef _WIN32
// An output that another program holds open cannot be replaced: the create error, and the old
// pair stays whole, whichever output it is.
struct THeldCase {
    const char* Label;
    // The output that another program holds open, in the working folder.
    std::string Held;
};

void PrintTo(const THeldCase& held, std::ostream* out)
{
    *out << held.Label;
}

class FontMergeToolHeldOutput : public FontMergeTool, public ::testing::WithParamInterface<THeldCase> {};

// The outputs are put in place texture first, then font, then picture: a held font or picture
// makes the ones already in place go back.
TEST_P(FontMergeToolHeldOutput, FailsAndKeepsTheOldOutputs)
{
    // Three old outputs with different sizes and patterns, so that a file put back under the wrong
    // name would show as well as one that was lost.
    WriteFile(Work.Path(DefaultFont), PatternBytes(100, 7));
    WriteFile(Work.Path(DefaultTexture), PatternBytes(50, 8));
    WriteFile(Work.Path("merged.png"), PatternBytes(30, 9));
    const auto before = FilesUnder(Work);
    // Declared outside the block so that the result outlives the held file. The file is released
    // at the end of the block, before FilesUnder reads the folder again.
    TRun run{};
    {
        const TFileHeldOpen held(Work.Path(GetParam().Held));
        // If the file could not be held open, the merge would simply succeed and the case would
        // show nothing, so the test stops here.
        ASSERT_TRUE(held.IsOpen());
        run = RunTool(Work, {"--png", "merged.png", "fonts/normal.fnt", "fonts/kanji.fnt"});
    }
    EXPECT_EQ(run.ExitStatus, 1);
    EXPECT_EQ(run.Err, "ファイル " + GetParam().Held + " を作成できません\n");
    EXPECT_EQ(run.Out.find("Generate successful."), std::string::npos) << run.Out;
    EXPECT_EQ(FilesUnder(Work), before) << "every output keeps its bytes, no temporary file left";
}

// Together the cases stop the replacement at its first, second and third step, with none, one or
// two outputs to put back.
const THeldCase HeldCases[] = {
    {"Texture", DefaultTexture},
    {"Font", DefaultFont},
    {"Picture", "merged.png"},
};

INSTANTIATE_TEST_SUITE_P(HeldOpen, FontMergeToolHeldOutput, ::testing::ValuesIn(HeldCases), LabelOf<THeldCase>);

// A new output shows, and a replaced one keeps the hidden and system flags of the file it
// replaces, whichever they are: a visible output stays visible, a system file stays one.
TEST_F(FontMergeTool, ReplacedOutputsKeepTheirHiddenAndSystemFlags)
{
    const std::vector<std::string> outputs = {"out/f.fnt", "out/t.tex", "out/p.png"};
    const std::vector<std::string> arguments = {"--out-fnt", outputs[0], "--out-tex", outputs[1], "--png",
                                                outputs[2],  "fonts/normal.fnt", "fonts/kanji.fnt"};
    // The first run creates the three files. The rounds below repeat the same command, so they
    // replace files instead of creating them.
    const TRun created = RunTool(Work, arguments);
    ASSERT_EQ(created.ExitStatus, 0) << created.Err;
    for (const auto& output : outputs)
        EXPECT_EQ(ShownFlags(Work.Path(output)), DWORD{0}) << output << " is new";
    constexpr DWORD Flags[] = {0, FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_HIDDEN,
                               FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM};
    constexpr std::size_t Kinds = std::size(Flags);
    for (std::size_t round = 0; round < Kinds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Shifts the combinations by one for each output. In round 0 the font has no flag, the
        // texture is a system file and the picture is hidden. In round 3 the font has both flags
        // and the texture none. Over four rounds each output has each combination once, and no two
        // outputs share one in a round, so flags copied from the wrong file would show.
        const auto flagsOf = [&](std::size_t output) { return Flags[(round + output) % Kinds]; };
        // Clearing both flags is done with FILE_ATTRIBUTE_NORMAL, the value Windows defines for a
        // file without other attributes.
        for (std::size_t output = 0; output < outputs.size(); ++output)
            ASSERT_TRUE(SetFileAttributesW(FileSystemPath(Work.Path(outputs[output])).c_str(),
                                           flagsOf(output) == 0 ? FILE_ATTRIBUTE_NORMAL : flagsOf(output)));
        const TRun replaced = RunTool(Work, arguments);
        ASSERT_EQ(replaced.ExitStatus, 0) << replaced.Err;
        for (std::size_t output = 0; output < outputs.size(); ++output)
            EXPECT_EQ(ShownFlags(Work.Path(outputs[output])), flagsOf(output)) << outputs[output];
        // The whole contents of "out", so a temporary file left behind by the replacement fails
        // the round.
        EXPECT_EQ(FolderEntries(Work.Path("out")), (std::vector<std::string>{"f.fnt", "p.png", "t.tex"}));
    }
}

// Folders whose names differ only in letter case are two folders under Wine: the font names the
// texture's folder as it is spelt, and the pair opens again.
TEST_F(FontMergeTool, WritesAPairThatOpensAgainAcrossFoldersThatDifferOnlyInLetterCase)
{
    // Where the file system takes "A" and "a" for one folder there is nothing to test, so the test
    // is skipped and not failed.
    if (!MakeFoldersAsSpelt(Work.Folder(), {"A", "a"}))
        GTEST_SKIP() << "no case-sensitive folder to be had";
    const TRun run =
        RunTool(Work, {"--out-fnt", "A/f.fnt", "--out-tex", "a/f.tex", "fonts/normal.fnt", "fonts/kanji.fnt"});
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    // Taken for one folder, the two would give the field "f", and the texture would be looked for
    // in "A", where it is not.
    EXPECT_EQ(ReadFile(Work.Path("A/f.fnt")), ExpectedMergedFont(NormalFont, KanjiFont, "..\\a\\f"));
    EXPECT_EQ(ReadFile(Work.Path("a/f.tex")), ExpectedMergedTexture(NormalTexture, KanjiTexture));
    EXPECT_EQ(FolderEntries(Work.Path("A")), std::vector<std::string>{"f.fnt"});
    EXPECT_EQ(FolderEntries(Work.Path("a")), std::vector<std::string>{"f.tex"});

    const TRun reopened = RunTool(Work, {"--out-fnt", "out/again.fnt", "--out-tex", "out/again.tex", "A/f.fnt",
                                         "fonts/kanji.fnt"});
    ASSERT_EQ(reopened.ExitStatus, 0) << reopened.Err;
    EXPECT_NE(reopened.Out.find("FileTex: ..\\a\\f.tex\n"), std::string::npos) << reopened.Out;
}

// On a console the tool writes through the console's wide API: Japanese shows whatever the
// console's code page, and each line ends where the tool ends it.
TEST_F(FontMergeTool, WritesJapaneseOntoAConsole)
{
    // The folder for the output exists, but the kanji font is missing on purpose. The run then
    // ends with a Japanese message that also holds a Japanese name.
    MakeFolder(Work.Path("表示"));
    const std::vector<std::string> lines =
        RunInConsole(MergeTool, {"--out-fnt", "表示\\出力.fnt", "fonts/normal.fnt", "fonts/表示.fnt"}, Work.Folder());
    // On the console stdout and stderr come together, so the error stands right after the second
    // "Loading...", in the order in which the tool wrote them.
    EXPECT_EQ(lines, (std::vector<std::string>{"Loading...", "FileName: normal.fnt", "FileSize: 16000 Bytes", "",
                                               "FileTex: normal_tex.tex", "FileSize: 262152 Bytes",
                                               "--------------------", "", "Loading...",
                                               "ファイル fonts/表示.fnt は開けません"}));
}

// The texture-name field in the Japanese code page (932, Shift_JIS), as the game and the fonts
// of Japanese users hold it. "表" is 0x95 0x5C there: its trail byte is the byte of '\'.
constexpr unsigned JapaneseCodePage = 932;

struct TCodePageCase {
    const char* Label;
    std::string OutputFont;
    std::string OutputTexture;
    // The raw bytes expected in the font, in code page 932 and not in UTF-8 like the other strings
    // here. "表示" is 95 5C 8E A6.
    std::string FieldBytes;
    // The texture name that loading the written font logs.
    std::string LoggedTexture;
};

void PrintTo(const TCodePageCase& merge, std::ostream* out)
{
    *out << merge.Label;
}

class FontMergeToolCodePage : public FontMergeTool, public ::testing::WithParamInterface<TCodePageCase> {
protected:
    // GTEST_SKIP returns from SetUp and keeps the test body from running. It stands before the
    // fixture's own SetUp, so a skipped case writes no files.
    void SetUp() override
    {
        if (SystemCodePage() != JapaneseCodePage)
            GTEST_SKIP() << "runs where the system code page is 932 (LANG=ja_JP.UTF-8 under Wine)";
        FontMergeTool::SetUp();
    }
};

TEST_P(FontMergeToolCodePage, WritesTheFieldInTheCodePageAndReadsItBack)
{
    const TCodePageCase& merge = GetParam();
    // A name without a folder gives an empty folder part. The path is then the working folder
    // itself, which exists already.
    MakeFolder(Work.Path(FolderPart(merge.OutputFont)));
    MakeFolder(Work.Path(FolderPart(merge.OutputTexture)));
    const TRun run = RunTool(Work, {"--quiet", "--out-fnt", merge.OutputFont, "--out-tex", merge.OutputTexture,
                                    "fonts/normal.fnt", "fonts/kanji.fnt"});
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(ReadFile(Work.Path(merge.OutputFont)), ExpectedMergedFont(NormalFont, KanjiFont, merge.FieldBytes));

    const TRun reopened = RunTool(Work, {"--out-fnt", "reopened.fnt", "--out-tex", "reopened.tex",
                                         merge.OutputFont, "fonts/kanji.fnt"});
    ASSERT_EQ(reopened.ExitStatus, 0) << reopened.Err;
    // The field's bytes have to come back as the same name in UTF-8. Opening the texture alone
    // would not show whether the log converts them.
    EXPECT_NE(reopened.Out.find("FileTex: " + merge.LoggedTexture + "\n"), std::string::npos) << reopened.Out;
}

// In "表示" the second byte, 0x5C, belongs to the first character, and a search for '\' byte by byte
// would cut the name there. In the last three cases, folding letter case byte by byte would take
// the two folders for one and write "o" without the way through "..".
const TCodePageCase CodePageCases[] = {
        TCodePageCase{"JapaneseTextureBesideTheFont", "表示/x.fnt", "表示/表示.tex", "\x95\x5C\x8E\xA6", "表示.tex"},
        TCodePageCase{"TextureInAFolderEndingInTheTrailByte", "x.fnt", "表示\\t.tex", "\x95\x5C\x8E\xA6\\t",
                      "表示\\t.tex"},
        TCodePageCase{"TextureInTheFolderAbove", "表示/x.fnt", "上.tex", "..\\\x8F\xE3", "..\\上.tex"},
        // Folders whose UTF-8 differs in a byte that letter-case folding byte by byte under code page
        // 1252 takes for a capital (0x8A, 0x8C, 0x8E) and its small letter (0x9A, 0x9C, 0x9E).
        TCodePageCase{"FoldersNaAndPe", "ナ\\o.fnt", "ペ\\o.tex", "..\\\x83\x79\\o", "..\\ペ\\o.tex"},
        TCodePageCase{"FoldersNuAndBo", "ヌ\\o.fnt", "ボ\\o.tex", "..\\\x83\x7B\\o", "..\\ボ\\o.tex"},
        TCodePageCase{"FoldersNoAndMa", "ノ\\o.fnt", "マ\\o.tex", "..\\\x83\x7D\\o", "..\\マ\\o.tex"},
};

INSTANTIATE_TEST_SUITE_P(CodePage932, FontMergeToolCodePage, ::testing::ValuesIn(CodePageCases),
                         LabelOf<TCodePageCase>);

// "ü" has no place in code page 932; a best-fit "u" would name another file.
TEST_F(FontMergeTool, RefusesATextureNameTheJapaneseCodePageCannotHold)
{
    // The fixture's own SetUp has run by now, because this test does not use
    // FontMergeToolCodePage, so the code page has to be checked in the body.
    if (SystemCodePage() != JapaneseCodePage)
        GTEST_SKIP() << "runs where the system code page is 932 (LANG=ja_JP.UTF-8 under Wine)";
    const auto before = FilesUnder(Work);
    const TRun run = RunTool(Work, {"--out-tex", "ü.tex", "fonts/normal.fnt", "fonts/kanji.fnt"});
    EXPECT_EQ(run.ExitStatus, 1);
    // The name is shown unchanged, since the message is not bound to the code page that the font's
    // field is.
    EXPECT_EQ(run.Err, "The output texture name ü.tex holds characters that the system's code page cannot store "
                       "in the font\n");
    EXPECT_EQ(FilesUnder(Work), before);
}
#endif

} // namespace
