#pragma once

// Looking at the Win32 window and its message boxes, for the tests in the window's own process
// and for window_probe, which looks from outside it: both read the controls by message, so that
// the same calls serve either side.

#include <windows.h>

#include <string>
#include <vector>

namespace Win32Harness {

std::string ClassOf(HWND window);

// The text of a control, asked for by message: it works from another program too.
std::string ControlText(HWND control);

// The lines of an edit control's text, which separates them by CR LF.
std::vector<std::string> Lines(const std::string& text);

// The design's component whose control is control, or "" for none; form is the main window.
std::string ComponentName(HWND form, HWND control);

// The control of the design's component name in form.
HWND Control(HWND form, const std::string& name);

RECT ClientRectOnScreen(HWND window);
RECT RectInParent(HWND control);

// The text of a message box, and whether it shows an icon (which one cannot be told from
// another program: an icon's handle is its own program's).
std::string BoxText(HWND box);
bool ShowsAnIcon(HWND box);
bool CentredOnTheScreen(HWND window);

// Where the design at dotsPerInch differs from what form shows (the client area, every control;
// labels at least as large); empty when they agree.
std::string ScalingDifferences(HWND form, int dotsPerInch);
// The same for the controls alone.
std::string ControlScalingDifferences(HWND form, int dotsPerInch);

} // namespace Win32Harness
