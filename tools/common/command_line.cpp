#include "command_line.h"

#include "convert_error.h"
#include "file_names.h"
#include "platform.h"
#include "terminal_text.h"

#include <getopt.h>

#include <array>
#include <exception>

namespace {

// The kinds of file a font pair is made of, which a picture must never be taken for.
struct TPairFileKind {
    std::string_view Extension;
    std::string_view Kind;
};
constexpr std::array<TPairFileKind, 2> PairFileKinds{{{".tex", "texture"}, {".fnt", "font"}}};

} // namespace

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

std::string RefusedOption(char** argv)
{
    // An unknown letter inside a group of short options ("-qh") leaves optind on its argument.
    constexpr int LastCharacter = 0xFF;
    if (optopt > 0 && optopt <= LastCharacter)
        return std::string("-") + static_cast<char>(optopt);
    return argv[optind - 1];
}

void CheckPictureName(const std::string& name)
{
    // The name as the system will write it: on Windows without trailing dots and spaces.
    const std::string fileName = FileNamePart(Platform::PlaceName(name));
    const std::string_view extension = std::string_view(fileName).substr(WithoutExtension(fileName).size());
    for (const TPairFileKind& kind : PairFileKinds)
        if (Platform::SameName(extension, kind.Extension))
            throw ConvertError::PictureNamedAsPairFile(name, std::string(kind.Kind), std::string(kind.Extension));
}
