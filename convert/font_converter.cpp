#include "font_converter.h"

#include "convert_error.h"
#include "file_names.h"
#include "font_layout.h"
#include "font_merge.h"
#include "output_file.h"
#include "platform.h"
#include "texture_layout.h"
#include "texture_merge.h"
#include "texture_name_field.h"

#include <filesystem>
#include <system_error>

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

std::string SizeLine(std::size_t size)
{
    return std::string(LogFileSize) + std::to_string(size) + std::string(LogBytes);
}

struct TPairView {
    const std::string& Pair;
    const std::string& FileFnt;
    const std::string& FileTex;
    const TMemoryStreamFnt& StreamFnt;
    const TMemoryStreamTex& StreamTex;
    std::size_t TextureMinimumSize;
};

void CheckPairCanGenerate(const TPairView& pair)
{
    // Loading refuses fonts too short for the texture-name field, so an empty font is no load.
    if (pair.StreamFnt.Size() == 0)
        throw ConvertError::PairNotLoaded(pair.Pair);
    if (pair.StreamFnt.Size() < FontLayout::MinimumSizeToGenerate)
        throw ConvertError::FontTooShortToGenerate(pair.Pair, pair.FileFnt, pair.StreamFnt.Size());
    if (pair.StreamTex.Size() < pair.TextureMinimumSize)
        throw ConvertError::TextureTooShort(pair.Pair, pair.FileTex, pair.StreamTex.Size(), pair.TextureMinimumSize);
}

// A name that cannot become a file: empty, ending in a delimiter, an existing folder, or longer
// than its folder takes. Found here, before the other output replaces its file.
void CheckOutputName(const std::string& path, const std::string& shownName)
{
    std::error_code error;
    const std::string fileName = FileNamePart(path);
    if (fileName.empty() || fileName.size() > Platform::MaxFileNameLength(FolderPart(path)) ||
        std::filesystem::is_directory(path, error))
        throw ConvertError::FileCreate(shownName);
}

bool NameSameFile(const std::string& first, const std::string& second)
{
    std::error_code error;
    if (std::filesystem::exists(first, error) && std::filesystem::exists(second, error))
        return std::filesystem::equivalent(first, second, error);
    std::error_code firstError, secondError;
    const auto firstCanonical = std::filesystem::weakly_canonical(first, firstError);
    const auto secondCanonical = std::filesystem::weakly_canonical(second, secondError);
    if (firstError || secondError)
        return std::filesystem::path(first).lexically_normal() == std::filesystem::path(second).lexically_normal();
    return firstCanonical == secondCanonical;
}

} // namespace

void TFontConverter::OpenNormal(const std::string& path)
{
    LoadFontPair(FStreamFntNormal, FStreamTexNormal, path, FFileFntNormal, FFileTexNormal);
}

void TFontConverter::OpenKanji(const std::string& path)
{
    LoadFontPair(FStreamFntKanji, FStreamTexKanji, path, FFileFntKanji, FFileTexKanji);
}

// Reads into new images and commits the pair only when both files were read whole; the log
// keeps the lines appended before a failure.
void TFontConverter::LoadFontPair(TMemoryStreamFnt& StreamFnt, TMemoryStreamTex& StreamTex, std::string Path,
                                  std::string& FileFnt, std::string& FileTex)
{
    FSurroundings.AppendLog(std::string(LogLoading));
    TMemoryStreamFnt font;
    font.LoadFromFile(Path, Path);
    if (font.Size() < FontLayout::MinimumSizeToOpen)
        throw ConvertError::FontTooShortToOpen(Path, font.Size());

    std::string fontName = FileNamePart(Path);
    FSurroundings.AppendLog(Line(LogFileName, fontName));
    FSurroundings.AppendLog(SizeLine(font.Size()));
    std::string textureName = ReadTextureName(font);
    FSurroundings.AppendLog("");

    TMemoryStreamTex texture;
    texture.LoadFromFile(ResolveAgainst(FolderPart(Path), textureName), textureName);

    StreamFnt = std::move(font);
    StreamTex = std::move(texture);
    FileFnt = std::move(fontName);
    FileTex = std::move(textureName);

    FSurroundings.AppendLog(Line(LogFileTex, FileTex));
    FSurroundings.AppendLog(SizeLine(StreamTex.Size()));
    FSurroundings.AppendLog(std::string(LogSeparator));
    FSurroundings.AppendLog("");
}

void TFontConverter::CheckPairsCanGenerate() const
{
    CheckPairCanGenerate({NormalPair, FFileFntNormal, FFileTexNormal, FStreamFntNormal, FStreamTexNormal,
                          TextureLayout::NormalMinimumSize});
    CheckPairCanGenerate({KanjiPair, FFileFntKanji, FFileTexKanji, FStreamFntKanji, FStreamTexKanji,
                          TextureLayout::KanjiMinimumSize});
}

// Everything is checked before anything is written, and both outputs are written whole before
// either replaces an existing file.
void TFontConverter::Generate()
{
    CheckPairsCanGenerate();

    const std::string textureName = FSurroundings.OutputTextureName();
    const std::string fontName = FSurroundings.OutputFontName();
    const std::string folder = FSurroundings.OutputFolder();
    const std::string texturePath = ResolveAgainst(folder, textureName);
    const std::string fontPath = ResolveAgainst(folder, fontName);
    CheckOutputName(texturePath, textureName);
    CheckOutputName(fontPath, fontName);
    if (NameSameFile(texturePath, fontPath))
        throw ConvertError::OutputsNameSameFile(fontName, textureName);

    const std::string fieldName = WithoutExtension(textureName);
    if (fieldName.size() > FontLayout::TextureNameMaxLength)
        throw ConvertError::OutputTextureNameTooLong(textureName, fieldName.size());
    if (HasSignallingNaNCoordinate(FStreamFntNormal))
        throw ConvertError::InvalidFloatOperation();

    GenerateTex(FStreamTexNormal, FStreamTexKanji);
    // The loaded normal font stays as it is, so that a second Generate gives the same files.
    TMemoryStreamFnt mergedFont = FStreamFntNormal;
    GenerateFnt(mergedFont, FStreamFntKanji, fieldName);

    TOutputFile textureFile(texturePath, textureName);
    textureFile.Write(FStreamTexKanji);
    TOutputFile fontFile(fontPath, fontName);
    fontFile.Write(mergedFont);
    TOutputFile::CommitAll({textureFile, fontFile});

    FSurroundings.ShowInformation(std::string(GenerateSuccessfulText));
}
