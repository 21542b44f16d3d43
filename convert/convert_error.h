#pragma once

#include "output_error.h"

#include <cstddef>
#include <string>
#include <vector>

// Every failure of the conversion core is a TConvertError whose what() is exactly the text the
// user sees: the outputs' own type, which their failures are of too. Each message is built once,
// by the function that names it; those of writing outputs are the outputs' own (output_error.h).
using TConvertError = TOutputError;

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
TConvertError FileOpen(const std::string& name);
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

} // namespace ConvertError
