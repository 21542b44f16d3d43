/*
 * Wraps POSIX file calls so that interrupted and partial transfers are carried through, and builds
 * on them the copying and replacing of files. Replacing works with names relative to an open
 * folder: the old file is kept under a backup name, the new one is renamed over it, and a failed
 * step is rolled back as far as possible. Device and inode numbers tell whether a name still means
 * the file it is expected to. Planned lets chosen calls fail on demand, with errno set, so that
 * callers take the same path as for a real error.
 */
#include "posix_calls.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Platform {

int InOutCode(int error)
{
    // Errors not listed come back as their own errno value, among them the EIO that Planned sets.
    switch (error) {
    case ENOENT: return 2;
    case ENOTDIR:
    case ENAMETOOLONG: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM: return 5;
    case ENOSPC: return 101;
    default: return error;
    }
}

const char* FolderOrCurrent(const std::string& folder)
{
    // An empty path would make an open fail, so it becomes the current folder. The pointer leads
    // into the caller's string and is valid only while that string lives unchanged.
    return folder.empty() ? "." : folder.c_str();
}

std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    // The slash is kept: "a/b/c.txt" gives "a/b/" and "/c.txt" gives "/", while "c.txt" gives an
    // empty string, which FolderOrCurrent turns into ".".
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

int Descriptor(std::intptr_t handle)
{
    return static_cast<int>(handle);
}

int Descriptor(const TOwnedHandle& handle)
{
    // The number is only lent; the handle still closes it.
    return Descriptor(handle.Get());
}

bool Planned(TWriteCall kind)
{
    if (!WriteCallFails(kind))
        return false;
    errno = EIO;
    return true;
}

int OpenForWriting(const char* path, int flags, mode_t mode)
{
    // The mode matters only when the flags ask for the file to be created.
    return Planned() ? -1 : open(path, flags | O_WRONLY | O_CLOEXEC, mode);
}

bool WriteAll(int descriptor, const std::uint8_t* data, std::size_t size)
{
    if (Planned())
        return false;
    // One write may take less than asked: of 10 bytes it may take 6, and the next round offers the
    // other 4. A signal before any byte was taken just repeats the call, and a result of 0 counts
    // as failure, so the loop cannot spin without progress.
    while (size > 0) {
        const ssize_t written = ::write(descriptor, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool FlushAndCloseDescriptor(int descriptor)
{
    // A failed flush does not skip the close below, and a false from either makes the whole result
    // false.
    const bool flushed = !Planned() && fsync(descriptor) == 0;
    const bool closed = !Planned() && close(descriptor) == 0;
    if (!closed)
        close(descriptor);
    return flushed && closed;
}

bool Rename(int folder, const std::string& from, const std::string& to)
{
    return !Planned(TWriteCall::Rename) && renameat(folder, from.c_str(), folder, to.c_str()) == 0;
}

bool Unlink(int folder, const std::string& path)
{
    return !Planned() && unlinkat(folder, path.c_str(), 0) == 0;
}

bool ReadAllAt(int descriptor, std::uint64_t offset, std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t read = pread(descriptor, data, size, static_cast<off_t>(offset));
        if (read < 0 && errno == EINTR)
            continue;
        // 0 means the file ended before size bytes were read, which is a failure here; errno then
        // says nothing about the cause.
        if (read <= 0)
            return false;
        data += read;
        offset += static_cast<std::uint64_t>(read);
        size -= static_cast<std::size_t>(read);
    }
    return true;
}

bool WriteAllAt(int descriptor, std::uint64_t offset, const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = pwrite(descriptor, data, size, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        offset += static_cast<std::uint64_t>(written);
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

TFileStamp StampFrom(const struct stat& status)
{
    return TFileStamp{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                      static_cast<std::uint64_t>(status.st_size),  status.st_mtim.tv_sec,
                      status.st_mtim.tv_nsec,                      status.st_ctim.tv_sec,
                      status.st_ctim.tv_nsec};
}

TCopyResult CopyThroughBuffer(int from, int to, std::uint64_t done, std::uint64_t size)
{
    // Copying starts at done, so a copy begun by other means can be carried on. done must not
    // exceed size, or the subtraction wraps. With 4 of 10 bytes done, at most 6 are buffered.
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(CopyBufferSize, size - done)));
    while (done < size) {
        const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - done));
        if (!ReadAllAt(from, done, buffer.data(), chunk))
            return TCopyResult::ReadFailed;
        if (!WriteAllAt(to, done, buffer.data(), chunk))
            return TCopyResult::WriteFailed;
        done += chunk;
    }
    return TCopyResult::Copied;
}

