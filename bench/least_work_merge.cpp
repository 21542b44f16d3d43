// The least work that a merge into files on the disk must do, for the benchmark to compare the
// tool against: the kanji texture copied into a temporary in the kernel; the blocks of the file
// system that hold the normal texture's 256 rows read back from the kanji texture, patched and
// written; the font merged in memory and written to a temporary; both temporaries flushed, both
// renamed over their targets, and the folder flushed once. No lock, no record of the
// replacement, no backup of the old outputs. It uses nothing of the tool.
//
// Usage: least-work-merge NORMAL.fnt NORMAL.tex KANJI.fnt KANJI.tex OUT.fnt OUT.tex FIELD
// FIELD is the texture name that the output font gets, as the tool would write it. The inputs
// are the benchmark's own, of the layouts' sizes, and the outputs in one folder: nothing is
// checked.

#include "bench_files.h"
#include "merge_layout.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace BenchFiles;
using namespace MergeLayout;

const char* const TemporarySuffix = ".least-work";

// The blocks of the output that hold each pasted row, read from the kanji texture, patched and
// written back.
bool PatchRows(int kanji, int output, const TBytes& normalTexture, const std::string& path)
{
    struct stat status {};
    if (fstat(output, &status) != 0)
        return Fail(path);
    const auto blockSize = static_cast<std::size_t>(status.st_blksize);
    TBytes blocks;
    for (std::size_t row = 0; row < PastedRows; ++row) {
        const std::size_t offset = PastedRowOffset(row);
        const std::size_t first = offset / blockSize * blockSize;
        const std::size_t end = (offset + NormalPitch + blockSize - 1) / blockSize * blockSize;
        blocks.resize(end - first);
        if (pread(kanji, blocks.data(), blocks.size(), static_cast<off_t>(first)) != static_cast<ssize_t>(blocks.size()))
            return Fail(path);
        std::memcpy(&blocks[offset - first], &normalTexture[NormalRowOffset(row)], NormalPitch);
        if (pwrite(output, blocks.data(), blocks.size(), static_cast<off_t>(first)) != static_cast<ssize_t>(blocks.size()))
            return Fail(path);
    }
    return true;
}

bool WriteTexture(const std::string& kanjiPath, const TBytes& normalTexture, const std::string& temporary)
{
    std::uint64_t size = 0;
    const int kanji = OpenForReading(kanjiPath, size);
    if (kanji < 0)
        return false;
    const int output = open(temporary.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
    if (output < 0)
        return Fail(temporary);
    const bool written =
        CopyInKernel(kanji, output, size, temporary) && PatchRows(kanji, output, normalTexture, temporary);
    close(kanji);
    return written && FlushAndClose(output, temporary);
}

bool Rename(const std::string& from, const std::string& to)
{
    return rename(from.c_str(), to.c_str()) == 0 || Fail(to);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 8) {
        std::fprintf(stderr, "Usage: least-work-merge NORMAL.fnt NORMAL.tex KANJI.fnt KANJI.tex OUT.fnt OUT.tex FIELD\n");
        return 2;
    }
    const std::string outFont = argv[5];
    const std::string outTexture = argv[6];
    const std::string fontTemporary = outFont + TemporarySuffix;
    const std::string textureTemporary = outTexture + TemporarySuffix;
    TBytes normalFont, normalTexture, kanjiFont;
    if (!ReadWhole(argv[1], normalFont) || !ReadWhole(argv[2], normalTexture) || !ReadWhole(argv[3], kanjiFont))
        return 1;
    MergeFont(normalFont, kanjiFont, argv[7]);
    if (!WriteTexture(argv[4], normalTexture, textureTemporary) || !WriteFlushed(fontTemporary, normalFont))
        return 1;
    if (!Rename(textureTemporary, outTexture) || !Rename(fontTemporary, outFont) || !FlushFolder(outTexture))
        return 1;
    return 0;
}
