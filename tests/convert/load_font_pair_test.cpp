/*
 * Checks how the converter loads a font together with the texture its name field points to, and
 * what it logs on the way. The plain tests write a pair into a temporary folder, open the font and
 * compare streams, names and log lines with what was written. The failure suites share one test
 * body: it loads a good pair, lets the parameter prepare a broken one, and expects a
 * TConvertError, a log cut off at the failing step and the good pair still in place. Outside
 * Windows the same body also runs over FIFOs, sockets and a device behind a link.
 */
#include "font_converter.h"

#include "convert_error.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace {


class LoadFontPair : public ::testing::Test {
protected:
    TTempFolder Fonts;
    TRecordingSurroundings Surroundings;
    // Members are built in the order they are declared, so Surroundings must stay above Converter,
    // which is constructed from it.
    TFontConverter Converter{Surroundings};
    // The field holds the name without its extension; the loader adds ".tex" and so looks for
    // normal_tex.tex.
    TBytes Font = MakeFont("normal_tex", 1, 15000);
    TBytes Texture = PatternBytes(3000, 2);
};

using TPairOf = const TFontPair& (TFontConverter::*)() const;

// One way of opening a font: the function that loads it, the getter of the pair it fills and the
// getter of the pair it must not touch.
struct TOpenCase {
    const char* Label;
    void (TFontConverter::*Open)(const std::string& path);
    TPairOf Opened;
    TPairOf Other;
};

// Each Open fills its own pair and leaves the other empty.
TEST_F(LoadFontPair, LoadsBothFilesAndLogsEightLines)
{
    for (const TOpenCase& c : {TOpenCase{"normal", &TFontConverter::OpenNormal, &TFontConverter::Normal,
                                         &TFontConverter::Kanji},
                               TOpenCase{"kanji", &TFontConverter::OpenKanji, &TFontConverter::Kanji,
                                         &TFontConverter::Normal}}) {
        SCOPED_TRACE(c.Label);
        // Fresh objects for each case. With the fixture's shared converter, the pair loaded by the
        // first case would make the "other pair is empty" checks of the second one fail.
        TRecordingSurroundings surroundings;
        TFontConverter converter(surroundings);
        (converter.*c.Open)(WriteFontPair(Fonts, "normal.fnt", Font, "normal_tex.tex", Texture));

        EXPECT_EQ(surroundings.Log, LoadLogLines("normal.fnt", 15000, "normal_tex.tex", 3000));
        const TFontPair& opened = (converter.*c.Opened)();
        EXPECT_EQ(opened.FileFnt, "normal.fnt");
        EXPECT_EQ(opened.FileTex, "normal_tex.tex");
        EXPECT_EQ(Contents(opened.StreamFnt), Font);
        EXPECT_EQ(Contents(opened.StreamTex), Texture);
        const TFontPair& other = (converter.*c.Other)();
        EXPECT_EQ(other.StreamFnt.Size(), 0u);
        EXPECT_EQ(other.StreamTex.Size(), 0u);
        EXPECT_TRUE(other.FileFnt.empty());
        EXPECT_TRUE(other.FileTex.empty());
    }
}

TEST_F(LoadFontPair, LoadingTwiceAppendsASecondIdenticalBlock)
{
    const std::string path = WriteFontPair(Fonts, "kanji.fnt", Font, "normal_tex.tex", Texture);
    Converter.OpenKanji(path);
    Converter.OpenKanji(path);

    // Both loads go through one converter and one log, so the log must hold the eight lines twice,
    // sixteen in all, with nothing cleared in between.
    const auto block = LoadLogLines("kanji.fnt", 15000, "normal_tex.tex", 3000);
    auto expected = block;
    expected.insert(expected.end(), block.begin(), block.end());
    EXPECT_EQ(Surroundings.Log, expected);
    // The second load replaces the stream. Were it appended, the stream would hold 30000 bytes
    // instead of 15000.
    EXPECT_EQ(Contents(Converter.Kanji().StreamFnt), Font);
    EXPECT_EQ(Converter.Kanji().FileTex, "normal_tex.tex");
}

TEST_F(LoadFontPair, LoadsTexturesOfAnyLengthAndTheSmallestFont)
{
    // The name field takes bytes 12 to 267, so 268 bytes is the least that holds it whole. The
    // texture is empty, which is no failure: it loads and is logged as 0 Bytes.
    const TBytes shortestFont = MakeFont("t", 3, 268);
    const std::string path = WriteFontPair(Fonts, "short.fnt", shortestFont, "t.tex", {});
    Converter.OpenNormal(path);
    EXPECT_EQ(Surroundings.Log, LoadLogLines("short.fnt", 268, "t.tex", 0));
}

TEST_F(LoadFontPair, LooksForDotTexWhenTheFieldIsAllFiller)
{
    // With 256 spaces the field has no zero to stop at. All of it is dropped as trailing filler,
    // which leaves an empty name and, with the extension added, a file called just ".tex".
    const std::string path = WriteFontPair(Fonts, "blank.fnt", MakeFont(std::string(256, ' '), 1), ".tex", Texture);
    Converter.OpenNormal(path);
    EXPECT_EQ(Converter.Normal().FileTex, ".tex");
    EXPECT_EQ(Contents(Converter.Normal().StreamTex), Texture);
}

