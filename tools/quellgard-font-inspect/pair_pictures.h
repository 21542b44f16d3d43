#pragma once

#include "inspected_pair.h"
#include "output_file.h"
#include "texture_picture.h"

#include <cstddef>
#include <optional>
#include <string>

// Pictures of where the game finds each glyph, as PNG files, drawn row by row straight into the
// output so that memory stays flat at any scale. Throw TConvertError naming path.

// Glyphs in a sheet cell of their own are cut to this many texture pixels each way.
inline constexpr std::size_t MaxGlyphCellSide = 128;
inline constexpr std::size_t MaxPictureScale = 8;

struct TPictureOptions {
    TPixelOrder Order = TPixelOrder::Rgba;
    // Each texture pixel becomes a Scale x Scale block; by default DefaultGlyphScale for the
    // sheet, 1 for the boxes.
    std::optional<std::size_t> Scale;
    // The boxes' entry numbers, drawn over the picture.
    bool Labels = false;
    // The boxes' texture with its own transparency, instead of over the checkerboard.
    bool Transparent = false;
};

// The smallest scale (at most 4) at which the tallest cell of entries 0 ... 253 is 32 pixels high.
std::size_t DefaultGlyphScale(const TInspectedPair& pair);

// Every entry cut out of the texture as the game would, under its entry number, on a
// checkerboard that shows transparency, in a grid: entries 0 ... 253 sixteen to a row in cells
// as large as the largest of theirs, then 254 and 255 in a row of their own, sized by theirs.
// Marks: a red cross for an entry whose coordinates are infinite or NaN, a grey slash for an
// empty box (no pixel), a red label for a cell that reaches outside the texture (what lies on
// it is shown, clipped).
void WriteGlyphsPicture(const TInspectedPair& pair, const TPictureOptions& options, TOutputFile& output,
                        const std::string& path);

// The texture, every row it holds, with each pixel as it stands (alpha kept) inside a margin of
// BoxesMargin pixels, and every cell outlined: entries 0 ... 253 green, 254 and 255 orange, a
// cell reaching outside the texture red; on a 2048-wide texture the block that a merge pastes,
// two pixels wide in magenta and black. At scale 3 and more an outline takes the outermost ring
// of the blocks on the cell's edge, so every block's centre shows its pixel; at 1 and 2 it lies
// just outside the cell, on no pixel of any cell.
inline constexpr std::size_t BoxesMargin = 2;
void WriteBoxesPicture(const TInspectedPair& pair, const TPictureOptions& options, TOutputFile& output,
                       const std::string& path);
