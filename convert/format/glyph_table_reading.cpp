#include "glyph_table_reading.h"

#include "font_layout.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
constexpr char Delimiter = ',';
constexpr char Quote = '"';
constexpr std::uint32_t QuietNaN = 0x7FC00000;
constexpr std::size_t FirstBytesLength = FontLayout::CoordinatesOffsetInEntry;
constexpr std::size_t HexDigitsPerByte = 2;
constexpr std::size_t LongestShownField = 40;

enum class TColumn { Entry, Coordinate, FirstBytes, Left, Top, Right, Bottom };

struct TColumnName {
    std::string_view Name;
    TColumn Column;
    std::size_t Coordinate = 0;
};

constexpr std::array<TColumnName, 14> ColumnNames{{
    {"entry", TColumn::Entry},          {"c0", TColumn::Coordinate, 0},    {"c1", TColumn::Coordinate, 1},
    {"c2", TColumn::Coordinate, 2},     {"c3", TColumn::Coordinate, 3},    {"c4", TColumn::Coordinate, 4},
    {"c5", TColumn::Coordinate, 5},     {"c6", TColumn::Coordinate, 6},    {"c7", TColumn::Coordinate, 7},
    {"bytes_0_3", TColumn::FirstBytes}, {"left", TColumn::Left},           {"top", TColumn::Top},
    {"right", TColumn::Right},          {"bottom", TColumn::Bottom},
}};
constexpr std::size_t CellColumnCount = 4;
constexpr std::size_t FirstCoordinateName = 1;

std::string_view Trimmed(std::string_view field)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!field.empty() && blank(field.front()))
        field.remove_prefix(1);
    while (!field.empty() && blank(field.back()))
        field.remove_suffix(1);
    // A spreadsheet may quote any field; the table's fields hold no quote or delimiter.
    if (field.size() >= 2 && field.front() == Quote && field.back() == Quote)
        field = field.substr(1, field.size() - 2);
    return field;
}

std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t end = line.find(Delimiter, start);
        fields.push_back(Trimmed(line.substr(start, end == std::string_view::npos ? end : end - start)));
        if (end == std::string_view::npos)
            return fields;
        start = end + 1;
    }
}

// A field as the message shows it: quoted, cut when long.
std::string Shown(std::string_view field)
{
    std::string shown(field.substr(0, LongestShownField));
    if (field.size() > LongestShownField)
        shown += "...";
    return "\"" + shown + "\"";
}

// Where each column is in a row.
struct TLayout {
    std::size_t FieldCount = 0;
    std::size_t Entry = 0;
    std::array<std::size_t, FontLayout::CoordinatesPerGlyph> Coordinates{};
    std::optional<std::size_t> FirstBytes;
    // Left, top, right, bottom.
    std::optional<std::array<std::size_t, CellColumnCount>> Cell;
};

TLayout ReadHeader(std::string_view line, std::size_t lineNumber)
{
    const auto names = Fields(line);
    std::map<TColumn, std::map<std::size_t, std::size_t>> found;
    for (std::size_t index = 0; index < names.size(); ++index) {
        const auto known = std::find_if(ColumnNames.begin(), ColumnNames.end(),
                                        [&](const TColumnName& column) { return column.Name == names[index]; });
        if (known == ColumnNames.end())
            throw TGlyphTableError(lineNumber, "the column " + Shown(names[index]) +
                                                   " is none of entry, c0 ... c7, bytes_0_3, left, top, right, bottom");
        if (!found[known->Column].emplace(known->Coordinate, index).second)
            throw TGlyphTableError(lineNumber, "the column " + std::string(known->Name) + " is there twice");
    }
    const auto column = [&](TColumn kind, std::size_t coordinate = 0) -> std::optional<std::size_t> {
        const auto& columns = found[kind];
        const auto place = columns.find(coordinate);
        return place == columns.end() ? std::nullopt : std::optional(place->second);
    };
    TLayout layout;
    layout.FieldCount = names.size();
    for (const TColumnName& name : ColumnNames) {
        const bool required = name.Column == TColumn::Entry || name.Column == TColumn::Coordinate;
        if (required && !column(name.Column, name.Coordinate))
            throw TGlyphTableError(lineNumber, "the column " + std::string(name.Name) + " is missing");
    }
    layout.Entry = *column(TColumn::Entry);
    for (std::size_t coordinate = 0; coordinate < FontLayout::CoordinatesPerGlyph; ++coordinate)
        layout.Coordinates[coordinate] = *column(TColumn::Coordinate, coordinate);
    layout.FirstBytes = column(TColumn::FirstBytes);
    const std::array cell{column(TColumn::Left), column(TColumn::Top), column(TColumn::Right), column(TColumn::Bottom)};
    const auto given = std::count_if(cell.begin(), cell.end(), [](const auto& place) { return place.has_value(); });
    if (given == static_cast<std::ptrdiff_t>(CellColumnCount))
        layout.Cell = std::array{*cell[0], *cell[1], *cell[2], *cell[3]};
    else if (given != 0)
        throw TGlyphTableError(lineNumber, "left, top, right and bottom go together: give all four or none");
    return layout;
}

