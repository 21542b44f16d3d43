#include "platform.h"
#include "utf16.h"

#include "write_faults.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <aclapi.h>
#include <lmcons.h>
#include <sddl.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <memory>

namespace Platform {

namespace {

constexpr std::intptr_t NoHandle = -1;
constexpr std::wstring_view LongPathPrefix = L"\\\\?\\";
constexpr std::wstring_view LongUncPrefix = L"\\\\?\\UNC\\";
constexpr std::wstring_view DevicePrefix = L"\\\\.\\";
// Full names from this length on take the "\\?\" form: the system takes up to MAX_PATH characters
// with the closing zero, and a folder up to 12 fewer (room for a file name of 8.3 characters).
constexpr std::size_t LongNameFrom = MAX_PATH - 12;
// ReadFile and WriteFile count in DWORDs; a gibibyte per call stays well inside.
constexpr std::size_t MaxTransfer = std::size_t{1} << 30;
constexpr DWORD FallbackNameLength = 255;
// Copies go through a buffer of this size.
constexpr std::size_t CopyBufferSize = std::size_t{1} << 20;
// Copies here share no blocks, so any whole-block size serves: the cluster of usual NTFS volumes.
constexpr std::size_t BlockBytes = 4096;
// FILETIME counts 100-nanosecond intervals.
constexpr std::uint64_t FileTimeUnitsPerSecond = 10000000;
constexpr std::uint64_t NanosecondsPerFileTimeUnit = 100;

std::optional<std::wstring> Wide(std::string_view text)
{
    return ExactUtf16(text);
}

std::optional<std::wstring> FullName(const std::wstring& path)
{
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

// The name to hand the wide API for name. A device name, or bytes that are not UTF-8, become a
// name that no file has, so that nothing opens them. A long name takes the "\\?\" form, which the
// system takes without a length limit and as it stands: made from the full name, which has no
// ".." or trailing dots left, it names what the name itself names.
std::wstring SystemFormOf(const std::string& name)
{
    constexpr std::wstring_view Unnameable = L"\\\\?\\<>";
    const auto wide = Wide(name);
    if (!wide || IsDeviceName(name))
        return std::wstring(Unnameable);
    const auto full = FullName(*wide);
    if (!full || full->size() < LongNameFrom || IsLongOrDeviceForm(*full))
        return *wide;
    if (full->starts_with(L"\\\\"))
        return std::wstring(LongUncPrefix) + full->substr(2);
    return std::wstring(LongPathPrefix) + *full;
}

std::function<void(const std::string&)>& FileCallObserver()
{
    static std::function<void(const std::string&)> observer;
    return observer;
}

// Every name that reaches a file call comes through here.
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

// The system's I/O error codes, which its messages are chosen by; Windows' own codes 2 to 5
// are the same numbers.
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

// Folder of path up to and including its last delimiter, UTF-8 as it came.
std::string FolderOf(const std::string& path)
{
    const auto delimiter = path.find_last_of(PathDelimiters);
    return delimiter == std::string::npos ? std::string() : path.substr(0, delimiter + 1);
}

std::wstring FolderOrCurrent(const std::string& folder)
{
    return folder.empty() ? std::wstring(L".") : WideName(folder);
}

// A handle that closes itself.
class THandle {
public:
    explicit THandle(HANDLE handle) : FHandle(handle) {}
    ~THandle()
    {
        if (IsValid())
            CloseHandle(FHandle);
    }
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;

    bool IsValid() const { return FHandle != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return FHandle; }

private:
    HANDLE FHandle;
};

// Opens path, links followed, to ask about it: no data access, so that no program holding it
// open stands in the way, and folders open too.
HANDLE OpenForQuery(const std::wstring& path, DWORD moreAccess = 0)
{
    return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | moreAccess,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// A full name in its usual form, without the "\\?\" that long names take.
std::wstring WithoutLongPrefix(const std::wstring& name)
{
    if (name.starts_with(LongUncPrefix))
        return L"\\\\" + name.substr(LongUncPrefix.size());
    if (name.starts_with(LongPathPrefix))
        return name.substr(LongPathPrefix.size());
    return name;
}

// The name the system resolves handle's file to, in its usual form ("C:\a\b", "\\server\share\b").
std::optional<std::wstring> FinalName(HANDLE handle)
{
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0)
            return std::nullopt;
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

// Which file a name reaches: its volume and its index there.
struct TFileIdentity {
    DWORD Volume;
    DWORD IndexHigh;
    DWORD IndexLow;
    bool operator==(const TFileIdentity&) const = default;
};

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

// Letters in the case that the file system folds them to (its own table, not a language's).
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

// How much of a full name names its root: "C:\", or "\\server\share\".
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

// A part of a name as the system opens it: without trailing dots and spaces (a part of nothing
// but those stays, the system makes no empty part of it).
std::wstring_view Trimmed(std::wstring_view part)
{
    const auto last = part.find_last_not_of(L". ");
    return last == std::wstring_view::npos ? part : part.substr(0, last + 1);
}

// The full name of path as the system opens it, before any link is resolved.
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

// The write path's calls, each of which a test may make fail (write_faults.h) as the system
// would.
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

HANDLE CreateForWriting(const std::string& path, DWORD disposition, DWORD attributes)
{
    if (Planned())
        return INVALID_HANDLE_VALUE;
    return CreateFileW(WideName(path).c_str(), GENERIC_WRITE, 0, nullptr, disposition, attributes, nullptr);
}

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
    if (!closed)
        CloseHandle(handle);
    return flushed && closed;
}

HANDLE Handle(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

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

// Writes text to one of the standard handles: UTF-16 through the console's own API, so that
// every character shows whatever the console's code page; UTF-8 bytes when redirected. Lines end
// in LF either way, as on other systems (a console returns the carriage itself).
void WriteTo(DWORD which, std::string_view text)
{
    const HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || text.empty())
        return;
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        const std::wstring wide = Wide(text).value_or(std::wstring(text.begin(), text.end()));
        for (std::size_t done = 0; done < wide.size();) {
            DWORD written = 0;
            const auto chunk = static_cast<DWORD>(std::min(wide.size() - done, MaxTransfer));
            if (!WriteConsoleW(handle, wide.data() + done, chunk, &written, nullptr) || written == 0)
                return;
            done += written;
        }
        return;
    }
    for (std::size_t done = 0; done < text.size();) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min(text.size() - done, MaxTransfer));
        if (!WriteFile(handle, text.data() + done, chunk, &written, nullptr) || written == 0)
            return;
        done += written;
    }
}

} // namespace

