/*
 * Builds the glyph table as one string, a line per entry in entry order, joining what small
 * formatters make of the coordinates, raw bytes and cell. Each line has the header's 14 fields,
 * also for an entry without a cell, so columns stay aligned.
 */
#include "glyph_table.h"

#include "font_layout.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

constexpr const char* Header = "entry,c0,c1,c2,c3,c4,c5,c6,c7,bytes_0_3,left,top,right,bottom\n";

std::string ShortestText(float value)
{
    // NaNs of every sign and payload read back as NaN.
    if (std::isnan(value))
        return "nan";
    // to_chars adds no terminating null, so the text ends at result.ptr. A long value such as
    // -1.1754944e-38 takes 14 characters.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string Hex(std::span<const std::uint8_t> bytes)
{
    std::string text;
    for (const std::uint8_t byte : bytes) {
        // Room for two digits and the null: byte 10 becomes 0a.
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        text += digits;
    }
    return text;
}

std::string CellFields(const std::optional<TPixelBox>& cell)
{
    // Three commas separate four empty fields; the comma ahead of them comes from the caller.
    if (!cell)
        return ",,,";
    return std::to_string(cell->Left) + "," + std::to_string(cell->Top) + "," + std::to_string(cell->Right) + "," +
           std::to_string(cell->Bottom);
}

} // namespace

std::string GlyphTableCsv(const TInspectedPair& pair)
{
    std::string csv = Header;
    for (std::size_t entry = 0; entry < FontLayout::GlyphCount; ++entry) {
        csv += std::to_string(entry);
        for (const float coordinate : GlyphCoordinates(pair.Font(), entry))
            csv += "," + ShortestText(coordinate);
        csv += "," + Hex(pair.Font().Bytes(FontLayout::GlyphEntryOffset(entry), FontLayout::CoordinatesOffsetInEntry));
        csv += "," + CellFields(pair.Cell(entry)) + "\n";
    }
    return csv;
}
