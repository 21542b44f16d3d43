#include "replacement_record.h"

#include "file_names.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <random>
#include <set>

namespace {

constexpr int HiddenNameAttempts = 100;
constexpr std::string_view TemporaryEnding = ".tmp";
constexpr std::string_view BackupEnding = ".bak";
constexpr std::string_view RecordEnding = ".intent";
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

bool RemoveNoting(Platform::TFolder& folder, const std::string& name, std::vector<std::string>& left)
{
    if (folder.Exists(name) && !folder.Remove(name)) {
        left.push_back(folder.Name() + name);
        return false;
    }
    return true;
}

void AppendField(std::string& text, std::string_view field)
{
    text += std::to_string(field.size());
    text += LengthEnd;
    text += field;
    text += FieldEnd;
}

std::string FlagsOf(const TReplacementEntry& entry)
{
    return std::string(entry.Existed ? Existed : Created) + FlagsBetween + std::string(entry.InPlace ? InPlace : Renamed);
}

// The record as the copy in folder mine holds it: its own folder first.
std::string RecordText(const std::vector<std::string>& ways, const std::vector<std::size_t>& order,
                       const std::vector<TReplacementEntry>& entries)
{
    std::string text(RecordFirstLine);
    AppendField(text, std::to_string(ways.size()));
    for (const auto& way : ways)
        AppendField(text, way);
    for (const auto& entry : entries) {
        AppendField(text, std::to_string(order[entry.Folder]));
        AppendField(text, entry.ShownName);
        AppendField(text, entry.Target);
        AppendField(text, entry.Temporary);
        AppendField(text, entry.Backup);
        AppendField(text, FlagsOf(entry));
    }
    text += RecordLastLine;
    return text;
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
    const std::string_view flags = fields[5];
    const bool flagsKnown = (flags.starts_with(Existed) || flags.starts_with(Created)) &&
                            (flags.ends_with(InPlace) || flags.ends_with(Renamed));
    if (!folder || *folder >= folders || !IsPlainName(fields[2]) || !IsHiddenName(fields[3], TemporaryEnding) ||
        !IsHiddenName(fields[4], BackupEnding) || !flagsKnown)
        return std::nullopt;
    entry.Folder = *folder;
    entry.ShownName = fields[1];
    entry.Target = fields[2];
    entry.Temporary = fields[3];
    entry.Backup = fields[4];
    entry.Existed = flags.starts_with(Existed);
    entry.InPlace = flags.ends_with(InPlace);
    return entry;
}

// Puts back the old state of one target; false when it could not be.
bool PutBack(Platform::TFolder& folder, const TReplacementEntry& entry, std::vector<std::string>& left)
{
    if (entry.InPlace) {
        if (!folder.Exists(entry.Backup))
            return true;
        // The target's owner put another file or a link in its place: that one was never
        // written into, and what was there before is theirs to have removed.
        if (!folder.IsRegular(entry.Target)) {
            RemoveNoting(folder, entry.Backup, left);
            return true;
        }
        if (!folder.CopyOver(entry.Backup, entry.Target))
            return false;
        RemoveNoting(folder, entry.Backup, left);
        return true;
    }
    if (entry.Existed) {
        if (!folder.Exists(entry.Backup))
            return true;
        // A second name of the old file that is still in place is just removed.
        if (folder.Exists(entry.Target) && folder.SameFile(entry.Backup, entry.Target)) {
            RemoveNoting(folder, entry.Backup, left);
            return true;
        }
        return folder.RestoreBackup(entry.Backup, entry.Target);
    }
    // A new output is in place once its temporary is gone.
    if (folder.Exists(entry.Temporary) || !folder.Exists(entry.Target))
        return true;
    return folder.Remove(entry.Target);
}

// The way from folder from to folder to, full names ending in a delimiter: "" when they are
// one, nullopt when they share no root (other drives).
std::optional<std::string> WayBetween(std::string from, std::string to)
{
    std::vector<std::string> fromParts, toParts;
    for (; !from.empty(); from = FolderPart(from.substr(0, from.size() - 1)))
        fromParts.insert(fromParts.begin(), FileNamePart(from.substr(0, from.size() - 1)));
    for (; !to.empty(); to = FolderPart(to.substr(0, to.size() - 1)))
        toParts.insert(toParts.begin(), FileNamePart(to.substr(0, to.size() - 1)));
    std::size_t common = 0;
    while (common < fromParts.size() && common < toParts.size() && fromParts[common] == toParts[common])
        ++common;
    if (common == 0)
        return std::nullopt;
    return WayPastCommonParts(fromParts, toParts, common);
}

} // namespace

