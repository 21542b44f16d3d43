/*
 * Carries file operations to the Win32 API: UTF-8 names go in, and handles, identities, stamps,
 * owners or success flags come out. Names given in UTF-8 pass through WideName before a file is
 * opened or moved, which picks the form the system gets and shows it to an observer. MoveName,
 * CreateForWriting, WriteAll and FlushAndCloseHandle first ask Planned whether the call is to
 * fail. ReadWhole and the stamps examine the opened handle, not the name, so what they judge is
 * the very file they opened.
 */
#include "windows_calls.h"

#include <aclapi.h>
#include <lmcons.h>

#include <algorithm>

namespace Platform {

std::optional<std::wstring> Wide(std::string_view text)
{
    return ExactUtf16(text);
}

std::optional<std::wstring> FullName(const std::wstring& path)
{
    // With no buffer the call returns the room needed, terminator included; the second call
    // returns the length without it. So written >= length means that the name grew in between, as
    // when another thread changes the current directory.
    const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0)
        return std::nullopt;
    std::wstring full(length, L'\0');
    const DWORD written = GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
    if (written == 0 || written >= length)
        return std::nullopt;
    full.resize(written);
    return full;
}

bool IsLongOrDeviceForm(std::wstring_view name)
{
    return name.starts_with(LongPathPrefix) || name.starts_with(DevicePrefix);
}

// A name that is not UTF-8, or that names a device, becomes a path with < and > in it, which no
// file can have, so the call that gets it fails instead of reaching something else.
std::wstring SystemFormOf(const std::string& name)
{
    constexpr std::wstring_view Unnameable = L"\\\\?\\<>";
    const auto wide = Wide(name);
    if (!wide || IsDeviceName(name))
        return std::wstring(Unnameable);
    // The full name's length decides, since a short relative name can be long once the current
    // directory is put before it. A name below the limit goes on as it was given.
    const auto full = FullName(*wide);
    if (!full || full->size() < LongNameFrom || IsLongOrDeviceForm(*full))
        return *wide;
    // The prefix takes the place of the two leading backslashes: \\server\share\a keeps
    // server\share\a after it.
    if (full->starts_with(L"\\\\"))
        return std::wstring(LongUncPrefix) + full->substr(2);
    return std::wstring(LongPathPrefix) + *full;
}

// Returned by reference so that a caller can set it; while it is empty, WideName skips it. Being
// local, it is built at first use, whatever the order of static initialisation.
std::function<void(const std::string&)>& FileCallObserver()
{
    static std::function<void(const std::string&)> observer;
    return observer;
}

std::wstring WideName(const std::string& name)
{
    std::wstring wide = SystemFormOf(name);
    if (FileCallObserver())
        FileCallObserver()(Utf8(wide));
    return wide;
}

bool IsDelimiter(char c)
{
    return c == '\\' || c == '/';
}

// Three name errors share 3 and the two full-disk errors share 101; other codes pass unchanged, so
// ERROR_ACCESS_DENIED stays 5.
int InOutCode(DWORD error)
{
    switch (error) {
    case ERROR_INVALID_NAME:
    case ERROR_INSUFFICIENT_BUFFER:
    case ERROR_FILENAME_EXCED_RANGE: return 3;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return 101;
    default: return static_cast<int>(error);
    }
}

std::string FolderOf(const std::string& path)
{
    const auto delimiter = path.find_last_of(PathDelimiters);
    return delimiter == std::string::npos ? std::string() : path.substr(0, delimiter + 1);
}

std::wstring FolderOrCurrent(const std::string& folder)
{
    return folder.empty() ? std::wstring(L".") : WideName(folder);
}

