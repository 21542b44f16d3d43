#pragma once

#include "byte_image.h"
#include "convert_error.h"
#include "font_pair.h"
#include "pair_checks.h"
#include "surroundings.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TOutputFile;
class TMergedTextureBytes;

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

    // A further file that Generate writes with the pair, made from the merged texture's bytes:
    // Write writes output whole and finishes it.
    struct TExtraOutput {
        std::string Path;
        std::function<void(TMergedTextureBytes& mergedTexture, TOutputFile& output)> Write;
    };

    // Writes the merged pair (and extra) under the output names, then shows
    // GenerateSuccessfulText. Running it again without loading anything writes the same files.
    // A kanji texture CopiedFromFile must be the very file loaded, unchanged (else the read
    // error).
    void Generate(const std::optional<TExtraOutput>& extra = std::nullopt);

    // What would make the merged font of the loaded pairs plainly wrong (pair_checks.h); none
    // when Generate would refuse the pairs anyway.
    std::vector<TFinding> Findings() const;

    const TFontPair& Normal() const { return FPairNormal; }
    // Its StreamTex is empty when the kanji texture is CopiedFromFile.
    const TFontPair& Kanji() const { return FPairKanji; }

private:
    void LoadFontPair(TFontPair& pair, std::string path, bool keepTextureFile);
    std::optional<TConvertError> WhyPairsCannotGenerate() const;
    std::vector<std::string> Inputs() const;
    void WriteMergedTexture(TOutputFile& output);

    TSurroundings& FSurroundings;
    TKanjiTexture FKanjiTexture;
    TFontPair FPairNormal;
    TFontPair FPairKanji;
};
