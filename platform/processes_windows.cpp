#include "windows_calls.h"

#include <shellapi.h>

#include <algorithm>

namespace Platform {

namespace {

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

void WriteOut(std::string_view text)
{
    WriteTo(STD_OUTPUT_HANDLE, text);
}

void WriteError(std::string_view text)
{
    WriteTo(STD_ERROR_HANDLE, text);
}

} // namespace Platform
