#include "pair_output.h"

#include "output_file.h"

#include <functional>
#include <memory>
#include <stdexcept>

std::vector<std::string> SettleFolders(const std::vector<std::string>& paths)
{
    return WriteOutputs(paths, [](TOutputFolders&) {});
}

void WritePairFiles(TOutputFolders& held, const std::vector<TPairOutputFile>& files)
{
    if (files.empty() || files.size() > 2)
        throw std::logic_error("a pair is one or two files");
    std::vector<std::unique_ptr<TOutputFile>> outputs;
    std::vector<std::reference_wrapper<TOutputFile>> committed;
    for (const TPairOutputFile& file : files) {
        outputs.push_back(std::make_unique<TOutputFile>(held, file.Path, file.ShownName));
        outputs.back()->Write(file.Image.AllBytes());
        committed.push_back(*outputs.back());
    }
    TOutputFile::CommitAll(committed);
}

std::vector<std::string> WritePairFiles(const std::vector<TPairOutputFile>& files)
{
    std::vector<std::string> paths;
    for (const TPairOutputFile& file : files)
        paths.push_back(file.Path);
    return WriteOutputs(paths, [&](TOutputFolders& held) { WritePairFiles(held, files); });
}
