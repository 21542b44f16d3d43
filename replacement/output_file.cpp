#include "output_file.h"

#include "file_names.h"
#include "output_error.h"
#include "replacement_record.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <thread>

namespace {

constexpr int TemporaryNameAttempts = 100;
constexpr std::chrono::seconds LockWait{5};
constexpr std::chrono::milliseconds LockPoll{20};
// What a record of the user's own that could not be read is renamed to end in.
constexpr std::string_view SetAsideEnding = ".garbled";

// The file that writing to path replaces, in its folder's one full name, by which the folders
// of a set are held and told apart.
std::string TargetOf(const std::string& path)
{
    const std::string target = Platform::WriteTarget(path);
    const auto folder = Platform::CanonicalFolder(FolderPart(target));
    return folder ? *folder + FileNamePart(target) : target;
}

// An output of this run: its target's folder and name, and the output as given, for messages.
struct TOwnTarget {
    std::string Folder;
    std::string Name;
    std::string Path;
};

// A record found in a held folder, as its copy there says.
struct TFoundRecord {
    std::string Folder;
    std::string Name;
    TRecordText Text;
    // Each way's folder, by its full name; nullopt where there is none any more.
    std::vector<std::optional<std::string>> Folders;
};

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

// Another user's record is theirs: it is only looked at, to refuse to write what it names.
void RefuseWhatOthersReplace(const Platform::TFolder& folder, const std::string& name,
                             const std::vector<TOwnTarget>& targets)
{
    const auto text = folder.ReadAnyFile(name, RecordMaxSize);
    const auto record = text ? ParseRecord(*text) : std::nullopt;
    if (!record)
        return;
    if (const TOwnTarget* named = NamedTarget(record->Entries, 0, folder.Name(), targets))
        throw OutputError::OutputInOthersGenerate(named->Path, folder.OwnerName(name), folder.Name() + name);
}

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

// Finishes or undoes each replacement that the records tell of, each once, and says which
// hidden files must stay: those of a replacement that could not be undone or that reaches a
// folder that is not there.
struct TRecovery {
    explicit TRecovery(const std::map<std::string, std::shared_ptr<Platform::TFolder>>& folders) : Folders(folders) {}

    void Recover(const std::vector<TFoundRecord>& found, const std::vector<TOwnTarget>& targets)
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

    const std::map<std::string, std::shared_ptr<Platform::TFolder>>& Folders;
    std::set<std::string> Kept;
    std::optional<TOutputError> Failure;

private:
    // Which of its targets hold what is known only in the folder that is not there: nothing of
    // it is touched, and an output it names is not written.
    void KeepUnreachable(const TFoundRecord& copy, const std::vector<TOwnTarget>& targets)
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

    void FinishOrUndo(const TReplacementRecord& record)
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
};

bool Prepare(const TReplacementEntry& entry, const std::string& folder, const std::string& temporary,
             std::optional<Platform::TFileStamp>& keptFrom)
{
    if (!entry.Existed)
        return true;
    if (!entry.InPlace)
        return Platform::KeepMetadata(folder + entry.Target, temporary);
    keptFrom = Platform::CopyToNewFile(folder + entry.Target, folder + entry.Backup);
    return keptFrom.has_value();
}

void RemoveCopies(const TReplacementFolders& folders, const std::vector<TReplacementEntry>& entries,
                  std::vector<std::string>& left)
{
    for (const auto& entry : entries) {
        Platform::TFolder& folder = *folders[entry.Folder];
        if (entry.InPlace && folder.Exists(entry.Backup) && !folder.Remove(entry.Backup))
            left.push_back(folder.Name() + entry.Backup);
    }
}

} // namespace

