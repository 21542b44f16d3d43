/*
 * Opens a texture once and records its stamp, then hands the open file out only while a fresh
 * stamp still equals the recorded one.
 */
#include "texture_file.h"

#include "convert_error.h"

TTextureFile::TTextureFile(const std::string& path, const std::string& shownName)
    : FFile(std::make_unique<Platform::TInputFile>(path))
{
    if (path.empty() || !FFile->IsOpen())
        throw ConvertError::FileOpen(shownName);
    const auto stamp = FFile->Stamp();
    if (!stamp)
        throw ConvertError::StreamRead();
    FStamp = *stamp;
}

Platform::TInputFile& TTextureFile::Unchanged() const
{
    if (FFile->Stamp() != FStamp)
        throw ConvertError::StreamRead();
    return *FFile;
}
