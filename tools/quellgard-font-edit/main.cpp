// quellgard-font-edit: takes an edited picture of a pair's texture and an edited glyph table
// back into the pair, byte for byte, as the inspector and the merge's --tex2png give them out.

#include "byte_image_file.h"
#include "command_line.h"
#include "convert_error.h"
#include "edit_errors.h"
#include "edit_summary.h"
#include "file_names.h"
#include "font_layout.h"
#include "inspected_pair.h"
#include "glyph_geometry.h"
#include "glyph_table_reading.h"
#include "output_names.h"
#include "output_file.h"
#include "output_target.h"
#include "pair_checks.h"
#include "pair_output.h"
#include "platform.h"
#include "quellgard_config.h"
#include "terminal_text.h"
#include "texture_import.h"
#include "texture_file_name.h"
#include "texture_layout.h"
#include "texture_name_field.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* Program = "quellgard-font-edit";

constexpr const char* Usage =
    "Usage: quellgard-font-edit [--png FILE.png [--bgra] [--width N] [--keep-alpha]]\n"
    "                           [--table FILE.csv]\n"
    "                           [--out-fnt NAME --out-tex NAME] [--as normal|kanji] [--strict]\n"
    "                           [--dry-run] [--quiet] FONT.fnt\n"
    "\n"
    "Takes an edited picture of a pair's texture and an edited glyph table back into the pair of\n"
    "FONT.fnt and the texture its texture-name field names, in the font's folder. What is not\n"
    "edited stays byte for byte as it was; an edit that changes nothing writes nothing. Before it\n"
    "writes, it says what the edit changes: pixels in colour and alpha and the entries whose\n"
    "cells hold them, entries of the table and their cells before and after.\n"
    "\n"
    "Options:\n"
    "  --png FILE.png  replace the texture's pixels by the picture's: it must have the size that\n"
    "                  'quellgard-font-merge --tex2png' gives (with the same --width), 8 bits or\n"
    "                  fewer per channel (RGBA, RGB, grey, grey and alpha, or a palette); the\n"
    "                  stored values are taken, with no colour management. A picture without\n"
    "                  transparency (RGB or grey, as some editors save) over a texture that has\n"
    "                  some is refused\n"
    "  --keep-alpha    take only the picture's colours: every pixel keeps its alpha byte as\n"
    "                  the texture has it\n"
    "  --bgra          put each pixel's bytes as B, G, R, A (default R, G, B, A)\n"
    "  --width N       pixels per row of the picture (default 256 for a texture of at most\n"
    "                  256 x 256 pixels, 2048 otherwise)\n"
    "  --table FILE.csv  write the entries that the CSV names, as 'quellgard-font-inspect --table'\n"
    "                  prints them: entry and c0 ... c7 are required, bytes_0_3 is written when\n"
    "                  present; a cell given in left, top, right, bottom is the edit when the\n"
    "                  coordinates are as they were, and must otherwise be the one they make;\n"
    "                  ',' or ';' between the fields, quoted fields, and\n"
    "                  decimal commas where they cannot be the separator are taken\n"
    "  --out-fnt NAME  write a new pair instead, the font as NAME ...\n"
    "  --out-tex NAME  ... and the texture as NAME, which the new font's texture-name field names\n"
    "                  (both or neither)\n"
    "  --as normal|kanji  check the edited pair as the normal or the kanji font of a merge\n"
    "                  (default: normal for a 256 x 256 texture, kanji otherwise); each finding\n"
    "                  is printed on stderr as a line beginning 'warning: '; so is a picture\n"
    "                  that makes most of the texture's partly transparent pixels fully\n"
    "                  transparent or opaque (a palette save)\n"
    "  --strict        fail on any finding, writing nothing\n"
    "  --dry-run       say what the edit changes and find what it would, but write nothing;\n"
    "                  the exit status is the edit's\n"
    "  --quiet         print nothing on success but the warnings (no summary)\n"
    "  -h, --help      show this text\n"
    "  -V, --version   show the version\n"
    "\n"
    "Without --out-fnt and --out-tex the pair's own files are replaced, each as a whole, and only\n"
    "those that change. Relative output names are taken in the current directory. Exit status:\n"
    "0 on success (also when nothing changed), 1 when the edit cannot be made (with --strict also\n"
    "on a finding), 2 on a usage error.\n";

