#include "command_line.h"

#include "convert_error.h"
#include "platform.h"
#include "terminal_text.h"

#include <exception>

TCommandLine::TCommandLine(int argc, char** argv) : FArguments(Platform::Arguments(argc, argv))
{
    FPointers.push_back(argc > 0 ? argv[0] : nullptr);
    for (std::string& argument : FArguments)
        FPointers.push_back(argument.data());
    FPointers.push_back(nullptr);
}

int UsageError(std::string_view program, std::string_view problem)
{
    const std::string name(program);
    WriteErrorLine(name + ": " + std::string(problem));
    Platform::WriteError("Try '" + name + " --help'.\n");
    return ExitUsage;
}

int ReportingFailures(const std::function<int()>& work)
{
    try {
        return work();
    } catch (const TConvertError& error) {
        WriteErrorLine(error.what());
        if (!error.Detail().empty())
            WriteErrorLine(error.Detail());
        return ExitFailure;
    } catch (const std::exception& error) {
        WriteErrorLine(error.what());
        return ExitFailure;
    }
}