bool IsAbsolute(std::string_view name)
{
    const bool driveRoot = name.size() >= 3 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':' &&
                           IsDelimiter(name[2]);
    // "\x" is the root of the current drive; "\\server\share" and "//server/share" too start so.
    return driveRoot || (!name.empty() && IsDelimiter(name[0]));
}

bool IsRemoteOrDevicePath(std::string_view name)
{
    // "\\server\share", "\\.\device", "\\?\..." all start with two delimiters; "\??\" is the
    // native object namespace.
    const bool twoDelimiters = name.size() >= 2 && IsDelimiter(name[0]) && IsDelimiter(name[1]);
    const bool objectNamespace = name.size() >= 4 && IsDelimiter(name[0]) && name[1] == '?' && name[2] == '?' &&
                                 IsDelimiter(name[3]);
    return twoDelimiters || objectNamespace || IsDeviceName(name);
}

namespace {

bool EqualIgnoringAsciiCase(std::string_view text, std::string_view upper)
{
    return std::equal(text.begin(), text.end(), upper.begin(), upper.end(), [](char c, char u) {
        return (c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) == u;
    });
}

// A part of a name (between delimiters and colons) that the system takes for a device: it drops
// trailing dots and spaces, then looks at what stands before the first dot, less trailing spaces.
bool IsDeviceStem(std::string_view part)
{
    constexpr std::string_view Devices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    constexpr std::string_view NumberedDevices[] = {"COM", "LPT"};
    constexpr std::string_view DeviceNumbers[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
                                                  "\u00B9", "\u00B2", "\u00B3"};
    const auto kept = part.find_last_not_of(". ");
    if (kept == std::string_view::npos)
        return false;
    std::string_view stem = part.substr(0, kept + 1);
    stem = stem.substr(0, stem.find('.'));
    stem = stem.substr(0, stem.find_last_not_of(' ') + 1);
    for (const std::string_view device : Devices)
        if (EqualIgnoringAsciiCase(stem, device))
            return true;
    for (const std::string_view device : NumberedDevices) {
        if (stem.size() <= device.size() || !EqualIgnoringAsciiCase(stem.substr(0, device.size()), device))
            continue;
        for (const std::string_view number : DeviceNumbers)
            if (stem.substr(device.size()) == number)
                return true;
    }
    return false;
}

} // namespace