// Selects which set of pair checks runs on the edited pair, and whether EntriesMovedOutside leaves
// the lower entries to those checks.
enum class TRole { Normal, Kanji };

// An empty string means that the option was not given, so an empty value on the command line
// counts as leaving it out. Width and Role stay unset so that their defaults can be taken later
// from the texture's size.
struct TOptions {
    std::string Picture;
    TPixelOrder Order = TPixelOrder::Rgba;
    std::optional<std::size_t> Width;
    bool KeepAlpha = false;
    std::string Table;
    std::string OutputFont;
    std::string OutputTexture;
    std::optional<TRole> Role;
    bool Strict = false;
    bool DryRun = false;
    bool Quiet = false;
    std::string Font;
};

int UsageError(const std::string& problem)
{
    // The leading :: is needed: without it the name lookup would stop at this one-argument
    // function.
    return ::UsageError(Program, problem);
}

// The whole text must be a plain decimal number: "256px" stops before its end, while "", "-1" and
// "+5" do not parse. A number too large for the type is an error as well, as are 0 and anything
// above MaxPictureWidth.
std::optional<std::size_t> ParseWidth(std::string_view text)
{
    std::size_t width = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), width);
    if (error != std::errc() || end != text.data() + text.size() || width == 0 || width > MaxPictureWidth)
        return std::nullopt;
    return width;
}

// The codes start at 256, above any character, so they cannot be mistaken for a short option or
// for the '?' that getopt_long returns on an error.
enum TOptionCode { OptionPng = 256, OptionBgra, OptionWidth, OptionKeepAlpha, OptionTable, OptionOutFnt, OptionOutTex,
                   OptionAs, OptionStrict, OptionDryRun, OptionQuiet, OptionHelp, OptionVersion };

// Fills options from the command line; returns an exit status when the run ends here.
std::optional<int> ParseCommandLine(int argc, char** argv, TOptions& options)
{
    // The third field is null in each row, which makes getopt_long return the code in the fourth.
    // The row of zeros ends the table.
    static const option LongOptions[] = {
        {"png", required_argument, nullptr, OptionPng},        {"bgra", no_argument, nullptr, OptionBgra},
        {"width", required_argument, nullptr, OptionWidth},    {"keep-alpha", no_argument, nullptr, OptionKeepAlpha},
        {"table", required_argument, nullptr, OptionTable},
        {"out-fnt", required_argument, nullptr, OptionOutFnt}, {"out-tex", required_argument, nullptr, OptionOutTex},
        {"as", required_argument, nullptr, OptionAs},          {"strict", no_argument, nullptr, OptionStrict},
        {"dry-run", no_argument, nullptr, OptionDryRun},
        {"quiet", no_argument, nullptr, OptionQuiet},          {"help", no_argument, nullptr, OptionHelp},
        {"version", no_argument, nullptr, OptionVersion},      {nullptr, 0, nullptr, 0},
    };
    // Silences getopt's own messages; the default case below reports the refused option instead.
    opterr = 0;
    // Options are taken in turn, so a repeated one overrides its earlier value, and --help or
    // --version ends the run before later arguments are looked at.
    for (int code; (code = getopt_long(argc, argv, HelpAndVersionShortOptions, LongOptions, nullptr)) != -1;) {
        switch (code) {
        case OptionPng: options.Picture = optarg; break;
        case OptionBgra: options.Order = TPixelOrder::Bgra; break;
        case OptionWidth:
            options.Width = ParseWidth(optarg);
            if (!options.Width)
                return UsageError("--width takes a number of pixels from 1 to " + std::to_string(MaxPictureWidth));
            break;
        case OptionKeepAlpha: options.KeepAlpha = true; break;
        case OptionTable: options.Table = optarg; break;
        case OptionOutFnt: options.OutputFont = optarg; break;
        case OptionOutTex: options.OutputTexture = optarg; break;
        case OptionAs:
            if (std::string_view(optarg) == "normal")
                options.Role = TRole::Normal;
            else if (std::string_view(optarg) == "kanji")
                options.Role = TRole::Kanji;
            else
                return UsageError("--as takes normal or kanji");
            break;
        case OptionStrict: options.Strict = true; break;
        case OptionDryRun: options.DryRun = true; break;
        case OptionQuiet: options.Quiet = true; break;
        case ShortHelp:
        case OptionHelp: Platform::WriteOut(Usage); return EXIT_SUCCESS;
        case ShortVersion:
        case OptionVersion: Platform::WriteOut(std::string(Program) + " " + std::string(QuellgardVersion) + "\n"); return EXIT_SUCCESS;
        default: return UsageError("unknown option or missing value: " + RefusedOption(argv));
        }
    }
    // The combinations are checked after the loop, as the options may come in any order.
    if (options.Picture.empty() && options.Table.empty())
        return UsageError("nothing to edit: give --png FILE.png, --table FILE.csv or both");
    if (options.Picture.empty() && (options.Width || options.Order == TPixelOrder::Bgra || options.KeepAlpha))
        return UsageError("--width, --bgra and --keep-alpha go with --png");
    // Past this check the two names are both empty or both given, which lets the rest of the
    // program test OutputFont alone to tell an edit in place from a new pair.
    if (options.OutputFont.empty() != options.OutputTexture.empty())
        return UsageError("--out-fnt and --out-tex go together: give both or neither");
    // After the loop optind is the index of the first argument that is not an option; exactly one
    // must be left.
    if (argc - optind != 1)
        return UsageError("expected one font, FONT.fnt");
    options.Font = argv[optind];
    return std::nullopt;
}

