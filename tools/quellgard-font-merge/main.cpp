// quellgard-font-merge: builds the merged font pair from a normal and a kanji font, for scripts,
// and pictures textures as PNG files.

#include "command_line.h"
#include "convert_error.h"
#include "file_names.h"
#include "font_converter.h"
#include "output_target.h"
#include "platform.h"
#include "quellgard_config.h"
#include "surroundings.h"
#include "terminal_text.h"
#include "texture_file_merge.h"
#include "texture_layout.h"
#include "texture_picture.h"

#include <getopt.h>

#include <charconv>
#include <clocale>
#include <cstdio>
#include <optional>
#include <string>

namespace {


// The defaults and limits quoted here are plain text, so a change to the constants that the code
// uses has to be repeated by hand.
constexpr const char* Usage =
    "Usage: quellgard-font-merge [--out-fnt NAME] [--out-tex NAME] [--png FILE [--bgra]] [--quiet]\n"
    "                            [--strict] NORMAL.fnt KANJI.fnt\n"
    "       quellgard-font-merge --tex2png [--width N] [--bgra] IN.tex OUT.png\n"
    "\n"
    "Builds one merged font pair for Quellgard: the normal font's 256 x 256 texture pasted into\n"
    "the 2048-wide kanji texture, and the normal font's glyphs rescaled to address it.\n"
    "Each font's texture is the file its texture-name field names, in the font's folder.\n"
    "Before writing, the two pairs are checked for what would make the merged font plainly wrong\n"
    "(a normal texture that is not 256 x 256 pixels, a kanji texture that is not 2048 x 2048,\n"
    "normal glyphs whose cells reach outside the 256 x 256 texture, a normal pair that is\n"
    "already merged, kanji glyphs 254 or 255 where the paste goes); each finding is printed on\n"
    "stderr as a line beginning 'warning: ', and the merge goes on.\n"
    "\n"
    "Options:\n"
    "  --out-fnt NAME  output font (default JaUser_Runic_Glyph_Regular.fnt)\n"
    "  --out-tex NAME  output texture (default JaUser_Runic_Glyph_Regular_0_Lod_A.tex)\n"
    "  --png FILE      also write the merged texture as a PNG picture, 2048 pixels wide\n"
    "  --tex2png       picture the texture IN.tex as OUT.png instead of merging\n"
    "  --width N       pixels per row of the pictured texture, 1 to 1000000 (default 256 for a\n"
    "                  texture of at most 256 x 256 pixels, 2048 otherwise); the picture holds\n"
    "                  every whole row, and a picture of more than 1000000 rows is refused (a\n"
    "                  2048 x 2048 texture needs --width 5 or more)\n"
    "  --bgra          take each pixel's bytes as B, G, R, A (default R, G, B, A)\n"
    "  --quiet         print nothing on success but the warnings\n"
    "  --strict        fail on any finding, writing nothing\n"
    "  -h, --help      show this text\n"
    "  -V, --version   show the version\n"
    "\n"
    "Relative output names are taken in the current directory; after 'Generate successful.' a\n"
    "line names the files written in full. A failure's message goes to stderr, for some with a\n"
    "second line that says where and why. Exit status: 0 on success, 1 when the merge or the\n"
    "picture fails (with --strict also on a finding), 2 on a usage error.\n";

// First and Second change meaning with the mode: the normal and the kanji font for a merge, the
// texture to read and the picture to write with --tex2png. An empty Picture means that no picture
// was asked for, and an empty Width that no width was given.
struct TOptions {
    std::string OutputFont{DefaultOutputFontName};
    std::string OutputTexture{DefaultOutputTextureName};
    std::string Picture;
    bool TextureToPicture = false;
    std::optional<std::size_t> Width;
    TPixelOrder Order = TPixelOrder::Rgba;
    bool Quiet = false;
    bool Strict = false;
    std::string First;
    std::string Second;
};

// The log goes to stdout as the window's log view would show it, names with their control
// characters shown escaped.
class TConsoleSurroundings : public TSurroundings {
public:
    // Keeps a reference, not a copy, so the options have to outlive this object; Merge passes on
    // the ones that main holds.
    explicit TConsoleSurroundings(const TOptions& options) : FOptions(options) {}

