#include "replacement_record.h"

#include "file_names.h"

#include <algorithm>
#include <random>

namespace {

constexpr int HiddenNameAttempts = 100;

bool RemoveNoting(Platform::TFolder& folder, const std::string& name, std::vector<std::string>& left)
{
    if (folder.Exists(name) && !folder.Remove(name)) {
        left.push_back(folder.Name() + name);
        return false;
    }
    return true;
}

// The record as the copy in folder mine holds it: its own folder first, which order gives each
// entry's folder's place in ways.
std::string RecordText(const std::vector<std::string>& ways, const std::vector<std::size_t>& order,
                       const std::vector<TReplacementEntry>& entries)
{
    TRecordText copy{ways, entries};
    for (auto& entry : copy.Entries)
        entry.Folder = order[entry.Folder];
    return FormatRecord(copy);
}

// Puts back the old state of one target; false when it could not be.
bool PutBack(Platform::TFolder& folder, const TReplacementEntry& entry, std::vector<std::string>& left)
{
    // A backup is always a regular file: anything else at its name (a link, say) was never made
    // by a replacement, and what it leads to never goes into an output.
    if (entry.InPlace) {
        if (!folder.IsRegular(entry.Backup))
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
        if (!folder.IsRegular(entry.Backup))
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
