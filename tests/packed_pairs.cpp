/*
 * Builds two synthetic font pairs in memory, a normal one on a 256 x 256 texture and a kanji one
 * on 2048 x 2048, and a table of ways to spoil them. Pack lays out a box for each glyph once per
 * font, and Packing keeps both layouts; the font's coordinates, the texture's pixels and
 * PackedCell all read them, so they agree on where a glyph lies. PackedPairMutations then pairs
 * each change with the findings expected from it, whose texts the small helpers above it spell
 * out. The file names in those texts are literals, so they have to follow the name constants in
 * packed_pairs.h.
 */
#include "packed_pairs.h"

#include <array>
#include <initializer_list>
#include <string>

namespace {

using TPacking = std::array<std::optional<TFixtureBox>, 256>;

// Glyphs are at most 14 pixels high, so rows 16 apart leave at least 2 free pixel rows between
// them.
constexpr std::size_t ShelfHeight = 16;
constexpr std::size_t GlyphGap = 2;
// The side of the normal texture and of the block that the paste covers; 256 of 2048 is the 1/8 in
// the findings.
constexpr std::size_t BlockSide = 256;
constexpr std::size_t KanjiSide = 2048;
// The glyph that two entries share: a soft hyphen drawn as the hyphen.
constexpr std::size_t SharedEntry = 173;
constexpr std::size_t SharedWith = 45;

// Entries 32 ... 253 (and 254, 255 in the normal font) in rows of glyphs across the top-left
// 256-pixel block; the control characters and DEL have none.
TPacking Pack(bool kanji)
{
    // Each optional starts empty, so the entries that the loop passes over stay without a glyph.
    TPacking packing;
    std::size_t x = 1;
    std::size_t y = 1;
    const std::size_t packedEnd = kanji ? 254 : 256;
    for (std::size_t entry = 32; entry < packedEnd; ++entry) {
        // The shared entry takes no room of its own; it gets its box after the loop.
        if (entry == 127 || entry == SharedEntry)
            continue;
        // Widths run from 6 to 12 in the kanji font and from 4 to 12 in the normal one. Normal
        // entry 32 is 4 + 160 % 9 = 11 wide and 9 + 32 % 6 = 11 high, so its box is 1,1,12,12 and
        // the next glyph starts at x = 14.
        const std::size_t width = kanji ? 6 + entry * 3 % 7 : 4 + entry * 5 % 9;
        const std::size_t height = kanji ? 10 + entry % 5 : 9 + entry % 6;
        // Keeps column 255 free, so no right edge passes 255. Even with 12-pixel glyphs
        // throughout, 18 to a row, the 222 glyphs of the normal font would need 13 rows and end by
        // y = 207, so the block is high enough without a check.
        if (x + width + 1 > BlockSide) {
            x = 1;
            y += ShelfHeight;
        }
        packing[entry] = TFixtureBox{x, y, x + width, y + height};
        x += width + GlyphGap;
    }
    // Has to follow the loop, which is what places entry 45.
    packing[SharedEntry] = packing[SharedWith];
    if (kanji) {
        // Both boxes start right of column 255, so the paste does not reach them.
        packing[254] = TFixtureBox{300, 20, 324, 44};
        packing[255] = TFixtureBox{330, 20, 354, 44};
    }
    return packing;
}

// Both layouts are built on the first call, whichever is asked for, and live until the program
// ends, so the reference stays valid.
const TPacking& Packing(bool kanji)
{
    static const TPacking normal = Pack(false);
    static const TPacking kanjiPacking = Pack(true);
    return kanji ? kanjiPacking : normal;
}

// Pixels follow an 8-byte header, 4 bytes each with the lowest byte first: pixel 1,1 of a
// 256-pixel-wide texture starts at byte 8 + 257 * 4 = 1036. A place past the end makes at() throw.
void PutPixel(TBytes& texture, std::size_t width, std::size_t x, std::size_t y, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        texture.at(8 + (y * width + x) * 4 + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

// Opaque pixels that tell the entry and the place inside the glyph.
std::uint32_t GlyphPixel(bool kanji, std::size_t entry, std::size_t column, std::size_t row)
{
    // The same entry differs between the fonts: entry 65 has red 65 in the normal font and 190 in
    // the kanji font.
    const std::uint32_t red = kanji ? 0xFF - static_cast<std::uint32_t>(entry) : static_cast<std::uint32_t>(entry);
    // Steps of 20 wrap past 255 but do not repeat within 64 columns, so each column of a glyph
    // keeps its own value.
    const std::uint32_t green = static_cast<std::uint32_t>(column * 20) & 0xFF;
    const std::uint32_t blue = static_cast<std::uint32_t>(row * 20 + (kanji ? 0x80 : 0)) & 0xFF;
    return red | green << 8 | blue << 16 | 0xFFu << 24;
}

// An entry without a glyph gets eight zero coordinates in place of what MakeFont gave it. The side
// must be that of the matching texture, or the fractions point at other pixels.
TBytes PackedFont(std::string_view textureField, std::uint8_t seed, bool kanji, std::size_t side)
{
    TBytes font = MakeFont(textureField, seed);
    const TPacking& packing = Packing(kanji);
    for (std::size_t entry = 0; entry < 256; ++entry) {
        if (packing[entry])
            SetGlyphBox(font, entry, *packing[entry], side, side);
        else
            for (std::size_t index = 0; index < 8; ++index)
                SetCoordinateBits(font, entry, index, 0);
    }
    return font;
}

// The size is the header plus 4 bytes a pixel: 262152 bytes for side 256 and 16777224 for side
// 2048. The shared entry is not drawn, since its red value would replace that of entry 45 in the
// same box.
TBytes PackedTexture(bool kanji, std::size_t side)
{
    // The kanji texture is full of other glyphs outside the packed ones; the normal one is clear.
    TBytes texture = kanji ? PatternBytes(8 + side * side * 4, 11) : TBytes(8 + side * side * 4, 0);
    const TPacking& packing = Packing(kanji);
    for (std::size_t entry = 0; entry < 256; ++entry)
        if (packing[entry] && entry != SharedEntry)
            for (std::size_t y = packing[entry]->Top; y < packing[entry]->Bottom; ++y)
                for (std::size_t x = packing[entry]->Left; x < packing[entry]->Right; ++x)
                    PutPixel(texture, side, x, y,
                             GlyphPixel(kanji, entry, x - packing[entry]->Left, y - packing[entry]->Top));
    return texture;
}

} // namespace

TPackedPairs MakePackedPairs(std::string_view normalTextureField, std::string_view kanjiTextureField)
{
    return {PackedFont(normalTextureField, 21, false, BlockSide), PackedTexture(false, BlockSide),
            PackedFont(kanjiTextureField, 22, true, KanjiSide), PackedTexture(true, KanjiSide)};
}

// Entry 173 gives the same box as entry 45. An entry above 255 makes at() throw.
std::optional<TFixtureBox> PackedCell(bool kanji, std::size_t entry)
{
    return Packing(kanji).at(entry);
}

// The corners go clockwise from the top left, x before y. Nothing is clamped, so a box may reach
// outside on purpose: a right edge of 257 on 256 pixels gives 1.00390625.
void SetGlyphBox(TBytes& font, std::size_t glyph, const TFixtureBox& box, std::size_t width, std::size_t height)
{
    const auto u = [width](std::size_t x) { return static_cast<float>(x) / static_cast<float>(width); };
    const auto v = [height](std::size_t y) { return static_cast<float>(y) / static_cast<float>(height); };
    const float corners[8] = {u(box.Left), v(box.Top), u(box.Right), v(box.Top),
                              u(box.Right), v(box.Bottom), u(box.Left), v(box.Bottom)};
    for (std::size_t index = 0; index < 8; ++index)
        SetCoordinateBits(font, glyph, index, FloatBits(corners[index]));
}

// Reads back what PutPixel writes. Each byte is widened to 32 unsigned bits first, so the shift by
// 24 cannot overflow a signed int.
std::uint32_t PixelAt(const TBytes& texture, std::size_t width, std::size_t x, std::size_t y)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= std::uint32_t{texture.at(8 + (y * width + x) * 4 + i)} << (8 * i);
    return value;
}

void PrintTo(const TPairMutation& mutation, std::ostream* out)
{
    *out << mutation.Label;
}

TPackedPairs MakePackedPairs()
{
    return MakePackedPairs(PackedNormalField, PackedKanjiField);
}

// The file names come from the constants, not from the fonts' bytes, so the fonts must carry
// PackedNormalField and PackedKanjiField for their textures to be found by name.
std::pair<std::string, std::string> WritePackedPairs(const TTempFolder& work, const TPackedPairs& pairs)
{
    MakeFolder(work.Path("packed"));
    const std::string folder = "packed/";
    const std::string normal = folder + std::string(PackedNormalFont);
    const std::string kanji = folder + std::string(PackedKanjiFont);
    WriteFontPair(work, normal, pairs.NormalFont, folder + std::string(PackedNormalField) + ".tex",
                  pairs.NormalTexture);
    WriteFontPair(work, kanji, pairs.KanjiFont, folder + std::string(PackedKanjiField) + ".tex", pairs.KanjiTexture);
    return {normal, kanji};
}

namespace {

// The strings and findings from here on must stay above PackedPairMutations: objects in one file
// are initialized from top to bottom, and building that table reads them.
const std::string WrongPixels =
    ": the merge would paste a 256 x 256 image cut from its first bytes, and the merged glyphs would show the "
    "wrong pixels";
const std::string MissesPastedImage = ": the merged glyphs would miss the pasted normal image";

TFinding NormalTextureOfBytes(std::size_t bytes)
{
    return {TFindingKind::NormalTextureWrongSize, "the normal texture normal_tex.tex holds " + std::to_string(bytes) +
                                                      " bytes, not the 262152 of 256 x 256 pixels" + WrongPixels};
}

TFinding NormalCellsOutside(const std::string& entries)
{
    return {TFindingKind::NormalCellsOutsideTexture,
            "the normal font normal.fnt has a cell reaching outside the 256 x 256 texture, or an infinite or NaN "
            "coordinate, in " + entries + ": after the merge it addresses pixels outside the pasted image"};
}

TFinding KanjiEntriesUnderPaste(const std::string& entries)
{
    return {TFindingKind::KanjiGlyphsUnderPaste,
            "the kanji font kanji.fnt has " + entries +
                " inside the 256 x 256 block at the top left that the paste overwrites: after the merge it shows the "
                "normal texture's pixels"};
}

const TFinding AlreadyMerged{
    TFindingKind::NormalPairAlreadyMerged,
    "the normal font normal.fnt is already merged: its texture normal_tex.tex holds 16777224 bytes, as a kanji "
    "texture does, and every coordinate of entries 0-253 lies within [0, 1/8]; merging it again would shrink "
    "every glyph 8 times"};

void SetCoordinates(TBytes& font, std::size_t entry, std::initializer_list<std::size_t> indices, float value)
{
    for (const std::size_t index : indices)
        SetCoordinateBits(font, entry, index, FloatBits(value));
}

// Of the eight coordinates (left, top, right, top, right, bottom, left, bottom), the ones of each edge.
constexpr std::initializer_list<std::size_t> LeftEdge{0, 6};
constexpr std::initializer_list<std::size_t> TopEdge{1, 3};
constexpr std::initializer_list<std::size_t> RightEdge{2, 4};
constexpr std::initializer_list<std::size_t> BottomEdge{5, 7};

} // namespace

// The labels become test names, so each must be unique and made of letters, digits and
// underscores. The functions capture nothing, as Apply is a plain function pointer.
const std::vector<TPairMutation> PackedPairMutations = {
    {"Clean", [](TPackedPairs&) {}, {}},
    {"KanjiFontAsTheNormalFont",
     [](TPackedPairs& pairs) {
         // Built again with the normal field, so that the font put in the normal one's place still
         // names normal_tex.
         pairs.NormalFont = MakePackedPairs(PackedNormalField, PackedNormalField).KanjiFont;
         pairs.NormalTexture = pairs.KanjiTexture;
     },
     // Its glyphs 0 ... 253 lie within the top-left block, as a merged font's do.
     {NormalTextureOfBytes(16777224), AlreadyMerged}},
    {"NormalTextureOf512x512", [](TPackedPairs& pairs) { pairs.NormalTexture.resize(8 + 512 * 512 * 4); },
     {NormalTextureOfBytes(1048584)}},
    {"NormalTextureOf256x512", [](TPackedPairs& pairs) { pairs.NormalTexture.resize(8 + 256 * 512 * 4); },
     {NormalTextureOfBytes(524296)}},
    {"KanjiTextureOf1024Rows", [](TPackedPairs& pairs) { pairs.KanjiTexture.resize(8 + 2048 * 1024 * 4); },
     {{TFindingKind::KanjiTextureWrongSize,
       "the kanji texture kanji_tex.tex holds 1024 rows of 2048 pixels, fewer than 2048" + MissesPastedImage}}},
    {"KanjiTextureOf4096Rows", [](TPackedPairs& pairs) { pairs.KanjiTexture.resize(8 + 2048 * 4096 * 4); },
     {{TFindingKind::KanjiTextureWrongSize,
       "the kanji texture kanji_tex.tex holds 4096 rows of 2048 pixels, more than 2048" + MissesPastedImage}}},
    {"CoordinatesOf0And1", [](TPackedPairs& pairs) { SetGlyphBox(pairs.NormalFont, 65, {0, 0, 256, 256}, 256, 256); },
     {}},
    // Its cell is 243,243,256,256.
    {"CoordinatesOf1Point0000001",
     [](TPackedPairs& pairs) {
         SetGlyphBox(pairs.NormalFont, 65, {243, 243, 256, 256}, 256, 256);
         // Comes after SetGlyphBox, which writes all eight coordinates and would undo it. The
         // literal becomes the first float above 1, about 1.00000012.
         SetCoordinates(pairs.NormalFont, 65, RightEdge, 1.0000001f);
         SetCoordinates(pairs.NormalFont, 65, BottomEdge, 1.0000001f);
     },
     {}},
    {"CoordinatesOfMinus1em45",
     [](TPackedPairs& pairs) {
         // The literal rounds to the negative float closest to zero, about -1.4e-45.
         SetCoordinates(pairs.NormalFont, 33, LeftEdge, -1e-45f);
         SetCoordinates(pairs.NormalFont, 33, TopEdge, -1e-45f);
     },
     {}},
    {"CellCrossingTheRightEdge",
     [](TPackedPairs& pairs) { SetGlyphBox(pairs.NormalFont, 65, {250, 100, 257, 112}, 256, 256); },
     {NormalCellsOutside("entry 65")}},
    {"CoordinateOf1Point5", [](TPackedPairs& pairs) { SetCoordinateBits(pairs.NormalFont, 65, 2, FloatBits(1.5f)); },
     {NormalCellsOutside("entry 65")}},
    {"MergedPairAsTheNormalFont",
     [](TPackedPairs& pairs) {
         pairs.NormalFont = ExpectedMergedFont(pairs.NormalFont, pairs.KanjiFont, PackedNormalField);
         pairs.NormalTexture = ExpectedMergedTexture(pairs.NormalTexture, pairs.KanjiTexture);
     },
     {NormalTextureOfBytes(16777224), AlreadyMerged}},
    // A glyph touching the normal texture's edge (coordinate 1) lies at exactly 1/8 once merged.
    {"MergedPairWithAGlyphAtTheEdgeAsTheNormalFont",
     [](TPackedPairs& pairs) {
         // The box has to be set before the merge, which turns its 1 into 256 / 2048 = 0.125. Set
         // afterwards, the coordinate would stay 1, far outside [0, 1/8].
         SetGlyphBox(pairs.NormalFont, 65, {0, 0, 256, 256}, 256, 256);
         pairs.NormalFont = ExpectedMergedFont(pairs.NormalFont, pairs.KanjiFont, PackedNormalField);
         pairs.NormalTexture = ExpectedMergedTexture(pairs.NormalTexture, pairs.KanjiTexture);
     },
     {NormalTextureOfBytes(16777224), AlreadyMerged}},
    {"KanjiEntry254InThePastedBlock",
     [](TPackedPairs& pairs) { SetGlyphBox(pairs.KanjiFont, 254, {200, 200, 224, 224}, 2048, 2048); },
     {KanjiEntriesUnderPaste("entry 254")}},
    {"KanjiEntry254StraddlingThePastedBlock",
     [](TPackedPairs& pairs) { SetGlyphBox(pairs.KanjiFont, 254, {240, 240, 264, 264}, 2048, 2048); },
     {KanjiEntriesUnderPaste("entry 254")}},
    {"KanjiEntry254BesideThePastedBlock",
     [](TPackedPairs& pairs) { SetGlyphBox(pairs.KanjiFont, 254, {256, 0, 280, 24}, 2048, 2048); }, {}},
};