bool IsDeviceName(std::string_view name)
{
    // Delimiters and the colon are ASCII, never part of a UTF-8 character.
    const auto delimiter = name.find_last_of("\\/");
    std::string_view last = delimiter == std::string_view::npos ? name : name.substr(delimiter + 1);
    for (;;) {
        const auto colon = last.find(':');
        if (IsDeviceStem(last.substr(0, colon)))
            return true;
        if (colon == std::string_view::npos)
            return false;
        last = last.substr(colon + 1);
    }
}

bool SameName(std::string_view first, std::string_view second)
{
    const auto a = Wide(first);
    const auto b = Wide(second);
    if (!a || !b)
        return first == second;
    return CompareStringOrdinal(a->data(), static_cast<int>(a->size()), b->data(), static_cast<int>(b->size()), TRUE) ==
           CSTR_EQUAL;
}

std::string PlaceName(const std::string& path)
{
    const auto wide = Wide(path);
    if (!wide)
        return path;
    const std::wstring opened = OpenedFullName(*wide);
    const auto folderEnd = opened.find_last_of(L'\\');
    if (IsLongOrDeviceForm(opened) || folderEnd == std::wstring::npos)
        return Utf8(Folded(opened));
    const std::string folder = Utf8(std::wstring_view(opened).substr(0, folderEnd + 1));
    const std::string canonical = CanonicalFolder(folder).value_or(folder);
    return Utf8(Folded(Wide(canonical).value_or(std::wstring()) + opened.substr(folderEnd + 1)));
}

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

