// Loads, checks and merges two font pairs made from the fuzzer's bytes, all in memory: the two
// layouts, the texture-name field, the splitting of names, both merges and the text the tools
// write. No file is touched, so that an input takes well under a millisecond. Each result is
// checked against a plain reading of the layouts; a broken invariant, an exception that
// escapes or a sanitizer report ends the run with a crash.

#include "file_names.h"
#include "font_layout.h"
#include "font_merge.h"
#include "fuzzed_inputs.h"
#include "terminal_text.h"
#include "texture_layout.h"
#include "texture_file_name.h"
#include "texture_merge.h"
#include "texture_name_field.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t FontLengthBound = 2 * FontLayout::MinimumSizeToGenerate;
// Bytes past a texture's minimum are only carried over: a few of them show that.
constexpr std::size_t TextureExcessBound = 4096;
constexpr std::size_t NameBound = 300;
// The control characters: below the space, DEL, and the C1 range (in UTF-8 behind 0xC2).
constexpr unsigned char Space = 0x20;
constexpr unsigned char Delete = 0x7F;
constexpr unsigned char FirstC1Byte = 0x80;
constexpr unsigned char LastC1Byte = 0x9F;
constexpr unsigned char Utf8C1Lead = 0xC2;

// The field as loading reads it: the bytes up to the first zero byte, less trailing fillers.
std::string FieldName(const TBytes& font)
{
    const auto field = font.begin() + FontLayout::TextureNameOffset;
    auto end = std::find(field, field + FontLayout::TextureNameLength, std::uint8_t{0});
    while (end != field && *(end - 1) <= FontLayout::HighestFillerByte)
        --end;
    return std::string(field, end);
}

// Now and then a field of a name and fillers, with bytes after its zero byte that are never read.
void ChooseTextureField(FuzzedDataProvider& data, TBytes& font)
{
    if (font.size() < FontLayout::TextureNameEnd || !data.ConsumeBool())
        return;
    const std::string name = FuzzedText(data, FontLayout::TextureNameLength);
    const auto field = font.begin() + FontLayout::TextureNameOffset;
    std::fill(field, field + FontLayout::TextureNameLength, std::uint8_t{0});
    std::copy(name.begin(), name.end(), field);
    std::size_t at = name.size();
    const std::size_t fillers = data.ConsumeIntegralInRange<std::size_t>(0, FontLayout::TextureNameLength - at);
    for (std::size_t i = 0; i < fillers; ++i)
        field[static_cast<std::ptrdiff_t>(at++)] =
            static_cast<std::uint8_t>(data.ConsumeIntegral<std::uint8_t>() % (FontLayout::HighestFillerByte + 1));
}

bool HoldsRawControl(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool c1 = byte == Utf8C1Lead && i + 1 < text.size() &&
                        static_cast<unsigned char>(text[i + 1]) >= FirstC1Byte &&
                        static_cast<unsigned char>(text[i + 1]) <= LastC1Byte;
        if (byte < Space || byte == Delete || c1)
            return true;
    }
    return false;
}

bool HoldsNoControlByte(std::string_view text)
{
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < Space || byte == Delete || (byte >= FirstC1Byte && byte <= LastC1Byte);
    });
}

// What the terminal gets: no control character raw, and text without control bytes untouched.
void CheckTerminalText(std::string_view text)
{
    const std::string shown = TerminalText(text, TTextEncoding::Utf8);
    Check(!HoldsRawControl(shown), "no control character reaches the terminal raw");
    Check(!HoldsNoControlByte(text) || shown == text, "text without control characters passes unchanged");
}

// A name is split into its folder and its file name, and the file name into its stem and extension.
void CheckNameParts(const std::string& path)
{
    const std::string folder = FolderPart(path);
    const std::string file = FileNamePart(path);
    Check(folder + file == path, "a name is its folder part followed by its file name");
    Check(folder.empty() || folder.back() == '/', "a folder part ends in the delimiter");
    // In UTF-8 a '/' byte is never part of another character.
    Check(file.find('/') == std::string::npos, "a file name holds no delimiter");
    const std::string stem = WithoutExtension(file);
    Check(file.starts_with(stem) && (stem == file || file[stem.size()] == '.'),
          "the extension is cut at a dot");
    CheckTerminalText(path);
}

template <typename TAction>
bool Refused(TAction action)
{
    try {
        action();
    } catch (const std::out_of_range&) {
        return true;
    }
    return false;
}

