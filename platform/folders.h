#pragma once

// Folders: the program's and the user's, their full names, making them, what they take, a folder
// opened once and its files named within it, and the lock for writing into one.

#include "files.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

// A failed system call, with the I/O error code that the system's messages are chosen by
// (2 file not found, 3 bad name, 4 too many open files, 5 access denied, 101 disk full).
class TSystemError : public std::runtime_error {
public:
    explicit TSystemError(int inOutCode) : std::runtime_error("system error"), InOutCode(inOutCode) {}
    int InOutCode;
};

// Folder of the running executable, up to and including its last path delimiter.
// Throws TSystemError when it cannot be found.
std::string ProgramFolder();

// The user's home folder, ending in a path delimiter; nullopt when there is none.
std::optional<std::string> HomeFolder();

// folder ("" is the current directory) as a full name with its links resolved, ending in a path
// delimiter; nullopt when it does not exist.
std::optional<std::string> CanonicalFolder(const std::string& folder);

// The full names, each ending in a path delimiter, from which a relative name in folder ("" is
// the current directory) may be resolved, the one the system itself goes by first and always
// the same kinds in the same order: on Windows, which takes ".." from the name, the full name as
// written (trailing dots and spaces removed), then the canonical one; elsewhere, where ".." goes
// through the file system, the canonical name alone. Empty when the folder does not exist.
std::vector<std::string> FolderNamesForRelativeNames(const std::string& folder);

// Creates folder, whose parent must exist. True when folder is a folder afterwards, made now or
// there before (links followed).
bool MakeFolder(const std::string& folder);

// Whether a new file can be created in folder ("" is the current directory).
bool CanCreateIn(const std::string& folder);

// Whether folder ("" is the current directory) takes a file named fileName: not longer than the
// longest name its file system holds, counted as that system counts (bytes, or UTF-16 units on
// Windows).
bool FileNameFits(const std::string& folder, std::string_view fileName);

// Something at the name of the user's lock that is not the user's own lock file (another user's
// file, a link): its full name and its owner's name, for the message that stops the run.
struct TForeignFile {
    std::string Path;
    std::string Owner;
};

// An exclusive lock for writing outputs into folder, held while the object lives, by the
// process alone; it goes with the process however that ends. Taking it does not wait. It is a
// file of the user's own in the folder that only the user may open, so no other user can hold
// it, nor any user's lock hold up another's.
class TFolderLock {
public:
    explicit TFolderLock(const std::string& folder);
    ~TFolderLock();
    TFolderLock(const TFolderLock&) = delete;
    TFolderLock& operator=(const TFolderLock&) = delete;

    // False when another process of the user's holds it.
    bool IsHeld() const;
    // Set when the lock could not be taken because of what stands at its name.
    const std::optional<TForeignFile>& Blocker() const { return FBlocker; }

private:
    TOwnedHandle FHandle;
    bool FHeld = false;
    std::optional<TForeignFile> FBlocker;
#ifndef _WIN32
    TOwnedHandle FFolder;
    std::string FName;
#endif
};

// Whether following the links that path ends in would follow one that another user planted in a
// folder that anyone may write and that has the sticky bit: a link owned by neither the user nor
// the folder's owner, which the system itself refuses to follow there (as Linux's
// protected_symlinks does). Never on Windows.
bool FollowsForeignLink(const std::string& path);

// Who owns a file the user finds, as far as trusting what it says goes.
enum class TOwner { Missing, User, Other };

// A folder opened once, whose files are then named relative to it, by file names alone (no
// delimiter, never "." or ".."): the names reach the same files when the folder has been moved
// or mounted elsewhere, and never anything outside it. Links at the names are never followed.
class TFolder {
public:
    // folder ("" is the current directory); IsOpen() tells whether it could be opened.
    explicit TFolder(const std::string& folder);
    TFolder(const TFolder&) = delete;
    TFolder& operator=(const TFolder&) = delete;

    bool IsOpen() const;
    // The name it was opened by, ending in a delimiter, for messages and for opening files in it.
    const std::string& Name() const { return FName; }

    std::vector<std::string> Entries() const;
    bool Exists(const std::string& name) const;
    // Whether name is a regular file itself, not a link.
    bool IsRegular(const std::string& name) const;
    // Whether both names are the same file.
    bool SameFile(const std::string& first, const std::string& second) const;
    // Who owns the file at name: the user (for root also the folder's owner), or another user; on
    // Windows, by the owner's security identifier.
    TOwner OwnerOf(const std::string& name) const;
    // Whether the user who owns the file at record could replace the file at target here (put
    // another in its place or write into it): target is missing, or the folder has no sticky bit,
    // or target or the folder is theirs, or they may write target. Always on Windows, where the
    // access lists decide.
    bool OwnerOfMayReplace(const std::string& record, const std::string& target) const;
    // The name of the user who owns the file at name, for messages.
    std::string OwnerName(const std::string& name) const;
    // The whole of the file at name when it is a regular file of the user's own (OwnerOf), not a
    // link, with one name only, of at most maxSize bytes; nullopt otherwise.
    std::optional<std::string> ReadOwnFile(const std::string& name, std::size_t maxSize) const;
    // The same, whoever owns it, only to be looked at.
    std::optional<std::string> ReadAnyFile(const std::string& name, std::size_t maxSize) const;

    bool Remove(const std::string& name);
    // Renames from to to, over what is there.
    bool Rename(const std::string& from, const std::string& to);
    // Copies the bytes of the file at from over the bytes of the existing file at to, in its place.
    bool CopyOver(const std::string& from, const std::string& to);
    // As PutInPlace and RestoreBackup, on names in this folder. The file at replacement must be
    // the one that stamp was taken of (TNewFile::Stamp), before and after it takes target's name:
    // a file or link that another user put in its place is never made the target, and one that
    // took the target's name meanwhile goes again, the old file put back.
    TReplaceResult PutInPlace(const std::string& target, const std::string& replacement, const std::string& backup,
                              const TFileStamp& stamp);
    bool RestoreBackup(const std::string& backup, const std::string& target);
    void Flush();

private:
    std::string FName;
    TOwnedHandle FHandle;
};

} // namespace Platform