template <typename T>
std::optional<T> WholeNumber(std::string_view field)
{
    T value{};
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size() || field.empty())
        return std::nullopt;
    return value;
}

std::uint32_t CoordinateBits(std::string_view field, std::string_view column, std::uint32_t stored,
                             std::size_t lineNumber)
{
    float value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error == std::errc::result_out_of_range)
        throw TGlyphTableError(lineNumber, std::string(column) + " " + Shown(field) +
                                               " is beyond the range of a single-precision value");
    if (error != std::errc() || end != field.data() + field.size() || field.empty())
        throw TGlyphTableError(lineNumber, std::string(column) + " " + Shown(field) + " is not a number");
    if (std::isnan(value))
        return std::isnan(std::bit_cast<float>(stored)) ? stored : QuietNaN;
    return std::bit_cast<std::uint32_t>(value);
}

std::optional<std::array<std::uint8_t, FirstBytesLength>> HexBytes(std::string_view field)
{
    if (field.size() != FirstBytesLength * HexDigitsPerByte)
        return std::nullopt;
    std::array<std::uint8_t, FirstBytesLength> bytes{};
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        const auto digits = field.substr(index * HexDigitsPerByte, HexDigitsPerByte);
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), bytes[index], 16);
        if (error != std::errc() || end != digits.data() + digits.size())
            return std::nullopt;
    }
    return bytes;
}

std::string CellText(const std::optional<TPixelBox>& cell)
{
    if (!cell)
        return "none";
    return "(" + std::to_string(cell->Left) + ", " + std::to_string(cell->Top) + ", " + std::to_string(cell->Right) +
           ", " + std::to_string(cell->Bottom) + ")";
}

// The cell that the row gives: none for four empty fields.
std::optional<TPixelBox> GivenCell(const std::vector<std::string_view>& fields,
                                   const std::array<std::size_t, CellColumnCount>& columns, std::size_t entry,
                                   std::size_t lineNumber)
{
    if (std::all_of(columns.begin(), columns.end(), [&](std::size_t column) { return fields[column].empty(); }))
        return std::nullopt;
    std::array<std::int64_t, CellColumnCount> edges{};
    for (std::size_t side = 0; side < CellColumnCount; ++side) {
        const auto edge = WholeNumber<std::int64_t>(fields[columns[side]]);
        if (!edge)
            throw TGlyphTableError(lineNumber, "the cell of entry " + std::to_string(entry) + " holds " +
                                                   Shown(fields[columns[side]]) +
                                                   ", which is not a whole number of pixels");
        edges[side] = *edge;
    }
    return TPixelBox{edges[0], edges[1], edges[2], edges[3]};
}

struct TRowEdit {
    std::size_t Entry;
    std::array<std::uint32_t, FontLayout::CoordinatesPerGlyph> Coordinates;
    std::optional<std::array<std::uint8_t, FirstBytesLength>> FirstBytes;
};

