/*
 * Reads and writes the name inside the font's fixed-length field.
 */
#include "texture_name_field.h"

#include "font_layout.h"
#include "platform.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr std::uint8_t HighestFillerByte = 0x20;

} // namespace

std::string ReadTextureName(const TMemoryStreamFnt& font)
{
    const auto field = font.Bytes(FontLayout::TextureNameOffset, FontLayout::TextureNameLength);
    auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
    // Only the end is stripped, so "a b  " becomes "a b"; a field of filler alone leaves no name
    // bytes.
    while (end != field.begin() && *(end - 1) <= HighestFillerByte)
        --end;
    return Platform::NameFromFieldBytes(std::string(field.begin(), end)) + std::string(TextureExtension);
}

void WriteTextureName(TMemoryStreamFnt& font, std::string_view name)
{
    // Checked before the field is cleared, so a refused name leaves the font unchanged.
    if (name.size() > FontLayout::TextureNameMaxLength)
        throw std::length_error("texture name longer than the field");
    const auto field = font.Bytes(FontLayout::TextureNameOffset, FontLayout::TextureNameLength);
    // Without this, the tail of a longer earlier name would be read as part of the new one.
    std::fill(field.begin(), field.end(), std::uint8_t{0});
    std::copy(name.begin(), name.end(), field.begin());
}
