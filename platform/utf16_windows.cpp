/*
 * Converts between UTF-8 and UTF-16, first asking the system for the length and then filling a
 * string of exactly that size. Both functions that give UTF-16 share one helper, whose flags
 * decide whether malformed bytes fail the conversion or are replaced.
 */
#include "utf16.h"

#include <windows.h>

#include <algorithm>
#include <limits>

namespace Platform {

namespace {

std::optional<std::wstring> Converted(std::string_view text, DWORD flags)
{
    // The API rejects a length of zero, so without this empty text would pass for malformed.
    if (text.empty())
        return std::wstring();
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return std::nullopt;
    const int length = static_cast<int>(text.size());
    const int wideLength = MultiByteToWideChar(CP_UTF8, flags, text.data(), length, nullptr, 0);
    if (wideLength <= 0)
        return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_UTF8, flags, text.data(), length, wide.data(), wideLength);
    return wide;
}

} // namespace

std::optional<std::wstring> ExactUtf16(std::string_view text)
{
    return Converted(text, MB_ERR_INVALID_CHARS);
}

std::wstring Utf16(std::string_view text)
{
    return Converted(text, 0).value_or(std::wstring());
}

std::string Utf8(std::wstring_view text)
{
    if (text.empty())
        return std::string();
    // The API counts in int, so longer text is cut to the largest int instead of wrapping to a
    // negative length.
    const int length = static_cast<int>(std::min<std::size_t>(text.size(), std::numeric_limits<int>::max()));
    const int utf8Length = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(std::max(utf8Length, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, utf8.data(), utf8Length, nullptr, nullptr);
    return utf8;
}

} // namespace Platform
