// start_and_wait MARK PROGRAM [ARGUMENT...]: what the Windows build's runner (wine_session.sh)
// runs each program through under Wine. It first creates the file MARK, which tells the runner
// that this process did start: Wine on a loaded machine now and then ends a process it was
// starting, silently, before the program runs, and only a start that never happened is tried
// again. It then runs PROGRAM with the arguments, on this process's console and standard handles,
// and ends with its exit status.

#include "process_start.h"
#include "utf16.h"

#include <cstdio>
#include <exception>

namespace {

constexpr int UsageStatus = 2;
constexpr int NotStartedStatus = 127;

bool CreateMark(const wchar_t* mark)
{
    const HANDLE file = CreateFileW(mark, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

// The standard handles as they are, passed on to the program.
STARTUPINFOW InheritedStandardHandles()
{
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    HANDLE* const handles[] = {&startup.hStdInput, &startup.hStdOutput, &startup.hStdError};
    const DWORD which[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (std::size_t index = 0; index < std::size(handles); ++index) {
        *handles[index] = GetStdHandle(which[index]);
        if (*handles[index] && *handles[index] != INVALID_HANDLE_VALUE)
            SetHandleInformation(*handles[index], HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
    return startup;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) {
        std::fputs("usage: start_and_wait MARK PROGRAM [ARGUMENT...]\n", stderr);
        return UsageStatus;
    }
    if (!CreateMark(argv[1])) {
        std::fprintf(stderr, "start_and_wait: cannot create %s\n", Platform::Utf8(argv[1]).c_str());
        return UsageStatus;
    }
    std::wstring commandLine;
    for (int index = 2; index < argc; ++index)
        commandLine += (commandLine.empty() ? L"" : L" ") + QuotedArgument(argv[index]);
    STARTUPINFOW startup = InheritedStandardHandles();
    try {
        const PROCESS_INFORMATION process =
            StartProcess(Platform::Utf8(argv[2]), nullptr, commandLine, true, 0, nullptr, startup);
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD status = NotStartedStatus;
        GetExitCodeProcess(process.hProcess, &status);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return static_cast<int>(status);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "start_and_wait: %s\n", failure.what());
        return NotStartedStatus;
    }
}
