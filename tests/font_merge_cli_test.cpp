// End-to-end runs of the quellgard-font-merge executable on generated font pairs.

#include "fixtures.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/wait.h>

namespace {


// Starts the built font-merge executable through the shell, the way a user would, and checks its
// exit status, both output streams and the files it leaves. The fixture writes a normal and a
// kanji font pair into a temporary folder of the test's own, and RunTool uses that folder as the
// working directory, so the tests can pass short relative names. Merged files are compared with
// the fixtures' separate plain merge, and pictures are decoded with libpng and compared with the
// texture bytes after their first 8. Status 0 stands for success, 1 for a failed run and 2 for bad
// usage.
struct TRun {
    int ExitStatus;
    std::string Out;
    std::string Err;
};

// Makes one shell word of argument, whatever it holds. A single quote cannot stand inside single
// quotes, so each one closes the quoting, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string Quoted(const std::string& argument)
{
    std::string quoted = "'";
    for (const char c : argument)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Keeps the bytes as they are, so the tool's UTF-8 messages compare byte for byte with the
// literals in the tests.
std::string Text(const TBytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Runs the tool in folder with arguments, capturing its output.
TRun RunTool(const TTempFolder& folder, const std::vector<std::string>& arguments)
{
    std::string command = "cd " + Quoted(folder.Folder()) + " && " + Quoted(FONT_MERGE_EXECUTABLE);
    for (const auto& argument : arguments)
        command += " " + Quoted(argument);
    // The captured streams go to a folder apart from the working one, because tests compare the
    // working folder's entries and two extra files would show up there. The folder lives until the
    // result has been read from it.
    TTempFolder captured;
    command += " >" + Quoted(captured.Path("out")) + " 2>" + Quoted(captured.Path("err")) + " </dev/null";
    // std::system gives a wait status, not an exit code. A run that did not exit normally is
    // reported as -1, which none of the expected statuses 0, 1 and 2 can match.
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Text(ReadFile(captured.Path("out"))),
            Text(ReadFile(captured.Path("err")))};
}

std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

class FontMergeTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(Work.Path("fonts"));
        std::filesystem::create_directories(Work.Path("out"));
        WriteFontPair(Work, "fonts/normal.fnt", NormalFont, "fonts/normal_tex.tex", NormalTexture);
        WriteFontPair(Work, "fonts/kanji.fnt", KanjiFont, "fonts/kanji_tex.tex", KanjiTexture);
    }

    // The log of a run that loads both pairs: the normal font's eight lines, then the kanji font's
    // eight.
    std::string LoadLog() const
    {
        auto lines = LoadLogLines("normal.fnt", NormalFont.size(), "normal_tex.tex", NormalTexture.size());
        const auto kanji = LoadLogLines("kanji.fnt", KanjiFont.size(), "kanji_tex.tex", KanjiTexture.size());
        lines.insert(lines.end(), kanji.begin(), kanji.end());
        return Lines(lines);
    }

    TTempFolder Work;
    // The two fonts differ in size and seed, so a result that mixed them up would not match. The
    // name given to MakeFont is the texture's file name without .tex.
    TBytes NormalFont = MakeFont("normal_tex", 1, 16000);
    TBytes KanjiFont = MakeFont("kanji_tex", 2, 15000);
    TBytes NormalTexture = PatternBytes(NormalTextureSize, 3);
    TBytes KanjiTexture = PatternBytes(KanjiTextureSize, 4);

};

