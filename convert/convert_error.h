#pragma once

#include "output_error.h"

#include <cstddef>
#include <string>
#include <vector>

// Every failure of the conversion core is a TConvertError whose what() is exactly the text the
// user sees: the outputs' own type, which their failures are of too. Each message is built once,
// by the function that names it; those of writing outputs are the outputs' own (output_error.h).
using TConvertError = TOutputError;

// The system's "cannot open" message, a type of its own so that a caller can say which file
// it was after.
class TFileOpenError : public TConvertError {
public:
    using TConvertError::TConvertError;
};

namespace ConvertError {

using OutputError::FileCreate;
using OutputError::HiddenFilesLeftWarning;
using OutputError::InterruptedGenerate;
using OutputError::OutputFolderBusy;
using OutputError::OutputIsInput;
using OutputError::OutputNotRegularFile;
using OutputError::OutputReadOnly;
using OutputError::OutputsNameSameFile;
using OutputError::OutputsNotRestored;
using OutputError::StreamRead;
using OutputError::StreamWrite;
using OutputError::TNotRestored;
using OutputError::WithHiddenFilesLeft;

// The system's own file and stream messages.
TFileOpenError FileOpen(const std::string& name);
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
TConvertError OutputTextureNotFound(const std::string& name);
TConvertError OutputTextureOnOtherDrive(const std::string& name);
TConvertError OutputTextureNotInCodePage(const std::string& name);
TConvertError OutputTextureNotReopened(const std::string& name);
TConvertError OutputTextureNameTooLong(const std::string& name, std::size_t length);
TConvertError FontWithoutGlyphTable(const std::string& name, std::size_t size);
// A merge that was to stop on any finding of the checks before it (pair_checks.h).
TConvertError StoppedOnFindings(std::size_t count);

// The pictures that the command-line tool makes of textures.
TConvertError TextureHoldsNoWholeRow(const std::string& name, std::size_t size, std::size_t width);
TConvertError PictureNotMade(const std::string& path, const std::string& reason);
TConvertError PictureNamedAsPairFile(const std::string& name, const std::string& kind, const std::string& extension);
TConvertError FolderNotMade(const std::string& folder);

} // namespace ConvertError
