#pragma once

// Names as this system takes them: its delimiters, absolute names, device names, when two names
// are one, and the bytes of the texture-name field.

#include <optional>
#include <string>
#include <string_view>

namespace Platform {

#ifdef _WIN32
inline constexpr std::string_view PathDelimiters = "\\/:";
// Names inside the programs are UTF-8, whatever the system's code page.
inline constexpr bool NamesAreUtf8 = true;
inline constexpr bool NamesIgnoreCase = true;
#else
inline constexpr std::string_view PathDelimiters = "/";
// Names are stepped through in the current C locale's multi-byte encoding.
inline constexpr bool NamesAreUtf8 = false;
inline constexpr bool NamesIgnoreCase = false;
#endif

// Whether name stands on its own rather than inside a folder ("/x", "C:\x", "\\server\x").
bool IsAbsolute(std::string_view name);

// Whether name, taken from a file, would make the program reach another machine or a device
// ("\\server\share\...", "\\.\...", "\\?\..." or a device name on Windows); never on other systems.
bool IsRemoteOrDevicePath(std::string_view name);

// Whether the last part of name is one that Windows opens as a device in any folder: CON, PRN,
// AUX, NUL, COM0 ... COM9, LPT0 ... LPT9 (also with the digits 1, 2 and 3 as superscripts), in
// any letter case, with any extension and trailing dots or spaces, and CONIN$ and CONOUT$; never
// on other systems. Nothing in this module opens such a name.
bool IsDeviceName(std::string_view name);

// Whether two names, or two parts of names, are one to the file system: on Windows with letter
// case folded as the file system folds it (on UTF-16, never byte by byte), elsewhere byte for byte.
bool SameName(std::string_view first, std::string_view second);

// The name of the place that the system opens for path, in the one form that every name of that
// place takes, so that two names of a file that does not exist yet can be compared. On Windows:
// the full path with ".." taken from the name, the trailing dots and spaces of every part
// removed, '\' between the parts, an existing folder's links resolved, and the letter case
// folded. Elsewhere: path in its folder made canonical.
std::string PlaceName(const std::string& path);

// The delimiter that the programs put between the parts of a name they make.
inline constexpr char PreferredDelimiter = PathDelimiters.front();

// The texture-name field of a font holds its name in the system's ANSI code page on Windows and
// as the system's bytes elsewhere.
std::string NameFromFieldBytes(std::string_view bytes);
// nullopt when the code page cannot hold name exactly.
std::optional<std::string> FieldBytesFromName(std::string_view name);

} // namespace Platform
