// Loads two font pairs made from the fuzzer's bytes and generates the merged pair, in a folder of
// its own for each run, as the window does (the kanji texture in memory) and then as the
// command-line tool does (copied from its file). Expected failures leave as TConvertError;
// anything else that escapes, a sanitizer report or a broken invariant below ends the run with a
// crash.

#include "convert_error.h"
#include "font_converter.h"
#include "font_layout.h"
#include "fuzzed_inputs.h"
#include "quellgard_config.h"
#include "texture_layout.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

const std::string DefaultFontName{DefaultOutputFontName};
const std::string DefaultTextureName{DefaultOutputTextureName};
const std::string NormalFontFile = "normal.fnt";
const std::string KanjiFontFile = "kanji.fnt";
// A folder inside each run's folder, so that names with folder parts stay inside the run.
const std::string SubFolder = "sub/";
constexpr std::string_view TemporaryPrefix = ".quellgard-";

// A texture may be a little longer than the kanji minimum.
constexpr std::size_t FontLengthBound = 2 * FontLayout::MinimumSizeToGenerate;
constexpr std::size_t TextureLengthBound = 2200000;
// A texture's length counts only against its minimum: any length short of it by more than a few
// bytes takes the path of a short texture, any longer by more than a few blocks that of a texture
// a few blocks longer. Such lengths are folded below these bounds, so that the files written
// and read for each input stay small where the code does the same.
constexpr std::size_t NearTextureMinimum = 64;
constexpr std::size_t FoldedShortBound = 4096;
constexpr std::size_t FoldedExcessBound = 65536;
constexpr std::size_t PlainNameBound = FontLayout::TextureNameMaxLength;
// The system's limit on one file name; output names may reach past it.
constexpr std::size_t SystemNameMax = 255;
constexpr std::size_t OutputNameBound = 300;

constexpr std::string_view PlainCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.";

std::string PlainName(FuzzedDataProvider& data, const std::string& fallback)
{
    std::string name = FuzzedText(data, PlainNameBound);
    for (char& c : name)
        c = PlainCharacters[static_cast<unsigned char>(c) % PlainCharacters.size()];
    return name.empty() ? fallback : name;
}

// Rewrites the texture-name field of a font that holds it. Returns the texture file name that
// the field gives when it holds a plain name; raw bytes from the chunk give none.
// A folder part that keeps a name inside the run: none, the sub-folder, a way out of it and back,
// or the run's folder as a full name.
std::string ChooseFolderPart(FuzzedDataProvider& data, const std::string& runFolder)
{
    switch (data.ConsumeIntegralInRange(0, 3)) {
    case 1: return SubFolder;
    case 2: return SubFolder + "../";
    case 3: return runFolder;
    default: return "";
    }
}

std::optional<std::string> ChooseTextureField(FuzzedDataProvider& data, TBytes& font, const std::string& fallback,
                                              const std::string& runFolder)
{
    if (font.size() < FontLayout::TextureNameEnd)
        return std::nullopt;
    const int kind = data.ConsumeIntegralInRange(0, 2);
    if (kind == 2)
        return std::nullopt;
    const std::string folder = ChooseFolderPart(data, runFolder);
    const std::string plain = PlainName(data, fallback);
    const std::string name = (folder + plain).substr(0, FontLayout::TextureNameMaxLength);
    auto field = font.begin() + FontLayout::TextureNameOffset;
    std::fill(field, field + FontLayout::TextureNameLength, std::uint8_t{0});
    std::copy(name.begin(), name.end(), field);
    // Bytes of 0x20 and below after the name are trimmed, and everything after the zero byte is
    // never read: both come from the input.
    if (kind == 1) {
        std::size_t at = name.size();
        const std::size_t fillers = data.ConsumeIntegralInRange<std::size_t>(0, FontLayout::TextureNameMaxLength - at);
        for (std::size_t i = 0; i < fillers; ++i)
            field[at++] = static_cast<std::uint8_t>(1 + data.ConsumeIntegral<std::uint8_t>() % 0x20);
        const TBytes rest = data.ConsumeBytes<std::uint8_t>(FontLayout::TextureNameMaxLength - at);
        std::copy(rest.begin(), rest.end(), field + at + 1);
    }
    return name + ".tex";
}

