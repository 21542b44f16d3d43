/*
 * Builds the temporary folders, font images, textures and expected results that the tests share.
 * Fonts and textures are computed from a seed, so a test can make the same bytes again and compare
 * exactly. The expected merge results are worked out here byte by byte from the two inputs,
 * independently of the converter. Names are UTF-8 strings throughout and become file system paths
 * only through FileSystemPath.
 */
#include "fixtures.h"

#include "files_and_code_page.h"
#include "process_runner.h"
#include "record_text.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

std::filesystem::path FileSystemPath(const std::string& name)
{
#ifdef _WIN32
    // From a u8string the path is read as UTF-8; a plain string would be taken in the ANSI code
    // page on Windows.
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
#else
    return std::filesystem::path(name);
#endif
}

std::string Utf8Name(const std::filesystem::path& path)
{
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

void MakeFolder(const std::string& name)
{
    std::filesystem::create_directories(FileSystemPath(name));
}

namespace {

constexpr int TemporaryFolderAttempts = 100;

} // namespace

// Creating the folder is the check that its name was free.
TTempFolder::TTempFolder()
{
    // Seeded once and shared by all folders of the process, so successive folders draw successive
    // numbers.
    static std::mt19937_64 generator{std::random_device{}()};
    const std::filesystem::path temporary = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < TemporaryFolderAttempts && FFolder.empty(); ++attempt) {
        const std::filesystem::path folder = temporary / ("quellgard-test-" + std::to_string(generator()));
        // Returns false when the folder already exists, and the loop then draws another number.
        // Other errors throw.
        if (std::filesystem::create_directory(folder))
            FFolder = Utf8Name(folder) + static_cast<char>(std::filesystem::path::preferred_separator);
    }
    if (FFolder.empty())
        throw std::runtime_error("cannot create a temporary folder");
}

// A program that the test ran may still hold the folder a moment after it exited (its current
// folder, under Wine), and a read-only file would stop the removal on Windows.
TTempFolder::~TTempFolder()
{
    constexpr int RemovalAttempts = 50;
    constexpr auto PauseBetweenAttempts = std::chrono::milliseconds(20);
#ifdef _WIN32
    // The long form, so that names of 260 characters and more inside go too.
    const std::filesystem::path folder = FileSystemPath("\\\\?\\" + FFolder);
#else
    const std::filesystem::path folder = FileSystemPath(FFolder);
#endif
    // A destructor must not throw, so the file system calls here report through error. What the
    // permission pass leaves in it does not matter, as remove_all sets it anew.
    std::error_code error;
    for (auto entry = std::filesystem::recursive_directory_iterator(folder, error);
         !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error))
        std::filesystem::permissions(entry->path(), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add, error);
    // 50 attempts with pauses of 20 ms wait for about a second at most.
    for (int attempt = 0; attempt < RemovalAttempts; ++attempt) {
        std::filesystem::remove_all(folder, error);
        if (!error)
            return;
        std::this_thread::sleep_for(PauseBetweenAttempts);
    }
#ifdef _WIN32
    // Under Wine, the Linux links that a test made (which Wine deletes the targets of) go with the
    // system's own rm.
    const std::string name = FFolder.substr(0, FFolder.size() - 1);
    const std::size_t delimiter = name.find_last_of("\\/");
    if (StartLinuxProgram(name.substr(0, delimiter + 1), {"rm", "-rf", "--", name.substr(delimiter + 1)}))
        WaitFor([&] { return !std::filesystem::exists(folder, error); });
#endif
}

std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(FileSystemPath(folder)))
        names.push_back(Utf8Name(entry.path().filename()));
    // The order of a directory_iterator is unspecified; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> TTempFolder::Entries() const
{
    return FolderEntries(FFolder);
}

void WriteFile(const std::string& path, const TBytes& bytes)
{
    // Binary mode keeps Windows from turning each line feed byte into two bytes.
    std::ofstream file(FileSystemPath(path), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file)
        throw std::runtime_error("cannot write " + path);
}