    void AppendLog(const std::string& line) override
    {
        if (!FOptions.Quiet)
            WriteOutLine(line);
    }
    std::string OutputTextureName() override { return FOptions.OutputTexture; }
    std::string OutputFontName() override { return FOptions.OutputFont; }
    // Empty because the output names already carry their folder, and relative ones count from the
    // current directory.
    std::string OutputFolder() override { return ""; }
    void ShowInformation(const std::string& text) override
    {
        // A message box's leading line break has no place on a terminal.
        if (!FOptions.Quiet)
            WriteOutLine(text.starts_with('\r') ? text.substr(1) : text);
    }
    // Does not look at Quiet, because --quiet still lets warnings through, and stderr keeps them
    // apart from the log on stdout.
    void ShowWarning(const std::string& text) override { WriteErrorLine(text); }

private:
    const TOptions& FOptions;
};

// Puts the program's name in front of the shared function's arguments. The leading :: is needed:
// this function hides the global one of the same name inside the namespace.
int UsageError(const std::string& problem)
{
    return ::UsageError("quellgard-font-merge", problem);
}

std::optional<std::size_t> ParseWidth(const char* text)
{
    std::size_t width = 0;
    const std::string_view view(text);
    // from_chars skips no blanks and takes no sign, and it reports a number too large for size_t
    // as an error. It stops at the first character that is no digit, so "12px" gives 12 with end
    // at the 'p'; comparing end with the end of the text is what refuses it.
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), width);
    if (error != std::errc() || end != view.data() + view.size() || width == 0 || width > MaxPictureWidth)
        return std::nullopt;
    return width;
}

// Numbering starts at 256, above every single-character code, so a long option can't be mistaken
// for a short one or for the '?' that getopt_long returns on an error.
enum TOptionCode { OptionOutFnt = 256, OptionOutTex, OptionPng, OptionTex2Png, OptionWidth, OptionBgra, OptionQuiet,
                   OptionStrict, OptionHelp, OptionVersion };

// Fills options from the command line; returns an exit status when the run ends here.
std::optional<int> ParseCommandLine(int argc, char** argv, TOptions& options)
{
    // A null third field makes getopt_long return the fourth as its result. The row of zeros ends
    // the table; without it the search would run past the array.
    static const option LongOptions[] = {
        {"out-fnt", required_argument, nullptr, OptionOutFnt}, {"out-tex", required_argument, nullptr, OptionOutTex},
        {"png", required_argument, nullptr, OptionPng},        {"tex2png", no_argument, nullptr, OptionTex2Png},
        {"width", required_argument, nullptr, OptionWidth},    {"bgra", no_argument, nullptr, OptionBgra},
        {"quiet", no_argument, nullptr, OptionQuiet},          {"strict", no_argument, nullptr, OptionStrict},
        {"help", no_argument, nullptr, OptionHelp},            {"version", no_argument, nullptr, OptionVersion},
        {nullptr, 0, nullptr, 0},
    };
    // Silences getopt's own messages, so that a refused option is reported once, by the default
    // case below.
    opterr = 0;
    for (int code; (code = getopt_long(argc, argv, HelpAndVersionShortOptions, LongOptions, nullptr)) != -1;) {
        switch (code) {
        // optarg is copied into a string, and an option given twice keeps its last value.
        case OptionOutFnt: options.OutputFont = optarg; break;
        case OptionOutTex: options.OutputTexture = optarg; break;
        case OptionPng: options.Picture = optarg; break;
        case OptionTex2Png: options.TextureToPicture = true; break;
        case OptionWidth:
            options.Width = ParseWidth(optarg);
            // Stopping here means that, after the loop, an empty Width can only say that the
            // option was absent.
            if (!options.Width)
                return UsageError("--width takes a number of pixels from 1 to " + std::to_string(MaxPictureWidth));
            break;
        case OptionBgra: options.Order = TPixelOrder::Bgra; break;
        case OptionQuiet: options.Quiet = true; break;
        case OptionStrict: options.Strict = true; break;
        case ShortHelp:
        // Ends the run at once, so nothing after --help is looked at, while a bad option before it
        // has already been reported.
        case OptionHelp: Platform::WriteOut(Usage); return EXIT_SUCCESS;
        case ShortVersion:
        case OptionVersion: Platform::WriteOut("quellgard-font-merge " + std::string(QuellgardVersion) + "\n"); return EXIT_SUCCESS;
        default: return UsageError("unknown option or missing value: " + RefusedOption(argv));
        }
    }
    // Conflicts are checked after the loop, when all options are known, so their order on the
    // command line makes no difference.
    if (options.TextureToPicture && !options.Picture.empty())
        return UsageError("--png goes with a merge, not with --tex2png");
    if (!options.TextureToPicture && options.Width)
        return UsageError("--width goes with --tex2png");
    if (options.TextureToPicture && options.Strict)
        return UsageError("--strict goes with a merge, not with --tex2png");
    // optind is now the index of the first operand. Both modes take exactly two, so one check
    // serves them and only the message differs.
    if (argc - optind != 2)
        return UsageError(options.TextureToPicture ? "expected a texture and a picture, IN.tex and OUT.png"
                                                   : "expected two fonts, NORMAL.fnt and KANJI.fnt");
    options.First = argv[optind];
    options.Second = argv[optind + 1];
    return std::nullopt;
}

