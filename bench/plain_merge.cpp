// The merge done the plain way, for the benchmark to compare the tool against: each input read
// whole into memory, the normal texture pasted into the kanji texture and the normal font
// rescaled there, each output written to a temporary file, flushed to the disk and renamed over
// its target, then the folder flushed. It uses nothing of the tool; offsets are the file layouts'.
//
// Usage: plain-merge NORMAL.fnt NORMAL.tex KANJI.fnt KANJI.tex OUT.fnt OUT.tex FIELD
// FIELD is the texture name that the output font gets, as the tool would write it. The inputs
// are the benchmark's own, of the layouts' sizes: nothing is checked.

#include "bench_files.h"
#include "merge_layout.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace BenchFiles;
using namespace MergeLayout;

bool Replace(const std::string& target, const TBytes& bytes)
{
    const std::string temporary = target + ".plain-merge";
    return WriteFlushed(temporary, bytes) && (rename(temporary.c_str(), target.c_str()) == 0 || Fail(target));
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
        std::memcpy(&kanjiTexture[PastedRowOffset(row)], &normalTexture[NormalRowOffset(row)], NormalPitch);
    MergeFont(normalFont, kanjiFont, argv[7]);

    if (!Replace(argv[6], kanjiTexture) || !Replace(argv[5], normalFont))
        return 1;
    if (!FlushFolder(argv[6]))
        return 1;
    return 0;
}