TBytes ReadFile(const std::string& path)
{
    std::ifstream file(FileSystemPath(path), std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    // Stream buffer iterators take every byte, white space included; an empty file gives an empty
    // result.
    return TBytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The first term alone would repeat every 256 bytes; the second shifts the pattern by 17 every
// 2048 bytes, so misplaced blocks show. With seed 2, byte 0 is 2 * 29 + 7 = 65, byte 1 is 196 and
// byte 2048 is 82.
TBytes PatternBytes(std::size_t size, std::uint8_t seed)
{
    TBytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 131 + (i >> 11) * 17 + seed * 29u + 7) & 0xFF);
    return bytes;
}

float CoordinateValue(std::uint8_t seed, std::size_t glyph, std::size_t index)
{
    // Signs alternate and values go in quarter steps, which a float holds exactly, even after the
    // division by 8 in a merge. Seed 1, glyph 2, index 3 gives 19 * 0.25 + 1 = 5.75, negative
    // because 2 + 3 is odd.
    const float sign = (glyph + index) % 2 == 0 ? 1.0f : -1.0f;
    return sign * (static_cast<float>(glyph * 8 + index) * 0.25f + static_cast<float>(seed));
}

std::uint32_t FloatBits(float value)
{
    return std::bit_cast<std::uint32_t>(value);
}

namespace {

std::size_t CoordinateOffset(std::size_t glyph, std::size_t index)
{
    // Glyphs are 56 bytes apart, and each has eight consecutive four-byte floats, the first
    // glyph's at byte 300. Glyph 1, index 2 is at 300 + 56 + 8 = 364.
    return 300 + 56 * glyph + 4 * index;
}

} // namespace

void SetCoordinateBits(TBytes& font, std::size_t glyph, std::size_t index, std::uint32_t bits)
{
    const std::size_t offset = CoordinateOffset(glyph, index);
    // Lowest byte first, whatever the machine's own order: 1.0f, 0x3F800000, is stored as 00 00 80
    // 3F. A font too short for the coordinate makes at() throw.
    for (std::size_t i = 0; i < 4; ++i)
        font.at(offset + i) = static_cast<std::uint8_t>(bits >> (8 * i));
}

std::uint32_t CoordinateBits(const TBytes& font, std::size_t glyph, std::size_t index)
{
    const std::size_t offset = CoordinateOffset(glyph, index);
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 4; ++i)
        bits |= std::uint32_t{font.at(offset + i)} << (8 * i);
    return bits;
}

// Fills the image with the seed's pattern, then lays the zero-padded name field over bytes 12 to
// 267. A longer name is cut to fit, without any error.
TBytes MakeFont(std::string_view textureField, std::uint8_t seed, std::size_t size)
{
    TBytes font = PatternBytes(size, seed);
    const std::size_t fieldEnd = std::min<std::size_t>(size, 268);
    // An image of 12 bytes or fewer has no field, and without this test fieldEnd - 12 could wrap
    // to a huge length.
    if (fieldEnd > 12) {
        std::fill(font.begin() + 12, font.begin() + fieldEnd, std::uint8_t{0});
        std::copy_n(textureField.begin(), std::min(textureField.size(), fieldEnd - 12), font.begin() + 12);
    }
    // Images shorter than the whole glyph table, such as those of 268 or 400 bytes, keep plain
    // pattern bytes and get no coordinates.
    if (size >= 14632)
        for (std::size_t glyph = 0; glyph < 256; ++glyph)
            for (std::size_t index = 0; index < 8; ++index)
                SetCoordinateBits(font, glyph, index, FloatBits(CoordinateValue(seed, glyph, index)));
    return font;
}

