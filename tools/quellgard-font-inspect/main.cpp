// quellgard-font-inspect: shows where the game finds each glyph of a font pair, and checks the
// pair for what would make a merged font plainly wrong.

#include "command_line.h"
#include "convert_error.h"
#include "glyph_table.h"
#include "inspected_pair.h"
#include "output_file.h"
#include "output_target.h"
#include "pair_checks.h"
#include "pair_compare.h"
#include "pair_pictures.h"
#include "platform.h"
#include "quellgard_config.h"
#include "terminal_text.h"
#include "texture_layout.h"

#include <getopt.h>

#include <charconv>
#include <clocale>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* Program = "quellgard-font-inspect";
// Kept apart from the statuses for failures and usage errors, so that a script can tell a
// difference found from a comparison that did not run.
constexpr int ExitDifferent = 3;
// Bounds what --size can ask for: at 4 bytes a pixel, 8192 x 8192 is 256 MiB, so pixel offsets
// stay well within 32 bits.
constexpr std::size_t MaxSide = 8192;

// The limits are written out in this text, while the error messages take theirs from MaxSide and
// MaxPictureScale. A change to either constant has to be made here too.
constexpr const char* Usage =
    "Usage: quellgard-font-inspect [--size WxH] [--as normal|kanji] [--table | --compare OTHER.fnt]\n"
    "                              [--glyphs FILE.png] [--boxes FILE.png [--labels] [--transparent]]\n"
    "                              [--scale N] [--bgra] FONT.fnt\n"
    "\n"
    "Loads the pair of FONT.fnt and the texture its texture-name field names, in the font's\n"
    "folder, and prints both files with their sizes, the texture's geometry, how many of the 256\n"
    "glyph entries have a cell inside the texture, and the findings of the checks that a merge\n"
    "runs: what would make the merged font plainly wrong in the game.\n"
    "\n"
    "Geometry: the eight coordinates of an entry are four (u, v) points; its cell is their\n"
    "bounding box with each edge at floor(c x size + 0.5) pixels. A texture that holds exactly\n"
    "256 x 256 pixels is 256 x 256; otherwise it is 2048 wide and as many whole rows high as it\n"
    "holds.\n"
    "\n"
    "Options:\n"
    "  --size WxH         take the texture as W x H pixels (1 to 8192 each), for the cells and\n"
    "                     the checks; with --compare, both pairs' textures\n"
    "  --as normal|kanji  check the pair as the normal or the kanji font of a merge (default:\n"
    "                     normal for a 256 x 256 texture, kanji otherwise)\n"
    "  --table            print the glyph table as CSV instead: entry, c0 ... c7, the entry's\n"
    "                     first four bytes in hex, and its cell (left, top, right, bottom)\n"
    "  --compare OTHER.fnt  compare the pixels of each entry's cell with those of OTHER.fnt's\n"
    "                     pair (on its own geometry, or both on --size) instead, and list the\n"
    "                     entries that differ\n"
    "  --glyphs FILE.png  picture every entry cut out of the texture under its entry number, on\n"
    "                     a checkerboard: entries 0-253 sixteen to a row in cells sized by the\n"
    "                     largest of theirs, then 254 and 255 in a row of their own (glyphs\n"
    "                     larger than 128 pixels are cut to their top-left 128 x 128). Marks:\n"
    "                       red cross    coordinates infinite or NaN (a finding for 0-253)\n"
    "                       grey slash   an empty box, no pixel (harmless)\n"
    "                       red label    the cell reaches outside the texture (shown clipped)\n"
    "  --boxes FILE.png   picture the texture, every row it holds, over the checkerboard,\n"
    "                     inside a 2-pixel margin, with every cell outlined: entries 0-253 green,\n"
    "                     254 and 255 orange, a cell reaching outside the texture red, and on a\n"
    "                     2048-wide texture the 256 x 256 block that a merge pastes in magenta\n"
    "                     and black. No outline covers a pixel of a cell: at scale 1 and 2 they\n"
    "                     lie around the cells, from 3 on on the outer ring of the edge blocks\n"
    "  --labels           also write each entry's number on its box (over the texture's pixels)\n"
    "  --transparent      for --boxes, the texture's pixels as they are, alpha kept\n"
    "  --scale N          draw each texture pixel as N x N pixels, 1 to 8 (default: 1 for\n"
    "                     --boxes; for --glyphs enough for the normal glyphs to be 32 pixels\n"
    "                     high, at most 4)\n"
    "  --bgra             take each pixel's bytes as B, G, R, A (default R, G, B, A)\n"
    "  -h, --help         show this text\n"
    "  -V, --version      show the version\n"
    "\n"
    "Pictures are written whole or not at all, never onto the pair's own files. A failure's\n"
    "message goes to stderr, for a texture that does not open with a second line that says which\n"
    "font named it and where it was looked for. Exit status: 0 on success, 1 when a pair cannot\n"
    "be loaded or a picture not written, 2 on a usage error, 3 when --compare finds entries that\n"
    "differ.\n";

