/*
 * Splits and joins path strings held in the C locale's multibyte encoding. LastDelimiter walks
 * from the start character by character, and the functions for the name, folder and extension cut
 * at the position it returns. A backward search by bytes could stop inside a character.
 */
#include "file_names.h"

#include "platform.h"

#include <cwchar>
#include <filesystem>

namespace {

// Bytes taken by the character at the start of rest; an invalid or cut-off sequence counts as
// one byte and the shift state starts over.
std::size_t CharacterLength(std::string_view rest, std::mbstate_t& state)
{
    const std::size_t length = std::mbrlen(rest.data(), rest.size(), &state);
    if (length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2)) {
        state = std::mbstate_t{};
        return 1;
    }
    // mbrlen returns 0 for a null character; a step of 0 would keep LastDelimiter on that byte
    // forever.
    return length == 0 ? 1 : length;
}

} // namespace

std::string::size_type LastDelimiter(std::string_view delimiters, std::string_view name)
{
    std::mbstate_t state{};
    std::string::size_type last = std::string::npos;
    for (std::size_t position = 0; position < name.size();) {
        const std::size_t length = CharacterLength(name.substr(position), state);
        // In a Shift-JIS locale 0x83 0x5C is one character, so its second byte is not taken for a
        // backslash.
        if (length == 1 && delimiters.find(name[position]) != std::string_view::npos)
            last = position;
        position += length;
    }
    return last;
}

std::string FileNamePart(std::string_view path)
{
    const auto delimiter = LastDelimiter(Platform::PathDelimiters, path);
    return std::string(delimiter == std::string::npos ? path : path.substr(delimiter + 1));
}

std::string FolderPart(std::string_view path)
{
    const auto delimiter = LastDelimiter(Platform::PathDelimiters, path);
    // The delimiter is kept, so that ResolveAgainst can join folder and name by plain
    // concatenation.
    return std::string(delimiter == std::string::npos ? std::string_view() : path.substr(0, delimiter + 1));
}

std::string WithoutExtension(std::string_view name)
{
    const auto delimiter = LastDelimiter(Platform::PathDelimiters, name);
    const auto dot = LastDelimiter(".", name);
    // A dot before the last delimiter belongs to a folder: "a.b/c" stays whole, while "a/b.tex"
    // gives "a/b".
    if (dot == std::string::npos || (delimiter != std::string::npos && dot < delimiter))
        return std::string(name);
    return std::string(name.substr(0, dot));
}

std::string ResolveAgainst(std::string_view folder, std::string_view name)
{
    if (std::filesystem::path(name).is_absolute())
        return std::string(name);
    return std::string(folder) + std::string(name);
}
