/*
 * Drives the real Win32 window on the test's own thread: actions are sent or posted as window
 * messages, and Pump then empties the queue through the form's own keyboard handling. A modal box
 * blocks the action that opened it, so a thread timer finds the box from inside its message loop
 * and gives it to the next queued handler. File dialogs are answered from a second queue, in the
 * scripted chooser. Both queues must therefore be filled by the Then methods before the action
 * that needs them, and Create must come before anything that touches the form.
 */
#include "form_main_win32_driver.h"

#include "utf16.h"
#include "wide_text.h"
#include "win32_harness.h"

#include <algorithm>

using Win32Harness::ClassOf;
using Platform::Utf16;
using WideText::WindowText;

namespace {

// Both the period of the modal timer and the pause between Show's attempts.
constexpr UINT PollMilliseconds = 10;
// At 10 ms a poll, 1000 polls give a slow box or activation at least ten seconds.
constexpr int MostPolls = 1000;
// In a key state array the high bit of a key's byte means that the key is down.
constexpr BYTE KeyHeld = 0x80;
// A point inside an edit box's text, in its client area.
constexpr int ClickX = 20;
constexpr int ClickY = 10;

bool IsDialogBox(HWND window)
{
    // The system's window class for dialogs, shared by message boxes, file dialogs and task
    // dialogs; the handlers tell them apart by their child controls.
    return ClassOf(window) == "#32770";
}

// The visible dialog boxes (message boxes, open dialogs) of this thread, topmost first.
std::vector<HWND> ShownDialogBoxes()
{
    std::vector<HWND> boxes;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM found) {
            if (IsWindowVisible(window) && IsDialogBox(window))
                reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
            // TRUE keeps the enumeration going; FALSE would stop it at the first window.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&boxes));
    return boxes;
}

// A letter's virtual key code equals its upper-case ASCII code, so Character has to be upper case:
// 'A' is 0x41, while 'a' (0x61) would be a keypad digit. Both Enter keys share VK_RETURN; Press
// tells them apart by the extended bit.
UINT VirtualKey(const TTestKey& key)
{
    switch (key.Name) {
    case TTestKey::Letter: return static_cast<UINT>(key.Character);
    case TTestKey::Tab: return VK_TAB;
    case TTestKey::Enter:
    case TTestKey::KeypadEnter: return VK_RETURN;
    case TTestKey::Escape: return VK_ESCAPE;
    case TTestKey::Space: return VK_SPACE;
    case TTestKey::Backspace: return VK_BACK;
    case TTestKey::Left: return VK_LEFT;
    case TTestKey::Right: return VK_RIGHT;
    case TTestKey::Up: return VK_UP;
    case TTestKey::Down: return VK_DOWN;
    }
    return 0;
}

// Searches direct children only, in z-order. All bits of style must be set in the child; the
// default 0 accepts any style.
HWND ChildOfClass(HWND parent, const char* className, DWORD style = 0)
{
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (ClassOf(child) == className && (static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE)) & style) == style)
            return child;
    return nullptr;
}

TBoxIcon StandardIcon(HWND box)
{
    const HWND iconControl = ChildOfClass(box, "Static", SS_ICON);
    if (!iconControl)
        return TBoxIcon::Other;
    // LoadIconW with a null instance returns shared system icons, so comparing handles identifies
    // the icon and nothing has to be destroyed.
    const auto shown = reinterpret_cast<HICON>(SendMessageW(iconControl, STM_GETICON, 0, 0));
    if (shown == LoadIconW(nullptr, IDI_ERROR))
        return TBoxIcon::Error;
    if (shown == LoadIconW(nullptr, IDI_INFORMATION))
        return TBoxIcon::Information;
    if (shown == LoadIconW(nullptr, IDI_WARNING))
        return TBoxIcon::Warning;
    return TBoxIcon::Other;
}

// A key press in the box, as the keyboard gives it to the box's focused button.
void PressInBox(HWND box, UINT key)
{
    // Without a focus inside the box, the keys go to the box itself.
    const HWND focus = GetFocus() && IsChild(box, GetFocus()) ? GetFocus() : box;
    // Posted, not sent, so that the box's own message loop fetches the keys and applies its dialog
    // navigation to them. The handler can also return before the box closes.
    PostMessageW(focus, WM_KEYDOWN, key, 1);
    // Bits 30 and 31 mark a key that was down and is now released.
    PostMessageW(focus, WM_KEYUP, key, 1 | (LPARAM{3} << 30));
}

