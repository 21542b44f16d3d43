/*
 * Tests the merge of a normal and a kanji font pair through real files in temporary folders. SetUp
 * builds synthetic fonts and textures, opens both pairs in one converter and points the output at
 * an empty folder, so a test changes the output names or loaded bytes and calls Generate. Success
 * is checked by comparing the written files with images computed from the same input bytes. The
 * failure fixture adds old outputs and copies of the loaded images, and checks the exact error
 * message, the folder's entries and the state in memory. Those checks hold only while no earlier
 * Generate in the test has succeeded.
 */
#include "font_converter.h"

#include "convert_error.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

namespace {



// Two loaded pairs with the smallest textures that Generate takes, and an output folder.
class Generate : public ::testing::Test {
protected:
    // The output folder is separate from the one holding the inputs, so Output.Entries() lists
    // nothing but what a test or Generate puts there.
    void SetUp() override
    {
        Surroundings.Folder = Output.Folder();
        Converter.OpenNormal(WriteFontPair(Fonts, "normal.fnt", NormalFont, "normal_tex.tex", NormalTexture));
        Converter.OpenKanji(WriteFontPair(Fonts, "kanji.fnt", KanjiFont, "kanji_tex.tex", KanjiTexture));
    }

    // The field argument is the texture name the merged font should carry, without extension; the
    // default matches a test that leaves TextureName alone.
    TBytes ExpectedFont(const std::string& field = "JaUser_Runic_Glyph_Regular_0_Lod_A") const
    {
        return ExpectedMergedFont(NormalFont, KanjiFont, field);
    }
    TBytes ExpectedTexture() const { return ExpectedMergedTexture(NormalTexture, KanjiTexture); }