// The fuzzed text never holds '/' or a zero byte: an output name stays inside the run's folder
// (behind one of the folder parts), and the system cannot name a file with a zero byte in it.
// Now and then it names one of the inputs.
std::string ChooseOutputName(FuzzedDataProvider& data, const std::string& defaultName, const std::string& runFolder,
                             const std::vector<std::string>& inputs)
{
    const int kind = data.ConsumeIntegralInRange(0, 3);
    if (kind == 0)
        return defaultName;
    if (kind == 1 && !inputs.empty())
        return inputs[data.ConsumeIntegralInRange<std::size_t>(0, inputs.size() - 1)];
    std::string name = FuzzedText(data, OutputNameBound);
    for (char& c : name)
        if (c == '/' || c == '\0')
            c = '_';
    return ChooseFolderPart(data, runFolder) + name;
}

void FoldLength(TBytes& texture, std::size_t minimum)
{
    if (texture.size() + NearTextureMinimum < minimum)
        texture.resize(texture.size() % FoldedShortBound);
    else if (texture.size() > minimum + FoldedExcessBound)
        texture.resize(minimum + texture.size() % FoldedExcessBound);
}

class TFuzzSurroundings : public TSurroundings {
public:
    std::string Folder;
    std::string FontName;
    std::string TextureName;
    int Shown = 0;

    void AppendLog(const std::string&) override {}
    std::string OutputTextureName() override { return TextureName; }
    std::string OutputFontName() override { return FontName; }
    std::string OutputFolder() override { return Folder; }
    void ShowInformation(const std::string&) override { ++Shown; }
};

// In memory where the system has a folder there (tmpfs), unless TMPDIR names another: each
// input's files are written, read and removed again.
std::filesystem::path RunFoldersParent()
{
    constexpr const char* MemoryFolder = "/dev/shm";
    if (!std::getenv("TMPDIR") && access(MemoryFolder, W_OK | X_OK) == 0)
        return MemoryFolder;
    return std::filesystem::temp_directory_path();
}

class TRunFolder {
public:
    TRunFolder()
    {
        std::string pattern = (RunFoldersParent() / "quellgard-fuzz-XXXXXX").string();
        Check(mkdtemp(pattern.data()) != nullptr, "the run's folder can be made");
        FFolder = pattern + "/";
        std::filesystem::create_directory(FFolder + SubFolder);
    }
    ~TRunFolder() { std::filesystem::remove_all(FFolder); }
    TRunFolder(const TRunFolder&) = delete;
    TRunFolder& operator=(const TRunFolder&) = delete;

    const std::string& Folder() const { return FFolder; }

private:
    std::string FFolder;
};

void WriteFile(const std::string& path, const TBytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    Check(static_cast<bool>(out.flush()), "an input file can be written");
}

// What tells one file from another across a Generate: a replaced file has a new inode.
struct TEntry {
    ino_t Inode;
    off_t Size;
    timespec Modified;
};

bool operator==(const TEntry& a, const TEntry& b)
{
    return a.Inode == b.Inode && a.Size == b.Size && a.Modified.tv_sec == b.Modified.tv_sec &&
           a.Modified.tv_nsec == b.Modified.tv_nsec;
}

using TSnapshot = std::map<std::string, TEntry>;

TSnapshot Snapshot(const std::string& folder)
{
    TSnapshot entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        struct stat status {};
        Check(lstat(entry.path().c_str(), &status) == 0, "a folder entry can be looked at");
        entries.emplace(entry.path().lexically_relative(folder).string(),
                        TEntry{status.st_ino, status.st_size, status.st_mtim});
    }
    return entries;
}

bool IsTemporary(const std::string& name)
{
    return std::filesystem::path(name).filename().string().starts_with(TemporaryPrefix);
}

// The snapshot's key of an output name: relative to the run's folder, without ways back.
std::string EntryName(const std::string& runFolder, const std::string& name)
{
    const std::filesystem::path path = name.starts_with('/') ? std::filesystem::path(name)
                                                             : std::filesystem::path(runFolder) / name;
    return path.lexically_normal().lexically_relative(runFolder).string();
}

// In one block: a texture read byte by byte would take most of each run.
TBytes ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    TBytes bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    Check(static_cast<bool>(in), "a written output can be read back");
    return bytes;
}

