#pragma once

// What the Windows halves of the platform module share: the wide and long forms of names, the
// I/O error codes, the write path's calls (each of which a test may fail, write_faults.h),
// handles and the calls on them. Not part of the module's interface.

#include "platform.h"
#include "utf16.h"
#include "write_faults.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

inline constexpr std::wstring_view LongPathPrefix = L"\\\\?\\";
inline constexpr std::wstring_view LongUncPrefix = L"\\\\?\\UNC\\";
inline constexpr std::wstring_view DevicePrefix = L"\\\\.\\";

// Full names from this length on take the "\\?\" form: the system takes up to MAX_PATH characters
// with the closing zero, and a folder up to 12 fewer (room for a file name of 8.3 characters).
inline constexpr std::size_t LongNameFrom = MAX_PATH - 12;

// ReadFile and WriteFile count in DWORDs; a gibibyte per call stays well inside.
inline constexpr std::size_t MaxTransfer = std::size_t{1} << 30;
inline constexpr DWORD FallbackNameLength = 255;

// Copies go through a buffer of this size.
inline constexpr std::size_t CopyBufferSize = std::size_t{1} << 20;

// Copies here share no blocks, so any whole-block size serves: the cluster of usual NTFS volumes.
inline constexpr std::size_t BlockBytes = 4096;

// FILETIME counts 100-nanosecond intervals.
inline constexpr std::uint64_t FileTimeUnitsPerSecond = 10000000;
inline constexpr std::uint64_t NanosecondsPerFileTimeUnit = 100;

std::optional<std::wstring> Wide(std::string_view text);

std::optional<std::wstring> FullName(const std::wstring& path);

bool IsLongOrDeviceForm(std::wstring_view name);

// The name to hand the wide API for name. A device name, or bytes that are not UTF-8, become a
// name that no file has, so that nothing opens them. A long name takes the "\\?\" form, which the
// system takes without a length limit and as it stands: made from the full name, which has no
// ".." or trailing dots left, it names what the name itself names.
std::wstring SystemFormOf(const std::string& name);

std::function<void(const std::string&)>& FileCallObserver();

// Every name that reaches a file call comes through here.
std::wstring WideName(const std::string& name);

bool IsDelimiter(char c);

// The system's I/O error codes, which its messages are chosen by; Windows' own codes 2 to 5
// are the same numbers.
int InOutCode(DWORD error);

// Folder of path up to and including its last delimiter, UTF-8 as it came.
std::string FolderOf(const std::string& path);

std::wstring FolderOrCurrent(const std::string& folder);

// A HANDLE that closes itself at the end of its scope: the owned handle, seen as a HANDLE.
class THandle {
public:
    explicit THandle(HANDLE handle) : FOwned(reinterpret_cast<std::intptr_t>(handle)) {}

    bool IsValid() const { return FOwned.IsOpen(); }
    HANDLE Get() const { return reinterpret_cast<HANDLE>(FOwned.Get()); }

private:
    TOwnedHandle FOwned;
};

// Opens path, links followed, to ask about it: no data access, so that no program holding it
// open stands in the way, and folders open too.
HANDLE OpenForQuery(const std::wstring& path, DWORD moreAccess = 0);

// A full name in its usual form, without the "\\?\" that long names take.
std::wstring WithoutLongPrefix(const std::wstring& name);

// The name the system resolves handle's file to, in its usual form ("C:\a\b", "\\server\share\b").
std::optional<std::wstring> FinalName(HANDLE handle);

bool IsMissingError(DWORD error);

// Which file a name reaches: its volume and its index there.
struct TFileIdentity {
    DWORD Volume;
    DWORD IndexHigh;
    DWORD IndexLow;
    bool operator==(const TFileIdentity&) const = default;
};

std::optional<TFileIdentity> IdentityOfHandle(HANDLE handle);

std::optional<TFileIdentity> IdentityOf(const std::string& path);

