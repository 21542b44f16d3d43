#pragma once

// Where the edited pair goes: its files written to temporaries and put in place together, with
// the merge's guarantees for its outputs.

#include "output_file.h"
#include "texture_file.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <vector>

// Finishes or undoes what a replacement that was interrupted left in the folders of paths, so
// that files being edited in place are read whole. Throws TConvertError; returns the warnings
// to show, a line each.
[[nodiscard]] std::vector<std::string> SettleFolders(const std::vector<std::string>& paths);

// One file of the edited pair: a temporary in held folders, written whole, then put in place
// with the pair's other file by CommitPair. The texture is written ahead of the checks that
// decide whether it is put in place (as its picture is decoded), so a failure to make or write
// the temporary is kept and told by Finished: where the edit comes to write, as before.
class TPairOutput {
public:
    TPairOutput(TOutputFolders& held, const std::string& path, const std::string& shownName);
    // None is made (a dry run, a target that its checks refuse): Finished then fails as making
    // it would have.
    explicit TPairOutput(const std::string& shownName);

    bool IsMade() const { return FFile != nullptr; }
    // Bytes after those written so far.
    void Append(std::span<const std::uint8_t> bytes);
    // The whole texture, copied inside the system from the file it was loaded from.
    void CopyFrom(const TTextureFile& texture);
    // The temporary, flushed to the disk; throws the failure to make or write it.
    TOutputFile& Finished();

private:
    void Keep(std::exception_ptr failure);

    std::unique_ptr<TOutputFile> FFile;
    std::exception_ptr FFailure;
};

// Replaces the targets of one or two finished outputs all together or not at all.
void CommitPair(const std::vector<TPairOutput*>& outputs);
