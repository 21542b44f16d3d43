#pragma once

// Font pairs as real ones look, for the checks before a merge and the inspector, and the ways of
// spoiling them that the checks must find.

#include "fixtures.h"
#include "pair_checks.h"

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A normal and a kanji pair as a packing tool makes them from real glyph images: glyphs of
// different sizes packed in rows with gaps between them, coordinates that are pixel edges as
// fractions of the texture's size, no glyph for the control characters, and one glyph shared
// by two entries. The kanji font's glyphs 0 ... 253 lie in the block that the merge pastes over,
// its glyphs 254 and 255 to the right of it.
struct TPackedPairs {
    TBytes NormalFont;
    TBytes NormalTexture;
    TBytes KanjiFont;
    TBytes KanjiTexture;
};
TPackedPairs MakePackedPairs(std::string_view normalTextureField, std::string_view kanjiTextureField);

// Pixels [Left, Right) x [Top, Bottom).
struct TFixtureBox {
    std::size_t Left, Top, Right, Bottom;
};

// Where MakePackedPairs put the glyph of entry, in the kanji font or the normal font's; none for
// an entry without one.
std::optional<TFixtureBox> PackedCell(bool kanji, std::size_t entry);

// Every coordinate of glyph in font set from box on a texture of width x height pixels.
void SetGlyphBox(TBytes& font, std::size_t glyph, const TFixtureBox& box, std::size_t width, std::size_t height);

// The texture's pixel at column x, row y of a texture width pixels wide, as it stands.
std::uint32_t PixelAt(const TBytes& texture, std::size_t width, std::size_t x, std::size_t y);

// One way of spoiling the packed pairs (files named as by PackedPairNames), and what the checks
// before a merge find in the result, in order.
struct TPairMutation {
    const char* Label;
    void (*Apply)(TPackedPairs& pairs);
    std::vector<TFinding> Findings;
};

// The files the mutations' findings name: the fonts' names and the textures their fields name.
inline constexpr std::string_view PackedNormalFont = "normal.fnt";
inline constexpr std::string_view PackedNormalField = "normal_tex";
inline constexpr std::string_view PackedKanjiFont = "kanji.fnt";
inline constexpr std::string_view PackedKanjiField = "kanji_tex";

// Rows print as their labels, in test names and failures alike.
void PrintTo(const TPairMutation& mutation, std::ostream* out);

// The packed pairs with the fields above.
TPackedPairs MakePackedPairs();

// Writes the pairs in work's folder "packed", each texture under the name its font's field
// gives; returns the normal and the kanji font's paths relative to work.
std::pair<std::string, std::string> WritePackedPairs(const TTempFolder& work, const TPackedPairs& pairs);

extern const std::vector<TPairMutation> PackedPairMutations;
