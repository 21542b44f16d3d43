/*
 * Cuts and joins paths as text; AsFullName alone also asks for a folder's canonical name. The
 * folder part keeps its closing delimiter, so joining it to the last part gives the path back,
 * which AsFullName relies on.
 */
#include "file_names.h"

#include "multibyte_text.h"
#include "platform.h"


std::string FileNamePart(std::string_view path)
{
    const auto delimiter = LastDelimiter(Platform::PathDelimiters, path);
    return std::string(delimiter == std::string::npos ? path : path.substr(delimiter + 1));
}

std::string FolderPart(std::string_view path)
{
    const auto delimiter = LastDelimiter(Platform::PathDelimiters, path);
    return std::string(delimiter == std::string::npos ? std::string_view() : path.substr(0, delimiter + 1));
}

std::string WithoutExtension(std::string_view name)
{
    const auto delimiter = LastDelimiter(Platform::PathDelimiters, name);
    const auto dot = LastDelimiter(".", name);
    // A dot before the last delimiter belongs to a folder: in "a.b/c" the dot is at 1 and the
    // delimiter at 3, so the name stays whole.
    if (dot == std::string::npos || (delimiter != std::string::npos && dot < delimiter))
        return std::string(name);
    return std::string(name.substr(0, dot));
}

std::string ResolveAgainst(std::string_view folder, std::string_view name)
{
    if (Platform::IsAbsolute(name))
        return std::string(name);
    // Nothing is put between the two, so folder must bring its own closing delimiter.
    return std::string(folder) + std::string(name);
}

std::string AsFullName(const std::string& path)
{
    if (const auto folder = Platform::CanonicalFolder(FolderPart(path)))
        return *folder + FileNamePart(path);
    if (Platform::IsAbsolute(path))
        return path;
    // Without a canonical name here either, path comes back unchanged.
    return Platform::CanonicalFolder("").value_or("") + path;
}

std::string WayPastCommonParts(std::span<const std::string> fromParts, std::span<const std::string> toParts,
                               std::size_t common)
{
    std::string way;
    // Parts {a, b} and {a, c} with common 1 give ".." for b, then c.
    for (std::size_t part = common; part < fromParts.size(); ++part)
        way += std::string(ParentFolderName) + Platform::PreferredDelimiter;
    for (std::size_t part = common; part < toParts.size(); ++part)
        way += toParts[part] + Platform::PreferredDelimiter;
    return way;
}
