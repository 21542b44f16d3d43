#pragma once

// Starting a Windows program from a test, or from the runner that ctest starts each test
// through under Wine. Wine on a loaded machine now and then fails to start a process that starts
// the next time: only the start is tried again, never the program's run, and each retry is
// logged on the error output with StartRetryNote, where the test command counts them.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

// Starts each line that a retried start writes to the error output.
inline constexpr const char* StartRetryNote = "process runner: start tried again: ";

// One argument as CommandLineToArgvW and the C runtime read it back: where it holds a blank or
// a quote or is empty, in quotes, with the backslashes before a quote doubled.
std::wstring QuotedArgument(const std::wstring& argument);

// CreateProcessW with these arguments (application may be null: the command line's first word
// is then the program, looked for as the system looks for it), a failed start tried again while
// it may yet succeed. Throws std::runtime_error, naming shownProgram and the system's reason,
// when it does not start.
PROCESS_INFORMATION StartProcess(const std::string& shownProgram, const wchar_t* application, std::wstring commandLine,
                                 bool inheritHandles, DWORD creation, const wchar_t* folder, STARTUPINFOW& startup);