// Full sharing keeps the query from getting in the way of other users of the file, and
// FILE_FLAG_BACKUP_SEMANTICS is what lets a folder be opened. Links are followed here, unlike in
// OpenItselfForQuery.
HANDLE OpenForQuery(const std::wstring& path, DWORD moreAccess)
{
    return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | moreAccess,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

std::wstring WithoutLongPrefix(const std::wstring& name)
{
    // The UNC prefix must be tried first, because it begins with the plain long prefix too.
    if (name.starts_with(LongUncPrefix))
        return L"\\\\" + name.substr(LongUncPrefix.size());
    if (name.starts_with(LongPathPrefix))
        return name.substr(LongPathPrefix.size());
    return name;
}

std::optional<std::wstring> FinalName(HANDLE handle)
{
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0)
            return std::nullopt;
        // Only a name that fitted gives a length below the buffer's size; otherwise length is the
        // room needed, terminator included. The loop asks again because a rename may lengthen the
        // name meanwhile.
        if (length < name.size()) {
            name.resize(length);
            break;
        }
        name.resize(length);
    }
    return WithoutLongPrefix(name);
}

bool IsMissingError(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Accepts INVALID_HANDLE_VALUE, so IdentityOf can pass on the result of an open unchecked. Serial
// number and file index are the same whichever of its names a file was opened by.
std::optional<TFileIdentity> IdentityOfHandle(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION information{};
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &information))
        return std::nullopt;
    return TFileIdentity{information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
}

std::optional<TFileIdentity> IdentityOf(const std::string& path)
{
    const THandle handle(OpenForQuery(WideName(path)));
    return IdentityOfHandle(handle.Get());
}

// Upper case by the invariant locale, so that the result does not change with the user's language.
// If the mapping fails, the text comes back unfolded.
std::wstring Folded(std::wstring_view text)
{
    if (text.empty())
        return std::wstring();
    const int length = static_cast<int>(text.size());
    const int foldedLength =
        LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.data(), length, nullptr, 0, nullptr, nullptr, 0);
    if (foldedLength <= 0)
        return std::wstring(text);
    std::wstring folded(static_cast<std::size_t>(foldedLength), L'\0');
    LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.data(), length, folded.data(), foldedLength, nullptr,
                  nullptr, 0);
    return folded;
}

// C:\dir gives 3. For \\server\share\dir the four backslashes are found at 0, 1, 8 and 14, giving
// 15; a share without the fourth is root as a whole.
std::size_t RootLength(std::wstring_view full)
{
    if (!full.starts_with(L"\\\\"))
        return std::min<std::size_t>(full.size(), 3);
    constexpr int ShareRootDelimiters = 4;
    std::size_t position = 0;
    for (int delimiter = 0; delimiter < ShareRootDelimiters; ++delimiter) {
        position = full.find(L'\\', delimiter == 0 ? 0 : position + 1);
        if (position == std::wstring_view::npos)
            return full.size();
    }
    return position + 1;
}

// A part made only of dots and spaces stays whole, since trimming would leave nothing of it.
std::wstring_view Trimmed(std::wstring_view part)
{
    const auto last = part.find_last_not_of(L". ");
    return last == std::wstring_view::npos ? part : part.substr(0, last + 1);
}

// Trims every part after the root, so C:\dir.\a.txt becomes C:\dir\a.txt. Long and device forms
// are returned untouched, as Windows takes the names in them literally.
std::wstring OpenedFullName(const std::wstring& path)
{
    const std::wstring full = FullName(path).value_or(path);
    if (IsLongOrDeviceForm(full))
        return full;
    const std::size_t root = RootLength(full);
    std::wstring opened = full.substr(0, root);
    for (std::size_t start = root; start < full.size();) {
        const std::size_t end = std::min(full.find(L'\\', start), full.size());
        opened += Trimmed(std::wstring_view(full).substr(start, end - start));
        if (end < full.size())
            opened += L'\\';
        start = end + 1;
    }
    return opened;
}

// Sets the last error as a failing system call would, so a caller that reads GetLastError can go
// on as usual.
bool Planned()
{
    if (!WriteCallFails())
        return false;
    SetLastError(ERROR_WRITE_FAULT);
    return true;
}

bool MoveName(const std::string& from, const std::string& to, DWORD flags)
{
    return !Planned() && MoveFileExW(WideName(from).c_str(), WideName(to).c_str(), flags | MOVEFILE_WRITE_THROUGH) != 0;
}

