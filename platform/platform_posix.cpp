#include "platform.h"

#include "write_faults.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iomanip>
#include <limits>
#include <mutex>
#include <sstream>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>
#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

namespace Platform {

namespace {

// The system's I/O error codes, which its messages are chosen by.
int InOutCode(int error)
{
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
    return folder.empty() ? "." : folder.c_str();
}

std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

int Descriptor(std::intptr_t handle)
{
    return static_cast<int>(handle);
}

constexpr std::intptr_t NoHandle = -1;

// A bound on the links followed in a row, as the system's own.
constexpr int MaxLinksFollowed = 40;
// Room for one entry of the user database.
constexpr std::size_t UserRecordBufferSize = 16384;

// A new output may be written by whom the file-creation mask lets; a record by the user alone.
constexpr mode_t AsMaskAllowsMode = 0666;
constexpr mode_t WrittenByUserAloneMode = 0644;

// Copies that the kernel cannot make go through a buffer of this size.
constexpr std::size_t CopyBufferSize = std::size_t{256} << 10;
// Block sizes taken from the file system; anything else reported gives the fallback.
constexpr std::size_t SmallestBlockSize = 512;
constexpr std::size_t LargestBlockSize = std::size_t{1} << 20;
constexpr std::size_t FallbackBlockSize = 4096;

// The write path's calls, each of which a test may make fail (write_faults.h) as the system
// would, with EIO.
bool Planned(TWriteCall kind = TWriteCall::Other)
{
    if (!WriteCallFails(kind))
        return false;
    errno = EIO;
    return true;
}

int OpenForWriting(const char* path, int flags, mode_t mode)
{
    return Planned() ? -1 : open(path, flags | O_WRONLY | O_CLOEXEC, mode);
}

bool WriteAll(int descriptor, const std::uint8_t* data, std::size_t size)
{
    if (Planned())
        return false;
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
    const bool flushed = !Planned() && fsync(descriptor) == 0;
    const bool closed = !Planned() && close(descriptor) == 0;
    if (!closed)
        close(descriptor);
    return flushed && closed;
}

// The calls below name files relative to an open folder (AT_FDCWD: the current directory, or
// a full name), so that recovery reaches the files of the folder it opened, wherever it is now.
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

// Copies bytes [done, size) of from to the same place in to.
TCopyResult CopyThroughBuffer(int from, int to, std::uint64_t done, std::uint64_t size)
{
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

// Errors of a kernel copy that only the written file can have caused.
bool IsWriteError(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

} // namespace

bool IsAbsolute(std::string_view name)
{
    return name.starts_with('/');
}

bool IsRemoteOrDevicePath(std::string_view)
{
    return false;
}

std::string ProgramFolder()
{
    std::string path(PATH_MAX, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0 || static_cast<std::size_t>(length) >= path.size())
        throw TSystemError(length < 0 ? InOutCode(errno) : 3);
    path.resize(static_cast<std::size_t>(length));
    return FolderOf(path);
}

std::optional<std::string> HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (!home || *home != '/')
        return std::nullopt;
    std::string folder = home;
    if (!folder.ends_with('/'))
        folder += '/';
    return folder;
}

std::optional<std::string> CanonicalFolder(const std::string& folder)
{
    char* canonical = realpath(FolderOrCurrent(folder), nullptr);
    if (!canonical)
        return std::nullopt;
    std::string resolved = canonical;
    std::free(canonical);
    if (!resolved.ends_with('/'))
        resolved += '/';
    return resolved;
}

std::vector<std::string> FolderNamesForRelativeNames(const std::string& folder)
{
    const auto canonical = CanonicalFolder(folder);
    return canonical ? std::vector<std::string>{*canonical} : std::vector<std::string>{};
}

bool MakeFolder(const std::string& folder)
{
    // The umask decides the mode, as for any folder the user makes.
    constexpr mode_t AnyoneMayUse = 0777;
    return mkdir(folder.c_str(), AnyoneMayUse) == 0 || KindOf(folder) == TFileKind::Folder;
}

bool CanCreateIn(const std::string& folder)
{
    return access(FolderOrCurrent(folder), W_OK | X_OK) == 0;
}

bool FileNameFits(const std::string& folder, std::string_view fileName)
{
    constexpr long Fallback = 255;
    const long length = pathconf(FolderOrCurrent(folder), _PC_NAME_MAX);
    return fileName.size() <= static_cast<std::size_t>(length > 0 ? length : Fallback);
}

TFileKind KindOf(const std::string& path)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return errno == ELOOP ? TFileKind::LinkLoop : TFileKind::Missing;
    if (S_ISREG(status.st_mode))
        return TFileKind::Regular;
    return S_ISDIR(status.st_mode) ? TFileKind::Folder : TFileKind::Other;
}

bool IsDeviceName(std::string_view)
{
    return false;
}

bool SameName(std::string_view first, std::string_view second)
{
    return first == second;
}

std::string PlaceName(const std::string& path)
{
    const std::string folder = FolderOf(path);
    const auto canonical = CanonicalFolder(folder);
    return canonical ? *canonical + path.substr(folder.size()) : path;
}

bool SameFile(const std::string& first, const std::string& second)
{
    struct stat firstStatus {}, secondStatus {};
    if (stat(first.c_str(), &firstStatus) == 0 && stat(second.c_str(), &secondStatus) == 0)
        return firstStatus.st_dev == secondStatus.st_dev && firstStatus.st_ino == secondStatus.st_ino;
    return PlaceName(WriteTarget(first)) == PlaceName(WriteTarget(second));
}

bool MayWrite(const std::string& path)
{
    return access(path.c_str(), W_OK) == 0;
}

std::string WriteTarget(const std::string& path)
{
    std::string target = path;
    for (int links = 0; links < MaxLinksFollowed; ++links) {
        std::string pointed(PATH_MAX, '\0');
        const ssize_t length = readlink(target.c_str(), pointed.data(), pointed.size());
        if (length < 0 || static_cast<std::size_t>(length) >= pointed.size())
            return target;
        pointed.resize(static_cast<std::size_t>(length));
        target = IsAbsolute(pointed) ? pointed : FolderOf(target) + pointed;
    }
    return target;
}

TInputFile::TInputFile(const std::string& path) : FHandle(NoHandle)
{
    // Without O_NONBLOCK, opening a FIFO waits for a writer; the check on what was opened then
    // concerns the very file that is read.
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        return;
    }
    FHandle = descriptor;
}

