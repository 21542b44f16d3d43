// Writes the seeds of record_text_fuzzer into the folder given: records as the replacement
// writes them, of one folder and of several, every kind of entry, names with the layout's own
// bytes in them, and one of exactly the largest size a record may have.
// Usage: record_text_seeds FOLDER

#include "record_text.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

TReplacementEntry Entry(std::size_t folder, std::string name, bool existed, bool inPlace, int number)
{
    return {folder,
            name,
            name,
            std::string(HiddenFilePrefix) + std::to_string(number) + std::string(TemporaryEnding),
            std::string(HiddenFilePrefix) + std::to_string(number + 1) + std::string(BackupEnding),
            existed,
            inPlace};
}

// record with its first entry's shown name grown until the text is size bytes long.
std::string TextOfSize(TRecordText record, std::size_t size)
{
    std::string text = FormatRecord(record);
    while (text.size() != size) {
        std::string& name = record.Entries.front().ShownName;
        name.resize(name.size() + size - text.size(), 'x');
        text = FormatRecord(record);
    }
    return text;
}

std::vector<std::string> Seeds()
{
    const TRecordText pair{{""},
                           {Entry(0, "merged.fnt", true, false, 1848), Entry(0, "merged_0_Lod_A.tex", true, false, 77)}};
    const TRecordText twoFolders{{"", "../textures/"},
                                 {Entry(0, "out.fnt", false, false, 12), Entry(1, "out.tex", true, false, 5)}};
    const TRecordText inPlace{{""}, {Entry(0, "shared.fnt", true, true, 90), Entry(0, "picture.png", false, true, 3)}};
    const TRecordText layoutBytes{{"", "../a:b/", "sub\n12:x/"},
                                  {Entry(2, "7:line\nend\n", true, false, 0), Entry(1, "日本語.tex", false, false, 40),
                                   Entry(0, "3:x", true, true, 99999)}};
    return {FormatRecord(pair), FormatRecord(twoFolders), FormatRecord(inPlace), FormatRecord(layoutBytes),
            TextOfSize(pair, RecordMaxSize)};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: record_text_seeds FOLDER\n");
        return 2;
    }
    const std::vector<std::string> seeds = Seeds();
    for (std::size_t index = 0; index < seeds.size(); ++index) {
        if (!ParseRecord(seeds[index])) {
            std::fprintf(stderr, "record_text_seeds: seed %zu is no record the replacement reads\n", index + 1);
            return 1;
        }
        const std::string path = std::string(argv[1]) + "/record-" + std::to_string(index + 1);
        std::ofstream file(path, std::ios::binary);
        file << seeds[index];
        if (!file.flush()) {
            std::fprintf(stderr, "record_text_seeds: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
