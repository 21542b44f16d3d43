#pragma once

// The checks that run before a merge: what would make the merged font plainly wrong in the
// game. Of a texture they need only its size, so they work on a texture that is not in memory.

#include "byte_image.h"
#include "glyph_geometry.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class TFindingKind {
    // The normal texture is not 256 x 256 pixels.
    NormalTextureWrongSize,
    // The kanji texture does not hold exactly 2048 rows of 2048 pixels.
    KanjiTextureWrongSize,
    // A cell of entries 0 ... 253 of the normal font reaches outside the 256 x 256 texture, or a
    // coordinate is infinite or NaN.
    NormalCellsOutsideTexture,
    // The normal pair is a merged one: its texture has kanji size and its coordinates were rescaled.
    NormalPairAlreadyMerged,
    // Entry 254 or 255 of the kanji font has a cell inside the block that the paste overwrites.
    KanjiGlyphsUnderPaste,
};

struct TFinding {
    TFindingKind Kind;
    // What the user reads, one line.
    std::string Text;
    bool operator==(const TFinding&) const = default;
};

// What the checks look at in a pair; the names are those the user knows the files by.
// GivenGeometry is the texture's size in pixels when the user says what it is; otherwise the
// checks take it from the file's size, as the merge does.
struct TPairFacts {
    const TMemoryStreamFnt& Font;
    std::uint64_t TextureSize;
    const std::string& FontName;
    const std::string& TextureName;
    std::optional<TTextureGeometry> GivenGeometry;
};

// The findings on a pair as the normal font of a merge, as the kanji font, and on both. A font
// that does not hold the glyph table gives none: Generate refuses it on its own.
std::vector<TFinding> CheckNormalPair(const TPairFacts& normal);
std::vector<TFinding> CheckKanjiPair(const TPairFacts& kanji);
std::vector<TFinding> CheckMerge(const TPairFacts& normal, const TPairFacts& kanji);
