#pragma once

#include "byte_image.h"

#include <string>
#include <string_view>

// The texture file name that a font's texture-name field gives, as the game and the system see
// it: the name the field holds (texture_name_field.h), decoded from the system's code page where
// names are not its bytes, followed by ".tex".
// Precondition: the font holds the whole field.
std::string ReadTextureName(const TMemoryStreamFnt& font);
// The same for the field's bytes on their own.
std::string TextureNameFromField(std::string_view field);