TBytes WithCoordinatesWithinTexture(TBytes font)
{
    // The remainder runs from 0 to 256, so values cover 0.0 to 1.0 with both ends included: glyph
    // 32, index 0 gives 256 / 256 = 1.0, and index 1 starts again at 0. The last two glyphs keep
    // their values.
    for (std::size_t glyph = 0; glyph < 254; ++glyph)
        for (std::size_t index = 0; index < 8; ++index)
            SetCoordinateBits(font, glyph, index, FloatBits(static_cast<float>((glyph * 8 + index) % 257) / 256.0f));
    return font;
}

// Starts from the normal font and changes three parts: the coordinates of the first 254 glyphs,
// the last two glyphs and the name. Both fonts need at least 14632 bytes, and textureName at most
// 256, as the copies check no bounds.
TBytes ExpectedMergedFont(const TBytes& normal, const TBytes& kanji, std::string_view textureName)
{
    TBytes merged = normal;
    for (std::size_t glyph = 0; glyph < 254; ++glyph)
        for (std::size_t index = 0; index < 8; ++index)
            SetCoordinateBits(merged, glyph, index,
                              FloatBits(std::bit_cast<float>(CoordinateBits(normal, glyph, index)) / 8.0f));
    // 112 bytes, two glyphs of 56, taken from the kanji font unscaled. They start at 296 + 254 *
    // 56 = 14520, four bytes ahead of glyph 254's coordinates.
    std::copy(kanji.begin() + 14520, kanji.begin() + 14632, merged.begin() + 14520);
    std::fill(merged.begin() + 12, merged.begin() + 268, std::uint8_t{0});
    std::copy(textureName.begin(), textureName.end(), merged.begin() + 12);
    return merged;
}

TBytes ExpectedMergedTexture(const TBytes& normal, const TBytes& kanji)
{
    // Lays 256 rows of 1024 bytes from the normal texture over the left edge of the kanji
    // texture's 8192-byte rows, an eighth of their width, which matches the division of the
    // coordinates by 8. After 8 leading bytes, row 1 moves from 1032 to 8200. A normal texture
    // under 262152 bytes makes at() throw.
    TBytes merged = kanji;
    for (std::size_t row = 0; row < 256; ++row)
        for (std::size_t column = 0; column < 1024; ++column)
            merged.at(8 + row * 8192 + column) = normal.at(8 + row * 1024 + column);
    return merged;
}

std::string WriteFontPair(const TTempFolder& folder, const std::string& fontName, const TBytes& font,
                          const std::string& textureFileName, const TBytes& texture)
{
    WriteFile(folder.Path(textureFileName), texture);
    WriteFile(folder.Path(fontName), font);
    // Returned so that a call can be passed straight to Open. The texture is written under
    // textureFileName whatever the font's field says, and any subfolder must already exist.
    return folder.Path(fontName);
}

std::vector<std::string> LoadLogLines(const std::string& fontName, std::size_t fontSize,
                                      const std::string& textureName, std::size_t textureSize)
{
    // Failure tests compare only the first 1 or 4 of these lines, so adding or moving a line
    // changes their counts too.
    return {
        "Loading...",
        "FileName: " + fontName,
        "FileSize: " + std::to_string(fontSize) + " Bytes",
        "",
        "FileTex: " + textureName,
        "FileSize: " + std::to_string(textureSize) + " Bytes",
        "--------------------",
        "",
    };
}

std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    // A closing line feed adds no empty line: "a\n\nb\n" gives "a", "" and "b".
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

std::string WholeRecordOfSize(std::size_t size)
{
    TRecordText record{{""}, {{0, "", "out.fnt", ".quellgard-31.tmp", ".quellgard-32.bak", true, false}}};
    std::string text = FormatRecord(record);
    while (text.size() != size) {
        std::string& shown = record.Entries.front().ShownName;
        // Grows the name by the bytes still lacking: a 7-character name in a 100-byte text grows
        // to 27 for a size of 120. The text is formatted and measured again each time, so the loop
        // ends only on an exact match. A size below that of the record with an empty name cannot
        // be reached.
        shown.resize(shown.size() + size - text.size(), 'x');
        text = FormatRecord(record);
    }
    return text;
}