// The child windows created while the hook is set, in order, by control identifier.
std::vector<int>* CreatedIds = nullptr;

// A CBT hook runs before the new window is finished, when only the creation data can be relied on.
// For a child window, hMenu holds the control identifier instead of a menu. The result of the next
// hook is passed on, because a nonzero value would prevent the window's creation.
LRESULT CALLBACK RecordCreation(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND && CreatedIds) {
        const CREATESTRUCTW& create = *reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
        if (create.style & WS_CHILD)
            CreatedIds->push_back(static_cast<int>(reinterpret_cast<INT_PTR>(create.hMenu)));
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

std::pair<std::size_t, std::size_t> EditSelection(HWND edit)
{
    DWORD start = 0;
    DWORD end = 0;
    // The positions are fetched through pointers because the message's return value has only 16
    // bits for each.
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {start, end};
}

LONG FontHeight(HFONT font)
{
    LOGFONTW description{};
    GetObjectW(font, sizeof description, &description);
    return description.lfHeight;
}

std::string FontFace(HFONT font)
{
    LOGFONTW description{};
    GetObjectW(font, sizeof description, &description);
    return Platform::Utf8(description.lfFaceName);
}

// Measures the control's text in the given font. A fresh device context has the system font
// selected, so the font must be selected first, and the previous one put back before the context
// is released.
SIZE TextExtent(HWND control, HFONT font)
{
    const std::wstring text = Utf16(WindowText(control));
    const HDC context = GetDC(control);
    const HGDIOBJ previous = SelectObject(context, font);
    SIZE extent{};
    GetTextExtentPoint32W(context, text.c_str(), static_cast<int>(text.size()), &extent);
    SelectObject(context, previous);
    ReleaseDC(control, context);
    return extent;
}

// Turns edges into position and size: left 10, top 20, right 110, bottom 50 becomes 10, 20, 100,
// 30.
FormDesign::TRect Rect(const RECT& rect)
{
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

} // namespace

// Handles what is queued and returns without waiting for more. The form sees each message first,
// and one it handles is not dispatched again. WM_QUIT is dropped so that it cannot end a later
// message loop. A null form is for times when no form exists.
void Pump(TFormMain* form)
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT || (form && form->HandleKeyboard(message)))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

TWin32Modals::TWin32Modals()
{
    Current = this;
    // A timer without a window calls Poll from whichever loop dispatches the thread's messages,
    // including the loop of a modal box, so boxes are answered while the test's own call is still
    // blocked.
    FTimer = SetTimer(nullptr, 0, PollMilliseconds, Poll);
}

TWin32Modals::~TWin32Modals()
{
    KillTimer(nullptr, FTimer);
    // A timer message already queued can still reach Poll after KillTimer; the null makes Poll
    // ignore it.
    Current = nullptr;
}

void CALLBACK TWin32Modals::Poll(HWND, UINT, UINT_PTR, DWORD)
{
    if (Current)
        Current->Answer();
}

// Handles at most one box per poll, the topmost. FBusy keeps a poll that arrives while a handler
// is running, for instance through messages it dispatches, from calling a handler again. After an
// answer, the same box is skipped for 999 polls and taken up again at the 1000th.
void TWin32Modals::Answer()
{
    if (FBusy)
        return;
    const std::vector<HWND> boxes = ShownDialogBoxes();
    // A box that was answered closes at one of the next polls; one that stays is answered again.
    if (boxes.empty() || (boxes.front() == FClosing && ++FClosingPolls < MostPolls))
        return;
    FClosingPolls = 0;
    FBusy = true;
    const HWND box = boxes.front();
    if (FHandlers.empty()) {
        Unexpected.push_back(WindowText(box) + ": " + Win32Harness::BoxText(box));
        // Cancelling lets the blocked call that opened the box return.
        PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
        FClosing = box;
    } else if (FHandlers.front()(box) || ++FTries > MostPolls) {
        // Reached when the handler reports that it is done, or at its 1001st failure; until then
        // it stays at the front and is called again at the next poll.
        FHandlers.pop_front();
        FTries = 0;
        FClosing = box;
    }
    FBusy = false;
}

