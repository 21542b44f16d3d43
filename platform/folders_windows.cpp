#include "windows_calls.h"

#include <shlobj.h>
#include <sddl.h>

#include <memory>

namespace Platform {

std::string ProgramFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            throw TSystemError(InOutCode(GetLastError()));
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return FolderOf(Utf8(path));
}

std::optional<std::string> HomeFolder()
{
    std::wstring folder;
    if (const DWORD length = GetEnvironmentVariableW(L"USERPROFILE", nullptr, 0); length > 1) {
        folder.resize(length);
        folder.resize(GetEnvironmentVariableW(L"USERPROFILE", folder.data(), length));
    }
    if (folder.empty()) {
        PWSTR known = nullptr;
        if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &known)))
            folder = known;
        CoTaskMemFree(known);
    }
    if (folder.empty())
        return std::nullopt;
    std::string home = Utf8(folder);
    if (!IsDelimiter(home.back()))
        home += PreferredDelimiter;
    return home;
}

std::optional<std::string> CanonicalFolder(const std::string& folder)
{
    const std::wstring name = FolderOrCurrent(folder);
    const THandle handle(OpenForQuery(name));
    // The basic information alone: Wine answers GetFileInformationByHandle slowly, asking the
    // volume for its serial number.
    FILE_BASIC_INFO information{};
    if (!handle.IsValid() ||
        !GetFileInformationByHandleEx(handle.Get(), FileBasicInfo, &information, sizeof information) ||
        !(information.FileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    const auto resolved = FinalName(handle.Get());
    const auto full = resolved ? resolved : FullName(name);
    if (!full)
        return std::nullopt;
    std::string canonical = Utf8(*full);
    if (canonical.empty() || !IsDelimiter(canonical.back()))
        canonical += PreferredDelimiter;
    return canonical;
}

std::vector<std::string> FolderNamesForRelativeNames(const std::string& folder)
{
    const auto canonical = CanonicalFolder(folder);
    if (!canonical)
        return {};
    std::string written = Utf8(OpenedFullName(folder.empty() ? std::wstring(L".") : Wide(folder).value_or(L"")));
    if (written.empty() || !IsDelimiter(written.back()))
        written += PreferredDelimiter;
    return {written, *canonical};
}

bool MakeFolder(const std::string& folder)
{
    return CreateDirectoryW(WideName(folder).c_str(), nullptr) || KindOf(folder) == TFileKind::Folder;
}

bool CanCreateIn(const std::string& folder)
{
    // Windows answers this only by trying: a hidden file that goes when its handle closes.
    const auto canonical = CanonicalFolder(folder);
    if (!canonical)
        return false;
    const std::wstring probe = WideName(*canonical + ".quellgard-probe-" + std::to_string(GetCurrentProcessId()) + "-" +
                                        std::to_string(GetTickCount64()));
    const THandle handle(CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                     nullptr));
    return handle.IsValid();
}

bool FileNameFits(const std::string& folder, std::string_view fileName)
{
    const auto full = FullName(FolderOrCurrent(folder));
    std::wstring root(MAX_PATH, L'\0');
    DWORD length = FallbackNameLength;
    if (!full || !GetVolumePathNameW(full->c_str(), root.data(), static_cast<DWORD>(root.size())) ||
        !GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, &length, nullptr, nullptr, 0))
        length = FallbackNameLength;
    const auto wide = Wide(fileName);
    return wide && wide->size() <= length;
}

