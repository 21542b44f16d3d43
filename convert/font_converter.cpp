#include "font_converter.h"

#include "byte_image_file.h"
#include "convert_error.h"
#include "file_names.h"
#include "font_layout.h"
#include "font_merge.h"
#include "output_file.h"
#include "output_names.h"
#include "output_target.h"
#include "platform.h"
#include "texture_file_merge.h"
#include "texture_file_name.h"
#include "texture_layout.h"

namespace {

constexpr std::string_view LogLoading = "Loading...";
constexpr std::string_view LogFileName = "FileName: ";
constexpr std::string_view LogFileTex = "FileTex: ";
constexpr std::string_view LogFileSize = "FileSize: ";
constexpr std::string_view LogBytes = " Bytes";
constexpr std::string_view LogSeparator = "--------------------";

const std::string NormalPair = "normal";
const std::string KanjiPair = "kanji";

std::string Line(std::string_view label, const std::string& value)
{
    return std::string(label) + value;
}

std::string SizeLine(std::uint64_t size)
{
    return std::string(LogFileSize) + std::to_string(size) + std::string(LogBytes);
}

// What a pair must hold for Generate to take it; pair is the word that messages name it by.
std::optional<TConvertError> WhyPairCannotGenerate(const TFontPair& loaded, const std::string& pair,
                                                   std::size_t textureMinimumSize)
{
    // Loading refuses fonts too short for the texture-name field, so an empty font is no load.
    if (loaded.StreamFnt.Size() == 0)
        return ConvertError::PairNotLoaded(pair);
    if (loaded.StreamFnt.Size() < FontLayout::MinimumSizeToGenerate)
        return ConvertError::FontTooShortToGenerate(pair, loaded.FileFnt, loaded.StreamFnt.Size());
    if (loaded.TextureSize() < textureMinimumSize) {
        const auto size = static_cast<std::size_t>(loaded.TextureSize());
        // Most likely the normal font, given in the kanji font's place.
        if (pair == KanjiPair && size == TextureLayout::NormalMinimumSize)
            return ConvertError::KanjiTextureOfNormalSize(loaded.FileTex, size, textureMinimumSize);
        return ConvertError::TextureTooShort(pair, loaded.FileTex, size, textureMinimumSize);
    }
    return std::nullopt;
}

} // namespace

void TFontConverter::OpenNormal(const std::string& path)
{
    LoadFontPair(FPairNormal, path, false);
}

void TFontConverter::OpenKanji(const std::string& path)
{
    LoadFontPair(FPairKanji, path, FKanjiTexture == TKanjiTexture::CopiedFromFile);
}

// Reads into new images and commits the pair only when both files were read whole; the log
// keeps the lines appended before a failure. With keepTextureFile, the texture is kept as its
// open file instead of being read, and the pair's texture image is emptied.
void TFontConverter::LoadFontPair(TFontPair& pair, std::string path, bool keepTextureFile)
{
    FSurroundings.AppendLog(std::string(LogLoading));
    TMemoryStreamFnt font;
    LoadFromFile(font, path, path);
    if (font.Size() < FontLayout::MinimumSizeToOpen)
        throw ConvertError::FontTooShortToOpen(path, font.Size());

    std::string fontName = FileNamePart(path);
    FSurroundings.AppendLog(Line(LogFileName, fontName));
    FSurroundings.AppendLog(SizeLine(font.Size()));
    std::string textureName = ReadTextureName(font);
    FSurroundings.AppendLog("");

    // A font from elsewhere must not make the program reach another machine or a device.
    if (Platform::IsRemoteOrDevicePath(textureName))
        throw ConvertError::FileOpen(textureName);
    TMemoryStreamTex texture;
    std::optional<TTextureFile> textureFile;
    std::string texturePath = ResolveAgainst(FolderPart(path), textureName);
    try {
        if (keepTextureFile)
            textureFile.emplace(texturePath, textureName);
        else
            LoadFromFile(texture, texturePath, textureName);
    } catch (const TFileOpenError& error) {
        throw ConvertError::TextureNotOpened(error, path, FolderPart(AsFullName(texturePath)));
    }

    pair.StreamFnt = std::move(font);
    pair.StreamTex = std::move(texture);
    pair.TextureFile = std::move(textureFile);
    pair.FileFnt = std::move(fontName);
    pair.FileTex = std::move(textureName);
    pair.FontPath = std::move(path);
    pair.TexturePath = std::move(texturePath);

    FSurroundings.AppendLog(Line(LogFileTex, pair.FileTex));
    FSurroundings.AppendLog(SizeLine(pair.TextureSize()));
    FSurroundings.AppendLog(std::string(LogSeparator));
    FSurroundings.AppendLog("");
}