TInputFile::~TInputFile()
{
    if (IsOpen())
        close(Descriptor(FHandle));
}

bool TInputFile::IsOpen() const
{
    return FHandle != NoHandle;
}

std::optional<std::uint64_t> TInputFile::Size() const
{
    struct stat status {};
    if (fstat(Descriptor(FHandle), &status) != 0 || status.st_size < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(status.st_size);
}

std::optional<TFileStamp> TInputFile::Stamp() const
{
    struct stat status {};
    if (fstat(Descriptor(FHandle), &status) != 0 || status.st_size < 0)
        return std::nullopt;
    return StampFrom(status);
}

bool TInputFile::ReadAt(std::uint64_t offset, std::uint8_t* data, std::size_t size)
{
    return ReadAllAt(Descriptor(FHandle), offset, data, size);
}

bool TInputFile::Read(std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t read = ::read(Descriptor(FHandle), data, size);
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            return false;
        data += read;
        size -= static_cast<std::size_t>(read);
    }
    return true;
}

TNewFile::TNewFile(const std::string& path, TNewFileAccess access) : FHandle(NoHandle)
{
    const mode_t mode = access == TNewFileAccess::WrittenByUserAlone ? WrittenByUserAloneMode : AsMaskAllowsMode;
    const int descriptor = OpenForWriting(path.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW, mode);
    if (descriptor >= 0)
        FHandle = descriptor;
}

TNewFile::~TNewFile()
{
    if (IsOpen())
        close(Descriptor(FHandle));
}

bool TNewFile::IsOpen() const
{
    return FHandle != NoHandle;
}

bool TNewFile::Write(const std::uint8_t* data, std::size_t size)
{
    return WriteAll(Descriptor(FHandle), data, size);
}

bool TNewFile::WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size)
{
    return !Planned() && WriteAllAt(Descriptor(FHandle), offset, data, size);
}

