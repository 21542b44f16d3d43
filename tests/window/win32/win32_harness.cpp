/*
 * Reads what a form's and a message box's windows really show and compares it with the design, so
 * that tests can assert on plain text. Controls are found by the id that the form derives from a
 * component's name, and a component that is an open dialog has no control. The geometry checks
 * measure a window, scale the design's figures to the asked DPI and add each mismatch to one
 * string, so an empty string means that everything matches. Nothing is stored between calls.
 */
#include "win32_harness.h"

#include "Unit1.h"
#include "form_design.h"
#include "utf16.h"
#include "wide_text.h"

#include <cstdlib>

namespace Win32Harness {

namespace {

// The static control that holds a message box's text.
constexpr int MessageBoxTextId = 0xFFFF;
// A box centred on the screen, to within rounding.
constexpr int CentreSlack = 4;

// MulDiv rounds to the nearest whole number, so 5 at one and a half times the designed DPI gives
// 8, not 7.
int Scaled(int value, int dotsPerInch)
{
    return MulDiv(value, dotsPerInch, FormDesign::DesignedDotsPerInch);
}

// Gives the left and top, then the size: edges 10, 20, 110, 45 read "10,20 100x25".
std::string Described(const RECT& rect)
{
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + " " + std::to_string(rect.right - rect.left) +
           "x" + std::to_string(rect.bottom - rect.top);
}

} // namespace

std::string ClassOf(HWND window)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return Platform::Utf8(name);
}

std::string ControlText(HWND control)
{
    // WM_GETTEXT counts the terminating null in the size it is given, hence the extra character;
    // its result leaves the null out, so the resize cuts it off again.
    std::wstring text(static_cast<std::size_t>(SendMessageW(control, WM_GETTEXTLENGTH, 0, 0)) + 1, L'\0');
    const auto copied = SendMessageW(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(copied));
    return Platform::Utf8(text);
}

// Empty text has no lines, but text that ends in a break has an empty last one: "a\r\n" gives "a"
// and "".
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    if (text.empty())
        return lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
    return lines;
}

HWND Control(HWND form, const std::string& name)
{
    return GetDlgItem(form, TFormMain::ControlId(name));
}

std::string ComponentName(HWND form, HWND control)
{
    // A component without a control yields a null handle, so a null control must be ruled out
    // first or it would match that component.
    for (const FormDesign::TComponent& component : FormDesign::Components)
        if (component.Kind != FormDesign::TKind::OpenDialog && control &&
            Control(form, std::string(component.Name)) == control)
            return std::string(component.Name);
    return "";
}

RECT ClientRectOnScreen(HWND window)
{
    RECT client{};
    GetClientRect(window, &client);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    return client;
}

RECT RectInParent(HWND control)
{
    RECT rect{};
    GetWindowRect(control, &rect);
    // The two corners are mapped as two points. For a null control the rect stays all zeros, so a
    // missing control shows up as a difference from its design.
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

std::string BoxText(HWND box)
{
    return ControlText(GetDlgItem(box, MessageBoxTextId));
}

bool ShowsAnIcon(HWND box)
{
    // The box's text is a Static too, so the style decides. SS_ICON is a value within the type
    // mask, not a bit of its own, and needs the whole masked comparison.
    for (HWND child = FindWindowExW(box, nullptr, L"Static", nullptr); child;
         child = FindWindowExW(box, child, L"Static", nullptr))
        if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
            return true;
    return false;
}

bool CentredOnTheScreen(HWND window)
{
    RECT frame{};
    RECT screen{};
    GetWindowRect(window, &frame);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &screen, 0);
    // The sum of two edges is twice the centre, so half the difference is the distance between
    // centres: edges 300 and 510 on a screen from 0 to 800 give 10 / 2 = 5, which is too far.
    return std::abs((frame.left + frame.right) - (screen.left + screen.right)) / 2 <= CentreSlack &&
           std::abs((frame.top + frame.bottom) - (screen.top + screen.bottom)) / 2 <= CentreSlack;
}

std::string ScalingDifferences(HWND form, int dotsPerInch)
{
    if (!form)
        return "no window";
    const FormDesign::TRect& design = FormDesign::FormGeometry;
    const RECT client = ClientRectOnScreen(form);
    // Position and size are rounded separately and then added. At one and a half times the
    // designed DPI, left 1 and width 1 end at 2 + 2 = 4, while scaling the right edge itself would
    // give 3.
    const RECT expected{Scaled(design.Left, dotsPerInch), Scaled(design.Top, dotsPerInch),
                        Scaled(design.Left, dotsPerInch) + Scaled(design.Width, dotsPerInch),
                        Scaled(design.Top, dotsPerInch) + Scaled(design.Height, dotsPerInch)};
    std::string differences;
    if (!EqualRect(&client, &expected))
        differences += "client area at " + Described(client) + "; ";
    return differences + ControlScalingDifferences(form, dotsPerInch);
}

// Leaves the form's own place and size out, so it also serves a form that has been moved.
std::string ControlScalingDifferences(HWND form, int dotsPerInch)
{
    std::string differences;
    for (const FormDesign::TComponent& component : FormDesign::Components) {
        if (component.Kind == FormDesign::TKind::OpenDialog)
            continue;
        const RECT rect = RectInParent(Control(form, std::string(component.Name)));
        const FormDesign::TRect& geometry = component.Geometry;
        const bool label = component.Kind == FormDesign::TKind::Label;
        const int width = rect.right - rect.left;
        const int height = rect.bottom - rect.top;
        const int designedWidth = Scaled(geometry.Width, dotsPerInch);
        const int designedHeight = Scaled(geometry.Height, dotsPerInch);
        // A label may outgrow its designed size but not fall short of it; other controls must
        // match exactly, and the top-left corner must match for both.
        if (rect.left != Scaled(geometry.Left, dotsPerInch) || rect.top != Scaled(geometry.Top, dotsPerInch) ||
            (label ? width < designedWidth || height < designedHeight
                   : width != designedWidth || height != designedHeight))
            differences += std::string(component.Name) + " at " + Described(rect) + "; ";
    }
    return differences;
}

} // namespace Win32Harness
