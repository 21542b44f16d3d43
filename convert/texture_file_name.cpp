/*
 * Both ways in reduce the field to its name bytes first, then share one step that decodes them and
 * appends the extension.
 */
#include "texture_file_name.h"

#include "platform.h"
#include "texture_name_field.h"

namespace {

std::string TextureFileName(std::string_view nameBytes)
{
    return Platform::NameFromFieldBytes(nameBytes) + std::string(TextureExtension);
}

} // namespace

std::string ReadTextureName(const TMemoryStreamFnt& font)
{
    return TextureFileName(TextureNameBytes(font));
}

std::string TextureNameFromField(std::string_view field)
{
    return TextureFileName(TextureNameBytesOfField(field));
}
