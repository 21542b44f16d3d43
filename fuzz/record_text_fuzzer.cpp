// The text of a replacement's record, in memory: the reading of a record found on the disk and
// the test of one whose writing stopped. The input is read as a record's text as it stands; the
// same bytes also make a record of ways and entries, which is written and read back. Each
// record read is checked against a plain statement of what a whole record holds, and read again
// from what the writer makes of it; a record made whole must be read back exactly, one made
// otherwise or too long must be refused, and its writing stopped anywhere is never taken for a
// whole record. A broken invariant or a sanitizer report ends the run with a crash.

#include "fuzzed_inputs.h"
#include "platform.h"
#include "record_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// How every record's text ends.
constexpr std::string_view LastLine = "end\n";
constexpr std::size_t MostWays = 4;
constexpr std::size_t MostEntries = 4;
constexpr std::size_t NameBound = 64;
constexpr std::array<std::string_view, 3> Endings = {TemporaryEnding, BackupEnding, RecordEnding};

// A name in the record's own folder: one part (on this system '/' alone divides names), not
// empty, not a way up, no zero byte.
bool IsPlainName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// A hidden file's name as a replacement makes them: the prefix, a decimal number, the ending.
bool IsHiddenName(std::string_view name, std::string_view ending)
{
    if (!name.starts_with(HiddenFilePrefix) || !name.ends_with(ending) ||
        name.size() <= HiddenFilePrefix.size() + ending.size())
        return false;
    const std::string_view number =
        name.substr(HiddenFilePrefix.size(), name.size() - HiddenFilePrefix.size() - ending.size());
    return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// What a whole record holds: its own folder's way "" first, then ways that are not empty and
// stay on this machine; at least one entry, each in one of those folders, its target a plain
// name, its temporary and its backup hidden names of their kinds.
bool IsWholeRecord(const TRecordText& record)
{
    if (record.Ways.empty() || !record.Ways.front().empty() || record.Entries.empty())
        return false;
    for (std::size_t way = 1; way < record.Ways.size(); ++way) {
        const std::string& text = record.Ways[way];
        if (text.empty() || text.find('\0') != std::string::npos || Platform::IsRemoteOrDevicePath(text))
            return false;
    }
    return std::all_of(record.Entries.begin(), record.Entries.end(), [&](const TReplacementEntry& entry) {
        return entry.Folder < record.Ways.size() && IsPlainName(entry.Target) &&
               IsHiddenName(entry.Temporary, TemporaryEnding) && IsHiddenName(entry.Backup, BackupEnding);
    });
}

// Mostly a hidden name of any of the kinds, else any text.
std::string HiddenOrOther(FuzzedDataProvider& data)
{
    if (data.ConsumeBool())
        return FuzzedText(data, NameBound);
    const std::string_view ending = Endings[data.ConsumeIntegralInRange<std::size_t>(0, Endings.size() - 1)];
    return std::string(HiddenFilePrefix) + std::to_string(data.ConsumeIntegral<std::uint64_t>()) + std::string(ending);
}

// Where the input runs out, a record of one folder and no entry.
TRecordText MadeRecord(FuzzedDataProvider& data)
{
    TRecordText record;
    const std::size_t ways = data.ConsumeIntegralInRange<std::size_t>(1, MostWays);
    record.Ways.push_back(data.ConsumeBool() ? FuzzedText(data, NameBound) : std::string());
    while (record.Ways.size() < ways)
        record.Ways.push_back(FuzzedText(data, NameBound));
    const std::size_t entries = data.ConsumeIntegralInRange<std::size_t>(0, MostEntries);
    for (std::size_t index = 0; index < entries; ++index) {
        TReplacementEntry entry;
        entry.Folder = data.ConsumeIntegralInRange<std::size_t>(0, ways);
        // Now and then a name long enough to take the record past its largest size.
        entry.ShownName = FuzzedText(data, data.ConsumeBool() ? RecordMaxSize : NameBound);
        entry.Target = FuzzedText(data, NameBound);
        entry.Temporary = HiddenOrOther(data);
        entry.Backup = HiddenOrOther(data);
        entry.Existed = data.ConsumeBool();
        entry.InPlace = data.ConsumeBool();
        record.Entries.push_back(std::move(entry));
    }
    return record;
}

// A record found on the disk: what it says holds, it is no record cut short, and the writer's
// text of it reads back the same.
void CheckRead(std::string_view text)
{
    const auto record = ParseRecord(text);
    if (!record)
        return;
    Check(text.size() <= RecordMaxSize, "a record read is no longer than the largest");
    Check(IsWholeRecord(*record), "a record read holds what a whole record holds");
    Check(!IsCutShortRecord(text), "a record read is not also cut short");
    const auto again = ParseRecord(FormatRecord(*record));
    Check(again && *again == *record, "a record read, written again, reads back the same");
}

// A record made of ways and entries: written, it reads back exactly when it is whole and fits,
// and its text stopped at any point before its end is never read as a record.
void CheckWritten(FuzzedDataProvider& data)
{
    const TRecordText record = MadeRecord(data);
    const std::string text = FormatRecord(record);
    const auto read = ParseRecord(text);
    const bool readable = IsWholeRecord(record) && text.size() <= RecordMaxSize;
    Check(read.has_value() == readable, "a written record is read when it is whole and fits, refused otherwise");
    Check(!read || *read == record, "a written record reads back as it was written");
    const std::string_view stopped =
        std::string_view(text).substr(0, data.ConsumeIntegralInRange<std::size_t>(0, text.size() - 1));
    Check(!ParseRecord(stopped), "a record's writing stopped before its end is no record");
    Check(stopped.ends_with(LastLine) || IsCutShortRecord(stopped),
          "a record's writing stopped before its end is cut short");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    CheckRead(std::string_view(reinterpret_cast<const char*>(bytes), size));
    FuzzedDataProvider data(bytes, size);
    CheckWritten(data);
    return 0;
}
