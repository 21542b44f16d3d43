/*
 * Carries one or two output files through creation, writing and a joint commit, and holds back a
 * TConvertError of the early steps until the file is asked for. An output has either a file or a
 * stored failure, so writes after a failure do nothing and Finished is where it surfaces.
 */
#include "pair_output.h"

#include "convert_error.h"

#include <functional>
#include <stdexcept>

std::vector<std::string> SettleFolders(const std::vector<std::string>& paths)
{
    return WriteOutputs(paths, [](TOutputFolders&) {});
}

TPairOutput::TPairOutput(TOutputFolders& held, const std::string& path, const std::string& shownName)
{
    try {
        FFile = std::make_unique<TOutputFile>(held, path, shownName);
    } catch (const TConvertError&) {
        Keep(std::current_exception());
    }
}

TPairOutput::TPairOutput(const std::string& shownName)
    : FFailure(std::make_exception_ptr(ConvertError::FileCreate(shownName)))
{
}

void TPairOutput::Keep(std::exception_ptr failure)
{
    // Letting the file go at the first failure makes later writes return early, so the first
    // reason is the one that stays stored.
    FFile.reset();
    FFailure = failure;
}

void TPairOutput::Append(std::span<const std::uint8_t> bytes)
{
    if (!FFile)
        return;
    try {
        FFile->Append(bytes);
    } catch (const TConvertError&) {
        Keep(std::current_exception());
    }
}

void TPairOutput::CopyFrom(const TTextureFile& texture)
{
    if (!FFile)
        return;
    try {
        FFile->CopyFrom(texture.Unchanged(), texture.Size());
        // A write to the file during the copy would show in its times.
        texture.Unchanged();
    } catch (const TConvertError&) {
        Keep(std::current_exception());
    }
}

TOutputFile& TPairOutput::Finished()
{
    if (FFailure)
        std::rethrow_exception(FFailure);
    FFile->Finish();
    return *FFile;
}

void CommitPair(const std::vector<TPairOutput*>& outputs)
{
    if (outputs.empty() || outputs.size() > 2)
        throw std::logic_error("a pair is one or two files");
    std::vector<std::reference_wrapper<TOutputFile>> finished;
    for (TPairOutput* output : outputs)
        finished.push_back(output->Finished());
    // Reached only when Finished has succeeded for each output, so a failed one leaves both
    // targets as they were.
    TOutputFile::CommitAll(finished);
}
