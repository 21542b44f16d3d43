#pragma once

// Writing a set of named outputs as one: each is written whole to a hidden temporary beside its
// target, then all targets are replaced together (CommitAll).
//
// What always holds on the disk, whatever stops the program (a failed call, a kill, Ctrl+C, a
// power cut), and what a record may cause:
//
//  1. Each target is, at every moment, its old file or its whole new output, never a part of
//     one: an output is written whole to its temporary and flushed before it takes the target's
//     name (a target written in place has its old bytes copied aside and flushed first).
//  2. A set is replaced whole or not at all: while any temporary that a set's record names is
//     there, no old bytes are dropped and every target can be put back; once none is left,
//     every target holds its new output.
//  3. The record is on the disk, under its name, in every folder of the set, before the first
//     target is replaced; the targets' new names are on the disk before success is reported.
//  4. A record is acted on only when it is the user's own and no one else could have written it
//     (its owner the user, root's for root; one name; no group or other write; a regular file of
//     at most RecordMaxSize bytes). It names files of its own folder only, and other folders only
//     by the way from its own.
//  5. A record undoes or finishes only what its run wrote: it restores only a backup that is a
//     regular file, writes in place only into the very file whose old bytes it kept, removes
//     and renames only names in its folders, and follows no link.
//  6. Nothing of another user's is acted on: their records are only looked at (to refuse an
//     output that they could replace and are replacing), their hidden files and locks are left
//     alone, and nothing of theirs holds up a run of the user's.
//  7. No metadata is set by name and no file is put in a target's place but the temporary
//     written: metadata goes through the temporary's handle, and the temporary is known by its
//     file just before and just after it takes the target's name.
//  8. A hidden file of the user's goes only when no record of the user's that is still needed
//     names it.
//
// The states of a set, and what makes each step (a run stopped in a state leaves what the next
// run's TOutputFolders, through TRecovery in recovery.h, finishes or undoes):
//
//   nothing begun    -> writing       TOutputFile's constructor: the temporary made anew
//   writing          -> written       TOutputFile::Write / Finish: the temporary flushed
//   written          -> prepared      CommitAll: metadata given, in-place targets' old bytes
//                                     copied aside (stopped here or before: the hidden files
//                                     go, as no record names them)
//   prepared         -> recorded      TReplacementRecord::Write: the record in each folder,
//                                     flushed, the folders flushed (invariant 3)
//   recorded         -> replacing     Replace in CommitAll, target by target (a failure:
//                                     TReplacementRecord::Undo, every target back)
//   replacing        -> replaced      the last temporary gone: TReplacementRecord::IsComplete
//   replaced         -> finished      TReplacementRecord::Finish: old bytes dropped, folders
//                                     flushed (invariant 3)
//   finished         -> nothing begun TReplacementRecord::Remove: the record goes
//
// One writer of each user's at a time in each folder (the runs of different users touch nothing
// of each other's). A replaced target keeps the old file's metadata.

#include "platform.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct TReplacementEntry;

// The folders that a replacement writes into, held for it while the object lives: one writer
// of the user's at a time in each (a second copy of the program waits a bounded time, then stops
// before writing anything; another user's copy holds no one up), and the requests to end the program wait until every target is replaced or
// put back. Taking them finishes or undoes what an interrupted replacement of the user's left
// there, and removes the user's hidden files of runs that are over.
class TOutputFolders {
public:
    // paths are the outputs as TOutputFile takes them.
    explicit TOutputFolders(const std::vector<std::string>& paths);
    ~TOutputFolders();
    TOutputFolders(const TOutputFolders&) = delete;
    TOutputFolders& operator=(const TOutputFolders&) = delete;

    // The hidden files that the replacement leaves behind (the next one there removes them).
    void NoteLeft(const std::string& path);
    const std::vector<std::string>& Left() const { return FLeft; }
    // What the user is to be told after a success, a line each.
    const std::vector<std::string>& Warnings() const { return FWarnings; }

    // The held folder of that full name (a folder of a target).
    std::shared_ptr<Platform::TFolder> Folder(const std::string& name) const;

private:
    void Lock(const std::vector<std::string>& folders);

    Platform::TInterruptionGuard FGuard;
    std::vector<std::unique_ptr<Platform::TFolderLock>> FLocks;
    std::map<std::string, std::shared_ptr<Platform::TFolder>> FFolders;
    std::vector<std::string> FLeft;
    std::vector<std::string> FWarnings;
};

// Holds the folders of the outputs at paths and runs write, which makes the outputs, writes
// them and commits them. Returns the warnings to show after a success (hidden files left behind
// among them); the message of a failure names the hidden files left.
std::vector<std::string> WriteOutputs(const std::vector<std::string>& paths,
                                      const std::function<void(TOutputFolders& folders)>& write);

// An output written to a temporary file in its target's folder and put in the target's place
// only by Commit, so that a failure never leaves the target half-written. An uncommitted
// temporary file is removed when the object goes.
class TOutputFile {
public:
    // path is where the file goes (a link there is written through), in one of folders;
    // shownName is the name as the user typed it, for messages.
    TOutputFile(TOutputFolders& folders, std::string path, std::string shownName);
    ~TOutputFile();
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    // Writes every byte of image and flushes it to the disk.
    void Write(std::span<const std::uint8_t> image);

    // Or: bytes written one part after the other, then flushed to the disk by Finish (the file
    // stays open until the commit gives it its metadata).
    void Append(std::span<const std::uint8_t> bytes);

    // Or: the file is made a copy of the first size bytes of source, inside the system, then
    // patched with WriteAt, then flushed to the disk by Finish. A failure to read source gives
    // the read error, any other the write error. True when the copy shares source's blocks: a
    // patch then writes whole blocks (BlockSize); else any bytes, which are the system's own (a
    // copy left as it is needs neither).
    bool CopyFrom(Platform::TInputFile& source, std::uint64_t size);
    void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    void Finish();
    // Patches of whole blocks of this size need nothing read back.
    std::size_t BlockSize() const;

    // Replaces the target by the written file and makes that durable.
    void Commit();

    // Replaces every target, or none: when one cannot be replaced, every target gets its old
    // state back, and the message names each that could not. A replaced target keeps the old
    // file's metadata. The files are in the same folders.
    static void CommitAll(std::initializer_list<std::reference_wrapper<TOutputFile>> files);
    static void CommitAll(const std::vector<std::reference_wrapper<TOutputFile>>& files);

private:
    TReplacementEntry Entry() const;
    void Discard() noexcept;

    TOutputFolders& FFolders;
    std::string FTarget;
    std::string FShownName;
    std::string FTemporaryPath;
    std::unique_ptr<Platform::TNewFile> FFile;
    // The file whose old bytes an in-place replacement kept: only it is written into.
    std::optional<Platform::TFileStamp> FKeptFrom;
    // The temporary as it was closed: only it is put in the target's place.
    std::optional<Platform::TFileStamp> FTemporaryFile;
    // Once the replacement began, its record says what becomes of the temporary.
    bool FHandedOver = false;
};
