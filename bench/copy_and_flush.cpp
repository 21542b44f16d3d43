// What "cat" and "sync" do for the benchmark's copy baseline, in one process started as the
// tool is: the normal texture and the kanji font read, the kanji texture and the normal font
// copied into the two outputs in the kernel (as cat copies, sharing blocks where the file system
// can), and each output flushed to the disk as "sync FILE" flushes it. No temporary, no rename,
// no flush of the folder: a file replaced this way is half-written if the run stops midway. It
// uses nothing of the tool.
//
// Usage: copy-and-flush NORMAL.fnt NORMAL.tex KANJI.fnt KANJI.tex OUT.fnt OUT.tex
// OUT.fnt gets NORMAL.fnt's bytes, OUT.tex KANJI.tex's.

#include "bench_files.h"

#include <cstdio>
#include <string>

namespace {

using namespace BenchFiles;

bool CopyFlushed(const std::string& from, const std::string& to)
{
    std::uint64_t size = 0;
    const int source = OpenForReading(from, size);
    if (source < 0)
        return false;
    // As the shell's ">" opens it.
    const int target = open(to.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0666);
    if (target < 0)
        return Fail(to);
    const bool copied = CopyInKernel(source, target, size, to);
    close(source);
    return copied && FlushAndClose(target, to);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 7) {
        std::fprintf(stderr, "Usage: copy-and-flush NORMAL.fnt NORMAL.tex KANJI.fnt KANJI.tex OUT.fnt OUT.tex\n");
        return 2;
    }
    TBytes normalTexture, kanjiFont;
    if (!ReadWhole(argv[2], normalTexture) || !ReadWhole(argv[3], kanjiFont))
        return 1;
    return CopyFlushed(argv[4], argv[6]) && CopyFlushed(argv[1], argv[5]) ? 0 : 1;
}
