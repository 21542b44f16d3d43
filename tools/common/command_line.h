#pragma once

// What every command-line tool does with its command line: the arguments as UTF-8 in the form
// that getopt reads, and usage errors in one shape.

#include <string>
#include <string_view>
#include <vector>

// The arguments as the programs hold names (UTF-8 on Windows, the system's bytes elsewhere),
// with argv[0] as given and a null pointer after the last, as getopt expects them.
class TCommandLine {
public:
    TCommandLine(int argc, char** argv);
    TCommandLine(const TCommandLine&) = delete;
    TCommandLine& operator=(const TCommandLine&) = delete;

    int Count() const { return static_cast<int>(FPointers.size()) - 1; }
    char** Values() { return FPointers.data(); }

private:
    std::vector<std::string> FArguments;
    std::vector<char*> FPointers;
};

// The exit status of a command line that the tool cannot take.
inline constexpr int ExitUsage = 2;

// Writes "program: problem" (problem as TerminalText) and where help is to be had on stderr;
// returns ExitUsage.
int UsageError(std::string_view program, std::string_view problem);
