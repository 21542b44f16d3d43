#include "font_converter.h"

#include "convert_error.h"
#include "file_names.h"
#include "output_names.h"
#include "platform.h"

#include "files_and_code_page.h"
#include "fixtures.h"
#include "process_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <tuple>
#include <optional>
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <csignal>
#include <ctime>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Two loaded pairs with the smallest textures that Generate takes, and an output folder.
class Generate : public ::testing::Test {
protected:
    void SetUp() override
    {
        Surroundings.Folder = Output.Folder();
        Converter.OpenNormal(WriteFontPair(Fonts, "normal.fnt", NormalFont, "normal_tex.tex", NormalTexture));
        Converter.OpenKanji(WriteFontPair(Fonts, "kanji.fnt", KanjiFont, "kanji_tex.tex", KanjiTexture));
    }

    TBytes ExpectedFont(const std::string& field = "JaUser_Runic_Glyph_Regular_0_Lod_A") const
    {
        return ExpectedMergedFont(NormalFont, KanjiFont, field);
    }
    TBytes ExpectedTexture() const { return ExpectedMergedTexture(NormalTexture, KanjiTexture); }

    // A converter that copies the kanji texture from its file, loaded anew with the fonts.
    TFontConverter& LoadedCopier()
    {
        Copier.emplace(Surroundings, TKanjiTexture::CopiedFromFile);
        Copier->OpenNormal(Fonts.Path("normal.fnt"));
        Copier->OpenKanji(Fonts.Path("kanji.fnt"));
        return *Copier;
    }

    TTempFolder Fonts;
    TTempFolder Output;
    TRecordingSurroundings Surroundings;
    TFontConverter Converter{Surroundings};
    TBytes NormalFont = MakeFont("normal_tex", 1, 15000);
    TBytes KanjiFont = MakeFont("kanji_tex", 2, 14632);
    TBytes NormalTexture = PatternBytes(262152, 3);
    TBytes KanjiTexture = PatternBytes(2089992 + 100, 4);
    std::optional<TFontConverter> Copier;
};

TEST_F(Generate, WritesTheMergedPairIntoTheOutputFolderAndSaysSo)
{
    Converter.Generate();

    EXPECT_EQ(Output.Entries(), (std::vector<std::string>{DefaultFont, DefaultTexture}));
    EXPECT_EQ(ReadFile(Output.Path(DefaultFont)), ExpectedFont());
    EXPECT_EQ(ReadFile(Output.Path(DefaultTexture)), ExpectedTexture());
    EXPECT_EQ(Surroundings.Information, std::vector<std::string>{"\rGenerate successful."});
    EXPECT_EQ(Surroundings.Log.size(), 16u) << "Generate writes no log line";
}

TEST_F(Generate, IsRepeatableAndLeavesTheNormalFontAsLoaded)
{
    Converter.Generate();
    const TBytes firstFont = ReadFile(Output.Path(DefaultFont));
    Converter.Generate();

    EXPECT_EQ(ReadFile(Output.Path(DefaultFont)), firstFont);
    EXPECT_EQ(ReadFile(Output.Path(DefaultTexture)), ExpectedTexture());
    EXPECT_EQ(Contents(Converter.Normal().StreamFnt), NormalFont);
    EXPECT_EQ(Contents(Converter.Kanji().StreamFnt), KanjiFont);
    EXPECT_EQ(Contents(Converter.Normal().StreamTex), NormalTexture);
    EXPECT_EQ(Output.Entries().size(), 2u);
}

TEST_F(Generate, OverwritesExistingOutputs)
{
    WriteFile(Output.Path(DefaultFont), TBytes(100000, 1));
    WriteFile(Output.Path(DefaultTexture), TBytes(10, 1));
    Converter.Generate();
    EXPECT_EQ(ReadFile(Output.Path(DefaultFont)), ExpectedFont());
    EXPECT_EQ(ReadFile(Output.Path(DefaultTexture)), ExpectedTexture());
}

TEST_F(Generate, TheOutputPairOpensAgain)
{
    Converter.Generate();
    Converter.OpenKanji(Output.Path(DefaultFont));
    EXPECT_EQ(Converter.Kanji().FileTex, DefaultTexture);
    EXPECT_EQ(Contents(Converter.Kanji().StreamTex), ExpectedTexture());
}

struct TPairSizes {
    const char* Label;
    std::size_t NormalTexture;
    std::size_t KanjiTexture;
};

struct TWritten {
    TBytes Texture;
    TBytes Font;
    std::vector<std::string> Log;
    std::vector<std::string> Entries;
};

TWritten GenerateWith(TKanjiTexture kanjiTexture, const std::string& normalFont, const std::string& kanjiFont)
{
    TTempFolder output;
    TRecordingSurroundings surroundings;
    surroundings.Folder = output.Folder();
    TFontConverter converter(surroundings, kanjiTexture);
    converter.OpenNormal(normalFont);
    converter.OpenKanji(kanjiFont);
    converter.Generate();
    return {ReadFile(output.Path(DefaultTexture)), ReadFile(output.Path(DefaultFont)), surroundings.Log,
            output.Entries()};
}

