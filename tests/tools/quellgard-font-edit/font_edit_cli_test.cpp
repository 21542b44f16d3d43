// End-to-end runs of quellgard-font-edit on generated pairs: round trips through the
// inspector's table and the merge's pictures that change nothing, single edits that change
// exactly their bytes, and refusals that leave the pair and its folder as they were.

#include "fixtures.h"
#include "param_labels.h"
#include "platform.h"
#include "png_fixtures.h"
#include "process_runner.h"
#include "program_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>
#include <tuple>
#include <utility>

namespace {

const std::string EditTool = ProgramPath(FONT_EDIT_EXECUTABLE);
const std::string InspectTool = ProgramPath(FONT_INSPECT_EXECUTABLE);
const std::string MergeTool = ProgramPath(FONT_MERGE_EXECUTABLE);

constexpr std::size_t HeaderSize = 8;
constexpr std::size_t PixelSize = 4;
constexpr std::size_t SmallWidth = 256;
constexpr std::size_t SmallRows = 5;
// A few rows of 256 pixels and an odd tail: pictured 256 wide, five rows.
constexpr std::size_t SmallTextureSize = HeaderSize + SmallRows * SmallWidth * PixelSize + 3;

// The byte of a texture's pixel that holds channel (R, G, B, A) of the picture.
std::size_t ByteOfChannel(std::size_t channel, bool bgra)
{
    constexpr std::size_t Alpha = 3;
    return bgra && channel != Alpha ? 2 - channel : channel;
}

// The texture's whole rows as a PNG of 8-bit R, G, B, A, as --tex2png pictures them.
TPngDescription PictureOf(const TBytes& texture, std::size_t width, std::size_t rows, bool bgra)
{
    TPngDescription spec;
    spec.Width = width;
    spec.Height = rows;
    spec.Sample = [&texture, width, bgra](std::size_t x, std::size_t y, std::size_t channel) -> unsigned {
        return texture[HeaderSize + (y * width + x) * PixelSize + ByteOfChannel(channel, bgra)];
    };
    return spec;
}

class FontEditTool : public ::testing::Test {
protected:
    void SetUp() override { WritePair(); }

    void WritePair() { WriteFontPair(Work, "pair.fnt", Font, "pair.tex", Texture); }

    TRun Edit(const std::vector<std::string>& arguments) const { return RunProgram(EditTool, arguments, Work.Folder()); }

    // The run failed, saying so with expected in its message, and left the folder as it was.
    void ExpectRefusedWithNothingWritten(const TRun& run, const std::string& expected,
                                         const std::vector<std::string>& entries) const
    {
        EXPECT_EQ(run.ExitStatus, 1) << run.Out << run.Err;
        EXPECT_NE(run.Err.find(expected), std::string::npos) << run.Err;
        EXPECT_EQ(ReadFile(Work.Path("pair.fnt")), Font);
        EXPECT_EQ(ReadFile(Work.Path("pair.tex")), Texture);
        EXPECT_EQ(Work.Entries(), entries);
    }