// The texture is found beside the font, whatever the current directory is.
TEST_F(LoadFontPair, FindsTheTextureInTheFontsFolder)
{
    TTempFolder elsewhere;
    MakeFolder(Fonts.Path("sub"));
    WriteFontPair(Fonts, "sub/font.fnt", Font, "sub/normal_tex.tex", Texture);
    // Decoys with the texture's name, 10 and 11 bytes long, stand in both folders that become the
    // current one. Loading either shows up as a difference from the 3000 bytes of Texture.
    WriteFile(elsewhere.Path("normal_tex.tex"), PatternBytes(10, 9));
    WriteFile(Fonts.Path("normal_tex.tex"), PatternBytes(11, 9));

    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(FileSystemPath(elsewhere.Folder()));
    Converter.OpenNormal(Fonts.Path("sub/font.fnt"));
    // The second load uses a relative font path, so the texture must be sought in "sub" relative
    // to the current folder, not in the current folder itself, where the 11-byte decoy lies.
    std::filesystem::current_path(FileSystemPath(Fonts.Folder()));
    Converter.OpenKanji("sub/font.fnt");
    // The current folder belongs to the whole process. It is restored before the checks and before
    // the fixture removes the folder it points to.
    std::filesystem::current_path(previous);

    EXPECT_EQ(Contents(Converter.Normal().StreamTex), Texture);
    EXPECT_EQ(Contents(Converter.Kanji().StreamTex), Texture);
    EXPECT_EQ(Converter.Kanji().FileFnt, "font.fnt");
}

TEST_F(LoadFontPair, TakesAnAbsoluteTextureNameAsItStands)
{
    TTempFolder textures;
    WriteFile(textures.Path("abs.tex"), Texture);
    // An absolute path without its extension. It has to fit the 256 bytes of the field, since
    // MakeFont cuts off what is longer.
    const std::string field = textures.Path("abs");
    // WriteFontPair always writes some texture, so an empty one that the font does not name is put
    // beside it.
    const std::string path = WriteFontPair(Fonts, "font.fnt", MakeFont(field, 1), "unused.tex", {});
    Converter.OpenNormal(path);
    EXPECT_EQ(Converter.Normal().FileTex, field + ".tex");
    EXPECT_EQ(Contents(Converter.Normal().StreamTex), Texture);
}

TEST_F(LoadFontPair, NamesAFontInAFolderWithJapaneseCharacters)
{
    MakeFolder(Fonts.Path("フォント表"));
    const std::string path = WriteFontPair(Fonts, "フォント表/日本語.fnt", Font, "フォント表/normal_tex.tex", Texture);
    Converter.OpenNormal(path);
    EXPECT_EQ(Surroundings.Log.at(1), "FileName: 日本語.fnt");
}

#ifndef _WIN32
// Special files that must never be read, made at path.
void MakeFifo(const std::string& path)
{
    // ASSERT macros leave the function with a plain return, so the helpers that use them must
    // return void.
    ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
}

