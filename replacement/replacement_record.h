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

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Every hidden file that a replacement makes begins so; the lock on the folder tells those of a
// run that is still going from those of one that stopped.
inline constexpr std::string_view HiddenFilePrefix = ".quellgard-";

// One target of a replacement, by names in its folder.
struct TReplacementEntry {
    std::size_t Folder = 0; // which of the replacement's folders it is in
    std::string ShownName;  // as the user typed it
    std::string Target;
    std::string Temporary;  // the new bytes, until they are in place
    std::string Backup;     // the old bytes, while the replacement lasts
    bool Existed = false;   // there was an old file
    // The old bytes are copied to Backup beforehand and the new ones written into the target
    // itself (a shared folder where the target may not be renamed over).
    bool InPlace = false;

    bool operator==(const TReplacementEntry&) const = default;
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

// The folders of a replacement, each open (TFolder), the first the one its record was found in.
using TReplacementFolders = std::vector<std::shared_ptr<Platform::TFolder>>;

// What a record's text says: the ways from its folder to the replacement's others, and every
// entry. Nullopt for a text that is no whole record of this layout, of any length.
struct TRecordText {
    std::vector<std::string> Ways; // the first is its own folder, ""
    std::vector<TReplacementEntry> Entries;
};
std::optional<TRecordText> ParseRecord(std::string_view text);
// Whether text is the start of a record whose writing stopped before its end: the run that
// wrote it replaced nothing yet.
bool IsCutShortRecord(std::string_view text);
// A record is a few lines for a few outputs; anything longer is no record of this program.
inline constexpr std::size_t RecordMaxSize = 16384;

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
