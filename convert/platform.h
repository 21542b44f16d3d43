#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// The few calls into the operating system that the conversion core needs.
namespace Platform {

#ifdef _WIN32
inline constexpr std::string_view PathDelimiters = "\\/:";
#else
inline constexpr std::string_view PathDelimiters = "/";
#endif

// Folder of the running executable, up to and including its last path delimiter.
// Throws the system's I/O error when it cannot be found.
std::string ProgramFolder();

// The longest file name, in bytes, that folder ("" is the current directory) takes.
std::size_t MaxFileNameLength(const std::string& folder);

// Creates path, which must not exist yet, and opens it for binary writing; nullptr on failure.
std::FILE* CreateNewFile(const std::string& path);

// Pushes everything written to file through to the disk.
bool FlushToDisk(std::FILE* file);

// Moves from over to, replacing an existing file in one step.
bool MoveFileOver(const std::string& from, const std::string& to);

// Makes a rename inside folder ("" is the current directory) durable; best effort.
void FlushFolder(const std::string& folder);

} // namespace Platform
