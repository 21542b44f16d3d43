/*
 * Runs another program with nothing on its input and hands back its exit status and what it wrote.
 * The output goes to two files in a temporary folder, read once the program has ended, so no pipe
 * has to be drained meanwhile. Windows starts the program with inherited handles, other systems
 * with fork and execv, each in its own Run beneath the shared RunProgram. TStartedProgram splits
 * the same work into a start and a Wait, and RunInConsole lets the program write to a console
 * screen and reads that back.
 */
#include "process_runner.h"

#include "fixtures.h"

#include <filesystem>
#include <stdexcept>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include "process_start.h"
#include "utf16.h"

#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

std::string Text(const TBytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

#ifdef _WIN32

std::wstring Wide(const std::string& text)
{
    return Platform::Utf16(text);
}

// The handle is made inheritable, since the child can use only standard handles that it inherits.
// The caller closes it.
HANDLE InheritableFile(const std::wstring& path, DWORD access, DWORD disposition)
{
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE handle = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot open a file for the program's standard handles");
    return handle;
}

using Platform::Utf8;

// Starts program with the three standard handles given, waits for it and returns its exit status.
// creation says whether it shares the test's console or has none.
int RunWithHandles(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
                   HANDLE input, HANDLE output, HANDLE error, DWORD creation)
{
    // Windows passes one string, not a list, so each word is quoted for the child to split again:
    // tool with the argument a b gives tool "a b".
    std::wstring commandLine = QuotedArgument(Wide(program));
    for (const auto& argument : arguments)
        commandLine += L" " + QuotedArgument(Wide(argument));
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = error;
    const std::wstring wideProgram = Wide(program);
    const std::wstring wideFolder = Wide(folder);
    const PROCESS_INFORMATION process =
        StartProcess(program, wideProgram.c_str(), commandLine, true, creation, wideFolder.c_str(), startup);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    const bool exited = GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // The status is unsigned on Windows: a program ended by an access violation, 0xC0000005, shows
    // here as -1073741819. -1 also stands for a status that could not be read.
    return exited ? static_cast<int>(status) : -1;
}

int Run(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
        const std::string& out, const std::string& err)
{
    const HANDLE input = InheritableFile(L"NUL", GENERIC_READ, OPEN_EXISTING);
    const HANDLE output = InheritableFile(Wide(out), GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE error = InheritableFile(Wide(err), GENERIC_WRITE, CREATE_ALWAYS);
    try {
        const int status = RunWithHandles(program, arguments, folder, input, output, error, CREATE_NO_WINDOW);
        CloseHandle(input);
        CloseHandle(output);
        CloseHandle(error);
        return status;
    } catch (...) {
        CloseHandle(input);
        CloseHandle(output);
        CloseHandle(error);
        throw;
    }
}

// The lines a console screen buffer shows, trailing blanks and blank lines at the end cut.
std::vector<std::string> ScreenLines(HANDLE screen)
{
    CONSOLE_SCREEN_BUFFER_INFO information{};
    if (!GetConsoleScreenBufferInfo(screen, &information))
        throw std::runtime_error("cannot read the console");
    std::vector<std::string> lines;
    const auto width = static_cast<DWORD>(information.dwSize.X);
    // Rows are read down to the cursor's, so text below the place where the program left the
    // cursor is not seen.
    for (SHORT row = 0; row <= information.dwCursorPosition.Y; ++row) {
        std::wstring line(width, L' ');
        DWORD read = 0;
        if (!ReadConsoleOutputCharacterW(screen, line.data(), width, COORD{0, row}, &read))
            throw std::runtime_error("cannot read the console");
        line.resize(read);
        // On a blank row nothing is found, and npos + 1 wraps to 0, which erases the whole line.
        line.erase(line.find_last_not_of(L' ') + 1);
        lines.push_back(Utf8(line));
    }
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

#else

pid_t Start(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
            const std::string& out, const std::string& err)
{
    // The list is built before fork because building it allocates memory, which the child must not
    // do: another thread may have held the allocator's lock at the fork. argv[0] is the program as
    // given.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("cannot start " + program);
    if (child == 0) {
        // Only calls that are safe after fork, then the program in this process's place.
        const int input = open("/dev/null", O_RDONLY);
        // The capture files are opened before chdir, so relative names for them count from the
        // test's own directory, while a relative program is looked up from folder.
        const int output = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int error = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (input < 0 || output < 0 || error < 0 || dup2(input, 0) < 0 || dup2(output, 1) < 0 || dup2(error, 2) < 0 ||
            chdir(folder.c_str()) != 0)
            _exit(127);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails, which the parent sees as exit status 127 and not as an
        // exception. _exit skips the exit handlers and buffered output copied from the parent.
        _exit(127);
    }
    return child;
}

// The exit status, or -1 with the ending signal in signal.
int WaitFor(pid_t child, int& signal)
{
    int status = 0;
    pid_t waited = 0;
    // A signal handled by the test itself can interrupt waitpid before the child ends, so the wait
    // is taken up again.
    while ((waited = waitpid(child, &status, 0)) < 0 && errno == EINTR)
        ;
    // A child that exits with 3 gives 3 and signal 0; one killed by SIGKILL gives -1 and signal 9.
    // If waitpid fails, the result is -1 with signal 0.
    signal = waited == child && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return waited == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Run(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
        const std::string& out, const std::string& err)
{
    int signal = 0;
    return WaitFor(Start(program, arguments, folder, out, err), signal);
}

#endif

} // namespace

TRun RunProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder)
{
    TTempFolder captured;
    const int status = Run(program, arguments, folder, captured.Path("out"), captured.Path("err"));
    return {status, Text(ReadFile(captured.Path("out"))), Text(ReadFile(captured.Path("err")))};
}

#ifdef _WIN32

std::vector<std::string> RunInConsole(const std::string& program, const std::vector<std::string>& arguments,
                                      const std::string& folder)
{
    // The test's own output may go to a pipe; the console is one of its own, and each run gets a
    // fresh screen of it.
    static const bool hasConsole = [] {
        if (GetConsoleWindow())
            return true;
        // Started without a console window (under ctest, or Wine's console of a terminal that is
        // not there): one of its own.
        FreeConsole();
        // A process can be attached to one console only, so AllocConsole would fail without
        // FreeConsole before it. The answer is kept: after one failure every later call throws
        // too.
        return AllocConsole() != 0;
    }();
    if (!hasConsole)
        throw std::runtime_error("no console to be had");
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE screen = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                    &inherit, CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (screen == INVALID_HANDLE_VALUE)
        throw std::runtime_error("no console screen to be had");
    const HANDLE input = InheritableFile(L"NUL", GENERIC_READ, OPEN_EXISTING);
    try {
        RunWithHandles(program, arguments, folder, input, screen, screen, 0);
        std::vector<std::string> lines = ScreenLines(screen);
        CloseHandle(input);
        CloseHandle(screen);
        return lines;
    } catch (...) {
        CloseHandle(input);
        CloseHandle(screen);
        throw;
    }
}

// Wine starts a Linux program given by its name on the Z: drive, and gives no handle to wait for
// it by.
bool StartLinuxProgram(const std::string& folder, const std::vector<std::string>& arguments)
{
    if (!GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") || arguments.empty())
        return false;
    const std::wstring program = L"Z:\\usr\\bin\\" + Wide(arguments.front());
    std::wstring commandLine;
    for (const auto& argument : arguments)
        commandLine += (commandLine.empty() ? L"" : L" ") + QuotedArgument(Wide(argument));
    const std::wstring wideFolder = Wide(folder);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        wideFolder.c_str(), &startup, &process))
        return false;
    if (process.hThread)
        CloseHandle(process.hThread);
    if (process.hProcess)
        CloseHandle(process.hProcess);
    return true;
}

#endif

#ifndef _WIN32
// FCaptured is declared before FChild, so the folder exists by the time Start is given the paths
// in it.
TStartedProgram::TStartedProgram(const std::string& program, const std::vector<std::string>& arguments,
                                 const std::string& folder)
    : FChild(Start(program, arguments, folder, FCaptured.Path("out"), FCaptured.Path("err")))
{
}

// A program not yet waited for is killed and reaped here, while FCaptured still exists. SIGKILL
// cannot be caught, so the program cannot hold up the wait by ignoring it.
TStartedProgram::~TStartedProgram()
{
    if (!FWaited) {
        kill(FChild, SIGKILL);
        Wait();
    }
}

// For use before Wait: once the child is reaped, its number may belong to another process.
void TStartedProgram::Signal(int signal) const
{
    kill(FChild, signal);
}

// Call it once. The first call reaps the child, and a second would find none to wait for and give
// -1 with EndingSignal 0.
TRun TStartedProgram::Wait()
{
    // Set first, so that the destructor does not signal a child already waited for, even if
    // reading the output throws.
    FWaited = true;
    const int status = WaitFor(FChild, EndingSignal);
    // A signal that comes before the program started leaves nothing captured.
    const auto captured = [this](const char* name) {
        const std::string path = FCaptured.Path(name);
        return std::filesystem::exists(path) ? Text(ReadFile(path)) : std::string();
    };
    return {status, captured("out"), captured("err")};
}
#endif
