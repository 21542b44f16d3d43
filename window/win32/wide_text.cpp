/*
 * Reads a window's text as UTF-16 and returns it as UTF-8.
 */
#include "wide_text.h"

#include "utf16.h"

namespace WideText {

std::string WindowText(HWND window)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    const int copied = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    // Drops the terminator's place and any excess from an overestimated length.
    text.resize(static_cast<std::size_t>(copied));
    return Platform::Utf8(text);
}

} // namespace WideText