// Letters in the case that the file system folds them to (its own table, not a language's).
std::wstring Folded(std::wstring_view text);

// How much of a full name names its root: "C:\", or "\\server\share\".
std::size_t RootLength(std::wstring_view full);

// A part of a name as the system opens it: without trailing dots and spaces (a part of nothing
// but those stays, the system makes no empty part of it).
std::wstring_view Trimmed(std::wstring_view part);

// The full name of path as the system opens it, before any link is resolved.
std::wstring OpenedFullName(const std::wstring& path);

// The write path's calls, each of which a test may make fail (write_faults.h) as the system
// would.
bool Planned();

bool MoveName(const std::string& from, const std::string& to, DWORD flags);

HANDLE CreateForWriting(const std::string& path, DWORD disposition, DWORD attributes);

bool WriteAll(HANDLE handle, const std::uint8_t* data, std::size_t size);

bool FlushAndCloseHandle(HANDLE handle);

HANDLE Handle(std::intptr_t handle);
HANDLE Handle(const TOwnedHandle& handle);

std::uint64_t Combined(DWORD high, DWORD low);

OVERLAPPED At(std::uint64_t offset);

bool ReadAllAt(HANDLE handle, std::uint64_t offset, std::uint8_t* data, std::size_t size);

bool WriteAllAt(HANDLE handle, std::uint64_t offset, const std::uint8_t* data, std::size_t size);

// The owner of the file open at handle; empty when it cannot be asked.
std::vector<std::uint8_t> OwnerSid(HANDLE handle);

const std::vector<std::uint8_t>& UserSid();

// The name of the account that sid is, for messages; empty when it has none.
std::string AccountName(const std::vector<std::uint8_t>& sid);

// The file at path itself, a link at it not followed, opened to ask about it.
HANDLE OpenItselfForQuery(const std::string& path);

bool IsUsersOwn(HANDLE handle);

std::optional<std::string> ReadWhole(const std::string& path, std::size_t maxSize, bool ownOnly);

// The stamp of the file at path itself (a link at path is not followed).
std::optional<TFileStamp> StampOf(const std::string& path);

std::vector<std::uint8_t> SidBytes(PSID sid);

// One security identifier of the process's token: its user's (TokenUser), or the default owner of
// the files it creates (TokenOwner); empty when it cannot be asked.
std::vector<std::uint8_t> TokenSid(TOKEN_INFORMATION_CLASS kind);

// The security identifiers that files the process creates are owned by: the user's, and the
// token's default owner (the Administrators group for an elevated administrator).
std::vector<std::vector<std::uint8_t>> OwnSids();

bool IsPlainFile(const BY_HANDLE_FILE_INFORMATION& information);

std::optional<TFileStamp> StampOfHandle(HANDLE handle);

// Names of the entries in folder ("" is the current directory), without "." and "..".
std::vector<std::string> FolderEntries(const std::string& folder);

// What the copies on Windows go through: the bytes of the file at from into a new file at to (it
// must not exist yet), or over the bytes of the existing file at to, in its place; flushed to the
// disk either way.
enum class TCopyTo { NewFile, ExistingFile };
bool CopyFileBytes(const std::string& from, const std::string& to, TCopyTo where);

// Puts the file replacement in target's place. An existing target is kept under backup (a name
// that does not exist yet, in the same folder; hidden on Windows, where the new file keeps the
// old one's attributes, access list and alternate streams) and Replaced is returned; Created when
// there was no target. On Failed, nothing has changed.
TReplaceResult PutInPlace(const std::string& target, const std::string& replacement, const std::string& backup);

// Undoes PutInPlace: backup goes back in target's place, over the new file.
bool RestoreBackup(const std::string& backup, const std::string& target);

// Makes renames inside folder ("" is the current directory) durable; best effort.
void FlushFolder(const std::string& folder);

} // namespace Platform
