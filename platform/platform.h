#pragma once

// The few calls into the operating system that the programs need, behind names of their own.
// Every name that goes in or comes out is UTF-8 on Windows (converted to UTF-16 for the wide API
// here and nowhere else) and the system's own bytes elsewhere.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

#ifdef _WIN32
inline constexpr std::string_view PathDelimiters = "\\/:";
// Names inside the programs are UTF-8, whatever the system's code page.
inline constexpr bool NamesAreUtf8 = true;
inline constexpr bool NamesIgnoreCase = true;
#else
inline constexpr std::string_view PathDelimiters = "/";
// Names are stepped through in the current C locale's multi-byte encoding.
inline constexpr bool NamesAreUtf8 = false;
inline constexpr bool NamesIgnoreCase = false;
#endif

// A failed system call, with the I/O error code that the system's messages are chosen by
// (2 file not found, 3 bad name, 4 too many open files, 5 access denied, 101 disk full).
class TSystemError : public std::runtime_error {
public:
    explicit TSystemError(int inOutCode) : std::runtime_error("system error"), InOutCode(inOutCode) {}
    int InOutCode;
};

// Whether name stands on its own rather than inside a folder ("/x", "C:\x", "\\server\x").
bool IsAbsolute(std::string_view name);

// Whether name, taken from a file, would make the program reach another machine or a device
// ("\\server\share\...", "\\.\...", "\\?\..." or a device name on Windows); never on other systems.
bool IsRemoteOrDevicePath(std::string_view name);

// Whether the last part of name is one that Windows opens as a device in any folder: CON, PRN,
// AUX, NUL, COM0 ... COM9, LPT0 ... LPT9 (also with the digits 1, 2 and 3 as superscripts), in
// any letter case, with any extension and trailing dots or spaces, and CONIN$ and CONOUT$; never
// on other systems. Nothing in this module opens such a name.
bool IsDeviceName(std::string_view name);

// Whether two names, or two parts of names, are one to the file system: on Windows with letter
// case folded as the file system folds it (on UTF-16, never byte by byte), elsewhere byte for byte.
bool SameName(std::string_view first, std::string_view second);

// The name of the place that the system opens for path, in the one form that every name of that
// place takes, so that two names of a file that does not exist yet can be compared. On Windows:
// the full path with ".." taken from the name, the trailing dots and spaces of every part
// removed, '\' between the parts, an existing folder's links resolved, and the letter case
// folded. Elsewhere: path in its folder made canonical.
std::string PlaceName(const std::string& path);

// Folder of the running executable, up to and including its last path delimiter.
// Throws TSystemError when it cannot be found.
std::string ProgramFolder();

// The user's home folder, ending in a path delimiter; nullopt when there is none.
std::optional<std::string> HomeFolder();

// The delimiter that the programs put between the parts of a name they make.
inline constexpr char PreferredDelimiter = PathDelimiters.front();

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

// LinkLoop: links that lead back into themselves and never reach a file.
enum class TFileKind { Missing, Regular, Folder, Other, LinkLoop };

// What path names, links followed (a link to nothing is Missing).
TFileKind KindOf(const std::string& path);

// Whether two names name one file: the same file when both exist, otherwise the same place, the
// links they end in followed: one name in one folder, the folders compared as files where both
// exist (two names of folders that differ only in letter case may be two folders), else by
// PlaceName.
bool SameFile(const std::string& first, const std::string& second);

// Whether the user may replace the existing file at path: it is not read-only for them (on
// Windows: it opens for writing, a program holding it open aside).
bool MayWrite(const std::string& path);

// The file that writing to path replaces: path with the links it ends in followed (on Windows the
// final name of the file that path opens, whether or not the system calls it a link).
std::string WriteTarget(const std::string& path);

// What tells one state of an open file from another: which file it is, its size, and when its
// contents and its attributes last changed (a modification time put back still changes the
// latter).
struct TFileStamp {
    std::uint64_t Volume;
    std::uint64_t File;
    std::uint64_t Size;
    std::int64_t ModifiedSeconds;
    std::int64_t ModifiedNanoseconds;
    std::int64_t ChangedSeconds;
    std::int64_t ChangedNanoseconds;

    bool operator==(const TFileStamp&) const = default;
};

// A regular file opened for reading only, without ever blocking (a FIFO or a device is refused,
// links followed); other programs may read it meanwhile but not write it where the system
// allows that.
class TInputFile {
public:
    explicit TInputFile(const std::string& path);
    ~TInputFile();
    TInputFile(const TInputFile&) = delete;
    TInputFile& operator=(const TInputFile&) = delete;

    bool IsOpen() const;
    std::optional<std::uint64_t> Size() const;
    std::optional<TFileStamp> Stamp() const;
    // Reads exactly size bytes at the current position; false on an error or a short read.
    bool Read(std::uint8_t* data, std::size_t size);
    // Reads exactly size bytes at offset; false on an error or a short read.
    bool ReadAt(std::uint64_t offset, std::uint8_t* data, std::size_t size);

private:
    friend class TNewFile;
    std::intptr_t FHandle;
};

// Shared: the copy shares the source's blocks (a clone) until either is written, so that a
// patch of part of a block would have the file system read the block back.
enum class TCopyResult { Copied, Shared, ReadFailed, WriteFailed };

// Who may write a new file: whom the process's file-creation mask lets (an output), or the user
// alone whatever that mask is (a record, which no one else may have written; others may read
// it, to see what it holds).
enum class TNewFileAccess { AsMaskAllows, WrittenByUserAlone };