// The line after the success message: where each output went, in full.
std::string FilesWritten(const TOptions& options)
{
    std::string line = "Wrote the font " + AsFullName(options.OutputFont);
    // Gives "Wrote the font A and the texture B", or with a picture "Wrote the font A, the texture
    // B and the picture C". One piece has to be a std::string, since two character pointers can't
    // be added.
    line += (options.Picture.empty() ? " and" : ",") + std::string(" the texture ") + AsFullName(options.OutputTexture);
    if (!options.Picture.empty())
        line += " and the picture " + AsFullName(options.Picture);
    return line;
}

// The steps depend on their order: both fonts are opened before the findings are asked for, and
// the findings are dealt with before Generate writes anything. A failure leaves by exception, so
// the closing line is reached only on success.
void Merge(const TOptions& options)
{
    // Done first, so that an unusable picture name stops the run before any font is opened.
    if (!options.Picture.empty())
        CheckPictureName(options.Picture);
    TConsoleSurroundings surroundings(options);
    // The kanji texture is copied by the system and never held, also for the picture, which is
    // made from its file with the paste.
    TFontConverter converter(surroundings, TKanjiTexture::CopiedFromFile);
    converter.OpenNormal(options.First);
    converter.OpenKanji(options.Second);
    const std::vector<TFinding> findings = converter.Findings();
    for (const TFinding& finding : findings)
        WriteErrorLine("warning: " + finding.Text);
    // Comes after the loop, so a strict run still lists each finding before it fails, and before
    // Generate, so it leaves no output behind.
    if (options.Strict && !findings.empty())
        throw ConvertError::StoppedOnFindings(findings.size());
    std::optional<TFontConverter::TExtraOutput> picture;
    // Without --png the optional stays empty and Generate is given no extra output. The lambda
    // refers to options instead of copying it, which works because it is used while Merge is still
    // running.
    if (!options.Picture.empty())
        picture = TFontConverter::TExtraOutput{
            options.Picture, [&](TMergedTextureBytes& merged, TOutputFile& output) {
                // The picture writer gets the merged size and a function that reads bytes from an
                // offset, so it can fetch the texture piece by piece. The width is fixed, as a
                // merged texture has the kanji texture's rows; --width is refused for a merge.
                WriteTexturePicture(
                    merged.Size(),
                    [&](std::uint64_t offset, std::span<std::uint8_t> bytes) { merged.Read(offset, bytes); },
                    options.OutputTexture, TextureLayout::KanjiWidth, options.Order, output, options.Picture);
            }};
    converter.Generate(picture);
    if (!options.Quiet)
        WriteOutLine(FilesWritten(options));
}

// Prints nothing but warnings, with or without --quiet. An empty Width is handed on as it is,
// leaving the default to SaveTexturePicture.
void TextureToPicture(const TOptions& options)
{
    CheckPictureName(options.Second);
    const auto warnings = SaveTexturePicture(options.First, options.First, options.Width, options.Order, options.Second);
    for (const auto& warning : warnings)
        WriteErrorLine(warning);
}

} // namespace

int main(int argc, char** argv)
{
    // File names are split in the system's multi-byte encoding.
    std::setlocale(LC_CTYPE, "");
    // Parsing uses the count and values of this object, not the raw argc and argv.
    TCommandLine commandLine(argc, argv);
    TOptions options;
    // A status ends the run even when it is success, as after --help. Usage errors return here
    // with their own status, before the handler for failed work is entered.
    if (const auto status = ParseCommandLine(commandLine.Count(), commandLine.Values(), options))
        return *status;
    return ReportingFailures([&] {
        // Both branches are void calls that signal failure by throwing, so success is returned
        // only when the chosen one has finished.
        options.TextureToPicture ? TextureToPicture(options) : Merge(options);
        return EXIT_SUCCESS;
    });
}
