/*
 * Builds the texts of failures and warnings about writing outputs. Failures come back as
 * TOutputError objects that the caller throws, while warnings and the lead of a longer message
 * come back as plain strings. The helpers without external linkage join lists and choose between
 * singular and plural, so that the error and the warning about hidden files share one wording.
 * Nothing is kept between calls.
 */
#include "output_error.h"

namespace OutputError {

// The callers pass the name shown to the user, not the temporary file's path, even when it was the
// temporary that could not be made.
TOutputError FileCreate(const std::string& name)
{
    return TOutputError("ファイル " + name + " を作成できません");
}

TOutputError StreamRead()
{
    return TOutputError("ストリームからの読み込みエラー");
}

TOutputError StreamWrite()
{
    return TOutputError("ストリームへの書き込みエラー");
}

TOutputError OutputsNameSameFile(const std::string& firstName, const std::string& secondName)
{
    return TOutputError("The outputs " + firstName + " and " + secondName + " name the same file");
}

TOutputError OutputNotRegularFile(const std::string& name)
{
    return TOutputError("The output " + name + " exists and is not a regular file: it is not replaced");
}

TOutputError OutputReadOnly(const std::string& name)
{
    return TOutputError("The output " + name + " is read-only: it is not replaced");
}

TOutputError OutputIsInput(const std::string& name, const std::string& input)
{
    return TOutputError("The output " + name + " is the loaded file " + input + ": it is not replaced");
}

namespace {

// The separator goes before a part once something has been joined, so none leads or trails: "a"
// and "b" with ", " give "a, b". No parts give an empty string.
std::string Joined(const std::vector<std::string>& parts, std::string_view between)
{
    std::string joined;
    for (const auto& part : parts)
        joined += (joined.empty() ? "" : std::string(between)) + part;
    return joined;
}

std::string HiddenFiles(const std::vector<std::string>& left)
{
    return (left.size() == 1 ? "the hidden file " : "the hidden files ") + Joined(left, ", ");
}

// Noun, verb and pronoun all follow the count: one file reads "the hidden file a is left behind;
// ... removes it", two read "the hidden files a, b are left behind; ... removes them". The list
// must not be empty, for the sentence would then name no file.
std::string HiddenFilesLeft(const std::vector<std::string>& left)
{
    return HiddenFiles(left) + (left.size() == 1 ? " is" : " are") +
           " left behind; the next Generate into the same folder removes " + (left.size() == 1 ? "it" : "them");
}

// An empty KeptIn is tested first: with no old bytes there is no copy to name, and Missing does
// not matter. Otherwise Missing decides whether the text may say that the name holds the new
// output.
std::string NotRestoredPart(const TNotRestored& output)
{
    if (output.KeptIn.empty())
        return output.Name + " could not be removed: it holds the new output, where there was no file before";
    if (output.Missing)
        return output.Name + " could not be put back: its old bytes are kept in " + output.KeptIn;
    return output.Name + " could not be put back: it holds the new output, and its old bytes are kept in " +
           output.KeptIn;
}

} // namespace

// Failure F with outputs A and B reads "F, and A ...; and B ...", so failure should come without a
// closing full stop. Commits call this only when at least one output was not restored.
TOutputError OutputsNotRestored(const std::string& failure, const std::vector<TNotRestored>& outputs)
{
    std::vector<std::string> parts;
    for (const auto& output : outputs)
        parts.push_back(NotRestoredPart(output));
    return TOutputError(failure + ", and " + Joined(parts, "; and "));
}

std::string InterruptedGenerate()
{
    return "A Generate into these outputs was interrupted";
}

// WriteOutputs passes its errors through here, with or without files left. The original message
// stays in front, and the hidden files follow after a semicolon.
TOutputError WithHiddenFilesLeft(const TOutputError& error, const std::vector<std::string>& left)
{
    if (left.empty())
        return error;
    return TOutputError(std::string(error.what()) + "; " + HiddenFilesLeft(left));
}

// The caller passes its own waiting limit as seconds, so the text follows when that limit changes.
TOutputError OutputFolderBusy(const std::string& folder, int seconds)
{
    return TOutputError("The output folder " + folder + " is in use by another Generate: nothing was written "
                         "after waiting " + std::to_string(seconds) + " seconds");
}

TOutputError OutputFolderNotReadable(const std::string& folder)
{
    return TOutputError("The output folder " + folder + " cannot be read, only written into (a drop box?): nothing "
                        "was written. Write the outputs into a folder that you may read too");
}

TOutputError OutputFolderLockBlocked(const std::string& folder, const std::string& lock, const std::string& user)
{
    return TOutputError("The output folder " + folder + " cannot be locked for this Generate: " + lock +
                        ", which belongs to the user " + user + ", stands where its lock goes, and only a file of "
                        "yours that no one else may open can be one: nothing was written. Have " + user +
                        " or the folder's owner remove it, or write the outputs into another folder");
}

TOutputError OutputInOthersGenerate(const std::string& name, const std::string& user, const std::string& record)
{
    return TOutputError("The output " + name + " is being replaced by a Generate of the user " + user +
                        " that has not finished (its record " + record + "): nothing was written");
}

TOutputError OutputInUnreachableGenerate(const std::string& name, const std::string& record, const std::string& folder)
{
    return TOutputError("The output " + name + " was being replaced by a Generate that was interrupted, together with "
                        "files in the folder " + folder + ", which is not there (its record " + record +
                        "): nothing was written");
}

// The text says that nothing the record names was touched, so the caller must have left those
// files alone.
std::string RecordSetAsideWarning(const std::string& record, const std::string& keptAs)
{
    return "Warning: the record " + record + " of an interrupted Generate could not be read; it is set aside as " +
           keptAs + " and nothing it names was touched";
}

// Unlike WithHiddenFilesLeft, this does not check for an empty list; WriteOutputs does so before
// it calls.
std::string HiddenFilesLeftWarning(const std::vector<std::string>& left)
{
    return "Warning: " + HiddenFilesLeft(left);
}

} // namespace OutputError
