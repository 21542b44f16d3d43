#pragma once

// Windows only: the programs' UTF-8 and the wide API's UTF-16, converted here and nowhere else
// (the platform module, the Win32 window, the sample pairs' GDI glyph drawing and the tests
// that start programs all use it).

#include <optional>
#include <string>
#include <string_view>

namespace Platform {

// nullopt for bytes that are not UTF-8, which no file can be named by.
std::optional<std::wstring> ExactUtf16(std::string_view text);
// For text that is shown: bytes that are not UTF-8 become U+FFFD.
std::wstring Utf16(std::string_view text);
std::string Utf8(std::wstring_view text);

} // namespace Platform
