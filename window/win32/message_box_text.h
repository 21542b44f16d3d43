#pragma once

// A message box wraps its text only at spaces: a long name without one makes the box wider than
// the screen. Breaking such a name into lines first keeps the box on the screen.

#include <windows.h>

#include <string>
#include <string_view>

namespace MessageBoxText {

// text with line breaks in every run without spaces that is wider than half the work area of the
// monitor that window is on, in the font that message boxes use: after a path delimiter where one
// falls in the second half of a line, otherwise between two characters.
std::wstring FittingTheScreen(std::wstring_view text, HWND window);

} // namespace MessageBoxText
