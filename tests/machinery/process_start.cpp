/*
 * Starts a Windows process and quotes the words of its command line. StartProcess tries
 * CreateProcessW up to five times, with a note on the error output and a pause between tries, and
 * throws with the system's reason once the error is one that lasts or the tries are used up.
 * Callers quote each word with QuotedArgument and join the results with blanks before they call
 * StartProcess.
 */
#include "process_start.h"

#include "utf16.h"

#include <cstdio>
#include <stdexcept>

namespace {

constexpr int StartAttempts = 5;
// At most four pauses, 800 milliseconds in all, come before the fifth failure throws.
constexpr DWORD StartRetryMilliseconds = 200;

// The system's text for an error, with its number.
std::string SystemErrorText(DWORD error)
{
    wchar_t* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system points text at a buffer of its own, hence the
    // cast. LocalFree gives it back, and accepts the null that a failure leaves.
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string described = "system error " + std::to_string(error);
    if (length > 0) {
        std::wstring message(text, length);
        message.erase(message.find_last_not_of(L" \r\n.") + 1);
        described += ": " + Platform::Utf8(message);
    }
    LocalFree(text);
    return described;
}

// A program that is not there, or is no program, fails the same way however often it starts.
bool StartCanSucceedLater(DWORD error)
{
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND && error != ERROR_BAD_EXE_FORMAT &&
           error != ERROR_INVALID_NAME && error != ERROR_DIRECTORY;
}

} // namespace

std::wstring QuotedArgument(const std::wstring& argument)
{
    // As it stands where nothing in it needs quotes: some programs (cmd) read a quoted first
    // word as one of their own.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes escape only when a quote follows: two before a quote become five, two before
        // a letter stay two. Those at the very end are doubled, because the closing quote follows
        // them.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

PROCESS_INFORMATION StartProcess(const std::string& shownProgram, const wchar_t* application, std::wstring commandLine,
                                 bool inheritHandles, DWORD creation, const wchar_t* folder, STARTUPINFOW& startup)
{
    PROCESS_INFORMATION process{};
    for (int attempt = 1;; ++attempt) {
        if (CreateProcessW(application, commandLine.data(), nullptr, nullptr, inheritHandles, creation, nullptr, folder,
                           &startup, &process))
            return process;
        // Read at once, since later calls may overwrite the thread's last error.
        const DWORD startError = GetLastError();
        const std::string reason = "cannot start " + shownProgram + " (" + SystemErrorText(startError) + ")";
        if (attempt == StartAttempts || !StartCanSucceedLater(startError))
            throw std::runtime_error(reason);
        std::fprintf(stderr, "%s%s; attempt %d of %d follows\n", StartRetryNote, reason.c_str(), attempt + 1,
                     StartAttempts);
        std::fflush(stderr);
        Sleep(StartRetryMilliseconds);
    }
}
