#include "posix_calls.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Platform {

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

namespace {

// Each user's lock is a file of its own in the folder, named after the user's id.
constexpr std::string_view LockFilePrefix = ".quellgard-lock-";
// Only the user may open it; a file there that others may open is no lock of the user's.
constexpr mode_t LockFileMode = 0600;
constexpr mode_t OthersAccess = 077;
// A lock file that its holder removed just as it was taken is opened again, a few times.
constexpr int LockAttempts = 10;

// What the user database holds of a user: the name and the login group.
struct TUserRecord {
    std::string Name;
    gid_t Group;
};

std::optional<TUserRecord> UserRecordOf(uid_t user)
{
    std::vector<char> buffer(UserRecordBufferSize);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::nullopt;
    return TUserRecord{found->pw_name, found->pw_gid};
}

std::string UserName(uid_t user)
{
    const auto record = UserRecordOf(user);
    return record ? record->Name : "uid " + std::to_string(user);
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
    : FFolder(open(FolderOrCurrent(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
      FName(std::string(LockFilePrefix) + std::to_string(geteuid()))
{
    FHeld = true;
    if (Descriptor(FFolder) < 0)
        return;
    for (int attempt = 0; attempt < LockAttempts; ++attempt) {
        TOwnedHandle file(openat(Descriptor(FFolder), FName.c_str(),
                                 O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, LockFileMode));
        const int descriptor = Descriptor(file.Get());
        struct stat found {};
        const bool opened = file.IsOpen() && fstat(descriptor, &found) == 0;
        if (!opened && fstatat(Descriptor(FFolder), FName.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0)
            return;
        // Opened just as its holder removed it: made anew at the next attempt.
        if (opened && found.st_nlink == 0)
            continue;
        if (!opened || !IsOwnLockFile(found)) {
            FHeld = false;
            FBlocker = TForeignFile{folder + FName, UserName(found.st_uid)};
            return;
        }
        int locked;
        while ((locked = flock(descriptor, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        if (locked != 0) {
            FHeld = errno != EWOULDBLOCK;
            return;
        }
        struct stat now {};
        if (fstatat(Descriptor(FFolder), FName.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && IsSameFile(now, found)) {
            FHandle.Reset(file.Release());
            return;
        }
    }
    FHeld = false;
}

TFolderLock::~TFolderLock()
{
    if (FHandle.IsOpen()) {
        struct stat held {}, named {};
        if (fstat(Descriptor(FHandle), &held) == 0 &&
            fstatat(Descriptor(FFolder), FName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && IsSameFile(held, named))
            unlinkat(Descriptor(FFolder), FName.c_str(), 0);
        // The lock goes before the folder's handle, which the members would close first.
        FHandle.Reset(TOwnedHandle::None);
    }
}

bool TFolderLock::IsHeld() const
{
    return FHeld;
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

TFolder::TFolder(const std::string& folder) : FName(folder)
{
    const int descriptor = open(FolderOrCurrent(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0)
        FHandle.Reset(descriptor);
}

bool TFolder::IsOpen() const
{
    return FHandle.IsOpen();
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
    const auto record = UserRecordOf(user);
    if (!record)
        return false;
    if (record->Group == group)
        return true;
    int count = 0;
    getgrouplist(record->Name.c_str(), record->Group, nullptr, &count);
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(count, 0)));
    if (getgrouplist(record->Name.c_str(), record->Group, groups.data(), &count) < 0)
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