// Which of the two sets of merge checks the summary runs on the pair.
enum class TRole { Normal, Kanji };

// What the command line asked for. An empty string or an unset optional stands for an option not
// given, and the code below decides by that what to load, write and print.
struct TOptions {
    // Applies to both pairs of a comparison; unset, each pair's geometry comes from its own
    // texture.
    std::optional<TTextureGeometry> Size;
    // Left unset without --as: Summary then chooses by the texture's size, which is not known
    // while the options are parsed.
    std::optional<TRole> Role;
    bool Table = false;
    std::string Other;
    std::string Glyphs;
    std::string Boxes;
    TPictureOptions Picture;
    std::string Font;
};

int UsageError(const std::string& problem)
{
    // The leading :: reaches the shared function. Without it the name would find this one-argument
    // function and the call would not compile.
    return ::UsageError(Program, problem);
}

// A whole number from 1 to maximum.
std::optional<std::size_t> ParseCount(std::string_view text, std::size_t maximum)
{
    std::size_t count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    // The whole text must be used up, so 12px is refused although 12 was read. Empty text, a sign,
    // a leading space and a number too large for size_t fail too, and zero is refused by itself.
    if (error != std::errc() || end != text.data() + text.size() || count == 0 || count > maximum)
        return std::nullopt;
    return count;
}

std::optional<TTextureGeometry> ParseSize(std::string_view text)
{
    // Splits at the first small x: 512x256 gives width 512 and height 256. In 1x2x3 the height
    // part is 2x3, which ParseCount refuses.
    const auto cross = text.find('x');
    if (cross == std::string_view::npos)
        return std::nullopt;
    const auto width = ParseCount(text.substr(0, cross), MaxSide);
    const auto height = ParseCount(text.substr(cross + 1), MaxSide);
    if (!width || !height)
        return std::nullopt;
    return TTextureGeometry{*width, *height};
}

// The codes start at 256, above every character value, so no long option can be mistaken for a
// short one or for the question mark that getopt_long returns on an error.
enum TOptionCode { OptionSize = 256, OptionAs, OptionTable, OptionCompare, OptionGlyphs, OptionBoxes, OptionLabels,
                   OptionTransparent, OptionScale, OptionBgra, OptionHelp, OptionVersion };


