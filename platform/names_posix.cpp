#include "posix_calls.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iomanip>
#include <limits>
#include <mutex>
#include <sstream>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>
#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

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