TEST_F(FontMergeTool, WritesByteExactOutputsThatOpenAgain)
{
    // Without --out-fnt and --out-tex the outputs get the default names in the working folder.
    const TRun run = RunTool(Work, {"fonts/normal.fnt", "fonts/kanji.fnt"});
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(run.Out, LoadLog() + "Generate successful.\n");
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(ReadFile(Work.Path(DefaultFont)),
              ExpectedMergedFont(NormalFont, KanjiFont, "JaUser_Runic_Glyph_Regular_0_Lod_A"));
    EXPECT_EQ(ReadFile(Work.Path(DefaultTexture)), ExpectedMergedTexture(NormalTexture, KanjiTexture));

    // The merged font now serves as the normal input. The FileTex line shows that its texture-name
    // field leads back to the default texture file, and the new font must hold out/again: the
    // --out-tex name without its extension but with its folder.
    const TRun again = RunTool(Work, {"--out-fnt", "out/again.fnt", "--out-tex", "out/again.tex",
                                      DefaultFont, "fonts/kanji.fnt"});
    ASSERT_EQ(again.ExitStatus, 0) << again.Err;
    EXPECT_NE(again.Out.find("FileTex: " + DefaultTexture + "\n"), std::string::npos) << again.Out;
    EXPECT_EQ(ReadFile(Work.Path("out/again.fnt")),
              ExpectedMergedFont(ReadFile(Work.Path(DefaultFont)), KanjiFont, "out/again"));
}

TEST_F(FontMergeTool, QuietPrintsNothingOnSuccess)
{
    const TRun run = RunTool(Work, {"--quiet", "--out-fnt", "out/q.fnt", "--out-tex", "out/q.tex",
                                    "fonts/normal.fnt", "fonts/kanji.fnt"});
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(run.Out + run.Err, "");
    EXPECT_EQ(ReadFile(Work.Path("out/q.fnt")), ExpectedMergedFont(NormalFont, KanjiFont, "out/q"));
}

TEST_F(FontMergeTool, ReportsAFailureOnStderrWithStatusOne)
{
    const TRun run = RunTool(Work, {"fonts/normal.fnt", "fonts/missing.fnt"});
    EXPECT_EQ(run.ExitStatus, 1);
    EXPECT_EQ(run.Err, "ファイル fonts/missing.fnt は開けません\n");
    const std::string log = LoadLog();
    // The search starts at 1 to pass over the Loading... at the very start, so the cut falls where
    // the second load begins. What is left is the normal font's complete log, followed by the lone
    // Loading... of the kanji font that could not be opened.
    EXPECT_EQ(run.Out, log.substr(0, log.find("Loading...", 1)) + "Loading...\n");
    EXPECT_EQ(Work.Entries(), (std::vector<std::string>{"fonts", "out"}));
}

TEST_F(FontMergeTool, RefusesBadUsageWithStatusTwo)
{
    // In turn: no font, one font, three fonts, an unknown option, an option without its value, a
    // picture without an output name, --png together with --tex2png, --width without --tex2png,
    // and widths that are zero or not wholly a number.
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
    };
    for (const auto& arguments : cases) {
        const TRun run = RunTool(Work, arguments);
        EXPECT_EQ(run.ExitStatus, 2) << ::testing::PrintToString(arguments);
        EXPECT_NE(run.Err.find("--help"), std::string::npos) << run.Err;
        EXPECT_EQ(run.Out, "");
    }
    EXPECT_EQ(Work.Entries(), (std::vector<std::string>{"fonts", "out"}));
}

struct TPicture {
    std::size_t Width = 0;
    std::size_t Height = 0;
    TBytes Rgba;
};

// Decodes a PNG file to 8-bit R, G, B, A rows.
TPicture ReadPicture(const std::string& path)
{
    // The version must be set before libpng is called and the format before the buffer is sized,
    // since PNG_IMAGE_SIZE depends on it. A failure at either step returns an empty picture, whose
    // zero width then fails the caller's size check.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return {};
    image.format = PNG_FORMAT_RGBA;
    TPicture picture{image.width, image.height, TBytes(PNG_IMAGE_SIZE(image))};
    if (!png_image_finish_read(&image, nullptr, picture.Rgba.data(), 0, nullptr))
        return {};
    return picture;
}

// Whether the picture's block at the top left, rows x width pixels, holds texture's first rows.
bool TopLeftIs(const TPicture& picture, const TBytes& texture, std::size_t textureWidth, std::size_t rows)
{
    // The picture must be at least textureWidth wide and rows high, as nothing is checked here.
    // Rows are found with each side's own width: for row 1 of a 256-pixel texture in a 2048-pixel
    // picture, byte 8192 of the picture is compared with byte 8 + 1024 = 1032 of the texture.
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
    ASSERT_EQ(picture.Width, 2048u);
    ASSERT_EQ(picture.Height, 2048u);
    EXPECT_TRUE(TopLeftIs(picture, NormalTexture, 256, 256)) << "the normal texture at the top left";
    const TBytes merged = ExpectedMergedTexture(NormalTexture, KanjiTexture);
    // The picture's 2048 * 2048 * 4 = 16777216 bytes must equal the merged texture from byte 8 on;
    // the first 8 bytes are not part of the picture.
    EXPECT_TRUE(std::equal(picture.Rgba.begin(), picture.Rgba.end(), merged.begin() + 8));
}

