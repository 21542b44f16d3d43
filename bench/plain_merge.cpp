// The merge done the plain way, for the benchmark to compare the tool against: each input read
// whole into memory, the normal texture pasted into the kanji texture and the normal font
// rescaled there, each output written to a temporary file, flushed to the disk and renamed over
// its target, then the folder flushed. It uses nothing of the tool; offsets are the file layouts'.
//
// Usage: plain-merge NORMAL.fnt NORMAL.tex KANJI.fnt KANJI.tex OUT.fnt OUT.tex FIELD
// FIELD is the texture name that the output font gets, as the tool would write it. The inputs
// are the benchmark's own, of the layouts' sizes: nothing is checked.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using TBytes = std::vector<std::uint8_t>;

// Texture: an 8-byte header, then rows of 4-byte pixels; the normal texture is 256 pixels wide,
// the kanji texture 2048, and the normal image goes to the start of the kanji's first 256 rows.
constexpr std::size_t TextureHeader = 8;
constexpr std::size_t NormalPitch = 256 * 4;
constexpr std::size_t KanjiPitch = 2048 * 4;
constexpr std::size_t PastedRows = 256;
// Font: the texture-name field, then 56-byte glyph entries whose eight coordinates (4 bytes in)
// are divided by 8 for glyphs 0 ... 253; glyphs 254 and 255 come from the kanji font.
constexpr std::size_t FieldOffset = 12;
constexpr std::size_t FieldLength = 256;
constexpr std::size_t GlyphTable = 296;
constexpr std::size_t GlyphSize = 56;
constexpr std::size_t CoordinatesInGlyph = 4;
constexpr std::size_t Coordinates = 8;
constexpr std::size_t RescaledGlyphs = 254;
constexpr std::size_t KanjiGlyphsLength = 2 * GlyphSize;
constexpr float Divisor = 8.0f;

bool Fail(const std::string& what)
{
    std::perror(what.c_str());
    return false;
}

bool ReadWhole(const char* path, TBytes& bytes)
{
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (file < 0 || fstat(file, &status) != 0)
        return Fail(path);
    bytes.resize(static_cast<std::size_t>(status.st_size));
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t got = read(file, bytes.data() + done, bytes.size() - done);
        if (got <= 0)
            return Fail(path);
        done += static_cast<std::size_t>(got);
    }
    close(file);
    return true;
}

bool WriteFlushed(const std::string& path, const TBytes& bytes)
{
    const int file = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (file < 0)
        return Fail(path);
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t put = write(file, bytes.data() + done, bytes.size() - done);
        if (put <= 0)
            return Fail(path);
        done += static_cast<std::size_t>(put);
    }
    return (fsync(file) == 0 && close(file) == 0) || Fail(path);
}

bool Replace(const std::string& target, const TBytes& bytes)
{
    const std::string temporary = target + ".plain-merge";
    return WriteFlushed(temporary, bytes) && (rename(temporary.c_str(), target.c_str()) == 0 || Fail(target));
}

std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 8) {
        std::fprintf(stderr, "Usage: plain-merge NORMAL.fnt NORMAL.tex KANJI.fnt KANJI.tex OUT.fnt OUT.tex FIELD\n");
        return 2;
    }
    TBytes normalFont, normalTexture, kanjiFont, kanjiTexture;
    if (!ReadWhole(argv[1], normalFont) || !ReadWhole(argv[2], normalTexture) || !ReadWhole(argv[3], kanjiFont) ||
        !ReadWhole(argv[4], kanjiTexture))
        return 1;

    for (std::size_t row = 0; row < PastedRows; ++row)
        std::memcpy(&kanjiTexture[TextureHeader + row * KanjiPitch], &normalTexture[TextureHeader + row * NormalPitch],
                    NormalPitch);

    for (std::size_t glyph = 0; glyph < RescaledGlyphs; ++glyph)
        for (std::size_t i = 0; i < Coordinates; ++i) {
            std::uint8_t* at = &normalFont[GlyphTable + glyph * GlyphSize + CoordinatesInGlyph + i * sizeof(float)];
            float value;
            std::memcpy(&value, at, sizeof value);
            value /= Divisor;
            std::memcpy(at, &value, sizeof value);
        }
    const std::size_t kanjiGlyphs = GlyphTable + RescaledGlyphs * GlyphSize;
    std::memcpy(&normalFont[kanjiGlyphs], &kanjiFont[kanjiGlyphs], KanjiGlyphsLength);
    const std::string field = argv[7];
    std::memset(&normalFont[FieldOffset], 0, FieldLength);
    std::memcpy(&normalFont[FieldOffset], field.data(), field.size());

    if (!Replace(argv[6], kanjiTexture) || !Replace(argv[5], normalFont))
        return 1;
    const int folder = open(FolderOf(argv[6]).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || fsync(folder) != 0) {
        Fail(argv[6]);
        return 1;
    }
    close(folder);
    return 0;
}
