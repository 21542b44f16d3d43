#pragma once

#include "byte_image.h"

#include <string>
#include <string_view>

// The texture-name field of a font names its texture file without the extension.

inline constexpr std::string_view TextureExtension = ".tex";

// The texture file name as the game and the system see it: the field's bytes up to the first
// zero byte, less trailing bytes of 0x20 and below, decoded from the system's code page where
// names are not its bytes, followed by ".tex".
// Precondition: the font holds the whole field.
std::string ReadTextureName(const TMemoryStreamFnt& font);
// The same for the field's bytes on their own.
std::string TextureNameFromField(std::string_view field);

// Clears the field and writes name, already in the field's code page, followed by zero bytes.
// Precondition: name holds at most FontLayout::TextureNameMaxLength bytes.
void WriteTextureName(TMemoryStreamFnt& font, std::string_view name);