// The command-line tool has the kanji texture copied and patches the copy; the window pastes
// into the image it loaded. Both write the same bytes and log the same lines.
TEST(GenerateFromTheKanjiTextureFile, WritesWhatThePasteInMemoryWrites)
{
    const TPairSizes cases[] = {
        {"full size", NormalTextureSize, KanjiTextureSize},
        {"the smallest textures", 262152, 2089992},
        {"more than 2048 rows", NormalTextureSize, 8 + 2100 * 8192},
        {"odd lengths", 262152 + 13, 2089992 + 4097},
        {"a full-size texture with an odd tail", NormalTextureSize, KanjiTextureSize + 4095},
    };
    const TBytes normalFont = MakeFont("normal_tex", 1, 15000);
    const TBytes kanjiFont = MakeFont("kanji_tex", 2, 14632);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        TTempFolder fonts;
        const TBytes normalTexture = PatternBytes(c.NormalTexture, 3);
        const TBytes kanjiTexture = PatternBytes(c.KanjiTexture, 4);
        const std::string normal = WriteFontPair(fonts, "normal.fnt", normalFont, "normal_tex.tex", normalTexture);
        const std::string kanji = WriteFontPair(fonts, "kanji.fnt", kanjiFont, "kanji_tex.tex", kanjiTexture);

        const TWritten inMemory = GenerateWith(TKanjiTexture::InMemory, normal, kanji);
        const TWritten copied = GenerateWith(TKanjiTexture::CopiedFromFile, normal, kanji);
        // Compared whole, without printing megabytes.
        EXPECT_TRUE(copied.Texture == inMemory.Texture);
        EXPECT_TRUE(copied.Texture == ExpectedMergedTexture(normalTexture, kanjiTexture));
        EXPECT_EQ(copied.Font, inMemory.Font);
        EXPECT_EQ(copied.Log, inMemory.Log);
        auto log = LoadLogLines("normal.fnt", normalFont.size(), "normal_tex.tex", c.NormalTexture);
        const auto kanjiLog = LoadLogLines("kanji.fnt", kanjiFont.size(), "kanji_tex.tex", c.KanjiTexture);
        log.insert(log.end(), kanjiLog.begin(), kanjiLog.end());
        EXPECT_EQ(copied.Log, log);
        EXPECT_EQ(copied.Entries, inMemory.Entries);
    }
}

// Folders below folder whose full name, with a file name of 5 characters, takes 300 characters.
std::string LongFolderName(const TTempFolder& folder)
{
    constexpr std::size_t FullLength = 300;
    constexpr std::size_t PartLength = 50;
    constexpr std::size_t FileNameLength = 5;
    std::size_t left = FullLength - FileNameLength - folder.Folder().size();
    std::string name;
    for (; left > PartLength + 2; left -= PartLength + 1)
        name += std::string(PartLength, 'l') + Platform::PreferredDelimiter;
    return name + std::string(left - 1, 'm') + Platform::PreferredDelimiter;
}

[[maybe_unused]] std::string Repeated(const std::string& text, std::size_t times)
{
    std::string repeated;
    for (std::size_t i = 0; i < times; ++i)
        repeated += text;
    return repeated;
}

struct TAcceptedNames {
    const char* Label;
    std::string FontName;
    std::string TextureName;
    // The texture-name field that lets the font find its texture again.
    std::string Field;
};

// Whatever names Generate accepts, the font it writes names the texture it wrote, relative to
// the font's own folder, so that opening the font finds exactly that texture.
TEST_F(Generate, EveryPairItWritesOpensAgainAndFindsItsTexture)
{
    for (const char* folder : {"sub", "other", "my.folder"})
        MakeFolder(Output.Path(folder));
    MakeFolder(Output.Path(LongFolderName(Output)));
    TTempFolder elsewhere;
    const std::string elsewhereName = FileNamePart(elsewhere.Folder().substr(0, elsewhere.Folder().size() - 1));
    // The field's folder parts are joined as the system joins them.
    const std::string d(1, Platform::PreferredDelimiter);
    const TAcceptedNames cases[] = {
        {"default names", DefaultFont, DefaultTexture, "JaUser_Runic_Glyph_Regular_0_Lod_A"},
        {"a dot inside the name", "a.fnt", "a.b.tex", "a.b"},
        {"both in a folder", "sub/x.fnt", "sub/x.tex", "x"},
        {"texture in a folder below", "x.fnt", "sub/x.tex", "sub" + d + "x"},
        {"texture in the folder above", "sub/x.fnt", "x.tex", ".." + d + "x"},
        {"texture in a folder beside", "sub/x.fnt", "other/x.tex", ".." + d + "other" + d + "x"},
        {"a dot in a folder name", "x.fnt", "my.folder/tex.tex", "my.folder" + d + "tex"},
        {"a way through the folder above", "sub/../x.fnt", "./sub/x.tex", "sub" + d + "x"},
        {"full names in one folder", Output.Path("full.fnt"), Output.Path("full.tex"), "full"},
        {"a full texture name elsewhere", "x.fnt", elsewhere.Path("merged.tex"),
         ".." + d + elsewhereName + d + "merged"},
        {"a path of 300 characters", LongFolderName(Output) + "x.fnt", LongFolderName(Output) + "x.tex", "x"},
#ifdef _WIN32
        // 100 characters are 300 bytes of UTF-8, but Windows counts a name in UTF-16 units.
        {"a long Japanese font name", Repeated("表", 100) + ".fnt", DefaultTexture,
         "JaUser_Runic_Glyph_Regular_0_Lod_A"},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        Surroundings.FontName = c.FontName;
        Surroundings.TextureName = c.TextureName;
        Converter.Generate();
        const std::string fontPath = Platform::IsAbsolute(c.FontName) ? c.FontName : Output.Path(c.FontName);
        EXPECT_EQ(ReadFile(fontPath), ExpectedFont(c.Field));

        TRecordingSurroundings again;
        TFontConverter reopened(again);
        reopened.OpenNormal(fontPath);
        EXPECT_EQ(reopened.Normal().FileTex, c.Field + ".tex");
        EXPECT_EQ(Contents(reopened.Normal().StreamTex), ExpectedTexture());
    }
}

