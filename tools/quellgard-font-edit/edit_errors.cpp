#include "edit_errors.h"

namespace EditError {

TConvertError PictureNotReadable(const std::string& picture, const std::string& why)
{
    return TConvertError("The picture " + picture + " cannot be read: " + why);
}

TConvertError PictureWithSixteenBits(const std::string& picture)
{
    return TConvertError("The picture " + picture +
                         " has 16 bits per channel, which would have to be rounded: save it with 8 bits per channel");
}

TConvertError PictureOfAnotherSize(const std::string& picture, std::size_t width, std::size_t height,
                                   const std::string& texture, std::size_t textureWidth, std::size_t textureRows)
{
    return TConvertError("The picture " + picture + " is " + std::to_string(width) + " x " + std::to_string(height) +
                         " pixels, but the texture " + texture + " is pictured at " + std::to_string(textureWidth) +
                         " x " + std::to_string(textureRows) + " (--width " + std::to_string(textureWidth) + ")");
}

TConvertError TableTooLarge(const std::string& table, std::uint64_t size, std::size_t limit)
{
    return TConvertError("The glyph table " + table + " is " + std::to_string(size) +
                         " bytes, more than a glyph table takes (" + std::to_string(limit) + ")");
}

TConvertError TableNotTaken(const std::string& table, const std::string& why)
{
    return TConvertError("The glyph table " + table + ", " + why);
}

} // namespace EditError