// A record found in a folder may tell of others: they are held too, the set taken again in
// order, until it covers every folder that the records tell of.
TOutputFolders::TOutputFolders(const std::vector<std::string>& paths)
{
    std::vector<TOwnTarget> targets;
    std::set<std::string> folders;
    for (const auto& path : paths) {
        const std::string target = TargetOf(path);
        targets.push_back({FolderPart(target), FileNamePart(target), path});
        folders.insert(targets.back().Folder);
    }
    std::vector<TFoundRecord> found;
    for (;;) {
        Lock(std::vector<std::string>(folders.begin(), folders.end()));
        FFolders.clear();
        found.clear();
        std::set<std::string> told = folders;
        for (const auto& name : folders) {
            FFolders[name] = std::make_shared<Platform::TFolder>(name);
            // A folder that may be written but not read (a drop box): its records could not be
            // looked for, nor the outputs put in place by name inside it.
            if (!FFolders[name]->IsOpen() && Platform::KindOf(name.empty() ? "." : name) == Platform::TFileKind::Folder)
                throw OutputError::OutputFolderNotReadable(name.empty() ? "." : name);
            for (auto& record : OwnRecordsIn(*FFolders[name], targets, FWarnings)) {
                for (const auto& folder : record.Folders)
                    if (folder)
                        told.insert(*folder);
                found.push_back(std::move(record));
            }
        }
        if (told == folders)
            break;
        folders = std::move(told);
    }
    TRecovery recovery(FFolders);
    recovery.Recover(found, targets);
    for (const auto& [name, folder] : FFolders)
        for (const auto& entry : folder->Entries())
            if (IsReplacementFile(entry) && !recovery.Kept.contains(name + entry) &&
                folder->OwnerOf(entry) == Platform::TOwner::User)
                folder->Remove(entry);
    if (recovery.Failure)
        throw *recovery.Failure;
}

TOutputFolders::~TOutputFolders() = default;

void TOutputFolders::NoteLeft(const std::string& path)
{
    FLeft.push_back(path);
}

std::shared_ptr<Platform::TFolder> TOutputFolders::Folder(const std::string& name) const
{
    const auto folder = FFolders.find(name);
    return folder == FFolders.end() ? nullptr : folder->second;
}

std::vector<std::string> WriteOutputs(const std::vector<std::string>& paths,
                                      const std::function<void(TOutputFolders& folders)>& write)
{
    TOutputFolders folders(paths);
    try {
        write(folders);
    } catch (const TOutputError& error) {
        throw OutputError::WithHiddenFilesLeft(error, folders.Left());
    }
    std::vector<std::string> warnings = folders.Warnings();
    if (!folders.Left().empty())
        warnings.push_back(OutputError::HiddenFilesLeftWarning(folders.Left()));
    return warnings;
}

void TOutputFolders::Lock(const std::vector<std::string>& folders)
{
    FLocks.clear();
    for (const auto& folder : folders) {
        const auto deadline = std::chrono::steady_clock::now() + LockWait;
        auto lock = std::make_unique<Platform::TFolderLock>(folder);
        // Another user's run touches nothing of this user's, nor this one anything of theirs.
        if (!lock->IsHeld() && Platform::FolderLockHeldByAnotherUser(folder))
            continue;
        while (!lock->IsHeld()) {
            if (std::chrono::steady_clock::now() >= deadline)
                throw OutputError::OutputFolderBusy(folder, static_cast<int>(LockWait.count()));
            std::this_thread::sleep_for(LockPoll);
            lock = std::make_unique<Platform::TFolderLock>(folder);
        }
        FLocks.push_back(std::move(lock));
    }
}

TOutputFile::TOutputFile(TOutputFolders& folders, std::string path, std::string shownName)
    : FFolders(folders), FTarget(TargetOf(path)), FShownName(std::move(shownName))
{
    const std::string folder = FolderPart(FTarget);
    if (!FFolders.Folder(folder) || Platform::FollowsForeignLink(path))
        throw OutputError::FileCreate(FShownName);
    for (int attempt = 0; attempt < TemporaryNameAttempts && !(FFile && FFile->IsOpen()); ++attempt) {
        FTemporaryPath = HiddenNameIn(folder, ".tmp");
        FFile = std::make_unique<Platform::TNewFile>(FTemporaryPath);
    }
    if (!FFile->IsOpen()) {
        FFile.reset();
        FTemporaryPath.clear();
        throw OutputError::FileCreate(FShownName);
    }
}

TOutputFile::~TOutputFile()
{
    if (!FHandedOver)
        Discard();
}

void TOutputFile::Write(std::span<const std::uint8_t> bytes)
{
    Append(bytes);
    Finish();
}

void TOutputFile::Append(std::span<const std::uint8_t> bytes)
{
    if (!FFile->Write(bytes.data(), bytes.size())) {
        FFile.reset();
        throw OutputError::StreamWrite();
    }
}

bool TOutputFile::CopyFrom(Platform::TInputFile& source, std::uint64_t size)
{
    const Platform::TCopyResult result = FFile->CopyFrom(source, size);
    if (result == Platform::TCopyResult::ReadFailed)
        throw OutputError::StreamRead();
    if (result == Platform::TCopyResult::WriteFailed)
        throw OutputError::StreamWrite();
    return result == Platform::TCopyResult::Shared;
}