void ShowWarnings(const std::vector<std::string>& warnings)
{
    for (const auto& warning : warnings)
        WriteErrorLine(warning);
}

// The pair's two files as its font names them now: the folders that an edit in place holds.
// A run killed while it replaced the pair leaves the font's folder to be put right by the next
// writer there: that is done first, so that the font is read whole.
std::vector<std::string> PairToEditInPlace(const std::string& fontPath)
{
    ShowWarnings(SettleFolders({fontPath}));
    TMemoryStreamFnt font;
    LoadFromFile(font, fontPath, fontPath);
    // A font too short to open has no name field to rely on, so only its own path is returned.
    // EditInPlace then has no texture path to compare.
    if (font.Size() < FontLayout::MinimumSizeToOpen)
        return {fontPath};
    const std::string textureName = ReadTextureName(font);
    // A texture name that leads to another machine or a device is not resolved here, and its
    // folder is not among those held.
    if (Platform::IsRemoteOrDevicePath(textureName))
        return {fontPath};
    // The order matters: EditInPlace takes the second path as the texture's and compares it with
    // the one that the pair gives.
    return {fontPath, ResolveAgainst(FolderPart(fontPath), textureName)};
}

// The size is checked before the text is loaded, so that a file far over the limit is not read
// into memory first. The inner block closes the file again before LoadFromFile opens it by its
// path.
std::string ReadTable(const std::string& path)
{
    {
        Platform::TInputFile file(path);
        if (path.empty() || !file.IsOpen())
            throw ConvertError::FileOpen(path);
        const auto size = file.Size();
        // The size may be unknown, in which case the check after loading decides.
        if (size && *size > MaxGlyphTableTextSize)
            throw EditError::TableTooLarge(path, *size, MaxGlyphTableTextSize);
    }
    TMemoryStream table;
    LoadFromFile(table, path, path);
    // Checked again on what was really read, since the size may have been unknown before or the
    // file may have grown in between.
    if (table.Size() > MaxGlyphTableTextSize)
        throw EditError::TableTooLarge(path, table.Size(), MaxGlyphTableTextSize);
    const auto bytes = table.AllBytes();
    return std::string(bytes.begin(), bytes.end());
}

