/*
 * Builds a file under a hidden temporary name in the target's folder and puts it in place only on
 * commit, so a failed write does not touch the target. Contents come either from one Write, which
 * also closes the file, or from CopyFrom and WriteAt followed by Finish; the commit comes after
 * that. FReplaced carries the outcome of the replacement to Undo and to the destructor, which
 * removes the temporary file if the target was not replaced.
 */
#include "output_file.h"

#include "convert_error.h"
#include "file_names.h"

#include <random>
#include <set>
#include <vector>

namespace {

constexpr int TemporaryNameAttempts = 100;

// A hidden name in folder that is not taken yet at the time of asking.
std::string HiddenNameIn(const std::string& folder, const char* ending)
{
    static std::mt19937_64 generator{std::random_device{}()};
    for (int attempt = 0; attempt < TemporaryNameAttempts; ++attempt) {
        std::string name = folder + ".quellgard-" + std::to_string(generator()) + ending;
        if (Platform::KindOf(name) == Platform::TFileKind::Missing)
            return name;
    }
    return folder + ".quellgard-" + std::to_string(generator()) + ending;
}

} // namespace

TOutputFile::TOutputFile(std::string path, std::string shownName)
    : FTarget(Platform::WriteTarget(path)), FShownName(std::move(shownName))
{
    const std::string folder = FolderPart(FTarget);
    // Another process can take the name between the question and the creation, so a failed
    // creation is tried again under a new name, up to 100 times.
    for (int attempt = 0; attempt < TemporaryNameAttempts && !(FFile && FFile->IsOpen()); ++attempt) {
        FTemporaryPath = HiddenNameIn(folder, ".tmp");
        FFile = std::make_unique<Platform::TNewFile>(FTemporaryPath);
    }
    if (!FFile->IsOpen()) {
        FFile.reset();
        throw ConvertError::FileCreate(FShownName);
    }
}

TOutputFile::~TOutputFile()
{
    if (FReplaced == Platform::TReplaceResult::Failed)
        Discard();
}

void TOutputFile::Write(const TMemoryStream& image)
{
    const auto bytes = image.AllBytes();
    const bool written = FFile->Write(bytes.data(), bytes.size());
    // Closed even when writing failed; the exception follows, and the temporary file is left to
    // the destructor.
    const bool closed = FFile->FlushAndClose();
    FFile.reset();
    if (!written || !closed)
        throw ConvertError::StreamWrite();
}

void TOutputFile::CopyFrom(Platform::TInputFile& source, std::uint64_t size)
{
    switch (FFile->CopyFrom(source, size)) {
    case Platform::TCopyResult::Copied: return;
    case Platform::TCopyResult::ReadFailed: throw ConvertError::StreamRead();
    case Platform::TCopyResult::WriteFailed: throw ConvertError::StreamWrite();
    }
}

void TOutputFile::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes)
{
    if (!FFile->WriteAt(offset, bytes.data(), bytes.size()))
        throw ConvertError::StreamWrite();
}

void TOutputFile::Finish()
{
    const bool closed = FFile->FlushAndClose();
    FFile.reset();
    if (!closed)
        throw ConvertError::StreamWrite();
}

std::size_t TOutputFile::BlockSize() const
{
    return FFile->BlockSize();
}

void TOutputFile::Commit()
{
    CommitAll({*this});
}

void TOutputFile::CommitAll(std::initializer_list<std::reference_wrapper<TOutputFile>> files)
{
    std::vector<TOutputFile*> replaced;
    for (TOutputFile& file : files) {
        if (file.Replace()) {
            replaced.push_back(&file);
            continue;
        }
        // A target that cannot be put back keeps its old bytes under the backup name.
        for (auto undone = replaced.rbegin(); undone != replaced.rend(); ++undone)
            if (!(*undone)->Undo())
                throw ConvertError::OutputNotRestored(file.FShownName, (*undone)->FShownName, (*undone)->FBackupPath);
        throw ConvertError::FileCreate(file.FShownName);
    }
    // Backups go only once every file is in place, since Undo restores from them. The set has a
    // folder shared by several files flushed once.
    std::set<std::string> folders;
    for (TOutputFile& file : files) {
        file.DropBackup();
        folders.insert(FolderPart(file.FTarget));
    }
    for (const auto& folder : folders)
        Platform::FlushFolder(folder);
}

bool TOutputFile::Replace()
{
    FBackupPath = HiddenNameIn(FolderPart(FTarget), ".bak");
    FReplaced = Platform::PutInPlace(FTarget, FTemporaryPath, FBackupPath);
    // An empty FBackupPath means there is no backup to remove, which DropBackup relies on.
    if (FReplaced != Platform::TReplaceResult::Replaced)
        FBackupPath.clear();
    return FReplaced != Platform::TReplaceResult::Failed;
}

// Puts back what the target held before PutInPlace: the old file, or no file at all.
bool TOutputFile::Undo()
{
    const bool undone = FReplaced == Platform::TReplaceResult::Replaced ? Platform::RestoreBackup(FBackupPath, FTarget)
                                                                         : Platform::RemoveFile(FTarget);
    if (undone) {
        FBackupPath.clear();
        // Failed makes the destructor call Discard, and the emptied temporary path then keeps it
        // from removing anything.
        FReplaced = Platform::TReplaceResult::Failed;
        FTemporaryPath.clear();
    }
    return undone;
}

void TOutputFile::DropBackup() noexcept
{
    if (!FBackupPath.empty())
        Platform::RemoveFile(FBackupPath);
    FBackupPath.clear();
}

void TOutputFile::Discard() noexcept
{
    // Closed first, since Windows can refuse to delete an open file.
    FFile.reset();
    if (!FTemporaryPath.empty())
        Platform::RemoveFile(FTemporaryPath);
}
