#pragma once

// What an edit changes, told before it is written: an editor or a spreadsheet may have changed far
// more than the user did (transparent pixels' colours zeroed, coordinates rounded).

#include "byte_image.h"
#include "glyph_geometry.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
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

// The pixels of a texture that an edit changes, gathered as its rows come, one bit for each
// pixel that the game's geometry places: what they mean for the cells is found once the font's
// edit is known too.
class TPixelChanges {
public:
    // For a texture of textureSize bytes, its pixels placed on geometry.
    TPixelChanges(std::uint64_t textureSize, TTextureGeometry geometry);

    // The next whole pixels after those given so far, as they were and as they become.
    void Add(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after);
    bool Any() const { return FCounts.ColourOnly + FCounts.AlphaOnly + FCounts.ColourAndAlpha > 0; }

    // The changed pixels placed on the cells that font gives them.
    TPictureChanges Placed(const TMemoryStreamFnt& font) const;

private:
    bool ChangedAt(std::size_t row, std::size_t x) const { return FChanged[row * FGeometry.Width + x]; }

    TTextureGeometry FGeometry;
    // The rows of the geometry that the texture's pixels fill whole; later pixels lie in no cell.
    std::size_t FPlacedRows;
    std::size_t FNextPixel = 0;
    TPictureChanges FCounts;
    std::vector<bool> FChanged;
    std::vector<bool> FRowChanged;
};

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
