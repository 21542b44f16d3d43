#pragma once

// Files: reading inputs, writing new files, copies, and putting a new file in place of another.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace Platform {

// The system's handle of an open file or folder (a descriptor; a HANDLE on Windows), closed when
// its owner goes.
class TOwnedHandle {
public:
    static constexpr std::intptr_t None = -1;

    TOwnedHandle() = default;
    explicit TOwnedHandle(std::intptr_t handle) : FHandle(handle) {}
    ~TOwnedHandle();
    TOwnedHandle(const TOwnedHandle&) = delete;
    TOwnedHandle& operator=(const TOwnedHandle&) = delete;

    bool IsOpen() const { return FHandle != None; }
    std::intptr_t Get() const { return FHandle; }
    // Closes the handle held, if any, and holds handle instead.
    void Reset(std::intptr_t handle)
    {
        const TOwnedHandle previous(FHandle);
        FHandle = handle;
    }
    // Gives the handle up unclosed, for a close whose outcome counts.
    std::intptr_t Release()
    {
        const std::intptr_t handle = FHandle;
        FHandle = None;
        return handle;
    }

private:
    std::intptr_t FHandle = None;
};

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
    TOwnedHandle FHandle;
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
    TOwnedHandle FHandle;
};

bool RemoveFile(const std::string& path);

// Copies the bytes of the file at from itself (never through a link at it) into a new file at to
// (it must not exist yet), for the user alone, flushed to the disk; the stamp of the file copied,
// nullopt when it could not be copied.
std::optional<TFileStamp> CopyToNewFile(const std::string& from, const std::string& to);

// Whether the existing file at target may be replaced by renaming another over it: not in a
// folder shared with the sticky bit when the file is another user's (unless the folder is the
// user's own, or the user is root).
bool MayRenameOver(const std::string& target);

enum class TReplaceResult { Failed, Replaced, Created };

// Writes the bytes of the file at from into the existing file at target, in its place, only when
// target is still the file that stamp was taken of (the same volume and file), never through a
// link; flushed to the disk. False when it is another file or the write fails.
bool CopyOverSameFile(const std::string& from, const std::string& target, const TFileStamp& stamp);

#ifdef _WIN32
// For tests: observer gets every name that this module hands the system's file calls (opening,
// creating, asking about, moving or deleting a file), as the system gets it; nullptr stops it.
void ObserveFileCalls(std::function<void(const std::string& name)> observer);
#endif

} // namespace Platform
