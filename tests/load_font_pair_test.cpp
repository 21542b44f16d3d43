/*
 * Loads a font file together with the texture it names, into a converter's normal or kanji slot,
 * and checks the outcome. The fixture tests write both files into a temporary folder, open the
 * font by path, and check names, stream contents or the recorded log. The parameterised test first
 * loads a good pair, then opens a path that has to fail, and checks that the good pair is still
 * there. The log grows across loads, so that test clears it in between.
 */
#include "font_converter.h"

#include "convert_error.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <unistd.h>

namespace {


// googletest builds a fresh fixture for each test, so no loaded pair or log line carries over.
// Surroundings stands before Converter because members are initialised in the order of declaration
// and the converter is constructed from it.
class LoadFontPair : public ::testing::Test {
protected:
    TTempFolder Fonts;
    TRecordingSurroundings Surroundings;
    TFontConverter Converter{Surroundings};
    TBytes Font = MakeFont("normal_tex", 1, 15000);
    TBytes Texture = PatternBytes(3000, 2);
};

TEST_F(LoadFontPair, LoadsBothFilesAndLogsEightLines)
{
    const std::string path = WriteFontPair(Fonts, "normal.fnt", Font, "normal_tex.tex", Texture);
    Converter.OpenNormal(path);

    EXPECT_EQ(Surroundings.Log, LoadLogLines("normal.fnt", 15000, "normal_tex.tex", 3000));
    EXPECT_EQ(Converter.FileFntNormal(), "normal.fnt");
    EXPECT_EQ(Converter.FileTexNormal(), "normal_tex.tex");
    EXPECT_EQ(Contents(Converter.StreamFntNormal()), Font);
    EXPECT_EQ(Contents(Converter.StreamTexNormal()), Texture);
    EXPECT_EQ(Converter.StreamFntKanji().Size(), 0u);
    EXPECT_TRUE(Converter.FileFntKanji().empty());
}

TEST_F(LoadFontPair, LoadingTwiceAppendsASecondIdenticalBlock)
{
    const std::string path = WriteFontPair(Fonts, "kanji.fnt", Font, "normal_tex.tex", Texture);
    Converter.OpenKanji(path);
    Converter.OpenKanji(path);

    const auto block = LoadLogLines("kanji.fnt", 15000, "normal_tex.tex", 3000);
    auto expected = block;
    expected.insert(expected.end(), block.begin(), block.end());
    EXPECT_EQ(Surroundings.Log, expected);
    // The stream holds the font once, not twice: the second load replaces the contents, while the
    // log keeps both blocks.
    EXPECT_EQ(Contents(Converter.StreamFntKanji()), Font);
    EXPECT_EQ(Converter.FileTexKanji(), "normal_tex.tex");
}

TEST_F(LoadFontPair, LoadsTexturesOfAnyLengthAndTheSmallestFont)
{
    // 268 bytes is the least that loads; the failure cases below have 267 refused. The texture has
    // no such minimum, and an empty one loads with length 0.
    const TBytes shortestFont = MakeFont("t", 3, 268);
    const std::string path = WriteFontPair(Fonts, "short.fnt", shortestFont, "t.tex", {});
    Converter.OpenNormal(path);
    EXPECT_EQ(Surroundings.Log, LoadLogLines("short.fnt", 268, "t.tex", 0));
}

TEST_F(LoadFontPair, LooksForDotTexWhenTheFieldIsAllFiller)
{
    const std::string path = WriteFontPair(Fonts, "blank.fnt", MakeFont(std::string(256, ' '), 1), ".tex", Texture);
    Converter.OpenNormal(path);
    EXPECT_EQ(Converter.FileTexNormal(), ".tex");
    EXPECT_EQ(Contents(Converter.StreamTexNormal()), Texture);
}

// The texture is found beside the font, whatever the current directory is.
TEST_F(LoadFontPair, FindsTheTextureInTheFontsFolder)
{
    TTempFolder elsewhere;
    MakeFolder(Fonts.Path("sub"));
    WriteFontPair(Fonts, "sub/font.fnt", Font, "sub/normal_tex.tex", Texture);
    // Two decoys carry the texture's name, one in each folder that becomes the current one. They
    // are 10 and 11 bytes against the real 3000, so a lookup from the current directory would show
    // in the contents.
    WriteFile(elsewhere.Path("normal_tex.tex"), PatternBytes(10, 9));
    WriteFile(Fonts.Path("normal_tex.tex"), PatternBytes(11, 9));

    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(FileSystemPath(elsewhere.Folder()));
    Converter.OpenNormal(Fonts.Path("sub/font.fnt"));
    std::filesystem::current_path(FileSystemPath(Fonts.Folder()));
    Converter.OpenKanji("sub/font.fnt");
    std::filesystem::current_path(previous);

    EXPECT_EQ(Contents(Converter.StreamTexNormal()), Texture);
    EXPECT_EQ(Contents(Converter.StreamTexKanji()), Texture);
    EXPECT_EQ(Converter.FileFntKanji(), "font.fnt");
}

TEST_F(LoadFontPair, TakesAnAbsoluteTextureNameAsItStands)
{
    TTempFolder textures;
    WriteFile(textures.Path("abs.tex"), Texture);
    // The field goes in without its ending, which the loader adds. A texture found beside the font
    // is reported by its bare name, an absolute one with its whole path.
    const std::string field = textures.Path("abs");
    const std::string path = WriteFontPair(Fonts, "font.fnt", MakeFont(field, 1), "unused.tex", {});
    Converter.OpenNormal(path);
    EXPECT_EQ(Converter.FileTexNormal(), field + ".tex");
    EXPECT_EQ(Contents(Converter.StreamTexNormal()), Texture);
}

TEST_F(LoadFontPair, NamesAFontInAFolderWithJapaneseCharacters)
{
    MakeFolder(Fonts.Path("フォント表"));
    const std::string path = WriteFontPair(Fonts, "フォント表/日本語.fnt", Font, "フォント表/normal_tex.tex", Texture);
    Converter.OpenNormal(path);
    // Only the last part of the path is logged. In Shift JIS the character 表 ends in byte 0x5C,
    // the backslash, so splitting the path bytewise in that encoding would cut inside the folder's
    // name.
    EXPECT_EQ(Surroundings.Log.at(1), "FileName: 日本語.fnt");
}

struct TFailureCase {
    const char* Label;
    // Prepares the failing font in the folder and returns the path to open.
    std::function<std::string(const TTempFolder&)> Prepare;
    // The message, given the path that was opened.
    std::function<std::string(const std::string&)> Message;
    // How many lines the failing load logs before it throws: 1 where the font cannot be used, 4
    // where the texture cannot be opened.
    std::size_t LogLines;
};

// Cases print as their labels, in test names and failures alike.
void PrintTo(const TFailureCase& failure, std::ostream* out)
{
    *out << failure.Label;
}

class LoadFontPairFailure : public ::testing::TestWithParam<TFailureCase> {};

// googletest builds the test names from this, so labels have to be unique and free of blanks and
// punctuation.
std::string CaseName(const ::testing::TestParamInfo<TFailureCase>& testCase)
{
    return testCase.param.Label;
}

// A failed load keeps the previous load whole, and the log keeps what came before the failure.
TEST_P(LoadFontPairFailure, ReportsTheFailureAndChangesNothing)
{
    TTempFolder fonts;
    TRecordingSurroundings surroundings;
    TFontConverter converter(surroundings);
    const TBytes font = MakeFont("previous_tex", 1);
    const TBytes texture = PatternBytes(500, 2);
    converter.OpenNormal(WriteFontPair(fonts, "previous.fnt", font, "previous_tex.tex", texture));
    surroundings.Log.clear();

    const std::string path = GetParam().Prepare(fonts);
    try {
        converter.OpenNormal(path);
        // FAIL leaves the test at once, so the checks below run only after a TConvertError. An
        // exception of another type is reported by googletest as a failure.
        FAIL() << "the load succeeded";
    } catch (const TConvertError& error) {
        EXPECT_EQ(std::string(error.what()), GetParam().Message(path));
    }

    // The expected log is cut from that of a whole load: with LogLines 4, the first four of its
    // eight lines remain. The cases that get that far write a 15000-byte font to match the length
    // given here.
    const auto allLines = LoadLogLines("failing.fnt", 15000, "missing_tex.tex", 0);
    EXPECT_EQ(surroundings.Log,
              std::vector<std::string>(allLines.begin(), allLines.begin() + GetParam().LogLines));
    EXPECT_EQ(converter.FileFntNormal(), "previous.fnt");
    EXPECT_EQ(converter.FileTexNormal(), "previous_tex.tex");
    EXPECT_EQ(Contents(converter.StreamFntNormal()), font);
    EXPECT_EQ(Contents(converter.StreamTexNormal()), texture);
}

// Font failures name the path as it was opened, so the empty path leaves two blanks side by side
// in the message. Texture failures name the texture alone, without its folder.
INSTANTIATE_TEST_SUITE_P(
    Failures, LoadFontPairFailure,
    ::testing::Values(
        TFailureCase{"MissingFont", [](const TTempFolder& f) { return f.Path("failing.fnt"); },
                     [](const std::string& path) { return "ファイル " + path + " は開けません"; }, 1},
        TFailureCase{"FontIsAFolder",
                     [](const TTempFolder& f) {
                         MakeFolder(f.Path("failing.fnt"));
                         return f.Path("failing.fnt");
                     },
                     [](const std::string& path) { return "ファイル " + path + " は開けません"; }, 1},
        TFailureCase{"EmptyPath", [](const TTempFolder&) { return std::string(); },
                     [](const std::string&) { return std::string("ファイル  は開けません"); }, 1},
        TFailureCase{"FontTooShortToOpen",
                     [](const TTempFolder& f) {
                         WriteFile(f.Path("failing.fnt"), MakeFont("missing_tex", 1, 267));
                         return f.Path("failing.fnt");
                     },
                     [](const std::string& path) {
                         return "Font file " + path + " is too short: 267 bytes, a font needs at least 268";
                     },
                     1},
        TFailureCase{"MissingTexture",
                     [](const TTempFolder& f) {
                         WriteFile(f.Path("failing.fnt"), MakeFont("missing_tex", 1, 15000));
                         return f.Path("failing.fnt");
                     },
                     [](const std::string&) { return std::string("ファイル missing_tex.tex は開けません"); }, 4},
        TFailureCase{"TextureIsAFolder",
                     [](const TTempFolder& f) {
                         WriteFile(f.Path("failing.fnt"), MakeFont("missing_tex", 1, 15000));
                         MakeFolder(f.Path("missing_tex.tex"));
                         return f.Path("failing.fnt");
                     },
                     [](const std::string&) { return std::string("ファイル missing_tex.tex は開けません"); }, 4}),
    CaseName);

} // namespace