TCopyResult TNewFile::CopyFrom(TInputFile& source, std::uint64_t size)
{
    if (Planned())
        return TCopyResult::WriteFailed;
    const int from = Descriptor(source.FHandle);
    const int to = Descriptor(FHandle);
    std::uint64_t done = 0;
#ifdef __linux__
    // A clone takes the whole file, so only a source of exactly size bytes is cloned.
    struct stat status {};
    if (fstat(from, &status) == 0 && static_cast<std::uint64_t>(status.st_size) == size && ioctl(to, FICLONE, from) == 0)
        return TCopyResult::Shared;
    while (done < size) {
        loff_t in = static_cast<loff_t>(done);
        loff_t out = in;
        const auto chunk = static_cast<std::size_t>(
            std::min<std::uint64_t>(size - done, static_cast<std::uint64_t>(std::numeric_limits<ssize_t>::max())));
        const ssize_t copied = copy_file_range(from, &in, to, &out, chunk, 0);
        if (copied < 0 && errno == EINTR)
            continue;
        if (copied < 0 && IsWriteError(errno))
            return TCopyResult::WriteFailed;
        // The source ended early.
        if (copied == 0)
            return TCopyResult::ReadFailed;
        // These two files take no copy in the kernel (or a read failed): the rest through a
        // buffer, which tells which side failed.
        if (copied < 0)
            break;
        done += static_cast<std::uint64_t>(copied);
    }
#endif
    return CopyThroughBuffer(from, to, done, size);
}

std::size_t TNewFile::BlockSize() const
{
    struct stat status {};
    if (fstat(Descriptor(FHandle), &status) != 0 || status.st_blksize <= 0)
        return FallbackBlockSize;
    const auto size = static_cast<std::size_t>(status.st_blksize);
    return std::has_single_bit(size) && size >= SmallestBlockSize && size <= LargestBlockSize ? size
                                                                                                : FallbackBlockSize;
}

bool TNewFile::Flush()
{
    return !Planned() && fsync(Descriptor(FHandle)) == 0;
}

std::optional<TFileStamp> TNewFile::Stamp() const
{
    struct stat status {};
    if (fstat(Descriptor(FHandle), &status) != 0)
        return std::nullopt;
    return StampFrom(status);
}

bool TNewFile::Close()
{
    const int descriptor = Descriptor(FHandle);
    FHandle = NoHandle;
    return close(descriptor) == 0;
}

bool TNewFile::FlushAndClose()
{
    const int descriptor = Descriptor(FHandle);
    FHandle = NoHandle;
    return FlushAndCloseDescriptor(descriptor);
}

bool RemoveFile(const std::string& path)
{
    return Unlink(AT_FDCWD, path);
}

std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* entries = opendir(FolderOrCurrent(folder));
    if (!entries)
        return names;
    while (const dirent* entry = readdir(entries)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    closedir(entries);
    return names;
}

namespace {

// A copy of another user's bytes is for the user alone.
constexpr mode_t CopyMode = 0600;

// name in folder opened for reading, never through a link at it and without ever blocking; -1
// when it is not a regular file.
int OpenRegularAt(int folder, const std::string& name, struct stat& status)
{
    const int descriptor = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0) {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

// Copies the whole of from into to from its start, flushes to and closes both.
bool CopyAndClose(int from, std::uint64_t size, int to)
{
    constexpr std::size_t ChunkSize = std::size_t{1} << 20;
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(size, ChunkSize)));
    bool copied = true;
    for (std::uint64_t done = 0; copied && done < size;) {
        const auto part = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, ChunkSize));
        copied = ReadAllAt(from, done, chunk.data(), part) && WriteAll(to, chunk.data(), part);
        done += part;
    }
    close(from);
    return FlushAndCloseDescriptor(to) && copied;
}

