#pragma once

#include "byte_image.h"
#include "platform.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>

// An output written to a temporary file in its target's folder and put in the target's place
// only by Commit, so that a failure never leaves the target half-written. An uncommitted
// temporary file is removed when the object goes.
class TOutputFile {
public:
    // path is where the file goes (a link there is written through); shownName is the name as
    // the user typed it, for messages.
    TOutputFile(std::string path, std::string shownName);
    ~TOutputFile();
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    // Writes every byte of image and flushes it to the disk.
    void Write(const TMemoryStream& image);

    // Or: the file is made a copy of the first size bytes of source, inside the system, then
    // patched with WriteAt, then flushed to the disk by Finish. A failure to read source gives
    // the read error, any other the write error.
    void CopyFrom(Platform::TInputFile& source, std::uint64_t size);
    void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    void Finish();
    // Patches of whole blocks of this size need nothing read back.
    std::size_t BlockSize() const;

    // Replaces the target by the written file and makes that durable.
    void Commit();

    // Replaces every target, or none: when one cannot be replaced, those already replaced get
    // their old bytes back. Then makes the renames durable once for each folder.
    static void CommitAll(std::initializer_list<std::reference_wrapper<TOutputFile>> files);

private:
    bool Replace();
    bool Undo();
    void DropBackup() noexcept;
    void Discard() noexcept;

    std::string FTarget;
    std::string FShownName;
    std::string FTemporaryPath;
    std::string FBackupPath;
    std::unique_ptr<Platform::TNewFile> FFile;
    Platform::TReplaceResult FReplaced = Platform::TReplaceResult::Failed;
};