// Binding creates the socket's entry in the file system, and the entry stays after the descriptor
// is closed.
void MakeSocket(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a short fixed array. Strictly less leaves at least one of the zeros from the
    // initialisation behind the copied path, which ends the name.
    ASSERT_LT(path.size(), sizeof(address.sun_path));
    std::copy(path.begin(), path.end(), address.sun_path);
    const int socketDescriptor = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socketDescriptor, 0);
    EXPECT_EQ(bind(socketDescriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    close(socketDescriptor);
}

void MakeLinkToDevice(const std::string& path)
{
    // /dev/zero has no end, so a loader that followed the link and read until the end would never
    // return.
    std::filesystem::create_symlink("/dev/zero", path);
}

// A font whose field names missing_tex, with special as its texture.
std::string FontNamingSpecialTexture(const TTempFolder& f, void (*special)(const std::string&))
{
    // The font itself is sound, so the load gets past it and fails only at the texture, after four
    // log lines.
    WriteFile(f.Path("failing.fnt"), MakeFont("missing_tex", 1, 15000));
    special(f.Path("missing_tex.tex"));
    return f.Path("failing.fnt");
}

std::string SpecialFont(const TTempFolder& f, void (*special)(const std::string&))
{
    // The special file takes the font's own place. No texture is needed, because the load must
    // stop before it looks for one.
    special(f.Path("failing.fnt"));
    return f.Path("failing.fnt");
}

std::string CannotOpenPath(const std::string& path)
{
    // A font is reported by the whole path passed to Open, unlike a texture, which is reported by
    // its name alone.
    return "ファイル " + path + " は開けません";
}

std::string CannotOpenTexture(const std::string&)
{
    // The name is the one built from the font's field, without a folder, so the opened path plays
    // no part.
    return "ファイル missing_tex.tex は開けません";
}
#endif

// One broken load, used as the parameter of ReportsTheFailureAndChangesNothing.
struct TFailureCase {
    const char* Label;
    // Prepares the failing font in the folder and returns the path to open.
    std::function<std::string(const TTempFolder&)> Prepare;
    // The message, given the path that was opened.
    std::function<std::string(const std::string&)> Message;
    // How many lines of a full load are logged before the failure: 1 ("Loading...") when the font
    // is refused, 4 (up to the empty line after the font's size) when the texture is.
    std::size_t LogLines;
};

// Cases print as their labels, in test names and failures alike.
void PrintTo(const TFailureCase& failure, std::ostream* out)
{
    *out << failure.Label;
}

class LoadFontPairFailure : public ::testing::TestWithParam<TFailureCase> {};

std::string CaseName(const ::testing::TestParamInfo<TFailureCase>& testCase)
{
    // GoogleTest accepts only letters, digits and underscores in such names and wants them unique
    // within a suite, so labels must be written without spaces.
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
    // Drops the eight lines of the good load, so that the comparison below sees only those of the
    // failing one.
    surroundings.Log.clear();

    const std::string path = GetParam().Prepare(fonts);
    try {
        converter.OpenNormal(path);
        // FAIL returns from the test at once. An exception of another type passes the handler
        // below and is reported by GoogleTest as a failure.
        FAIL() << "the load succeeded";
    } catch (const TConvertError& error) {
        EXPECT_EQ(std::string(error.what()), GetParam().Message(path));
    }

    // The texture size of 0 is a filler that is never compared: it appears in the sixth line, and
    // no case keeps more than four.
    const auto allLines = LoadLogLines("failing.fnt", 15000, "missing_tex.tex", 0);
    EXPECT_EQ(surroundings.Log,
              std::vector<std::string>(allLines.begin(), allLines.begin() + GetParam().LogLines));
    EXPECT_EQ(converter.Normal().FileFnt, "previous.fnt");
    EXPECT_EQ(converter.Normal().FileTex, "previous_tex.tex");
    // Bytes are compared as well as names, so a load that filled the streams before failing would
    // be caught.
    EXPECT_EQ(Contents(converter.Normal().StreamFnt), font);
    EXPECT_EQ(Contents(converter.Normal().StreamTex), texture);
}

// A refused font leaves one log line, since its name is logged only once it has been accepted. For
// the empty path the message has two spaces in a row, one from each side of the missing name.
INSTANTIATE_TEST_SUITE_P(
    Failures, LoadFontPairFailure,
    ::testing::Values(
        TFailureCase{"MissingFont", [](const TTempFolder& f) { return f.Path("failing.fnt"); },
                     [](const std::string& path) { return "ファイル " + path + " は開けません"; }, 1},
        TFailureCase{"FontIsAFolder",
                     [](const TTempFolder& f) {
                         // Something does exist under the name here, so a check for existence
                         // alone would let the folder through.
                         MakeFolder(f.Path("failing.fnt"));
                         return f.Path("failing.fnt");
                     },
                     [](const std::string& path) { return "ファイル " + path + " は開けません"; }, 1},
        TFailureCase{"EmptyPath", [](const TTempFolder&) { return std::string(); },
                     [](const std::string&) { return std::string("ファイル  は開けません"); }, 1},
        TFailureCase{"FontTooShortToOpen",
                     [](const TTempFolder& f) {
                         // One byte below the limit. The font can be opened, so the message is a
                         // different one that gives both sizes, yet the failure still comes before
                         // the name is logged.
                         WriteFile(f.Path("failing.fnt"), MakeFont("missing_tex", 1, 267));
                         return f.Path("failing.fnt");
                     },
                     [](const std::string& path) {
                         return "Font file " + path + " is too short: 267 bytes, a font needs at least 268";
                     },
                     1},
        TFailureCase{"MissingTexture",
                     [](const TTempFolder& f) {
                         // The texture named in the field is deliberately not written.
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

#ifndef _WIN32
// Opening any of these must neither block nor read endlessly.
INSTANTIATE_TEST_SUITE_P(
    SpecialFiles, LoadFontPairFailure,
    ::testing::Values(
        TFailureCase{"FontIsAFifo", [](const TTempFolder& f) { return SpecialFont(f, MakeFifo); }, CannotOpenPath, 1},
        TFailureCase{"FontIsASocket", [](const TTempFolder& f) { return SpecialFont(f, MakeSocket); }, CannotOpenPath,
                     1},
        TFailureCase{"FontIsADeviceBehindALink", [](const TTempFolder& f) { return SpecialFont(f, MakeLinkToDevice); },
                     CannotOpenPath, 1},
        TFailureCase{"TextureIsAFifo", [](const TTempFolder& f) { return FontNamingSpecialTexture(f, MakeFifo); },
                     CannotOpenTexture, 4},
        TFailureCase{"TextureIsASocket", [](const TTempFolder& f) { return FontNamingSpecialTexture(f, MakeSocket); },
                     CannotOpenTexture, 4},
        TFailureCase{"TextureIsADeviceBehindALink",
                     [](const TTempFolder& f) { return FontNamingSpecialTexture(f, MakeLinkToDevice); },
                     CannotOpenTexture, 4}),
    CaseName);
#endif

} // namespace
