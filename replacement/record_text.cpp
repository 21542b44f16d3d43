#include "record_text.h"

#include "file_names.h"
#include "platform.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace {

constexpr std::array<std::string_view, 3> HiddenEndings = {TemporaryEnding, BackupEnding, RecordEnding};

// Layout of a record: a first line; the number of folders, then the way to each from the
// record's own (the first, its own, ""); per entry its six fields; a last line. Each field is its
// length in decimal, ':', its bytes and a line feed, so that any name fits.
constexpr std::string_view RecordFirstLine = "quellgard replacement 2\n";
constexpr std::string_view RecordLastLine = "end\n";
constexpr char LengthEnd = ':';
constexpr char FieldEnd = '\n';
constexpr std::size_t EntryFields = 6;
constexpr std::string_view Existed = "existed";
constexpr std::string_view Created = "new";
constexpr std::string_view InPlace = "in place";
constexpr std::string_view Renamed = "renamed";
constexpr char FlagsBetween = ' ';
// A length or a count in a record has at most this many digits.
constexpr std::size_t MaxNumberDigits = 5;

void AppendField(std::string& text, std::string_view field)
{
    text += std::to_string(field.size());
    text += LengthEnd;
    text += field;
    text += FieldEnd;
}

std::string FlagsText(bool existed, bool inPlace)
{
    return std::string(existed ? Existed : Created) + FlagsBetween + std::string(inPlace ? InPlace : Renamed);
}

// Existed and InPlace from their field, which holds one of the four texts that FlagsText writes.
bool ReadFlags(std::string_view field, TReplacementEntry& entry)
{
    for (const bool existed : {false, true})
        for (const bool inPlace : {false, true})
            if (field == FlagsText(existed, inPlace)) {
                entry.Existed = existed;
                entry.InPlace = inPlace;
                return true;
            }
    return false;
}

// A number of at most MaxNumberDigits decimal digits, all of text.
std::optional<std::size_t> NumberIn(std::string_view text)
{
    std::size_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || text.size() > MaxNumberDigits || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return number;
}

// Reads one field at position; nullopt when the text holds none there. Every bound is checked
// before it is added to, so that no length wraps.
std::optional<std::string_view> ReadField(std::string_view text, std::size_t& position)
{
    if (position >= text.size())
        return std::nullopt;
    const auto lengthEnd = text.find(LengthEnd, position);
    if (lengthEnd == std::string_view::npos)
        return std::nullopt;
    const auto length = NumberIn(text.substr(position, lengthEnd - position));
    const std::size_t start = lengthEnd + 1;
    if (!length || *length >= text.size() - std::min(text.size(), start) || text[start + *length] != FieldEnd)
        return std::nullopt;
    position = start + *length + 1;
    return text.substr(start, *length);
}

// A name in the record's own folder: no delimiter, not empty, not a way up.
bool IsPlainName(std::string_view name)
{
    return !name.empty() && name != "." && name != ParentFolderName &&
           FileNamePart(name) == name && name.find('\0') == std::string_view::npos;
}

bool IsHiddenName(std::string_view name, std::string_view ending)
{
    return IsPlainName(name) && IsReplacementFile(name) && name.ends_with(ending);
}

std::optional<TReplacementEntry> EntryFrom(const std::array<std::string_view, EntryFields>& fields, std::size_t folders)
{
    TReplacementEntry entry;
    const auto folder = NumberIn(fields[0]);
    if (!folder || *folder >= folders || !IsPlainName(fields[2]) || !IsHiddenName(fields[3], TemporaryEnding) ||
        !IsHiddenName(fields[4], BackupEnding) || !ReadFlags(fields[5], entry))
        return std::nullopt;
    entry.Folder = *folder;
    entry.ShownName = fields[1];
    entry.Target = fields[2];
    entry.Temporary = fields[3];
    entry.Backup = fields[4];
    return entry;
}

} // namespace

bool IsReplacementFile(std::string_view name)
{
    if (!name.starts_with(HiddenFilePrefix))
        return false;
    name.remove_prefix(HiddenFilePrefix.size());
    const auto digits = std::find_if(name.begin(), name.end(), [](char c) { return !std::isdigit(static_cast<unsigned char>(c)); });
    if (digits == name.begin())
        return false;
    const std::string_view ending(digits, name.end());
    return std::find(HiddenEndings.begin(), HiddenEndings.end(), ending) != HiddenEndings.end();
}

bool IsReplacementRecord(std::string_view name)
{
    return IsReplacementFile(name) && name.ends_with(RecordEnding);
}

std::optional<TRecordText> ParseRecord(std::string_view text)
{
    if (text.size() > RecordMaxSize || !text.starts_with(RecordFirstLine) || !text.ends_with(RecordLastLine) ||
        text.size() < RecordFirstLine.size() + RecordLastLine.size())
        return std::nullopt;
    const std::string_view body = text.substr(0, text.size() - RecordLastLine.size());
    std::size_t position = RecordFirstLine.size();
    const auto countField = ReadField(body, position);
    const auto count = countField ? NumberIn(*countField) : std::nullopt;
    if (!count || *count == 0)
        return std::nullopt;
    TRecordText record;
    for (std::size_t folder = 0; folder < *count; ++folder) {
        const auto way = ReadField(body, position);
        if (!way || Platform::IsRemoteOrDevicePath(*way) || way->find('\0') != std::string_view::npos ||
            (folder == 0) != way->empty())
            return std::nullopt;
        record.Ways.emplace_back(*way);
    }
    while (position < body.size()) {
        std::array<std::string_view, EntryFields> fields;
        for (auto& field : fields) {
            const auto read = ReadField(body, position);
            if (!read)
                return std::nullopt;
            field = *read;
        }
        auto entry = EntryFrom(fields, *count);
        if (!entry)
            return std::nullopt;
        record.Entries.push_back(std::move(*entry));
    }
    if (record.Entries.empty())
        return std::nullopt;
    return record;
}

std::string FormatRecord(const TRecordText& record)
{
    std::string text(RecordFirstLine);
    AppendField(text, std::to_string(record.Ways.size()));
    for (const auto& way : record.Ways)
        AppendField(text, way);
    for (const auto& entry : record.Entries) {
        AppendField(text, std::to_string(entry.Folder));
        AppendField(text, entry.ShownName);
        AppendField(text, entry.Target);
        AppendField(text, entry.Temporary);
        AppendField(text, entry.Backup);
        AppendField(text, FlagsText(entry.Existed, entry.InPlace));
    }
    text += RecordLastLine;
    return text;
}

bool IsCutShortRecord(std::string_view text)
{
    const bool started = RecordFirstLine.starts_with(text) || text.starts_with(RecordFirstLine);
    return started && !text.ends_with(RecordLastLine);
}
