#pragma once

// What a run finds of interrupted replacements in the folders it holds, and the decision to
// finish or undo each (output_file.h says what always holds on the disk, and when).

#include "output_error.h"
#include "platform.h"
#include "record_text.h"
#include "replacement_record.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// An output of this run: its target's folder and name, and the output as given, for messages.
struct TOwnTarget {
    std::string Folder;
    std::string Name;
    std::string Path;
};

// A record found in a held folder, as its copy there says.
struct TFoundRecord {
    std::string Folder;
    std::string Name;
    TRecordText Text;
    // Each way's folder, by its full name; nullopt where there is none any more.
    std::vector<std::optional<std::string>> Folders;
};

// The records of the user's own in folder, each with the folders its ways lead to. Another
// user's are only looked at (RefuseWhatOthersReplace); one of the user's that is cut short is
// left for the hidden files' removal, any other that is no whole record is set aside.
std::vector<TFoundRecord> OwnRecordsIn(Platform::TFolder& folder, const std::vector<TOwnTarget>& targets,
                                       std::vector<std::string>& warnings);

// Finishes or undoes each replacement that the records tell of, each once, and says which
// hidden files must stay: those of a replacement that could not be undone or that reaches a
// folder that is not there. The decision is the disk's: a replacement of which a temporary is
// left was not whole, and every target goes back (TReplacementRecord::Undo); one whose
// temporaries are all gone is whole, and its old bytes go (TReplacementRecord::Finish).
class TRecovery {
public:
    explicit TRecovery(const std::map<std::string, std::shared_ptr<Platform::TFolder>>& folders) : Folders(folders) {}

    // Throws, before anything is touched, when a record whose other folder is gone names one
    // of targets.
    void Recover(const std::vector<TFoundRecord>& found, const std::vector<TOwnTarget>& targets);

    const std::map<std::string, std::shared_ptr<Platform::TFolder>>& Folders;
    // The full names of the hidden files that must stay.
    std::set<std::string> Kept;
    // Set when a replacement could not be undone: the message to stop the run with.
    std::optional<TOutputError> Failure;

private:
    void KeepUnreachable(const TFoundRecord& copy, const std::vector<TOwnTarget>& targets);
    void FinishOrUndo(const TReplacementRecord& record);
};
