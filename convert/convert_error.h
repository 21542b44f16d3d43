#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

// Every failure of the conversion core is a TConvertError whose what() is exactly the text the
// user sees. Each message is built once, by the function that names it.
class TConvertError : public std::runtime_error {
public:
    explicit TConvertError(const std::string& message) : std::runtime_error(message) {}
};

namespace ConvertError {

// The system's own file and stream messages.
TConvertError FileOpen(const std::string& name);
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
TConvertError OutputNotRestored(const std::string& failedName, const std::string& replacedName,
                                const std::string& backupPath);

// The pictures that the command-line tool makes of textures.
TConvertError TextureHoldsNoWholeRow(const std::string& name, std::size_t size, std::size_t width);
TConvertError PictureNotMade(const std::string& path, const std::string& reason);

} // namespace ConvertError
