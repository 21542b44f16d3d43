#include "recovery.h"

#include "file_names.h"

#include <algorithm>

namespace {

// What a record of the user's own that could not be read is renamed to end in.
constexpr std::string_view SetAsideEnding = ".garbled";

// The first of targets that a record's entries in folder name.
const TOwnTarget* NamedTarget(const std::vector<TReplacementEntry>& entries, std::size_t folderIndex,
                              const std::string& folder, const std::vector<TOwnTarget>& targets)
{
    for (const auto& entry : entries)
        if (entry.Folder == folderIndex)
            for (const auto& target : targets)
                if (target.Folder == folder && target.Name == entry.Target)
                    return &target;
    return nullptr;
}

// Another user's record is theirs: it is only looked at, to refuse to write what it names and
// that user could really replace (a record can name anything, and one naming a file in a
// sticky folder that is not theirs would otherwise block its owner for good).
void RefuseWhatOthersReplace(const Platform::TFolder& folder, const std::string& name,
                             const std::vector<TOwnTarget>& targets)
{
    const auto text = folder.ReadAnyFile(name, RecordMaxSize);
    const auto record = text ? ParseRecord(*text) : std::nullopt;
    if (!record)
        return;
    const TOwnTarget* named = NamedTarget(record->Entries, 0, folder.Name(), targets);
    if (named && folder.OwnerOfMayReplace(name, named->Name))
        throw OutputError::OutputInOthersGenerate(named->Path, folder.OwnerName(name), folder.Name() + name);
}

} // namespace

// The records of the user's own in folder, each with the folders its ways lead to. Another
// user's are only looked at (RefuseWhatOthersReplace); one of the user's that is cut short is
// left for the hidden files' removal, any other that is no whole record is set aside.
std::vector<TFoundRecord> OwnRecordsIn(Platform::TFolder& folder, const std::vector<TOwnTarget>& targets,
                                       std::vector<std::string>& warnings)
{
    std::vector<TFoundRecord> found;
    for (const auto& entry : folder.IsOpen() ? folder.Entries() : std::vector<std::string>{}) {
        if (!IsReplacementRecord(entry))
            continue;
        if (folder.OwnerOf(entry) != Platform::TOwner::User) {
            RefuseWhatOthersReplace(folder, entry, targets);
            continue;
        }
        const auto text = folder.ReadOwnFile(entry, RecordMaxSize);
        auto record = text ? ParseRecord(*text) : std::nullopt;
        if (!record && text && IsCutShortRecord(*text))
            continue;
        if (!record) {
            const std::string keptAs = entry + std::string(SetAsideEnding);
            if (folder.Rename(entry, keptAs))
                warnings.push_back(OutputError::RecordSetAsideWarning(folder.Name() + entry, folder.Name() + keptAs));
            continue;
        }
        TFoundRecord copy{folder.Name(), entry, std::move(*record), {}};
        for (const auto& way : copy.Text.Ways)
            copy.Folders.push_back(Platform::CanonicalFolder(ResolveAgainst(folder.Name(), way)));
        found.push_back(std::move(copy));
    }
    return found;
}

void TRecovery::Recover(const std::vector<TFoundRecord>& found, const std::vector<TOwnTarget>& targets)
{
    std::set<std::string> done;
    for (const auto& copy : found) {
        if (done.contains(copy.Name))
            continue;
        if (std::find(copy.Folders.begin(), copy.Folders.end(), std::nullopt) != copy.Folders.end()) {
            KeepUnreachable(copy, targets);
            continue;
        }
        done.insert(copy.Name);
        TReplacementFolders recordFolders;
        for (const auto& name : copy.Folders)
            recordFolders.push_back(Folders.at(*name));
        if (auto whole = TReplacementRecord::Found(recordFolders, copy.Name, copy.Text.Entries)) {
            FinishOrUndo(*whole);
            continue;
        }
        // A copy is missing elsewhere: the record was never written whole there (nothing was
        // replaced yet, every temporary is there) or was being removed (every temporary is
        // gone). Each folder's copy then tells enough for its own targets.
        for (const auto& other : found)
            if (other.Name == copy.Name)
                FinishOrUndo(TReplacementRecord::Alone(Folders.at(other.Folder), other.Name, other.Text.Entries));
    }
}

// Which of its targets hold what is known only in the folder that is not there: nothing of
// it is touched, and an output it names is not written.
void TRecovery::KeepUnreachable(const TFoundRecord& copy, const std::vector<TOwnTarget>& targets)
{
    Kept.insert(copy.Folder + copy.Name);
    for (const auto& entry : copy.Text.Entries)
        if (entry.Folder == 0)
            Kept.insert({copy.Folder + entry.Backup, copy.Folder + entry.Temporary});
    const auto missing = std::find(copy.Folders.begin(), copy.Folders.end(), std::nullopt) - copy.Folders.begin();
    if (const TOwnTarget* named = NamedTarget(copy.Text.Entries, 0, copy.Folder, targets))
        throw OutputError::OutputInUnreachableGenerate(
            named->Path, copy.Folder + copy.Name,
            ResolveAgainst(copy.Folder, copy.Text.Ways[static_cast<std::size_t>(missing)]));
}

void TRecovery::FinishOrUndo(const TReplacementRecord& record)
{
    std::vector<std::string> left;
    if (record.IsComplete()) {
        record.Finish(left);
        record.Remove(left);
        return;
    }
    TUndoResult undo = record.Undo();
    if (undo.NotRestored.empty()) {
        record.Remove(undo.Left);
        return;
    }
    for (const auto& copy : record.Copies())
        Kept.insert(copy);
    for (const auto& entry : record.Entries())
        Kept.insert({record.PathOf(entry, entry.Backup), record.PathOf(entry, entry.Temporary)});
    if (!Failure)
        Failure = OutputError::OutputsNotRestored(OutputError::InterruptedGenerate(), undo.NotRestored);
}