void TOutputFile::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes)
{
    if (!FFile->WriteAt(offset, bytes.data(), bytes.size()))
        throw OutputError::StreamWrite();
}

void TOutputFile::Finish()
{
    const bool closed = FFile->FlushAndClose();
    FFile.reset();
    if (!closed)
        throw OutputError::StreamWrite();
}

std::size_t TOutputFile::BlockSize() const
{
    return FFile->BlockSize();
}

void TOutputFile::Commit()
{
    CommitAll({*this});
}

TReplacementEntry TOutputFile::Entry() const
{
    const bool existed = Platform::KindOf(FTarget) != Platform::TFileKind::Missing;
    return {0,
            FShownName,
            FileNamePart(FTarget),
            FileNamePart(FTemporaryPath),
            FileNamePart(HiddenNameIn(FolderPart(FTarget), ".bak")),
            existed,
            existed && !Platform::MayRenameOver(FTarget)};
}

namespace {

// Writes the new bytes into the target or puts the temporary in its place.
bool Replace(Platform::TFolder& folder, const TReplacementEntry& entry,
             const std::optional<Platform::TFileStamp>& keptFrom)
{
    if (!entry.InPlace)
        return folder.PutInPlace(entry.Target, entry.Temporary, entry.Backup) != Platform::TReplaceResult::Failed;
    return keptFrom && Platform::CopyOverSameFile(folder.Name() + entry.Temporary, folder.Name() + entry.Target, *keptFrom) &&
           folder.Remove(entry.Temporary);
}

} // namespace

// Before the record: each temporary gets its target's metadata, or, where the target is
// written in place, the old bytes are copied aside; a failure there has replaced nothing.
void TOutputFile::CommitAll(std::initializer_list<std::reference_wrapper<TOutputFile>> files)
{
    CommitAll(std::vector<std::reference_wrapper<TOutputFile>>(files));
}

void TOutputFile::CommitAll(const std::vector<std::reference_wrapper<TOutputFile>>& files)
{
    TOutputFolders& folders = files.begin()->get().FFolders;
    TReplacementFolders recordFolders;
    std::vector<std::string> folderNames;
    std::vector<TReplacementEntry> entries;
    for (TOutputFile& file : files) {
        const std::string folder = FolderPart(file.FTarget);
        const auto known = std::find(folderNames.begin(), folderNames.end(), folder);
        entries.push_back(file.Entry());
        entries.back().Folder = static_cast<std::size_t>(known - folderNames.begin());
        if (known == folderNames.end()) {
            folderNames.push_back(folder);
            recordFolders.push_back(folders.Folder(folder));
        }
    }
    std::vector<std::string> left;
    const auto noteLeft = [&] {
        for (const auto& path : left)
            folders.NoteLeft(path);
    };
    std::size_t index = 0;
    for (TOutputFile& file : files) {
        const auto& entry = entries[index++];
        if (!Prepare(entry, folderNames[entry.Folder], file.FTemporaryPath, file.FKeptFrom)) {
            RemoveCopies(recordFolders, entries, left);
            noteLeft();
            throw OutputError::FileCreate(entry.ShownName);
        }
    }
    const auto record = TReplacementRecord::Write(recordFolders, entries, left);
    if (!record) {
        RemoveCopies(recordFolders, entries, left);
        noteLeft();
        throw OutputError::FileCreate(entries.front().ShownName);
    }
    for (TOutputFile& file : files)
        file.FHandedOver = true;
    index = 0;
    for (TOutputFile& file : files) {
        const auto& entry = entries[index++];
        if (Replace(*recordFolders[entry.Folder], entry, file.FKeptFrom))
            continue;
        TUndoResult undo = record->Undo();
        left = undo.Left;
        const TOutputError failure = OutputError::FileCreate(entry.ShownName);
        // The record stays for the next run, to put back what this one could not.
        if (!undo.NotRestored.empty()) {
            for (const auto& copy : record->Copies())
                left.push_back(copy);
            noteLeft();
            throw OutputError::OutputsNotRestored(failure.what(), undo.NotRestored);
        }
        record->Remove(left);
        noteLeft();
        throw failure;
    }
    record->Finish(left);
    for (const auto& folder : recordFolders)
        folder->Flush();
    record->Remove(left);
    noteLeft();
}

void TOutputFile::Discard() noexcept
{
    FFile.reset();
    if (!FTemporaryPath.empty() && !Platform::RemoveFile(FTemporaryPath))
        FFolders.NoteLeft(FTemporaryPath);
}