// Takes one answer per request, in the order they were queued; no path stands for a cancelled
// dialog. An answer meant for another dialog is recorded as unexpected but still used up and
// returned.
std::optional<std::string> TScriptedChooser::Choose(HWND owner, const FormDesign::TComponent& dialog,
                                                    const std::string& lastPath)
{
    Requests.push_back({std::string(dialog.Name), lastPath, owner});
    if (Answers.empty()) {
        Unexpected.push_back(std::string(dialog.Name) + " opened");
        return std::nullopt;
    }
    // Copied, because pop_front destroys the queued element.
    const TAnswer answer = Answers.front();
    Answers.pop_front();
    if (answer.Dialog != dialog.Name)
        Unexpected.push_back("expected " + answer.Dialog + " but " + std::string(dialog.Name) + " opened");
    if (answer.Offered)
        *answer.Offered = lastPath;
    return answer.Path;
}

// The form asks the chooser passed in, or FScripted when there is none. The Then methods for file
// dialogs fill only FScripted.
TWin32FormMainDriver::TWin32FormMainDriver(TFileChooser* chooser) : FChooser(chooser ? *chooser : FScripted) {}

TWin32FormMainDriver::~TWin32FormMainDriver()
{
    // The form goes first, and the messages it leaves are then pumped without it, so that they do
    // not reach the next test's window.
    FForm.reset();
    Pump(nullptr);
}

void TWin32FormMainDriver::Create()
{
    FForm.reset();
    Pump(nullptr);
    FCreatedIds.clear();
    // Set only around the form's construction, so the record holds the children made by the
    // constructor and none created later.
    CreatedIds = &FCreatedIds;
    const HHOOK hook = SetWindowsHookExW(WH_CBT, RecordCreation, nullptr, GetCurrentThreadId());
    FForm = std::make_unique<TFormMain>(GetModuleHandleW(nullptr), FChooser);
    UnhookWindowsHookEx(hook);
    CreatedIds = nullptr;
}

// Shown and active; another program's window may hold the activation for a moment.
void TWin32FormMainDriver::Show()
{
    ShowWindow(FForm->Handle(), SW_SHOW);
    for (int poll = 0; poll < MostPolls && GetActiveWindow() != FForm->Handle(); ++poll) {
        SetForegroundWindow(FForm->Handle());
        Pump(FForm.get());
        if (GetActiveWindow() != FForm->Handle())
            Sleep(PollMilliseconds);
    }
}

void TWin32FormMainDriver::Close()
{
    // The same command as the title bar's close button gives, so the form's own closing logic
    // runs.
    SendMessageW(FForm->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
    Pump(FForm.get());
}

bool TWin32FormMainDriver::IsShown()
{
    return FForm->Handle() && IsWindow(FForm->Handle()) && IsWindowVisible(FForm->Handle());
}

TWindowSeen TWin32FormMainDriver::Window()
{
    const HWND form = FForm->Handle();
    TWindowSeen seen;
    seen.Title = WindowText(form);
    seen.ClientArea = Rect(Win32Harness::ClientRectOnScreen(form));
    const auto style = static_cast<DWORD>(GetWindowLongW(form, GWL_STYLE));
    // WS_CAPTION consists of two bits, one of them WS_BORDER, so the whole mask is compared; a
    // plain border alone would pass a nonzero test.
    seen.FixedSize = (style & WS_CAPTION) == WS_CAPTION && !(style & WS_THICKFRAME);
    seen.MinimiseButton = (style & (WS_SYSMENU | WS_MINIMIZEBOX)) == (WS_SYSMENU | WS_MINIMIZEBOX);
    seen.MaximiseButton = (style & (WS_SYSMENU | WS_MAXIMIZEBOX)) == (WS_SYSMENU | WS_MAXIMIZEBOX);
    seen.FontFamily = FontFace(FForm->Font());
    // A negative lfHeight gives the character height in pixels: -12 is reported as 12.
    seen.FontPixelHeight = -FontHeight(FForm->Font());
    // A window class names a system colour as its index plus one in place of a brush handle.
    seen.ButtonFaceBackground = GetClassLongPtrW(form, GCLP_HBRBACKGROUND) == static_cast<ULONG_PTR>(COLOR_BTNFACE + 1);
    return seen;
}

TComponentSeen TWin32FormMainDriver::Component(const std::string& name)
{
    const HWND control = Find(name);
    const std::string className = ClassOf(control);
    const auto style = static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE));
    using FormDesign::TKind;
    TComponentSeen seen;
    seen.Kind = className == "Static"                        ? TKind::Label
                : className == "Button"                      ? TKind::Button
                : className == "Edit" && (style & ES_MULTILINE) ? TKind::Memo
                : className == "Edit"                        ? TKind::EditBox
                                                             : TKind::OpenDialog;
    // Overrides the class-based choice: whatever is not a direct child of the form counts as an
    // open dialog.
    if (GetParent(control) != FForm->Handle())
        seen.Kind = TKind::OpenDialog;
    const RECT rect = Win32Harness::RectInParent(control);
    seen.Geometry = Rect(rect);
    seen.Text = WindowText(control);
    seen.Enabled = IsWindowEnabled(control) != FALSE;
    if (className == "Edit")
        seen.TextLimit = static_cast<std::size_t>(SendMessageW(control, EM_GETLIMITTEXT, 0, 0));
    // Labels grow from their designed size to their caption.
    const FormDesign::TRect& design = FormDesign::Component(name).Geometry;
    const SIZE extent = TextExtent(control, FForm->Font());
    // With a design width of 60, a caption 72 wide needs at least 72, and one 40 wide still needs
    // 60.
    seen.CaptionFits = seen.Geometry.Width >= std::max<int>(extent.cx, design.Width) &&
                       seen.Geometry.Height >= std::max<int>(extent.cy, design.Height);
    seen.WindowFont = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)) == FForm->Font();
    return seen;
}