// Whether the file at path holds exactly bytes. Compared in pieces: a texture read whole into
// new memory would take much of each run, most of it the system's, in page faults.
bool FileHolds(const std::string& path, std::span<const std::uint8_t> bytes)
{
    constexpr std::size_t PieceSize = 65536;
    static std::array<char, PieceSize> piece;
    std::ifstream in(path, std::ios::binary);
    for (std::size_t done = 0; done < bytes.size();) {
        const std::size_t length = std::min(PieceSize, bytes.size() - done);
        if (!in.read(piece.data(), static_cast<std::streamsize>(length)) ||
            std::memcmp(piece.data(), bytes.data() + done, length) != 0)
            return false;
        done += length;
    }
    return in.peek() == std::char_traits<char>::eof();
}

// A texture file of one role (normal or kanji), written once and linked into each input's folder
// for as long as the inputs give the same bytes again: writing and removing megabytes for every
// input would take much of the run. Two roles are never one file, and the cached file is
// compared whole before each use, so that a texture is always exactly what the input gives.
class TCachedTexture {
public:
    explicit TCachedTexture(std::string name) : FName(std::move(name)) {}
    ~TCachedTexture()
    {
        if (!FFolder.empty())
            std::filesystem::remove_all(FFolder);
    }
    TCachedTexture(const TCachedTexture&) = delete;
    TCachedTexture& operator=(const TCachedTexture&) = delete;

    void PutAt(const std::string& path, const TBytes& texture)
    {
        if (FFolder.empty()) {
            std::string pattern = (RunFoldersParent() / "quellgard-fuzz-textures-XXXXXX").string();
            Check(mkdtemp(pattern.data()) != nullptr, "the textures' folder can be made");
            FFolder = pattern + "/";
        }
        const std::string cached = FFolder + FName;
        if (!FWritten || !FileHolds(cached, texture)) {
            std::filesystem::remove(cached);
            WriteFile(cached, texture);
            FWritten = true;
        }
        std::error_code error;
        std::filesystem::create_hard_link(cached, path, error);
        Check(!error, "a texture can be linked into the run's folder");
    }

private:
    std::string FName;
    std::string FFolder;
    bool FWritten = false;
};

struct TLoaded {
    std::size_t NormalFontSize;
    std::size_t KanjiTextureSize;
};

// Returns the message of a failed Generate, nothing after a successful one.
std::optional<std::string> CheckGenerate(TFontConverter& converter, TFuzzSurroundings& surroundings,
                                         const TLoaded& loaded, const std::vector<std::string>& inputs)
{
    const TSnapshot before = Snapshot(surroundings.Folder);
    const int shownBefore = surroundings.Shown;
    try {
        converter.Generate();
    } catch (const TConvertError& error) {
        Check(surroundings.Shown == shownBefore, "a failed Generate shows no message");
        Check(Snapshot(surroundings.Folder) == before, "a failed Generate writes no file and leaves no temporary file");
        return error.what();
    }
    const TSnapshot after = Snapshot(surroundings.Folder);

    Check(surroundings.Shown == shownBefore + 1, "a successful Generate says so once");
    const std::string fontName = EntryName(surroundings.Folder, surroundings.FontName);
    const std::string textureName = EntryName(surroundings.Folder, surroundings.TextureName);
    const auto font = after.find(fontName);
    const auto texture = after.find(textureName);
    Check(font != after.end() && texture != after.end(), "both outputs exist");
    Check(static_cast<std::size_t>(font->second.Size) == loaded.NormalFontSize,
          "the output font has the normal font's length");
    Check(static_cast<std::size_t>(texture->second.Size) == loaded.KanjiTextureSize,
          "the output texture has the kanji texture's length");
    for (const auto& [name, entry] : after) {
        if (name == fontName || name == textureName)
            continue;
        Check(!IsTemporary(name), "no temporary file is left");
        const auto earlier = before.find(name);
        Check(earlier != before.end() && earlier->second == entry, "no other file is written");
    }
    for (const std::string& input : inputs)
        Check(input != fontName && input != textureName, "no input is replaced");

    // The pair written opens again and finds the very texture that was written: the same file.
    // Its texture is kept open, as the command-line tool keeps the kanji texture, not read again.
    TFuzzSurroundings again;
    TFontConverter reopened(again, TKanjiTexture::CopiedFromFile);
    try {
        reopened.OpenKanji(surroundings.Folder + fontName);
    } catch (const TConvertError&) {
        Broken("a written pair opens again");
    }
    struct stat found {};
    Check(stat(reopened.Kanji().TexturePath.c_str(), &found) == 0 && found.st_ino == texture->second.Inode,
          "the written font finds the written texture");
    return std::nullopt;
}

