#pragma once

// What every command-line tool does with its command line: the arguments as UTF-8 in the form
// that getopt reads, and usage errors in one shape.

#include <functional>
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

// -h and -V, which every tool takes for --help and --version, as getopt reads short options.
inline constexpr char ShortHelp = 'h';
inline constexpr char ShortVersion = 'V';
inline constexpr const char* HelpAndVersionShortOptions = "hV";

// The exit status of a run that failed, and of a command line that the tool cannot take.
inline constexpr int ExitFailure = 1;
inline constexpr int ExitUsage = 2;

// Runs the tool's work and returns its status; a failure's message, then its detail when it has
// one, goes to stderr (as TerminalText) and gives ExitFailure.
int ReportingFailures(const std::function<int()>& work);

// Writes "program: problem" (problem as TerminalText) and where help is to be had on stderr;
// returns ExitUsage.
int UsageError(std::string_view program, std::string_view problem);

// The option that getopt could not take, as the user typed it: the letter of a short option, the
// whole argument otherwise. Precondition: getopt has just refused it.
std::string RefusedOption(char** argv);

// Refuses (TConvertError) a picture named as one of a font pair's own kinds of file is (.tex,
// .fnt), as the system reads the name, so that no picture is ever taken for one.
void CheckPictureName(const std::string& name);
