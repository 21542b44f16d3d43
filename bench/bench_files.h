#pragma once

// The plain system calls that the benchmark's own programs are made of; each failure is printed
// with its file's name and returns false.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace BenchFiles {

using TBytes = std::vector<std::uint8_t>;

inline bool Fail(const std::string& what)
{
    std::perror(what.c_str());
    return false;
}

inline bool WriteAll(int file, const std::uint8_t* bytes, std::size_t size, const std::string& path)
{
    for (std::size_t done = 0; done < size;) {
        const ssize_t put = write(file, bytes + done, size - done);
        if (put <= 0)
            return Fail(path);
        done += static_cast<std::size_t>(put);
    }
    return true;
}

// The file opened for reading, and its size; -1 when it cannot be had.
inline int OpenForReading(const std::string& path, std::uint64_t& size)
{
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (file < 0 || fstat(file, &status) != 0) {
        Fail(path);
        return -1;
    }
    size = static_cast<std::uint64_t>(status.st_size);
    return file;
}

inline bool ReadWhole(const std::string& path, TBytes& bytes)
{
    std::uint64_t size = 0;
    const int file = OpenForReading(path, size);
    if (file < 0)
        return false;
    bytes.resize(static_cast<std::size_t>(size));
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t got = read(file, bytes.data() + done, bytes.size() - done);
        if (got <= 0)
            return Fail(path);
        done += static_cast<std::size_t>(got);
    }
    close(file);
    return true;
}

// Flushes and closes a file that was written.
inline bool FlushAndClose(int file, const std::string& path)
{
    return (fsync(file) == 0 && close(file) == 0) || Fail(path);
}

// A new file with bytes, flushed to the disk.
inline bool WriteFlushed(const std::string& path, const TBytes& bytes)
{
    const int file = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (file < 0)
        return Fail(path);
    return WriteAll(file, bytes.data(), bytes.size(), path) && FlushAndClose(file, path);
}

// size bytes of from copied into to, in the kernel.
inline bool CopyInKernel(int from, int to, std::uint64_t size, const std::string& path)
{
    for (std::uint64_t done = 0; done < size;) {
        const ssize_t copied = copy_file_range(from, nullptr, to, nullptr, size - done, 0);
        if (copied <= 0)
            return Fail(path);
        done += static_cast<std::uint64_t>(copied);
    }
    return true;
}

inline std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

inline bool FlushFolder(const std::string& path)
{
    const int folder = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || fsync(folder) != 0)
        return Fail(FolderOf(path));
    close(folder);
    return true;
}

} // namespace BenchFiles
