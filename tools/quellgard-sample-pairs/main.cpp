// quellgard-sample-pairs: writes a made-up normal and kanji font pair for trying the tools out
// (screenshots, benchmarks) without game files. Each texture shows a grid of glyph cells and
// each font's glyphs address those cells.

#include "byte_image.h"
#include "command_line.h"
#include "convert_error.h"
#include "file_names.h"
#include "font_layout.h"
#include "output_file.h"
#include "output_target.h"
#include "platform.h"
#include "terminal_text.h"
#include "texture_layout.h"
#include "texture_name_field.h"

#include <getopt.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <variant>
#include <string>
#include <vector>

namespace {

constexpr const char* Program = "quellgard-sample-pairs";

constexpr const char* Usage = "Usage: quellgard-sample-pairs FOLDER\n"
                              "Writes normal.fnt, normal.tex, kanji.fnt and kanji.tex into FOLDER.\n";
constexpr const char* Help = "\n"
                             "Options:\n"
                             "  --help  show this text\n";

constexpr std::size_t CellsPerRow = 16;
constexpr std::size_t KanjiHeight = TextureLayout::KanjiWidth;
constexpr std::size_t SampleFontSize = FontLayout::GlyphTableEnd + 1024;

struct TSample {
    const char* FontName;
    const char* TextureName;
    std::size_t Width;
    std::size_t Height;
    // The first row of the glyphs' grid.
    std::size_t Top;
    std::uint8_t Tint;
};

void PutCoordinate(TMemoryStreamFnt& font, std::size_t glyph, std::size_t index, float value)
{
    WriteUint32LE(font.Bytes(FontLayout::CoordinateOffset(glyph, index), FontLayout::CoordinateSize)
                      .first<FontLayout::CoordinateSize>(),
                  std::bit_cast<std::uint32_t>(value));
}

// Glyph k sits in cell k of a 16 x 16 grid over a 256-pixel square at the left edge, Top rows
// down; its eight coordinates are the cell's four corners as fractions of the texture's size.
TMemoryStreamFnt SampleFont(const TSample& sample)
{
    TMemoryStreamFnt font;
    font.Assign(std::vector<std::uint8_t>(SampleFontSize, 0));
    WriteTextureName(font, WithoutExtension(sample.TextureName));
    const float cell = static_cast<float>(TextureLayout::NormalWidth / CellsPerRow);
    for (std::size_t glyph = 0; glyph < FontLayout::GlyphCount; ++glyph) {
        const float left = static_cast<float>(glyph % CellsPerRow) * cell / static_cast<float>(sample.Width);
        const float top = (static_cast<float>(sample.Top) + static_cast<float>(glyph / CellsPerRow) * cell) /
                          static_cast<float>(sample.Height);
        const float right = left + cell / static_cast<float>(sample.Width);
        const float bottom = top + cell / static_cast<float>(sample.Height);
        const float corners[FontLayout::CoordinatesPerGlyph] = {left, top, right, top, right, bottom, left, bottom};
        for (std::size_t index = 0; index < FontLayout::CoordinatesPerGlyph; ++index)
            PutCoordinate(font, glyph, index, corners[index]);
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

enum TOptionCode { OptionHelp = 256 };

// The folder to write into, or the exit status when the run ends here.
std::variant<std::string, int> ParseCommandLine(int argc, char** argv)
{
    static const option LongOptions[] = {{"help", no_argument, nullptr, OptionHelp}, {nullptr, 0, nullptr, 0}};
    opterr = 0;
    for (int code; (code = getopt_long(argc, argv, "", LongOptions, nullptr)) != -1;) {
        if (code != OptionHelp)
            return UsageError(Program, std::string("unknown option: ") + argv[optind - 1]);
        Platform::WriteOut(std::string(Usage) + Help);
        return EXIT_SUCCESS;
    }
    if (argc - optind != 1) {
        Platform::WriteError(Usage);
        return ExitUsage;
    }
    return std::string(argv[optind]);
}

} // namespace

int main(int argc, char** argv)
{
    TCommandLine commandLine(argc, argv);
    const auto parsed = ParseCommandLine(commandLine.Count(), commandLine.Values());
    if (const int* status = std::get_if<int>(&parsed))
        return *status;
    const std::string folder = std::get<std::string>(parsed) + "/";
    // The kanji glyphs lie below the block that the merge pastes the normal texture into, so
    // that glyphs 254 and 255, which the merged font takes from the kanji font, keep theirs.
    const TSample samples[] = {
        {"normal.fnt", "normal.tex", TextureLayout::NormalWidth, TextureLayout::NormalRows, 0, 0x00},
        {"kanji.fnt", "kanji.tex", TextureLayout::KanjiWidth, KanjiHeight, TextureLayout::PastedRows, 0x60},
    };
    return ReportingFailures([&] {
        for (const auto& sample : samples) {
            Save(folder + sample.TextureName, SampleTexture(sample));
            Save(folder + sample.FontName, SampleFont(sample));
        }
        return EXIT_SUCCESS;
    });
}
