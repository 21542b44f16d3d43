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
#include <iostream>
#include <limits>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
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

// Copies that the kernel cannot make go through a buffer of this size.
constexpr std::size_t CopyBufferSize = std::size_t{256} << 10;
// Block sizes taken from the file system; anything else reported gives the fallback.
constexpr std::size_t SmallestBlockSize = 512;
constexpr std::size_t LargestBlockSize = std::size_t{1} << 20;
constexpr std::size_t FallbackBlockSize = 4096;

// The write path's calls, each of which a test may make fail (write_faults.h) as the system
// would, with EIO.
bool Planned()
{
    if (!WriteCallFails())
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

bool Link(const std::string& from, const std::string& to)
{
    if (HardLinksRefused()) {
        errno = EPERM;
        return false;
    }
    return !Planned() && link(from.c_str(), to.c_str()) == 0;
}

bool Rename(const std::string& from, const std::string& to)
{
    return !Planned() && rename(from.c_str(), to.c_str()) == 0;
}

bool Unlink(const std::string& path)
{
    return !Planned() && unlink(path.c_str()) == 0;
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
    // A bound on the links followed, as the system's own.
    for (int links = 0; links < 40; ++links) {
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
    return TFileStamp{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                      static_cast<std::uint64_t>(status.st_size),  status.st_mtim.tv_sec,
                      status.st_mtim.tv_nsec,                      status.st_ctim.tv_sec,
                      status.st_ctim.tv_nsec};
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

TNewFile::TNewFile(const std::string& path) : FHandle(NoHandle)
{
    const int descriptor = OpenForWriting(path.c_str(), O_CREAT | O_EXCL, 0666);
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
        return TCopyResult::Copied;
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

bool TNewFile::FlushAndClose()
{
    const int descriptor = Descriptor(FHandle);
    FHandle = NoHandle;
    return FlushAndCloseDescriptor(descriptor);
}

bool RemoveFile(const std::string& path)
{
    return Unlink(path);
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

bool CopyFileBytes(const std::string& from, const std::string& to, TCopyTo where)
{
    TInputFile source(from);
    const auto size = source.IsOpen() ? source.Size() : std::nullopt;
    if (!size)
        return false;
    // A copy of another user's bytes is for the user alone.
    constexpr mode_t CopyMode = 0600;
    const int descriptor = where == TCopyTo::NewFile ? OpenForWriting(to.c_str(), O_CREAT | O_EXCL, CopyMode)
                                                     : OpenForWriting(to.c_str(), O_TRUNC | O_NOCTTY, 0);
    if (descriptor < 0)
        return false;
    constexpr std::size_t ChunkSize = std::size_t{1} << 20;
    std::vector<std::uint8_t> chunk(ChunkSize);
    bool copied = true;
    for (std::uint64_t left = *size; copied && left > 0;) {
        const auto part = static_cast<std::size_t>(std::min<std::uint64_t>(left, ChunkSize));
        copied = source.Read(chunk.data(), part) && WriteAll(descriptor, chunk.data(), part);
        left -= part;
    }
    return FlushAndCloseDescriptor(descriptor) && copied;
}

bool MayRenameOver(const std::string& target)
{
    struct stat file {}, folder {};
    if (stat(target.c_str(), &file) != 0 || stat(FolderOrCurrent(FolderOf(target)), &folder) != 0)
        return true;
    const uid_t user = geteuid();
    return !(folder.st_mode & S_ISVTX) || user == 0 || file.st_uid == user || folder.st_uid == user;
}

namespace {

// The names of path's extended attributes, ACLs included; nullopt when they cannot be listed.
std::optional<std::vector<std::string>> AttributeNames(const std::string& path)
{
    std::vector<char> list;
    for (;;) {
        const ssize_t size = listxattr(path.c_str(), nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP ? std::optional(std::vector<std::string>{}) : std::nullopt;
        list.resize(static_cast<std::size_t>(size));
        const ssize_t listed = listxattr(path.c_str(), list.data(), list.size());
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
        const ssize_t size = getxattr(path.c_str(), name.c_str(), nullptr, 0);
        if (size < 0)
            return std::nullopt;
        std::vector<char> value(static_cast<std::size_t>(size));
        const ssize_t read = getxattr(path.c_str(), name.c_str(), value.data(), value.size());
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

bool KeepMetadata(const std::string& from, const std::string& to)
{
    struct stat old {};
    if (stat(from.c_str(), &old) != 0)
        return false;
    // The owner where the user may give it, else the group where the user is in it; a file
    // that ends up another's keeps no set-user or set-group bit, as with cp -p.
    mode_t mode = old.st_mode & 07777;
    const bool owned = !Planned() && chown(to.c_str(), old.st_uid, old.st_gid) == 0;
    if (!owned) {
        const bool grouped = !Planned() && chown(to.c_str(), static_cast<uid_t>(-1), old.st_gid) == 0;
        mode &= grouped ? ~mode_t{S_ISUID} : ~mode_t{S_ISUID | S_ISGID};
    }
    const auto names = AttributeNames(from);
    if (!names)
        return false;
    for (const std::string& name : *names) {
        const auto value = AttributeValue(from, name);
        const bool given = value && !Planned() && setxattr(to.c_str(), name.c_str(), value->data(), value->size(), 0) == 0;
        // Attributes the user may not set (security.*, trusted.*) stay behind, as with cp -a.
        if (!given && GuardsAccess(name))
            return false;
    }
    // Last: the mode fits the ACL's mask to it, and a change of owner clears set-id bits.
    return !Planned() && chmod(to.c_str(), mode) == 0;
}

TReplaceResult PutInPlace(const std::string& target, const std::string& replacement, const std::string& backup)
{
    struct stat status {};
    if (lstat(target.c_str(), &status) != 0)
        return Rename(replacement, target) ? TReplaceResult::Created : TReplaceResult::Failed;
    // A second name for the old file keeps it whole, while the rename puts the new one in its
    // place in one step.
    if (Link(target, backup)) {
        if (Rename(replacement, target))
            return TReplaceResult::Replaced;
        Unlink(backup);
        return TReplaceResult::Failed;
    }
    // A file system without hard links: the old file moves aside first.
    if (!Rename(target, backup))
        return TReplaceResult::Failed;
    if (Rename(replacement, target))
        return TReplaceResult::Replaced;
    Rename(backup, target);
    return TReplaceResult::Failed;
}

bool RestoreBackup(const std::string& backup, const std::string& target)
{
    return Rename(backup, target);
}

void FlushFolder(const std::string& folder)
{
    const int descriptor = open(FolderOrCurrent(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    if (!Planned())
        fsync(descriptor);
    close(descriptor);
}

// flock on the folder itself: no file of its own to leave behind, and the system lets it go
// with the process. A file system that has no such locks (some network shares) is written
// without one.
TFolderLock::TFolderLock(const std::string& folder) : FHandle(NoHandle)
{
    const int descriptor = open(FolderOrCurrent(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        FHeld = true;
        return;
    }
    int locked;
    while ((locked = flock(descriptor, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    FHeld = locked == 0 || errno != EWOULDBLOCK;
    if (locked == 0)
        FHandle = descriptor;
    else
        close(descriptor);
}

TFolderLock::~TFolderLock()
{
    if (FHandle != NoHandle)
        close(Descriptor(FHandle));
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

void WriteOut(std::string_view text)
{
    std::cout << text;
}

void WriteError(std::string_view text)
{
    std::cout.flush();
    std::cerr << text;
}

} // namespace Platform