    TTempFolder Fonts;
    TTempFolder Output;
    // Declared before Converter, whose initializer takes it; members are built in declaration
    // order and destroyed in reverse.
    TRecordingSurroundings Surroundings;
    TFontConverter Converter{Surroundings};
    TBytes NormalFont = MakeFont("normal_tex", 1, 15000);
    // This font has exactly the 14632 bytes Generate needs, while the normal one has 368 to spare.
    TBytes KanjiFont = MakeFont("kanji_tex", 2, 14632);
    TBytes NormalTexture = PatternBytes(262152, 3);
    // The first number is the minimum Generate takes; the extra 100 bytes let the comparison
    // notice if a longer kanji texture is handled wrongly at its end.
    TBytes KanjiTexture = PatternBytes(2089992 + 100, 4);
};

TEST_F(Generate, WritesTheMergedPairIntoTheOutputFolderAndSaysSo)
{
    Converter.Generate();

    EXPECT_EQ(Output.Entries(), (std::vector<std::string>{DefaultFont, DefaultTexture}));
    EXPECT_EQ(ReadFile(Output.Path(DefaultFont)), ExpectedFont());
    EXPECT_EQ(ReadFile(Output.Path(DefaultTexture)), ExpectedTexture());
    EXPECT_EQ(Surroundings.Information, std::vector<std::string>{"\rGenerate successful."});
    // The 16 lines come from opening the two pairs in SetUp, so a change to the logging of the
    // open calls also changes this number.
    EXPECT_EQ(Surroundings.Log.size(), 16u) << "Generate writes no log line";
}

TEST_F(Generate, IsRepeatableAndLeavesTheNormalFontAsLoaded)
{
    Converter.Generate();
    const TBytes firstFont = ReadFile(Output.Path(DefaultFont));
    Converter.Generate();

    EXPECT_EQ(ReadFile(Output.Path(DefaultFont)), firstFont);
    EXPECT_EQ(ReadFile(Output.Path(DefaultTexture)), ExpectedTexture());
    // The kanji texture is left out of these checks because the paste changes it in memory; the
    // other three images must keep their loaded bytes.
    EXPECT_EQ(Contents(Converter.StreamFntNormal()), NormalFont);
    EXPECT_EQ(Contents(Converter.StreamFntKanji()), KanjiFont);
    EXPECT_EQ(Contents(Converter.StreamTexNormal()), NormalTexture);
    EXPECT_EQ(Output.Entries().size(), 2u);
}

TEST_F(Generate, OverwritesExistingOutputs)
{
    // One old file is large and the other tiny; a tail of old bytes surviving in either would
    // break the full comparison below.
    WriteFile(Output.Path(DefaultFont), TBytes(100000, 1));
    WriteFile(Output.Path(DefaultTexture), TBytes(10, 1));
    Converter.Generate();
    EXPECT_EQ(ReadFile(Output.Path(DefaultFont)), ExpectedFont());
    EXPECT_EQ(ReadFile(Output.Path(DefaultTexture)), ExpectedTexture());
}

TEST_F(Generate, TheOutputPairOpensAgain)
{
    Converter.Generate();
    // Only the font's path is passed, so the texture has to be found through the name Generate
    // wrote into the font.
    Converter.OpenKanji(Output.Path(DefaultFont));
    EXPECT_EQ(Converter.FileTexKanji(), DefaultTexture);
    EXPECT_EQ(Contents(Converter.StreamTexKanji()), ExpectedTexture());
}

TEST_F(Generate, AnAbsoluteTextureNameStandsInTheFontAndOpensAgain)
{
    TTempFolder elsewhere;
    Surroundings.TextureName = elsewhere.Path("merged.tex");
    Surroundings.FontName = "merged.fnt";
    Converter.Generate();
    EXPECT_EQ(ReadFile(Output.Path("merged.fnt")), ExpectedFont(elsewhere.Path("merged")));

    Converter.OpenNormal(Output.Path("merged.fnt"));
    // The texture lies outside the font's folder, so the absolute name must come back unchanged
    // instead of being joined to that folder.
    EXPECT_EQ(Converter.FileTexNormal(), elsewhere.Path("merged.tex"));
    EXPECT_EQ(Contents(Converter.StreamTexNormal()), ExpectedTexture());
}

TEST_F(Generate, WritesTheTextureNameWithoutItsExtension)
{
    MakeFolder(Output.Path("my.folder"));
    // Only the last extension goes: a.b.tex gives a.b. A dot in a folder name is no extension, so
    // my.folder/tex stays whole, and a name without one is kept as it is.
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"my.folder/tex", "my.folder/tex"},
        {"a.b.tex", "a.b"},
    };
    for (const auto& [textureName, field] : cases) {
        SCOPED_TRACE(textureName);
        Surroundings.TextureName = textureName;
        Converter.Generate();
        EXPECT_EQ(ReadFile(Output.Path(DefaultFont)), ExpectedFont(field));
        EXPECT_EQ(ReadFile(Output.Path(textureName)), ExpectedTexture());
    }
}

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
        // Adds the kanji texture to the common checks, since it is the image that the paste would
        // have altered.
        ExpectFailure(message);
        EXPECT_EQ(Contents(Converter.StreamTexKanji()), LoadedKanjiTexture);
    }

    // A write fails after the paste, which Generate repeats anyway; the fonts stay as loaded.
    void ExpectFailure(const std::string& message)
    {
        // Taken before the call, so folders and old files that a test has prepared count as
        // expected entries.
        const auto entriesBefore = Output.Entries();
        try {
            Converter.Generate();
            ADD_FAILURE() << "Generate succeeded";
        } catch (const TConvertError& error) {
            EXPECT_EQ(std::string(error.what()), message);
        }
        EXPECT_EQ(Output.Entries(), entriesBefore) << "no file written, no temporary file left";
        // An output that is absent is skipped here; had it been lost during the call, the
        // comparison of entries would already have failed.
        for (const auto& name : {DefaultFont, DefaultTexture}) {
            if (std::filesystem::is_regular_file(FileSystemPath(Output.Path(name)))) {
                EXPECT_EQ(ReadFile(Output.Path(name)), OldBytes) << name;
            }
        }
        EXPECT_TRUE(Surroundings.Information.empty());
        EXPECT_EQ(Contents(Converter.StreamFntNormal()), LoadedNormalFont);
        EXPECT_EQ(Contents(Converter.StreamFntKanji()), LoadedKanjiFont);
        EXPECT_EQ(Contents(Converter.StreamTexNormal()), LoadedNormalTexture);
    }

    // Replaces one loaded pair and records its bytes as the new expected state, without which
    // ExpectFailure would compare against the old images. The font gets a new file name, such as
    // normal2.fnt, which then appears in messages, while the texture file is overwritten. Any pair
    // other than "normal" is treated as kanji.
    void Reload(const std::string& pair, const TBytes& font, const TBytes& texture)
    {
        const std::string path = WriteFontPair(Fonts, pair + "2.fnt", font, pair + "_tex.tex", texture);
        pair == "normal" ? Converter.OpenNormal(path) : Converter.OpenKanji(path);
        (pair == "normal" ? LoadedNormalFont : LoadedKanjiFont) = font;
        (pair == "normal" ? LoadedNormalTexture : LoadedKanjiTexture) = texture;
    }

    TBytes OldBytes = TBytes(64, 0xEE);
    // The base class's members are built first, so these copies start with the same bytes that
    // SetUp loads later.
    TBytes LoadedNormalFont = NormalFont;
    TBytes LoadedKanjiFont = KanjiFont;
    TBytes LoadedNormalTexture = NormalTexture;
    TBytes LoadedKanjiTexture = KanjiTexture;
};