struct TLinkedFolderCase {
    const char* Label;
    std::string TextureName;
    std::string Field;
};

// game/fonts is a link to data/deep/fonts: the system takes ".." from the name on Windows and
// from the folder linked to elsewhere, and the field is made as the font's loading will take it.
TEST_F(Generate, APairWhoseFontIsInALinkedFolderOpensAgain)
{
    for (const char* folder : {"data/deep/fonts", "data/tex", "game/tex"})
        MakeFolder(Output.Path(folder));
    if (!MakeSymbolicLink("../data/deep/fonts", Output.Path("game/fonts")))
        GTEST_SKIP() << "no symbolic links to be had";
    const std::string d(1, Platform::PreferredDelimiter);
#ifdef _WIN32
    const std::string besideTheLink = ".." + d + "tex" + d + "x";
    const std::string throughTheLink = ".." + d + ".." + d + "data" + d + "tex" + d + "x";
#else
    const std::string besideTheLink = ".." + d + ".." + d + ".." + d + "game" + d + "tex" + d + "x";
    const std::string throughTheLink = ".." + d + ".." + d + "tex" + d + "x";
#endif
    const TLinkedFolderCase cases[] = {
        {"texture beside the linked folder", "game/tex/x.tex", besideTheLink},
        {"texture beside the folder linked to", "data/tex/x.tex", throughTheLink},
        {"texture in the linked folder", "game/fonts/x.tex", "x"},
        {"texture in the folder linked to", "data/deep/fonts/x.tex", "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        Surroundings.FontName = "game/fonts/x.fnt";
        Surroundings.TextureName = c.TextureName;
        Converter.Generate();
        EXPECT_EQ(ReadFile(Output.Path("game/fonts/x.fnt")), ExpectedFont(c.Field));

        TRecordingSurroundings again;
        TFontConverter reopened(again);
        reopened.OpenNormal(Output.Path("game/fonts/x.fnt"));
        EXPECT_EQ(Contents(reopened.Normal().StreamTex), ExpectedTexture());
        std::filesystem::remove(FileSystemPath(Output.Path(c.TextureName)));
    }
}

struct TReopenCase {
    const char* Label;
    std::string Font;
    std::string Field;
    std::string Texture;
    bool Reopens;
};

// The proof that Generate asks of every field it writes: loading the font resolves the field to
// the output texture, an existing file or a name of its place.
TEST(FieldReopens, WhenTheFieldResolvedFromTheFontsFolderReachesTheTexture)
{
    TTempFolder folder;
    MakeFolder(folder.Path("sub"));
    WriteFile(folder.Path("a.tex"), PatternBytes(10, 1));
    WriteFile(folder.Path("b.tex"), PatternBytes(10, 2));
    const TReopenCase cases[] = {
        {"beside the font", "x.fnt", "y", "y.tex", true},
        {"in a folder below", "x.fnt", "sub/y", "sub/y.tex", true},
        {"in the folder above", "sub/x.fnt", "../y", "y.tex", true},
        {"trailing spaces, which loading strips", "x.fnt", "y  ", "y.tex", true},
        {"an existing texture", "sub/x.fnt", "../a", "a.tex", true},
        {"the bare name from another folder", "sub/x.fnt", "y", "y.tex", false},
        {"another existing file", "x.fnt", "b", "a.tex", false},
        {"another name", "x.fnt", "z", "y.tex", false},
#ifdef _WIN32
        {"the system's delimiter", "sub\\x.fnt", "..\\y", "y.tex", true},
        {"a device's name", "x.fnt", "COM1", "COM1.tex", false},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        EXPECT_EQ(FieldReopens(folder.Path(c.Font), c.Field, folder.Path(c.Texture)), c.Reopens);
    }
}

#ifdef _WIN32
struct TLetterCaseFolders {
    const char* Label;
    std::string FontFolder;
    std::string TextureFolder;
};

// Folders whose names differ only in letter case (two folders under Wine and in Windows'
// case-sensitive folders): the field spells the texture's folder as it stands, the proof tells
// the bare name, which would open the font's folder, from the way that reaches the texture, and
// the pair opens again.
TEST_F(Generate, APairInFoldersThatDifferOnlyInLetterCaseOpensAgain)
{
    const TLetterCaseFolders cases[] = {
        {"Latin letters", "A", "a"},
        {"full-width letters", "\uFF21", "\uFF41"},
    };
    for (const auto& c : cases)
        if (!MakeFoldersAsSpelt(Output.Folder(), {c.FontFolder, c.TextureFolder}))
            GTEST_SKIP() << "no case-sensitive folder to be had";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        const std::string font = Output.Path(c.FontFolder + "/f.fnt");
        const std::string texture = Output.Path(c.TextureFolder + "/f.tex");
        Surroundings.FontName = font;
        Surroundings.TextureName = texture;
        // Full-width letters need a code page that holds them (932, not 1252).
        const auto field = Platform::FieldBytesFromName("..\\" + c.TextureFolder + "\\f");
        if (!field) {
            try {
                Converter.Generate();
                ADD_FAILURE() << "Generate succeeded";
            } catch (const TConvertError& error) {
                EXPECT_EQ(std::string(error.what()), ConvertError::OutputTextureNotInCodePage(texture).what());
            }
            EXPECT_EQ(FolderEntries(Output.Path(c.FontFolder)), std::vector<std::string>{});
            EXPECT_EQ(FolderEntries(Output.Path(c.TextureFolder)), std::vector<std::string>{});
            continue;
        }
        EXPECT_FALSE(FieldReopens(font, "f", texture));
        EXPECT_TRUE(FieldReopens(font, *field, texture));
        Converter.Generate();
        EXPECT_EQ(ReadFile(font), ExpectedFont(*field));
        EXPECT_EQ(FolderEntries(Output.Path(c.FontFolder)), std::vector<std::string>{"f.fnt"});
        EXPECT_EQ(FolderEntries(Output.Path(c.TextureFolder)), std::vector<std::string>{"f.tex"});

        TRecordingSurroundings again;
        TFontConverter reopened(again);
        reopened.OpenNormal(font);
        EXPECT_EQ(Contents(reopened.Normal().StreamTex), ExpectedTexture());
    }
}
#endif

