#pragma once

#include "byte_image.h"

#include <cstdio>
#include <string>

// An output written to a temporary file in its target's folder and moved over the target only
// by Commit, so that a failure never leaves the target half-written. An uncommitted temporary
// file is removed when the object goes.
class TOutputFile {
public:
    // path is where the file goes; shownName is the name as the user typed it, for messages.
    TOutputFile(std::string path, std::string shownName);
    ~TOutputFile();
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    // Writes every byte of image and flushes it to the disk.
    void Write(const TMemoryStream& image);

    // Replaces the target by the written file.
    void Commit();

private:
    void Discard() noexcept;

    std::string FPath;
    std::string FShownName;
    std::string FTemporaryPath;
    std::FILE* FFile = nullptr;
    bool FCommitted = false;
};
