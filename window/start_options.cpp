/*
 * Reduces the command line to one request and gives the text that answers it; printing and exiting
 * stay with the caller.
 */
#include "start_options.h"

#include "quellgard_config.h"

namespace {

constexpr std::string_view Usage =
    "Usage: quellgard-font-convertor [-h | --help] [-V | --version]\n"
    "\n"
    "Opens the window that merges a normal and a kanji font pair of Quellgard into one. Without a\n"
    "display to show it on, it says so in one line on stderr and exits with status 2;\n"
    "quellgard-font-merge does the same merge on the command line.\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this text\n"
    "  -V, --version  show the version\n";

bool AsksForHelp(std::string_view argument)
{
    // Whole arguments only: "-hV" asks for neither help nor version.
    return argument == "-h" || argument == "--help";
}

bool AsksForVersion(std::string_view argument)
{
    return argument == "-V" || argument == "--version";
}

} // namespace

TStartRequest StartRequest(const std::vector<std::string>& arguments)
{
    // The first match wins: "-V --help" yields Version. Unknown arguments are passed over.
    for (const std::string& argument : arguments) {
        if (AsksForHelp(argument))
            return TStartRequest::Help;
        if (AsksForVersion(argument))
            return TStartRequest::Version;
    }
    return TStartRequest::OpenWindow;
}

std::string StartAnswer(TStartRequest request)
{
    // Anything but Help gets the version line, even OpenWindow, so the caller must rule that out
    // first.
    if (request == TStartRequest::Help)
        return std::string(Usage);
    return std::string(WindowProgram) + " " + std::string(QuellgardVersion) + "\n";
}
