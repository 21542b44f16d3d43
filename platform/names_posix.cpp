/*
 * Treats names as plain bytes, compared and passed on unchanged; only PlaceName consults the file
 * system, through CanonicalFolder.
 */
#include "posix_calls.h"

namespace Platform {

bool IsAbsolute(std::string_view name)
{
    return name.starts_with('/');
}

bool IsRemoteOrDevicePath(std::string_view)
{
    return false;
}

bool IsDeviceName(std::string_view)
{
    return false;
}

bool SameName(std::string_view first, std::string_view second)
{
    return first == second;
}

std::string PlaceName(const std::string& path)
{
    const std::string folder = FolderOf(path);
    const auto canonical = CanonicalFolder(folder);
    // The folder's length marks where the last part starts; that part is kept as written, so a
    // link there is not resolved. Without a canonical folder, path comes back unchanged.
    return canonical ? *canonical + path.substr(folder.size()) : path;
}

std::string NameFromFieldBytes(std::string_view bytes)
{
    return std::string(bytes);
}

std::optional<std::string> FieldBytesFromName(std::string_view name)
{
    return std::string(name);
}

} // namespace Platform