bool Opens(TFontConverter& converter, bool kanji, const std::string& path)
{
    try {
        kanji ? converter.OpenKanji(path) : converter.OpenNormal(path);
    } catch (const TConvertError&) {
        return false;
    }
    return true;
}

// The command-line tool's way, with the kanji texture copied from its file instead of held in
// memory, run right after the window's way in the same folder: the same refusal and nothing
// written, or the same bytes under the same names and nothing else left.
void CheckCopyingTheKanjiTexture(const TFontConverter& converter, TFuzzSurroundings& surroundings,
                                 const TLoaded& loaded, bool kanjiLoaded, const std::optional<std::string>& inMemory)
{
    const std::string fontPath = surroundings.Folder + EntryName(surroundings.Folder, surroundings.FontName);
    const std::string texturePath = surroundings.Folder + EntryName(surroundings.Folder, surroundings.TextureName);
    const TBytes font = inMemory ? TBytes() : ReadBytes(fontPath);

    TFontConverter copier(surroundings, TKanjiTexture::CopiedFromFile);
    // A loaded font is never empty; a loaded texture may be.
    Check(Opens(copier, false, surroundings.Folder + NormalFontFile) == (loaded.NormalFontSize > 0) &&
              Opens(copier, true, surroundings.Folder + KanjiFontFile) == kanjiLoaded,
          "the pairs load as they did for the paste in memory");
    const TSnapshot before = Snapshot(surroundings.Folder);
    std::optional<std::string> copied;
    try {
        copier.Generate();
    } catch (const TConvertError& error) {
        copied = error.what();
    }
    Check(copied == inMemory, "copying the kanji texture fails or succeeds as the paste in memory did");
    const TSnapshot after = Snapshot(surroundings.Folder);
    if (copied) {
        Check(after == before, "a failed Generate writes no file and leaves no temporary file");
        return;
    }
    Check(std::equal(before.begin(), before.end(), after.begin(), after.end(),
                     [](const auto& a, const auto& b) { return a.first == b.first; }),
          "copying the kanji texture leaves the files that the paste in memory left");
    // The paste in memory wrote its merged image whole.
    Check(FileHolds(fontPath, font) && FileHolds(texturePath, converter.Kanji().StreamTex.AllBytes()),
          "copying the kanji texture writes the bytes that the paste in memory wrote");
}

bool FileNamePartFits(const std::string& name)
{
    return std::filesystem::path(name).filename().string().size() <= SystemNameMax;
}

struct TPairInput {
    TBytes Font;
    std::optional<std::string> TextureName;
};

std::string RunFolderOf(const std::string& fontPath)
{
    return fontPath.substr(0, fontPath.rfind('/') + 1);
}