// Keeps the order of creation, since the recorded identifiers drive the outer loop; identifiers
// that match no component are left out.
std::vector<std::string> TWin32FormMainDriver::CreatedControls()
{
    std::vector<std::string> names;
    for (const int id : FCreatedIds)
        for (const FormDesign::TComponent& component : FormDesign::Components)
            if (component.Kind != FormDesign::TKind::OpenDialog && TFormMain::ControlId(component.Name) == id)
                names.emplace_back(component.Name);
    return names;
}

// Dialog navigation follows the z-order; the disabled boxes stand in it too.
std::vector<std::string> TWin32FormMainDriver::TabChain()
{
    std::vector<std::string> chain;
    for (HWND child = GetWindow(FForm->Handle(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (GetWindowLongW(child, GWL_STYLE) & WS_TABSTOP)
            chain.push_back(Win32Harness::ComponentName(FForm->Handle(), child));
    return chain;
}

std::string TWin32FormMainDriver::FocusName()
{
    const std::string name = Win32Harness::ComponentName(FForm->Handle(), GetFocus());
    return name.empty() ? "(focus elsewhere)" : name;
}

void TWin32FormMainDriver::Focus(const std::string& name)
{
    SetFocus(Find(name));
    Pump(FForm.get());
}

// Key presses as the keyboard puts them in the queue of the focused control, with the modifier
// keys held in the thread's key state while they are handled.
void TWin32FormMainDriver::Press(const TTestKey& key)
{
    BYTE saved[256];
    GetKeyboardState(saved);
    BYTE held[256];
    std::copy(std::begin(saved), std::end(saved), held);
    if (key.Shift)
        held[VK_SHIFT] = held[VK_LSHIFT] = KeyHeld;
    if (key.Alt)
        held[VK_MENU] = held[VK_LMENU] = KeyHeld;
    SetKeyboardState(held);

    const UINT virtualKey = VirtualKey(key);
    const HWND target = GetFocus() ? GetFocus() : FForm->Handle();
    const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC)) << 16;
    const LPARAM extended = key.Name == TTestKey::KeypadEnter ? LPARAM{1} << 24 : 0;
    const LPARAM context = key.Alt ? LPARAM{1} << 29 : 0;
    const LPARAM released = LPARAM{3} << 30;
    PostMessageW(target, key.Alt ? WM_SYSKEYDOWN : WM_KEYDOWN, virtualKey, 1 | scan | extended | context);
    PostMessageW(target, key.Alt ? WM_SYSKEYUP : WM_KEYUP, virtualKey, 1 | scan | extended | context | released);
    Pump(FForm.get());
    SetKeyboardState(saved);
}

void TWin32FormMainDriver::Click(const std::string& button)
{
    SendMessageW(Find(button), BM_CLICK, 0, 0);
    Pump(FForm.get());
}

void TWin32FormMainDriver::ClickInto(const std::string& name)
{
    const HWND edit = Find(name);
    PostMessageW(edit, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(ClickX, ClickY));
    PostMessageW(edit, WM_LBUTTONUP, 0, MAKELPARAM(ClickX, ClickY));
    Pump(FForm.get());
}

std::string TWin32FormMainDriver::Text(const std::string& name)
{
    return WindowText(Find(name));
}

void TWin32FormMainDriver::SetText(const std::string& name, const std::string& text)
{
    SetWindowTextW(Find(name), Utf16(text).c_str());
}

void TWin32FormMainDriver::PutCaretAtEnd(const std::string& name)
{
    const HWND edit = Find(name);
    const int end = GetWindowTextLengthW(edit);
    SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(end), end);
}

