/*
 * Applies a CSV table of glyph entries to a copy of a font. The header line fixes the delimiter
 * and the place of each column; after that a row is split into fields, checked against the stored
 * entry and turned into an edit. The edits are held back until the whole table has been read, so a
 * bad row throws with its line number and yields no font. A row may change a glyph through its
 * coordinates or, with those left as stored, through its pixel cell, and a row whose cell and
 * coordinates cannot be reconciled is refused.
 */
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
constexpr char CommaDelimiter = ',';
constexpr char Quote = '"';
// Written when the table says NaN and the font's own value is not one, so there are no stored bits
// to keep.
constexpr std::uint32_t QuietNaN = 0x7FC00000;
// The four bytes of an entry that lie ahead of its coordinates.
constexpr std::size_t FirstBytesLength = FontLayout::CoordinatesOffsetInEntry;
constexpr std::size_t HexDigitsPerByte = 2;
constexpr std::size_t LongestShownField = 40;

enum class TColumn { Entry, Coordinate, FirstBytes, Left, Top, Right, Bottom };

struct TColumnName {
    std::string_view Name;
    TColumn Column;
    std::size_t Coordinate = 0;
};

// c0 to c7 must stay together and in order from index FirstCoordinateName, because ReadRow finds
// the name for its messages by adding the coordinate's number to that index.
constexpr std::array<TColumnName, 14> ColumnNames{{
    {"entry", TColumn::Entry},          {"c0", TColumn::Coordinate, 0},    {"c1", TColumn::Coordinate, 1},
    {"c2", TColumn::Coordinate, 2},     {"c3", TColumn::Coordinate, 3},    {"c4", TColumn::Coordinate, 4},
    {"c5", TColumn::Coordinate, 5},     {"c6", TColumn::Coordinate, 6},    {"c7", TColumn::Coordinate, 7},
    {"bytes_0_3", TColumn::FirstBytes}, {"left", TColumn::Left},           {"top", TColumn::Top},
    {"right", TColumn::Right},          {"bottom", TColumn::Bottom},
}};
constexpr std::size_t CellColumnCount = 4;
constexpr std::size_t FirstCoordinateName = 1;

constexpr char SemicolonDelimiter = ';';
constexpr char DecimalPoint = '.';
constexpr char DecimalComma = ',';

