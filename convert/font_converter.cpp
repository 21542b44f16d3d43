#include "font_converter.h"

#include "byte_image_file.h"
#include "convert_error.h"
#include "file_names.h"
#include "font_layout.h"
#include "font_merge.h"
#include "output_file.h"
#include "output_names.h"
#include "platform.h"
#include "texture_file_merge.h"
#include "texture_file_name.h"
#include "texture_layout.h"

#include <stdexcept>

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

struct TPairView {
    const std::string& Pair;
    const std::string& FileFnt;
    const std::string& FileTex;
    const TMemoryStreamFnt& StreamFnt;
    std::uint64_t TextureSize;
    std::size_t TextureMinimumSize;
};

std::optional<TConvertError> WhyPairCannotGenerate(const TPairView& pair)
{
    // Loading refuses fonts too short for the texture-name field, so an empty font is no load.
    if (pair.StreamFnt.Size() == 0)
        return ConvertError::PairNotLoaded(pair.Pair);
    if (pair.StreamFnt.Size() < FontLayout::MinimumSizeToGenerate)
        return ConvertError::FontTooShortToGenerate(pair.Pair, pair.FileFnt, pair.StreamFnt.Size());
    if (pair.TextureSize < pair.TextureMinimumSize)
        return ConvertError::TextureTooShort(pair.Pair, pair.FileTex, static_cast<std::size_t>(pair.TextureSize),
                                             pair.TextureMinimumSize);
    return std::nullopt;
}

} // namespace

void TFontConverter::OpenNormal(const std::string& path)
{
    FInputs[NormalTexture] =
        LoadFontPair(FStreamFntNormal, FStreamTexNormal, path, FFileFntNormal, FFileTexNormal, nullptr);
    FInputs[NormalFont] = path;
}

void TFontConverter::OpenKanji(const std::string& path)
{
    FInputs[KanjiTexture] =
        LoadFontPair(FStreamFntKanji, FStreamTexKanji, path, FFileFntKanji, FFileTexKanji,
                     FKanjiTexture == TKanjiTexture::CopiedFromFile ? &FTextureFileKanji : nullptr);
    FInputs[KanjiFont] = path;
}

// Reads into new images and commits the pair only when both files were read whole; the log
// keeps the lines appended before a failure. With keptTextureFile, the texture is kept there as its
// open file instead of being read, and streamTex is emptied. Returns the path the texture was
// read from.
std::string TFontConverter::LoadFontPair(TMemoryStreamFnt& streamFnt, TMemoryStreamTex& streamTex, std::string path,
                                         std::string& fileFnt, std::string& fileTex,
                                         std::optional<TTextureFile>* keptTextureFile)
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
    const std::string texturePath = ResolveAgainst(FolderPart(path), textureName);
    if (keptTextureFile)
        textureFile.emplace(texturePath, textureName);
    else
        LoadFromFile(texture, texturePath, textureName);
    const std::uint64_t textureSize = textureFile ? textureFile->Size() : texture.Size();

    streamFnt = std::move(font);
    streamTex = std::move(texture);
    if (keptTextureFile)
        *keptTextureFile = std::move(textureFile);
    fileFnt = std::move(fontName);
    fileTex = std::move(textureName);

    FSurroundings.AppendLog(Line(LogFileTex, fileTex));
    FSurroundings.AppendLog(SizeLine(textureSize));
    FSurroundings.AppendLog(std::string(LogSeparator));
    FSurroundings.AppendLog("");
    return texturePath;
}

std::optional<TConvertError> TFontConverter::WhyPairsCannotGenerate() const
{
    if (auto normal = WhyPairCannotGenerate({NormalPair, FFileFntNormal, FFileTexNormal, FStreamFntNormal,
                                             FStreamTexNormal.Size(), TextureLayout::NormalMinimumSize}))
        return normal;
    return WhyPairCannotGenerate({KanjiPair, FFileFntKanji, FFileTexKanji, FStreamFntKanji, KanjiTextureSize(),
                                  TextureLayout::KanjiMinimumSize});
}

std::uint64_t TFontConverter::KanjiTextureSize() const
{
    return FTextureFileKanji ? FTextureFileKanji->Size() : FStreamTexKanji.Size();
}

std::vector<TFinding> TFontConverter::Findings() const
{
    if (WhyPairsCannotGenerate())
        return {};
    return CheckMerge({FStreamFntNormal, FStreamTexNormal.Size(), FFileFntNormal, FFileTexNormal},
                      {FStreamFntKanji, KanjiTextureSize(), FFileFntKanji, FFileTexKanji});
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
    CheckOutputTarget(texturePath, textureName, FInputs);
    CheckOutputTarget(fontPath, fontName, FInputs);
    CheckDistinctOutputs(fontPath, fontName, texturePath, textureName);
    if (extra) {
        CheckOutputTarget(extra->Path, extra->Path, FInputs);
        CheckDistinctOutputs(extra->Path, extra->Path, texturePath, textureName);
        CheckDistinctOutputs(extra->Path, extra->Path, fontPath, fontName);
    }
    const std::string field = TextureFieldFor(fontPath, fontName, texturePath, textureName);
    if (HasSignallingNaNCoordinate(FStreamFntNormal))
        throw ConvertError::InvalidFloatOperation();

    if (extra && FTextureFileKanji)
        throw std::logic_error("an extra output is made from the merged texture in memory");

    // The loaded normal font stays as it is, so that a second Generate gives the same files.
    TMemoryStreamFnt mergedFont = FStreamFntNormal;
    GenerateFnt(mergedFont, FStreamFntKanji, field);

    TOutputFile textureFile(texturePath, textureName);
    WriteMergedTexture(textureFile);
    TOutputFile fontFile(fontPath, fontName);
    fontFile.Write(mergedFont);
    if (extra) {
        const TMemoryStream picture = extra->Make(FStreamTexKanji);
        TOutputFile extraFile(extra->Path, extra->Path);
        extraFile.Write(picture);
        TOutputFile::CommitAll({textureFile, fontFile, extraFile});
    } else {
        TOutputFile::CommitAll({textureFile, fontFile});
    }

    FSurroundings.ShowInformation(std::string(GenerateSuccessfulText));
}

void TFontConverter::WriteMergedTexture(TOutputFile& output)
{
    if (FTextureFileKanji) {
        GenerateTex(FStreamTexNormal, *FTextureFileKanji, output);
        return;
    }
    GenerateTex(FStreamTexNormal, FStreamTexKanji);
    output.Write(FStreamTexKanji);
}
