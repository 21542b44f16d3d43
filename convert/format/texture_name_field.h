#pragma once

#include "byte_image.h"

#include <string_view>

// The texture-name field of a font names its texture file without the extension.

inline constexpr std::string_view TextureExtension = ".tex";

// The name that the field holds, as its bytes: up to the first zero byte, less trailing bytes of
// 0x20 and below. Precondition: the font holds the whole field.
std::string_view TextureNameBytes(const TMemoryStreamFnt& font);
// The same for the field's bytes on their own.
std::string_view TextureNameBytesOfField(std::string_view field);

// Clears the field and writes name, already in the field's code page, followed by zero bytes.
// Precondition: name holds at most FontLayout::TextureNameMaxLength bytes.
void WriteTextureName(TMemoryStreamFnt& font, std::string_view name);
