// Unit1: the design's name for the window's module; the Win32 window (see Unit1.h).
#include "Unit1.h"

#include "message_box_text.h"
#include "utf16.h"
#include "wide_text.h"

#include <commctrl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

namespace {

using FormDesign::TComponent;
using FormDesign::TKind;
using Platform::Utf16;

constexpr wchar_t ClassName[] = L"TFormMain";
constexpr DWORD FormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD FormExStyle = 0;
// Control identifiers follow the table's order; they stay clear of IDOK and IDCANCEL, which
// dialog navigation sends to the window for Enter and Esc.
constexpr int FirstControlId = 100;
constexpr UINT_PTR LogViewSubclassId = 1;
constexpr WORD IconResourceId = 1;
constexpr SHORT KeyIsDown = static_cast<SHORT>(0x8000);

int Scaled(int value, UINT dotsPerInch)
{
    return MulDiv(value, static_cast<int>(dotsPerInch), FormDesign::DesignedDotsPerInch);
}

// The per-monitor DPI functions came with Windows 10 1607; looked up by name, so that older
// Windows still start the program at the system's DPI.
template <typename TFunction>
TFunction User32Function(const char* name)
{
    const FARPROC found = GetProcAddress(GetModuleHandleW(L"user32.dll"), name);
    TFunction function = nullptr;
    static_assert(sizeof function == sizeof found);
    std::memcpy(&function, &found, sizeof function);
    return function;
}

UINT DotsPerInchOf(HWND window)
{
    using TGetDpiForWindow = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = User32Function<TGetDpiForWindow>("GetDpiForWindow");
    if (getDpiForWindow)
        return getDpiForWindow(window);
    const HDC screen = GetDC(nullptr);
    const int dotsPerInch = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return static_cast<UINT>(dotsPerInch);
}

RECT FrameAround(RECT client, UINT dotsPerInch)
{
    using TAdjustWindowRectExForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = User32Function<TAdjustWindowRectExForDpi>("AdjustWindowRectExForDpi");
    if (adjustForDpi)
        adjustForDpi(&client, FormStyle, FALSE, FormExStyle, dotsPerInch);
    else
        AdjustWindowRectEx(&client, FormStyle, FALSE, FormExStyle);
    return client;
}

// The window's frame for the designed client area, at dotsPerInch.
RECT FormFrame(UINT dotsPerInch)
{
    const FormDesign::TRect& design = FormDesign::FormGeometry;
    const int left = Scaled(design.Left, dotsPerInch);
    const int top = Scaled(design.Top, dotsPerInch);
    return FrameAround({left, top, left + Scaled(design.Width, dotsPerInch), top + Scaled(design.Height, dotsPerInch)},
                       dotsPerInch);
}

HFONT DesignedFont(UINT dotsPerInch)
{
    // A negative height asks for the character height, without the internal leading.
    return CreateFontW(-Scaled(FormDesign::FontPixelHeight, dotsPerInch), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, Utf16(FormDesign::FontFamily).c_str());
}

struct TControlClass {
    const wchar_t* Name;
    DWORD Style;
    DWORD ExStyle;
};

TControlClass ControlClass(TKind kind)
{
    constexpr DWORD child = WS_CHILD | WS_VISIBLE;
    switch (kind) {
    case TKind::Label: return {L"STATIC", child | SS_LEFT | SS_NOPREFIX, 0};
    case TKind::EditBox: return {L"EDIT", child | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE};
    case TKind::Button: return {L"BUTTON", child | WS_TABSTOP | BS_PUSHBUTTON, 0};
    // Read-only and selectable; no WS_HSCROLL but ES_AUTOHSCROLL: long lines do not wrap.
    case TKind::Memo:
        return {L"EDIT", child | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL,
                WS_EX_CLIENTEDGE};
    case TKind::OpenDialog: break;
    }
    throw std::logic_error("a dialog has no control");
}

SIZE TextExtent(HWND control, HFONT font)
{
    const std::wstring text = Utf16(WideText::WindowText(control));
    const HDC context = GetDC(control);
    const HGDIOBJ previous = SelectObject(context, font);
    SIZE extent{};
    GetTextExtentPoint32W(context, text.c_str(), static_cast<int>(text.size()), &extent);
    SelectObject(context, previous);
    ReleaseDC(control, context);
    return extent;
}

bool NoModifierKeys()
{
    return !(GetKeyState(VK_SHIFT) & KeyIsDown) && !(GetKeyState(VK_CONTROL) & KeyIsDown) &&
           !(GetKeyState(VK_MENU) & KeyIsDown);
}

// A key press as the keyboard rules take it: a virtual key from WM_KEYDOWN, or the character of
// WM_SYSCHAR with Alt. The modifier keys held are read from the thread's key state.
TKeyPress KeyPress(WPARAM key, bool alt)
{
    const bool letter = alt ? key <= 0x7F && std::isalpha(static_cast<int>(key)) : key >= 'A' && key <= 'Z';
    TKey kind = TKey::Other;
    if (letter)
        kind = TKey::Letter;
    else if (!alt) {
        switch (key) {
        case VK_RETURN: kind = TKey::Enter; break;
        case VK_ESCAPE: kind = TKey::Escape; break;
        case VK_LEFT: kind = TKey::Left; break;
        case VK_RIGHT: kind = TKey::Right; break;
        case VK_UP: kind = TKey::Up; break;
        case VK_DOWN: kind = TKey::Down; break;
        default: break;
        }
    }
    return {kind, letter ? static_cast<char>(key) : '\0', alt, !alt && !NoModifierKeys()};
}

// Selects an edit box's text when it gets the focus from the keyboard, as dialog navigation does.
void FocusFromKeyboard(HWND control)
{
    SetFocus(control);
    if (SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
        SendMessageW(control, EM_SETSEL, 0, -1);
}

} // namespace

TFormMain::TFormMain(HINSTANCE instance, TFileChooser& fileChooser) : FFileChooser(fileChooser)
{
    CreateForm(instance);
    CreateComponents(instance);
    FController.FormCreate();
    FFocus = Component("ButtonOpenNormal");
}

TFormMain::~TFormMain()
{
    FController.FormDestroy();
    if (FHandle)
        DestroyWindow(FHandle);
    if (FFont)
        DeleteObject(FFont);
}

HWND TFormMain::Component(std::string_view name) const
{
    const auto found = FComponents.find(name);
    if (found == FComponents.end())
        throw std::invalid_argument("no component " + std::string(name));
    return found->second;
}

int TFormMain::ControlId(std::string_view name)
{
    const TComponent& component = FormDesign::Component(name);
    return FirstControlId + static_cast<int>(&component - FormDesign::Components.data());
}

void TFormMain::CreateForm(HINSTANCE instance)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IconResourceId));
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    windowClass.lpszClassName = ClassName;
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        throw std::runtime_error("cannot register the window class");

    const RECT frame = FormFrame(FormDesign::DesignedDotsPerInch);
    CreateWindowExW(FormExStyle, ClassName, Utf16(FormDesign::ApplicationTitle).c_str(), FormStyle, frame.left,
                    frame.top, frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance, this);
    if (!FHandle)
        throw std::runtime_error("cannot create the window");
    FDotsPerInch = DotsPerInchOf(FHandle);
    if (FDotsPerInch != FormDesign::DesignedDotsPerInch) {
        const RECT scaled = FormFrame(FDotsPerInch);
        SetWindowPos(FHandle, nullptr, scaled.left, scaled.top, scaled.right - scaled.left, scaled.bottom - scaled.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void TFormMain::CreateComponent(HINSTANCE instance, const TComponent& component, int id)
{
    if (component.Kind == TKind::OpenDialog) {
        FComponents.emplace(component.Name, nullptr);
        return;
    }
    const TControlClass control = ControlClass(component.Kind);
    const FormDesign::TRect& rect = component.Geometry;
    const HWND created = CreateWindowExW(
        control.ExStyle, control.Name, Utf16(component.Text).c_str(), control.Style | (component.Enabled ? 0 : WS_DISABLED),
        rect.Left, rect.Top, rect.Width, rect.Height, FHandle,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    if (!created)
        throw std::runtime_error("cannot create " + std::string(component.Name));
    if (component.Kind == TKind::EditBox || component.Kind == TKind::Memo)
        SendMessageW(created, EM_SETLIMITTEXT, 0, 0); // 0: as long as the system allows
    FComponents.emplace(component.Name, created);
}

void TFormMain::CreateComponents(HINSTANCE instance)
{
    for (const TComponent& component : FormDesign::Components)
        CreateComponent(instance, component, ControlId(component.Name));
    SetWindowSubclass(Component("Memo1"), LogViewProcedure, LogViewSubclassId, 0);
    SetTabOrder();
    ScaleTo(FDotsPerInch);
}

// Dialog navigation follows the controls' z-order: it is set to the tab order, the disabled boxes
// included (navigation skips them).
void TFormMain::SetTabOrder()
{
    HWND previous = HWND_TOP;
    for (const TComponent* component : FormDesign::TabOrder()) {
        const HWND control = Component(component->Name);
        SetWindowPos(control, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        previous = control;
    }
}

void TFormMain::ScaleTo(UINT dotsPerInch)
{
    FDotsPerInch = dotsPerInch;
    const HFONT previous = FFont;
    FFont = DesignedFont(dotsPerInch);
    SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(FFont), FALSE);
    PlaceComponents();
    if (previous)
        DeleteObject(previous);
}

// Labels grow to their caption, so that a substitute for the designed font never cuts one off;
// at the designed font the size is the designed one.
void TFormMain::PlaceComponents()
{
    for (const TComponent& component : FormDesign::Components) {
        const HWND control = Component(component.Name);
        if (!control)
            continue;
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(FFont), TRUE);
        const FormDesign::TRect& rect = component.Geometry;
        int width = Scaled(rect.Width, FDotsPerInch);
        int height = Scaled(rect.Height, FDotsPerInch);
        if (component.Kind == TKind::Label) {
            const SIZE extent = TextExtent(control, FFont);
            width = std::max<int>(width, extent.cx);
            height = std::max<int>(height, extent.cy);
        }
        SetWindowPos(control, nullptr, Scaled(rect.Left, FDotsPerInch), Scaled(rect.Top, FDotsPerInch), width, height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

std::string_view TFormMain::NameOf(HWND control) const
{
    for (const auto& [name, handle] : FComponents)
        if (handle && handle == control)
            return name;
    return {};
}

std::optional<std::string> TFormMain::ChooseFont(std::string_view dialog, const std::string& lastPath)
{
    return FFileChooser.Choose(FHandle, FormDesign::Component(dialog), lastPath);
}

std::string TFormMain::Text(std::string_view component)
{
    return WideText::WindowText(Component(component));
}

void TFormMain::SetText(std::string_view component, const std::string& text)
{
    SetWindowTextW(Component(component), Utf16(text).c_str());
}

void TFormMain::MoveFocus(bool forward)
{
    FocusFromKeyboard(GetNextDlgTabItem(FHandle, GetFocus(), forward ? FALSE : TRUE));
}

// Key presses and characters go to the keyboard rules first; a button takes its keys as key
// presses, never as a mnemonic without Alt. Then dialog navigation: Tab, Space on a button.
bool TFormMain::HandleKeyboard(MSG& message)
{
    if (!FHandle || (message.hwnd != FHandle && !IsChild(FHandle, message.hwnd)))
        return false;
    const std::string_view focused = NameOf(message.hwnd);
    const bool onButton = FormDesign::FindComponent(focused) && FormDesign::Component(focused).Kind == TKind::Button;
    switch (message.message) {
    case WM_KEYDOWN:
        if (FController.KeyPressed(focused, KeyPress(message.wParam, false)))
            return true;
        break;
    case WM_CHAR:
        if (message.wParam == VK_ESCAPE || onButton)
            return true;
        break;
    case WM_SYSCHAR:
        if (FController.KeyPressed(focused, KeyPress(message.wParam, true)))
            return true;
        break;
    }
    return IsDialogMessageW(FHandle, &message) != FALSE;
}

// A top-level window given the activation puts the focus on itself: the control that had the
// focus gets it back instead.
void TFormMain::Activated(bool active)
{
    if (!active) {
        const HWND focus = GetFocus();
        if (focus && IsChild(FHandle, focus))
            FFocus = focus;
    } else if (FFocus) {
        SetFocus(FFocus);
    }
}

LRESULT CALLBACK TFormMain::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* form = static_cast<TFormMain*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        form->FHandle = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TFormMain*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!form)
        return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        form->FHandle = nullptr;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return form->HandleMessage(message, wParam, lParam);
}

LRESULT TFormMain::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED && lParam) {
            FController.Click(NameOf(reinterpret_cast<HWND>(lParam)));
            return 0;
        }
        break;
    case WM_ACTIVATE:
        Activated(LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam));
        return 0;
    case WM_SETFOCUS:
        if (FFocus)
            SetFocus(FFocus);
        return 0;
    case WM_CTLCOLORSTATIC:
        // A read-only edit asks for a static's colours; the log keeps the window colour.
        if (NameOf(reinterpret_cast<HWND>(lParam)) == "Memo1") {
            const auto context = reinterpret_cast<HDC>(wParam);
            SetTextColor(context, GetSysColor(COLOR_WINDOWTEXT));
            SetBkColor(context, GetSysColor(COLOR_WINDOW));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
        }
        break;
    case WM_DPICHANGED: {
        ScaleTo(LOWORD(wParam));
        const RECT& suggested = *reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(FHandle, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                     suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default: break;
    }
    return DefWindowProcW(FHandle, message, wParam, lParam);
}

// The log: Tab leaves it, and Esc and Enter go to the window's rules like everywhere else;
// a multi-line edit would otherwise keep them, and close the window on Esc.
LRESULT CALLBACK TFormMain::LogViewProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                             DWORD_PTR)
{
    switch (message) {
    case WM_GETDLGCODE:
        return DefSubclassProc(window, message, wParam, lParam) & ~(DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_HASSETSEL);
    case WM_KEYDOWN:
    case WM_CHAR:
        if (wParam == VK_ESCAPE)
            return 0;
        break;
    case WM_NCDESTROY: RemoveWindowSubclass(window, LogViewProcedure, id); break;
    default: break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

void TFormMain::ShowError(const std::string& text)
{
    const std::wstring shown = MessageBoxText::FittingTheScreen(Utf16(text), FHandle);
    MessageBoxW(FHandle, shown.c_str(), Utf16(FormDesign::ApplicationTitle).c_str(), MB_OK | MB_ICONSTOP);
}

// Lines are separated by CR LF in the edit control; the new line's start is scrolled into view.
void TFormMain::AppendLog(const std::string& line)
{
    const HWND Memo1 = Component("Memo1");
    const int length = GetWindowTextLengthW(Memo1);
    const std::wstring text = (length > 0 ? L"\r\n" : L"") + Utf16(line);
    SendMessageW(Memo1, EM_SETSEL, static_cast<WPARAM>(length), length);
    SendMessageW(Memo1, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    const LRESULT lastLine = SendMessageW(Memo1, EM_GETLINECOUNT, 0, 0) - 1;
    const LRESULT lineStart = SendMessageW(Memo1, EM_LINEINDEX, static_cast<WPARAM>(lastLine), 0);
    SendMessageW(Memo1, EM_SETSEL, static_cast<WPARAM>(lineStart), lineStart);
    SendMessageW(Memo1, EM_SCROLLCARET, 0, 0);
}

// Without an owner the box is centred on the screen; task-modal, it still blocks the window.
// Closed, it leaves no window of the program active: the window takes the activation back.
void TFormMain::ShowInformation(const std::string& text)
{
    MessageBoxW(nullptr, Utf16(text).c_str(), Utf16(FormDesign::InformationCaption).c_str(),
                MB_OK | MB_ICONINFORMATION | MB_TASKMODAL);
    SetForegroundWindow(FHandle);
}

// A message box with Yes and No has no Cancel, so Esc could not answer it. In the task dialog
// (Common Controls 6, which the manifest asks for) No carries Cancel's identifier: Esc, the close
// box and Enter on the default button all answer No.
bool TFormMain::AskYesNo(const std::string& text)
{
    const std::wstring caption = Utf16(FormDesign::WarningCaption);
    const std::wstring content = Utf16(text);
    const TASKDIALOG_BUTTON buttons[] = {{IDYES, L"&Yes"}, {IDCANCEL, L"&No"}};
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = FHandle;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_USE_HICON_MAIN;
    config.pszWindowTitle = caption.c_str();
    config.hMainIcon = LoadIconW(nullptr, IDI_WARNING);
    config.pszContent = content.c_str();
    config.cButtons = static_cast<UINT>(std::size(buttons));
    config.pButtons = buttons;
    config.nDefaultButton = IDCANCEL;
    int answer = IDCANCEL;
    return SUCCEEDED(TaskDialogIndirect(&config, &answer, nullptr, nullptr)) && answer == IDYES;
}
