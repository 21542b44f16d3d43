#include "output_file.h"

#include "file_names.h"
#include "output_error.h"
#include "recovery.h"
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

// The file that writing to path replaces, in its folder's one full name, by which the folders
// of a set are held and told apart.
std::string TargetOf(const std::string& path)
{
    const std::string target = Platform::WriteTarget(path);
    const auto folder = Platform::CanonicalFolder(FolderPart(target));
    return folder ? *folder + FileNamePart(target) : target;
}

// The temporary, still open, takes its target's metadata through its handle (or, where the
// target is written in place, the old bytes are copied aside), then is closed; which file it is
// is kept, to know it by when it takes the target's name.
bool Prepare(const TReplacementEntry& entry, const std::string& folder, Platform::TNewFile& temporary,
             std::optional<Platform::TFileStamp>& keptFrom, std::optional<Platform::TFileStamp>& temporaryFile)
{
    if (entry.Existed && !entry.InPlace && !temporary.TakeMetadataOf(folder + entry.Target))
        return false;
    temporaryFile = temporary.Stamp();
    if (!temporary.Close() || !temporaryFile)
        return false;
    if (!entry.Existed || !entry.InPlace)
        return true;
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
        while (!lock->IsHeld()) {
            if (const auto& blocker = lock->Blocker())
                throw OutputError::OutputFolderLockBlocked(folder, blocker->Path, blocker->Owner);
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
    if (!FFile->Flush()) {
        FFile.reset();
        throw OutputError::StreamWrite();
    }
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
bool Replace(Platform::TFolder& folder, const TReplacementEntry& entry, const std::optional<Platform::TFileStamp>& keptFrom,
             const Platform::TFileStamp& temporaryFile)
{
    if (!entry.InPlace)
        return folder.PutInPlace(entry.Target, entry.Temporary, entry.Backup, temporaryFile) !=
               Platform::TReplaceResult::Failed;
    // Written in place only in a folder with the sticky bit, where no one else may rename the
    // temporary: it is read by its name.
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
        if (!Prepare(entry, folderNames[entry.Folder], *file.FFile, file.FKeptFrom, file.FTemporaryFile)) {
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
        if (Replace(*recordFolders[entry.Folder], entry, file.FKeptFrom, *file.FTemporaryFile))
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
