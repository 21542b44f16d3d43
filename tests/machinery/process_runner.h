#pragma once

// Runs a program as a user would from a shell, for the tests of the command-line tools, and
// under Wine a Linux program too.

#include "fixtures.h"

#include <string>
#include <vector>

// The variable that a test program's planned write faults come from (write_faults.h), and how a
// run that a planned death ends shows: killed, or on Windows terminated with
// ERROR_PROCESS_ABORTED.
inline constexpr const char* FaultsVariable = "QUELLGARD_WRITE_FAULTS";
#ifdef _WIN32
inline constexpr int KilledStatus = 1067;
#else
inline constexpr int KilledStatus = -1;
#endif

struct TRun {
    int ExitStatus;
    std::string Out;
    std::string Err;
};

// Runs program with arguments (UTF-8) in folder, with nothing on its input, and captures what it
// writes; ExitStatus is -1 when it did not exit by itself.
TRun RunProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder);

#ifndef _WIN32
// A program started as RunProgram starts it and left running, so that the test can signal it.
class TStartedProgram {
public:
    TStartedProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder);
    ~TStartedProgram();
    TStartedProgram(const TStartedProgram&) = delete;
    TStartedProgram& operator=(const TStartedProgram&) = delete;

    void Signal(int signal) const;
    // Waits until it ends; EndingSignal is then the signal that ended it, 0 when it exited.
    TRun Wait();
    int EndingSignal = 0;

private:
    TTempFolder FCaptured;
    int FChild;
    bool FWaited = false;
};
#endif

#ifdef _WIN32
// Runs program like RunProgram, but writing to a console of the test's own (Wine needs a display
// for one); returns the console's lines as the screen shows them, trailing blanks cut, UTF-8.
// Throws std::runtime_error when there is no console to be had.
std::vector<std::string> RunInConsole(const std::string& program, const std::vector<std::string>& arguments,
                                      const std::string& folder);

// Under Wine, starts the Linux program /usr/bin/ARGUMENTS[0] with the arguments in folder, and
// does not wait for it; false elsewhere, or when it cannot start.
bool StartLinuxProgram(const std::string& folder, const std::vector<std::string>& arguments);
#endif