// Lengths count too: two streams of which one is the beginning of the other differ.
bool SameBytes(const TMemoryStream& first, const TMemoryStream& second)
{
    return std::ranges::equal(first.AllBytes(), second.AllBytes());
}

std::size_t TextureSize(const TInspectedPair& pair)
{
    return static_cast<std::size_t>(pair.TextureSize());
}

std::vector<TFinding> Findings(const TMemoryStreamFnt& font, std::uint64_t textureSize, const std::string& fontName,
                               const std::string& textureName, TRole role)
{
    const TPairFacts facts{font, textureSize, fontName, textureName, std::nullopt};
    return role == TRole::Normal ? CheckNormalPair(facts) : CheckKanjiPair(facts);
}

// Carries the ordinary lines, which --quiet holds back; warnings go through WriteErrorLine and are
// printed regardless.
void Report(const TOptions& options, const std::string& text)
{
    if (!options.Quiet)
        WriteOutLine(text);
}

struct TEditedPair {
    // Starts as a full copy of the pair's font, so comparing the two byte for byte tells whether
    // the table changed anything.
    TMemoryStreamFnt Font;
    // What the picture changes, when one is given; without, the texture stays as it is.
    std::optional<TPixelChanges> Pixels;
    // The edit's own findings, before the pair's.
    std::vector<std::string> Findings;

    // False without a picture, and also for a picture whose pixels all equal the texture's.
    bool TextureChanged() const { return Pixels && Pixels->Any(); }
};

// The picture's rows go to texture as they are decoded.
TEditedPair Edited(const TInspectedPair& pair, const TOptions& options, TPairOutput& texture)
{
    TEditedPair edited{pair.Font(), std::nullopt, {}};
    if (!options.Picture.empty()) {
        const TPictureTarget target{pair.TextureFile(), pair.TextureName(),
                                    options.Width.value_or(DefaultPictureWidth(pair.TextureSize())), options.Order,
                                    options.KeepAlpha};
        // The import is given the old texture and hands on the new bytes piece by piece, so the
        // new texture goes to the output as it is made instead of being gathered here first. The
        // returned changes and findings are kept for the summary and the checks.
        TPictureImport imported =
            ImportPictureFile(options.Picture, target, pair.Geometry(),
                              [&texture](std::span<const std::uint8_t> bytes) { texture.Append(bytes); });
        edited.Pixels = std::move(imported.Changes);
        edited.Findings = std::move(imported.Findings);
    }
    if (!options.Table.empty()) {
        try {
            // The table is applied to the font as read, so entries that the table does not name
            // keep their bytes. The geometry comes from the texture's size, as the font alone does
            // not give it here.
            edited.Font = WithGlyphTable(pair.Font(), ReadTable(options.Table), GeometryOfTexture(TextureSize(pair)));
        } catch (const TGlyphTableError& error) {
            // The error from the table's text is raised again together with the path of the file
            // it came from.
            throw EditError::TableNotTaken(options.Table, error.what());
        }
    }
    return edited;
}

// The files that the user gave for the edit, passed to CheckOutputTarget as inputs beside each
// target that is checked.
std::vector<std::string> EditFiles(const TOptions& options)
{
    std::vector<std::string> files;
    for (const std::string* file : {&options.Picture, &options.Table})
        if (!file->empty())
            files.push_back(*file);
    return files;
}

// A file that the edit writes: where, the name it is shown by, and which of the pair it is.
struct TPairOutputName {
    std::string Path;
    std::string ShownName;
    bool IsTexture;
};

TPairOutputName TextureOutput(const TInspectedPair& pair, const TOptions& options)
{
    // In place, the target is the texture that the font already names, and it is shown by that
    // name, not by its full path.
    if (options.OutputFont.empty())
        return {pair.TexturePath(), pair.TextureName(), true};
    return {ResolveAgainst("", options.OutputTexture), options.OutputTexture, true};
}