// What an image holds is checked byte for byte by the merges' checks.
void Load(TMemoryStream& image, const TBytes& bytes)
{
    image.Assign(bytes);
    Check(image.Size() == bytes.size(), "an image holds as many bytes as were loaded");
}

template <typename TImage>
TImage Loaded(const TBytes& bytes)
{
    TImage image;
    Load(image, bytes);
    return image;
}

void CheckTextureNameRead(const TMemoryStreamFnt& font, const TBytes& bytes)
{
    if (bytes.size() < FontLayout::TextureNameEnd) {
        Check(Refused([&] { ReadTextureName(font); }), "a font too short for the field is never read past its end");
        return;
    }
    const std::string name = ReadTextureName(font);
    Check(name == FieldName(bytes) + std::string(TextureExtension), "the field names its texture as it stands");
    CheckTerminalText(name);
}

bool RangeEquals(std::span<const std::uint8_t> bytes, std::size_t offset, const TBytes& expected,
                 std::size_t expectedOffset, std::size_t length)
{
    return std::memcmp(bytes.data() + offset, expected.data() + expectedOffset, length) == 0;
}

// The kanji texture with the normal texture's rows at the starts of its first rows, and its own
// bytes around each of them, in its header and after the last; the rest of each row is checked
// only next to the pasted part, as a whole compare of megabytes would take most of the run.
void CheckPastedTexture(const TMemoryStreamTex& merged, const TBytes& normal, const TBytes& kanji)
{
    using namespace TextureLayout;
    const auto bytes = merged.AllBytes();
    Check(bytes.size() == kanji.size(), "the merged texture has the kanji texture's length");
    constexpr std::size_t Margin = 64;
    bool equal = RangeEquals(bytes, 0, kanji, 0, HeaderSize);
    for (std::size_t row = 0; row < PastedRows; ++row) {
        const std::size_t at = HeaderSize + row * KanjiRowPitch;
        equal = equal && RangeEquals(bytes, at, normal, HeaderSize + row * NormalRowPitch, PastedRowLength);
        if (row > 0)
            equal = equal && RangeEquals(bytes, at - Margin, kanji, at - Margin, Margin);
        equal = equal && RangeEquals(bytes, at + PastedRowLength, kanji, at + PastedRowLength,
                                     std::min(Margin, kanji.size() - at - PastedRowLength));
    }
    equal = equal && RangeEquals(bytes, KanjiMinimumSize, kanji, KanjiMinimumSize, kanji.size() - KanjiMinimumSize);
    Check(equal, "the texture merge pastes the normal rows and keeps the kanji texture's bytes around them");
}

// v / 8 rounded once to the nearest float by the hardware; infinities and NaNs keep their bits.
std::uint32_t RescaledBits(std::uint32_t bits)
{
    const float value = std::bit_cast<float>(bits);
    if (!std::isfinite(value))
        return bits;
    return std::bit_cast<std::uint32_t>(value / static_cast<float>(TextureLayout::CoordinateDivisor));
}

std::uint32_t BitsAt(const TBytes& bytes, std::size_t offset)
{
    return std::uint32_t{bytes[offset]} | std::uint32_t{bytes[offset + 1]} << 8 |
           std::uint32_t{bytes[offset + 2]} << 16 | std::uint32_t{bytes[offset + 3]} << 24;
}

