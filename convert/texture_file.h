#pragma once

#include "platform.h"

#include <cstdint>
#include <memory>
#include <string>

// A texture kept as the file it was opened from, for a merge that copies the file instead of
// holding it in memory: opening reads only its size, and the file stays open so that the copy
// is made from this very file.
class TTextureFile {
public:
    // Opens the file at path; fails as LoadFromFile (byte_image_file.h) does, naming shownName.
    TTextureFile(const std::string& path, const std::string& shownName);

    std::uint64_t Size() const { return FStamp.Size; }

    // The open file, which must still be as it was opened: the same file with the same size,
    // contents and attributes untouched; otherwise the read error. Reading it leaves the
    // texture as it is, so a texture held as const is read too.
    Platform::TInputFile& Unchanged() const;

private:
    std::unique_ptr<Platform::TInputFile> FFile;
    Platform::TFileStamp FStamp{};
};
