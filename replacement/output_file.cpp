#include "output_file.h"

#include "output_error.h"
#include "file_names.h"
#include "replacement_record.h"

#include <chrono>
#include <map>
#include <set>
#include <thread>

namespace {

constexpr int TemporaryNameAttempts = 100;
constexpr std::chrono::seconds LockWait{5};
constexpr std::chrono::milliseconds LockPoll{20};

// The file that writing to path replaces, by its full name, so that a record of it holds
// wherever the next run starts.
std::string TargetOf(const std::string& path)
{
    const std::string target = Platform::WriteTarget(path);
    const auto folder = Platform::CanonicalFolder(FolderPart(target));
    return folder ? *folder + FileNamePart(target) : target;
}

std::vector<std::string> SortedFolders(const std::set<std::string>& folders)
{
    return std::vector<std::string>(folders.begin(), folders.end());
}

// The records of replacements in folders, each once (a record has a copy in each of its folders).
std::map<std::string, TReplacementRecord> RecordsIn(const std::set<std::string>& folders)
{
    std::map<std::string, TReplacementRecord> records;
    for (const auto& folder : folders)
        for (const auto& name : Platform::FolderEntries(folder))
            if (IsReplacementRecord(name) && !records.contains(name))
                if (auto record = TReplacementRecord::Read(folder + name))
                    records.emplace(name, std::move(*record));
    return records;
}

// Finishes or undoes each replacement that records tell of, then removes the hidden files of
// runs that are over, all but those of a replacement that could not be undone.
void Recover(const std::map<std::string, TReplacementRecord>& records, const std::set<std::string>& folders)
{
    std::set<std::string> kept;
    std::optional<TOutputError> failure;
    for (const auto& [name, record] : records) {
        std::vector<std::string> left;
        if (record.IsComplete()) {
            record.Finish(left);
            record.Remove(left);
            continue;
        }
        TUndoResult undo = record.Undo();
        if (undo.NotRestored.empty()) {
            record.Remove(undo.Left);
            continue;
        }
        for (const auto& copy : record.Copies())
            kept.insert(copy);
        for (const auto& entry : record.Entries())
            kept.insert({entry.Backup, entry.Temporary});
        if (!failure)
            failure = OutputError::OutputsNotRestored(OutputError::InterruptedGenerate(), undo.NotRestored);
    }
    for (const auto& folder : folders)
        for (const auto& name : Platform::FolderEntries(folder))
            if (IsReplacementFile(name) && !kept.contains(folder + name))
                Platform::RemoveFile(folder + name);
    if (failure)
        throw *failure;
}

bool Prepare(const TReplacementEntry& entry)
{
    if (!entry.Existed)
        return true;
    return entry.InPlace ? Platform::CopyFileBytes(entry.Target, entry.Backup, Platform::TCopyTo::NewFile)
                         : Platform::KeepMetadata(entry.Target, entry.Temporary);
}

void RemoveCopies(const std::vector<TReplacementEntry>& entries, std::vector<std::string>& left)
{
    for (const auto& entry : entries)
        if (entry.InPlace && Platform::KindOf(entry.Backup) != Platform::TFileKind::Missing &&
            !Platform::RemoveFile(entry.Backup))
            left.push_back(entry.Backup);
}

bool Replace(const TReplacementEntry& entry)
{
    if (entry.InPlace)
        return Platform::CopyFileBytes(entry.Temporary, entry.Target, Platform::TCopyTo::ExistingFile) &&
               Platform::RemoveFile(entry.Temporary);
    return Platform::PutInPlace(entry.Target, entry.Temporary, entry.Backup) != Platform::TReplaceResult::Failed;
}

} // namespace

// A record found in a folder may tell of others: they are held too, the set taken again in
// order, until it covers every folder that the records tell of.
TOutputFolders::TOutputFolders(const std::vector<std::string>& paths)
{
    std::set<std::string> folders;
    for (const auto& path : paths)
        folders.insert(FolderPart(TargetOf(path)));
    for (;;) {
        Lock(SortedFolders(folders));
        const auto records = RecordsIn(folders);
        std::set<std::string> told = folders;
        for (const auto& [name, record] : records)
            for (const auto& folder : record.Folders())
                told.insert(folder);
        if (told == folders) {
            Recover(records, folders);
            return;
        }
        folders = std::move(told);
    }
}

TOutputFolders::~TOutputFolders() = default;

void TOutputFolders::NoteLeft(const std::string& path)
{
    FLeft.push_back(path);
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
    return folders.Left();
}

void TOutputFolders::Lock(const std::vector<std::string>& folders)
{
    FLocks.clear();
    for (const auto& folder : folders) {
        const auto deadline = std::chrono::steady_clock::now() + LockWait;
        auto lock = std::make_unique<Platform::TFolderLock>(folder);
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
    const bool written = FFile->Write(bytes.data(), bytes.size());
    const bool closed = FFile->FlushAndClose();
    FFile.reset();
    if (!written || !closed)
        throw OutputError::StreamWrite();
}

void TOutputFile::CopyFrom(Platform::TInputFile& source, std::uint64_t size)
{
    switch (FFile->CopyFrom(source, size)) {
    case Platform::TCopyResult::Copied: return;
    case Platform::TCopyResult::ReadFailed: throw OutputError::StreamRead();
    case Platform::TCopyResult::WriteFailed: throw OutputError::StreamWrite();
    }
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
    return {FShownName, FTarget, FTemporaryPath, HiddenNameIn(FolderPart(FTarget), ".bak"), existed,
            existed && !Platform::MayRenameOver(FTarget)};
}

// Before the record: each temporary gets its target's metadata, or, where the target is
// written in place, the old bytes are copied aside; a failure there has replaced nothing.
void TOutputFile::CommitAll(std::initializer_list<std::reference_wrapper<TOutputFile>> files)
{
    TOutputFolders& folders = files.begin()->get().FFolders;
    std::vector<TReplacementEntry> entries;
    for (const TOutputFile& file : files)
        entries.push_back(file.Entry());
    std::vector<std::string> left;
    const auto noteLeft = [&] {
        for (const auto& path : left)
            folders.NoteLeft(path);
    };
    for (const auto& entry : entries) {
        if (!Prepare(entry)) {
            RemoveCopies(entries, left);
            noteLeft();
            throw OutputError::FileCreate(entry.ShownName);
        }
    }
    const auto record = TReplacementRecord::Write(entries, left);
    if (!record) {
        RemoveCopies(entries, left);
        noteLeft();
        throw OutputError::FileCreate(entries.front().ShownName);
    }
    for (TOutputFile& file : files)
        file.FHandedOver = true;
    for (const auto& entry : entries) {
        if (Replace(entry))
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
    for (const auto& folder : record->Folders())
        Platform::FlushFolder(folder);
    record->Remove(left);
    noteLeft();
}

void TOutputFile::Discard() noexcept
{
    FFile.reset();
    if (!FTemporaryPath.empty() && !Platform::RemoveFile(FTemporaryPath))
        FFolders.NoteLeft(FTemporaryPath);
}
