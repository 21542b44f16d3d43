#pragma once

// The text of a replacement's record and the names of the hidden files that a replacement
// makes: plain text work, no file is touched here (replacement_record.h writes and reads them).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Every hidden file that a replacement makes begins so; the lock on the folder tells those of a
// run that is still going from those of one that stopped.
inline constexpr std::string_view HiddenFilePrefix = ".quellgard-";
// After the prefix and a number, how each kind of hidden file ends.
inline constexpr std::string_view TemporaryEnding = ".tmp";
inline constexpr std::string_view BackupEnding = ".bak";
inline constexpr std::string_view RecordEnding = ".intent";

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

// Whether name is one of the hidden files a replacement makes: a temporary, a backup or a record.
bool IsReplacementFile(std::string_view name);
// Whether name is a record among them.
bool IsReplacementRecord(std::string_view name);

// What a record's text says: the ways from its folder to the replacement's others, and every
// entry. Nullopt for a text that is no whole record of this layout, of any length.
struct TRecordText {
    std::vector<std::string> Ways; // the first is its own folder, ""
    std::vector<TReplacementEntry> Entries;

    bool operator==(const TRecordText&) const = default;
};
std::optional<TRecordText> ParseRecord(std::string_view text);
// The text of record, each entry's Folder an index into its Ways; ParseRecord reads it back.
std::string FormatRecord(const TRecordText& record);
// Whether text is the start of a record whose writing stopped before its end: the run that
// wrote it replaced nothing yet.
bool IsCutShortRecord(std::string_view text);
// A record is a few lines for a few outputs; anything longer is no record of this program.
inline constexpr std::size_t RecordMaxSize = 16384;