TPairOutputName FontOutput(const TInspectedPair& pair, const TOptions& options)
{
    if (options.OutputFont.empty())
        return {pair.FontPath(), pair.FontPath(), false};
    return {ResolveAgainst("", options.OutputFont), options.OutputFont, false};
}

// The pair's own files that the edit changes.
std::vector<TPairOutputName> OutputsInPlace(const TEditedPair& edited, const TInspectedPair& pair,
                                            const TOptions& options)
{
    // The texture comes before the font, here and in OutputsOfNewPair; the files made and the
    // report lines follow this order. The list cannot be empty when MakeEdit gets here, as it has
    // returned already if neither file changed.
    std::vector<TPairOutputName> outputs;
    if (edited.TextureChanged())
        outputs.push_back(TextureOutput(pair, options));
    if (!SameBytes(edited.Font, pair.Font()))
        outputs.push_back(FontOutput(pair, options));
    const std::vector<std::string> inputs = EditFiles(options);
    // Just the files that will be replaced are checked, so an edit of the table alone does not
    // depend on whether the texture's place can be written.
    for (const TPairOutputName& output : outputs)
        CheckOutputTarget(output.Path, output.ShownName, inputs);
    return outputs;
}

// The checks of a new pair's names.
void CheckNewPair(const TInspectedPair& pair, const TOptions& options)
{
    std::vector<std::string> inputs = EditFiles(options);
    // The pair's own two files join the inputs, so the new names are checked against them as well
    // as against the picture and the table.
    inputs.insert(inputs.end(), {pair.FontPath(), pair.TexturePath()});
    const TPairOutputName texture = TextureOutput(pair, options);
    const TPairOutputName font = FontOutput(pair, options);
    CheckOutputTarget(texture.Path, texture.ShownName, inputs);
    CheckOutputTarget(font.Path, font.ShownName, inputs);
    // The two outputs are also compared with each other, since each passes the checks above on its
    // own even if both name one file.
    CheckDistinctOutputs(font.Path, font.ShownName, texture.Path, texture.ShownName);
}

// A new pair under the names given; its font's field is made to name its texture.
std::vector<TPairOutputName> OutputsOfNewPair(TEditedPair& edited, const TInspectedPair& pair,
                                              const TOptions& options)
{
    // The checks come first, so names that are refused leave edited.Font untouched.
    CheckNewPair(pair, options);
    const TPairOutputName texture = TextureOutput(pair, options);
    const TPairOutputName font = FontOutput(pair, options);
    // Changes the font after MakeEdit has tested whether the edit changes anything, so a new name
    // by itself does not count as an edit. It comes before the pair's checks, which therefore see
    // the new name in the field.
    WriteTextureName(edited.Font, TextureFieldFor(font.Path, options.OutputFont, texture.Path, options.OutputTexture));
    // Both files are returned even if the edit touches one of them, as a new pair needs both.
    return {texture, font};
}

// Whether the texture's target passes the checks that come before it is written: only then is
// it written ahead of them. Where it does not, the checks say so again in their turn.
bool TextureTargetAccepted(const TInspectedPair& pair, const TOptions& options)
{
    // Runs the same checks that OutputsInPlace or CheckNewPair runs later and keeps only yes or
    // no. Failures other than TConvertError are not caught and end the run here.
    try {
        if (options.OutputFont.empty())
            CheckOutputTarget(pair.TexturePath(), pair.TextureName(), EditFiles(options));
        else
            CheckNewPair(pair, options);
        return true;
    } catch (const TConvertError&) {
        return false;
    }
}

TRole RoleOf(std::uint64_t textureSize, std::optional<TRole> role)
{
    // The size decides only when no role was given: the normal geometry gives Normal, anything
    // else Kanji. An explicit --as wins over the size.
    const bool normalSize = GeometryOfTexture(static_cast<std::size_t>(textureSize)) ==
                            TTextureGeometry{TextureLayout::NormalWidth, TextureLayout::NormalRows};
    return role.value_or(normalSize ? TRole::Normal : TRole::Kanji);
}

