#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Every failure of the conversion core is a TConvertError whose what() is exactly the text the
// user sees. Each message is built once, by the function that names it. Some carry a detail: a
// second line that says where and why, which the command-line tools print after the message and
// the window leaves out (its boxes show the message alone).
class TConvertError : public std::runtime_error {
public:
    explicit TConvertError(const std::string& message, std::string detail = {})
        : std::runtime_error(message), FDetail(std::move(detail))
    {
    }

    // Empty when the message says it all.
    const std::string& Detail() const { return FDetail; }

private:
    std::string FDetail;
};

// The system's "cannot open" message, a type of its own so that a caller can say which file
// it was after.
class TFileOpenError : public TConvertError {
public:
    using TConvertError::TConvertError;
};

namespace ConvertError {

// The system's own file and stream messages.
TFileOpenError FileOpen(const std::string& name);
TConvertError FileCreate(const std::string& name);
TConvertError StreamRead();
TConvertError StreamWrite();
TConvertError OutOfMemory();
TConvertError InvalidFloatOperation();
// The I/O error of the system, chosen by its error code (2 file not found, 5 access denied, ...).
TConvertError InOut(int code);

// Refusals of files and names the conversion cannot work with.
TConvertError FontTooShortToOpen(const std::string& name, std::size_t size);
TConvertError PairNotLoaded(const std::string& pair);
TConvertError FontTooShortToGenerate(const std::string& pair, const std::string& name, std::size_t size);
TConvertError TextureTooShort(const std::string& pair, const std::string& name, std::size_t size,
                              std::size_t minimum);
// TextureTooShort for a kanji texture of exactly a normal texture's size, with the hint that the
// two fonts may have been given the other way round.
TConvertError KanjiTextureOfNormalSize(const std::string& name, std::size_t size, std::size_t minimum);
// openError of the texture that the font at fontPath names, looked for in the full folder.
TConvertError TextureNotOpened(const TFileOpenError& openError, const std::string& fontPath,
                               const std::string& folder);
TConvertError OutputsNameSameFile(const std::string& firstName, const std::string& secondName);
TConvertError OutputTextureNotFound(const std::string& name);
TConvertError OutputTextureOnOtherDrive(const std::string& name);
TConvertError OutputTextureNotInCodePage(const std::string& name);
TConvertError OutputTextureNotReopened(const std::string& name);
TConvertError OutputNotRegularFile(const std::string& name);
TConvertError OutputReadOnly(const std::string& name);
TConvertError OutputIsInput(const std::string& name, const std::string& input);
TConvertError OutputTextureNameTooLong(const std::string& name, std::size_t length);
TConvertError FontWithoutGlyphTable(const std::string& name, std::size_t size);
// A merge that was to stop on any finding of the checks before it (pair_checks.h).
TConvertError StoppedOnFindings(std::size_t count);

// An output whose old state could not be put back after a failed replacement: KeptIn holds its
// old bytes (empty for an output that did not exist before), and Missing says that its own
// name is gone.
struct TNotRestored {
    std::string Name;
    std::string KeptIn;
    bool Missing = false;
};
// failure, then what could not be put back.
TConvertError OutputsNotRestored(const std::string& failure, const std::vector<TNotRestored>& outputs);
// The lead of OutputsNotRestored when an earlier run's replacement could not be undone.
std::string InterruptedGenerate();
// error, with the hidden files that a failed replacement left (none: error as it is).
TConvertError WithHiddenFilesLeft(const TConvertError& error, const std::vector<std::string>& left);
TConvertError OutputFolderBusy(const std::string& folder, int seconds);

// Shown after a replacement that succeeded but left hidden files behind.
std::string HiddenFilesLeftWarning(const std::vector<std::string>& left);

// The pictures that the command-line tool makes of textures.
TConvertError TextureHoldsNoWholeRow(const std::string& name, std::size_t size, std::size_t width);
TConvertError PictureNotMade(const std::string& path, const std::string& reason);
TConvertError PictureNamedAsPairFile(const std::string& name, const std::string& kind, const std::string& extension);
TConvertError FolderNotMade(const std::string& folder);

} // namespace ConvertError