TRowEdit ReadRow(const std::vector<std::string_view>& fields, const TLayout& layout, const TMemoryStreamFnt& font,
                 TTextureGeometry geometry, std::size_t lineNumber)
{
    if (fields.size() != layout.FieldCount)
        throw TGlyphTableError(lineNumber, std::to_string(fields.size()) + " fields where the header has " +
                                               std::to_string(layout.FieldCount));
    const std::string_view entryField = fields[layout.Entry];
    const auto entry = WholeNumber<std::int64_t>(entryField);
    if (!entry)
        throw TGlyphTableError(lineNumber, "entry " + Shown(entryField) + " is not a number");
    if (*entry < 0 || *entry >= static_cast<std::int64_t>(FontLayout::GlyphCount))
        throw TGlyphTableError(lineNumber, "entry " + std::string(entryField) + " is outside 0 to " +
                                               std::to_string(FontLayout::GlyphCount - 1));

    TRowEdit edit{static_cast<std::size_t>(*entry), {}, std::nullopt};
    TGlyphCoordinates values{};
    for (std::size_t coordinate = 0; coordinate < FontLayout::CoordinatesPerGlyph; ++coordinate) {
        const auto stored = ReadUint32LE(font.Bytes(FontLayout::CoordinateOffset(edit.Entry, coordinate),
                                                    FontLayout::CoordinateSize)
                                             .first<FontLayout::CoordinateSize>());
        edit.Coordinates[coordinate] = CoordinateBits(fields[layout.Coordinates[coordinate]],
                                                      ColumnNames[FirstCoordinateName + coordinate].Name, stored, lineNumber);
        values[coordinate] = std::bit_cast<float>(edit.Coordinates[coordinate]);
    }
    if (layout.FirstBytes) {
        edit.FirstBytes = HexBytes(fields[*layout.FirstBytes]);
        if (!edit.FirstBytes)
            throw TGlyphTableError(lineNumber, "bytes_0_3 " + Shown(fields[*layout.FirstBytes]) +
                                                   " is not four bytes in hex (eight digits)");
    }
    if (layout.Cell) {
        const auto given = GivenCell(fields, *layout.Cell, edit.Entry, lineNumber);
        const auto made = GlyphCell(values, geometry);
        if (given != made)
            throw TGlyphTableError(lineNumber, "the cell of entry " + std::to_string(edit.Entry) + " is " +
                                                   CellText(given) + ", but its coordinates make " + CellText(made) +
                                                   ": the game reads the coordinates, so edit those (or leave out the "
                                                   "columns left, top, right and bottom)");
    }
    return edit;
}

bool IsBlank(const std::vector<std::string_view>& fields)
{
    return std::all_of(fields.begin(), fields.end(), [](std::string_view field) { return field.empty(); });
}

} // namespace

TGlyphTableError::TGlyphTableError(std::size_t line, const std::string& problem)
    : std::runtime_error("line " + std::to_string(line) + ": " + problem), FLine(line)
{
}

TMemoryStreamFnt WithGlyphTable(const TMemoryStreamFnt& font, std::string_view csv, TTextureGeometry geometry)
{
    if (csv.starts_with(ByteOrderMark))
        csv.remove_prefix(ByteOrderMark.size());
    std::optional<TLayout> layout;
    std::vector<TRowEdit> edits;
    std::array<std::size_t, FontLayout::GlyphCount> lineOfEntry{};
    std::size_t lineNumber = 0;
    for (std::size_t start = 0; start < csv.size();) {
        const std::size_t end = std::min(csv.find('\n', start), csv.size());
        std::string_view line = csv.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        const auto fields = Fields(line);
        if (IsBlank(fields))
            continue;
        if (!layout) {
            layout = ReadHeader(line, lineNumber);
            continue;
        }
        TRowEdit edit = ReadRow(fields, *layout, font, geometry, lineNumber);
        if (lineOfEntry[edit.Entry] != 0)
            throw TGlyphTableError(lineNumber, "entry " + std::to_string(edit.Entry) + " is there twice (first on line " +
                                                   std::to_string(lineOfEntry[edit.Entry]) + ")");
        lineOfEntry[edit.Entry] = lineNumber;
        edits.push_back(edit);
    }
    if (!layout)
        throw TGlyphTableError(1, "there is no header line (entry,c0,c1,...)");

    TMemoryStreamFnt edited = font;
    for (const TRowEdit& edit : edits) {
        if (edit.FirstBytes)
            std::copy(edit.FirstBytes->begin(), edit.FirstBytes->end(),
                      edited.Bytes(FontLayout::GlyphEntryOffset(edit.Entry), FirstBytesLength).begin());
        for (std::size_t coordinate = 0; coordinate < FontLayout::CoordinatesPerGlyph; ++coordinate)
            WriteUint32LE(edited.Bytes(FontLayout::CoordinateOffset(edit.Entry, coordinate), FontLayout::CoordinateSize)
                              .first<FontLayout::CoordinateSize>(),
                          edit.Coordinates[coordinate]);
    }
    return edited;
}
