#pragma once

#include "byte_image.h"
#include "convert_error.h"
#include "pair_checks.h"
#include "surroundings.h"
#include "texture_file.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TOutputFile;

// Leading carriage return: the message box shows an empty first line above the words.
inline constexpr std::string_view GenerateSuccessfulText = "\rGenerate successful.";

// Where Generate takes the kanji texture's bytes from: the image loaded whole (the window keeps
// its images), or the file kept open since loading, copied by the system with only the blocks
// that the paste changes read and written (the command-line tool). Both give the same bytes.
enum class TKanjiTexture { InMemory, CopiedFromFile };

// The two font pairs, normal and kanji, and the commands on them. A failed command leaves every
// pair as it was and writes no file.
class TFontConverter {
public:
    explicit TFontConverter(TSurroundings& surroundings, TKanjiTexture kanjiTexture = TKanjiTexture::InMemory)
        : FSurroundings(surroundings), FKanjiTexture(kanjiTexture)
    {
    }

    // Loads the font at path and the texture that it names, found in the font's folder.
    void OpenNormal(const std::string& path);
    void OpenKanji(const std::string& path);

    // A further file that Generate writes with the pair, made from the merged texture.
    struct TExtraOutput {
        std::string Path;
        std::function<TMemoryStream(const TMemoryStreamTex& mergedTexture)> Make;
    };

    // Writes the merged pair (and extra) under the output names, then shows
    // GenerateSuccessfulText. Running it again without loading anything writes the same files.
    // A kanji texture CopiedFromFile must be the very file loaded, unchanged (else the read
    // error); extra needs the merged texture InMemory.
    void Generate(const std::optional<TExtraOutput>& extra = std::nullopt);

    // What would make the merged font of the loaded pairs plainly wrong (pair_checks.h); none
    // when Generate would refuse the pairs anyway.
    std::vector<TFinding> Findings() const;

    const std::string& FileFntNormal() const { return FFileFntNormal; }
    const std::string& FileTexNormal() const { return FFileTexNormal; }
    const std::string& FileFntKanji() const { return FFileFntKanji; }
    const std::string& FileTexKanji() const { return FFileTexKanji; }
    const TMemoryStreamFnt& StreamFntNormal() const { return FStreamFntNormal; }
    const TMemoryStreamTex& StreamTexNormal() const { return FStreamTexNormal; }
    const TMemoryStreamFnt& StreamFntKanji() const { return FStreamFntKanji; }
    // Empty when the kanji texture is CopiedFromFile.
    const TMemoryStreamTex& StreamTexKanji() const { return FStreamTexKanji; }

private:
    std::string LoadFontPair(TMemoryStreamFnt& streamFnt, TMemoryStreamTex& streamTex, std::string path,
                             std::string& fileFnt, std::string& fileTex, std::optional<TTextureFile>* keptTextureFile);
    std::optional<TConvertError> WhyPairsCannotGenerate() const;
    std::uint64_t KanjiTextureSize() const;
    void WriteMergedTexture(TOutputFile& output);

    TSurroundings& FSurroundings;
    TKanjiTexture FKanjiTexture;
    std::string FFileFntNormal;
    std::string FFileTexNormal;
    TMemoryStreamFnt FStreamFntNormal;
    TMemoryStreamTex FStreamTexNormal;
    std::string FFileFntKanji;
    std::string FFileTexKanji;
    TMemoryStreamFnt FStreamFntKanji;
    TMemoryStreamTex FStreamTexKanji;
    // The kanji texture when it is CopiedFromFile, in place of FStreamTexKanji.
    std::optional<TTextureFile> FTextureFileKanji;

    // The files loaded, as they were opened, so that no output replaces one of them.
    enum TInput { NormalFont, NormalTexture, KanjiFont, KanjiTexture, InputCount };
    std::array<std::string, InputCount> FInputs;
};
