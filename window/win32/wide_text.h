#pragma once

// The text of a Win32 window as UTF-8, the programs' text; the conversions are the platform
// module's (utf16.h).

#include <windows.h>

#include <string>

namespace WideText {

// The text of a window (a caption, an edit box's contents), as UTF-8.
std::string WindowText(HWND window);

} // namespace WideText
