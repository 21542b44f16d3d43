#include "posix_calls.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>
#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

namespace Platform {

TFileKind KindOf(const std::string& path)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return errno == ELOOP ? TFileKind::LinkLoop : TFileKind::Missing;
    if (S_ISREG(status.st_mode))
        return TFileKind::Regular;
    return S_ISDIR(status.st_mode) ? TFileKind::Folder : TFileKind::Other;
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

TInputFile::TInputFile(const std::string& path)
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
    FHandle.Reset(descriptor);
}

bool TInputFile::IsOpen() const
{
    return FHandle.IsOpen();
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

TNewFile::TNewFile(const std::string& path, TNewFileAccess access)
{
    const mode_t mode = access == TNewFileAccess::WrittenByUserAlone ? WrittenByUserAloneMode : AsMaskAllowsMode;
    const int descriptor = OpenForWriting(path.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW, mode);
    if (descriptor >= 0)
        FHandle.Reset(descriptor);
}

bool TNewFile::IsOpen() const
{
    return FHandle.IsOpen();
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
    const int descriptor = Descriptor(FHandle.Release());
    return close(descriptor) == 0;
}

bool TNewFile::FlushAndClose()
{
    const int descriptor = Descriptor(FHandle.Release());
    return FlushAndCloseDescriptor(descriptor);
}

bool RemoveFile(const std::string& path)
{
    return Unlink(AT_FDCWD, path);
}

namespace {

// A copy of another user's bytes is for the user alone.
constexpr mode_t CopyMode = 0600;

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

} // namespace Platform