void PutBits(TBytes& bytes, std::size_t offset, std::uint32_t bits)
{
    for (std::size_t i = 0; i < FontLayout::CoordinateSize; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

bool IsSignallingNaNBits(std::uint32_t bits)
{
    const float value = std::bit_cast<float>(bits);
    return std::isnan(value) && (bits & 0x00400000u) == 0;
}

TBytes ExpectedMergedFont(const TBytes& normal, const TBytes& kanji, const std::string& field, bool& signalling)
{
    using namespace FontLayout;
    TBytes expected = normal;
    signalling = false;
    for (std::size_t glyph = 0; glyph < RescaledGlyphCount; ++glyph)
        for (std::size_t index = 0; index < CoordinatesPerGlyph; ++index) {
            const std::size_t offset = CoordinateOffset(glyph, index);
            signalling = signalling || IsSignallingNaNBits(BitsAt(normal, offset));
            PutBits(expected, offset, RescaledBits(BitsAt(normal, offset)));
        }
    std::copy_n(kanji.begin() + KanjiGlyphsOffset, KanjiGlyphsLength, expected.begin() + KanjiGlyphsOffset);
    std::fill_n(expected.begin() + TextureNameOffset, TextureNameLength, std::uint8_t{0});
    std::copy(field.begin(), field.end(), expected.begin() + TextureNameOffset);
    return expected;
}

// The textures' images live from one input to the next, so that their memory is used again.
void CheckTextureMerge(const TBytes& normalTexture, const TBytes& kanjiTexture)
{
    static TMemoryStreamTex source;
    static TMemoryStreamTex merged;
    Load(source, normalTexture);
    Load(merged, kanjiTexture);
    const bool fits = normalTexture.size() >= TextureLayout::NormalMinimumSize &&
                      kanjiTexture.size() >= TextureLayout::KanjiMinimumSize;
    const bool refused = Refused([&] { GenerateTex(source, merged); });
    Check(refused != fits, "the texture merge takes exactly the textures of their minimum sizes");
    if (refused)
        return;
    CheckPastedTexture(merged, normalTexture, kanjiTexture);
    // Pasting again writes the pasted rows again, and they come out the same.
    GenerateTex(source, merged);
    bool same = true;
    for (std::size_t row = 0; row < TextureLayout::PastedRows; ++row)
        same = same && RangeEquals(merged.AllBytes(), TextureLayout::HeaderSize + row * TextureLayout::KanjiRowPitch,
                                   normalTexture, TextureLayout::HeaderSize + row * TextureLayout::NormalRowPitch,
                                   TextureLayout::PastedRowLength);
    Check(same, "pasting again gives the same bytes");
}

void CheckFontMerge(const TBytes& normalFont, const TBytes& kanjiFont, const std::string& field)
{
    const TMemoryStreamFnt normal = Loaded<TMemoryStreamFnt>(normalFont);
    const TMemoryStreamFnt kanji = Loaded<TMemoryStreamFnt>(kanjiFont);
    TMemoryStreamFnt merged = normal;
    const bool fits = normalFont.size() >= FontLayout::MinimumSizeToGenerate &&
                      kanjiFont.size() >= FontLayout::MinimumSizeToGenerate;
    if (field.size() > FontLayout::TextureNameMaxLength) {
        bool tooLong = false;
        try {
            WriteTextureName(merged, field);
        } catch (const std::length_error&) {
            tooLong = true;
        }
        Check(tooLong, "a name longer than the field is never written into it");
        return;
    }
    const bool refused = Refused([&] { GenerateFnt(merged, kanji, field); });
    Check(refused != fits, "the font merge takes exactly the fonts that hold the whole glyph table");
    if (refused)
        return;
    bool signalling = false;
    const TBytes expected = ExpectedMergedFont(normalFont, kanjiFont, field, signalling);
    Check(HasSignallingNaNCoordinate(normal) == signalling, "a signalling NaN among the rescaled coordinates is found");
    const auto bytes = merged.AllBytes();
    Check(std::equal(bytes.begin(), bytes.end(), expected.begin(), expected.end()),
          "the merged font is the normal font rescaled, with the kanji glyphs and the new field");
    // The written pair opens again: a field that does not end in a filler names its texture.
    if (!field.empty() && static_cast<unsigned char>(field.back()) > FontLayout::HighestFillerByte &&
        field.find('\0') == std::string::npos)
        Check(ReadTextureName(merged) == field + std::string(TextureExtension), "the written field is read back");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    FuzzedDataProvider data(bytes, size);
    TBytes normalFont = MakeFile(data, FontLayout::MinimumSizeToGenerate, FontLengthBound);
    TBytes kanjiFont = MakeFile(data, FontLayout::MinimumSizeToGenerate, FontLengthBound);
    static TBytes normalTexture;
    static TBytes kanjiTexture;
    MakeFileInto(data, TextureLayout::NormalMinimumSize, TextureLayout::NormalMinimumSize + TextureExcessBound,
                 normalTexture);
    MakeFileInto(data, TextureLayout::KanjiMinimumSize, TextureLayout::KanjiMinimumSize + TextureExcessBound,
                 kanjiTexture);
    ChooseTextureField(data, normalFont);
    ChooseTextureField(data, kanjiFont);
    const std::string fontPath = FuzzedText(data, NameBound);
    const std::string outputField = FuzzedText(data, NameBound);

    CheckNameParts(fontPath);
    CheckTextureNameRead(Loaded<TMemoryStreamFnt>(normalFont), normalFont);
    CheckTextureNameRead(Loaded<TMemoryStreamFnt>(kanjiFont), kanjiFont);
    CheckTextureMerge(normalTexture, kanjiTexture);
    CheckFontMerge(normalFont, kanjiFont, outputField);
    return 0;
}