constexpr std::size_t MostEntriesNamed = 10;

// An entry that the edit moves outside the texture is a mistake whatever the pair's role (a
// spreadsheet that read "0.125" as 125, say): named, unless the role's own checks name it.
std::vector<std::string> EntriesMovedOutside(const TEditedPair& edited, const TTableChanges& changes,
                                             std::uint64_t textureSize, const std::string& textureName, TRole role)
{
    const TTextureGeometry geometry = GeometryOfTexture(static_cast<std::size_t>(textureSize));
    std::vector<std::size_t> moved;
    // Looks at changed entries alone, so one that already lay outside before the edit and was left
    // as it is gives no finding here.
    for (const TEntryChange& change : changes.Entries) {
        // Under the normal role these entries are left to the role's own checks; naming them here
        // too would report them twice.
        if (role == TRole::Normal && change.Entry < FontLayout::RescaledGlyphCount)
            continue;
        if (ReachesOutside(GlyphCoordinates(edited.Font, change.Entry), geometry, BoxOf(geometry)))
            moved.push_back(change.Entry);
    }
    std::vector<std::string> findings;
    // Keeps a spoilt table from flooding the output: 14 entries outside give 10 lines that name
    // them and one line for the other 4.
    for (std::size_t index = 0; index < moved.size() && index < MostEntriesNamed; ++index)
        findings.push_back(EditFinding::EntryMovedOutside(moved[index], textureName, geometry.Width, geometry.Height));
    if (moved.size() > MostEntriesNamed)
        findings.push_back(EditFinding::MoreEntriesMovedOutside(moved.size() - MostEntriesNamed));
    return findings;
}

void CheckAsTheMergeWould(const TEditedPair& edited, const TTableChanges& changes, std::uint64_t textureSize,
                          const std::string& fontName, const std::string& textureName, const TOptions& options)
{
    // Gathers the findings in the order in which they are shown: those of the picture's import,
    // then entries moved outside, then those of the pair's checks.
    std::vector<std::string> findings = edited.Findings;
    const TRole role = RoleOf(textureSize, options.Role);
    for (const std::string& finding : EntriesMovedOutside(edited, changes, textureSize, textureName, role))
        findings.push_back(finding);
    for (const TFinding& finding : Findings(edited.Font, textureSize, fontName, textureName, role))
        findings.push_back(finding.Text);
    // The findings are all printed before --strict stops the run, so the user sees the whole list
    // and not just the first.
    for (const std::string& finding : findings)
        WriteErrorLine("warning: " + finding);
    // Thrown while MakeEdit is still running, before its caller commits, so the pair is not
    // replaced. A dry run passes here as well and fails the same way.
    if (options.Strict && !findings.empty())
        throw ConvertError::StoppedOnFindings(findings.size());
}

std::vector<std::string> Summary(const TEditedPair& edited, const TTableChanges& changes, const TOptions& options)
{
    std::vector<std::string> lines;
    // The changed pixels are placed on the cells of the edited font, not the old one: if the table
    // moves a cell in the same run, the entries named are those that will show the changed pixels.
    if (edited.Pixels)
        lines = PictureSummary(options.Picture, edited.Pixels->Placed(edited.Font));
    // With a table that changes no coordinate this adds nothing, as TableSummary then returns no
    // lines.
    if (!options.Table.empty())
        for (std::string& line : TableSummary(options.Table, changes))
            lines.push_back(std::move(line));
    return lines;
}

// The edit's files, written and waiting to be put in place together, and the lines that report
// it after the commit. No file when nothing is to be written.
struct TMadeEdit {
    // Owns the files until they are committed. An edit that changes nothing and a dry run leave it
    // empty.
    std::vector<std::unique_ptr<TPairOutput>> Outputs;
    std::vector<std::string> Report;

    // Hands the files to CommitPair in one call, so that the texture and the font are put in place
    // together and not one by one. With no files it does nothing, so callers need not ask whether
    // there is anything to write.
    void Commit() const
    {
        std::vector<TPairOutput*> outputs;
        for (const auto& output : Outputs)
            outputs.push_back(output.get());
        if (!outputs.empty())
            CommitPair(outputs);
    }
};