std::optional<TConvertError> TFontConverter::WhyPairsCannotGenerate() const
{
    if (auto normal = WhyPairCannotGenerate(FPairNormal, NormalPair, TextureLayout::NormalMinimumSize))
        return normal;
    return WhyPairCannotGenerate(FPairKanji, KanjiPair, TextureLayout::KanjiMinimumSize);
}

// The files loaded, as they were opened.
std::vector<std::string> TFontConverter::Inputs() const
{
    return {FPairNormal.FontPath, FPairNormal.TexturePath, FPairKanji.FontPath, FPairKanji.TexturePath};
}

std::vector<TFinding> TFontConverter::Findings() const
{
    if (WhyPairsCannotGenerate())
        return {};
    return CheckMerge(FPairNormal.Facts(), FPairKanji.Facts());
}

// Everything is checked before anything is written, and every output is written whole before
// any replaces an existing file; they replace their targets all together or not at all.
void TFontConverter::Generate(const std::optional<TExtraOutput>& extra)
{
    if (auto refusal = WhyPairsCannotGenerate())
        throw *refusal;

    const std::string textureName = FSurroundings.OutputTextureName();
    const std::string fontName = FSurroundings.OutputFontName();
    const std::string folder = FSurroundings.OutputFolder();
    const std::string texturePath = ResolveAgainst(folder, textureName);
    const std::string fontPath = ResolveAgainst(folder, fontName);
    const auto inputs = Inputs();
    CheckOutputTarget(texturePath, textureName, inputs);
    CheckOutputTarget(fontPath, fontName, inputs);
    CheckDistinctOutputs(fontPath, fontName, texturePath, textureName);
    if (extra) {
        CheckOutputTarget(extra->Path, extra->Path, inputs);
        CheckDistinctOutputs(extra->Path, extra->Path, texturePath, textureName);
        CheckDistinctOutputs(extra->Path, extra->Path, fontPath, fontName);
    }
    const std::string field = TextureFieldFor(fontPath, fontName, texturePath, textureName);
    if (HasSignallingNaNCoordinate(FPairNormal.StreamFnt))
        throw ConvertError::InvalidFloatOperation();

    // The loaded normal font stays as it is, so that a second Generate gives the same files.
    TMemoryStreamFnt mergedFont = FPairNormal.StreamFnt;
    GenerateFnt(mergedFont, FPairKanji.StreamFnt, field);

    std::vector<std::string> paths{texturePath, fontPath};
    if (extra)
        paths.push_back(extra->Path);
    const auto warnings = WriteOutputs(paths, [&](TOutputFolders& folders) {
        TOutputFile textureFile(folders, texturePath, textureName);
        WriteMergedTexture(textureFile);
        TOutputFile fontFile(folders, fontPath, fontName);
        fontFile.Write(mergedFont.AllBytes());
        if (extra) {
            TOutputFile extraFile(folders, extra->Path, extra->Path);
            TMergedTextureBytes merged = FPairKanji.TextureFile
                                             ? TMergedTextureBytes(FPairNormal.StreamTex, *FPairKanji.TextureFile)
                                             : TMergedTextureBytes(FPairNormal.StreamTex, FPairKanji.StreamTex);
            extra->Write(merged, extraFile);
            TOutputFile::CommitAll({textureFile, fontFile, extraFile});
        } else {
            TOutputFile::CommitAll({textureFile, fontFile});
        }
    });

    for (const auto& warning : warnings)
        FSurroundings.ShowWarning(warning);
    FSurroundings.ShowInformation(std::string(GenerateSuccessfulText));
}

void TFontConverter::WriteMergedTexture(TOutputFile& output)
{
    if (FPairKanji.TextureFile) {
        GenerateTex(FPairNormal.StreamTex, *FPairKanji.TextureFile, output);
        return;
    }
    GenerateTex(FPairNormal.StreamTex, FPairKanji.StreamTex);
    output.Write(FPairKanji.StreamTex.AllBytes());
}
