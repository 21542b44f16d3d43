#pragma once

// Small byte-exact fixtures made by the tests themselves, and a second, plain implementation of
// the merge written with the file layouts' literal numbers to check the core against.

#include "byte_image.h"
#include "quellgard_config.h"
#include "surroundings.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

using TBytes = std::vector<std::uint8_t>;

inline const std::string DefaultTexture{DefaultOutputTextureName};
inline const std::string DefaultFont{DefaultOutputFontName};

inline constexpr std::size_t SmallFontSize = 14700;          // glyph table plus a tail
inline constexpr std::size_t NormalTextureSize = 262152;     // 8 + 256 * 1024
inline constexpr std::size_t KanjiTextureSize = 8 + 2048 * 2048 * 4;

// The file system's path for a UTF-8 name (a std::string path would be taken in the ANSI code
// page on Windows), and back.
std::filesystem::path FileSystemPath(const std::string& name);
std::string Utf8Name(const std::filesystem::path& path);

// Creates the folder and those above it that are missing.
void MakeFolder(const std::string& name);

// Names of everything in folder, sorted.
std::vector<std::string> FolderEntries(const std::string& folder);

// A folder of its own under the system's temporary folder, removed with everything in it.
class TTempFolder {
public:
    TTempFolder();
    ~TTempFolder();
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    // The folder with a trailing delimiter.
    const std::string& Folder() const { return FFolder; }
    std::string Path(std::string_view name) const { return FFolder + std::string(name); }
    // Names of everything in the folder, sorted.
    std::vector<std::string> Entries() const;

private:
    std::string FFolder;
};

// The bytes an image holds.
inline TBytes Contents(const TMemoryStream& image)
{
    return TBytes(image.AllBytes().begin(), image.AllBytes().end());
}

void WriteFile(const std::string& path, const TBytes& bytes);
TBytes ReadFile(const std::string& path);

// Distinctive bytes for regions that must be carried through unchanged.
TBytes PatternBytes(std::size_t size, std::uint8_t seed);

// The value that MakeFont puts in coordinate index of glyph; dividing it by 8 is exact.
float CoordinateValue(std::uint8_t seed, std::size_t glyph, std::size_t index);
std::uint32_t FloatBits(float value);

// A font of size bytes: pattern bytes, textureField as the texture-name field's first bytes
// (the rest of the field zero) and CoordinateValue in every glyph's coordinates.
TBytes MakeFont(std::string_view textureField, std::uint8_t seed, std::size_t size = SmallFontSize);
void SetCoordinateBits(TBytes& font, std::size_t glyph, std::size_t index, std::uint32_t bits);
// font with coordinates of glyphs 0 ... 253 within [0, 1] (k / 256, so that dividing by 8 is
// exact), as a normal font that the checks before a merge find nothing in.
TBytes WithCoordinatesWithinTexture(TBytes font);
std::uint32_t CoordinateBits(const TBytes& font, std::size_t glyph, std::size_t index);

TBytes ExpectedMergedFont(const TBytes& normal, const TBytes& kanji, std::string_view textureName);
TBytes ExpectedMergedTexture(const TBytes& normal, const TBytes& kanji);

// Writes font and texture as a pair in folder; returns the font's path.
std::string WriteFontPair(const TTempFolder& folder, const std::string& fontName, const TBytes& font,
                          const std::string& textureFileName, const TBytes& texture);

// Surroundings that record what the conversion asks of them.
class TRecordingSurroundings : public TSurroundings {
public:
    std::vector<std::string> Log;
    std::vector<std::string> Information;
    std::string TextureName = DefaultTexture;
    std::string FontName = DefaultFont;
    std::string Folder;

    void AppendLog(const std::string& line) override { Log.push_back(line); }
    std::string OutputTextureName() override { return TextureName; }
    std::string OutputFontName() override { return FontName; }
    std::string OutputFolder() override { return Folder; }
    void ShowInformation(const std::string& text) override { Information.push_back(text); }
};

// The eight lines that one successful load appends.
std::vector<std::string> LoadLogLines(const std::string& fontName, std::size_t fontSize,
                                      const std::string& textureName, std::size_t textureSize);

// A whole record of a replacement of one output, as the replacement writes it, of exactly size
// bytes (its output's shown name makes up the length).
std::string WholeRecordOfSize(std::size_t size);

// text split at its line feeds, without them.
std::vector<std::string> LinesOf(const std::string& text);