// Fills options from the command line; returns an exit status when the run ends here.
std::optional<int> ParseCommandLine(int argc, char** argv, TOptions& options)
{
    // getopt_long finds the end of the table by its last entry of zeros, so new options go ahead
    // of that one.
    static const option LongOptions[] = {
        {"size", required_argument, nullptr, OptionSize},     {"as", required_argument, nullptr, OptionAs},
        {"table", no_argument, nullptr, OptionTable},         {"compare", required_argument, nullptr, OptionCompare},
        {"glyphs", required_argument, nullptr, OptionGlyphs}, {"boxes", required_argument, nullptr, OptionBoxes},
        {"labels", no_argument, nullptr, OptionLabels},       {"scale", required_argument, nullptr, OptionScale},
        {"transparent", no_argument, nullptr, OptionTransparent},
        {"bgra", no_argument, nullptr, OptionBgra},           {"help", no_argument, nullptr, OptionHelp},
        {"version", no_argument, nullptr, OptionVersion},     {nullptr, 0, nullptr, 0},
    };
    // Turns off getopt's own messages; the default case below reports the refused option in this
    // program's form.
    opterr = 0;
    for (int code; (code = getopt_long(argc, argv, HelpAndVersionShortOptions, LongOptions, nullptr)) != -1;) {
        switch (code) {
        case OptionSize:
            // A repeated option is not an error: the later value replaces the earlier one, here as
            // for the other options that take a value.
            options.Size = ParseSize(optarg);
            if (!options.Size)
                return UsageError("--size takes WxH, each from 1 to " + std::to_string(MaxSide) + " pixels");
            break;
        case OptionAs:
            if (std::string_view(optarg) == "normal")
                options.Role = TRole::Normal;
            else if (std::string_view(optarg) == "kanji")
                options.Role = TRole::Kanji;
            else
                return UsageError("--as takes normal or kanji");
            break;
        case OptionTable: options.Table = true; break;
        case OptionCompare: options.Other = optarg; break;
        case OptionGlyphs: options.Glyphs = optarg; break;
        case OptionBoxes: options.Boxes = optarg; break;
        case OptionLabels: options.Picture.Labels = true; break;
        case OptionTransparent: options.Picture.Transparent = true; break;
        case OptionScale:
            options.Picture.Scale = ParseCount(optarg, MaxPictureScale);
            if (!options.Picture.Scale)
                return UsageError("--scale takes a whole number from 1 to " + std::to_string(MaxPictureScale));
            break;
        case OptionBgra: options.Picture.Order = TPixelOrder::Bgra; break;
        case ShortHelp:
        // Help ends the run as soon as it is met, without a font and ahead of the combination
        // checks below. A bad option standing before it is still reported first.
        case OptionHelp: Platform::WriteOut(Usage); return EXIT_SUCCESS;
        case ShortVersion:
        case OptionVersion: Platform::WriteOut(std::string(Program) + " " + std::string(QuellgardVersion) + "\n"); return EXIT_SUCCESS;
        default: return UsageError("unknown option or missing value: " + RefusedOption(argv));
        }
    }
    // Combinations are checked only after all options are read, so their order does not matter:
    // --labels may stand before --boxes.
    if (options.Table && !options.Other.empty())
        return UsageError("--table and --compare each print a report of their own: give one");
    if (options.Picture.Labels && options.Boxes.empty())
        return UsageError("--labels goes with --boxes");
    if (options.Picture.Transparent && options.Boxes.empty())
        return UsageError("--transparent goes with --boxes");
    if (options.Picture.Scale && options.Boxes.empty() && options.Glyphs.empty())
        return UsageError("--scale goes with --glyphs or --boxes");
    // optind is now the index of the first argument that is no option, so exactly one has to be
    // left. None and two are both refused.
    if (argc - optind != 1)
        return UsageError("expected one font, FONT.fnt");
    options.Font = argv[optind];
    // No status means that the run goes on; help and version return a success status instead,
    // which ends it.
    return std::nullopt;
}

std::vector<TFinding> Findings(const TInspectedPair& pair, TRole role, const TOptions& options)
{
    // The checks are told a size only when the user gave one. The geometry worked out from the
    // file is not passed on as if it had been asked for.
    const TPairFacts facts{pair.Font(), pair.TextureSize(), pair.FontName(), pair.TextureName(), options.Size};
    return role == TRole::Normal ? CheckNormalPair(facts) : CheckKanjiPair(facts);
}

