#pragma once

// How a set of outputs replaces its targets so that the folders hold the old files or the new
// ones, whatever stops the program: every output is written whole to a temporary beside its
// target first; then a record of the replacement (the targets, their temporaries and the files
// that keep their old bytes) is flushed to the disk in each folder; then the targets are
// replaced; the record goes when the old bytes are dropped.
//
// What the files on the disk show is enough to finish or undo a replacement, by this program
// or by the next one that finds the record: while a temporary is left, not every target was
// replaced and every one is put back; once all are gone, every target holds the new output.
//
// A record names files by their names in its own folder alone, and the other folders of the
// replacement by the way to them from its own; it is acted on only when it is the user's own.

#include "output_error.h"
#include "platform.h"
#include "record_text.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// What undoing left: outputs whose old state could not be put back, and hidden files that
// could not be removed.
struct TUndoResult {
    std::vector<OutputError::TNotRestored> NotRestored;
    std::vector<std::string> Left;
};

// A hidden name in folder that is not taken yet, ending in ending (".tmp", ".bak", ...).
std::string HiddenNameIn(const std::string& folder, std::string_view ending);

// The folders of a replacement, each open (TFolder), the first the one its record was found in.
using TReplacementFolders = std::vector<std::shared_ptr<Platform::TFolder>>;

// The record of one replacement, in every folder its targets are in.
class TReplacementRecord {
public:
    // Writes the record into each of folders and flushes it; nullopt (with nothing left but
    // what left names) when it cannot be written. The entries' Folder index folders.
    static std::optional<TReplacementRecord> Write(TReplacementFolders folders, std::vector<TReplacementEntry> entries,
                                                   std::vector<std::string>& left);
    // The record name of the user's own in folders (as Write gives them, the first where it was
    // found), read from each; nullopt when a copy is missing or differs from the first.
    static std::optional<TReplacementRecord> Found(TReplacementFolders folders, std::string name,
                                                   std::vector<TReplacementEntry> entries);
    // The part of record name that its copy in folder tells of: the entries there (Folder 0).
    static TReplacementRecord Alone(std::shared_ptr<Platform::TFolder> folder, std::string name,
                                    const std::vector<TReplacementEntry>& entries);

    const std::vector<TReplacementEntry>& Entries() const { return FEntries; }
    const TReplacementFolders& Folders() const { return FFolders; }
    // The full name of a file of an entry's, for messages.
    std::string PathOf(const TReplacementEntry& entry, const std::string& name) const;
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
    TReplacementRecord(TReplacementFolders folders, std::string name, std::vector<TReplacementEntry> entries)
        : FFolders(std::move(folders)), FName(std::move(name)), FEntries(std::move(entries))
    {
    }

    Platform::TFolder& FolderOf(const TReplacementEntry& entry) const { return *FFolders[entry.Folder]; }

    TReplacementFolders FFolders;
    std::string FName; // the file name of each copy
    std::vector<TReplacementEntry> FEntries;
};
