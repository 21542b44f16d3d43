/*
 * Wraps the operating system in one set of functions, of which either the Windows half or the
 * POSIX half is compiled. No state is kept between calls. Together they let a file be replaced
 * without a half-written stage: CreateNewFile, then FlushToDisk, then MoveFileOver once the stream
 * is closed, then FlushFolder.
 */
#include "platform.h"

#include "convert_error.h"
#include "file_names.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>
#endif

namespace Platform {

#ifdef _WIN32

std::string ProgramFolder()
{
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            throw ConvertError::InOut(static_cast<int>(GetLastError()));
        // A path that does not fit is cut and its length given as the full buffer size, so only a
        // smaller length is a whole path; otherwise the buffer doubles, 260 to 520 to 1040.
        if (length < path.size()) {
            path.resize(length);
            return FolderPart(path);
        }
        path.resize(path.size() * 2);
    }
}

std::size_t MaxFileNameLength(const std::string&)
{
    constexpr std::size_t ComponentLimit = 255;
    return ComponentLimit;
}

std::FILE* CreateNewFile(const std::string& path)
{
    const int descriptor = _open(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (descriptor < 0)
        return nullptr;
    std::FILE* file = _fdopen(descriptor, "wb");
    // On success the stream owns the descriptor; on failure it is still ours to close.
    if (!file)
        _close(descriptor);
    return file;
}

bool FlushToDisk(std::FILE* file)
{
    // The order matters: _commit reaches only what fflush has already handed to the system.
    return std::fflush(file) == 0 && _commit(_fileno(file)) == 0;
}

bool MoveFileOver(const std::string& from, const std::string& to)
{
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void FlushFolder(const std::string&) {}

#else

namespace {

// The system's I/O error codes, which its messages are chosen by.
int InOutCode(int error)
{
    switch (error) {
    case ENOENT: return 2;
    case ENOTDIR:
    case ENAMETOOLONG: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM: return 5;
    case ENOSPC: return 101;
    // Errors without a case keep their errno value.
    default: return error;
    }
}

} // namespace

std::string ProgramFolder()
{
    std::string path(PATH_MAX, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    // readlink cuts a long path silently, so a completely filled buffer counts as too long and
    // gives 3, as ENAMETOOLONG does.
    if (length < 0 || static_cast<std::size_t>(length) >= path.size())
        throw ConvertError::InOut(length < 0 ? InOutCode(errno) : 3);
    path.resize(static_cast<std::size_t>(length));
    return FolderPart(path);
}

std::size_t MaxFileNameLength(const std::string& folder)
{
    constexpr long Fallback = 255;
    // pathconf gives -1 both on failure and when there is no limit; both take the fallback.
    const long length = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return static_cast<std::size_t>(length > 0 ? length : Fallback);
}

std::FILE* CreateNewFile(const std::string& path)
{
    const int descriptor = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return nullptr;
    std::FILE* file = fdopen(descriptor, "wb");
    if (!file)
        close(descriptor);
    return file;
}

bool FlushToDisk(std::FILE* file)
{
    return std::fflush(file) == 0 && fsync(fileno(file)) == 0;
}

bool MoveFileOver(const std::string& from, const std::string& to)
{
    return std::rename(from.c_str(), to.c_str()) == 0;
}

void FlushFolder(const std::string& folder)
{
    const int descriptor = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    // The new name lives in the folder's own data, which syncing the file need not cover.
    fsync(descriptor);
    close(descriptor);
}

#endif

} // namespace Platform