// The planned outputs' files: the texture as written ahead from the picture, or copied whole
// inside the system when only the font changes.
std::vector<std::unique_ptr<TPairOutput>> OutputFiles(const std::vector<TPairOutputName>& outputs,
                                                      const TEditedPair& edited, const TInspectedPair& pair,
                                                      TOutputFolders* held, std::unique_ptr<TPairOutput> texture)
{
    std::vector<std::unique_ptr<TPairOutput>> files;
    for (const TPairOutputName& output : outputs) {
        // The list holds at most one texture, so the output is moved from no more than once. If a
        // picture was given but changed nothing while the table did, an edit in place has no
        // texture in its list, and the output written ahead is dropped without being committed.
        if (output.IsTexture && edited.Pixels) {
            files.push_back(std::move(texture));
            continue;
        }
        files.push_back(held ? std::make_unique<TPairOutput>(*held, output.Path, output.ShownName)
                             : std::make_unique<TPairOutput>(output.ShownName));
        // Reached for the texture when no picture was given, as for a new pair made from a table
        // alone: the old texture is copied unchanged.
        if (output.IsTexture)
            files.back()->CopyFrom(pair.TextureFile());
        else
            files.back()->Append(edited.Font.AllBytes());
    }
    return files;
}

// Makes the edit of pair, checked, into the folders held (none when nothing is to be written).
TMadeEdit MakeEdit(const TInspectedPair& pair, const TOptions& options, TOutputFolders* held)
{
    const bool inPlace = options.OutputFont.empty();
    const TPairOutputName textureName = TextureOutput(pair, options);
    // The texture gets a real target only when folders are held, this is no dry run, a picture is
    // given and the target passes its checks. Otherwise the output has just a name to be shown by,
    // so that Edited can append to it in the same way in both cases.
    auto texture = held && !options.DryRun && !options.Picture.empty() && TextureTargetAccepted(pair, options)
                       ? std::make_unique<TPairOutput>(*held, textureName.Path, textureName.ShownName)
                       : std::make_unique<TPairOutput>(textureName.ShownName);
    TEditedPair edited = Edited(pair, options, *texture);
    TMadeEdit made;
    // Comes before the output and pair checks, so an edit without effect succeeds without
    // warnings, even with --strict, and makes no new pair even if names for one were given.
    if (!edited.TextureChanged() && SameBytes(edited.Font, pair.Font())) {
        made.Report.push_back("Nothing changed: the edit gives " + pair.FontPath() + " and " + pair.TexturePath() +
                              " as they are; nothing was written.");
        return made;
    }
    // Both sides use the geometry of the pair's texture, so cells before and after are measured in
    // the same pixels.
    const TTableChanges changes = TableChanges(pair.Font(), edited.Font, GeometryOfTexture(TextureSize(pair)));
    made.Report = Summary(edited, changes, options);
    // Where TextureTargetAccepted said no, the check that failed runs again inside this call and
    // now its error is raised. For a new pair the call also writes the texture's name into
    // edited.Font, so it must come before the checks and before OutputFiles copies the font's
    // bytes.
    const std::vector<TPairOutputName> outputs =
        inPlace ? OutputsInPlace(edited, pair, options) : OutputsOfNewPair(edited, pair, options);
    // The pair is checked under the names it will have: its own when edited in place, the given
    // ones for a new pair.
    CheckAsTheMergeWould(edited, changes, pair.TextureSize(), inPlace ? pair.FontName() : options.OutputFont,
                         inPlace ? pair.TextureName() : options.OutputTexture, options);
    // Placed after the checks, so that a dry run gives the same warnings and fails in the same
    // cases as the edit itself.
    if (options.DryRun) {
        std::string names;
        for (const TPairOutputName& output : outputs)
            names += (names.empty() ? "" : " and ") + output.ShownName;
        made.Report.push_back("Dry run: nothing was written; the edit would write " + names + ".");
        return made;
    }
    made.Outputs = OutputFiles(outputs, edited, pair, held, std::move(texture));
    // The lines are only prepared here; the callers print them once Commit has returned, so a
    // failed commit does not claim that a file was written.
    for (const TPairOutputName& output : outputs)
        made.Report.push_back("Wrote " + output.ShownName);
    return made;
}