TEST_F(FontMergeTool, PicturesAnyTexture)
{
    const TRun normal = RunTool(Work, {"--tex2png", "fonts/normal_tex.tex", "out/normal.png"});
    ASSERT_EQ(normal.ExitStatus, 0) << normal.Err;
    EXPECT_EQ(normal.Out + normal.Err, "");
    const TPicture picture = ReadPicture(Work.Path("out/normal.png"));
    EXPECT_EQ(picture.Width, 256u);
    EXPECT_EQ(picture.Height, 256u);
    EXPECT_TRUE(TopLeftIs(picture, NormalTexture, 256, 256));

    // 1000 bytes hold two whole rows of 100 pixels; --bgra swaps the first and third byte.
    WriteFile(Work.Path("small.tex"), PatternBytes(1000, 5));
    // After the first 8 bytes 992 remain. A row of 100 pixels takes 400, so two rows fit and the
    // last 192 bytes are left out.
    const TRun small = RunTool(Work, {"--tex2png", "--width", "100", "--bgra", "small.tex", "out/small.png"});
    ASSERT_EQ(small.ExitStatus, 0) << small.Err;
    const TPicture bgra = ReadPicture(Work.Path("out/small.png"));
    ASSERT_EQ(bgra.Width, 100u);
    ASSERT_EQ(bgra.Height, 2u);
    const TBytes texture = PatternBytes(1000, 5);
    bool swapped = true;
    // The results are gathered into one flag, so a wrong channel order gives a single failure and
    // not one for each of the 200 pixels.
    for (std::size_t pixel = 0; pixel < 200; ++pixel) {
        const std::uint8_t* in = texture.data() + 8 + pixel * 4;
        const std::uint8_t* out = bgra.Rgba.data() + pixel * 4;
        swapped = swapped && out[0] == in[2] && out[1] == in[1] && out[2] == in[0] && out[3] == in[3];
    }
    EXPECT_TRUE(swapped);
}

TEST_F(FontMergeTool, RefusesTexturesItCannotPicture)
{
    // 1031 - 8 = 1023 bytes, one short of the 256 * 4 = 1024 that a row of the default width
    // needs.
    WriteFile(Work.Path("tiny.tex"), PatternBytes(1031, 5));
    const TRun tiny = RunTool(Work, {"--tex2png", "tiny.tex", "out/tiny.png"});
    EXPECT_EQ(tiny.ExitStatus, 1);
    EXPECT_EQ(tiny.Err, "The texture tiny.tex (1031 bytes) holds no whole row of 256 pixels\n");
    const TRun missing = RunTool(Work, {"--tex2png", "missing.tex", "out/missing.png"});
    EXPECT_EQ(missing.ExitStatus, 1);
    EXPECT_EQ(missing.Err, "ファイル missing.tex は開けません\n");
    // Neither failure may leave a picture behind, not even an empty one.
    EXPECT_TRUE(std::filesystem::is_empty(Work.Path("out")));
}

TEST_F(FontMergeTool, ShowsHelp)
{
    const TRun run = RunTool(Work, {"--help"});
    EXPECT_EQ(run.ExitStatus, 0);
    // rfind with position 0 can match only at the start, so this asks whether the help begins with
    // the usage line.
    EXPECT_EQ(run.Out.rfind("Usage: quellgard-font-merge [--out-fnt NAME] [--out-tex NAME] [--png FILE [--bgra]]", 0), 0u);
    EXPECT_NE(run.Out.find("quellgard-font-merge --tex2png [--width N] [--bgra] IN.tex OUT.png\n"), std::string::npos);
}

} // namespace
