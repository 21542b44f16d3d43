#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// A failure whose what() is exactly the text the user sees. The conversion's own failures are of
// this type too (TOutputError), so that one handler shows every one. Some carry a detail: a
// second line that says where and why, which the command-line tools print after the message and
// the window leaves out (its boxes show the message alone).
class TOutputError : public std::runtime_error {
public:
    explicit TOutputError(const std::string& message, std::string detail = {})
        : std::runtime_error(message), FDetail(std::move(detail))
    {
    }

    // Empty when the message says it all.
    const std::string& Detail() const { return FDetail; }

private:
    std::string FDetail;
};

// The messages of writing outputs, each built once, by the function that names it.
namespace OutputError {

// The system's own file and stream messages.
TOutputError FileCreate(const std::string& name);
TOutputError StreamRead();
TOutputError StreamWrite();

// Refusals of targets that must never be replaced.
TOutputError OutputsNameSameFile(const std::string& firstName, const std::string& secondName);
TOutputError OutputNotRegularFile(const std::string& name);
TOutputError OutputReadOnly(const std::string& name);
TOutputError OutputIsInput(const std::string& name, const std::string& input);

// An output whose old state could not be put back after a failed replacement: KeptIn holds its
// old bytes (empty for an output that did not exist before), and Missing says that its own
// name is gone.
struct TNotRestored {
    std::string Name;
    std::string KeptIn;
    bool Missing = false;
};
// failure, then what could not be put back.
TOutputError OutputsNotRestored(const std::string& failure, const std::vector<TNotRestored>& outputs);
// The lead of OutputsNotRestored when an earlier run's replacement could not be undone.
std::string InterruptedGenerate();
// error, with the hidden files that a failed replacement left (none: error as it is).
TOutputError WithHiddenFilesLeft(const TOutputError& error, const std::vector<std::string>& left);
TOutputError OutputFolderBusy(const std::string& folder, int seconds);
TOutputError OutputFolderNotReadable(const std::string& folder);
// Something that is not the user's own lock file (lock, whose owner is user) stands at the name
// of the user's lock in folder.
TOutputError OutputFolderLockBlocked(const std::string& folder, const std::string& lock, const std::string& user);
// An output that another user's Generate, not finished, is replacing (record: its record).
TOutputError OutputInOthersGenerate(const std::string& name, const std::string& user, const std::string& record);
// An output that an interrupted Generate was replacing together with files in a folder that is
// no longer where its record says.
TOutputError OutputInUnreachableGenerate(const std::string& name, const std::string& record, const std::string& folder);

// Shown after a replacement that succeeded but left hidden files behind.
std::string HiddenFilesLeftWarning(const std::vector<std::string>& left);
// Shown when a record of the user's own could not be read and was set aside under keptAs.
std::string RecordSetAsideWarning(const std::string& record, const std::string& keptAs);

} // namespace OutputError