    TTempFolder Work;
    TBytes Font = MakeFont("pair", 1);
    TBytes Texture = PatternBytes(SmallTextureSize, 2);
};

struct TRoundTripCase {
    const char* Label;
    std::size_t TextureSize;
    bool Bgra;
    // Pixels a row, when not the default.
    std::size_t Width = 0;
};

void PrintTo(const TRoundTripCase& row, std::ostream* out)
{
    *out << row.Label;
}

class FontEditPictureRoundTrip : public FontEditTool, public ::testing::WithParamInterface<TRoundTripCase> {};

// --tex2png, then the picture back: the texture is as it was, and nothing is written.
TEST_P(FontEditPictureRoundTrip, ChangesNothing)
{
    Texture = PatternBytes(GetParam().TextureSize, 5);
    WritePair();
    std::vector<std::string> options;
    if (GetParam().Bgra)
        options.push_back("--bgra");
    if (GetParam().Width != 0)
        options.insert(options.end(), {"--width", std::to_string(GetParam().Width)});
    std::vector<std::string> picture{"--tex2png", "pair.tex", "pair.png"};
    picture.insert(picture.begin() + 1, options.begin(), options.end());
    const TRun pictured = RunProgram(MergeTool, picture, Work.Folder());
    ASSERT_EQ(pictured.ExitStatus, 0) << pictured.Err;

    std::vector<std::string> edit{"--png", "pair.png", "pair.fnt"};
    edit.insert(edit.begin() + 2, options.begin(), options.end());
    const TRun run = Edit(edit);
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_NE(run.Out.find("Nothing changed"), std::string::npos) << run.Out;
    EXPECT_EQ(ReadFile(Work.Path("pair.tex")), Texture);
    EXPECT_EQ(Work.Entries(), (std::vector<std::string>{"pair.fnt", "pair.png", "pair.tex"}));
}

const TRoundTripCase RoundTripCases[] = {
    {"Normal", 8 + 256 * 256 * 4, false},
    {"NormalBgra", 8 + 256 * 256 * 4, true},
    {"Kanji", 8 + 2048 * 2048 * 4, false},
    {"KanjiBgra", 8 + 2048 * 2048 * 4, true},
    {"KanjiWithAnOddTail", 8 + 2048 * 300 * 4 + 4093, false},
    {"KanjiWithAnOddTailBgra", 8 + 2048 * 300 * 4 + 4093, true},
    {"NormalAt100Wide", 8 + 256 * 256 * 4, false, 100},
};

INSTANTIATE_TEST_SUITE_P(Textures, FontEditPictureRoundTrip, ::testing::ValuesIn(RoundTripCases),
                         LabelOf<TRoundTripCase>);

// One pixel changed in the picture: that pixel's four bytes change, in the order asked for, and
// nothing else of the texture, nor the font.
TEST_F(FontEditTool, OnePixelChangedChangesItsFourBytes)
{
    for (const bool bgra : {false, true}) {
        SCOPED_TRACE(bgra ? "bgra" : "rgba");
        WritePair();
        TPngDescription spec = PictureOf(Texture, SmallWidth, SmallRows, bgra);
        constexpr std::size_t X = 77, Y = 3;
        const std::uint8_t changed[] = {0x12, 0x34, 0x56, 0x78};
        const auto stored = spec.Sample;
        spec.Sample = [&](std::size_t x, std::size_t y, std::size_t channel) {
            return x == X && y == Y ? unsigned{changed[channel]} : stored(x, y, channel);
        };
        WriteFile(Work.Path("edited.png"), EncodeTestPng(spec));
        std::vector<std::string> arguments{"--png", "edited.png", "pair.fnt"};
        if (bgra)
            arguments.insert(arguments.begin(), "--bgra");
        const TRun run = Edit(arguments);
        ASSERT_EQ(run.ExitStatus, 0) << run.Err;

        TBytes expected = Texture;
        const std::size_t offset = HeaderSize + (Y * SmallWidth + X) * PixelSize;
        for (std::size_t channel = 0; channel < PixelSize; ++channel)
            expected[offset + ByteOfChannel(channel, bgra)] = changed[channel];
        EXPECT_EQ(ReadFile(Work.Path("pair.tex")), expected);
        EXPECT_EQ(ReadFile(Work.Path("pair.fnt")), Font);
        EXPECT_EQ(Work.Entries(), (std::vector<std::string>{"edited.png", "pair.fnt", "pair.tex"}));
    }
}

// Every kind of PNG of 8 bits or fewer is taken with its stored values: one without
// transparency over an opaque texture, where it is taken as it stands.
struct TPictureKind {
    const char* Label;
    TPngDescription Spec;
    bool OverAnOpaqueTexture = false;
};

void PrintTo(const TPictureKind& row, std::ostream* out)
{
    *out << row.Label;
}

unsigned Scatter(std::size_t x, std::size_t y, std::size_t channel)
{
    return static_cast<unsigned>((x * 7919 + y * 104729 + channel * 1299709) ^ (x * y));
}

TPngDescription Kind(unsigned colourType, unsigned depth, bool interlaced = false)
{
    TPngDescription spec;
    spec.Width = SmallWidth;
    spec.Height = SmallRows;
    spec.ColourType = colourType;
    spec.BitDepth = depth;
    spec.Interlaced = interlaced;
    const unsigned limit = colourType == 3 ? std::min(1u << depth, 200u) : 1u << depth;
    spec.Sample = [limit](std::size_t x, std::size_t y, std::size_t channel) {
        return Scatter(x, y, channel) % limit;
    };
    if (colourType == 3) {
        for (unsigned entry = 0; entry < limit; ++entry)
            spec.Palette.insert(spec.Palette.end(), {static_cast<std::uint8_t>(entry * 5), static_cast<std::uint8_t>(255 - entry),
                                                     static_cast<std::uint8_t>(entry * 97)});
        // Alpha for the first entries only: the others are opaque.
        for (unsigned entry = 0; entry < (limit + 1) / 2; ++entry)
            spec.Transparency.push_back(static_cast<std::uint8_t>(entry * 37));
    }
    return spec;
}

// A tRNS colour that every third pixel has.
TPngDescription WithTransparentColour(TPngDescription spec)
{
    const std::size_t channels = spec.ColourType == 0 ? 1 : 3;
    const unsigned top = (1u << spec.BitDepth) - 1;
    for (std::size_t channel = 0; channel < channels; ++channel)
        spec.Transparency.insert(spec.Transparency.end(), {0, static_cast<std::uint8_t>(top / 3)});
    const auto stored = spec.Sample;
    spec.Sample = [stored, top](std::size_t x, std::size_t y, std::size_t channel) {
        return (x + y) % 3 == 0 ? top / 3 : stored(x, y, channel);
    };
    return spec;
}

TPngDescription WithGamma(TPngDescription spec)
{
    spec.Gamma = 100000;
    return spec;
}

const TPictureKind PictureKinds[] = {
    {"Rgba", Kind(6, 8)},
    {"Rgb", Kind(2, 8), true},
    {"RgbWithTransparentColour", WithTransparentColour(Kind(2, 8))},
    {"Grey8", Kind(0, 8), true},
    {"Grey4", Kind(0, 4), true},
    {"Grey2", Kind(0, 2), true},
    {"Grey1", Kind(0, 1), true},
    {"GreyWithTransparentColour", WithTransparentColour(Kind(0, 4))},
    {"GreyAlpha", Kind(4, 8)},
    {"Palette8WithTransparency", Kind(3, 8)},
    {"Palette4WithTransparency", Kind(3, 4)},
    {"Palette2WithTransparency", Kind(3, 2)},
    {"Palette1WithTransparency", Kind(3, 1)},
    {"InterlacedRgba", Kind(6, 8, true)},
    {"InterlacedGrey2", Kind(0, 2, true), true},
    {"InterlacedPalette4", Kind(3, 4, true)},
    {"RgbWithGamma", WithGamma(Kind(2, 8)), true},
    {"RgbaWithGamma", WithGamma(Kind(6, 8))},
};

class FontEditPictureKinds : public FontEditTool, public ::testing::WithParamInterface<TPictureKind> {};

TEST_P(FontEditPictureKinds, AreReadWithTheirStoredValues)
{
    if (GetParam().OverAnOpaqueTexture) {
        for (std::size_t alpha = HeaderSize + 3; alpha < Texture.size(); alpha += PixelSize)
            Texture[alpha] = 0xFF;
        WritePair();
    }
    WriteFile(Work.Path("kind.png"), EncodeTestPng(GetParam().Spec));
    const TRun run = Edit({"--png", "kind.png", "pair.fnt"});
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    TBytes expected = Texture;
    const TBytes pixels = ExpectedRgba(GetParam().Spec);
    std::copy(pixels.begin(), pixels.end(), expected.begin() + HeaderSize);
    EXPECT_EQ(ReadFile(Work.Path("pair.tex")), expected);
}

INSTANTIATE_TEST_SUITE_P(Pictures, FontEditPictureKinds, ::testing::ValuesIn(PictureKinds), LabelOf<TPictureKind>);

// Pictures that cannot be taken exactly: each refused with why, the pair and its folder as they were.
struct TBadPicture {
    const char* Label;
    TBytes (*Make)();
    const char* Message;
};

void PrintTo(const TBadPicture& row, std::ostream* out)
{
    *out << row.Label;
}

TBytes GoodPicture()
{
    return EncodeTestPng(Kind(6, 8));
}

TBytes FirstBytes(TBytes file, std::size_t length)
{
    file.resize(length);
    return file;
}

TBytes WithoutLastBytes(TBytes file, std::size_t length)
{
    file.erase(file.end() - static_cast<std::ptrdiff_t>(length), file.end());
    return file;
}

// A header that claims the largest picture PNG allows, over the good picture's data.
TBytes ClaimingTheLargestSize()
{
    TBytes file = GoodPicture();
    constexpr std::size_t HeaderType = 12, Width = 16, HeaderCrc = 29;
    for (const std::size_t side : {Width, Width + 4}) {
        file[side] = 0x7F;
        file[side + 1] = file[side + 2] = file[side + 3] = 0xFF;
    }
    const std::uint32_t crc = PngCrc(file.data() + HeaderType, HeaderCrc - HeaderType);
    for (std::size_t byte = 0; byte < 4; ++byte)
        file[HeaderCrc + byte] = static_cast<std::uint8_t>(crc >> (24 - 8 * byte));
    return file;
}

TBytes Chunked(TBytes file, std::size_t chunkOffset, std::uint8_t flip)
{
    file[chunkOffset] ^= flip;
    return file;
}

const TBadPicture BadPictures[] = {
    {"SixteenBits", [] { return EncodeTestPng(Kind(6, 16)); }, "save it with 8 bits per channel"},
    {"SixteenBitGrey", [] { return EncodeTestPng(Kind(0, 16)); }, "save it with 8 bits per channel"},
    {"WrongSize",
     [] {
         TPngDescription spec = Kind(6, 8);
         spec.Height = SmallRows + 1;
         return EncodeTestPng(spec);
     },
     "is 256 x 6 pixels, but the texture pair.tex is pictured at 256 x 5"},
    {"LargestSizeClaimed", ClaimingTheLargestSize,
     "is 2147483647 x 2147483647 pixels, but the texture pair.tex is pictured at 256 x 5"},
    {"NotAPng", [] { return PatternBytes(5000, 9); }, "it is not a PNG file"},
    {"Empty", [] { return TBytes{}; }, "it is not a PNG file"},
    {"CutShortInItsHeader", [] { return FirstBytes(GoodPicture(), 20); }, "the file is cut short"},
    {"CutShortInItsData", [] { return WithoutLastBytes(GoodPicture(), 500); }, "the file is cut short"},
    {"WithoutItsEnd", [] { return WithoutLastBytes(GoodPicture(), 12); }, "the file is cut short"},
    {"BadHeaderCrc", [] { return Chunked(GoodPicture(), 8 + 8 + 13, 0x01); }, "the CRC of its IHDR chunk is wrong"},
    {"BadDataCrc", [] { return Chunked(GoodPicture(), 8 + 25 + 8 + 100, 0x40); }, "the CRC of its IDAT chunk is wrong"},
    {"DataChunksApart",
     [] { return WithChunkBeforeEnd(WithChunkBeforeEnd(GoodPicture(), "tEXt", {'a', 0, 'b'}), "IDAT", {}); },
     "its IDAT chunks do not follow each other"},
    {"UnknownCriticalChunk", [] { return WithChunkBeforeEnd(GoodPicture(), "QUUX", {1, 2}); },
     "it has a chunk QUUX that must be understood, and is not known"},
    {"TransparencyForMoreThanThePalette",
     [] {
         TPngDescription spec = Kind(3, 1);
         spec.Transparency = {1, 2, 3};
         return EncodeTestPng(spec);
     },
     "its tRNS chunk is not valid"},
    {"TransparencyWithAnAlphaChannel",
     [] {
         TPngDescription spec = Kind(6, 8);
         spec.Transparency = {0, 1, 0, 2, 0, 3};
         return EncodeTestPng(spec);
     },
     "its tRNS chunk is not valid"},
    // Pixels of Kind(3, 8) take the indices 0 ... 199: index 199 names the entry just past 199.
    {"PaletteIndexEqualToThePaletteSize",
     [] {
         TPngDescription spec = Kind(3, 8);
         spec.Palette.resize(3 * 199);
         spec.Transparency.resize(std::min<std::size_t>(spec.Transparency.size(), 199));
         return EncodeTestPng(spec);
     },
     "a pixel names a colour beyond its palette"},
    {"PaletteIndexBeyondThePalette",
     [] {
         TPngDescription spec = Kind(3, 8);
         spec.Palette.resize(3 * 100);
         spec.Transparency.clear();
         return EncodeTestPng(spec);
     },
     "a pixel names a colour beyond its palette"},
};

class FontEditBadPictures : public FontEditTool, public ::testing::WithParamInterface<TBadPicture> {};

TEST_P(FontEditBadPictures, AreRefusedWithNothingWritten)
{
    WriteFile(Work.Path("bad.png"), GetParam().Make());
    ExpectRefusedWithNothingWritten(Edit({"--png", "bad.png", "pair.fnt"}), GetParam().Message,
                                    {"bad.png", "pair.fnt", "pair.tex"});
}

INSTANTIATE_TEST_SUITE_P(Pictures, FontEditBadPictures, ::testing::ValuesIn(BadPictures), LabelOf<TBadPicture>);

// Pictures as image editors save them, over a texture with smooth (partly transparent) edges.
// What a user loses without a word is refused or named: no transparency at all (saved as RGB or
// grey) makes every glyph a solid box; a palette save cuts the edges' alpha to on and off.
enum class TOutcome { Refused, Written, WrittenWithFinding };

struct TEditorSave {
    const char* Label;
    TPngDescription (*Picture)(const TBytes& texture);
    std::vector<std::string> Options;
    TOutcome Outcome;
    // In the refusal or the finding.
    const char* Message = "";
};

void PrintTo(const TEditorSave& row, std::ostream* out)
{
    *out << row.Label;
}

// A palette picture of the texture's colours with on/off alpha, as a PNG8 save makes it: the
// palette's first half opaque, its second half fully transparent.
TPngDescription PaletteWithOnOffAlpha(const TBytes& texture)
{
    TPngDescription spec = Kind(3, 8);
    spec.Transparency.assign(200, 0xFF);
    std::fill(spec.Transparency.begin() + 100, spec.Transparency.end(), 0);
    spec.Sample = [&texture](std::size_t x, std::size_t y, std::size_t) -> unsigned {
        return texture[HeaderSize + (y * SmallWidth + x) * PixelSize] % 200;
    };
    return spec;
}

// Partly transparent pixels of the texture's rows, and those among them that the pixels of
// picture make fully transparent or opaque.
std::pair<std::size_t, std::size_t> PartialAlpha(const TBytes& texture, const TBytes& picture)
{
    std::size_t partial = 0, madeWhole = 0;
    for (std::size_t pixel = 0; pixel < picture.size(); pixel += PixelSize) {
        const unsigned before = texture[HeaderSize + pixel + 3], after = picture[pixel + 3];
        if (before != 0 && before != 0xFF) {
            ++partial;
            madeWhole += after == 0 || after == 0xFF;
        }
    }
    return {partial, madeWhole};
}

std::size_t NotOpaque(const TBytes& texture)
{
    std::size_t count = 0;
    for (std::size_t alpha = HeaderSize + 3; alpha < HeaderSize + SmallRows * SmallWidth * PixelSize; alpha += PixelSize)
        count += texture[alpha] != 0xFF;
    return count;
}

// The texture's colours inverted, so that every pixel's colour changes.
TPngDescription Inverted(const TBytes& texture, unsigned colourType)
{
    TPngDescription spec = PictureOf(texture, SmallWidth, SmallRows, false);
    spec.ColourType = colourType;
    const auto stored = spec.Sample;
    spec.Sample = [stored](std::size_t x, std::size_t y, std::size_t channel) { return 0xFF - stored(x, y, channel); };
    return spec;
}

TPngDescription AsRgb(const TBytes& texture)
{
    return Inverted(texture, 2);
}

TPngDescription AsGrey(const TBytes& texture)
{
    return Inverted(texture, 0);
}

// A tRNS colour that no pixel has: still no transparency.
TPngDescription AsRgbWithAnUnusedTransparentColour(const TBytes& texture)
{
    TPngDescription spec = AsRgb(texture);
    spec.Transparency = {0, 1, 0, 2, 0, 3};
    const auto stored = spec.Sample;
    spec.Sample = [stored](std::size_t x, std::size_t y, std::size_t channel) {
        return std::max(stored(x, y, channel), 4u);
    };
    return spec;
}

// As GIMP exports by default, and ImageMagick's -alpha background: fully transparent pixels black.
TPngDescription WithTransparentColourZeroed(const TBytes& texture)
{
    TPngDescription spec = PictureOf(texture, SmallWidth, SmallRows, false);
    const auto stored = spec.Sample;
    spec.Sample = [stored](std::size_t x, std::size_t y, std::size_t channel) {
        return channel != 3 && stored(x, y, 3) == 0 ? 0u : stored(x, y, channel);
    };
    return spec;
}

// Colours multiplied by their alpha, as a premultiplied save makes them.
TPngDescription Premultiplied(const TBytes& texture)
{
    TPngDescription spec = PictureOf(texture, SmallWidth, SmallRows, false);
    const auto stored = spec.Sample;
    spec.Sample = [stored](std::size_t x, std::size_t y, std::size_t channel) {
        return channel == 3 ? stored(x, y, 3) : (stored(x, y, channel) * stored(x, y, 3) + 127) / 255;
    };
    return spec;
}

const TEditorSave EditorSaves[] = {
    {"TransparentColourZeroed", WithTransparentColourZeroed, {}, TOutcome::Written},
    {"Premultiplied", Premultiplied, {}, TOutcome::Written},
    {"RgbWithoutAlpha", AsRgb, {}, TOutcome::Refused, "has no transparency, so "},
    {"GreyWithoutAlpha", AsGrey, {}, TOutcome::Refused, "save the picture with transparency (RGBA, 32 bits)"},
    {"RgbWithATransparentColourNoPixelHas", AsRgbWithAnUnusedTransparentColour, {}, TOutcome::Refused,
     "or give --keep-alpha"},
    {"RgbWithKeepAlpha", AsRgb, {"--keep-alpha"}, TOutcome::Written},
    {"RgbWithKeepAlphaAndBgra", AsRgb, {"--keep-alpha", "--bgra"}, TOutcome::Written},
    {"PaletteWithOnOffAlpha", PaletteWithOnOffAlpha, {}, TOutcome::WrittenWithFinding,
     "partly transparent pixels of pair.tex fully transparent or opaque"},
    {"PaletteWithOnOffAlphaStrict", PaletteWithOnOffAlpha, {"--strict"}, TOutcome::Refused, "Nothing was written"},
    {"PaletteWithOnOffAlphaKeepAlpha", PaletteWithOnOffAlpha, {"--keep-alpha"}, TOutcome::Written},
};

// The summary's first line for a texture edited into after: its changed pixels by kind.
std::string PictureSummaryLine(const TBytes& before, const TBytes& after)
{
    std::size_t colour = 0, alpha = 0, both = 0;
    for (std::size_t pixel = HeaderSize; pixel + PixelSize <= HeaderSize + SmallRows * SmallWidth * PixelSize;
         pixel += PixelSize) {
        const bool colourChanged = !std::equal(&before[pixel], &before[pixel + 3], &after[pixel]);
        const bool alphaChanged = before[pixel + 3] != after[pixel + 3];
        both += colourChanged && alphaChanged;
        colour += colourChanged && !alphaChanged;
        alpha += alphaChanged && !colourChanged;
    }
    return "The picture saved.png changes " + std::to_string(colour + alpha + both) + " pixels: " +
           std::to_string(colour) + " in colour only, " + std::to_string(alpha) + " in alpha only, " +
           std::to_string(both) + " in both.";
}

std::size_t TransparentColourOnly(const TBytes& before, const TBytes& after)
{
    std::size_t count = 0;
    for (std::size_t pixel = HeaderSize; pixel + PixelSize <= HeaderSize + SmallRows * SmallWidth * PixelSize;
         pixel += PixelSize)
        count += before[pixel + 3] == 0 && after[pixel + 3] == 0 && !std::equal(&before[pixel], &before[pixel + 3], &after[pixel]);
    return count;
}

class FontEditEditorSaves : public FontEditTool, public ::testing::WithParamInterface<TEditorSave> {};

TEST_P(FontEditEditorSaves, AreRefusedOrNamedOrTakenExactly)
{
    const TEditorSave& row = GetParam();
    const TPngDescription spec = row.Picture(Texture);
    WriteFile(Work.Path("saved.png"), EncodeTestPng(spec));
    std::vector<std::string> arguments = row.Options;
    arguments.insert(arguments.end(), {"--png", "saved.png", "pair.fnt"});
    const TRun run = Edit(arguments);
    if (row.Outcome == TOutcome::Refused) {
        ExpectRefusedWithNothingWritten(run, row.Message, {"pair.fnt", "pair.tex", "saved.png"});
        if (std::string(row.Message) == "has no transparency, so ") {
            EXPECT_NE(run.Err.find(std::to_string(NotOpaque(Texture)) + " of the 1280 pixels of the texture pair.tex"),
                      std::string::npos)
                << run.Err;
        }
        return;
    }
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    const bool bgra = std::ranges::find(row.Options, "--bgra") != row.Options.end();
    const bool keepAlpha = std::ranges::find(row.Options, "--keep-alpha") != row.Options.end();
    const TBytes pixels = ExpectedRgba(spec);
    TBytes expected = Texture;
    for (std::size_t pixel = 0; pixel < pixels.size(); pixel += PixelSize)
        for (std::size_t channel = 0; channel < (keepAlpha ? 3 : 4); ++channel)
            expected[HeaderSize + pixel + ByteOfChannel(channel, bgra)] = pixels[pixel + channel];
    EXPECT_EQ(ReadFile(Work.Path("pair.tex")), expected);
    EXPECT_EQ(LinesOf(run.Out)[0], PictureSummaryLine(Texture, expected)) << run.Out;
    const std::size_t transparent = TransparentColourOnly(Texture, expected);
    EXPECT_EQ(run.Out.find(std::to_string(transparent) + " fully transparent pixel") != std::string::npos,
              transparent > 0)
        << run.Out;
    if (row.Outcome == TOutcome::WrittenWithFinding) {
        const auto [partial, madeWhole] = PartialAlpha(Texture, pixels);
        const std::string counts = "makes " + std::to_string(madeWhole) + " of the " + std::to_string(partial) + " ";
        EXPECT_NE(run.Err.find("warning: the picture saved.png " + counts), std::string::npos) << run.Err;
        EXPECT_NE(run.Err.find(row.Message), std::string::npos) << run.Err;
    } else {
        EXPECT_EQ(run.Err.find("warning: the picture"), std::string::npos) << run.Err;
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, FontEditEditorSaves, ::testing::ValuesIn(EditorSaves), LabelOf<TEditorSave>);

class FontEditTable : public FontEditTool {
protected:
    void SetUp() override
    {
        const std::uint32_t awkward[] = {0x7FC00001, 0xFFFFFFFF, 0x7FA00000, 0x7F800000, 0xFF800000, 0x80000000,
                                         0x00000001, 0x007FFFFF, 0x7F7FFFFF, FloatBits(0.1f), 0xBF800000, 0x80000001};
        for (std::size_t i = 0; i < std::size(awkward); ++i)
            SetCoordinateBits(Font, 30 + i / 8, i % 8, awkward[i]);
        // 256 x 256 pixels, on which the cells are those of the table.
        Texture = PatternBytes(8 + 256 * 256 * 4, 6);
        FontEditTool::SetUp();
    }

    // The inspector's table of the pair, as its lines.
    std::vector<std::string> Table() const
    {
        const TRun run = RunProgram(InspectTool, {"--table", "pair.fnt"}, Work.Folder());
        EXPECT_EQ(run.ExitStatus, 0) << run.Err;
        return LinesOf(run.Out);
    }

    void WriteTable(const std::vector<std::string>& lines) const
    {
        std::string text;
        for (const std::string& line : lines)
            text += line + "\n";
        WriteFile(Work.Path("table.csv"), TBytes(text.begin(), text.end()));
    }
};

// The inspector's table taken back: NaNs with payloads, infinities, subnormals and -0 keep
// their bits, and nothing is written.
TEST_F(FontEditTable, RoundTripChangesNothing)
{
    WriteTable(Table());
    const TRun run = Edit({"--table", "table.csv", "pair.fnt"});
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_NE(run.Out.find("Nothing changed"), std::string::npos) << run.Out;
    EXPECT_EQ(ReadFile(Work.Path("pair.fnt")), Font);
    EXPECT_EQ(Work.Entries(), (std::vector<std::string>{"pair.fnt", "pair.tex", "table.csv"}));
}

// One coordinate changed: exactly its four bytes, to the nearest float; a nan over a number
// is the quiet NaN; the first bytes from bytes_0_3.
TEST_F(FontEditTable, OneChangeChangesExactlyItsBytes)
{
    struct TChange {
        const char* Row;
        std::size_t Offset;
        TBytes Bytes;
    };
    // Entry 2's coordinates and cell stay within nothing: the cell columns are left out.
    const TChange changes[] = {
        {"2,0.1,0.25,0.5,0.75,1,2,3,4", 296 + 2 * 56 + 4, {0xCD, 0xCC, 0xCC, 0x3D}},
        {"2,0.100000001490116119384765625,0.25,0.5,0.75,1,2,3,4", 296 + 2 * 56 + 4, {0xCD, 0xCC, 0xCC, 0x3D}},
        {"2,0.10000000894069671,0.25,0.5,0.75,1,2,3,4", 296 + 2 * 56 + 4, {0xCE, 0xCC, 0xCC, 0x3D}},
        {"2,nan,0.25,0.5,0.75,1,2,3,4", 296 + 2 * 56 + 4, {0x00, 0x00, 0xC0, 0x7F}},
        {"2,-0,0.25,0.5,0.75,1,2,3,4", 296 + 2 * 56 + 4, {0x00, 0x00, 0x00, 0x80}},
    };
    for (const TChange& change : changes) {
        SCOPED_TRACE(change.Row);
        TBytes before = Font;
        const float values[] = {0.5f, 0.25f, 0.5f, 0.75f, 1, 2, 3, 4};
        for (std::size_t index = 0; index < 8; ++index)
            SetCoordinateBits(before, 2, index, FloatBits(values[index]));
        WriteFontPair(Work, "pair.fnt", before, "pair.tex", Texture);
        WriteTable({"entry,c0,c1,c2,c3,c4,c5,c6,c7", change.Row});
        const TRun run = Edit({"--table", "table.csv", "pair.fnt"});
        ASSERT_EQ(run.ExitStatus, 0) << run.Err;
        TBytes expected = before;
        std::copy(change.Bytes.begin(), change.Bytes.end(), expected.begin() + static_cast<std::ptrdiff_t>(change.Offset));
        EXPECT_EQ(ReadFile(Work.Path("pair.fnt")), expected);
        EXPECT_EQ(ReadFile(Work.Path("pair.tex")), Texture);
    }

    WriteFontPair(Work, "pair.fnt", Font, "pair.tex", Texture);
    std::vector<std::string> table = Table();
    std::string& row = table[1 + 7];
    std::size_t field = 0;
    for (int comma = 0; comma < 9; ++comma)
        field = row.find(',', field) + 1;
    row.replace(field, 8, "a1B2c3D4");
    WriteTable(table);
    const TRun run = Edit({"--table", "table.csv", "pair.fnt"});
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    TBytes expected = Font;
    const std::uint8_t first[] = {0xA1, 0xB2, 0xC3, 0xD4};
    std::copy(std::begin(first), std::end(first), expected.begin() + 296 + 7 * 56);
    EXPECT_EQ(ReadFile(Work.Path("pair.fnt")), expected);
}

// Tables that cannot be taken: each refused with its line, nothing written.
struct TBadTable {
    const char* Label;
    std::vector<std::string> Lines;
    const char* Message;
};

void PrintTo(const TBadTable& row, std::ostream* out)
{
    *out << row.Label;
}

const TBadTable BadTables[] = {
    {"EntryTwice", {"entry,c0,c1,c2,c3,c4,c5,c6,c7", "5,0,0,0,0,0,0,0,0", "", "5,1,0,0,0,0,0,0,0"},
     "line 4: entry 5 is there twice (first on line 2)"},
    {"EntryTooLarge", {"entry,c0,c1,c2,c3,c4,c5,c6,c7", "256,0,0,0,0,0,0,0,0"}, "line 2: entry 256 is outside 0 to 255"},
    {"EntryNegative", {"entry,c0,c1,c2,c3,c4,c5,c6,c7", "-1,0,0,0,0,0,0,0,0"}, "line 2: entry -1 is outside 0 to 255"},
    {"EntryNotANumber", {"entry,c0,c1,c2,c3,c4,c5,c6,c7", "1,0,0,0,0,0,0,0,0", "x1,0,0,0,0,0,0,0,0"},
     "line 3: entry \"x1\" is not a number"},
    {"ValueNotANumber", {"entry,c0,c1,c2,c3,c4,c5,c6,c7", "1,0,0,0.5x,0,0,0,0,0"}, "line 2: c2 \"0.5x\" is not a number"},
    {"UnquotedDecimalCommaInACommaTable", {"entry,c0,c1,c2,c3,c4,c5,c6,c7", "1,0,0,0,5,0,0,0,0,0"},
     "line 2: 10 fields where the header has 9"},
    {"QuoteNotClosed", {"entry,c0,c1,c2,c3,c4,c5,c6,c7", "1,0,0,\"0.5,0,0,0,0,0"},
     "line 2: a quoted field is not closed"},
    {"PandasIndexColumn", {",entry,c0,c1,c2,c3,c4,c5,c6,c7", "0,1,0,0,0,0,0,0,0,0"},
     "line 1: the first column has no name, as pandas writes its index: write the table with index=False"},
    {"TabsBetweenTheFields", {"entry\tc0\tc1\tc2\tc3\tc4\tc5\tc6\tc7", "1\t0\t0\t0\t0\t0\t0\t0\t0"},
     "line 1: the header line \"entry\\x09c0\\x09c1\\x09c2\\x09c3\\x09c4\\x09c5\\x09c6\\x09c7\" has no \",\" or \";\" "
     "between its column names: save the table as CSV"},
    {"ValueBeyondAFloat", {"entry,c0,c1,c2,c3,c4,c5,c6,c7", "1,0,0,0,1e39,0,0,0,0"},
     "line 2: c3 \"1e39\" is beyond the range of a single-precision value"},
    {"ShortRow", {"entry,c0,c1,c2,c3,c4,c5,c6,c7", "1,0,0,0,0,0,0,0,0", "2,0,0,0,0,0,0,0"},
     "line 3: 8 fields where the header has 9"},
    {"MissingColumn", {"entry,c0,c1,c2,c3,c4,c5,c7", "1,0,0,0,0,0,0,0"}, "line 1: the column c6 is missing"},
    {"UnknownColumn", {"entry,c0,c1,c2,c3,c4,c5,c6,c7,notes", "1,0,0,0,0,0,0,0,0,x"}, "line 1: the column \"notes\" is none"},
    {"CellAndCoordinatesDisagree",
     {"entry,c0,c1,c2,c3,c4,c5,c6,c7,left,top,right,bottom", "9,0,0,0.5,0,0.5,0.5,0,0.5,0,0,64,128"},
     "line 2: the cell of entry 9 is (0, 0, 64, 128), but its coordinates make (0, 0, 128, 128)"},
    {"FirstBytesThatLostTheirLeadingZeros", {"entry,c0,c1,c2,c3,c4,c5,c6,c7,bytes_0_3", "1,0,0,0,0,0,0,0,0,0"},
     "line 2: bytes_0_3 \"0\" has lost its leading zeros, as a spreadsheet does to what it takes for a number: "
     "import that column as text, or delete the column"},
    {"BadFirstBytes", {"entry,c0,c1,c2,c3,c4,c5,c6,c7,bytes_0_3", "1,0,0,0,0,0,0,0,0,0000000g"},
     "line 2: bytes_0_3 \"0000000g\" is not four bytes in hex"},
    {"NoHeader", {}, "line 1: there is no header line"},
};

class FontEditBadTables : public FontEditTable, public ::testing::WithParamInterface<TBadTable> {};

TEST_P(FontEditBadTables, AreRefusedWithTheirLineAndNothingWritten)
{
    WriteTable(GetParam().Lines);
    ExpectRefusedWithNothingWritten(Edit({"--table", "table.csv", "pair.fnt"}),
                                    std::string("The glyph table table.csv, ") + GetParam().Message,
                                    {"pair.fnt", "pair.tex", "table.csv"});
}

INSTANTIATE_TEST_SUITE_P(Tables, FontEditBadTables, ::testing::ValuesIn(BadTables), LabelOf<TBadTable>);

// Every number of the table's coordinates rounded to 6 decimals, as pandas writes with
// float_format='%.6f'; the cell columns left out.
std::vector<std::string> RoundedTable(const std::vector<std::string>& table)
{
    std::vector<std::string> rounded;
    for (const std::string& line : table) {
        std::stringstream fields(line);
        std::string field, out;
        for (int column = 0; column < 10 && std::getline(fields, field, ','); ++column) {
            char* end = nullptr;
            const double value = std::strtod(field.c_str(), &end);
            if (column >= 1 && column <= 8 && end != field.c_str() && *end == 0 && std::isfinite(value)) {
                char text[64];
                std::snprintf(text, sizeof text, "%.6f", value);
                field = text;
            }
            out += (column == 0 ? "" : ",") + field;
        }
        rounded.push_back(out);
    }
    return rounded;
}

// What the table edit changes is told, and a dry run writes nothing: a table rounded by the
// program that saved it, and one entry moved by a pixel.
TEST_F(FontEditTable, SaysWhatItChangesAndADryRunWritesNothing)
{
    // Values that 6 decimals do not hold exactly.
    for (std::size_t entry = 100; entry < 150; ++entry)
        for (std::size_t index = 0; index < 8; ++index)
            SetCoordinateBits(Font, entry, index, FloatBits(static_cast<float>(entry + index) / 1000 + 1.0f / 3000));
    const float onePixel[] = {0, 0, 1.0f / 256, 0, 1.0f / 256, 1.0f / 256, 0, 1.0f / 256};
    for (std::size_t index = 0; index < 8; ++index)
        SetCoordinateBits(Font, 58, index, FloatBits(onePixel[index]));
    WritePair();
    std::vector<std::string> table = RoundedTable(Table());
    ASSERT_EQ(table[0], "entry,c0,c1,c2,c3,c4,c5,c6,c7,bytes_0_3");
    table[59] = "58,0,0,0.0078125,0,0.0078125,0.0078125,0,0.0078125,00000000";
    WriteTable(table);
    // What the edit changes, from the bytes of the pair it writes anew.
    std::size_t entries = 0, rounded = 0;
    {
        const TRun written = Edit({"--out-fnt", "out.fnt", "--out-tex", "out.tex", "--table", "table.csv", "pair.fnt"});
        ASSERT_EQ(written.ExitStatus, 0) << written.Err;
        const TBytes after = ReadFile(Work.Path("out.fnt"));
        for (std::size_t entry = 0; entry < 256; ++entry) {
            bool changed = false;
            for (std::size_t index = 0; index < 8; ++index) {
                if (CoordinateBits(after, entry, index) == CoordinateBits(Font, entry, index))
                    continue;
                changed = true;
                rounded += entry != 58;
            }
            entries += changed;
        }
        std::remove(Work.Path("out.fnt").c_str());
        std::remove(Work.Path("out.tex").c_str());
    }
    ASSERT_GT(rounded, 100u);

    const auto folderBefore = Work.Entries();
    const TRun dry = Edit({"--dry-run", "--table", "table.csv", "pair.fnt"});
    ASSERT_EQ(dry.ExitStatus, 0) << dry.Err;
    EXPECT_EQ(ReadFile(Work.Path("pair.fnt")), Font);
    EXPECT_EQ(ReadFile(Work.Path("pair.tex")), Texture);
    EXPECT_EQ(Work.Entries(), folderBefore);
    const std::vector<std::string> expected{
        "The table table.csv changes " + std::to_string(entries) + " entries: 1 with another cell, " +
            std::to_string(entries - 1) + " in the same cell.",
        "  entry 58: cell (0, 0)-(1, 1) -> (0, 0)-(2, 2)",
        "  " + std::to_string(rounded) + " values change by less than half a pixel (rounded by the program that "
                                         "saved the table?).",
        "Dry run: nothing was written; the edit would write pair.fnt."};
    EXPECT_EQ(LinesOf(dry.Out), expected);

    // With --strict and a finding, the exit status is the edit's, and still nothing is written.
    const TRun strict = Edit({"--dry-run", "--strict", "--table", "table.csv", "pair.fnt"});
    EXPECT_EQ(strict.ExitStatus, 1) << strict.Err;
    EXPECT_EQ(ReadFile(Work.Path("pair.fnt")), Font);

    const TRun run = Edit({"--table", "table.csv", "pair.fnt"});
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    std::vector<std::string> wrote = expected;
    wrote.back() = "Wrote pair.fnt";
    EXPECT_EQ(LinesOf(run.Out), wrote);
}

// A dry run of a picture says what it changes and leaves the folder as it was.
TEST_F(FontEditTool, ADryRunOfAPictureWritesNothing)
{
    WriteFile(Work.Path("saved.png"), EncodeTestPng(Inverted(Texture, 6)));
    const TRun run = Edit({"--dry-run", "--png", "saved.png", "pair.fnt"});
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(LinesOf(run.Out),
              (std::vector<std::string>{"The picture saved.png changes 1280 pixels: 0 in colour only, 0 in alpha only, "
                                        "1280 in both.",
                                        "  1280 changed pixels lie in no cell.",
                                        "Dry run: nothing was written; the edit would write pair.tex."}));
    EXPECT_EQ(ReadFile(Work.Path("pair.fnt")), Font);
    EXPECT_EQ(ReadFile(Work.Path("pair.tex")), Texture);
    EXPECT_EQ(Work.Entries(), (std::vector<std::string>{"pair.fnt", "pair.tex", "saved.png"}));
}

// Two runs started together, as from two terminals or a script's '&'.
std::pair<TRun, TRun> RunTogether(const std::function<TRun()>& first, const std::function<TRun()>& second)
{
    TRun firstRun;
    std::thread alongside([&] { firstRun = first(); });
    TRun secondRun = second();
    alongside.join();
    return {firstRun, secondRun};
}

// A table that gives entry the coordinates value, value + 1/64, ... (within any texture).
TBytes TableSetting(std::size_t entry, float value)
{
    std::string text = "entry,c0,c1,c2,c3,c4,c5,c6,c7\n" + std::to_string(entry);
    for (std::size_t index = 0; index < 8; ++index)
        text += "," + std::to_string(value + static_cast<float>(index) / 64);
    text += "\n";
    return TBytes(text.begin(), text.end());
}

bool HoldsTableSetting(const TBytes& font, std::size_t entry, float value)
{
    for (std::size_t index = 0; index < 8; ++index)
        if (CoordinateBits(font, entry, index) != FloatBits(value + static_cast<float>(index) / 64))
            return false;
    return true;
}

constexpr int ConcurrentRounds = 15;

// Two edits of one pair at once: the second waits for the first and works on what it wrote, so
// that every edit that succeeds is in the pair; one that cannot wait says so and writes nothing.
TEST_F(FontEditTool, TwoEditsAtOnceLoseNeitherEdit)
{
    Texture = PatternBytes(8 + 256 * 256 * 4, 3);
    WriteFile(Work.Path("first.csv"), TableSetting(10, 0.125f));
    WriteFile(Work.Path("second.csv"), TableSetting(20, 0.5f));
    for (int round = 0; round < ConcurrentRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        WritePair();
        const auto [first, second] = RunTogether([&] { return Edit({"--quiet", "--table", "first.csv", "pair.fnt"}); },
                                                 [&] { return Edit({"--quiet", "--table", "second.csv", "pair.fnt"}); });
        const TBytes font = ReadFile(Work.Path("pair.fnt"));
        for (const auto& [run, entry, value] : {std::tuple{&first, 10, 0.125f}, std::tuple{&second, 20, 0.5f}}) {
            if (run->ExitStatus == 0)
                EXPECT_TRUE(HoldsTableSetting(font, entry, value)) << "the edit of entry " << entry << " is lost";
            else
                EXPECT_NE(run->Err.find("in use by another Generate: nothing was written"), std::string::npos)
                    << run->Err;
        }
        EXPECT_EQ(ReadFile(Work.Path("pair.tex")), Texture);
        EXPECT_EQ(Work.Entries(), (std::vector<std::string>{"first.csv", "pair.fnt", "pair.tex", "second.csv"}));
    }
}

// An edit and a merge into the pair at once: the pair is then the merged pair, or the merged pair
// with the edit, never the old pair with the edit over the merge.
TEST_F(FontEditTool, AnEditAndAMergeIntoThePairAtOnceLoseNeither)
{
    MakeFolder(Work.Path("fonts"));
    const TBytes normalFont = WithCoordinatesWithinTexture(MakeFont("normal", 4));
    const TBytes normalTexture = PatternBytes(NormalTextureSize, 5);
    const TBytes kanjiFont = MakeFont("kanji", 6);
    const TBytes kanjiTexture = PatternBytes(KanjiTextureSize, 7);
    WriteFontPair(Work, "fonts/normal.fnt", normalFont, "fonts/normal.tex", normalTexture);
    WriteFontPair(Work, "fonts/kanji.fnt", kanjiFont, "fonts/kanji.tex", kanjiTexture);
    const TBytes merged = ExpectedMergedFont(normalFont, kanjiFont, "pair");
    const TBytes mergedTexture = ExpectedMergedTexture(normalTexture, kanjiTexture);
    TBytes mergedAndEdited = merged;
    for (std::size_t index = 0; index < 8; ++index)
        SetCoordinateBits(mergedAndEdited, 10, index, FloatBits(0.125f + static_cast<float>(index) / 64));
    WriteFile(Work.Path("edit.csv"), TableSetting(10, 0.125f));
    Texture = PatternBytes(KanjiTextureSize, 8);
    for (int round = 0; round < ConcurrentRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        WritePair();
        const auto [edit, merge] = RunTogether(
            [&] { return Edit({"--quiet", "--table", "edit.csv", "pair.fnt"}); },
            [&] {
                return RunProgram(MergeTool,
                                  {"--quiet", "--out-fnt", "pair.fnt", "--out-tex", "pair.tex", "fonts/normal.fnt",
                                   "fonts/kanji.fnt"},
                                  Work.Folder());
            });
        ASSERT_EQ(merge.ExitStatus, 0) << merge.Err;
        const TBytes font = ReadFile(Work.Path("pair.fnt"));
        EXPECT_TRUE(font == merged || (edit.ExitStatus == 0 && font == mergedAndEdited))
            << "neither the merged pair nor the merged pair with the edit; the edit: " << edit.Err;
        EXPECT_EQ(ReadFile(Work.Path("pair.tex")), mergedTexture);
    }
}

// A new pair: the font's field names the new texture, which the inspector then finds; the
// edited pair stays as it was.
TEST_F(FontEditTool, WritesANewPairWhoseFieldNamesItsTexture)
{
    MakeFolder(Work.Path("out/tex"));
    TPngDescription spec = Kind(6, 8);
    WriteFile(Work.Path("edited.png"), EncodeTestPng(spec));
    const TRun run = Edit({"--png", "edited.png", "--out-fnt", "out/new.fnt", "--out-tex", "out/tex/new.tex", "pair.fnt"});
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(ReadFile(Work.Path("pair.fnt")), Font);
    EXPECT_EQ(ReadFile(Work.Path("pair.tex")), Texture);
    TBytes expectedTexture = Texture;
    const TBytes pixels = ExpectedRgba(spec);
    std::copy(pixels.begin(), pixels.end(), expectedTexture.begin() + HeaderSize);
    EXPECT_EQ(ReadFile(Work.Path("out/tex/new.tex")), expectedTexture);

    TBytes expectedFont = Font;
    std::fill(expectedFont.begin() + 12, expectedFont.begin() + 268, 0);
#ifdef _WIN32
    const std::string field = "tex\\new";
#else
    const std::string field = "tex/new";
#endif
    std::copy(field.begin(), field.end(), expectedFont.begin() + 12);
    EXPECT_EQ(ReadFile(Work.Path("out/new.fnt")), expectedFont);
    const TRun inspected = RunProgram(InspectTool, {"out/new.fnt"}, Work.Folder());
    EXPECT_EQ(inspected.ExitStatus, 0) << inspected.Err;

    WriteFile(Work.Path("edited.png"), EncodeTestPng(Kind(4, 8)));
    ExpectRefusedWithNothingWritten(
        Edit({"--png", "edited.png", "--out-fnt", "out/new.fnt", "--out-tex", "pair.tex", "pair.fnt"}), "pair.tex",
        {"edited.png", "out", "pair.fnt", "pair.tex"});
}

// The picture is taken into the texture's temporary as it is decoded, but a target is checked in
// its turn: an edit that changes nothing writes nothing whatever its target, and one that changes
// the texture is refused for a target that cannot be written, with nothing written or left.
TEST_F(FontEditTool, ATargetThatCannotBeWrittenIsRefusedOnlyWhenTheEditChangesIt)
{
    MakeFolder(Work.Path("folder.tex"));
    WriteFile(Work.Path("same.png"), EncodeTestPng(PictureOf(Texture, SmallWidth, SmallRows, false)));
    WriteFile(Work.Path("edited.png"), EncodeTestPng(Kind(6, 8)));
    const std::vector<std::string> entries{"edited.png", "folder.tex", "pair.fnt", "pair.tex", "same.png"};
    const auto intoFolder = [](const std::string& picture) {
        return std::vector<std::string>{"--png", picture, "--out-fnt", "new.fnt", "--out-tex", "folder.tex", "pair.fnt"};
    };
    TRun run = Edit(intoFolder("same.png"));
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_NE(run.Out.find("Nothing changed"), std::string::npos) << run.Out;
    EXPECT_EQ(Work.Entries(), entries);
    ExpectRefusedWithNothingWritten(Edit(intoFolder("edited.png")), "folder.tex", entries);
    EXPECT_TRUE(FolderEntries(Work.Path("folder.tex")).empty());

    std::filesystem::permissions(FileSystemPath(Work.Path("pair.tex")), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    if (Platform::MayWrite(Work.Path("pair.tex")))
        GTEST_SKIP() << "a read-only texture is written all the same (as root)";
    run = Edit({"--png", "same.png", "pair.fnt"});
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_NE(run.Out.find("Nothing changed"), std::string::npos) << run.Out;
    ExpectRefusedWithNothingWritten(Edit({"--png", "edited.png", "pair.fnt"}),
                                    "The output pair.tex is read-only: it is not replaced", entries);
}

// The merge's checks on the edited pair: warnings, or with --strict a failure with nothing written.
TEST_F(FontEditTool, ChecksTheEditedPairAsTheMergeWould)
{
    Texture = PatternBytes(8 + 256 * 256 * 4, 3);
    Font = WithCoordinatesWithinTexture(Font);
    WritePair();
    const std::vector<std::string> table{"entry,c0,c1,c2,c3,c4,c5,c6,c7", "4,0,0,1.5,0,1.5,0.5,0,0.5"};
    std::string text;
    for (const std::string& line : table)
        text += line + "\n";
    WriteFile(Work.Path("table.csv"), TBytes(text.begin(), text.end()));

    ExpectRefusedWithNothingWritten(Edit({"--strict", "--table", "table.csv", "pair.fnt"}), "Nothing was written",
                                    {"pair.fnt", "pair.tex", "table.csv"});
    const TRun kanji = Edit({"--strict", "--as", "kanji", "--table", "table.csv", "pair.fnt"});
    EXPECT_NE(kanji.Err.find("warning: "), std::string::npos) << kanji.Err;
    WritePair();

    const TRun run = Edit({"--table", "table.csv", "pair.fnt"});
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    const auto lines = LinesOf(run.Err);
    ASSERT_EQ(lines.size(), 1u) << run.Err;
    EXPECT_TRUE(lines[0].starts_with("warning: ")) << run.Err;
    EXPECT_NE(lines[0].find("pair.fnt"), std::string::npos) << run.Err;
    EXPECT_EQ(CoordinateBits(ReadFile(Work.Path("pair.fnt")), 4, 2), FloatBits(1.5f));
}

// The lines of err that name entries moved outside the texture.
std::vector<std::string> Moves(const std::string& err)
{
    std::vector<std::string> moves;
    for (const std::string& line : LinesOf(err))
        if (line.starts_with("warning: the edit moves"))
            moves.push_back(line);
    return moves;
}

// An entry that the edit moves outside the texture is named whatever the pair's role: as the
// kanji font the merge's own checks look only at entries 254 and 255.
TEST_F(FontEditTool, AnEntryMovedOutsideTheTextureIsAFindingInEitherRole)
{
    Texture = PatternBytes(8 + 256 * 256 * 4, 3);
    Font = WithCoordinatesWithinTexture(Font);
    // "0.125" read with a decimal comma, as 125; entry 59 moved within the texture.
    const std::string table = "entry,c0,c1,c2,c3,c4,c5,c6,c7\n58,125,0,0.25,0,0.25,0.25,0,0.25\n"
                              "59,0,0,0.25,0,0.25,0.25,0,0.25\n";
    WriteFile(Work.Path("table.csv"), TBytes(table.begin(), table.end()));
    const std::string named = "warning: the edit moves entry 58 outside the texture pair.tex (256 x 256 pixels)";

    WritePair();
    const TRun strict = Edit({"--strict", "--as", "kanji", "--table", "table.csv", "pair.fnt"});
    ExpectRefusedWithNothingWritten(strict, "Nothing was written", {"pair.fnt", "pair.tex", "table.csv"});
    EXPECT_NE(strict.Err.find(named), std::string::npos) << strict.Err;
    EXPECT_EQ(strict.Err.find("entry 59"), std::string::npos) << strict.Err;

    const TRun kanji = Edit({"--as", "kanji", "--table", "table.csv", "pair.fnt"});
    ASSERT_EQ(kanji.ExitStatus, 0) << kanji.Err;
    EXPECT_EQ(Moves(kanji.Err), std::vector<std::string>{named + ": the game would draw it from elsewhere "
                                                                 "(a number read with a decimal comma?)"});
    EXPECT_EQ(CoordinateBits(ReadFile(Work.Path("pair.fnt")), 58, 0), FloatBits(125));

    // As the normal font, the merge's check names it, and it is not named twice.
    WritePair();
    const TRun normal = Edit({"--table", "table.csv", "pair.fnt"});
    ASSERT_EQ(normal.ExitStatus, 0) << normal.Err;
    EXPECT_EQ(LinesOf(normal.Err).size(), 1u) << normal.Err;
    EXPECT_EQ(normal.Err.find("the edit moves"), std::string::npos) << normal.Err;

    // Many entries: ten named, then how many more.
    std::string many = "entry,c0,c1,c2,c3,c4,c5,c6,c7\n";
    for (int entry = 100; entry < 113; ++entry)
        many += std::to_string(entry) + ",2,0,2.25,0,2.25,0.25,2,0.25\n";
    WriteFile(Work.Path("table.csv"), TBytes(many.begin(), many.end()));
    WritePair();
    const TRun all = Edit({"--as", "kanji", "--table", "table.csv", "pair.fnt"});
    ASSERT_EQ(all.ExitStatus, 0) << all.Err;
    const auto lines = Moves(all.Err);
    ASSERT_EQ(lines.size(), 11u) << all.Err;
    EXPECT_NE(lines[9].find("entry 109 "), std::string::npos) << all.Err;
    EXPECT_EQ(lines[10], "warning: the edit moves 3 more entries outside the texture");
}

TEST_F(FontEditTool, RefusesBadUsageWithStatusTwo)
{
    const std::vector<std::vector<std::string>> usages = {
        {"pair.fnt"},
        {"--png", "a.png"},
        {"--png", "a.png", "pair.fnt", "other.fnt"},
        {"--png", "a.png", "--out-fnt", "new.fnt", "pair.fnt"},
        {"--table", "t.csv", "--out-tex", "new.tex", "pair.fnt"},
        {"--table", "t.csv", "--bgra", "pair.fnt"},
        {"--table", "t.csv", "--keep-alpha", "pair.fnt"},
        {"--png", "a.png", "--width", "0", "pair.fnt"},
        {"--png", "a.png", "--as", "both", "pair.fnt"},
        {"--frobnicate", "pair.fnt"},
    };
    for (const auto& usage : usages) {
        const TRun run = Edit(usage);
        EXPECT_EQ(run.ExitStatus, 2) << ::testing::PrintToString(usage) << run.Err;
        EXPECT_NE(run.Err.find("quellgard-font-edit --help"), std::string::npos) << run.Err;
    }
    EXPECT_EQ(ReadFile(Work.Path("pair.fnt")), Font);
    for (const char* help : {"-h", "--help"}) {
        const TRun run = Edit({help});
        EXPECT_EQ(run.ExitStatus, 0);
        EXPECT_TRUE(run.Out.starts_with("Usage: quellgard-font-edit ")) << run.Out;
    }
    const TRun version = Edit({"-V"});
    EXPECT_EQ(version.ExitStatus, 0);
    EXPECT_TRUE(version.Out.starts_with("quellgard-font-edit ")) << version.Out;
}

} // namespace
