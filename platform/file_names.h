#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

// Splitting file names at path delimiters, with multi-byte awareness (multibyte_text.h).

// Everything after the last path delimiter: "dir/font.fnt" gives "font.fnt".
std::string FileNamePart(std::string_view path);

// Everything up to and including the last path delimiter: "dir/font.fnt" gives "dir/".
std::string FolderPart(std::string_view path);

// The name without its extension: cut at the last '.' when it comes after the last delimiter.
std::string WithoutExtension(std::string_view name);

// A name as a user would mean it from folder: an absolute name stands as it is, any other is
// taken inside folder ("" is the current directory).
std::string ResolveAgainst(std::string_view folder, std::string_view name);

// path as a full name: its folder as the system names it in full (links resolved) followed by
// its last part, or, when that folder does not exist, path taken from the current directory.
std::string AsFullName(const std::string& path);

// The parent folder's name in a path: "..".
inline constexpr std::string_view ParentFolderName = "..";

// The relative way between two folders given as their parts from the root, the first common of
// them shared: ".." for each further part of the first, then each further part of the second,
// each followed by a delimiter ("" when they are one folder).
std::string WayPastCommonParts(std::span<const std::string> fromParts, std::span<const std::string> toParts,
                               std::size_t common);
