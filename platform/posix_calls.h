#pragma once

// What the POSIX halves of the platform module share: the I/O error codes, the write path's calls
// (each of which a test may fail, write_faults.h), descriptors and the calls on them. Not part of
// the module's interface.

#include "platform.h"
#include "write_faults.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace Platform {

// The system's I/O error codes, which its messages are chosen by.
int InOutCode(int error);

const char* FolderOrCurrent(const std::string& folder);

std::string FolderOf(const std::string& path);

int Descriptor(std::intptr_t handle);
int Descriptor(const TOwnedHandle& handle);

// A bound on the links followed in a row, as the system's own.
inline constexpr int MaxLinksFollowed = 40;

// Room for one entry of the user database.
inline constexpr std::size_t UserRecordBufferSize = 16384;

// A new output may be written by whom the file-creation mask lets; a record by the user alone.
inline constexpr mode_t AsMaskAllowsMode = 0666;
inline constexpr mode_t WrittenByUserAloneMode = 0644;

// Copies that the kernel cannot make go through a buffer of this size.
inline constexpr std::size_t CopyBufferSize = std::size_t{256} << 10;

// Block sizes taken from the file system; anything else reported gives the fallback.
inline constexpr std::size_t SmallestBlockSize = 512;
inline constexpr std::size_t LargestBlockSize = std::size_t{1} << 20;
inline constexpr std::size_t FallbackBlockSize = 4096;

// The write path's calls, each of which a test may make fail (write_faults.h) as the system
// would, with EIO.
bool Planned(TWriteCall kind = TWriteCall::Other);

int OpenForWriting(const char* path, int flags, mode_t mode);

bool WriteAll(int descriptor, const std::uint8_t* data, std::size_t size);

bool FlushAndCloseDescriptor(int descriptor);

// The calls below name files relative to an open folder (AT_FDCWD: the current directory, or
// a full name), so that recovery reaches the files of the folder it opened, wherever it is now.
bool Rename(int folder, const std::string& from, const std::string& to);

bool Unlink(int folder, const std::string& path);

bool ReadAllAt(int descriptor, std::uint64_t offset, std::uint8_t* data, std::size_t size);

bool WriteAllAt(int descriptor, std::uint64_t offset, const std::uint8_t* data, std::size_t size);

TFileStamp StampFrom(const struct stat& status);

// Copies bytes [done, size) of from to the same place in to.
TCopyResult CopyThroughBuffer(int from, int to, std::uint64_t done, std::uint64_t size);

// Errors of a kernel copy that only the written file can have caused.
bool IsWriteError(int error);

// name in folder opened for reading, never through a link at it and without ever blocking; -1
// when it is not a regular file.
int OpenRegularAt(int folder, const std::string& name, struct stat& status);

bool IsSameFile(const struct stat& first, const struct stat& second);

bool IsSameFile(const struct stat& status, const TFileStamp& stamp);

// Copies from over the existing regular file to in folder, never through a link at either;
// when stamp is given, only into the file it was taken of.
bool CopyOverAt(int folder, const std::string& from, const std::string& to, const TFileStamp* stamp);

// In a folder that others may write without the sticky bit, another user may rename the
// replacement aside and put a link or a file of theirs under its name at any moment: it is
// looked at just before, and what took the target's name is looked at just after.
TReplaceResult PutFileInPlaceAt(int folder, const std::string& target, const std::string& replacement,
                                const std::string& backup, const TFileStamp& stamp);

// Copies the whole of from into to from its start, flushes to and closes both.
bool CopyAndClose(int from, std::uint64_t size, int to);

bool IsFileAt(int folder, const std::string& name, const TFileStamp& stamp);

TReplaceResult PutInPlaceAt(int folder, const std::string& target, const std::string& replacement,
                            const std::string& backup);

// Gives the file at target, as it is when looked at, the second name backup: only a regular
// file that the user may rename over, so that a backup is never a name of another user's file
// in a sticky folder, which the user could not remove again. The file is linked by its open
// descriptor where the system allows that, so that no other file can take target's name in
// between; elsewhere by its name, and then looked at again.
bool LinkBackup(int folder, const std::string& target, const std::string& backup);

bool MayRenameOverIn(const struct stat& file, const struct stat& folder);

} // namespace Platform