bool IsWriteError(int error)
{
    // These arise on the receiving side: disk full, quota used up, file too large. An error such
    // as EIO can come from either side and gives false.
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

int OpenRegularAt(int folder, const std::string& name, struct stat& status)
{
    // O_NOFOLLOW refuses a symbolic link as the last part of the name, and O_NONBLOCK keeps the
    // open from waiting on a pipe that has no writer.
    const int descriptor = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    // The check is made on the open descriptor, so it concerns the same file that is read later,
    // even if the name is changed meanwhile. On success the caller owns the descriptor.
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0) {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

bool IsSameFile(const struct stat& first, const struct stat& second)
{
    // An inode number is unique only within its device, so both have to match.
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool IsSameFile(const struct stat& status, const TFileStamp& stamp)
{
    return static_cast<std::uint64_t>(status.st_dev) == stamp.Volume &&
           static_cast<std::uint64_t>(status.st_ino) == stamp.File;
}

bool CopyOverAt(int folder, const std::string& from, const std::string& to, const TFileStamp* stamp)
{
    struct stat source {};
    const int input = OpenRegularAt(folder, from, source);
    if (input < 0)
        return false;
    // Without O_CREAT the target must already exist; being written in place, it keeps its inode,
    // owner, mode and other names.
    const int output =
        Planned() ? -1 : openat(folder, to.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat target {};
    // Truncation comes last in the chain, so a file that is not regular, or not the stamped one,
    // keeps its contents. A null stamp skips the identity test.
    const bool fits = output >= 0 && fstat(output, &target) == 0 && S_ISREG(target.st_mode) &&
                      (!stamp || IsSameFile(target, *stamp)) && ftruncate(output, 0) == 0;
    if (!fits) {
        close(input);
        if (output >= 0)
            close(output);
        return false;
    }
    return CopyAndClose(input, static_cast<std::uint64_t>(source.st_size), output);
}

TReplaceResult PutFileInPlaceAt(int folder, const std::string& target, const std::string& replacement,
                                const std::string& backup, const TFileStamp& stamp)
{
    if (!IsFileAt(folder, replacement, stamp))
        return TReplaceResult::Failed;
    const TReplaceResult result = PutInPlaceAt(folder, target, replacement, backup);
    // A rename keeps the inode, so the target must now bear the stamp. If it does not, the
    // replacement's name was given to another file after the first check, and the step is undone:
    // the backup goes back, or a newly created target is removed.
    if (result == TReplaceResult::Failed || IsFileAt(folder, target, stamp))
        return result;
    if (result == TReplaceResult::Replaced)
        Rename(folder, backup, target);
    else
        Unlink(folder, target);
    return TReplaceResult::Failed;
}

bool CopyAndClose(int from, std::uint64_t size, int to)
{
    constexpr std::size_t ChunkSize = std::size_t{1} << 20;
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(size, ChunkSize)));
    bool copied = true;
    // A file of 2.5 MiB goes in parts of 1, 1 and 0.5 MiB. Reads go by offset but writes by the
    // descriptor's position, so the target must stand where the copy is to begin. A source shorter
    // than size makes the copy fail.
    for (std::uint64_t done = 0; copied && done < size;) {
        const auto part = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, ChunkSize));
        copied = ReadAllAt(from, done, chunk.data(), part) && WriteAll(to, chunk.data(), part);
        done += part;
    }
    close(from);
    // The flush and close stand before copied, so that the target is closed even after a failed
    // copy.
    return FlushAndCloseDescriptor(to) && copied;
}

bool IsFileAt(int folder, const std::string& name, const TFileStamp& stamp)
{
    struct stat status {};
    // A symbolic link is compared as itself and not as the file it leads to; a missing name gives
    // false.
    return fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && IsSameFile(status, stamp);
}

TReplaceResult PutInPlaceAt(int folder, const std::string& target, const std::string& replacement,
                            const std::string& backup)
{
    struct stat status {};
    if (fstatat(folder, target.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return Rename(folder, replacement, target) ? TReplaceResult::Created : TReplaceResult::Failed;
    // A second name for the old file keeps it whole, while the rename puts the new one in its
    // place in one step.
    if (LinkBackup(folder, target, backup)) {
        if (Rename(folder, replacement, target))
            return TReplaceResult::Replaced;
        // The target still has its old name here, so only the extra one is removed.
        Unlink(folder, backup);
        return TReplaceResult::Failed;
    }
    // A file system without hard links: the old file moves aside first.
    if (!Rename(folder, target, backup))
        return TReplaceResult::Failed;
    if (Rename(folder, replacement, target))
        return TReplaceResult::Replaced;
    // The target's name is free after the first rename, so the old file is moved back to it.
    Rename(folder, backup, target);
    return TReplaceResult::Failed;
}

bool LinkBackup(int folder, const std::string& target, const std::string& backup)
{
    if (HardLinksRefused()) {
        errno = EPERM;
        return false;
    }
    // O_PATH needs no right to read the file, and pins the inode that is checked and then linked.
    const TOwnedHandle file(openat(folder, target.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {}, folderStatus {};
    const bool fits = file.IsOpen() && fstat(Descriptor(file.Get()), &status) == 0 && S_ISREG(status.st_mode) &&
                      fstatat(folder, ".", &folderStatus, 0) == 0 && MayRenameOverIn(status, folderStatus);
    if (!fits || Planned())
        return false;
    // Linking through the descriptor's entry in /proc, such as /proc/self/fd/7, names the very
    // file that was checked, whatever the target's name means by now.
    const std::string opened = "/proc/self/fd/" + std::to_string(file.Get());
    if (linkat(AT_FDCWD, opened.c_str(), folder, backup.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    // ENOENT comes, for one, where /proc is not mounted. The link is then made by name, which
    // could have changed meanwhile, so the result is compared with the checked file and removed if
    // it differs.
    if (errno != ENOENT || linkat(folder, target.c_str(), folder, backup.c_str(), 0) != 0)
        return false;
    struct stat named {};
    if (fstatat(folder, backup.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && IsSameFile(named, status))
        return true;
    unlinkat(folder, backup.c_str(), 0);
    return false;
}

bool MayRenameOverIn(const struct stat& file, const struct stat& folder)
{
    const uid_t user = geteuid();
    // In a folder with the sticky bit, only root and the owners of the file or folder may rename
    // or remove a name. In one of mode 1777 owned by root, user 1001 gets false for a file of user
    // 1000; a backup link to it could not be removed again.
    return !(folder.st_mode & S_ISVTX) || user == 0 || file.st_uid == user || folder.st_uid == user;
}

TOwnedHandle::~TOwnedHandle()
{
    if (IsOpen())
        close(Descriptor(FHandle));
}

} // namespace Platform
