/*
 * Gives tests links, exactly spelt folders, attribute flags and exclusively held files. On Windows
 * the links and folders are made by starting a Linux program and polling until the result is
 * visible; elsewhere the standard library makes the link directly.
 */
#include "files_and_code_page.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include "fixtures.h"
#include "process_runner.h"
#include "utf16.h"

#include <algorithm>

#include <windows.h>
#else
#include <filesystem>
#endif

#ifdef _WIN32

namespace {

std::wstring Wide(const std::string& text)
{
    return Platform::Utf16(text);
}

} // namespace

unsigned SystemCodePage()
{
    return GetACP();
}

bool WaitFor(const std::function<bool()>& condition)
{
    // 500 polls of 10 ms make about five seconds of sleep at most. The condition is tested before
    // the first sleep, so one that already holds costs no wait.
    constexpr int MostPolls = 500;
    constexpr DWORD PollMilliseconds = 10;
    for (int poll = 0; poll < MostPolls; ++poll) {
        if (condition())
            return true;
        Sleep(PollMilliseconds);
    }
    return false;
}

unsigned long ShownFlags(const std::string& path)
{
    // On failure the call returns INVALID_FILE_ATTRIBUTES, which has all bits set, so the mask
    // yields both flags.
    return GetFileAttributesW(Wide(path).c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
}

bool MakeFoldersAsSpelt(const std::string& folder, const std::vector<std::string>& names)
{
    std::vector<std::string> arguments{"mkdir"};
    arguments.insert(arguments.end(), names.begin(), names.end());
    if (!StartLinuxProgram(folder, arguments))
        return false;
    // Compares listed names exactly, because a lookup by path would also accept another letter
    // case.
    return WaitFor([&] {
        const auto entries = FolderEntries(folder);
        return std::all_of(names.begin(), names.end(), [&](const std::string& name) {
            return std::find(entries.begin(), entries.end(), name) != entries.end();
        });
    });
}

bool MakeSymbolicLink(const std::string& target, const std::string& link)
{
    // Without a delimiter this is npos, and npos + 1 wraps to 0: the folder part is empty and the
    // whole of link is the name.
    const std::size_t delimiter = link.find_last_of("\\/");
    if (!StartLinuxProgram(link.substr(0, delimiter + 1), {"ln", "-s", target, link.substr(delimiter + 1)}))
        return false;
    const std::wstring name = Wide(link);
    return WaitFor([&] { return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES; });
}

// A share mode of 0 makes other opens fail while the handle lives, and this one fail if the file
// is already open elsewhere. Nothing is thrown, so callers must ask IsOpen.
TFileHeldOpen::TFileHeldOpen(const std::string& path)
    : FHandle(CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr))
{
}

TFileHeldOpen::~TFileHeldOpen()
{
    if (IsOpen())
        CloseHandle(FHandle);
}

bool TFileHeldOpen::IsOpen() const
{
    return FHandle != INVALID_HANDLE_VALUE;
}

#else

bool MakeSymbolicLink(const std::string& target, const std::string& link)
{
    std::error_code error;
    // The target is stored as given and need not exist.
    std::filesystem::create_symlink(target, link, error);
    return !error;
}

#endif
