#pragma once

// A glyph table edited as CSV, taken back into a font. The columns are those the inspector
// prints: entry and c0 ... c7 (required), bytes_0_3 (an entry's first four bytes in hex), and its
// cell, left, top, right and bottom (four empty fields for none). Read as spreadsheets save it:
// ',' or ';' between the fields (the header line's), RFC 4180 quoting, decimal commas where they
// cannot be the separator, whole numbers written as decimals. The table is outside input: every
// error names its line, and the habit of the program that saved it when one is the likely cause.

#include "byte_image.h"
#include "glyph_geometry.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

// Why a table cannot be taken; what() is "line N: " and the problem.
class TGlyphTableError : public std::runtime_error {
public:
    TGlyphTableError(std::size_t line, const std::string& problem);
    std::size_t Line() const { return FLine; }

private:
    std::size_t FLine;
};

// Far more than 256 rows of the longest fields take.
inline constexpr std::size_t MaxGlyphTableTextSize = 1 << 20;

// The font with the entries that csv names written into it, in any order and any subset: each
// coordinate the nearest single-precision value to its text (shortest decimals, inf, -inf, nan,
// -0); nan over a stored NaN keeps the stored bits, elsewhere it is 0x7FC00000. A row's cell,
// when the columns are there, is the edit when its coordinates are those stored (they are then
// made from it), and must otherwise be the one its coordinates make on a texture of geometry.
// Throws TGlyphTableError for the first line it cannot take, and then writes nothing.
// Precondition: HoldsGlyphTable(font).
TMemoryStreamFnt WithGlyphTable(const TMemoryStreamFnt& font, std::string_view csv, TTextureGeometry geometry);