// Share mode 0 keeps everyone else from opening the file until this handle is closed.
HANDLE CreateForWriting(const std::string& path, DWORD disposition, DWORD attributes)
{
    if (Planned())
        return INVALID_HANDLE_VALUE;
    return CreateFileW(WideName(path).c_str(), GENERIC_WRITE, 0, nullptr, disposition, attributes, nullptr);
}

// Planned is asked once a call, not once a chunk. A write of zero bytes counts as failure, or the
// loop would never end.
bool WriteAll(HANDLE handle, const std::uint8_t* data, std::size_t size)
{
    if (Planned())
        return false;
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(handle, data, static_cast<DWORD>(std::min(size, MaxTransfer)), &written, nullptr) ||
            written == 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

bool FlushAndCloseHandle(HANDLE handle)
{
    const bool flushed = !Planned() && FlushFileBuffers(handle) != 0;
    const bool closed = !Planned() && CloseHandle(handle) != 0;
    // A planned failure skips the real CloseHandle, so the handle is closed here and does not stay
    // open.
    if (!closed)
        CloseHandle(handle);
    return flushed && closed;
}

HANDLE Handle(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

HANDLE Handle(const TOwnedHandle& handle)
{
    return Handle(handle.Get());
}

// The high half is widened before the shift, which a 32-bit value could not take: 1 and 5 give
// 4294967301. At splits an offset back the same way.
std::uint64_t Combined(DWORD high, DWORD low)
{
    return std::uint64_t{high} << 32 | low;
}

OVERLAPPED At(std::uint64_t offset)
{
    OVERLAPPED place{};
    place.Offset = static_cast<DWORD>(offset);
    place.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return place;
}

// True only when all size bytes were read; the file ending earlier is a failure, and data may then
// be partly filled.
bool ReadAllAt(HANDLE handle, std::uint64_t offset, std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        DWORD read = 0;
        OVERLAPPED place = At(offset);
        if (!ReadFile(handle, data, static_cast<DWORD>(std::min(size, MaxTransfer)), &read, &place) || read == 0)
            return false;
        data += read;
        offset += read;
        size -= read;
    }
    return true;
}

bool WriteAllAt(HANDLE handle, std::uint64_t offset, const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        DWORD written = 0;
        OVERLAPPED place = At(offset);
        if (!WriteFile(handle, data, static_cast<DWORD>(std::min(size, MaxTransfer)), &written, &place) ||
            written == 0)
            return false;
        data += written;
        offset += written;
        size -= written;
    }
    return true;
}

std::vector<std::uint8_t> OwnerSid(HANDLE handle)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        return {};
    // owner points into descriptor, so its bytes must be copied before LocalFree.
    const auto sid = SidBytes(owner);
    LocalFree(descriptor);
    return sid;
}

const std::vector<std::uint8_t>& UserSid()
{
    static const auto user = TokenSid(TokenUser);
    return user;
}

std::string AccountName(const std::vector<std::uint8_t>& sid)
{
    if (sid.empty())
        return std::string();
    std::wstring account(UNLEN + 1, L'\0');
    std::wstring domain(DNLEN + 1, L'\0');
    DWORD accountLength = static_cast<DWORD>(account.size());
    DWORD domainLength = static_cast<DWORD>(domain.size());
    SID_NAME_USE use{};
    if (!LookupAccountSidW(nullptr, const_cast<std::uint8_t*>(sid.data()), account.data(), &accountLength,
                           domain.data(), &domainLength, &use))
        return std::string();
    account.resize(accountLength);
    return Utf8(account);
}