struct TLinkedOutputsCase {
    const char* Label;
    bool TextureLinked;
    bool FontLinked;
};

// An output that is a link stays a link, and the file behind it gets the new bytes (under Wine a
// Linux link, which Wine shows as a plain file); nothing else is left beside either.
TEST_F(Generate, WritesThroughLinksAtTheTargets)
{
    const TLinkedOutputsCase cases[] = {
        {"texture", true, false},
        {"font", false, true},
        {"both", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        const std::string folder = std::string(c.Label) + "/";
        MakeFolder(Output.Path(folder + "real"));
        WriteFile(Output.Path(folder + "real/t.tex"), TBytes(10, 1));
        WriteFile(Output.Path(folder + "real/f.fnt"), TBytes(10, 2));
        for (const auto& [linked, name, target] : {std::tuple{c.TextureLinked, "linked.tex", "real/t.tex"},
                                                   std::tuple{c.FontLinked, "linked.fnt", "real/f.fnt"}})
            if (linked && !MakeSymbolicLink(target, Output.Path(folder + name)))
                GTEST_SKIP() << "no symbolic links to be had";
        const std::string texture = c.TextureLinked ? "linked.tex" : "plain.tex";
        const std::string font = c.FontLinked ? "linked.fnt" : "plain.fnt";
        Surroundings.TextureName = folder + texture;
        Surroundings.FontName = folder + font;
        Converter.Generate();

        const std::string textureFile = c.TextureLinked ? "real/t.tex" : texture;
        const std::string fontFile = c.FontLinked ? "real/f.fnt" : font;
        EXPECT_EQ(ReadFile(Output.Path(folder + textureFile)), ExpectedTexture());
        EXPECT_EQ(ReadFile(Output.Path(folder + fontFile)), ExpectedFont(WithoutExtension(texture)));
        EXPECT_TRUE(Platform::SameFile(Output.Path(folder + texture), Output.Path(folder + textureFile)));
        EXPECT_TRUE(Platform::SameFile(Output.Path(folder + font), Output.Path(folder + fontFile)));
        std::vector<std::string> entries{font, texture, "real"};
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(FolderEntries(Output.Path(folder)), entries);
        EXPECT_EQ(FolderEntries(Output.Path(folder + "real")), (std::vector<std::string>{"f.fnt", "t.tex"}));
#ifndef _WIN32
        EXPECT_EQ(std::filesystem::is_symlink(Output.Path(folder + texture)), c.TextureLinked);
        EXPECT_EQ(std::filesystem::is_symlink(Output.Path(folder + font)), c.FontLinked);
#endif
    }
}

#ifdef _WIN32
// An output hidden in Explorer stays hidden: the new bytes take the old file's attributes.
TEST_F(Generate, KeepsTheAttributesOfTheReplacedOutput)
{
    WriteFile(Output.Path(DefaultTexture), TBytes(10, 1));
    const std::wstring texture = FileSystemPath(Output.Path(DefaultTexture)).wstring();
    ASSERT_TRUE(SetFileAttributesW(texture.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    ASSERT_EQ(GetFileAttributesW(texture.c_str()) & FILE_ATTRIBUTE_HIDDEN, DWORD{FILE_ATTRIBUTE_HIDDEN});
    Converter.Generate();

    EXPECT_EQ(ReadFile(Output.Path(DefaultTexture)), ExpectedTexture());
    EXPECT_EQ(GetFileAttributesW(texture.c_str()) & FILE_ATTRIBUTE_HIDDEN, DWORD{FILE_ATTRIBUTE_HIDDEN});
    const std::wstring font = FileSystemPath(Output.Path(DefaultFont)).wstring();
    EXPECT_EQ(GetFileAttributesW(font.c_str()) & FILE_ATTRIBUTE_HIDDEN, DWORD{0}) << "a new output is not hidden";
    EXPECT_EQ(Output.Entries(), (std::vector<std::string>{DefaultFont, DefaultTexture}));
}
#endif

// Outputs that exist before a failed Generate keep their bytes, and nothing else is left behind.
class GenerateFailure : public Generate {
protected:
    void WriteOldOutputs()
    {
        WriteFile(Output.Path(DefaultFont), OldBytes);
        WriteFile(Output.Path(DefaultTexture), OldBytes);
    }

    // A refusal comes before anything is merged: every loaded image stays as it was.
    void ExpectRefused(const std::string& message)
    {
        ExpectFailure(message);
        EXPECT_EQ(Contents(Converter.Kanji().StreamTex), LoadedKanji.Texture);
    }

    // A write fails after the paste, which Generate repeats anyway; the fonts stay as loaded.
    void ExpectFailure(const std::string& message) { ExpectFailure(message, Converter); }
    void ExpectFailure(const std::string& message, TFontConverter& converter)
    {
        const auto entriesBefore = Output.Entries();
        try {
            converter.Generate();
            ADD_FAILURE() << "Generate succeeded";
        } catch (const TConvertError& error) {
            EXPECT_EQ(std::string(error.what()), message);
        }
        EXPECT_EQ(Output.Entries(), entriesBefore) << "no file written, no temporary file left";
        for (const auto& name : {DefaultFont, DefaultTexture}) {
            if (std::filesystem::is_regular_file(FileSystemPath(Output.Path(name)))) {
                EXPECT_EQ(ReadFile(Output.Path(name)), OldBytes) << name;
            }
        }
        EXPECT_TRUE(Surroundings.Information.empty());
        EXPECT_EQ(Contents(converter.Normal().StreamFnt), LoadedNormal.Font);
        EXPECT_EQ(Contents(converter.Kanji().StreamFnt), LoadedKanji.Font);
        EXPECT_EQ(Contents(converter.Normal().StreamTex), LoadedNormal.Texture);
    }

    // A pair of Converter with the bytes it was last loaded from; Stem begins its files' names.
    struct TLoadedPair {
        std::string Stem;
        void (TFontConverter::*Open)(const std::string& path);
        TBytes Font;
        TBytes Texture;
    };

    void Reload(TLoadedPair& pair, const TBytes& font, const TBytes& texture)
    {
        const std::string path = WriteFontPair(Fonts, pair.Stem + "2.fnt", font, pair.Stem + "_tex.tex", texture);
        (Converter.*pair.Open)(path);
        pair.Font = font;
        pair.Texture = texture;
    }

    TBytes OldBytes = TBytes(64, 0xEE);
    TLoadedPair LoadedNormal{"normal", &TFontConverter::OpenNormal, NormalFont, NormalTexture};
    TLoadedPair LoadedKanji{"kanji", &TFontConverter::OpenKanji, KanjiFont, KanjiTexture};
};

TEST_F(GenerateFailure, RefusesPairsThatAreNotLoaded)
{
    for (const bool loadNormal : {false, true}) {
        TRecordingSurroundings surroundings;
        surroundings.Folder = Output.Folder();
        TFontConverter converter(surroundings);
        if (loadNormal)
            converter.OpenNormal(Fonts.Path("normal.fnt"));
        try {
            converter.Generate();
            ADD_FAILURE() << "Generate succeeded";
        } catch (const TConvertError& error) {
            EXPECT_EQ(std::string(error.what()), loadNormal ? "No kanji font is loaded: open one before Generate"
                                                            : "No normal font is loaded: open one before Generate");
        }
        EXPECT_TRUE(Output.Entries().empty());
    }
}

TEST_F(GenerateFailure, RefusesFilesTooShortForTheMerge)
{
    WriteOldOutputs();
    Reload(LoadedNormal, MakeFont("normal_tex", 1, 14631), NormalTexture);
    ExpectRefused("The normal font normal2.fnt is too short for Generate: 14631 bytes, it needs at least 14632");
    Reload(LoadedNormal, NormalFont, PatternBytes(262151, 3));
    ExpectRefused("The normal texture normal_tex.tex is too short for Generate: 262151 bytes, it needs at least 262152");
    Reload(LoadedNormal, NormalFont, NormalTexture);
    Reload(LoadedKanji, MakeFont("kanji_tex", 2, 268), KanjiTexture);
    ExpectRefused("The kanji font kanji2.fnt is too short for Generate: 268 bytes, it needs at least 14632");
    Reload(LoadedKanji, KanjiFont, PatternBytes(2089991, 4));
    ExpectRefused("The kanji texture kanji_tex.tex is too short for Generate: 2089991 bytes, it needs at least 2089992");
}

struct TNameCase {
    const char* Label;
    std::string TextureName;
    std::string FontName;
    std::string Message;
};

TEST_F(GenerateFailure, RefusesOutputNamesThatCannotWork)
{
    MakeFolder(Output.Path("folder.tex"));
    MakeFolder(Output.Path("sub"));
    // 257 bytes for the font's field, of which the file name takes 204.
    const std::string longName = std::string(56, 'd') + "/" + std::string(200, 'n');
    MakeFolder(Output.Path(std::string(56, 'd')));
    const auto notFound = [](const std::string& name) {
        return "The output texture name " + name +
               " would not be found by the font: it must be a name ending in .tex, with no space or control "
               "character before the .tex";
    };
    const TNameCase cases[] = {
        {"empty texture name", "", DefaultFont, "ファイル  を作成できません"},
        {"empty font name", DefaultTexture, "", "ファイル  を作成できません"},
        {"texture name is a folder", "folder.tex", DefaultFont, "ファイル folder.tex を作成できません"},
        {"font name ends in a delimiter", DefaultTexture, "fonts/", "ファイル fonts/ を作成できません"},
        // Found by fuzzing: the texture was already moved over its target when this name failed.
        {"font name too long for the system", DefaultTexture, std::string(256, 'x'),
         "ファイル " + std::string(256, 'x') + " を作成できません"},
        {"same name", "same.tex", "same.tex", "The outputs same.tex and same.tex name the same file"},
        {"same file", "./same.tex", "sub/../same.tex", "The outputs sub/../same.tex and ./same.tex name the same file"},
        {"texture name too long", longName + ".tex", DefaultFont,
         "The output texture name " + longName + ".tex is too long for the font: 257 bytes without its extension, "
         "at most 255"},
        {"no extension", "B", DefaultFont, notFound("B")},
        {"another extension", "C.png", DefaultFont, notFound("C.png")},
#ifndef _WIN32
        // Windows' names ignore letter case, so there the font finds A.TEX.
        {"the extension in capitals", "A.TEX", DefaultFont, notFound("A.TEX")},
#endif
        {"a space before the extension", "D .tex", DefaultFont, notFound("D .tex")},
        {"a space after the extension", "E.tex ", DefaultFont, notFound("E.tex ")},
        {"a control byte before the extension", "F\t.tex", DefaultFont, notFound("F\t.tex")},
        {"nothing before the extension", ".tex", DefaultFont, notFound(".tex")},
        {"nothing before the extension in a folder", "sub/.tex", DefaultFont, notFound("sub/.tex")},
    };
    WriteOldOutputs();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        Surroundings.TextureName = c.TextureName;
        Surroundings.FontName = c.FontName;
        ExpectRefused(c.Message);
    }
}

struct TTargetCase {
    const char* Label;
    // Makes the target in the output folder and the fonts' folder; returns the output name.
    std::function<std::string(const TTempFolder& output, const TTempFolder& fonts)> Prepare;
    bool IsTexture;
    // The message, given the output name.
    std::function<std::string(const std::string& name, const TTempFolder& fonts)> Message;
};

[[maybe_unused]] std::string NotRegular(const std::string& name, const TTempFolder&)
{
    return "The output " + name + " exists and is not a regular file: it is not replaced";
}

// Outputs that would replace one of the loaded files or something that is not a file of the
// user's are refused before anything is written; every file stays as it was.
TEST_F(GenerateFailure, RefusesTargetsThatAreNotTheUsersToReplace)
{
    const auto input = [](const char* file) {
        return [file](const std::string& name, const TTempFolder& fonts) {
            return "The output " + name + " is the loaded file " + fonts.Path(file) + ": it is not replaced";
        };
    };
    const TTargetCase cases[] = {
        {"the normal font", [](const TTempFolder&, const TTempFolder& f) { return f.Path("normal.fnt"); }, false,
         input("normal.fnt")},
        {"the kanji texture", [](const TTempFolder&, const TTempFolder& f) { return f.Path("kanji_tex.tex"); }, true,
         input("kanji_tex.tex")},
#ifndef _WIN32
        {"the normal texture through a link",
         [](const TTempFolder& o, const TTempFolder& f) {
             std::filesystem::create_symlink(f.Path("normal_tex.tex"), o.Path("link.tex"));
             return std::string("link.tex");
         },
         true, input("normal_tex.tex")},
        {"the kanji font under a second name",
         [](const TTempFolder& o, const TTempFolder& f) {
             std::filesystem::create_hard_link(f.Path("kanji.fnt"), o.Path("hard.fnt"));
             return std::string("hard.fnt");
         },
         false, input("kanji.fnt")},
        {"a FIFO",
         [](const TTempFolder& o, const TTempFolder&) {
             EXPECT_EQ(mkfifo(o.Path("fifo.tex").c_str(), 0666), 0);
             return std::string("fifo.tex");
         },
         true, NotRegular},
        {"a device", [](const TTempFolder&, const TTempFolder&) { return std::string("/dev/null"); }, false,
         NotRegular},
        {"a device through a link",
         [](const TTempFolder& o, const TTempFolder&) {
             std::filesystem::create_symlink("/dev/null", o.Path("null.tex"));
             return std::string("null.tex");
         },
         true, NotRegular},
#endif
    };
    WriteOldOutputs();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        const std::string name = c.Prepare(Output, Fonts);
        Surroundings.TextureName = c.IsTexture ? name : DefaultTexture;
        Surroundings.FontName = c.IsTexture ? DefaultFont : name;
        ExpectRefused(c.Message(name, Fonts));
        EXPECT_EQ(ReadFile(Fonts.Path("normal.fnt")), NormalFont);
        EXPECT_EQ(ReadFile(Fonts.Path("kanji_tex.tex")), KanjiTexture);
    }
#ifndef _WIN32
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
#endif
}

#ifndef _WIN32
// Another user's read-only file in a folder shared with everyone: the user may not replace it
// (root may, as with cp). The refusal runs in a child that has given up root.
TEST_F(GenerateFailure, RefusesATargetTheUserMayNotWrite)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make another user's file";
    WriteOldOutputs();
    std::filesystem::permissions(Output.Folder(), std::filesystem::perms::all);
    std::filesystem::permissions(Output.Path(DefaultFont), std::filesystem::perms::owner_read |
                                                               std::filesystem::perms::group_read |
                                                               std::filesystem::perms::others_read);
    std::filesystem::permissions(Output.Path(DefaultTexture), std::filesystem::perms::all);
    constexpr uid_t Nobody = 65534;
    EXPECT_EXIT(
        {
            if (setresgid(Nobody, Nobody, Nobody) != 0 || setresuid(Nobody, Nobody, Nobody) != 0)
                std::_Exit(2);
            try {
                Converter.Generate();
            } catch (const TConvertError& error) {
                std::_Exit(std::string(error.what()) ==
                                   "The output " + DefaultFont + " is read-only: it is not replaced"
                               ? 0
                               : 3);
            }
            std::_Exit(4);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadFile(Output.Path(DefaultFont)), OldBytes);
    EXPECT_EQ(ReadFile(Output.Path(DefaultTexture)), OldBytes);
    EXPECT_EQ(Output.Entries(), (std::vector<std::string>{DefaultFont, DefaultTexture}));
}

// An append-only old output may be written but never replaced, even by root: whichever of the
// two it is, the folder keeps the old pair, byte for byte, and nothing else.
TEST_F(GenerateFailure, PutsTheOldPairBackWhenEitherReplacementFails)
{
    WriteOldOutputs();
    for (const std::string& stuck : {DefaultTexture, DefaultFont}) {
        SCOPED_TRACE(stuck);
        const std::string path = Output.Path(stuck);
        if (std::system(("chattr +a '" + path + "' 2>/dev/null").c_str()) != 0)
            GTEST_SKIP() << "chattr +a needs root and a file system that has it";
        ExpectFailure("ファイル " + stuck + " を作成できません");
        EXPECT_EQ(std::system(("chattr -a '" + path + "'").c_str()), 0);
    }
}
#endif

#ifdef _WIN32
// The names that the platform module hands the system's file calls while the object lives.
class TFileCalls {
public:
    TFileCalls()
    {
        Platform::ObserveFileCalls([this](const std::string& name) { Names.push_back(name); });
    }
    ~TFileCalls() { Platform::ObserveFileCalls(nullptr); }
    TFileCalls(const TFileCalls&) = delete;
    TFileCalls& operator=(const TFileCalls&) = delete;

    bool Named(const std::string& fileName) const
    {
        return std::any_of(Names.begin(), Names.end(),
                           [&](const std::string& name) { return Platform::SameName(FileNamePart(name), fileName); });
    }

    std::vector<std::string> Names;
};

struct TDeviceCase {
    const char* Label;
    std::string Field;   // the normal font's texture-name field, or "" to load it as it is
    std::string Texture; // the output names
    std::string Font;
    std::string Message;
    std::string Device; // the last part of the name that opening would have handed the system
};

// A device's name, in a font's field or as an output, is refused before any file call is handed
// it, whatever folder, extension, letter case or trailing dots and spaces it comes with.
TEST_F(GenerateFailure, RefusesDeviceNamesBeforeOpeningAnything)
{
    const auto openError = [](const std::string& name) { return "ファイル " + name + " は開けません"; };
    const auto createError = [](const std::string& name) { return "ファイル " + name + " を作成できません"; };
    MakeFolder(Output.Path("sub"));
    const TDeviceCase cases[] = {
        {"field of a serial port", "COM1", DefaultTexture, DefaultFont, openError("COM1.tex"), "COM1.tex"},
        {"field of aux", "AUX", DefaultTexture, DefaultFont, openError("AUX.tex"), "AUX.tex"},
        {"field of a device in a folder", "sub\\com1", DefaultTexture, DefaultFont, openError("sub\\com1.tex"),
         "com1.tex"},
        {"field of nul", "NUL", DefaultTexture, DefaultFont, openError("NUL.tex"), "NUL.tex"},
        {"field of a device with trailing dots and spaces", "con . .", DefaultTexture, DefaultFont,
         openError("con . ..tex"), "con . ..tex"},
        {"output texture aux", "", "aux.tex", DefaultFont, createError("aux.tex"), "aux.tex"},
        {"output font of a device in a folder", "", DefaultTexture, "sub\\COM1.fnt", createError("sub\\COM1.fnt"),
         "COM1.fnt"},
        {"output texture of a printer with a superscript digit", "", "lpt¹.tex", DefaultFont,
         createError("lpt¹.tex"), "lpt¹.tex"},
        {"output texture of a device with trailing dots", "", "Com9.tex . .", DefaultFont,
         createError("Com9.tex . ."), "Com9.tex . ."},
        {"output font nul", "", DefaultTexture, "nul", createError("nul"), "nul"},
        {"output font the console", "", DefaultTexture, "CONOUT$", createError("CONOUT$"), "CONOUT$"},
    };
    WriteOldOutputs();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        Surroundings.TextureName = c.Texture;
        Surroundings.FontName = c.Font;
        const TFileCalls calls;
        if (c.Field.empty()) {
            ExpectRefused(c.Message);
        } else {
            WriteFile(Fonts.Path("device.fnt"), MakeFont(c.Field, 1, 15000));
            try {
                Converter.OpenNormal(Fonts.Path("device.fnt"));
                ADD_FAILURE() << "the font loaded";
            } catch (const TConvertError& error) {
                EXPECT_EQ(std::string(error.what()), c.Message);
            }
        }
        EXPECT_FALSE(calls.Named(c.Device));
        Platform::KindOf(Output.Path(DefaultFont));
        EXPECT_TRUE(calls.Named(DefaultFont)) << "the calls are seen";
    }
}