// A field as the table gives it: its text with the quotes taken off, and whether it was quoted.
struct TField {
    std::string Text;
    bool Quoted = false;
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The result is a view into the same characters, so it lives no longer than the field's text.
std::string_view Trimmed(std::string_view field)
{
    while (!field.empty() && IsBlank(field.front()))
        field.remove_prefix(1);
    while (!field.empty() && IsBlank(field.back()))
        field.remove_suffix(1);
    return field;
}

// The fields of a line as RFC 4180 has them: a quoted field may hold the delimiter, and "" in it
// is a quote. Blanks around a field are not part of it.
std::vector<TField> Fields(std::string_view line, char delimiter, std::size_t lineNumber)
{
    std::vector<TField> fields;
    std::size_t at = 0;
    // Each round reads one field and returns only straight after it, so a delimiter at the end of
    // the line still yields an empty last field: "1,2," has three. An empty line has one empty
    // field.
    for (;;) {
        while (at < line.size() && IsBlank(line[at]))
            ++at;
        TField field;
        if (at < line.size() && line[at] == Quote) {
            field.Quoted = true;
            for (++at;; ++at) {
                // The caller cuts the table at line breaks before it comes here, so a quoted field
                // that spans two lines ends up here as well.
                if (at >= line.size())
                    throw TGlyphTableError(lineNumber, "a quoted field is not closed: a quote is missing");
                if (line[at] == Quote) {
                    // The pair stands for one quote and the field goes on: "a""b" in the table is
                    // read as a"b. The extra step skips the second quote, which would otherwise
                    // close the field.
                    if (at + 1 < line.size() && line[at + 1] == Quote) {
                        field.Text += Quote;
                        ++at;
                        continue;
                    }
                    ++at;
                    break;
                }
                field.Text += line[at];
            }
            // The search starts behind the closing quote, so delimiters inside the quotes are not
            // found. Without a further delimiter the field runs to the end of the line.
            const std::size_t end = std::min(line.find(delimiter, at), line.size());
            if (!Trimmed(line.substr(at, end - at)).empty())
                throw TGlyphTableError(lineNumber, "a quoted field is followed by more than blanks before the next "
                                                   "delimiter");
            at = end;
        } else {
            // A quote that is not the first character of a field has no special meaning here and
            // stays in the text.
            const std::size_t end = std::min(line.find(delimiter, at), line.size());
            field.Text = std::string(Trimmed(line.substr(at, end - at)));
            at = end;
        }
        fields.push_back(std::move(field));
        if (at >= line.size())
            return fields;
        // Steps over the delimiter. When that was the last character, the next round finds nothing
        // and adds the empty field.
        ++at;
    }
}

// The delimiter of a table, from its header line: spreadsheets in many locales save ';'.
char DelimiterOf(std::string_view header)
{
    std::size_t commas = 0, semicolons = 0;
    bool quoted = false;
    // Quoted parts do not count, and a doubled quote flips the state twice and so leaves it as it
    // was. A tie, or a header with neither character, gives the comma: entry;c0;"a,b" has two
    // semicolons against no comma and gives ';'.
    for (const char c : header) {
        if (c == Quote)
            quoted = !quoted;
        else if (!quoted && c == CommaDelimiter)
            ++commas;
        else if (!quoted && c == SemicolonDelimiter)
            ++semicolons;
    }
    return semicolons > commas ? SemicolonDelimiter : CommaDelimiter;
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
    // The other members are positions in a row's field list. They are below this count, so a row
    // with exactly this many fields can be indexed by them without a further check.
    std::size_t FieldCount = 0;
    std::size_t Entry = 0;
    std::array<std::size_t, FontLayout::CoordinatesPerGlyph> Coordinates{};
    // Without this column, a row leaves the first bytes of its entry as the font has them.
    std::optional<std::size_t> FirstBytes;
    // Left, top, right, bottom.
    std::optional<std::array<std::size_t, CellColumnCount>> Cell;
};

// Why a header names a column that is none of the table's, when a habit of the program that
// saved it is the likely cause.
std::string UnknownColumn(const std::vector<TField>& names, std::size_t index)
{
    const std::string& name = names[index].Text;
    if (name.empty() && index == 0)
        return "the first column has no name, as pandas writes its index: write the table with index=False, or "
               "delete that column";
    // A single unknown name means that the line was not split at all, as with a table saved with
    // tabs.
    if (names.size() == 1)
        return "the header line " + Shown(name) + " has no \",\" or \";\" between its column names: save the table "
               "as CSV, with \",\" or \";\" between the fields";
    return "the column " + Shown(name) + " is none of entry, c0 ... c7, bytes_0_3, left, top, right, bottom";
}

// Two passes: the first places the names found and refuses unknown or repeated ones, the second
// looks for required names that are missing. The columns may come in any order.
TLayout ReadHeader(const std::vector<TField>& names, std::size_t lineNumber)
{
    // Column kind, then coordinate number, then position in the row. Kinds other than Coordinate
    // use the number 0.
    std::map<TColumn, std::map<std::size_t, std::size_t>> found;
    for (std::size_t index = 0; index < names.size(); ++index) {
        // The comparison is exact, so "Entry" with a capital is an unknown column.
        const auto known = std::find_if(ColumnNames.begin(), ColumnNames.end(),
                                        [&](const TColumnName& column) { return column.Name == names[index].Text; });
        if (known == ColumnNames.end())
            throw TGlyphTableError(lineNumber, UnknownColumn(names, index));
        // emplace leaves an existing key alone and reports false, which is how a repeated column
        // shows.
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
    // Has to precede the lookups below, which dereference the optional positions of entry and c0
    // to c7 without testing them.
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
    // Part of a cell could not be compared with the one the coordinates make, so one to three of
    // these columns are an error. With none, rows get no cell check.
    const auto given = std::count_if(cell.begin(), cell.end(), [](const auto& place) { return place.has_value(); });
    if (given == static_cast<std::ptrdiff_t>(CellColumnCount))
        layout.Cell = std::array{*cell[0], *cell[1], *cell[2], *cell[3]};
    else if (given != 0)
        throw TGlyphTableError(lineNumber, "left, top, right and bottom go together: give all four or none");
    return layout;
}

// How the table writes numbers: a decimal comma is read where it cannot be the delimiter (in a
// ';' table, and in a quoted field).
struct TNumberStyle {
    char Delimiter = CommaDelimiter;
};

// The field's text with a decimal comma made a point, where the style allows one.
std::string AsDecimal(const TField& field, TNumberStyle style)
{
    std::string text = field.Text;
    // An unquoted field of a ',' table was already split at its commas, so none can be left in it.
    const bool commaAllowed = style.Delimiter == SemicolonDelimiter || field.Quoted;
    // Only a lone comma without a point is changed: 0,5 becomes 0.5, while 1,234.5 stays as it is
    // and later fails as a number. A quoted "1,234" therefore means 1.234, not 1234.
    if (commaAllowed && std::count(text.begin(), text.end(), DecimalComma) == 1 &&
        text.find(DecimalPoint) == std::string::npos)
        std::replace(text.begin(), text.end(), DecimalComma, DecimalPoint);
    return text;
}

// A whole number, also as a spreadsheet may write one: 9.0, 9,00.
std::optional<std::int64_t> WholeNumber(const TField& field, TNumberStyle style)
{
    std::string text = AsDecimal(field, style);
    // Cuts the fraction when it has digits and they are zeros: 9.0 and 9.00 become 9. Both "9.5"
    // and "9." keep their point and are refused by the end test below.
    if (const auto point = text.find(DecimalPoint); point != std::string::npos && point + 1 < text.size() &&
                                                    text.find_first_not_of('0', point + 1) == std::string::npos)
        text.resize(point);
    std::int64_t value{};
    // from_chars ignores the locale, skips no blanks and takes no plus sign. It also stops quietly
    // at the first character that does not fit, so the end must be compared to turn down "12px".
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// Gives the bit pattern to store for a coordinate field. The stored bits matter only for NaN,
// whose text does not carry the payload.
std::uint32_t CoordinateBits(const TField& given, TNumberStyle style, std::string_view column, std::uint32_t stored,
                             std::size_t lineNumber)
{
    const std::string text = AsDecimal(given, style);
    const std::string_view field = text;
    float value = 0;
    // This also reads "inf" and "nan", so a font that holds such values can be written out and
    // read back.
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // Tested ahead of the general error so that 1e50 is reported as too large for a float rather
    // than as no number.
    if (error == std::errc::result_out_of_range)
        throw TGlyphTableError(lineNumber, std::string(column) + " " + Shown(field) +
                                               " is beyond the range of a single-precision value");
    if (error != std::errc() || end != field.data() + field.size() || field.empty())
        throw TGlyphTableError(lineNumber, std::string(column) + " " + Shown(field) + " is not a number");
    // Keeping a stored NaN bit for bit makes an untouched row count as unchanged in ReadRow; a
    // fixed pattern would make it look edited.
    if (std::isnan(value))
        return std::isnan(std::bit_cast<float>(stored)) ? stored : QuietNaN;
    return std::bit_cast<std::uint32_t>(value);
}

// A spreadsheet takes 00000000 for a number and saves 0.
bool LostLeadingZeros(std::string_view field)
{
    // Fewer than eight characters, hex digits throughout. An empty field is left to the general
    // message, since there is no sign of a number in it.
    return !field.empty() && field.size() < FirstBytesLength * HexDigitsPerByte &&
           field.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

std::optional<std::array<std::uint8_t, FirstBytesLength>> HexBytes(std::string_view field)
{
    // The exact length comes first, so the substr calls below get two digits apiece. The bytes
    // keep the order in which they are written: 0000803F gives 00 00 80 3F.
    if (field.size() != FirstBytesLength * HexDigitsPerByte)
        return std::nullopt;
    std::array<std::uint8_t, FirstBytesLength> bytes{};
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        const auto digits = field.substr(index * HexDigitsPerByte, HexDigitsPerByte);
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), bytes[index], 16);
        // For "1G" from_chars succeeds after the 1, and only the end position shows the stray
        // character.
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
std::optional<TPixelBox> GivenCell(const std::vector<TField>& fields,
                                   const std::array<std::size_t, CellColumnCount>& columns, std::size_t entry,
                                   TNumberStyle style, std::size_t lineNumber)
{
    // Four empty fields are how a row states that its glyph has no cell. With some filled and some
    // empty, the empty one fails as a whole number below.
    if (std::all_of(columns.begin(), columns.end(), [&](std::size_t column) { return fields[column].Text.empty(); }))
        return std::nullopt;
    std::array<std::int64_t, CellColumnCount> edges{};
    for (std::size_t side = 0; side < CellColumnCount; ++side) {
        const auto edge = WholeNumber(fields[columns[side]], style);
        if (!edge)
            throw TGlyphTableError(lineNumber, "the cell of entry " + std::to_string(entry) + " holds " +
                                                   Shown(fields[columns[side]].Text) +
                                                   ", which is not a whole number of pixels");
        edges[side] = *edge;
    }
    // The columns are stored as left, top, right, bottom, the order of the box's members. Crossed
    // or equal edges pass here and are caught when ReadRow compares cells.
    return TPixelBox{edges[0], edges[1], edges[2], edges[3]};
}

// Coordinates whose cell on geometry is cell: each (u, v) point at the corner of cell that it
// held of its own cell (left or right, top or bottom), or, when its own cell is none, at the
// corners in the order top left, top right, bottom right, bottom left.
TGlyphCoordinates CoordinatesOfCell(const TGlyphCoordinates& now, const TPixelBox& cell, TTextureGeometry geometry)
{
    // None when the present coordinates make no cell, and then the fixed corner order below is
    // used.
    const auto own = GlyphCell(now, geometry);
    constexpr std::array<bool, 4> RightInOrder{false, true, true, false};
    constexpr std::array<bool, 4> BottomInOrder{false, false, true, true};
    const auto width = static_cast<float>(geometry.Width);
    const auto height = static_cast<float>(geometry.Height);
    TGlyphCoordinates moved{};
    for (std::size_t point = 0; point < FontLayout::CoordinatesPerGlyph / 2; ++point) {
        const std::size_t u = 2 * point, v = 2 * point + 1;
        // A point counts as right when its rounded edge lies beyond the left side of its own cell.
        // Testing the position and not the index keeps a mirrored or turned glyph that way. On a
        // width of 256, u 0.25 is edge 64, the left side, and u 0.5 is edge 128, so a new cell
        // from 70 to 134 gives 70/256 and 134/256.
        const bool right = own ? std::floor(now[u] * width + 0.5f) > static_cast<float>(own->Left) : RightInOrder[point];
        const bool bottom = own ? std::floor(now[v] * height + 0.5f) > static_cast<float>(own->Top) : BottomInOrder[point];
        // The division can round, and a geometry without rows makes the v values infinite or NaN,
        // so the caller has to check the cell that results.
        moved[u] = static_cast<float>(right ? cell.Right : cell.Left) / width;
        moved[v] = static_cast<float>(bottom ? cell.Bottom : cell.Top) / height;
    }
    return moved;
}

// One row after its checks, ready to be written. Coordinates are kept as bit patterns so that NaN
// payloads survive until then.
struct TRowEdit {
    std::size_t Entry;
    std::array<std::uint32_t, FontLayout::CoordinatesPerGlyph> Coordinates;
    std::optional<std::array<std::uint8_t, FirstBytesLength>> FirstBytes;
};

// Checks one row against the header and the font and returns its edit without changing the font.
// The order matters: the field count makes the indexing valid, and the entry's range makes the
// reads from the glyph table valid.
TRowEdit ReadRow(const std::vector<TField>& fields, const TLayout& layout, const TMemoryStreamFnt& font,
                 TTextureGeometry geometry, TNumberStyle style, std::size_t lineNumber)
{
    if (fields.size() != layout.FieldCount)
        throw TGlyphTableError(lineNumber, std::to_string(fields.size()) + " fields where the header has " +
                                               std::to_string(layout.FieldCount));
    const std::string& entryField = fields[layout.Entry].Text;
    const auto entry = WholeNumber(fields[layout.Entry], style);
    if (!entry)
        throw TGlyphTableError(lineNumber, "entry " + Shown(entryField) + " is not a number");
    // Compared as signed numbers before the cast, since -1 would become a huge index.
    if (*entry < 0 || *entry >= static_cast<std::int64_t>(FontLayout::GlyphCount))
        throw TGlyphTableError(lineNumber, "entry " + entryField + " is outside 0 to " +
                                               std::to_string(FontLayout::GlyphCount - 1));

    TRowEdit edit{static_cast<std::size_t>(*entry), {}, std::nullopt};
    TGlyphCoordinates values{};
    bool coordinatesAsStored = true;
    for (std::size_t coordinate = 0; coordinate < FontLayout::CoordinatesPerGlyph; ++coordinate) {
        const auto stored = ReadUint32LE(font.Bytes(FontLayout::CoordinateOffset(edit.Entry, coordinate),
                                                    FontLayout::CoordinateSize)
                                             .first<FontLayout::CoordinateSize>());
        edit.Coordinates[coordinate] = CoordinateBits(fields[layout.Coordinates[coordinate]], style,
                                                      ColumnNames[FirstCoordinateName + coordinate].Name, stored, lineNumber);
        values[coordinate] = std::bit_cast<float>(edit.Coordinates[coordinate]);
        // Bits are compared, not values, so changing 0 to -0 is an edit, and so is a decimal
        // rounded so far that it reads back as another float.
        coordinatesAsStored = coordinatesAsStored && edit.Coordinates[coordinate] == stored;
    }
    if (layout.FirstBytes) {
        const std::string& bytes = fields[*layout.FirstBytes].Text;
        edit.FirstBytes = HexBytes(bytes);
        // The special message must be tried first, as the general one below would also fit such a
        // field.
        if (!edit.FirstBytes && LostLeadingZeros(bytes))
            throw TGlyphTableError(lineNumber, "bytes_0_3 " + Shown(bytes) +
                                                   " has lost its leading zeros, as a spreadsheet does to what it "
                                                   "takes for a number: import that column as text, or delete the "
                                                   "column (the bytes are then kept as they are)");
        if (!edit.FirstBytes)
            throw TGlyphTableError(lineNumber, "bytes_0_3 " + Shown(bytes) + " is not four bytes in hex (eight digits)");
    }
    if (layout.Cell) {
        const auto given = GivenCell(fields, *layout.Cell, edit.Entry, style, lineNumber);
        // Made from the table's coordinates, not the font's, so a row with edited coordinates must
        // also carry the cell that they make.
        const auto made = GlyphCell(values, geometry);
        // The coordinates as they were and another cell: the cell is the edit, in pixels.
        if (given && given != made && coordinatesAsStored) {
            const TGlyphCoordinates moved = CoordinatesOfCell(values, *given, geometry);
            // The new coordinates are accepted only if they round back to the very cell asked for.
            // A cell without pixels, or one beyond the edge limit, makes none here and falls
            // through to the error.
            if (GlyphCell(moved, geometry) == given) {
                for (std::size_t coordinate = 0; coordinate < FontLayout::CoordinatesPerGlyph; ++coordinate)
                    edit.Coordinates[coordinate] = std::bit_cast<std::uint32_t>(moved[coordinate]);
                return edit;
            }
        }
        // Reached with a difference when the coordinates were edited too, when the cell was
        // emptied though the coordinates make one, or when the cell could not be made. Two missing
        // cells compare equal and pass.
        if (given != made)
            throw TGlyphTableError(lineNumber, "the cell of entry " + std::to_string(edit.Entry) + " is " +
                                                   CellText(given) + ", but its coordinates make " + CellText(made) +
                                                   ": the game reads the coordinates, so edit those (or leave out the "
                                                   "columns left, top, right and bottom)");
    }
    return edit;
}

// True for a row of bare delimiters, such as a spreadsheet may leave below its data; quoted empty
// fields count as blank too.
bool IsBlank(const std::vector<TField>& fields)
{
    return std::all_of(fields.begin(), fields.end(), [](const TField& field) { return field.Text.empty(); });
}

} // namespace

// The line goes into the message and is also kept as a number, for a caller that wants to point at
// it.
TGlyphTableError::TGlyphTableError(std::size_t line, const std::string& problem)
    : std::runtime_error("line " + std::to_string(line) + ": " + problem), FLine(line)
{
}

// The font must hold the whole glyph table, or reading an entry near its end throws
// std::out_of_range instead of a table error. The geometry must be that of the texture the cells
// were measured on, since it decides which cell the coordinates make.
TMemoryStreamFnt WithGlyphTable(const TMemoryStreamFnt& font, std::string_view csv, TTextureGeometry geometry)
{
    if (csv.starts_with(ByteOrderMark))
        csv.remove_prefix(ByteOrderMark.size());
    std::optional<TLayout> layout;
    TNumberStyle style;
    std::vector<TRowEdit> edits;
    // Zero means that the entry has not been seen, which works because line numbers start at 1.
    std::array<std::size_t, FontLayout::GlyphCount> lineOfEntry{};
    std::size_t lineNumber = 0;
    for (std::size_t start = 0; start < csv.size();) {
        const std::size_t end = std::min(csv.find('\n', start), csv.size());
        std::string_view line = csv.substr(start, end - start);
        // For a last line without a line break this goes one past the end, and the loop condition
        // stops there.
        start = end + 1;
        // Counted before lines are skipped, so messages name the line that an editor shows.
        ++lineNumber;
        // Removes what is left of a CR LF line end, which would otherwise cling to the last field.
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (!layout && Trimmed(line).empty())
            continue;
        // Repeated until a header is accepted: a line of bare delimiters ahead of it sets a style
        // too, but is skipped as blank, and the next line decides anew.
        if (!layout)
            style.Delimiter = DelimiterOf(line);
        const auto fields = Fields(line, style.Delimiter, lineNumber);
        if (IsBlank(fields))
            continue;
        if (!layout) {
            layout = ReadHeader(fields, lineNumber);
            continue;
        }
        TRowEdit edit = ReadRow(fields, *layout, font, geometry, style, lineNumber);
        // Two rows for one entry would leave the result to their order, so the second is refused,
        // with the line of the first.
        if (lineOfEntry[edit.Entry] != 0)
            throw TGlyphTableError(lineNumber, "entry " + std::to_string(edit.Entry) + " is there twice (first on line " +
                                                   std::to_string(lineOfEntry[edit.Entry]) + ")");
        lineOfEntry[edit.Entry] = lineNumber;
        edits.push_back(edit);
    }
    // Reached for an empty table or one of blank lines. A header without rows is accepted and
    // gives an unchanged copy.
    if (!layout)
        throw TGlyphTableError(1, "there is no header line (entry,c0,c1,...)");

    // Copied only once the rows have passed, and the font passed in stays as it was. Entries that
    // the table leaves out keep their bytes, so a table may list just the glyphs to change.
    TMemoryStreamFnt edited = font;
    for (const TRowEdit& edit : edits) {
        if (edit.FirstBytes)
            std::copy(edit.FirstBytes->begin(), edit.FirstBytes->end(),
                      edited.Bytes(FontLayout::GlyphEntryOffset(edit.Entry), FirstBytesLength).begin());
        // All eight are written even when one changed; the others carry the bits that ReadRow took
        // from their fields.
        for (std::size_t coordinate = 0; coordinate < FontLayout::CoordinatesPerGlyph; ++coordinate)
            WriteUint32LE(edited.Bytes(FontLayout::CoordinateOffset(edit.Entry, coordinate), FontLayout::CoordinateSize)
                              .first<FontLayout::CoordinateSize>(),
                          edit.Coordinates[coordinate]);
    }
    return edited;
}
