#pragma once

// How a pair of outputs replaces its targets so that the folders hold the old pair or the new
// pair, whatever stops the program: every output is written whole to a temporary beside its
// target first; then a record of the replacement (the targets, their temporaries and the files
// that keep their old bytes) is flushed to the disk in each folder; then the targets are
// replaced; the record goes when the old bytes are dropped.
//
// What the files on the disk show is enough to finish or undo a replacement, by this program
// or by the next one that finds the record: while a temporary is left, not every target was
// replaced and every one is put back; once all are gone, every target holds the new output.

#include "output_error.h"

#include <optional>
#include <string>
#include <vector>

// Every hidden file that a replacement makes begins so; the lock on the folder tells those of a
// run that is still going from those of one that stopped.
inline constexpr std::string_view HiddenFilePrefix = ".quellgard-";

// One target of a replacement.
struct TReplacementEntry {
    std::string ShownName; // as the user typed it
    std::string Target;    // full name
    std::string Temporary; // the new bytes, until they are in place
    std::string Backup;    // the old bytes, while the replacement lasts
    bool Existed = false;  // there was an old file
    // The old bytes are copied to Backup beforehand and the new ones written into the target
    // itself (a shared folder where the target may not be renamed over).
    bool InPlace = false;
};

// What undoing left: outputs whose old state could not be put back, and hidden files that
// could not be removed.
struct TUndoResult {
    std::vector<OutputError::TNotRestored> NotRestored;
    std::vector<std::string> Left;
};

// A hidden name in folder that is not taken yet, ending in ending (".tmp", ".bak", ...).
std::string HiddenNameIn(const std::string& folder, std::string_view ending);

// Whether name is one of the hidden files a replacement makes: a temporary, a backup or a record.
bool IsReplacementFile(std::string_view name);
// Whether name is a record among them.
bool IsReplacementRecord(std::string_view name);

// The record of one replacement, in every folder its targets are in.
class TReplacementRecord {
public:
    // Writes the record and flushes it; false (with nothing left but what left names) when it
    // cannot be written.
    static std::optional<TReplacementRecord> Write(std::vector<TReplacementEntry> entries,
                                                   std::vector<std::string>& left);
    // Reads the record at path; nullopt when it is not a whole record (one cut short was
    // written by a run that replaced nothing yet).
    static std::optional<TReplacementRecord> Read(const std::string& path);

    const std::vector<TReplacementEntry>& Entries() const { return FEntries; }
    // The folders of its targets, each ending in a delimiter.
    std::vector<std::string> Folders() const;
    // Every copy's full name.
    std::vector<std::string> Copies() const;
    // Removes every copy; those that cannot be removed go to left.
    void Remove(std::vector<std::string>& left) const;

    // Whether every target holds its new bytes.
    bool IsComplete() const;
    // Finishes a complete replacement: the old bytes go. What cannot be removed goes to left.
    void Finish(std::vector<std::string>& left) const;
    // Puts back every target's old state, judged from the disk, the last target first.
    TUndoResult Undo() const;

private:
    TReplacementRecord(std::string name, std::vector<TReplacementEntry> entries)
        : FName(std::move(name)), FEntries(std::move(entries))
    {
    }

    std::string FName; // the file name of each copy
    std::vector<TReplacementEntry> FEntries;
};