void TWin32FormMainDriver::SelectAll(const std::string& name)
{
    SendMessageW(Find(name), EM_SETSEL, 0, -1);
}

std::pair<std::size_t, std::size_t> TWin32FormMainDriver::Selection(const std::string& name)
{
    return EditSelection(Find(name));
}

std::vector<std::string> TWin32FormMainDriver::LogLines()
{
    return Win32Harness::Lines(WindowText(Find("Memo1")));
}

bool TWin32FormMainDriver::LogScrolledToItsEnd()
{
    const HWND memo = Find("Memo1");
    SCROLLINFO scroll{sizeof scroll, SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(memo, SB_VERT, &scroll);
    const auto lastLine = static_cast<int>(SendMessageW(memo, EM_GETLINECOUNT, 0, 0)) - 1;
    const auto firstShown = static_cast<int>(SendMessageW(memo, EM_GETFIRSTVISIBLELINE, 0, 0));
    return scroll.nMax > static_cast<int>(scroll.nPage) && scroll.nPos + static_cast<int>(scroll.nPage) == scroll.nMax + 1 &&
           firstShown > 0 && firstShown <= lastLine;
}

void TWin32FormMainDriver::ThenChoose(const std::string& dialog, const std::string& path)
{
    FScripted.Answers.push_back({dialog, path});
}

void TWin32FormMainDriver::ThenCancel(const std::string& dialog)
{
    FScripted.Answers.push_back({dialog, std::nullopt});
}

void TWin32FormMainDriver::ThenReadOffered(const std::string& dialog, std::string& offered)
{
    FScripted.Answers.push_back({dialog, std::nullopt, &offered});
}

namespace {

TBoxSeen SeenOf(HWND box, HWND form, const std::string& text)
{
    TBoxSeen seen;
    seen.Title = WindowText(box);
    seen.Text = text;
    seen.Icon = StandardIcon(box);
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (ClassOf(child) == "Button" && IsWindowVisible(child))
            ++seen.Buttons;
    seen.OwnedByWindow = GetWindow(box, GW_OWNER) == form;
    seen.CentredOnScreen = Win32Harness::CentredOnTheScreen(box);
    RECT frame{};
    GetWindowRect(box, &frame);
    seen.Frame = Rect(frame);
    return seen;
}

// The texts of a task dialog's labels, the one that is no icon.
std::string LabelText(HWND box)
{
    std::string text;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (ClassOf(child) == "Static" && (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON)
            text += WindowText(child);
    return text;
}

} // namespace

void TWin32FormMainDriver::ThenReadBox(TBoxSeen& seen, TTestKey::TName key)
{
    const HWND form = FForm->Handle();
    const UINT virtualKey = VirtualKey({key});
    FModals.Then([&seen, virtualKey, form](HWND box) {
        if (!GetDlgItem(box, 0xFFFF))
            return false;
        seen = SeenOf(box, form, Win32Harness::BoxText(box));
        PressInBox(box, virtualKey);
        return true;
    });
}

// The Yes/No box is a task dialog whose Yes button has Yes's identifier.
void TWin32FormMainDriver::ThenAnswerQuestion(TBoxSeen& seen, TQuestionAnswer answer)
{
    const HWND form = FForm->Handle();
    FModals.Then([&seen, answer, form](HWND box) {
        const HWND yes = GetDlgItem(box, IDYES);
        if (!yes)
            return false;
        seen = SeenOf(box, form, LabelText(box));
        if (answer == TQuestionAnswer::Yes)
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), reinterpret_cast<LPARAM>(yes));
        else
            PressInBox(box, answer == TQuestionAnswer::Enter ? VK_RETURN : VK_ESCAPE);
        return true;
    });
}

bool TWin32FormMainDriver::AllAnswered()
{
    Pump(FForm.get());
    return FModals.AllAnswered() && FScripted.Answers.empty();
}

std::vector<std::string> TWin32FormMainDriver::Unexpected()
{
    std::vector<std::string> unexpected = FModals.Unexpected;
    unexpected.insert(unexpected.end(), FScripted.Unexpected.begin(), FScripted.Unexpected.end());
    return unexpected;
}

bool TWin32FormMainDriver::IsActive()
{
    return GetActiveWindow() == FForm->Handle();
}

std::unique_ptr<TFormMainDriver> MakeFormMainDriver()
{
    return std::make_unique<TWin32FormMainDriver>();
}