std::string HiddenNameIn(const std::string& folder, std::string_view ending)
{
    static std::mt19937_64 generator{std::random_device{}()};
    std::string name;
    for (int attempt = 0; attempt < HiddenNameAttempts; ++attempt) {
        name = folder + std::string(HiddenFilePrefix) + std::to_string(generator()) + std::string(ending);
        if (Platform::KindOf(name) == Platform::TFileKind::Missing)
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

bool IsCutShortRecord(std::string_view text)
{
    const bool started = RecordFirstLine.starts_with(text) || text.starts_with(RecordFirstLine);
    return started && !text.ends_with(RecordLastLine);
}

std::optional<TReplacementRecord> TReplacementRecord::Write(TReplacementFolders folders,
                                                            std::vector<TReplacementEntry> entries,
                                                            std::vector<std::string>& left)
{
    const std::string name = FileNamePart(HiddenNameIn(folders.front()->Name(), RecordEnding));
    TReplacementRecord record(std::move(folders), name, std::move(entries));
    for (std::size_t mine = 0; mine < record.FFolders.size(); ++mine) {
        // In the copy of folder mine, that folder comes first and the others keep their order.
        std::vector<std::string> ways;
        std::vector<std::size_t> order(record.FFolders.size());
        order[mine] = 0;
        ways.emplace_back();
        for (std::size_t other = 0; other < record.FFolders.size(); ++other) {
            if (other == mine)
                continue;
            const auto way = WayBetween(record.FFolders[mine]->Name(), record.FFolders[other]->Name());
            order[other] = ways.size();
            ways.push_back(way.value_or(record.FFolders[other]->Name()));
        }
        const std::string text = RecordText(ways, order, record.FEntries);
        Platform::TNewFile file(record.FFolders[mine]->Name() + name, Platform::TNewFileAccess::WrittenByUserAlone);
        const bool written = file.IsOpen() &&
                             file.Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()) &&
                             file.FlushAndClose();
        if (!written) {
            record.Remove(left);
            return std::nullopt;
        }
    }
    // The record's names are on the disk before any target is replaced.
    for (const auto& folder : record.FFolders)
        folder->Flush();
    return record;
}

// Each other copy, read as its own folder's, must tell of the same entries in the same folders.
std::optional<TReplacementRecord> TReplacementRecord::Found(TReplacementFolders folders, std::string name,
                                                            std::vector<TReplacementEntry> entries)
{
    for (std::size_t other = 1; other < folders.size(); ++other) {
        const auto text = folders[other]->ReadOwnFile(name, RecordMaxSize);
        const auto copy = text ? ParseRecord(*text) : std::nullopt;
        if (!copy || copy->Entries.size() != entries.size())
            return std::nullopt;
        for (std::size_t entry = 0; entry < entries.size(); ++entry) {
            TReplacementEntry theirs = copy->Entries[entry];
            const bool here = theirs.Folder == 0;
            theirs.Folder = entries[entry].Folder;
            if (theirs != entries[entry] || here != (entries[entry].Folder == other))
                return std::nullopt;
        }
    }
    return TReplacementRecord(std::move(folders), std::move(name), std::move(entries));
}

TReplacementRecord TReplacementRecord::Alone(std::shared_ptr<Platform::TFolder> folder, std::string name,
                                             const std::vector<TReplacementEntry>& entries)
{
    std::vector<TReplacementEntry> own;
    std::copy_if(entries.begin(), entries.end(), std::back_inserter(own),
                 [](const TReplacementEntry& entry) { return entry.Folder == 0; });
    return TReplacementRecord({std::move(folder)}, std::move(name), std::move(own));
}

std::string TReplacementRecord::PathOf(const TReplacementEntry& entry, const std::string& name) const
{
    return FolderOf(entry).Name() + name;
}

std::vector<std::string> TReplacementRecord::Copies() const
{
    std::vector<std::string> copies;
    for (const auto& folder : FFolders)
        copies.push_back(folder->Name() + FName);
    return copies;
}

void TReplacementRecord::Remove(std::vector<std::string>& left) const
{
    for (const auto& folder : FFolders)
        RemoveNoting(*folder, FName, left);
}

bool TReplacementRecord::IsComplete() const
{
    return std::none_of(FEntries.begin(), FEntries.end(),
                        [this](const TReplacementEntry& entry) { return FolderOf(entry).Exists(entry.Temporary); });
}

void TReplacementRecord::Finish(std::vector<std::string>& left) const
{
    for (const auto& entry : FEntries)
        if (entry.Existed)
            RemoveNoting(FolderOf(entry), entry.Backup, left);
}

// The temporaries go last, and only when every target is back: while one is left, the disk
// says that the targets are to be put back, should this stop halfway or fail.
TUndoResult TReplacementRecord::Undo() const
{
    TUndoResult result;
    for (auto entry = FEntries.rbegin(); entry != FEntries.rend(); ++entry)
        if (!PutBack(FolderOf(*entry), *entry, result.Left))
            result.NotRestored.insert(result.NotRestored.begin(),
                                      {entry->ShownName, entry->Existed ? PathOf(*entry, entry->Backup) : std::string(),
                                       entry->Existed && !FolderOf(*entry).Exists(entry->Target)});
    for (const auto& entry : FEntries) {
        if (result.NotRestored.empty())
            RemoveNoting(FolderOf(entry), entry.Temporary, result.Left);
        else if (FolderOf(entry).Exists(entry.Temporary))
            result.Left.push_back(PathOf(entry, entry.Temporary));
    }
    return result;
}
