#include "windows_calls.h"

#include <aclapi.h>

#include <algorithm>

namespace Platform {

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
    // program holding the file open does not: the replacement then fails by itself. Nor does a
    // file that another run is replacing just then, whose name is gone between the two moves of
    // Wine's ReplaceFileW: the replacement finds what is there when it comes.
    const std::wstring name = WideName(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        return false;
    const THandle handle(CreateFileW(name.c_str(), GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    return handle.IsValid() || GetLastError() == ERROR_SHARING_VIOLATION || IsMissingError(GetLastError());
}

// Whether or not the system calls it a link (Wine shows a Linux link as a plain file), the file
// that opening path reaches is the one to replace, under its own name.
std::string WriteTarget(const std::string& path)
{
    const THandle handle(OpenForQuery(WideName(path)));
    const auto target = handle.IsValid() ? FinalName(handle.Get()) : std::nullopt;
    return target ? Utf8(*target) : path;
}

TInputFile::TInputFile(const std::string& path)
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
    FHandle.Reset(reinterpret_cast<std::intptr_t>(handle));
}

bool TInputFile::IsOpen() const
{
    return FHandle.IsOpen();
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

// Who may open the file is the folder's access list's to say on Windows; a record is trusted by
// its owner alone.
TNewFile::TNewFile(const std::string& path, TNewFileAccess)
{
    const HANDLE handle = CreateForWriting(path, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN);
    if (handle != INVALID_HANDLE_VALUE)
        FHandle.Reset(reinterpret_cast<std::intptr_t>(handle));
}

bool TNewFile::IsOpen() const
{
    return FHandle.IsOpen();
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
    const HANDLE handle = Handle(FHandle.Release());
    return CloseHandle(handle) != 0;
}

bool TNewFile::FlushAndClose()
{
    const HANDLE handle = Handle(FHandle.Release());
    return FlushAndCloseHandle(handle);
}

bool RemoveFile(const std::string& path)
{
    return !Planned() && DeleteFileW(WideName(path).c_str()) != 0;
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

void ObserveFileCalls(std::function<void(const std::string& name)> observer)
{
    FileCallObserver() = std::move(observer);
}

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

} // namespace Platform