// Full names of 260 characters and more reach the system in the "\\?\" form, which needs no
// setting of the system's (Wine takes long names either way).
TEST_F(Generate, WritesAPairWhoseNamesAreLongerThanTheSystemsOldLimit)
{
    const std::string folder = LongFolderName(Output);
    MakeFolder(Output.Path(folder));
    Surroundings.FontName = folder + "x.fnt";
    Surroundings.TextureName = folder + "x.tex";
    const TFileCalls calls;
    Converter.Generate();
    ASSERT_GE(Output.Path(Surroundings.FontName).size(), std::size_t{300});
    EXPECT_EQ(ReadFile(Output.Path(folder + "x.tex")), ExpectedTexture());
    EXPECT_EQ(ReadFile(Output.Path(folder + "x.fnt")), ExpectedFont("x"));
    std::size_t longNames = 0;
    for (const std::string& name : calls.Names) {
        if (FileSystemPath(name).wstring().size() < MAX_PATH)
            continue;
        ++longNames;
        EXPECT_TRUE(name.starts_with("\\\\?\\")) << name;
    }
    EXPECT_GT(longNames, 0u);
}
#endif

#ifdef _WIN32
bool OpensForWriting(const std::string& path)
{
    const HANDLE file = CreateFileW(FileSystemPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

// A file that the system does not open for writing, though it is not read-only (here one made
// immutable, which Wine denies even to root; on Windows an access list does the same).
TEST_F(GenerateFailure, RefusesATargetThatDoesNotOpenForWriting)
{
    WriteOldOutputs();
    const std::string font = Output.Path(DefaultFont);
    if (!StartLinuxProgram(Output.Folder(), {"chattr", "+i", DefaultFont}) ||
        !WaitFor([&] { return !OpensForWriting(font); }))
        GTEST_SKIP() << "needs Wine as root on a file system with immutable files";
    EXPECT_EQ(GetFileAttributesW(FileSystemPath(font).c_str()) & FILE_ATTRIBUTE_READONLY, DWORD{0});
    ExpectRefused("The output " + DefaultFont + " is read-only: it is not replaced");
    ASSERT_TRUE(StartLinuxProgram(Output.Folder(), {"chattr", "-i", DefaultFont}));
    EXPECT_TRUE(WaitFor([&] { return OpensForWriting(font); }));
}
#endif

TEST_F(GenerateFailure, RefusesASignallingNaNAmongTheCoordinates)
{
    WriteOldOutputs();
    TBytes font = NormalFont;
    SetCoordinateBits(font, 253, 7, 0x7FA00000);
    Reload(LoadedNormal, font, NormalTexture);
    ExpectRefused("不正な浮動小数点数演算命令");

    SetCoordinateBits(font, 253, 7, 0x7FC00000);
    SetCoordinateBits(font, 254, 0, 0x7FA00000);
    Reload(LoadedNormal, font, NormalTexture);
    Converter.Generate();
    EXPECT_EQ(ReadFile(Output.Path(DefaultFont)), ExpectedMergedFont(font, KanjiFont, "JaUser_Runic_Glyph_Regular_0_Lod_A"));
}

#ifndef _WIN32
// Returns once a change to path would give it times other than those it has now: file times
// are taken from the system's coarse clock.
void WaitUntilFileTimesCanChange(const std::string& path)
{
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    const auto after = [](const timespec& a, const timespec& b) {
        return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
    };
    for (timespec now{}; clock_gettime(CLOCK_REALTIME_COARSE, &now) == 0 &&
                         !(after(now, status.st_mtim) && after(now, status.st_ctim));)
        ;
}

void Overwrite(const std::string& path, std::size_t offset, std::uint8_t byte)
{
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(offset));
    file.put(static_cast<char>(byte));
    ASSERT_TRUE(file.flush());
}

struct TChangeCase {
    const char* Label;
    std::function<void(const std::string& path)> Change;
};

// Copied from its file, the kanji texture must still be what was loaded: any write since, even
// one that keeps its size and puts its modification time back, and a new file put in its place,
// give the read error and no file. (Windows lets no other program write or move a loaded file.)
TEST_F(GenerateFailure, RefusesAKanjiTextureFileChangedSinceItWasLoaded)
{
    const std::size_t unpasted = 5000;
    const TChangeCase cases[] = {
        {"grown", [](const std::string& path) { std::ofstream(path, std::ios::binary | std::ios::app).put('x'); }},
        {"cut short",
         [](const std::string& path) {
             std::filesystem::resize_file(path, std::filesystem::file_size(path) - 1);
         }},
        {"a byte rewritten", [&](const std::string& path) { Overwrite(path, unpasted, 0); }},
        {"a byte rewritten, its time put back",
         [&](const std::string& path) {
             const auto modified = std::filesystem::last_write_time(path);
             Overwrite(path, unpasted, 0);
             std::filesystem::last_write_time(path, modified);
         }},
        {"replaced under its name",
         [](const std::string& path) {
             std::filesystem::copy_file(path, path + ".new");
             std::filesystem::rename(path + ".new", path);
         }},
    };
    WriteOldOutputs();
    const std::string texture = Fonts.Path("kanji_tex.tex");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        TFontConverter& copier = LoadedCopier();
        WaitUntilFileTimesCanChange(texture);
        c.Change(texture);
        ExpectFailure("ストリームからの読み込みエラー", copier);
        WriteFile(texture, KanjiTexture);
    }
}
#endif

TEST_F(GenerateFailure, KeepsOldOutputsWhenTheFontCannotBeCreated)
{
    WriteOldOutputs();
    Surroundings.FontName = "missing/out.fnt";
    ExpectFailure("ファイル missing/out.fnt を作成できません");
    Surroundings.FontName = DefaultFont;
    Surroundings.TextureName = "missing/out.tex";
    ExpectFailure("ファイル missing/out.tex を作成できません");
}

#ifndef _WIN32
// A file-size limit makes the texture's write fail halfway, as a full disk would.
TEST_F(GenerateFailure, KeepsOldOutputsWhenAWriteFails)
{
    WriteOldOutputs();
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = previous;
    limited.rlim_cur = 1 << 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

    ExpectFailure("ストリームへの書き込みエラー");
    ExpectFailure("ストリームへの書き込みエラー", LoadedCopier());

    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    Converter.Generate();
    EXPECT_EQ(ReadFile(Output.Path(DefaultTexture)), ExpectedTexture());
}
#endif

} // namespace