// In place, the pair is held from its read to its commit: a second edit or a merge into it
// waits, and then works on what this one wrote, so that neither loses the other's work. The
// pair's files are closed before they are replaced, as Windows replaces no file held open.
int EditInPlace(const TOptions& options)
{
    // The paths are read before the folders are held, as the font has to be read to know which
    // folders to hold. The pair is therefore read again below, under the hold.
    const std::vector<std::string> held = PairToEditInPlace(options.Font);
    std::vector<std::string> report;
    ShowWarnings(WriteOutputs(held, [&](TOutputFolders& folders) {
        TMadeEdit made;
        {
            // Opened inside the callback, so what is read is the state left by any writer that
            // this run had to wait for.
            const TInspectedPair pair(options.Font, std::nullopt);
            // While this run waited, another writer may have made the font name a different
            // texture, whose folder may not be held. The comparison needs both paths; with the
            // font's alone it is skipped.
            if (held.size() == 2 && pair.TexturePath() != held[1])
                throw EditError::PairChangedWhileWaiting(pair.FontPath(), held[1], pair.TexturePath());
            made = MakeEdit(pair, options, &folders);
        }
        // Stands after the inner block, whose end closes the pair's files; made is declared
        // outside that block so that it outlives the pair.
        made.Commit();
        // Moved out only after the commit, so a failure on the way leaves no report of success.
        report = std::move(made.Report);
    }));
    for (const std::string& line : report)
        Report(options, line);
    return EXIT_SUCCESS;
}

// The new pair's folders are held while its texture is written from the picture, once its names
// pass their checks; otherwise nothing is written and the checks say why in their turn.
int EditIntoNewPair(const TOptions& options)
{
    // Read without holding the pair's folder and kept open through the commit, which works here
    // because the pair's own files are not replaced.
    const TInspectedPair pair(options.Font, std::nullopt);
    TMadeEdit made;
    // Without folders MakeEdit writes no texture ahead. On a dry run it returns no outputs. With
    // refused names it raises the error from the checks, or reports first that the edit changes
    // nothing. Commit therefore has nothing to put in place on this path.
    if (options.DryRun || !TextureTargetAccepted(pair, options)) {
        made = MakeEdit(pair, options, nullptr);
        made.Commit();
    } else {
        // Both targets are passed, as the texture and the font may go into different folders.
        const std::vector<std::string> paths{TextureOutput(pair, options).Path, FontOutput(pair, options).Path};
        ShowWarnings(WriteOutputs(paths, [&](TOutputFolders& folders) {
            made = MakeEdit(pair, options, &folders);
            // Committed inside the callback, while the folders are still held.
            made.Commit();
        }));
    }
    for (const std::string& line : made.Report)
        Report(options, line);
    return EXIT_SUCCESS;
}

int Edit(const TOptions& options)
{
    // Testing one name is enough, as ParseCommandLine refuses one output name without the other.
    return options.OutputFont.empty() ? EditInPlace(options) : EditIntoNewPair(options);
}

} // namespace

int main(int argc, char** argv)
{
    // File names are split in the system's multi-byte encoding.
    std::setlocale(LC_CTYPE, "");
    TCommandLine commandLine(argc, argv);
    TOptions options;
    // A status here means that the run is over: success after help or version, or the status of a
    // usage error. Without one, options has been filled and checked.
    if (const auto status = ParseCommandLine(commandLine.Count(), commandLine.Values(), options))
        return *status;
    // The edit reports its failures by throwing, so the whole of it runs inside this call, which
    // gives the exit status.
    return ReportingFailures([&] { return Edit(options); });
}
