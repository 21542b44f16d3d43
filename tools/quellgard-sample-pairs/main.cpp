// quellgard-sample-pairs: writes a made-up normal and kanji font pair for trying the tools out
// (screenshots, benchmarks) without game files: real glyphs drawn from a Japanese font the
// system has (or the one given), or, without a usable font, a grid of patterned cells that each
// font's glyphs address.

#include "byte_image.h"
#include "command_line.h"
#include "convert_error.h"
#include "file_names.h"
#include "font_layout.h"
#include "glyph_atlas.h"
#include "glyph_drawing.h"
#include "output_file.h"
#include "output_target.h"
#include "platform.h"
#include "quellgard_config.h"
#include "terminal_text.h"
#include "texture_layout.h"
#include "texture_name_field.h"

#include <getopt.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <variant>
#include <string>
#include <vector>

namespace {

constexpr const char* Program = "quellgard-sample-pairs";

constexpr const char* Usage = "Usage: quellgard-sample-pairs [--font FILE] FOLDER\n"
                              "Writes normal.fnt, normal.tex, kanji.fnt and kanji.tex into FOLDER.\n";
constexpr const char* Help =
    "FOLDER is made when it does not exist yet; its parent folder must.\n"
    "\n"
    "The normal pair holds ASCII and half-width katakana (entry k is the Shift_JIS byte k), the\n"
    "kanji pair kana and kanji, drawn from a Japanese font the system has (IPA P Gothic from\n"
    "fonts-ipafont-gothic; on Windows MS PGothic, Yu Gothic or Meiryo) or FILE. Without a usable\n"
    "font the textures show patterns instead, and a line on stderr says so.\n"
    "\n"
    "Options:\n"
    "  --font FILE    draw the glyphs from the font file FILE (TrueType or OpenType); on Windows\n"
    "                 the name of an installed font, such as Meiryo\n"
    "  -h, --help     show this text\n"
    "  -V, --version  show the version\n";

constexpr std::size_t CellsPerRow = 16;
constexpr std::size_t KanjiHeight = TextureLayout::KanjiWidth;

struct TSample {
    const char* FontName;
    const char* TextureName;
    std::size_t Width;
    std::size_t Height;
    // The first row of the glyphs' grid.
    std::size_t Top;
    std::uint8_t Tint;
};

// Glyph k sits in cell k of a 16 x 16 grid over a 256-pixel square at the left edge, Top rows
// down.
TMemoryStreamFnt SampleFont(const TSample& sample)
{
    TMemoryStreamFnt font = SampleFontWithField(WithoutExtension(sample.TextureName));
    const auto cell = static_cast<std::int64_t>(TextureLayout::NormalWidth / CellsPerRow);
    for (std::size_t glyph = 0; glyph < FontLayout::GlyphCount; ++glyph) {
        const auto left = static_cast<std::int64_t>(glyph % CellsPerRow) * cell;
        const auto top = static_cast<std::int64_t>(sample.Top) + static_cast<std::int64_t>(glyph / CellsPerRow) * cell;
        PutCell(font, glyph, {left, top, left + cell, top + cell}, {sample.Width, sample.Height});
    }
    return font;
}

// A checkerboard of 16-pixel cells with a light mark in each, tinted per texture.
TMemoryStreamTex SampleTexture(const TSample& sample)
{
    const std::size_t cell = TextureLayout::NormalWidth / CellsPerRow;
    std::vector<std::uint8_t> bytes(TextureLayout::HeaderSize + sample.Width * sample.Height * TextureLayout::PixelSize);
    for (std::size_t y = 0; y < sample.Height; ++y)
        for (std::size_t x = 0; x < sample.Width; ++x) {
            const bool dark = (x / cell + y / cell) % 2 == 0;
            const bool mark = x % cell > 4 && x % cell < 11 && y % cell > 4 && y % cell < 11;
            const auto level = static_cast<std::uint8_t>(mark ? 0xF0 : dark ? 0x30 : 0x70);
            std::uint8_t* pixel = &bytes[TextureLayout::HeaderSize + (y * sample.Width + x) * TextureLayout::PixelSize];
            pixel[0] = level;
            pixel[1] = static_cast<std::uint8_t>(level ^ sample.Tint);
            pixel[2] = level;
            pixel[3] = 0xFF;
        }
    TMemoryStreamTex texture;
    texture.Assign(bytes);
    return texture;
}

// What is there already is replaced only when it is a regular file that the user may write.
void Save(const std::string& path, const TMemoryStream& image)
{
    CheckOutputTarget(path, path, {});
    const auto warnings = WriteOutputs({path}, [&](TOutputFolders& folders) {
        TOutputFile file(folders, path, path);
        file.Write(image.AllBytes());
        file.Commit();
    });
    for (const auto& warning : warnings)
        WriteErrorLine(warning);
}

struct TOptions {
    std::string Folder;
    std::optional<std::string> Font;
};

enum TOptionCode { OptionFont = 256, OptionHelp, OptionVersion };

// The options, or the exit status when the run ends here.
std::variant<TOptions, int> ParseCommandLine(int argc, char** argv)
{
    static const option LongOptions[] = {{"font", required_argument, nullptr, OptionFont},
                                         {"help", no_argument, nullptr, OptionHelp},
                                         {"version", no_argument, nullptr, OptionVersion},
                                         {nullptr, 0, nullptr, 0}};
    TOptions options;
    opterr = 0;
    for (int code; (code = getopt_long(argc, argv, HelpAndVersionShortOptions, LongOptions, nullptr)) != -1;) {
        switch (code) {
        case OptionFont: options.Font = optarg; break;
        case ShortHelp:
        case OptionHelp: Platform::WriteOut(std::string(Usage) + Help); return EXIT_SUCCESS;
        case ShortVersion:
        case OptionVersion: Platform::WriteOut(std::string(Program) + " " + std::string(QuellgardVersion) + "\n"); return EXIT_SUCCESS;
        default: return UsageError(Program, "unknown option: " + RefusedOption(argv));
        }
    }
    if (argc - optind != 1) {
        Platform::WriteError(Usage);
        return ExitUsage;
    }
    options.Folder = argv[optind];
    return options;
}

// The kanji glyphs lie below the block that the merge pastes the normal texture into, so that
// glyphs 254 and 255, which the merged font takes from the kanji font, keep theirs.
const TSample Samples[] = {
    {"normal.fnt", "normal.tex", TextureLayout::NormalWidth, TextureLayout::NormalRows, 0, 0x00},
    {"kanji.fnt", "kanji.tex", TextureLayout::KanjiWidth, KanjiHeight, TextureLayout::PastedRows, 0x60},
};

// The pairs drawn from the font's glyphs, or nullopt with why when the font cannot draw them.
std::optional<std::vector<TDrawnPair>> DrawnPairs(const std::optional<std::string>& fontFile, std::string& why)
{
    const auto drawing = OpenGlyphDrawing(fontFile, why);
    if (!drawing)
        return std::nullopt;
    try {
        return std::vector<TDrawnPair>{DrawNormalPair(*drawing, WithoutExtension(Samples[0].TextureName)),
                                       DrawKanjiPair(*drawing, WithoutExtension(Samples[1].TextureName))};
    } catch (const std::length_error& error) {
        why = error.what();
        return std::nullopt;
    }
}

std::vector<TDrawnPair> PatternPairs()
{
    std::vector<TDrawnPair> pairs;
    for (const auto& sample : Samples)
        pairs.push_back({SampleFont(sample), SampleTexture(sample)});
    return pairs;
}

} // namespace

int main(int argc, char** argv)
{
    TCommandLine commandLine(argc, argv);
    const auto parsed = ParseCommandLine(commandLine.Count(), commandLine.Values());
    if (const int* status = std::get_if<int>(&parsed))
        return *status;
    const TOptions& options = std::get<TOptions>(parsed);
    const std::string folder = options.Folder + "/";
    return ReportingFailures([&] {
        if (!Platform::MakeFolder(options.Folder))
            throw ConvertError::FolderNotMade(options.Folder);
        std::string why;
        auto pairs = DrawnPairs(options.Font, why);
        if (!pairs) {
            WriteErrorLine(std::string(Program) + ": " + why + ": the textures show patterns instead of glyphs");
            pairs = PatternPairs();
        }
        for (std::size_t index = 0; index < pairs->size(); ++index) {
            Save(folder + Samples[index].TextureName, (*pairs)[index].Texture);
            Save(folder + Samples[index].FontName, (*pairs)[index].Font);
        }
        return EXIT_SUCCESS;
    });
}