TFileKind KindOf(const std::string& path)
{
    if (IsDeviceName(path))
        return TFileKind::Other;
    const std::wstring name = WideName(path);
    const THandle handle(OpenForQuery(name));
    if (!handle.IsValid()) {
        const DWORD error = GetLastError();
        if (IsMissingError(error))
            return TFileKind::Missing;
        if (error == ERROR_CANT_RESOLVE_FILENAME)
            return TFileKind::LinkLoop;
        // There, but not even its attributes can be opened: what the name says is all there is.
        const DWORD attributes = GetFileAttributesW(name.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return TFileKind::Missing;
        return attributes & FILE_ATTRIBUTE_DIRECTORY ? TFileKind::Folder : TFileKind::Regular;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileType(handle.Get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle.Get(), &information))
        return TFileKind::Other;
    return information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? TFileKind::Folder : TFileKind::Regular;
}

namespace {

// For two names of files, one of which does not exist: whether they are one place, judged by
// their folders as files (volume and index) and the last parts as names in one folder; nullopt
// when either folder cannot be opened. Two folder names that differ only in letter case are two
// folders in a case-sensitive folder (every folder under Wine), though their names fold alike.
std::optional<bool> SamePlaceByFolder(const std::string& first, const std::string& second)
{
    const auto firstWide = Wide(first);
    const auto secondWide = Wide(second);
    if (!firstWide || !secondWide)
        return std::nullopt;
    const std::wstring firstOpened = OpenedFullName(*firstWide);
    const std::wstring secondOpened = OpenedFullName(*secondWide);
    const auto firstEnd = firstOpened.find_last_of(L'\\');
    const auto secondEnd = secondOpened.find_last_of(L'\\');
    if (firstEnd == std::wstring::npos || secondEnd == std::wstring::npos)
        return std::nullopt;
    const auto firstFolder = IdentityOf(Utf8(std::wstring_view(firstOpened).substr(0, firstEnd + 1)));
    const auto secondFolder = IdentityOf(Utf8(std::wstring_view(secondOpened).substr(0, secondEnd + 1)));
    if (!firstFolder || !secondFolder)
        return std::nullopt;
    return *firstFolder == *secondFolder &&
           SameName(Utf8(std::wstring_view(firstOpened).substr(firstEnd + 1)),
                    Utf8(std::wstring_view(secondOpened).substr(secondEnd + 1)));
}

} // namespace

bool SameFile(const std::string& first, const std::string& second)
{
    const auto firstIdentity = IdentityOf(first);
    const auto secondIdentity = IdentityOf(second);
    if (firstIdentity && secondIdentity)
        return *firstIdentity == *secondIdentity;
    const std::string firstTarget = WriteTarget(first);
    const std::string secondTarget = WriteTarget(second);
    if (const auto samePlace = SamePlaceByFolder(firstTarget, secondTarget))
        return *samePlace;
    return PlaceName(firstTarget) == PlaceName(secondTarget);
}

bool MayWrite(const std::string& path)
{
    // The read-only attribute denies it even where the system lets an administrator open the file
    // for writing (Wine as root); otherwise only trying tells, as an access list may deny it. A
    // program holding the file open does not: the replacement then fails by itself.
    const std::wstring name = WideName(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        return false;
    const THandle handle(CreateFileW(name.c_str(), GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    return handle.IsValid() || GetLastError() == ERROR_SHARING_VIOLATION;
}

// Whether or not the system calls it a link (Wine shows a Linux link as a plain file), the file
// that opening path reaches is the one to replace, under its own name.
std::string WriteTarget(const std::string& path)
{
    const THandle handle(OpenForQuery(WideName(path)));
    const auto target = handle.IsValid() ? FinalName(handle.Get()) : std::nullopt;
    return target ? Utf8(*target) : path;
}

TInputFile::TInputFile(const std::string& path) : FHandle(NoHandle)
{
    // Opening never waits; the check on what was opened concerns the very file that is read.
    const HANDLE handle = CreateFileW(WideName(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return;
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(handle);
        return;
    }
    FHandle = reinterpret_cast<std::intptr_t>(handle);
}

TInputFile::~TInputFile()
{
    if (IsOpen())
        CloseHandle(Handle(FHandle));
}

bool TInputFile::IsOpen() const
{
    return FHandle != NoHandle;
}

std::optional<std::uint64_t> TInputFile::Size() const
{
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(Handle(FHandle), &size) || size.QuadPart < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(size.QuadPart);
}

std::optional<TFileStamp> TInputFile::Stamp() const
{
    BY_HANDLE_FILE_INFORMATION information{};
    FILE_BASIC_INFO times{};
    if (!GetFileInformationByHandle(Handle(FHandle), &information) ||
        !GetFileInformationByHandleEx(Handle(FHandle), FileBasicInfo, &times, sizeof times))
        return std::nullopt;
    const std::uint64_t modified = Combined(information.ftLastWriteTime.dwHighDateTime,
                                            information.ftLastWriteTime.dwLowDateTime);
    const auto changed = static_cast<std::uint64_t>(times.ChangeTime.QuadPart);
    const auto seconds = [](std::uint64_t time) { return static_cast<std::int64_t>(time / FileTimeUnitsPerSecond); };
    const auto nanoseconds = [](std::uint64_t time) {
        return static_cast<std::int64_t>(time % FileTimeUnitsPerSecond * NanosecondsPerFileTimeUnit);
    };
    return TFileStamp{information.dwVolumeSerialNumber,
                      Combined(information.nFileIndexHigh, information.nFileIndexLow),
                      Combined(information.nFileSizeHigh, information.nFileSizeLow),
                      seconds(modified),
                      nanoseconds(modified),
                      seconds(changed),
                      nanoseconds(changed)};
}

bool TInputFile::ReadAt(std::uint64_t offset, std::uint8_t* data, std::size_t size)
{
    return ReadAllAt(Handle(FHandle), offset, data, size);
}

bool TInputFile::Read(std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        DWORD read = 0;
        if (!ReadFile(Handle(FHandle), data, static_cast<DWORD>(std::min(size, MaxTransfer)), &read, nullptr) ||
            read == 0)
            return false;
        data += read;
        size -= read;
    }
    return true;
}

namespace {
std::optional<TFileStamp> StampOfHandle(HANDLE handle);
} // namespace

// Who may open the file is the folder's access list's to say on Windows; a record is trusted by
// its owner alone.
TNewFile::TNewFile(const std::string& path, TNewFileAccess) : FHandle(NoHandle)
{
    const HANDLE handle = CreateForWriting(path, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN);
    if (handle != INVALID_HANDLE_VALUE)
        FHandle = reinterpret_cast<std::intptr_t>(handle);
}

TNewFile::~TNewFile()
{
    if (IsOpen())
        CloseHandle(Handle(FHandle));
}

bool TNewFile::IsOpen() const
{
    return FHandle != NoHandle;
}

bool TNewFile::Write(const std::uint8_t* data, std::size_t size)
{
    return WriteAll(Handle(FHandle), data, size);
}

bool TNewFile::WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size)
{
    return !Planned() && WriteAllAt(Handle(FHandle), offset, data, size);
}

// CopyFileExW works on names and would give the copy the source's attributes (a read-only
// texture, a read-only temporary file); the open handles are copied between instead.
TCopyResult TNewFile::CopyFrom(TInputFile& source, std::uint64_t size)
{
    if (Planned())
        return TCopyResult::WriteFailed;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(CopyBufferSize, size)));
    for (std::uint64_t done = 0; done < size;) {
        const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - done));
        if (!ReadAllAt(Handle(source.FHandle), done, buffer.data(), chunk))
            return TCopyResult::ReadFailed;
        if (!WriteAllAt(Handle(FHandle), done, buffer.data(), chunk))
            return TCopyResult::WriteFailed;
        done += chunk;
    }
    return TCopyResult::Copied;
}

