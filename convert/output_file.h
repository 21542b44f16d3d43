#pragma once

#include "byte_image.h"

#include <cstdio>
#include <functional>
#include <initializer_list>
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

    // Replaces the target by the written file and makes that durable.
    void Commit();

    // Commits every file, then makes the renames durable once for each folder.
    static void CommitAll(std::initializer_list<std::reference_wrapper<TOutputFile>> files);

private:
    void MoveOverTarget();
    void Discard() noexcept;

    std::string FPath;
    std::string FShownName;
    std::string FTemporaryPath;
    std::FILE* FFile = nullptr;
    bool FCommitted = false;
};