// Counts against the pair's geometry, so --size can change the result. An entry without a cell is
// not counted, nor is one whose cell reaches over an edge.
std::size_t CellsInsideTexture(const TInspectedPair& pair)
{
    std::size_t inside = 0;
    for (std::size_t entry = 0; entry < FontLayout::GlyphCount; ++entry)
        if (const auto cell = pair.Cell(entry); cell && Contains(BoxOf(pair.Geometry()), *cell))
            ++inside;
    return inside;
}

std::string Summary(const TInspectedPair& pair, const TOptions& options)
{
    const TTextureGeometry geometry = pair.Geometry();
    // The default role follows the texture file's own size and not --size: a larger texture viewed
    // with --size 256x256 is still checked as kanji unless --as says otherwise.
    const bool normalSize = GeometryOfTexture(pair.TextureSize()) ==
                            TTextureGeometry{TextureLayout::NormalWidth, TextureLayout::NormalRows};
    const TRole role = options.Role.value_or(normalSize ? TRole::Normal : TRole::Kanji);
    const std::vector<TFinding> findings = Findings(pair, role, options);

    std::string text = "Font: " + pair.FontPath() + " (" + std::to_string(pair.Font().Size()) + " bytes)\n";
    text += "Texture: " + pair.TexturePath() + " (" + std::to_string(pair.TextureSize()) + " bytes)\n";
    // Marks a geometry that was given by hand, since it may not fit the byte count printed on the
    // line before.
    text += "Geometry: " + std::to_string(geometry.Width) + " x " + std::to_string(geometry.Height) + " pixels" +
            (options.Size ? " (--size)" : "") + "\n";
    text += "Entries with a cell inside the texture: " + std::to_string(CellsInsideTexture(pair)) + " of " +
            std::to_string(FontLayout::GlyphCount) + "\n";
    text += std::string("Checked as the ") + (role == TRole::Normal ? "normal" : "kanji") + " font of a merge: ";
    text += findings.empty() ? "no findings\n"
                             : std::to_string(findings.size()) + (findings.size() == 1 ? " finding\n" : " findings\n");
    // Each finding starts its line with the same word, so the lines can be picked out of the
    // report.
    for (const TFinding& finding : findings)
        text += "finding: " + finding.Text + "\n";
    return text;
}

// Lists the entries in the order of differing and ends with a total. Without differences the total
// is the whole report: 0 of 256.
std::string Comparison(const TInspectedPair& pair, const TInspectedPair& other,
                       const std::vector<TDifferingEntry>& differing)
{
    std::string text;
    for (const auto& [entry, difference] : differing) {
        text += "entry " + std::to_string(entry) + ": ";
        switch (difference) {
        case TEntryDifference::Pixels: text += "the pixels differ\n"; break;
        case TEntryDifference::CellInFirstOnly: text += "a cell in " + pair.FontPath() + " only\n"; break;
        case TEntryDifference::CellInSecondOnly: text += "a cell in " + other.FontPath() + " only\n"; break;
        }
    }
    return text + "Entries that differ: " + std::to_string(differing.size()) + " of " +
           std::to_string(FontLayout::GlyphCount) + "\n";
}