TEST_F(GenerateFailure, RefusesPairsThatAreNotLoaded)
{
    for (const bool loadNormal : {false, true}) {
        // A fresh converter is needed because the fixture's own already holds both pairs. With
        // nothing loaded the normal font is reported first; with the normal pair loaded, the kanji
        // font is.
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
    // One byte below the minimum of 14632. Each short file is replaced by a good one before the
    // next case, so that only one input is at fault and the message can name only that one.
    Reload("normal", MakeFont("normal_tex", 1, 14631), NormalTexture);
    ExpectRefused("The normal font normal2.fnt is too short for Generate: 14631 bytes, it needs at least 14632");
    Reload("normal", NormalFont, PatternBytes(262151, 3));
    ExpectRefused("The normal texture normal_tex.tex is too short for Generate: 262151 bytes, it needs at least 262152");
    Reload("normal", NormalFont, NormalTexture);
    Reload("kanji", MakeFont("kanji_tex", 2, 268), KanjiTexture);
    ExpectRefused("The kanji font kanji2.fnt is too short for Generate: 268 bytes, it needs at least 14632");
    Reload("kanji", KanjiFont, PatternBytes(2089991, 4));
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
    // 257 bytes for the font's field, of which the file name takes 204.
    const std::string longName = std::string(56, 'd') + "/" + std::string(200, 'n');
    // Each case leaves the other name usable, except where the two clash. "./same.bin" and
    // "sub/../same.bin" must be matched although their text differs and no folder sub exists. The
    // over-long name has a folder that does not exist either, yet the length is what must be
    // reported.
    const TNameCase cases[] = {
        {"empty texture name", "", DefaultFont, "ファイル  を作成できません"},
        {"empty font name", DefaultTexture, "", "ファイル  を作成できません"},
        {"texture name is a folder", "folder.tex", DefaultFont, "ファイル folder.tex を作成できません"},
        {"font name ends in a delimiter", DefaultTexture, "fonts/", "ファイル fonts/ を作成できません"},
        // Found by fuzzing: the texture was already moved over its target when this name failed.
        {"font name too long for the system", DefaultTexture, std::string(256, 'x'),
         "ファイル " + std::string(256, 'x') + " を作成できません"},
        {"same name", "same.bin", "same.bin", "The output font same.bin and the output texture same.bin name the same file"},
        {"same file", "./same.bin", "sub/../same.bin",
         "The output font sub/../same.bin and the output texture ./same.bin name the same file"},
        {"texture name too long", longName + ".tex", DefaultFont,
         "The output texture name " + longName + ".tex is too long for the font: 257 bytes without its extension, "
         "at most 255"},
    };
    WriteOldOutputs();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        Surroundings.TextureName = c.TextureName;
        Surroundings.FontName = c.FontName;
        ExpectRefused(c.Message);
    }
}

TEST_F(GenerateFailure, RefusesASignallingNaNAmongTheCoordinates)
{
    WriteOldOutputs();
    TBytes font = NormalFont;
    // In 0x7FA00000 the exponent bits are all ones, the top fraction bit is clear and the rest is
    // not zero, which makes a signalling NaN. In 0x7FC00000 that top bit is set, which makes it
    // quiet.
    SetCoordinateBits(font, 253, 7, 0x7FA00000);
    Reload("normal", font, NormalTexture);
    ExpectRefused("不正な浮動小数点数演算命令");

    SetCoordinateBits(font, 253, 7, 0x7FC00000);
    // The quiet NaN has replaced the signalling one at 253, 7 and must pass. A signalling NaN at
    // 254, 0 must pass too, so the refusal does not reach that position.
    SetCoordinateBits(font, 254, 0, 0x7FA00000);
    Reload("normal", font, NormalTexture);
    Converter.Generate();
    EXPECT_EQ(ReadFile(Output.Path(DefaultFont)), ExpectedMergedFont(font, KanjiFont, "JaUser_Runic_Glyph_Regular_0_Lod_A"));
}

TEST_F(GenerateFailure, KeepsOldOutputsWhenTheFontCannotBeCreated)
{
    // A missing folder shows up only when the file is created, after the paste, so these cases use
    // ExpectFailure and not ExpectRefused.
    WriteOldOutputs();
    Surroundings.FontName = "missing/out.fnt";
    ExpectFailure("ファイル missing/out.fnt を作成できません");
    // Restored so that the texture's name is the only cause of the second failure.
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
    // By default SIGXFSZ ends the process; once ignored, a write past the limit returns an error
    // that Generate can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = previous;
    // 1048576 bytes leave room for the font of about 15000 but not for a texture of about two
    // million. Only the soft limit is lowered, so it can be raised again without privileges.
    limited.rlim_cur = 1 << 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

    ExpectFailure("ストリームへの書き込みエラー");

    // The limit and the handler belong to the whole process and would affect later tests. A failed
    // expectation above does not leave the test, so this still runs.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    // The same converter must succeed after the failed write, although its kanji texture has
    // already been pasted into once.
    Converter.Generate();
    EXPECT_EQ(ReadFile(Output.Path(DefaultTexture)), ExpectedTexture());
}

#endif

} // namespace