// A file created anew (it must not exist yet, never through a link) and open for writing with
// no sharing; hidden on Windows, as an output's temporary file, until PutInPlace makes it the
// output.
class TNewFile {
public:
    explicit TNewFile(const std::string& path, TNewFileAccess access = TNewFileAccess::AsMaskAllows);
    ~TNewFile();
    TNewFile(const TNewFile&) = delete;
    TNewFile& operator=(const TNewFile&) = delete;

    bool IsOpen() const;
    // Writes all of size bytes; false on an error or a short write.
    bool Write(const std::uint8_t* data, std::size_t size);
    // Writes all of size bytes at offset; false on an error or a short write.
    bool WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size);
    // Makes the file's first size bytes those of source, inside the system: sharing source's
    // blocks where the file system can (until either is written), else copying in the kernel,
    // else through a small buffer. Says whether the blocks are shared, or which side failed.
    TCopyResult CopyFrom(TInputFile& source, std::uint64_t size);
    // The size of the blocks the file's file system stores it in, a power of two: a block
    // written whole needs nothing read back, not even where blocks are shared.
    std::size_t BlockSize() const;
    // Pushes what was written through to the disk; the file stays open.
    bool Flush();
    // Gives the file, through its own handle, what a copy keeps of the file at from (as cp -p):
    // its extended attributes and ACLs, its owner and group where the user may set them, and its
    // mode; from is looked at itself, never through a link. False when from is no regular file
    // or what guards access to the file (mode or ACL) could not be given. On Windows PutInPlace
    // carries all of it over instead.
    bool TakeMetadataOf(const std::string& from);
    // Which file it is, for telling it apart from whatever may take its name later.
    std::optional<TFileStamp> Stamp() const;
    // Closes it; false when that fails.
    bool Close();
    // Pushes what was written through to the disk, then closes; false when either fails.
    bool FlushAndClose();

private:
    std::intptr_t FHandle;
};

bool RemoveFile(const std::string& path);

// Names of the entries in folder ("" is the current directory), without "." and "..".
std::vector<std::string> FolderEntries(const std::string& folder);

// Copies the bytes of the file at from itself (never through a link at it) into a new file at to
// (it must not exist yet), for the user alone, flushed to the disk; the stamp of the file copied,
// nullopt when it could not be copied.
std::optional<TFileStamp> CopyToNewFile(const std::string& from, const std::string& to);

#ifdef _WIN32
// What the copies on Windows go through: the bytes of the file at from into a new file at to (it
// must not exist yet), or over the bytes of the existing file at to, in its place; flushed to the
// disk either way.
enum class TCopyTo { NewFile, ExistingFile };
bool CopyFileBytes(const std::string& from, const std::string& to, TCopyTo where);
#endif

// Whether the existing file at target may be replaced by renaming another over it: not in a
// folder shared with the sticky bit when the file is another user's (unless the folder is the
// user's own, or the user is root).
bool MayRenameOver(const std::string& target);

enum class TReplaceResult { Failed, Replaced, Created };

// Puts the file replacement in target's place. An existing target is kept under backup (a name
// that does not exist yet, in the same folder; hidden on Windows, where the new file keeps the
// old one's attributes, access list and alternate streams) and Replaced is returned; Created when
// there was no target. On Failed, nothing has changed.
TReplaceResult PutInPlace(const std::string& target, const std::string& replacement, const std::string& backup);

// Undoes PutInPlace: backup goes back in target's place, over the new file.
bool RestoreBackup(const std::string& backup, const std::string& target);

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
    std::intptr_t FHandle;
    bool FHeld = false;
    std::optional<TForeignFile> FBlocker;
#ifndef _WIN32
    std::intptr_t FFolder;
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
    ~TFolder();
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
    std::intptr_t FHandle;
};

// Writes the bytes of the file at from into the existing file at target, in its place, only when
// target is still the file that stamp was taken of (the same volume and file), never through a
// link; flushed to the disk. False when it is another file or the write fails.
bool CopyOverSameFile(const std::string& from, const std::string& target, const TFileStamp& stamp);

// While one lives, the requests to end the program that it can catch (SIGINT, SIGTERM and
// SIGHUP; on Windows the console's Ctrl+C, Ctrl+Break, close, logoff and shutdown) wait; one
// that came meanwhile acts when the last guard goes. Requests that the program ignored stay
// ignored.
class TInterruptionGuard {
public:
    TInterruptionGuard();
    ~TInterruptionGuard();
    TInterruptionGuard(const TInterruptionGuard&) = delete;
    TInterruptionGuard& operator=(const TInterruptionGuard&) = delete;
};

// Makes renames inside folder ("" is the current directory) durable; best effort.
void FlushFolder(const std::string& folder);

// The texture-name field of a font holds its name in the system's ANSI code page on Windows and
// as the system's bytes elsewhere.
std::string NameFromFieldBytes(std::string_view bytes);
// nullopt when the code page cannot hold name exactly.
std::optional<std::string> FieldBytesFromName(std::string_view name);

#ifdef _WIN32
// For tests: observer gets every name that this module hands the system's file calls (opening,
// creating, asking about, moving or deleting a file), as the system gets it; nullptr stops it.
void ObserveFileCalls(std::function<void(const std::string& name)> observer);
#endif

// The command line's arguments after the program's name, UTF-8 on Windows.
std::vector<std::string> Arguments(int argc, char** argv);

// Writes text to standard output or standard error: on a Windows console through its wide API,
// otherwise as bytes.
void WriteOut(std::string_view text);
void WriteError(std::string_view text);

} // namespace Platform
