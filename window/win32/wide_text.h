#pragma once

// Text is UTF-8 inside the window; the Win32 calls take UTF-16. These convert at those calls.

#include <windows.h>

#include <string>
#include <string_view>

namespace WideText {

std::wstring Utf16(std::string_view utf8);
std::string Utf8(std::wstring_view utf16);

// The text of a window (a caption, an edit box's contents), as UTF-8.
std::string WindowText(HWND window);

} // namespace WideText