std::size_t TNewFile::BlockSize() const
{
    return BlockBytes;
}

bool TNewFile::Flush()
{
    return !Planned() && FlushFileBuffers(Handle(FHandle));
}

bool TNewFile::TakeMetadataOf(const std::string&)
{
    // PutInPlace itself carries the old file's attributes and security over.
    return true;
}

std::optional<TFileStamp> TNewFile::Stamp() const
{
    return StampOfHandle(Handle(FHandle));
}

bool TNewFile::Close()
{
    const HANDLE handle = Handle(FHandle);
    FHandle = NoHandle;
    return CloseHandle(handle) != 0;
}

bool TNewFile::FlushAndClose()
{
    const HANDLE handle = Handle(FHandle);
    FHandle = NoHandle;
    return FlushAndCloseHandle(handle);
}

bool RemoveFile(const std::string& path)
{
    return !Planned() && DeleteFileW(WideName(path).c_str()) != 0;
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

bool CopyFileBytes(const std::string& from, const std::string& to, TCopyTo where)
{
    TInputFile source(from);
    const auto size = source.IsOpen() ? source.Size() : std::nullopt;
    if (!size)
        return false;
    const HANDLE handle = where == TCopyTo::NewFile ? CreateForWriting(to, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN)
                                                    : CreateForWriting(to, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    constexpr std::size_t ChunkSize = std::size_t{1} << 20;
    std::vector<std::uint8_t> chunk(ChunkSize);
    bool copied = true;
    for (std::uint64_t left = *size; copied && left > 0;) {
        const auto part = static_cast<std::size_t>(std::min<std::uint64_t>(left, ChunkSize));
        copied = source.Read(chunk.data(), part) && WriteAll(handle, chunk.data(), part);
        left -= part;
    }
    return FlushAndCloseHandle(handle) && copied;
}

bool MayRenameOver(const std::string&)
{
    // Who may replace a file is the folder's ACL's to say, and the replacement itself asks it.
    return true;
}

namespace {

// The attribute flags that are a file's own and SetFileAttributesW sets. Read-only is not among
// them: such a target is refused before anything is written, and a read-only new file could not
// take its place.
constexpr DWORD KeptAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED |
                                 FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY;

std::optional<DWORD> AttributesOf(const std::string& path)
{
    const DWORD attributes = GetFileAttributesW(WideName(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return std::nullopt;
    return attributes;
}

// attributes as SetFileAttributesW takes them: the kept ones, or "normal" when there are none.
DWORD SettableForm(DWORD attributes)
{
    attributes &= KeptAttributes;
    return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

bool SetAttributes(const std::string& path, DWORD attributes)
{
    return !Planned() && SetFileAttributesW(WideName(path).c_str(), SettableForm(attributes)) != 0;
}

// Best effort, on the way back from a failure: what it cannot do changes nothing that matters.
void TrySetAttributes(const std::string& path, DWORD attributes)
{
    SetFileAttributesW(WideName(path).c_str(), SettableForm(attributes));
}

// Whether path's attributes are wanted (among the kept ones); a file that cannot be asked is not.
bool HasAttributes(const std::string& path, DWORD wanted)
{
    const auto attributes = AttributesOf(path);
    return attributes && SettableForm(*attributes) == SettableForm(wanted);
}

// A new output shows: the temporary's hidden flag goes as it takes the target's name.
TReplaceResult PutNewInPlace(const std::string& target, const std::string& replacement)
{
    if (!SetAttributes(replacement, FILE_ATTRIBUTE_NORMAL))
        return TReplaceResult::Failed;
    if (!MoveName(replacement, target, 0)) {
        TrySetAttributes(replacement, FILE_ATTRIBUTE_HIDDEN);
        return TReplaceResult::Failed;
    }
    return TReplaceResult::Created;
}

// A file's access list, and whether it is protected from what its folder passes on.
struct TAccessList {
    std::vector<std::uint8_t> Descriptor; // self-relative, holding the list alone
    bool Present;                         // none at all lets everyone in
    std::vector<std::uint8_t> Entries;
    bool Protected;
};

// Two lists are one when they hold the same entries in the same order, however much room each
// has spare.
bool SameAccess(const TAccessList& first, const TAccessList& second)
{
    return first.Present == second.Present && first.Entries == second.Entries && first.Protected == second.Protected;
}

std::optional<TAccessList> AccessListOf(HANDLE handle)
{
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(handle, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        return std::nullopt;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ACL_SIZE_INFORMATION size{};
    const bool read = GetSecurityDescriptorControl(descriptor, &control, &revision) &&
                      (!acl || GetAclInformation(acl, &size, sizeof size, AclSizeInformation));
    const auto* descriptorBytes = static_cast<const std::uint8_t*>(descriptor);
    TAccessList list{{descriptorBytes, descriptorBytes + GetSecurityDescriptorLength(descriptor)},
                     acl != nullptr,
                     {},
                     (control & SE_DACL_PROTECTED) != 0};
    if (acl && read) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(acl);
        list.Entries.assign(bytes + sizeof(ACL), bytes + std::max<DWORD>(size.AclBytesInUse, sizeof(ACL)));
    }
    LocalFree(descriptor);
    if (!read)
        return std::nullopt;
    return list;
}

// The list as it stands, protection and all: Wine's SetSecurityInfo says it set a file's list and
// leaves it as it was.
bool SetAccessList(HANDLE handle, const TAccessList& list)
{
    return !Planned() && SetKernelObjectSecurity(handle, DACL_SECURITY_INFORMATION,
                                                 const_cast<std::uint8_t*>(list.Descriptor.data())) != 0;
}

// Wine's ReplaceFileW leaves the new file the access list it was made with, which may let in
// users whom the old output kept out: the new file at target gets the old one's, through its own
// handle.
bool KeepAccessList(const std::string& target, const TAccessList& old)
{
    const THandle file(OpenForQuery(WideName(target), READ_CONTROL | WRITE_DAC));
    const auto now = file.IsValid() ? AccessListOf(file.Get()) : std::nullopt;
    return now && (SameAccess(*now, old) || SetAccessList(file.Get(), old));
}

// After the new file took target's place: it goes back under the temporary's name, hidden, and
// the old one back in its place. Should the first move fail, the old file stays the backup,
// which the replacement's undoing puts back.
void UndoReplacement(const std::string& target, const std::string& replacement, const std::string& backup)
{
    if (!MoveName(target, replacement, 0))
        return;
    TrySetAttributes(replacement, FILE_ATTRIBUTE_HIDDEN);
    MoveName(backup, target, 0);
}

} // namespace

// The new file takes the old one's attribute flags just before it takes its place: ReplaceFileW
// carries times, access list and streams over, but leaves the flags of the replacement (the
// hidden temporary). The old file keeps its own flags until it holds the backup's name, which
// Wine hides from that moment, as it hides every name that begins with a dot; it is hidden by
// attribute right after. Hiding it before it moves would hide the old output itself should the
// program be killed in between, and no flag that every file system keeps (Wine keeps hidden and
// system alone) could tell the next run that it was shown.
TReplaceResult PutInPlace(const std::string& target, const std::string& replacement, const std::string& backup)
{
    const auto found = AttributesOf(target);
    if (!found && IsMissingError(GetLastError()))
        return PutNewInPlace(target, replacement);
    const DWORD own = found ? SettableForm(*found) : FILE_ATTRIBUTE_NORMAL;
    std::optional<TFileIdentity> old;
    std::optional<TAccessList> oldAccess;
    {
        const THandle oldFile(OpenForQuery(WideName(target), READ_CONTROL));
        old = IdentityOfHandle(oldFile.Get());
        oldAccess = oldFile.IsValid() ? AccessListOf(oldFile.Get()) : std::nullopt;
    }
    // An access list that cannot be read cannot be kept: the new file might let in whom it kept out.
    if (!oldAccess || !SetAttributes(replacement, own))
        return TReplaceResult::Failed;
    // Replacing needs delete access to the old file, which a program holding it open without
    // delete sharing denies: then nothing has moved.
    constexpr DWORD Flags = REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS;
    if (Planned() || !ReplaceFileW(WideName(target).c_str(), WideName(replacement).c_str(), WideName(backup).c_str(),
                                   Flags, nullptr, nullptr)) {
        if (GetLastError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2)
            MoveName(backup, target, 0);
        TrySetAttributes(replacement, FILE_ATTRIBUTE_HIDDEN);
        return TReplaceResult::Failed;
    }
    if (!KeepAccessList(target, *oldAccess)) {
        UndoReplacement(target, replacement, backup);
        return TReplaceResult::Failed;
    }
    // Where the system gives the new file the old one's flags after all, they are its own.
    if (!HasAttributes(target, own))
        TrySetAttributes(target, own);
    // Only the old file itself is ever deleted as the backup: anything else under that name
    // stays, and the new output counts as created.
    if (!old || IdentityOf(backup) != old)
        return TReplaceResult::Created;
    // Should this fail, the backup is still the old file, which the record's end removes.
    if (const auto backupAttributes = AttributesOf(backup))
        SetAttributes(backup, *backupAttributes | FILE_ATTRIBUTE_HIDDEN);
    return TReplaceResult::Replaced;
}

// The new output kept the old file's attributes; the old file, hidden as the backup, takes them
// back from it. Without a new output there (a run killed inside the replacement) the backup was
// not hidden yet and keeps its own.
bool RestoreBackup(const std::string& backup, const std::string& target)
{
    if (const auto attributes = AttributesOf(target))
        TrySetAttributes(backup, *attributes);
    return MoveName(backup, target, MOVEFILE_REPLACE_EXISTING);
}

void FlushFolder(const std::string&)
{
    // Each move was written through (MOVEFILE_WRITE_THROUGH); a folder cannot be flushed here.
}

namespace {

// Held exclusively while guards live; the console's handler, on a thread of its own, waits for
// it, then lets the request take its usual course (the end of the process).
SRWLOCK GuardLock = SRWLOCK_INIT;
int GuardCount = 0;

BOOL WINAPI WaitForGuards(DWORD)
{
    AcquireSRWLockShared(&GuardLock);
    ReleaseSRWLockShared(&GuardLock);
    return FALSE;
}

} // namespace

// Guards live on the thread that writes the outputs.
TInterruptionGuard::TInterruptionGuard()
{
    if (GuardCount++ > 0)
        return;
    static const bool handlerSet = SetConsoleCtrlHandler(WaitForGuards, TRUE) != 0;
    static_cast<void>(handlerSet);
    AcquireSRWLockExclusive(&GuardLock);
}

TInterruptionGuard::~TInterruptionGuard()
{
    if (--GuardCount == 0)
        ReleaseSRWLockExclusive(&GuardLock);
}

std::string NameFromFieldBytes(std::string_view bytes)
{
    if (bytes.empty())
        return std::string();
    const int length = static_cast<int>(bytes.size());
    const int wideLength = MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(wideLength, 0)), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, wide.data(), wideLength);
    return Utf8(wide);
}

std::optional<std::string> FieldBytesFromName(std::string_view name)
{
    const auto wide = Wide(name);
    if (!wide)
        return std::nullopt;
    if (wide->empty())
        return std::string();
    const int length = static_cast<int>(wide->size());
    // The code page UTF-8 takes neither the flag nor the question (Windows 10 1903 and later
    // with an activeCodePage manifest); the round trip below answers it there.
    const bool utf8CodePage = GetACP() == CP_UTF8;
    const DWORD flags = utf8CodePage ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* askUsedDefault = utf8CodePage ? nullptr : &usedDefault;
    const int fieldLength = WideCharToMultiByte(CP_ACP, flags, wide->data(), length, nullptr, 0, nullptr, askUsedDefault);
    if (fieldLength <= 0 || usedDefault)
        return std::nullopt;
    std::string field(static_cast<std::size_t>(fieldLength), '\0');
    WideCharToMultiByte(CP_ACP, flags, wide->data(), length, field.data(), fieldLength, nullptr, askUsedDefault);
    if (usedDefault || Wide(NameFromFieldBytes(field)) != wide)
        return std::nullopt;
    return field;
}

std::vector<std::string> Arguments(int, char**)
{
    // The narrow argv holds the ANSI code page's idea of the arguments; the wide command line
    // holds them whole.
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    if (!wide)
        return arguments;
    for (int argument = 1; argument < count; ++argument)
        arguments.push_back(Utf8(wide[argument]));
    LocalFree(wide);
    return arguments;
}

void ObserveFileCalls(std::function<void(const std::string& name)> observer)
{
    FileCallObserver() = std::move(observer);
}

void WriteOut(std::string_view text)
{
    WriteTo(STD_OUTPUT_HANDLE, text);
}

void WriteError(std::string_view text)
{
    WriteTo(STD_ERROR_HANDLE, text);
}

bool FollowsForeignLink(const std::string&)
{
    // Links need a privilege that users do not hold here; who may follow them is the system's.
    return false;
}

namespace {

// The file at path itself, a link at it not followed, opened to ask about it.
HANDLE OpenItselfForQuery(const std::string& path)
{
    return CreateFileW(WideName(path).c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

std::optional<TFileStamp> StampOfHandle(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information))
        return std::nullopt;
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

std::vector<std::uint8_t> SidBytes(PSID sid)
{
    if (!sid || !IsValidSid(sid))
        return {};
    const auto* bytes = static_cast<const std::uint8_t*>(sid);
    return std::vector<std::uint8_t>(bytes, bytes + GetLengthSid(sid));
}

// One security identifier of the process's token: its user's (TokenUser), or the default owner of
// the files it creates (TokenOwner); empty when it cannot be asked.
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

const std::vector<std::uint8_t>& UserSid()
{
    static const auto user = TokenSid(TokenUser);
    return user;
}

// The security identifiers that files the process creates are owned by: the user's, and the
// token's default owner (the Administrators group for an elevated administrator).
std::vector<std::vector<std::uint8_t>> OwnSids()
{
    std::vector<std::vector<std::uint8_t>> sids;
    for (const auto kind : {TokenUser, TokenOwner})
        if (auto sid = TokenSid(kind); !sid.empty())
            sids.push_back(std::move(sid));
    return sids;
}

// The owner of the file open at handle; empty when it cannot be asked.
std::vector<std::uint8_t> OwnerSid(HANDLE handle)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        return {};
    const auto sid = SidBytes(owner);
    LocalFree(descriptor);
    return sid;
}

// The name of the account that sid is, for messages; empty when it has none.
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

bool IsUsersOwn(HANDLE handle)
{
    static const auto own = OwnSids();
    const auto owner = OwnerSid(handle);
    return !owner.empty() && std::find(own.begin(), own.end(), owner) != own.end();
}

bool IsPlainFile(const BY_HANDLE_FILE_INFORMATION& information)
{
    return !(information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

std::optional<std::string> ReadWhole(const std::string& path, std::size_t maxSize, bool ownOnly)
{
    const THandle handle(CreateFileW(WideName(path).c_str(), GENERIC_READ | READ_CONTROL, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    if (!handle.IsValid() || GetFileType(handle.Get()) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(handle.Get(), &information) || !IsPlainFile(information))
        return std::nullopt;
    const std::uint64_t size = Combined(information.nFileSizeHigh, information.nFileSizeLow);
    if (size > maxSize || (ownOnly && (information.nNumberOfLinks != 1 || !IsUsersOwn(handle.Get()))))
        return std::nullopt;
    std::string text(static_cast<std::size_t>(size), '\0');
    if (!ReadAllAt(handle.Get(), 0, reinterpret_cast<std::uint8_t*>(text.data()), text.size()))
        return std::nullopt;
    return text;
}

// The stamp of the file at path itself (a link at path is not followed).
std::optional<TFileStamp> StampOf(const std::string& path)
{
    const THandle handle(OpenItselfForQuery(path));
    return handle.IsValid() ? StampOfHandle(handle.Get()) : std::nullopt;
}

} // namespace

std::optional<TFileStamp> CopyToNewFile(const std::string& from, const std::string& to)
{
    const auto stamp = StampOf(from);
    if (!stamp || !CopyFileBytes(from, to, TCopyTo::NewFile))
        return std::nullopt;
    return stamp;
}

bool CopyOverSameFile(const std::string& from, const std::string& target, const TFileStamp& stamp)
{
    const auto now = StampOf(target);
    return now && now->Volume == stamp.Volume && now->File == stamp.File &&
           CopyFileBytes(from, target, TCopyTo::ExistingFile);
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
TFolderLock::TFolderLock(const std::string& folder) : FHandle(NoHandle)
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
            FHandle = reinterpret_cast<std::intptr_t>(attempt.Lock);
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

TFolderLock::~TFolderLock()
{
    if (FHandle != NoHandle)
        CloseHandle(Handle(FHandle));
}

bool TFolderLock::IsHeld() const
{
    return FHeld;
}

// A handle held to the folder while the object lives; the names in it are joined to the name it
// was opened by for the system's calls.
TFolder::TFolder(const std::string& folder) : FName(folder), FHandle(NoHandle)
{
    if (!FName.empty() && !IsDelimiter(FName.back()))
        FName += PreferredDelimiter;
    const HANDLE handle = OpenForQuery(WideName(folder.empty() ? std::string(".") : folder));
    BY_HANDLE_FILE_INFORMATION information{};
    if (handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &information) &&
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        FHandle = reinterpret_cast<std::intptr_t>(handle);
        return;
    }
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
}

TFolder::~TFolder()
{
    if (IsOpen())
        CloseHandle(Handle(FHandle));
}

bool TFolder::IsOpen() const
{
    return FHandle != NoHandle;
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