bool IsSameFile(const struct stat& first, const struct stat& second)
{
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool IsSameFile(const struct stat& status, const TFileStamp& stamp)
{
    return static_cast<std::uint64_t>(status.st_dev) == stamp.Volume &&
           static_cast<std::uint64_t>(status.st_ino) == stamp.File;
}

// Copies from over the existing regular file to in folder, never through a link at either;
// when stamp is given, only into the file it was taken of.
bool CopyOverAt(int folder, const std::string& from, const std::string& to, const TFileStamp* stamp)
{
    struct stat source {};
    const int input = OpenRegularAt(folder, from, source);
    if (input < 0)
        return false;
    const int output =
        Planned() ? -1 : openat(folder, to.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat target {};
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

} // namespace

std::optional<TFileStamp> CopyToNewFile(const std::string& from, const std::string& to)
{
    struct stat source {};
    const int input = OpenRegularAt(AT_FDCWD, from, source);
    if (input < 0)
        return std::nullopt;
    const int output = OpenForWriting(to.c_str(), O_CREAT | O_EXCL, CopyMode);
    if (output < 0) {
        close(input);
        return std::nullopt;
    }
    if (!CopyAndClose(input, static_cast<std::uint64_t>(source.st_size), output))
        return std::nullopt;
    return StampFrom(source);
}

bool CopyOverSameFile(const std::string& from, const std::string& target, const TFileStamp& stamp)
{
    return CopyOverAt(AT_FDCWD, from, target, &stamp);
}

namespace {

bool MayRenameOverIn(const struct stat& file, const struct stat& folder)
{
    const uid_t user = geteuid();
    return !(folder.st_mode & S_ISVTX) || user == 0 || file.st_uid == user || folder.st_uid == user;
}

} // namespace

bool MayRenameOver(const std::string& target)
{
    struct stat file {}, folder {};
    if (lstat(target.c_str(), &file) != 0 || stat(FolderOrCurrent(FolderOf(target)), &folder) != 0)
        return true;
    return MayRenameOverIn(file, folder);
}

namespace {

// The names of path's own extended attributes (never a link's target's), ACLs included;
// nullopt when they cannot be listed.
std::optional<std::vector<std::string>> AttributeNames(const std::string& path)
{
    std::vector<char> list;
    for (;;) {
        const ssize_t size = llistxattr(path.c_str(), nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP ? std::optional(std::vector<std::string>{}) : std::nullopt;
        list.resize(static_cast<std::size_t>(size));
        const ssize_t listed = llistxattr(path.c_str(), list.data(), list.size());
        if (listed >= 0) {
            list.resize(static_cast<std::size_t>(listed));
            break;
        }
        if (errno != ERANGE)
            return std::nullopt;
    }
    std::vector<std::string> names;
    for (std::size_t start = 0; start < list.size();) {
        names.emplace_back(list.data() + start);
        start += names.back().size() + 1;
    }
    return names;
}

std::optional<std::vector<char>> AttributeValue(const std::string& path, const std::string& name)
{
    for (;;) {
        const ssize_t size = lgetxattr(path.c_str(), name.c_str(), nullptr, 0);
        if (size < 0)
            return std::nullopt;
        std::vector<char> value(static_cast<std::size_t>(size));
        const ssize_t read = lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
        if (read >= 0) {
            value.resize(static_cast<std::size_t>(read));
            return value;
        }
        if (errno != ERANGE)
            return std::nullopt;
    }
}

// ACLs are kept as the attributes the system stores them in.
bool GuardsAccess(const std::string& attribute)
{
    return attribute.starts_with("system.posix_acl_");
}

} // namespace

// Everything is set through the descriptor: a name in a folder that others may write could be
// a link by now, and setting an owner or a mode by name would follow it.
bool TNewFile::TakeMetadataOf(const std::string& from)
{
    const int to = Descriptor(FHandle);
    struct stat old {};
    if (lstat(from.c_str(), &old) != 0 || !S_ISREG(old.st_mode))
        return false;
    // The owner where the user may give it, else the group where the user is in it; a file
    // that ends up another's keeps no set-user or set-group bit, as with cp -p.
    mode_t mode = old.st_mode & 07777;
    const bool owned = !Planned() && fchown(to, old.st_uid, old.st_gid) == 0;
    if (!owned) {
        const bool grouped = !Planned() && fchown(to, static_cast<uid_t>(-1), old.st_gid) == 0;
        mode &= grouped ? ~mode_t{S_ISUID} : ~mode_t{S_ISUID | S_ISGID};
    }
    const auto names = AttributeNames(from);
    if (!names)
        return false;
    for (const std::string& name : *names) {
        const auto value = AttributeValue(from, name);
        const bool given = value && !Planned() && fsetxattr(to, name.c_str(), value->data(), value->size(), 0) == 0;
        // Attributes the user may not set (security.*, trusted.*) stay behind, as with cp -a.
        if (!given && GuardsAccess(name))
            return false;
    }
    // Last: the mode fits the ACL's mask to it, and a change of owner clears set-id bits.
    return !Planned() && fchmod(to, mode) == 0;
}

namespace {

// Gives the file at target, as it is when looked at, the second name backup: only a regular
// file that the user may rename over, so that a backup is never a name of another user's file
// in a sticky folder, which the user could not remove again. The file is linked by its open
// descriptor where the system allows that, so that no other file can take target's name in
// between; elsewhere by its name, and then looked at again.
bool LinkBackup(int folder, const std::string& target, const std::string& backup)
{
    if (HardLinksRefused()) {
        errno = EPERM;
        return false;
    }
    const int file = openat(folder, target.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat status {}, folderStatus {};
    const bool fits = file >= 0 && fstat(file, &status) == 0 && S_ISREG(status.st_mode) &&
                      fstatat(folder, ".", &folderStatus, 0) == 0 && MayRenameOverIn(status, folderStatus);
    bool linked = false;
    if (fits && !Planned()) {
        const std::string opened = "/proc/self/fd/" + std::to_string(file);
        linked = linkat(AT_FDCWD, opened.c_str(), folder, backup.c_str(), AT_SYMLINK_FOLLOW) == 0;
        if (!linked && errno == ENOENT && linkat(folder, target.c_str(), folder, backup.c_str(), 0) == 0) {
            struct stat named {};
            linked = fstatat(folder, backup.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && IsSameFile(named, status);
            if (!linked)
                unlinkat(folder, backup.c_str(), 0);
        }
    }
    if (file >= 0)
        close(file);
    return linked;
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
        Unlink(folder, backup);
        return TReplaceResult::Failed;
    }
    // A file system without hard links: the old file moves aside first.
    if (!Rename(folder, target, backup))
        return TReplaceResult::Failed;
    if (Rename(folder, replacement, target))
        return TReplaceResult::Replaced;
    Rename(folder, backup, target);
    return TReplaceResult::Failed;
}

bool IsFileAt(int folder, const std::string& name, const TFileStamp& stamp)
{
    struct stat status {};
    return fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && IsSameFile(status, stamp);
}

// In a folder that others may write without the sticky bit, another user may rename the
// replacement aside and put a link or a file of theirs under its name at any moment: it is
// looked at just before, and what took the target's name is looked at just after.
TReplaceResult PutFileInPlaceAt(int folder, const std::string& target, const std::string& replacement,
                                const std::string& backup, const TFileStamp& stamp)
{
    if (!IsFileAt(folder, replacement, stamp))
        return TReplaceResult::Failed;
    const TReplaceResult result = PutInPlaceAt(folder, target, replacement, backup);
    if (result == TReplaceResult::Failed || IsFileAt(folder, target, stamp))
        return result;
    if (result == TReplaceResult::Replaced)
        Rename(folder, backup, target);
    else
        Unlink(folder, target);
    return TReplaceResult::Failed;
}

} // namespace

TReplaceResult PutInPlace(const std::string& target, const std::string& replacement, const std::string& backup)
{
    return PutInPlaceAt(AT_FDCWD, target, replacement, backup);
}

bool RestoreBackup(const std::string& backup, const std::string& target)
{
    return Rename(AT_FDCWD, backup, target);
}

void FlushFolder(const std::string& folder)
{
    const int descriptor = open(FolderOrCurrent(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    if (!Planned(TWriteCall::FolderFlush))
        fsync(descriptor);
    close(descriptor);
}

namespace {

// Each user's lock is a file of its own in the folder, named after the user's id.
constexpr std::string_view LockFilePrefix = ".quellgard-lock-";
// Only the user may open it; a file there that others may open is no lock of the user's.
constexpr mode_t LockFileMode = 0600;
constexpr mode_t OthersAccess = 077;
// A lock file that its holder removed just as it was taken is opened again, a few times.
constexpr int LockAttempts = 10;

std::string UserName(uid_t user)
{
    std::vector<char> buffer(UserRecordBufferSize);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return found->pw_name;
    return "uid " + std::to_string(user);
}

// Whether status is a lock file of the user's that no one else may open.
bool IsOwnLockFile(const struct stat& status)
{
    return S_ISREG(status.st_mode) && status.st_uid == geteuid() && status.st_nlink == 1 &&
           (status.st_mode & OthersAccess) == 0;
}

} // namespace

// flock on the user's lock file, which the system lets go with the process. The holder removes
// the file before it lets go, so one who took it must find it still under its name. A folder
// where the file cannot be made (one the user may not write, a file system without such locks)
// is written without a lock: the outputs' own creation then says what is wrong.
TFolderLock::TFolderLock(const std::string& folder)
    : FHandle(NoHandle), FFolder(open(FolderOrCurrent(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
      FName(std::string(LockFilePrefix) + std::to_string(geteuid()))
{
    FHeld = true;
    if (Descriptor(FFolder) < 0)
        return;
    for (int attempt = 0; attempt < LockAttempts; ++attempt) {
        const int descriptor = openat(Descriptor(FFolder), FName.c_str(),
                                      O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, LockFileMode);
        struct stat found {};
        const bool opened = descriptor >= 0 && fstat(descriptor, &found) == 0;
        if (!opened && fstatat(Descriptor(FFolder), FName.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0) {
            if (descriptor >= 0)
                close(descriptor);
            return;
        }
        // Opened just as its holder removed it: made anew at the next attempt.
        if (opened && found.st_nlink == 0) {
            close(descriptor);
            continue;
        }
        if (!opened || !IsOwnLockFile(found)) {
            if (descriptor >= 0)
                close(descriptor);
            FHeld = false;
            FBlocker = TForeignFile{folder + FName, UserName(found.st_uid)};
            return;
        }
        int locked;
        while ((locked = flock(descriptor, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        if (locked != 0) {
            FHeld = errno != EWOULDBLOCK;
            close(descriptor);
            return;
        }
        struct stat now {};
        if (fstatat(Descriptor(FFolder), FName.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && IsSameFile(now, found)) {
            FHandle = descriptor;
            return;
        }
        close(descriptor);
    }
    FHeld = false;
}

TFolderLock::~TFolderLock()
{
    if (FHandle != NoHandle) {
        struct stat held {}, named {};
        if (fstat(Descriptor(FHandle), &held) == 0 &&
            fstatat(Descriptor(FFolder), FName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && IsSameFile(held, named))
            unlinkat(Descriptor(FFolder), FName.c_str(), 0);
        close(Descriptor(FHandle));
    }
    if (Descriptor(FFolder) >= 0)
        close(Descriptor(FFolder));
}

bool TFolderLock::IsHeld() const
{
    return FHeld;
}

namespace {

constexpr std::array<int, 3> HeldSignals = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t PendingSignal = 0;

extern "C" void HoldSignal(int signal)
{
    PendingSignal = signal;
}

struct TGuards {
    std::mutex Lock;
    int Count = 0;
    std::array<struct sigaction, HeldSignals.size()> Previous{};
};

TGuards& Guards()
{
    static TGuards guards;
    return guards;
}

bool IsIgnored(const struct sigaction& action)
{
    return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN;
}

} // namespace

// A handler that only notes the signal, for every thread of the process (the window's toolkit
// runs threads of its own, so a blocked signal mask in one thread would not do).
TInterruptionGuard::TInterruptionGuard()
{
    TGuards& guards = Guards();
    const std::lock_guard lock(guards.Lock);
    if (guards.Count++ > 0)
        return;
    PendingSignal = 0;
    struct sigaction hold {};
    hold.sa_handler = HoldSignal;
    sigfillset(&hold.sa_mask);
    hold.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < HeldSignals.size(); ++i) {
        sigaction(HeldSignals[i], nullptr, &guards.Previous[i]);
        if (!IsIgnored(guards.Previous[i]))
            sigaction(HeldSignals[i], &hold, nullptr);
    }
}

TInterruptionGuard::~TInterruptionGuard()
{
    TGuards& guards = Guards();
    const std::lock_guard lock(guards.Lock);
    if (--guards.Count > 0)
        return;
    for (std::size_t i = 0; i < HeldSignals.size(); ++i)
        sigaction(HeldSignals[i], &guards.Previous[i], nullptr);
    if (const int pending = PendingSignal) {
        PendingSignal = 0;
        raise(pending);
    }
}

std::string NameFromFieldBytes(std::string_view bytes)
{
    return std::string(bytes);
}

std::optional<std::string> FieldBytesFromName(std::string_view name)
{
    return std::string(name);
}

std::vector<std::string> Arguments(int argc, char** argv)
{
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

// Through the C library's streams, which start with the program at no cost (the C++ streams
// would set up every locale facet at each start); stderr is unbuffered, stdout goes first.
void WriteOut(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void WriteError(std::string_view text)
{
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
}

namespace {

// Whether the link in folder, owned by owner, is one the user must not follow: for root any
// link that is not root's own (a user's link would make root write where that user points);
// for others one in a folder that anyone may write, with the sticky bit, owned by neither the
// user nor the folder's owner, as the system's protected_symlinks has it.
bool IsForeignLink(uid_t owner, const struct stat& folder)
{
    const uid_t user = geteuid();
    if (user == 0)
        return owner != 0;
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return shared && owner != user && owner != folder.st_uid;
}

std::vector<std::string> PartsOf(std::string_view path)
{
    std::vector<std::string> parts;
    for (std::size_t start = 0; start <= path.size();) {
        const auto end = std::min(path.find('/', start), path.size());
        if (end > start)
            parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

} // namespace

// Walks path part by part as the system resolves it, every link on the way followed.
bool FollowsForeignLink(const std::string& path)
{
    std::string reached;
    if (!IsAbsolute(path)) {
        const auto current = CanonicalFolder("");
        if (!current)
            return false;
        reached = *current;
    } else {
        reached = "/";
    }
    std::vector<std::string> left = PartsOf(path);
    std::reverse(left.begin(), left.end());
    for (int links = 0; !left.empty();) {
        const std::string part = std::move(left.back());
        left.pop_back();
        if (part == ".")
            continue;
        if (part == "..") {
            reached = reached.size() > 1 ? FolderOf(reached.substr(0, reached.size() - 1)) : reached;
            continue;
        }
        const std::string name = reached + part;
        struct stat link {}, folder {};
        if (lstat(name.c_str(), &link) != 0)
            return false;
        if (!S_ISLNK(link.st_mode)) {
            reached = name + "/";
            continue;
        }
        if (++links > MaxLinksFollowed || stat(reached.c_str(), &folder) != 0)
            return false;
        if (IsForeignLink(link.st_uid, folder))
            return true;
        std::string pointed(PATH_MAX, '\0');
        const ssize_t length = readlink(name.c_str(), pointed.data(), pointed.size());
        if (length < 0 || static_cast<std::size_t>(length) >= pointed.size())
            return false;
        pointed.resize(static_cast<std::size_t>(length));
        if (IsAbsolute(pointed))
            reached = "/";
        auto parts = PartsOf(pointed);
        left.insert(left.end(), parts.rbegin(), parts.rend());
    }
    return false;
}

TFolder::TFolder(const std::string& folder) : FName(folder), FHandle(NoHandle)
{
    const int descriptor = open(FolderOrCurrent(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0)
        FHandle = descriptor;
}

TFolder::~TFolder()
{
    if (IsOpen())
        close(Descriptor(FHandle));
}

bool TFolder::IsOpen() const
{
    return FHandle != NoHandle;
}

std::vector<std::string> TFolder::Entries() const
{
    std::vector<std::string> names;
    const int descriptor = openat(Descriptor(FHandle), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = descriptor < 0 ? nullptr : fdopendir(descriptor);
    if (!entries) {
        if (descriptor >= 0)
            close(descriptor);
        return names;
    }
    while (const dirent* entry = readdir(entries)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    closedir(entries);
    return names;
}

bool TFolder::Exists(const std::string& name) const
{
    struct stat status {};
    return fstatat(Descriptor(FHandle), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

bool TFolder::IsRegular(const std::string& name) const
{
    struct stat status {};
    return fstatat(Descriptor(FHandle), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode);
}

bool TFolder::SameFile(const std::string& first, const std::string& second) const
{
    struct stat firstStatus {}, secondStatus {};
    return fstatat(Descriptor(FHandle), first.c_str(), &firstStatus, AT_SYMLINK_NOFOLLOW) == 0 &&
           fstatat(Descriptor(FHandle), second.c_str(), &secondStatus, AT_SYMLINK_NOFOLLOW) == 0 &&
           firstStatus.st_dev == secondStatus.st_dev && firstStatus.st_ino == secondStatus.st_ino;
}

namespace {

// Root trusts only what is root's own: another user's record or hidden file, the folder's
// owner's included, may name anything on the machine.
bool IsUsersOwn(uid_t owner)
{
    return owner == geteuid();
}

constexpr mode_t OthersMayWrite = S_IWGRP | S_IWOTH;

} // namespace

TOwner TFolder::OwnerOf(const std::string& name) const
{
    struct stat status {};
    if (fstatat(Descriptor(FHandle), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return TOwner::Missing;
    return IsUsersOwn(status.st_uid) ? TOwner::User : TOwner::Other;
}

namespace {

// Whether user is in group, as the system would have it when they log in.
bool IsInGroup(uid_t user, gid_t group)
{
    std::vector<char> buffer(UserRecordBufferSize);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return false;
    if (found->pw_gid == group)
        return true;
    int count = 0;
    getgrouplist(found->pw_name, found->pw_gid, nullptr, &count);
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(count, 0)));
    if (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0)
        return false;
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

} // namespace

bool TFolder::OwnerOfMayReplace(const std::string& record, const std::string& target) const
{
    struct stat recordStatus {}, folder {}, targetStatus {};
    if (fstatat(Descriptor(FHandle), target.c_str(), &targetStatus, AT_SYMLINK_NOFOLLOW) != 0 ||
        fstatat(Descriptor(FHandle), record.c_str(), &recordStatus, AT_SYMLINK_NOFOLLOW) != 0 ||
        fstat(Descriptor(FHandle), &folder) != 0 || !(folder.st_mode & S_ISVTX))
        return true;
    const uid_t owner = recordStatus.st_uid;
    return owner == 0 || targetStatus.st_uid == owner || folder.st_uid == owner || (targetStatus.st_mode & S_IWOTH) ||
           ((targetStatus.st_mode & S_IWGRP) && IsInGroup(owner, targetStatus.st_gid));
}

std::string TFolder::OwnerName(const std::string& name) const
{
    struct stat status {};
    if (fstatat(Descriptor(FHandle), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return std::string();
    return UserName(status.st_uid);
}

namespace {

std::optional<std::string> ReadWholeAt(int folder, const std::string& name, std::size_t maxSize, bool ownOnly)
{
    struct stat status {};
    const int descriptor = OpenRegularAt(folder, name, status);
    if (descriptor < 0)
        return std::nullopt;
    // A file that others may write (or that shares its bytes with another name) may say
    // anything, whoever owns it.
    const bool trusted =
        !ownOnly || (status.st_nlink == 1 && IsUsersOwn(status.st_uid) && (status.st_mode & OthersMayWrite) == 0);
    std::optional<std::string> text;
    if (trusted && static_cast<std::uint64_t>(status.st_size) <= maxSize) {
        text.emplace(static_cast<std::size_t>(status.st_size), '\0');
        if (!ReadAllAt(descriptor, 0, reinterpret_cast<std::uint8_t*>(text->data()), text->size()))
            text.reset();
    }
    close(descriptor);
    return text;
}

} // namespace

std::optional<std::string> TFolder::ReadOwnFile(const std::string& name, std::size_t maxSize) const
{
    return ReadWholeAt(Descriptor(FHandle), name, maxSize, true);
}

std::optional<std::string> TFolder::ReadAnyFile(const std::string& name, std::size_t maxSize) const
{
    return ReadWholeAt(Descriptor(FHandle), name, maxSize, false);
}

bool TFolder::Remove(const std::string& name)
{
    return Unlink(Descriptor(FHandle), name);
}

bool TFolder::Rename(const std::string& from, const std::string& to)
{
    return Platform::Rename(Descriptor(FHandle), from, to);
}

bool TFolder::CopyOver(const std::string& from, const std::string& to)
{
    return CopyOverAt(Descriptor(FHandle), from, to, nullptr);
}

TReplaceResult TFolder::PutInPlace(const std::string& target, const std::string& replacement, const std::string& backup,
                                   const TFileStamp& stamp)
{
    return PutFileInPlaceAt(Descriptor(FHandle), target, replacement, backup, stamp);
}

bool TFolder::RestoreBackup(const std::string& backup, const std::string& target)
{
    return Platform::Rename(Descriptor(FHandle), backup, target);
}

void TFolder::Flush()
{
    if (!Planned(TWriteCall::FolderFlush))
        fsync(Descriptor(FHandle));
}

} // namespace Platform
