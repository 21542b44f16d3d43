#include "output_file.h"

#include "convert_error.h"
#include "file_names.h"
#include "platform.h"

#include <random>
#include <set>

namespace {

constexpr int TemporaryNameAttempts = 100;

std::string TemporaryNameIn(const std::string& folder)
{
    static std::mt19937_64 generator{std::random_device{}()};
    return folder + ".quellgard-" + std::to_string(generator()) + ".tmp";
}

} // namespace

TOutputFile::TOutputFile(std::string path, std::string shownName)
    : FPath(std::move(path)), FShownName(std::move(shownName))
{
    const std::string folder = FolderPart(FPath);
    for (int attempt = 0; attempt < TemporaryNameAttempts && !FFile; ++attempt) {
        FTemporaryPath = TemporaryNameIn(folder);
        FFile = Platform::CreateNewFile(FTemporaryPath);
    }
    if (!FFile)
        throw ConvertError::FileCreate(FShownName);
}

TOutputFile::~TOutputFile()
{
    if (!FCommitted)
        Discard();
}

void TOutputFile::Write(const TMemoryStream& image)
{
    const auto bytes = image.AllBytes();
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), FFile) == bytes.size() &&
                         Platform::FlushToDisk(FFile);
    const bool closed = std::fclose(FFile) == 0;
    FFile = nullptr;
    if (!written || !closed)
        throw ConvertError::StreamWrite();
}

void TOutputFile::Commit()
{
    CommitAll({*this});
}

void TOutputFile::CommitAll(std::initializer_list<std::reference_wrapper<TOutputFile>> files)
{
    std::set<std::string> folders;
    for (TOutputFile& file : files) {
        file.MoveOverTarget();
        folders.insert(FolderPart(file.FPath));
    }
    for (const auto& folder : folders)
        Platform::FlushFolder(folder);
}

void TOutputFile::MoveOverTarget()
{
    if (!Platform::MoveFileOver(FTemporaryPath, FPath))
        throw ConvertError::FileCreate(FShownName);
    FCommitted = true;
}

void TOutputFile::Discard() noexcept
{
    if (FFile)
        std::fclose(FFile);
    FFile = nullptr;
    std::remove(FTemporaryPath.c_str());
}