HANDLE OpenItselfForQuery(const std::string& path)
{
    return CreateFileW(WideName(path).c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// The token's default owner counts as well as the user, since new files may belong to a group such
// as Administrators. An unreadable owner is never the user's own.
bool IsUsersOwn(HANDLE handle)
{
    static const auto own = OwnSids();
    const auto owner = OwnerSid(handle);
    return !owner.empty() && std::find(own.begin(), own.end(), owner) != own.end();
}

// Sharing for reading only keeps writers out while the handle is open, so the size checked is the
// size read. A link is opened itself and then refused by IsPlainFile.
std::optional<std::string> ReadWhole(const std::string& path, std::size_t maxSize, bool ownOnly)
{
    const THandle handle(CreateFileW(WideName(path).c_str(), GENERIC_READ | READ_CONTROL, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    if (!handle.IsValid() || GetFileType(handle.Get()) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(handle.Get(), &information) || !IsPlainFile(information))
        return std::nullopt;
    const std::uint64_t size = Combined(information.nFileSizeHigh, information.nFileSizeLow);
    // The limit is checked before memory is taken. With ownOnly, a second hard link also refuses
    // the file, as it could be changed under another name.
    if (size > maxSize || (ownOnly && (information.nNumberOfLinks != 1 || !IsUsersOwn(handle.Get()))))
        return std::nullopt;
    std::string text(static_cast<std::size_t>(size), '\0');
    if (!ReadAllAt(handle.Get(), 0, reinterpret_cast<std::uint8_t*>(text.data()), text.size()))
        return std::nullopt;
    return text;
}

std::optional<TFileStamp> StampOf(const std::string& path)
{
    const THandle handle(OpenItselfForQuery(path));
    return handle.IsValid() ? StampOfHandle(handle.Get()) : std::nullopt;
}

std::vector<std::uint8_t> SidBytes(PSID sid)
{
    if (!sid || !IsValidSid(sid))
        return {};
    const auto* bytes = static_cast<const std::uint8_t*>(sid);
    return std::vector<std::uint8_t>(bytes, bytes + GetLengthSid(sid));
}

// kind must be TokenUser or TokenOwner: anything but the first is read as TOKEN_OWNER. The first
// query only learns the size, and the SID is copied out because it lies in buffer.
std::vector<std::uint8_t> TokenSid(TOKEN_INFORMATION_CLASS kind)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    const THandle held(token);
    DWORD size = 0;
    GetTokenInformation(token, kind, nullptr, 0, &size);
    std::vector<std::uint8_t> buffer(size);
    if (size == 0 || !GetTokenInformation(token, kind, buffer.data(), size, &size))
        return {};
    return SidBytes(kind == TokenUser ? reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid
                                      : reinterpret_cast<const TOKEN_OWNER*>(buffer.data())->Owner);
}

std::vector<std::vector<std::uint8_t>> OwnSids()
{
    std::vector<std::vector<std::uint8_t>> sids;
    for (const auto kind : {TokenUser, TokenOwner})
        if (auto sid = TokenSid(kind); !sid.empty())
            sids.push_back(std::move(sid));
    return sids;
}

bool IsPlainFile(const BY_HANDLE_FILE_INFORMATION& information)
{
    return !(information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

std::optional<TFileStamp> StampOfHandle(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information))
        return std::nullopt;
    // FILETIME counts units of 100 nanoseconds, so a remainder of 5,000,000 units becomes
    // 500,000,000 nanoseconds. The seconds keep FILETIME's own start, 1601.
    const std::uint64_t modified = Combined(information.ftLastWriteTime.dwHighDateTime,
                                            information.ftLastWriteTime.dwLowDateTime);
    return TFileStamp{information.dwVolumeSerialNumber,
                      Combined(information.nFileIndexHigh, information.nFileIndexLow),
                      Combined(information.nFileSizeHigh, information.nFileSizeLow),
                      static_cast<std::int64_t>(modified / FileTimeUnitsPerSecond),
                      static_cast<std::int64_t>(modified % FileTimeUnitsPerSecond * NanosecondsPerFileTimeUnit),
                      0,
                      0};
}

// A raw HANDLE taken from this owner through Handle must not be used after this.
TOwnedHandle::~TOwnedHandle()
{
    if (IsOpen())
        CloseHandle(Handle(FHandle));
}

} // namespace Platform
