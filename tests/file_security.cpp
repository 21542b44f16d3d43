/*
 * Reads and changes the owner and access list of files on Windows, with security data passed in
 * and out as text. The functions for files open a handle with the rights they need, convert
 * between text and the system's binary form, and close the handle again. Failure is reported as an
 * empty string or false, not by an exception of their own.
 */
#include "file_security.h"

#include "fixtures.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <vector>

namespace {

// The descriptors, identifiers and strings that these system calls hand out must be released with
// LocalFree, not delete, so each goes into a unique_ptr with this deleter.
struct TLocalFree {
    void operator()(void* memory) const { LocalFree(memory); }
};

std::wstring Wide(const std::string& text)
{
    return FileSystemPath(text).wstring();
}

std::string Narrow(const std::wstring& text)
{
    return Utf8Name(std::filesystem::path(text));
}

// The file at path itself, opened for its security.
HANDLE OpenSecurity(const std::string& path, DWORD access)
{
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open folders, and
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link instead of its target. Failure gives
    // INVALID_HANDLE_VALUE, not null, and the caller closes the handle.
    return CreateFileW(Wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// The same selection is used for reading and for the text, so asking for the owner alone gives
// just "O:..." and for the access list just "D:...".
std::string SecurityText(HANDLE handle, SECURITY_INFORMATION what)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(handle, SE_FILE_OBJECT, what, nullptr, nullptr, nullptr, nullptr, &descriptor) !=
        ERROR_SUCCESS)
        return std::string();
    const std::unique_ptr<void, TLocalFree> held(descriptor);
    LPWSTR text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, what, &text, nullptr))
        return std::string();
    const std::unique_ptr<void, TLocalFree> heldText(text);
    return Narrow(text);
}

} // namespace

std::string UserSidText()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return std::string();
    DWORD size = 0;
    // Called without a buffer, this fails on purpose and only reports the size needed, which
    // varies with the length of the identifier. If size stays 0, the second call is skipped.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<std::uint8_t> buffer(size);
    LPWSTR text = nullptr;
    // The identifier lies inside buffer, so buffer must live until the conversion to text is done.
    const bool got = size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
                     ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text);
    CloseHandle(token);
    if (!got)
        return std::string();
    const std::unique_ptr<void, TLocalFree> held(text);
    return Narrow(text);
}

std::string AccessListText(const std::string& path)
{
    const HANDLE handle = OpenSecurity(path, READ_CONTROL);
    if (handle == INVALID_HANDLE_VALUE)
        return std::string();
    std::string text = SecurityText(handle, DACL_SECURITY_INFORMATION);
    CloseHandle(handle);
    return text;
}

// Through SetKernelObjectSecurity: Wine's SetSecurityInfo says it set a file's list and leaves it
// as it was.
bool SetAccessListText(const std::string& path, const std::string& text)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(Wide(text).c_str(), SDDL_REVISION_1, &descriptor,
                                                              nullptr))
        return false;
    const std::unique_ptr<void, TLocalFree> held(descriptor);
    const HANDLE handle = OpenSecurity(path, READ_CONTROL | WRITE_DAC);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    // Success is a nonzero result here, while SetSecurityInfo below returns an error code that is
    // zero on success.
    const bool set = SetKernelObjectSecurity(handle, DACL_SECURITY_INFORMATION, descriptor) != 0;
    CloseHandle(handle);
    return set;
}

bool SetOwnerText(const std::string& path, const std::string& sidText)
{
    PSID sid = nullptr;
    if (!ConvertStringSidToSidW(Wide(sidText).c_str(), &sid))
        return false;
    const std::unique_ptr<void, TLocalFree> held(sid);
    // READ_CONTROL is needed besides WRITE_OWNER because the owner is read back through the same
    // handle.
    const HANDLE handle = OpenSecurity(path, READ_CONTROL | WRITE_OWNER);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    // A reported success is not enough: for "S-1-5-21-7" the owner read back must be
    // "O:S-1-5-21-7".
    const bool set = SetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, sid, nullptr, nullptr,
                                     nullptr) == ERROR_SUCCESS &&
                     SecurityText(handle, OWNER_SECURITY_INFORMATION) == "O:" + sidText;
    CloseHandle(handle);
    return set;
}
