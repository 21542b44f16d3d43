// quellgard-font-merge: builds the merged font pair from a normal and a kanji font, for scripts.

#include "convert_error.h"
#include "font_converter.h"
#include "surroundings.h"

#include <getopt.h>

#include <clocale>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

namespace {

constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

constexpr const char* DefaultOutputFont = "JaUser_Runic_Glyph_Regular.fnt";
constexpr const char* DefaultOutputTexture = "JaUser_Runic_Glyph_Regular_0_Lod_A.tex";

constexpr const char* Usage =
    "Usage: quellgard-font-merge [--out-fnt NAME] [--out-tex NAME] [--quiet] NORMAL.fnt KANJI.fnt\n"
    "\n"
    "Builds one merged font pair for Quellgard: the normal font's 256 x 256 texture pasted into\n"
    "the 2048-wide kanji texture, and the normal font's glyphs rescaled to address it.\n"
    "Each font's texture is the file its texture-name field names, in the font's folder.\n"
    "\n"
    "Options:\n"
    "  --out-fnt NAME  output font (default JaUser_Runic_Glyph_Regular.fnt)\n"
    "  --out-tex NAME  output texture (default JaUser_Runic_Glyph_Regular_0_Lod_A.tex)\n"
    "  --quiet         print nothing on success\n"
    "  --help          show this text\n"
    "  --version       show the version\n"
    "\n"
    "Relative output names are taken in the current directory. Exit status: 0 on success,\n"
    "1 when the merge fails, 2 on a usage error.\n";

struct TOptions {
    std::string OutputFont = DefaultOutputFont;
    std::string OutputTexture = DefaultOutputTexture;
    bool Quiet = false;
    std::string NormalFont;
    std::string KanjiFont;
};

// The log goes to stdout as the window's log view would show it.
class TConsoleSurroundings : public TSurroundings {
public:
    explicit TConsoleSurroundings(const TOptions& options) : FOptions(options) {}

    void AppendLog(const std::string& line) override
    {
        if (!FOptions.Quiet)
            std::cout << line << '\n';
    }
    std::string OutputTextureName() override { return FOptions.OutputTexture; }
    std::string OutputFontName() override { return FOptions.OutputFont; }
    std::string OutputFolder() override { return ""; }
    void ShowInformation(const std::string& text) override
    {
        // A message box's leading line break has no place on a terminal.
        if (!FOptions.Quiet)
            std::cout << (text.starts_with('\r') ? text.substr(1) : text) << '\n';
    }

private:
    const TOptions& FOptions;
};

int UsageError(const std::string& problem)
{
    std::cerr << "quellgard-font-merge: " << problem << "\nTry 'quellgard-font-merge --help'.\n";
    return ExitUsage;
}

enum TOptionCode { OptionOutFnt = 256, OptionOutTex, OptionQuiet, OptionHelp, OptionVersion };

int Run(int argc, char** argv)
{
    static const option LongOptions[] = {
        {"out-fnt", required_argument, nullptr, OptionOutFnt},
        {"out-tex", required_argument, nullptr, OptionOutTex},
        {"quiet", no_argument, nullptr, OptionQuiet},
        {"help", no_argument, nullptr, OptionHelp},
        {"version", no_argument, nullptr, OptionVersion},
        {nullptr, 0, nullptr, 0},
    };
    TOptions options;
    opterr = 0;
    for (int code; (code = getopt_long(argc, argv, "", LongOptions, nullptr)) != -1;) {
        switch (code) {
        case OptionOutFnt: options.OutputFont = optarg; break;
        case OptionOutTex: options.OutputTexture = optarg; break;
        case OptionQuiet: options.Quiet = true; break;
        case OptionHelp: std::cout << Usage; return EXIT_SUCCESS;
        case OptionVersion: std::cout << "quellgard-font-merge " QUELLGARD_VERSION "\n"; return EXIT_SUCCESS;
        default: return UsageError(std::string("unknown option or missing value: ") + argv[optind - 1]);
        }
    }
    if (argc - optind != 2)
        return UsageError("expected two fonts, NORMAL.fnt and KANJI.fnt");
    options.NormalFont = argv[optind];
    options.KanjiFont = argv[optind + 1];

    TConsoleSurroundings surroundings(options);
    TFontConverter converter(surroundings);
    try {
        converter.OpenNormal(options.NormalFont);
        converter.OpenKanji(options.KanjiFont);
        converter.Generate();
    } catch (const std::exception& error) {
        std::cout.flush();
        std::cerr << error.what() << '\n';
        return ExitFailure;
    }
    return EXIT_SUCCESS;
}

} // namespace

int main(int argc, char** argv)
{
    // File names are split in the system's multi-byte encoding.
    std::setlocale(LC_CTYPE, "");
    return Run(argc, argv);
}
