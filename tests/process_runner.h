#pragma once

// Runs a program as a user would from a shell, for the tests of the command-line tool, and
// holds files open as another program would: the tests' own few calls into the system.

#include "fixtures.h"

#include <functional>
#include <string>
#include <vector>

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

// A symbolic link at link to target (relative to link's folder, '/' between its parts), as the
// system makes it; false when it cannot be had. Under Wine it is a Linux link, which Wine shows
// as a plain file or folder; Windows itself makes links only with a privilege and gets none here.
bool MakeSymbolicLink(const std::string& target, const std::string& link);

#ifdef _WIN32
// Runs program like RunProgram, but writing to a console of the test's own (Wine needs a display
// for one); returns the console's lines as the screen shows them, trailing blanks cut, UTF-8.
// Throws std::runtime_error when there is no console to be had.
std::vector<std::string> RunInConsole(const std::string& program, const std::vector<std::string>& arguments,
                                      const std::string& folder);

// The system's ANSI code page, which the texture-name field is kept in.
unsigned SystemCodePage();

// Under Wine, starts the Linux program /usr/bin/ARGUMENTS[0] with the arguments in folder, and
// does not wait for it; false elsewhere, or when it cannot start.
bool StartLinuxProgram(const std::string& folder, const std::vector<std::string>& arguments);

// Under Wine, makes the folders names in folder as Linux makes them, each spelt as it stands, and
// waits until they are there; false elsewhere. Wine's folders are Linux's, case-sensitive, but
// Wine itself would take "a" for an existing "A", as it finds a name in any letter case.
bool MakeFoldersAsSpelt(const std::string& folder, const std::vector<std::string>& names);

// What Explorer shows of the file at path: its attribute flags FILE_ATTRIBUTE_HIDDEN and
// FILE_ATTRIBUTE_SYSTEM, both when it cannot be asked.
unsigned long ShownFlags(const std::string& path);

// Polls condition for a few seconds; whether it came true.
bool WaitFor(const std::function<bool()>& condition);

// A file opened for reading and writing with no sharing at all, as an editor or a game holding
// it would, for as long as the object lives.
class TFileHeldOpen {
public:
    explicit TFileHeldOpen(const std::string& path);
    ~TFileHeldOpen();
    TFileHeldOpen(const TFileHeldOpen&) = delete;
    TFileHeldOpen& operator=(const TFileHeldOpen&) = delete;

    bool IsOpen() const;

private:
    void* FHandle;
};
#endif