// A font whose plain field names a texture that the harness wrote must load, and must load the
// files that the harness wrote. Returns the texture's size as loaded, or nothing after a failed
// load.
std::optional<std::size_t> Load(TFontConverter& converter, bool kanji, const std::string& path,
                                const TPairInput& input, const std::map<std::string, std::size_t>& written)
{
    const TFontPair& pair = kanji ? converter.Kanji() : converter.Normal();
    const TMemoryStreamFnt& font = pair.StreamFnt;
    const TMemoryStreamTex& texture = pair.StreamTex;
    const std::string& textureName = pair.FileTex;
    const bool reachable = input.TextureName && written.contains(EntryName(RunFolderOf(path), *input.TextureName));
    try {
        kanji ? converter.OpenKanji(path) : converter.OpenNormal(path);
    } catch (const TConvertError&) {
        Check(!reachable, "a font whose plain field names a written texture loads");
        Check(font.Size() == 0 && texture.Size() == 0, "a failed first load leaves the pair empty");
        return std::nullopt;
    }
    Check(font.Size() == input.Font.size(), "a load reads the whole font");
    if (reachable) {
        Check(textureName == *input.TextureName, "a plain field names its texture as it stands");
        Check(texture.Size() == written.at(EntryName(RunFolderOf(path), *input.TextureName)),
              "a load reads the whole texture");
    }
    return texture.Size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    FuzzedDataProvider data(bytes, size);
    TRunFolder run;
    TPairInput normal{MakeFile(data, FontLayout::MinimumSizeToGenerate, FontLengthBound), std::nullopt};
    TPairInput kanji{MakeFile(data, FontLayout::MinimumSizeToGenerate, FontLengthBound), std::nullopt};
    // Megabytes: their memory is used again from one input to the next.
    static TBytes normalTexture;
    static TBytes kanjiTexture;
    static TCachedTexture normalCache("normal.tex");
    static TCachedTexture kanjiCache("kanji.tex");
    MakeFileInto(data, TextureLayout::NormalMinimumSize, TextureLengthBound, normalTexture);
    MakeFileInto(data, TextureLayout::KanjiMinimumSize, TextureLengthBound, kanjiTexture);
    FoldLength(normalTexture, TextureLayout::NormalMinimumSize);
    FoldLength(kanjiTexture, TextureLayout::KanjiMinimumSize);
    normal.TextureName = ChooseTextureField(data, normal.Font, "normal_tex", run.Folder());
    kanji.TextureName = ChooseTextureField(data, kanji.Font, "kanji_tex", run.Folder());

    // Each texture goes under the name that its font's field gives, or now and then elsewhere so
    // that it is missing, or is a FIFO that must be refused without blocking; the kanji texture
    // is written last and wins a name that both give.
    std::map<std::string, std::size_t> written;
    std::vector<std::string> files{NormalFontFile, KanjiFontFile};
    const auto writeTexture = [&](const TPairInput& pair, const std::string& elsewhere, const TBytes& texture,
                                  TCachedTexture& cache) {
        const int kind = data.ConsumeIntegralInRange(0, 7);
        const bool named = pair.TextureName && FileNamePartFits(*pair.TextureName) && kind < 6;
        const std::string file = named ? EntryName(run.Folder(), *pair.TextureName) : elsewhere;
        written.erase(file);
        std::filesystem::remove(run.Folder() + file);
        if (kind == 5 && named) {
            Check(mkfifo((run.Folder() + file).c_str(), 0666) == 0 || errno == EEXIST, "a FIFO can be made");
            return;
        }
        cache.PutAt(run.Folder() + file, texture);
        written[file] = texture.size();
        files.push_back(file);
    };
    WriteFile(run.Folder() + NormalFontFile, normal.Font);
    WriteFile(run.Folder() + KanjiFontFile, kanji.Font);
    writeTexture(normal, "elsewhere_normal.tex", normalTexture, normalCache);
    writeTexture(kanji, "elsewhere_kanji.tex", kanjiTexture, kanjiCache);

    TFuzzSurroundings surroundings;
    surroundings.Folder = run.Folder();
    surroundings.FontName = ChooseOutputName(data, DefaultFontName, run.Folder(), files);
    surroundings.TextureName = ChooseOutputName(data, DefaultTextureName, run.Folder(), files);

    TFontConverter converter(surroundings);
    const bool normalLoaded = Load(converter, false, run.Folder() + NormalFontFile, normal, written).has_value();
    const auto kanjiTextureSize = Load(converter, true, run.Folder() + KanjiFontFile, kanji, written);
    const TLoaded loaded{normalLoaded ? normal.Font.size() : 0, kanjiTextureSize.value_or(0)};
    std::vector<std::string> inputs;
    if (normalLoaded)
        inputs.insert(inputs.end(), {NormalFontFile, EntryName(run.Folder(), converter.Normal().FileTex)});
    if (kanjiTextureSize)
        inputs.insert(inputs.end(), {KanjiFontFile, EntryName(run.Folder(), converter.Kanji().FileTex)});

    auto outcome = CheckGenerate(converter, surroundings, loaded, inputs);
    if (data.ConsumeBool())
        outcome = CheckGenerate(converter, surroundings, loaded, inputs);
    CheckCopyingTheKanjiTexture(converter, surroundings, loaded, kanjiTextureSize.has_value(), outcome);
    return 0;
}