#include "replacement_record.h"

#include "file_names.h"
#include "platform.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <random>
#include <set>

namespace {

constexpr int HiddenNameAttempts = 100;
constexpr std::string_view RecordEnding = ".intent";
constexpr std::array<std::string_view, 3> HiddenEndings = {".tmp", ".bak", RecordEnding};

// Layout of a record: a first line, then per entry its five fields, then a last line. Each
// field is its length in decimal, ':', its bytes and a line feed, so that any name fits.
constexpr std::string_view RecordFirstLine = "quellgard replacement 1\n";
constexpr std::string_view RecordLastLine = "end\n";
constexpr char LengthEnd = ':';
constexpr char FieldEnd = '\n';
constexpr std::string_view Existed = "existed";
constexpr std::string_view Created = "new";
constexpr std::string_view InPlace = "in place";
constexpr std::string_view Renamed = "renamed";
// A record names a few outputs; anything longer is no record of ours.
constexpr std::uint64_t RecordMaxSize = 1 << 20;

bool Exists(const std::string& path)
{
    return Platform::KindOf(path) != Platform::TFileKind::Missing;
}

void RemoveNoting(const std::string& path, std::vector<std::string>& left)
{
    if (Exists(path) && !Platform::RemoveFile(path))
        left.push_back(path);
}

void AppendField(std::string& text, std::string_view field)
{
    text += std::to_string(field.size());
    text += LengthEnd;
    text += field;
    text += FieldEnd;
}

std::string RecordText(const std::vector<TReplacementEntry>& entries)
{
    std::string text(RecordFirstLine);
    for (const auto& entry : entries) {
        AppendField(text, entry.ShownName);
        AppendField(text, entry.Target);
        AppendField(text, entry.Temporary);
        AppendField(text, entry.Backup);
        AppendField(text, std::string(entry.Existed ? Existed : Created) + " " +
                              std::string(entry.InPlace ? InPlace : Renamed));
    }
    text += RecordLastLine;
    return text;
}

// Reads one field at position; nullopt when the text holds none there.
std::optional<std::string> ReadField(std::string_view text, std::size_t& position)
{
    const auto lengthEnd = text.find(LengthEnd, position);
    if (lengthEnd == std::string_view::npos)
        return std::nullopt;
    std::size_t length = 0;
    const auto [end, error] = std::from_chars(text.data() + position, text.data() + lengthEnd, length);
    if (error != std::errc() || end != text.data() + lengthEnd || lengthEnd + 1 + length >= text.size() ||
        text[lengthEnd + 1 + length] != FieldEnd)
        return std::nullopt;
    position = lengthEnd + 1 + length + 1;
    return std::string(text.substr(lengthEnd + 1, length));
}

std::optional<std::vector<TReplacementEntry>> ParseRecord(std::string_view text)
{
    if (!text.starts_with(RecordFirstLine) || !text.ends_with(RecordLastLine))
        return std::nullopt;
    const std::string_view body = text.substr(0, text.size() - RecordLastLine.size());
    std::vector<TReplacementEntry> entries;
    for (std::size_t position = RecordFirstLine.size(); position < body.size();) {
        TReplacementEntry entry;
        std::optional<std::string> fields[5];
        for (auto& field : fields)
            if (!(field = ReadField(body, position)))
                return std::nullopt;
        entry.ShownName = *fields[0];
        entry.Target = *fields[1];
        entry.Temporary = *fields[2];
        entry.Backup = *fields[3];
        entry.Existed = fields[4]->starts_with(Existed);
        entry.InPlace = fields[4]->ends_with(InPlace);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::optional<std::string> ReadWhole(const std::string& path)
{
    Platform::TInputFile file(path);
    const auto size = file.IsOpen() ? file.Size() : std::nullopt;
    if (!size || *size > RecordMaxSize)
        return std::nullopt;
    std::string text(static_cast<std::size_t>(*size), '\0');
    if (!file.Read(reinterpret_cast<std::uint8_t*>(text.data()), text.size()))
        return std::nullopt;
    return text;
}

// Puts back the old state of one target; false when it could not be.
bool PutBack(const TReplacementEntry& entry, std::vector<std::string>& left)
{
    if (entry.InPlace) {
        if (!Exists(entry.Backup))
            return true;
        if (!Platform::CopyFileBytes(entry.Backup, entry.Target, Platform::TCopyTo::ExistingFile))
            return false;
        RemoveNoting(entry.Backup, left);
        return true;
    }
    if (entry.Existed) {
        if (!Exists(entry.Backup))
            return true;
        // A second name of the old file that is still in place is just removed.
        if (Exists(entry.Target) && Platform::SameFile(entry.Backup, entry.Target)) {
            RemoveNoting(entry.Backup, left);
            return true;
        }
        return Platform::RestoreBackup(entry.Backup, entry.Target);
    }
    // A new output is in place once its temporary is gone.
    if (Exists(entry.Temporary) || !Exists(entry.Target))
        return true;
    return Platform::RemoveFile(entry.Target);
}

OutputError::TNotRestored NotRestored(const TReplacementEntry& entry)
{
    return {entry.ShownName, entry.Existed ? entry.Backup : std::string(), entry.Existed && !Exists(entry.Target)};
}

} // namespace

std::string HiddenNameIn(const std::string& folder, std::string_view ending)
{
    static std::mt19937_64 generator{std::random_device{}()};
    std::string name;
    for (int attempt = 0; attempt < HiddenNameAttempts; ++attempt) {
        name = folder + std::string(HiddenFilePrefix) + std::to_string(generator()) + std::string(ending);
        if (!Exists(name))
            break;
    }
    return name;
}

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

std::optional<TReplacementRecord> TReplacementRecord::Write(std::vector<TReplacementEntry> entries,
                                                            std::vector<std::string>& left)
{
    const std::string firstFolder = FolderPart(entries.front().Target);
    TReplacementRecord record(FileNamePart(HiddenNameIn(firstFolder, RecordEnding)), std::move(entries));
    const std::string text = RecordText(record.FEntries);
    for (const auto& copy : record.Copies()) {
        Platform::TNewFile file(copy);
        const bool written = file.IsOpen() &&
                             file.Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()) &&
                             file.FlushAndClose();
        if (!written) {
            record.Remove(left);
            return std::nullopt;
        }
    }
    // The record's names are on the disk before any target is replaced.
    for (const auto& folder : record.Folders())
        Platform::FlushFolder(folder);
    return record;
}

std::optional<TReplacementRecord> TReplacementRecord::Read(const std::string& path)
{
    const auto text = ReadWhole(path);
    const auto entries = text ? ParseRecord(*text) : std::nullopt;
    if (!entries || entries->empty())
        return std::nullopt;
    return TReplacementRecord(FileNamePart(path), *entries);
}

std::vector<std::string> TReplacementRecord::Folders() const
{
    std::vector<std::string> folders;
    for (const auto& entry : FEntries) {
        const std::string folder = FolderPart(entry.Target);
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    return folders;
}

std::vector<std::string> TReplacementRecord::Copies() const
{
    std::vector<std::string> copies;
    for (const auto& folder : Folders())
        copies.push_back(folder + FName);
    return copies;
}

void TReplacementRecord::Remove(std::vector<std::string>& left) const
{
    for (const auto& copy : Copies())
        RemoveNoting(copy, left);
}

bool TReplacementRecord::IsComplete() const
{
    return std::none_of(FEntries.begin(), FEntries.end(),
                        [](const TReplacementEntry& entry) { return Exists(entry.Temporary); });
}

void TReplacementRecord::Finish(std::vector<std::string>& left) const
{
    for (const auto& entry : FEntries)
        if (entry.Existed)
            RemoveNoting(entry.Backup, left);
}

// The temporaries go last, and only when every target is back: while one is left, the disk
// says that the targets are to be put back, should this stop halfway or fail.
TUndoResult TReplacementRecord::Undo() const
{
    TUndoResult result;
    for (auto entry = FEntries.rbegin(); entry != FEntries.rend(); ++entry)
        if (!PutBack(*entry, result.Left))
            result.NotRestored.insert(result.NotRestored.begin(), NotRestored(*entry));
    for (const auto& entry : FEntries) {
        if (result.NotRestored.empty())
            RemoveNoting(entry.Temporary, result.Left);
        else if (Exists(entry.Temporary))
            result.Left.push_back(entry.Temporary);
    }
    return result;
}
