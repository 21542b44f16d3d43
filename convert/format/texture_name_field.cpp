/*
 * Reads and writes the texture name in a font's fixed-length field as raw bytes; reading returns a
 * view into the font, valid only while those bytes stay in place.
 */
#include "texture_name_field.h"

#include "font_layout.h"

#include <algorithm>
#include <stdexcept>

std::string_view TextureNameBytes(const TMemoryStreamFnt& font)
{
    const auto field = font.Bytes(FontLayout::TextureNameOffset, FontLayout::TextureNameLength);
    return TextureNameBytesOfField(std::string_view(reinterpret_cast<const char*>(field.data()), field.size()));
}

std::string_view TextureNameBytesOfField(std::string_view field)
{
    // Without a zero byte find returns npos, and the whole field is taken.
    std::string_view name = field.substr(0, field.find('\0'));
    // Without the cast, bytes from 0x80 up could compare as negative and be stripped as filler.
    while (!name.empty() && static_cast<unsigned char>(name.back()) <= FontLayout::HighestFillerByte)
        name.remove_suffix(1);
    return name;
}

void WriteTextureName(TMemoryStreamFnt& font, std::string_view name)
{
    if (name.size() > FontLayout::TextureNameMaxLength)
        throw std::length_error("texture name longer than the field");
    const auto field = font.Bytes(FontLayout::TextureNameOffset, FontLayout::TextureNameLength);
    std::fill(field.begin(), field.end(), std::uint8_t{0});
    std::copy(name.begin(), name.end(), field.begin());
}