std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    std::wstring pattern = FolderOrCurrent(folder);
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/')
        pattern += L'\\';
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileExW((pattern + L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                           nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(Utf8(name));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

void FlushFolder(const std::string&)
{
    // Each move was written through (MOVEFILE_WRITE_THROUGH); a folder cannot be flushed here.
}

bool FollowsForeignLink(const std::string&)
{
    // Links need a privilege that users do not hold here; who may follow them is the system's.
    return false;
}

namespace {

// The lock's name in a folder: this prefix and the user's security identifier as text, a name of
// the user's own that no replacement file has (those have digits after ".quellgard-").
constexpr std::string_view LockFilePrefix = ".quellgard-lock-";
// The lock file's security, with the user's identifier after the owner's mark and in the one
// entry: owned by the user, every access for the user alone, protected from what the folder
// passes on to its files.
constexpr std::wstring_view UserOnlyOwner = L"O:";
constexpr std::wstring_view UserOnlyAccessBegin = L"D:P(A;;FA;;;";
constexpr std::wstring_view UserOnlyAccessEnd = L")";
constexpr DWORD LockAccess = GENERIC_READ | GENERIC_WRITE | DELETE;
// What stood at the lock's name may go between two looks (a holder letting go): so many looks.
constexpr int LockAttempts = 3;

struct TLocalFree {
    void operator()(void* memory) const { LocalFree(memory); }
};
using TLocalMemory = std::unique_ptr<void, TLocalFree>;

std::optional<std::wstring> SidText(const std::vector<std::uint8_t>& sid)
{
    LPWSTR text = nullptr;
    if (sid.empty() || !ConvertSidToStringSidW(const_cast<std::uint8_t*>(sid.data()), &text))
        return std::nullopt;
    std::wstring result(text);
    LocalFree(text);
    return result;
}

TLocalMemory UserOnlySecurity(const std::wstring& user)
{
    const std::wstring text = std::wstring(UserOnlyOwner) + user + std::wstring(UserOnlyAccessBegin) + user +
                              std::wstring(UserOnlyAccessEnd);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return TLocalMemory();
    return TLocalMemory(descriptor);
}

// The longest full name the system takes, in UTF-16 units ("\\?\" names).
constexpr std::size_t LongestNameLength = 32767;

// Whether the file open at handle is the one that path names, not one that a link there leads to:
// by its final name, or where the system gives none (Wine, for names of MAX_PATH and more) by
// its name on its volume, which is path after its root.
bool IsReachedBy(HANDLE handle, const std::string& path)
{
    if (const auto final = FinalName(handle))
        return SameName(Utf8(*final), path);
    const auto wide = Wide(path);
    std::vector<std::uint8_t> buffer(sizeof(FILE_NAME_INFO) + LongestNameLength * sizeof(wchar_t));
    if (!wide || !GetFileInformationByHandleEx(handle, FileNameInfo, buffer.data(), static_cast<DWORD>(buffer.size())))
        return false;
    const auto* information = reinterpret_cast<const FILE_NAME_INFO*>(buffer.data());
    const std::wstring_view onVolume(information->FileName, information->FileNameLength / sizeof(wchar_t));
    const std::wstring full = WithoutLongPrefix(*wide);
    const std::wstring_view rest = std::wstring_view(full).substr(RootLength(full));
    return onVolume.size() > rest.size() && onVolume[onVolume.size() - rest.size() - 1] == L'\\' &&
           SameName(Utf8(onVolume.substr(onVolume.size() - rest.size())), Utf8(rest));
}

// Whether handle is open on the user's own lock file at path: a plain file with one name, owned by
// the user, reached by path itself (Wine opens a Linux link's target as if it were the file).
bool IsOwnLockFile(HANDLE handle, const std::string& path)
{
    FILE_ATTRIBUTE_TAG_INFO attributes{};
    FILE_STANDARD_INFO standard{};
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &attributes, sizeof attributes) ||
        !GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) ||
        (attributes.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
        standard.NumberOfLinks != 1 || OwnerSid(handle) != UserSid())
        return false;
    return IsReachedBy(handle, path);
}

HANDLE CreateLockFile(const std::string& path, PSECURITY_DESCRIPTOR security)
{
    SECURITY_ATTRIBUTES attributes{sizeof attributes, security, FALSE};
    return CreateFileW(WideName(path).c_str(), LockAccess, 0, &attributes, CREATE_NEW,
                       FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// What stands at the lock's name, opened as the lock is but not deleted on close: anything that
// is not the user's lock stays as it is.
HANDLE OpenExistingLockFile(const std::string& path)
{
    return CreateFileW(WideName(path).c_str(), LockAccess, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                       nullptr);
}

// Whether the folder lists an entry at path, openable or not (under Wine a link to nothing).
bool IsListed(const std::string& path)
{
    WIN32_FIND_DATAW found{};
    const HANDLE search =
        FindFirstFileExW(WideName(path).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(search);
    return true;
}

bool RemoveByHandle(HANDLE handle)
{
    FILE_DISPOSITION_INFO disposition{TRUE};
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

enum class TLockStep { Taken, HeldByUser, Blocked, Unwritable, LookAgain };

struct TLockAttempt {
    TLockStep Step;
    HANDLE Lock;
    std::optional<TForeignFile> Blocker;
};

TLockAttempt Outcome(TLockStep step)
{
    return {step, INVALID_HANDLE_VALUE, std::nullopt};
}

// What stands at path, open at handle (or not to be opened at all) blocks the lock.
TLockAttempt Blocked(const std::string& path, HANDLE handle)
{
    const std::string owner = handle == INVALID_HANDLE_VALUE ? std::string() : AccountName(OwnerSid(handle));
    return {TLockStep::Blocked, INVALID_HANDLE_VALUE, TForeignFile{path, owner}};
}

// One look at the lock's name, when it could not be created: something stands there.
TLockAttempt LookAtLockName(const std::string& path, bool lastLook)
{
    const THandle existing(OpenExistingLockFile(path));
    if (existing.IsValid()) {
        if (!IsOwnLockFile(existing.Get(), path))
            return Blocked(path, existing.Get());
        // The user's own, left where the system could not delete it (a power cut): made anew.
        RemoveByHandle(existing.Get());
        return Outcome(TLockStep::LookAgain);
    }
    // Held when another process has the user's lock file open, as only a lock holds it.
    const bool inUse = GetLastError() == ERROR_SHARING_VIOLATION;
    const THandle query(OpenItselfForQuery(path));
    if (query.IsValid())
        return inUse && IsOwnLockFile(query.Get(), path) ? Outcome(TLockStep::HeldByUser) : Blocked(path, query.Get());
    // Not even to be asked about: a holder's lock going just now, or something the user may not
    // open at all.
    if (!lastLook || !IsListed(path))
        return Outcome(TLockStep::LookAgain);
    return Blocked(path, INVALID_HANDLE_VALUE);
}

TLockAttempt TryLock(const std::string& path, PSECURITY_DESCRIPTOR security, bool lastLook)
{
    const HANDLE created = CreateLockFile(path, security);
    if (created != INVALID_HANDLE_VALUE) {
        if (IsOwnLockFile(created, path))
            return {TLockStep::Taken, created, std::nullopt};
        // Made just now, it goes as its handle closes.
        TLockAttempt blocked = Blocked(path, created);
        CloseHandle(created);
        return blocked;
    }
    const DWORD error = GetLastError();
    if (IsListed(path))
        return LookAtLockName(path, lastLook);
    const bool unwritable = error != ERROR_FILE_EXISTS && !CanCreateIn(FolderOf(path));
    return Outcome(unwritable ? TLockStep::Unwritable : TLockStep::LookAgain);
}

} // namespace

// A hidden file of the user's alone, which no other process may open while it is held, and
// which goes when its handle closes, however the process ends. A folder the user may not write,
// where it cannot be made at all, is no lock of another's: the outputs' own creation then reports
// the folder.
TFolderLock::TFolderLock(const std::string& folder)
{
    const auto canonical = CanonicalFolder(folder);
    if (!canonical) {
        FHeld = true;
        return;
    }
    const auto user = SidText(UserSid());
    const TLocalMemory security = user ? UserOnlySecurity(*user) : TLocalMemory();
    if (!security)
        return;
    const std::string path = *canonical + std::string(LockFilePrefix) + Utf8(*user);
    for (int look = 1; look <= LockAttempts; ++look) {
        TLockAttempt attempt = TryLock(path, security.get(), look == LockAttempts);
        switch (attempt.Step) {
        case TLockStep::Taken:
            FHandle.Reset(reinterpret_cast<std::intptr_t>(attempt.Lock));
            FHeld = true;
            return;
        case TLockStep::Unwritable:
            FHeld = true;
            return;
        case TLockStep::Blocked:
            FBlocker = std::move(attempt.Blocker);
            return;
        case TLockStep::HeldByUser:
            return;
        case TLockStep::LookAgain:
            break;
        }
    }
}

TFolderLock::~TFolderLock() = default;

bool TFolderLock::IsHeld() const
{
    return FHeld;
}

// A handle held to the folder while the object lives; the names in it are joined to the name it
// was opened by for the system's calls.
TFolder::TFolder(const std::string& folder) : FName(folder)
{
    if (!FName.empty() && !IsDelimiter(FName.back()))
        FName += PreferredDelimiter;
    const HANDLE handle = OpenForQuery(WideName(folder.empty() ? std::string(".") : folder));
    BY_HANDLE_FILE_INFORMATION information{};
    if (handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &information) &&
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        FHandle.Reset(reinterpret_cast<std::intptr_t>(handle));
        return;
    }
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
}

bool TFolder::IsOpen() const
{
    return FHandle.IsOpen();
}

std::vector<std::string> TFolder::Entries() const
{
    return FolderEntries(FName);
}

bool TFolder::Exists(const std::string& name) const
{
    return GetFileAttributesW(WideName(FName + name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool TFolder::IsRegular(const std::string& name) const
{
    const DWORD attributes = GetFileAttributesW(WideName(FName + name).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

bool TFolder::SameFile(const std::string& first, const std::string& second) const
{
    const auto firstIdentity = IdentityOf(FName + first);
    return firstIdentity && firstIdentity == IdentityOf(FName + second);
}

TOwner TFolder::OwnerOf(const std::string& name) const
{
    const THandle handle(OpenItselfForQuery(FName + name));
    if (!handle.IsValid())
        return IsMissingError(GetLastError()) ? TOwner::Missing : TOwner::Other;
    return IsUsersOwn(handle.Get()) ? TOwner::User : TOwner::Other;
}

bool TFolder::OwnerOfMayReplace(const std::string&, const std::string&) const
{
    return true;
}

std::string TFolder::OwnerName(const std::string& name) const
{
    const THandle handle(OpenItselfForQuery(FName + name));
    return handle.IsValid() ? AccountName(OwnerSid(handle.Get())) : std::string();
}

std::optional<std::string> TFolder::ReadOwnFile(const std::string& name, std::size_t maxSize) const
{
    return ReadWhole(FName + name, maxSize, true);
}

std::optional<std::string> TFolder::ReadAnyFile(const std::string& name, std::size_t maxSize) const
{
    return ReadWhole(FName + name, maxSize, false);
}

bool TFolder::Remove(const std::string& name)
{
    return RemoveFile(FName + name);
}

bool TFolder::Rename(const std::string& from, const std::string& to)
{
    return MoveName(FName + from, FName + to, MOVEFILE_REPLACE_EXISTING);
}

bool TFolder::CopyOver(const std::string& from, const std::string& to)
{
    return CopyFileBytes(FName + from, FName + to, TCopyTo::ExistingFile);
}

// The replacement was hidden and held with no sharing until just before: it is looked at once
// more, so that nothing that took its name meanwhile is made the target.
TReplaceResult TFolder::PutInPlace(const std::string& target, const std::string& replacement, const std::string& backup,
                                   const TFileStamp& stamp)
{
    const auto now = StampOf(FName + replacement);
    if (!now || now->Volume != stamp.Volume || now->File != stamp.File)
        return TReplaceResult::Failed;
    return Platform::PutInPlace(FName + target, FName + replacement, FName + backup);
}

bool TFolder::RestoreBackup(const std::string& backup, const std::string& target)
{
    return Platform::RestoreBackup(FName + backup, FName + target);
}

void TFolder::Flush()
{
    FlushFolder(FName);
}

} // namespace Platform
