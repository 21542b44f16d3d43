#pragma once

// What an edit changes, told before it is written: an editor or a spreadsheet may have changed far
// more than the user did (transparent pixels' colours zeroed, coordinates rounded).

#include "byte_image.h"
#include "glyph_geometry.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct TPictureChanges {
    std::size_t ColourOnly = 0;
    std::size_t AlphaOnly = 0;
    std::size_t ColourAndAlpha = 0;
    // Of ColourOnly: pixels fully transparent before and after, which the game never shows.
    std::size_t TransparentColourOnly = 0;
    // Entries whose cells hold a changed pixel, in order.
    std::vector<std::size_t> Entries;
    std::size_t InNoCell = 0;
};

// The pixels of the texture's rows that differ, placed on the cells that font gives them on a
// texture of geometry. Both textures have the same size.
TPictureChanges PictureChanges(const TMemoryStreamTex& before, const TMemoryStreamTex& after,
                               const TMemoryStreamFnt& font, TTextureGeometry geometry);

struct TEntryChange {
    std::size_t Entry;
    std::optional<TPixelBox> CellBefore;
    std::optional<TPixelBox> CellAfter;
};

struct TTableChanges {
    std::vector<TEntryChange> Entries;
    // Coordinates that changed by less than half a pixel of the texture: rounded, most likely.
    std::size_t LessThanHalfAPixel = 0;
};

TTableChanges TableChanges(const TMemoryStreamFnt& before, const TMemoryStreamFnt& after, TTextureGeometry geometry);

// The lines that tell it; none when nothing changed.
std::vector<std::string> PictureSummary(const std::string& picture, const TPictureChanges& changes);
std::vector<std::string> TableSummary(const std::string& table, const TTableChanges& changes);
