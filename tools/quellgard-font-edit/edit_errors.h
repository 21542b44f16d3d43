#pragma once

// The messages of the edits that cannot be made, and of the findings of an edit, each built once.

#include "convert_error.h"

#include <cstddef>
#include <string>

namespace EditError {

TConvertError PictureNotReadable(const std::string& picture, const std::string& why);
TConvertError PictureWithSixteenBits(const std::string& picture);
TConvertError PictureOfAnotherSize(const std::string& picture, std::size_t width, std::size_t height,
                                   const std::string& texture, std::size_t textureWidth, std::size_t textureRows);
TConvertError TableTooLarge(const std::string& table, std::uint64_t size, std::size_t limit);
TConvertError TableNotTaken(const std::string& table, const std::string& why);
TConvertError PairChangedWhileWaiting(const std::string& font, const std::string& texture,
                                      const std::string& textureNow);
TConvertError PictureWithoutTransparency(const std::string& picture, const std::string& texture,
                                         std::size_t madeOpaque, std::size_t pixels);

} // namespace EditError

// The findings of an edit, each a line after "warning: ".
namespace EditFinding {

std::string PartialAlphaCut(const std::string& picture, const std::string& texture, std::size_t madeWhole,
                            std::size_t partial);
std::string EntryMovedOutside(std::size_t entry, const std::string& texture, std::size_t width, std::size_t height);
std::string MoreEntriesMovedOutside(std::size_t count);

} // namespace EditFinding