// Both pictures are made before either is written, and put in place together.
void WritePictures(const TInspectedPair& pair, const TInspectedPair* other, const TOptions& options)
{
    // The compared pair's files count as inputs too, so the check of a picture's target knows
    // every font and texture that this run reads.
    std::vector<std::string> inputs{pair.FontPath(), pair.TexturePath()};
    if (other)
        inputs.insert(inputs.end(), {other->FontPath(), other->TexturePath()});
    // Both targets are checked before any temporary is made, so a refusal of the second picture
    // leaves nothing of the first behind.
    for (const std::string* picture : {&options.Glyphs, &options.Boxes})
        if (!picture->empty())
            CheckOutputTarget(*picture, *picture, inputs);
    if (!options.Glyphs.empty() && !options.Boxes.empty())
        CheckDistinctOutputs(options.Glyphs, options.Glyphs, options.Boxes, options.Boxes);

    std::vector<std::string> paths;
    for (const std::string* picture : {&options.Glyphs, &options.Boxes})
        if (!picture->empty())
            paths.push_back(*picture);
    // Without a picture to write, no output folder is touched and Inspect goes straight on to its
    // report.
    if (paths.empty())
        return;
    // The output files live inside the callback and end with it, before the held folders they were
    // made in. An exception from drawing leaves the callback ahead of any commit.
    const auto warnings = WriteOutputs(paths, [&](TOutputFolders& folders) {
        std::unique_ptr<TOutputFile> glyphs;
        std::unique_ptr<TOutputFile> boxes;
        if (!options.Glyphs.empty()) {
            glyphs = std::make_unique<TOutputFile>(folders, options.Glyphs, options.Glyphs);
            WriteGlyphsPicture(pair, options.Picture, *glyphs, options.Glyphs);
        }
        if (!options.Boxes.empty()) {
            boxes = std::make_unique<TOutputFile>(folders, options.Boxes, options.Boxes);
            WriteBoxesPicture(pair, options.Picture, *boxes, options.Boxes);
        }
        // Since paths is not empty, at least one of the two exists, so the single commit never
        // goes through a null pointer.
        if (glyphs && boxes)
            TOutputFile::CommitAll({*glyphs, *boxes});
        else
            (glyphs ? glyphs : boxes)->Commit();
    });
    // Warnings come with pictures that were written, so they are shown on stderr and leave the
    // exit status alone.
    for (const auto& warning : warnings)
        WriteErrorLine(warning);
}

// Runs in a fixed order: picture names, loading, pictures, then one report. Each step throws on
// failure, so a later one can rely on those before it.
int Inspect(const TOptions& options)
{
    // Done ahead of loading, so an unusable picture name is told at once, whatever state the fonts
    // are in.
    for (const std::string* picture : {&options.Glyphs, &options.Boxes})
        if (!picture->empty())
            CheckPictureName(*picture);
    const TInspectedPair pair(options.Font, options.Size);
    // A null pointer means that no comparison was asked for. TInspectedPair can be neither copied
    // nor moved, so the second pair is built in place on the heap.
    std::unique_ptr<TInspectedPair> other;
    if (!options.Other.empty())
        other = std::make_unique<TInspectedPair>(options.Other, options.Size);
    // Pictures come before the report: if one cannot be written, the run fails with nothing
    // printed on standard output that looks like a result.
    WritePictures(pair, other.get(), options);

    // The table and the comparison cannot both be asked for here, as ParseCommandLine refuses the
    // two together. Either one takes the place of the summary.
    if (options.Table) {
        WriteOutLines(GlyphTableCsv(pair));
        return EXIT_SUCCESS;
    }
    if (other) {
        const std::vector<TDifferingEntry> differing = ComparePairs(pair, *other);
        WriteOutLines(Comparison(pair, *other, differing));
        // The differences decide the status, so a caller can use it without reading the list.
        return differing.empty() ? EXIT_SUCCESS : ExitDifferent;
    }
    // Findings are only printed: a pair with findings still ends in success.
    WriteOutLines(Summary(pair, options));
    return EXIT_SUCCESS;
}

} // namespace

int main(int argc, char** argv)
{
    // File names are split in the system's multi-byte encoding.
    std::setlocale(LC_CTYPE, "");
    // Has to outlive the parsing, as getopt's optarg points into these values. TOptions keeps
    // strings of its own.
    TCommandLine commandLine(argc, argv);
    TOptions options;
    // Tests whether there is a status and not its value, since the one for help is zero and must
    // end the run as well.
    if (const auto status = ParseCommandLine(commandLine.Count(), commandLine.Values(), options))
        return *status;
    // Usage errors were returned as a status above, so what passes through here are the failures
    // of loading, checking and writing, along with Inspect's own status.
    return ReportingFailures([&] { return Inspect(options); });
}
