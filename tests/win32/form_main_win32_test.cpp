// The Win32 window, created in the test's own process under Wine and driven through its message
// queue: its design, its keyboard, the system's open dialog, and whole conversions through the
// message boxes.

#include "Unit1.h"

#include "fixtures.h"
#include "wide_text.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using WideText::Utf16;
using WideText::Utf8;
using WideText::WindowText;

// The period of the timer that looks for dialog boxes, and also the pause between two tries of
// Show to make the window active.
constexpr UINT PollMilliseconds = 10;
// Bounds every wait here, so that a test fails instead of hanging. At one poll each 10 ms, 1000
// polls are about ten seconds.
constexpr int MostPolls = 1000;
constexpr SHORT KeyIsDown = static_cast<SHORT>(0x8000);
constexpr int OpenDialogFileNameBox = 0x480;  // edt1 in the system's explorer-style template
constexpr int OpenDialogFileNameCombo = 0x47C; // cmb13, where the name box is a combo box
constexpr int OpenDialogFilterBox = 0x470;    // cmb1
constexpr int OpenDialogReadOnlyBox = 0x410;  // chx1
// One and a half times the 96 dots per inch that the design is given in: a font height of 12
// becomes 18 and a client width of 680 becomes 1020.
constexpr int ShownDotsPerInch = 144;

const std::string Title = "Quellgard Font Convertor Ver.0.01";
// The text begins with a carriage return, and the tests compare the whole box text with it, so
// that character counts.
const std::string SuccessText = "\rGenerate successful.";
const std::string NoNormalFontText = "No normal font is loaded: open one before Generate.";

std::string ClassOf(HWND window)
{
    // The zeroed buffer turns a failed call into an empty name, which matches none of the classes
    // asked for here.
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return Utf8(name);
}

// The system gives its message boxes and its common dialogs the same window class, so callers tell
// them apart by the controls inside: a message box has its text in control 0xFFFF, an open dialog
// has a name box.
bool IsDialogBox(HWND window)
{
    return ClassOf(window) == "#32770";
}

// The visible dialog boxes (message boxes, open dialogs) of this thread, topmost first.
std::vector<HWND> ShownDialogBoxes()
{
    std::vector<HWND> boxes;
    // The callback can capture nothing, as the system wants a plain function pointer, so the
    // vector travels through the LPARAM. The enumeration is over when the call returns, so the
    // pointer to the local is good for as long as it is used.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM found) {
            if (IsWindowVisible(window) && IsDialogBox(window))
                reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&boxes));
    return boxes;
}

// Hands every message of this thread's queue to the form's keyboard rules or dispatches it,
// as the program's message loop does, until the queue is empty. WM_QUIT of a closed form is
// taken out with the rest.
void Pump(TFormMain* form)
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        // PeekMessageW hands out WM_QUIT like any other message, and it must not reach the form's
        // rules. The form may be null, when the queue is emptied after the window was destroyed.
        if (message.message == WM_QUIT || (form && form->HandleKeyboard(message)))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// The values are bits that Press tests one by one, so modifiers can be combined with |.
enum TModifier { None = 0, Shift = 1, Alt = 2 };

// Key presses as the keyboard puts them in the queue of the focused control, with the modifier
// keys held in the thread's key state while they are handled.
void Press(TFormMain& form, UINT key, int modifiers = None)
{
    // The whole key state is kept and put back at the end, so that a modifier held for one key
    // press does not leak into the next.
    BYTE saved[256];
    GetKeyboardState(saved);
    BYTE held[256];
    std::copy(std::begin(saved), std::end(saved), held);
    // Code may ask for the plain key or for the left one of the pair, so both are marked. The high
    // bit, 0x80, is the one that means held down.
    if (modifiers & Shift)
        held[VK_SHIFT] = held[VK_LSHIFT] = 0x80;
    if (modifiers & Alt)
        held[VK_MENU] = held[VK_LMENU] = 0x80;
    // Posted key messages do not change the thread's key state, so it is set by hand before the
    // queue is handled.
    SetKeyboardState(held);

    const HWND target = GetFocus() ? GetFocus() : form.Handle();
    // The scan code belongs in bits 16 to 23 of the message's LPARAM, above the repeat count of 1
    // in the low word.
    const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC)) << 16;
    // Bit 29 says that Alt was down while the key was pressed.
    const LPARAM context = (modifiers & Alt) ? LPARAM{1} << 29 : 0;
    // Bits 30 and 31 together mark a release: the key was down before, and it is now going up.
    const LPARAM released = LPARAM{3} << 30;
    // Windows reports a key pressed with Alt as a system key message, from which menu characters
    // such as Alt+O are made, and any other key as a plain one.
    PostMessageW(target, (modifiers & Alt) ? WM_SYSKEYDOWN : WM_KEYDOWN, key, 1 | scan | context);
    PostMessageW(target, (modifiers & Alt) ? WM_SYSKEYUP : WM_KEYUP, key, 1 | scan | context | released);
    // The key takes effect inside this call. If it opens a modal box, that box runs its own loop
    // in here, and TModals answers it before Press returns; its handlers must therefore be queued
    // before the key is pressed.
    Pump(&form);
    SetKeyboardState(saved);
}

// What a message box showed.
struct TBoxSeen {
    std::string Title;
    std::string Text;
    LPCWSTR Icon = nullptr; // IDI_ERROR, IDI_INFORMATION, or nullptr for another
    RECT Frame{};
    HWND Owner = nullptr;
    int Buttons = 0;
};

// Looks at direct children only, from the top of the z-order down, and returns the first one whose
// class name is equal, case included, and which has all the bits of style. A style of 0 accepts
// any child.
HWND ChildOfClass(HWND parent, const char* className, DWORD style = 0)
{
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (ClassOf(child) == className && (static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE)) & style) == style)
            return child;
    return nullptr;
}

// The system's standard icons are shared, so loading one again gives the handle that the box
// already shows, and comparing handles is enough to tell which it is. A box without an icon
// control, or with an icon of its own, gives nullptr.
LPCWSTR StandardIcon(HWND box)
{
    const HWND iconControl = ChildOfClass(box, "Static", SS_ICON);
    if (!iconControl)
        return nullptr;
    const auto shown = reinterpret_cast<HICON>(SendMessageW(iconControl, STM_GETICON, 0, 0));
    for (LPCWSTR icon : {IDI_ERROR, IDI_INFORMATION, IDI_WARNING, IDI_QUESTION})
        if (shown == LoadIconW(nullptr, icon))
            return icon;
    return nullptr;
}

// Must be called while the box is still open, as all of it is read from the live window. 0xFFFF is
// the identifier that the system gives to the text of a message box.
TBoxSeen Seen(HWND box)
{
    TBoxSeen seen;
    seen.Title = WindowText(box);
    seen.Text = WindowText(GetDlgItem(box, 0xFFFF));
    seen.Icon = StandardIcon(box);
    GetWindowRect(box, &seen.Frame);
    seen.Owner = GetWindow(box, GW_OWNER);
    // Hidden buttons are left out, so the count is what a user could press.
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (ClassOf(child) == "Button" && IsWindowVisible(child))
            ++seen.Buttons;
    return seen;
}

// Answers the dialog boxes that a test's actions open, from a timer that runs inside their modal
// loops: each box in turn gets the next handler, and one that no handler expects is recorded
// and cancelled, so that a test never hangs on it. A handler returns whether it is done; one that
// is not (a dialog still filling its list) is called again at the next poll.
class TModals {
public:
    using THandler = std::function<bool(HWND)>;

    // A timer without a window is served by whichever loop dispatches this thread's messages,
    // including the loop inside a modal box. Its callback gets no pointer of ours, so the object
    // is found through Current, and only one TModals may live at a time.
    TModals()
    {
        Current = this;
        FTimer = SetTimer(nullptr, 0, PollMilliseconds, Poll);
    }
    ~TModals()
    {
        // The timer stops before Current is cleared, and Poll still checks Current, so a late call
        // finds nothing to do.
        KillTimer(nullptr, FTimer);
        Current = nullptr;
    }
    // A copy would share the timer with the original, and the first of the two to be destroyed
    // would stop it for both.
    TModals(const TModals&) = delete;
    TModals& operator=(const TModals&) = delete;

    // Handlers are used in the order they are added. Add them before the action that opens the
    // box, because that action does not return until the box is closed.
    void Then(THandler handler) { FHandlers.push_back(std::move(handler)); }
    bool AllAnswered() const { return FHandlers.empty(); }

    // One entry, caption and text, for each box that came when no handler was left. TearDown fails
    // the test if there is any.
    std::vector<std::string> Unexpected;

private:
    static void CALLBACK Poll(HWND, UINT, UINT_PTR, DWORD)
    {
        if (Current)
            Current->Answer();
    }

    void Answer()
    {
        // A handler sends messages to the box, and handling them may let the timer fire again. The
        // flag keeps such a nested call from running the same handler twice or removing it while
        // it runs.
        if (FBusy)
            return;
        const std::vector<HWND> boxes = ShownDialogBoxes();
        // A box that was answered closes at one of the next polls; one that stays is answered again.
        if (boxes.empty() || (boxes.front() == FClosing && ++FClosingPolls < MostPolls))
            return;
        // Reached for a new box, or for one that is still open after MostPolls polls; either way
        // the wait for closing starts afresh.
        FClosingPolls = 0;
        FBusy = true;
        // The topmost box is the one that a user could answer, for example an error box that has
        // opened above another dialog.
        const HWND box = boxes.front();
        if (FHandlers.empty()) {
            Unexpected.push_back(WindowText(box) + ": " + WindowText(GetDlgItem(box, 0xFFFF)));
            // Posted, not sent, so that the box ends its loop after this timer call has returned.
            PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
            FClosing = box;
        } else if (FHandlers.front()(box) || ++FTries > MostPolls) {
            // A handler leaves the queue when it reports that it is done, or when it has asked for
            // more time 1001 times. In the second case the box is still open, so after the closing
            // wait it goes to the next handler, or is recorded as unexpected and cancelled.
            FHandlers.pop_front();
            FTries = 0;
            FClosing = box;
        }
        FBusy = false;
    }

    static inline TModals* Current = nullptr;
    UINT_PTR FTimer = 0;
    std::deque<THandler> FHandlers;
    // The box answered last. It is left alone while it closes, so that the next handler in the
    // queue is not spent on it.
    HWND FClosing = nullptr;
    int FClosingPolls = 0;
    // Counts the polls at which the front handler was not done; it goes back to 0 when that
    // handler is removed.
    int FTries = 0;
    bool FBusy = false;
};

// A key press in the box, as the keyboard gives it to the box's focused button.
void PressInBox(HWND box, UINT key)
{
    // The focus is used only if it lies inside the box; otherwise the keys go to the box itself.
    // They are posted because the box's loop turns Return and Esc into button presses only for
    // messages that it takes from the queue.
    const HWND focus = GetFocus() && IsChild(box, GetFocus()) ? GetFocus() : box;
    PostMessageW(focus, WM_KEYDOWN, key, 1);
    PostMessageW(focus, WM_KEYUP, key, 1 | (LPARAM{3} << 30));
}

// Records the message box, then closes it with key.
TModals::THandler ReadBox(TBoxSeen& seen, UINT key = VK_RETURN)
{
    // The record is held by reference, so the caller's TBoxSeen must live until the box has been
    // answered; the key is copied.
    return [&seen, key](HWND box) {
        // No message text means that this is another kind of dialog, so the handler asks to be
        // called again.
        if (!GetDlgItem(box, 0xFFFF))
            return false;
        seen = Seen(box);
        PressInBox(box, key);
        return true;
    };
}

// Searches all levels below parent, where ChildOfClass stops at the first, and returns the first
// match or nullptr. The edit box inside the dialog's combo box and the list inside its folder view
// need this depth.
HWND DescendantOfClass(HWND parent, const char* className)
{
    struct TSearch {
        const char* ClassName;
        HWND Found;
    } search{className, nullptr};
    EnumChildWindows(
        parent,
        [](HWND child, LPARAM state) {
            auto& wanted = *reinterpret_cast<TSearch*>(state);
            if (ClassOf(child) != wanted.ClassName)
                return TRUE;
            wanted.Found = child;
            // FALSE ends the enumeration, which keeps the first match from being replaced by a
            // later one.
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

// The name box: an edit box inside a combo box in the explorer-style dialog, an edit box of its
// own in older templates.
HWND FileNameBox(HWND dialog)
{
    const HWND combo = GetDlgItem(dialog, OpenDialogFileNameCombo);
    return combo ? DescendantOfClass(combo, "Edit") : GetDlgItem(dialog, OpenDialogFileNameBox);
}

// Whether two names of folders name the same one: the system's names ignore case and may end in
// a delimiter.
bool SameFolder(const std::string& first, const std::string& second)
{
    // Works on a copy and removes each delimiter at the end, so that "C:\fonts\" and "C:\fonts"
    // both become "C:\fonts".
    auto bare = [](const std::string& name) {
        std::wstring wide = Utf16(name);
        while (!wide.empty() && (wide.back() == L'\\' || wide.back() == L'/'))
            wide.pop_back();
        return wide;
    };
    const std::wstring a = bare(first);
    const std::wstring b = bare(second);
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// What the system's open dialog showed.
struct TOpenDialogSeen {
    HWND Owner = nullptr;
    std::string Filter;
    std::string OfferedName;
    std::string Folder;
    // Starts as the opposite of what the test expects, as does Resizable, so a record that was
    // never filled in cannot pass.
    bool ReadOnlyBoxShown = true;
    bool Resizable = false;
};

TOpenDialogSeen SeenOpenDialog(HWND dialog)
{
    TOpenDialogSeen seen;
    seen.Owner = GetWindow(dialog, GW_OWNER);
    const HWND filter = GetDlgItem(dialog, OpenDialogFilterBox);
    // The length that the filter box reports leaves out the terminator, which the next message
    // writes as well, hence one more character.
    std::wstring first(static_cast<std::size_t>(SendMessageW(filter, CB_GETLBTEXTLEN, 0, 0)) + 1, L'\0');
    SendMessageW(filter, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(first.data()));
    // Going through c_str() ends the text at the terminator; the string itself still counts it as
    // a character.
    seen.Filter = Utf8(first.c_str());
    seen.OfferedName = WindowText(FileNameBox(dialog));
    wchar_t folder[MAX_PATH] = {};
    SendMessageW(dialog, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(folder));
    seen.Folder = Utf8(folder);
    const HWND readOnly = GetDlgItem(dialog, OpenDialogReadOnlyBox);
    // The dialog may have the box but keep it hidden, so being there is not enough: it has to be
    // visible to count as shown.
    seen.ReadOnlyBoxShown = readOnly && IsWindowVisible(readOnly);
    seen.Resizable = GetWindowLongW(dialog, GWL_STYLE) & WS_THICKFRAME;
    return seen;
}

// Types path into the system dialog's name box and presses Open, as a user would.
TModals::THandler TypeInOpenDialog(const std::string& path)
{
    // The path is copied into the handler, which runs later from the timer, when the caller's
    // string may be gone.
    return [path](HWND dialog) {
        const HWND name = FileNameBox(dialog);
        // The dialog is still being built: returning false brings the handler back at the next
        // poll.
        if (!name || !IsWindowVisible(name))
            return false;
        SetWindowTextW(name, Utf16(path).c_str());
        // This is the notification that a click on Open sends. Posting it lets the handler return
        // before the dialog acts on the name and closes or changes folder.
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
        return true;
    };
}

// Goes to folder by typing its name, as a user would, then records the names that the file list
// shows there once it shows any, and cancels.
TModals::THandler ListOpenDialog(std::vector<std::string>& listed, const std::string& folder)
{
    // The flag typed lives in the handler itself and keeps its value from poll to poll, which is
    // why the lambda is mutable.
    return [&listed, folder, typed = false](HWND dialog) mutable {
        wchar_t shown[MAX_PATH] = {};
        SendMessageW(dialog, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(shown));
        // The first polls only steer the dialog to the folder. The name is typed once, and the
        // later polls wait for the dialog to arrive; typing it at each poll would press Open again
        // and again.
        if (!SameFolder(Utf8(shown), folder)) {
            if (!typed)
                typed = TypeInOpenDialog(folder)(dialog);
            return false;
        }
        const HWND view = DescendantOfClass(dialog, "SysListView32");
        const auto count = view ? static_cast<int>(SendMessageW(view, LVM_GETITEMCOUNT, 0, 0)) : 0;
        // The list is filled some time after the folder has changed, so an empty one is taken as
        // not ready yet. A folder with nothing to list would use up the handler's tries, so tests
        // need at least one file that matches.
        if (count == 0)
            return false;
        listed.clear();
        for (int item = 0; item < count; ++item) {
            wchar_t text[MAX_PATH] = {};
            LVITEMW row{};
            row.iSubItem = 0;
            row.pszText = text;
            row.cchTextMax = MAX_PATH;
            SendMessageW(view, LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&row));
            listed.push_back(Utf8(text));
        }
        // The dialog's own order does not matter after this. The sort compares bytes, which puts
        // capitals before small letters: "B.FNT" comes before "a.fnt".
        std::sort(listed.begin(), listed.end());
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        return true;
    };
}

// Records what the open dialog shows, then cancels it.
TModals::THandler ReadOpenDialog(TOpenDialogSeen& seen)
{
    return [&seen](HWND dialog) {
        const HWND name = FileNameBox(dialog);
        if (!name || !IsWindowVisible(name))
            return false;
        seen = SeenOpenDialog(dialog);
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        return true;
    };
}

// Answers the window's open dialogs with the paths a test gives, recording each request.
class TScriptedChooser : public TFileChooser {
public:
    struct TRequest {
        std::string Dialog;
        std::string Offered;
        HWND Owner;
    };

    std::optional<std::string> Choose(HWND owner, const FormDesign::TComponent& dialog,
                                      const std::string& lastPath) override
    {
        // The request is recorded before the answer is looked up, so a dialog that is cancelled
        // counts as asked for too.
        Requests.push_back({std::string(dialog.Name), lastPath, owner});
        // With no answer left the dialog counts as cancelled, so a test that only wants to see
        // which dialog opens need not queue anything.
        if (Answers.empty())
            return std::nullopt;
        auto answer = Answers.front();
        Answers.pop_front();
        return answer;
    }

    std::deque<std::optional<std::string>> Answers;
    std::vector<TRequest> Requests;
};

// Splits at CR LF: "a\r\nb" gives "a" and "b", and text that ends in CR LF gives an empty last
// line. Empty text gives no lines at all rather than one empty line, so an untouched log compares
// equal to an empty list.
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

// GetClientRect counts from the window's own corner, so both corner points are mapped to the
// screen; a null target window stands for the screen.
RECT ClientRectOnScreen(HWND window)
{
    RECT client;
    GetClientRect(window, &client);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    return client;
}

// The way back: from screen coordinates to those of the parent's client area, in which the
// design's table gives its positions.
RECT RectInParent(HWND control)
{
    RECT rect;
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// The start and end of the selected characters. They are equal when there is only a caret and
// nothing is selected.
std::pair<DWORD, DWORD> Selection(HWND edit)
{
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {start, end};
}

// A negative height, as the tests expect, is the height of the characters themselves; a positive
// one would be that of the whole line cell.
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
    return Utf8(description.lfFaceName);
}

// The stops of the Tab key in order, beginning with the control that has the focus when the window
// opens. The four disabled boxes are missing, as the focus skips them.
const char* const TabCycle[] = {"ButtonOpenNormal",    "ButtonOpenKanji", "EditFileFntGenerate",
                                "EditFileTexGenerate", "ButtonGenerate",  "Memo1"};

// Gives each test a new form whose open dialogs are answered by FChooser and whose message boxes
// are answered by FModals. A test queues the answers first, then presses keys or clicks, and then
// reads the controls; TearDown checks that every queued handler was used and that no other box
// appeared.
class FormMainWin32 : public ::testing::Test {
protected:
    void SetUp() override { Create(FChooser); }

    void TearDown() override
    {
        // The message after << is evaluated only when the check fails, so front() is not called on
        // an empty list.
        EXPECT_TRUE(FModals.Unexpected.empty()) << FModals.Unexpected.front();
        EXPECT_TRUE(FModals.AllAnswered());
        // The form goes first and the queue is emptied after it, so that what its destruction
        // leaves there, WM_QUIT included, does not reach the next test.
        FForm.reset();
        Pump(nullptr);
    }

    void Create(TFileChooser& chooser)
    {
        // The old form is destroyed before the new one is made, so there are not two at once when
        // a test calls this again after SetUp.
        FForm.reset();
        Pump(nullptr);
        FForm = std::make_unique<TFormMain>(GetModuleHandleW(nullptr), chooser);
    }

    // Shown and active; another program's window may hold the activation for a moment.
    void Show()
    {
        ShowWindow(FForm->Handle(), SW_SHOW);
        // Activation can fail at first, so it is asked for again, with a pause, until it holds or
        // MostPolls tries are used up. Keyboard tests depend on it, because the focus belongs to
        // the active window.
        for (int poll = 0; poll < MostPolls && GetActiveWindow() != FForm->Handle(); ++poll) {
            SetForegroundWindow(FForm->Handle());
            Pump(FForm.get());
            if (GetActiveWindow() != FForm->Handle())
                Sleep(PollMilliseconds);
        }
        ASSERT_EQ(GetActiveWindow(), FForm->Handle());
    }

    HWND Find(const char* name) const { return FForm->Component(name); }
    std::string FocusName() const
    {
        // The open dialogs are components without a window, so their handle is null. Without the
        // check on Kind, a moment with no focus at all, when GetFocus() is null too, would be
        // reported as one of them.
        for (const FormDesign::TComponent& component : FormDesign::Components)
            if (component.Kind != FormDesign::TKind::OpenDialog && FForm->Component(component.Name) == GetFocus())
                return std::string(component.Name);
        return "(focus elsewhere)";
    }
    std::vector<std::string> LogLines() const { return Lines(WindowText(Find("Memo1"))); }
    void Focus(const char* name)
    {
        SetFocus(Find(name));
        Pump(FForm.get());
    }
    void Click(const char* button)
    {
        // The message is sent, so the button's whole action, with any modal box that it opens, is
        // over when this returns.
        SendMessageW(Find(button), BM_CLICK, 0, 0);
        Pump(FForm.get());
    }
    void Open(const char* button, const std::string& path)
    {
        // The answer has to be in the queue before the click, because the form asks the chooser
        // during it.
        FChooser.Answers.push_back(path);
        Click(button);
    }
    void SetText(const char* name, const std::string& text) { SetWindowTextW(Find(name), Utf16(text).c_str()); }
    void PairsIn(const TTempFolder& folder)
    {
        // The texture files carry the names that NormalFont and KanjiFont are made with,
        // "normal_tex" and "kanji_tex", plus ".tex"; loading a font looks for its texture under
        // that name in the same folder.
        WriteFontPair(folder, "normal.fnt", NormalFont, "normal_tex.tex", NormalTexture);
        WriteFontPair(folder, "kanji.fnt", KanjiFont, "kanji_tex.tex", KanjiTexture);
    }

    TModals FModals;
    TScriptedChooser FChooser;
    std::unique_ptr<TFormMain> FForm;
    // Each font and texture is made with a number of its own, from 1 to 4, so that the normal and
    // the kanji data cannot be mistaken for each other in the merged result.
    TBytes NormalFont = MakeFont("normal_tex", 1, 15000);
    TBytes KanjiFont = MakeFont("kanji_tex", 2, 14700);
    TBytes NormalTexture = PatternBytes(NormalTextureSize, 3);
    TBytes KanjiTexture = PatternBytes(KanjiTextureSize, 4);
};

TEST_F(FormMainWin32, WindowSettings)
{
    Show();
    const HWND form = FForm->Handle();
    EXPECT_EQ(WindowText(form), Title);
    const RECT client = ClientRectOnScreen(form);
    EXPECT_EQ(client.left, 207);
    EXPECT_EQ(client.top, 107);
    EXPECT_EQ(client.right - client.left, 680);
    EXPECT_EQ(client.bottom - client.top, 376);
    const auto style = static_cast<DWORD>(GetWindowLongW(form, GWL_STYLE));
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX),
              DWORD{WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX});
    EXPECT_FALSE(style & WS_THICKFRAME) << "the size is fixed";
    // A window class names a system colour as its background by the colour's index plus one, in
    // place of a brush handle.
    EXPECT_EQ(GetClassLongPtrW(form, GCLP_HBRBACKGROUND), static_cast<ULONG_PTR>(COLOR_BTNFACE + 1));
    EXPECT_NE(GetClassLongPtrW(form, GCLP_HICON), 0u) << "the program's icon";
    EXPECT_EQ(FontFace(FForm->Font()), "MS UI Gothic");
    EXPECT_EQ(FontHeight(FForm->Font()), -12);
    for (const FormDesign::TComponent& component : FormDesign::Components) {
        // The open dialogs have no window and are passed over here.
        if (const HWND control = FForm->Component(component.Name)) {
            EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), FForm->Font()) << component.Name;
        }
    }
}

// One control as the design has it at 96 dots per inch. The right and bottom edges lie just
// outside the control: 88 to 337 is a width of 249.
struct TComponentRow {
    const char* Name;
    const char* Class;
    RECT Geometry; // left, top, right, bottom
    const char* Text;
    bool Enabled;
};

// The table below keeps the c_str() pointers of these two strings, so they must be defined before
// it and must not change.
const std::string DefaultFontText = DefaultFont;
const std::string DefaultTextureText = DefaultTexture;

const TComponentRow ComponentRows[] = {
    {"LabelFileNormal", "Static", {8, 8, 67, 20}, "FontNormal", true},
    {"LabelFileKanji", "Static", {8, 40, 56, 52}, "FontKanji", true},
    {"LabelFileGenerate", "Static", {8, 72, 77, 84}, "FontGenerate", true},
    {"EditFileFntNormal", "Edit", {88, 8, 337, 28}, "", false},
    {"EditFileFntKanji", "Edit", {88, 40, 337, 60}, "", false},
    {"EditFileFntGenerate", "Edit", {88, 72, 337, 92}, DefaultFontText.c_str(), true},
    {"ButtonGenerate", "Button", {600, 96, 675, 121}, "&Generate", true},
    {"EditFileTexNormal", "Edit", {344, 8, 593, 28}, "", false},
    {"EditFileTexKanji", "Edit", {344, 40, 593, 60}, "", false},
    {"EditFileTexGenerate", "Edit", {344, 72, 593, 92}, DefaultTextureText.c_str(), true},
    {"ButtonOpenNormal", "Button", {600, 8, 675, 33}, "&OpenNormal", true},
    {"ButtonOpenKanji", "Button", {600, 40, 675, 65}, "Open&Kanji", true},
    {"Memo1", "Edit", {16, 136, 657, 369}, "", true},
};

// GoogleTest finds this by its name and prints the row's control in its messages instead of the
// bytes of the struct.
void PrintTo(const TComponentRow& row, std::ostream* out)
{
    *out << row.Name;
}

class ComponentTable : public FormMainWin32, public ::testing::WithParamInterface<TComponentRow> {};

SIZE TextExtent(HWND control, HFONT font)
{
    const std::wstring text = Utf16(WindowText(control));
    const HDC context = GetDC(control);
    // The text is measured with the form's font, as a new device context starts with another one.
    // The old font is selected back before the context is released.
    const HGDIOBJ previous = SelectObject(context, font);
    SIZE extent{};
    GetTextExtentPoint32W(context, text.c_str(), static_cast<int>(text.size()), &extent);
    SelectObject(context, previous);
    ReleaseDC(control, context);
    return extent;
}

TEST_P(ComponentTable, Matches)
{
    const TComponentRow& row = GetParam();
    const HWND control = Find(row.Name);
    ASSERT_TRUE(control);
    EXPECT_EQ(GetParent(control), FForm->Handle());
    EXPECT_STRCASEEQ(ClassOf(control).c_str(), row.Class);
    const RECT rect = RectInParent(control);
    EXPECT_EQ(rect.left, row.Geometry.left);
    EXPECT_EQ(rect.top, row.Geometry.top);
    // A label's size follows its caption as the font draws it, so the table gives only its least
    // size and the caption must fit in it. The other controls must match exactly.
    if (ClassOf(control) == "Static") {
        const SIZE extent = TextExtent(control, FForm->Font());
        EXPECT_GE(rect.right, row.Geometry.right);
        EXPECT_GE(rect.bottom, row.Geometry.bottom);
        EXPECT_GE(rect.right - rect.left, extent.cx) << "the caption is not cut off";
        EXPECT_GE(rect.bottom - rect.top, extent.cy);
    } else {
        EXPECT_EQ(rect.right, row.Geometry.right);
        EXPECT_EQ(rect.bottom, row.Geometry.bottom);
    }
    EXPECT_EQ(WindowText(control), row.Text);
    EXPECT_EQ(IsWindowEnabled(control) != FALSE, row.Enabled);
    if (ClassOf(control) == "Edit") {
        // An edit control starts with a limit of some 30,000 characters, which long paths and a
        // growing log should not run into; the boxes must have had theirs raised to at least 2 to
        // the power of 30.
        EXPECT_GE(static_cast<std::size_t>(SendMessageW(control, EM_GETLIMITTEXT, 0, 0)), std::size_t{1} << 30);
    }
}

INSTANTIATE_TEST_SUITE_P(Components, ComponentTable, ::testing::ValuesIn(ComponentRows),
                         [](const auto& row) { return std::string(row.param.Name); });

// The child windows created while the hook is set, in order, by control identifier.
std::vector<int>* CreatedIds = nullptr;

// The system calls this before each window of the thread is made. For a child window the menu
// field holds the control's identifier; for a top-level one it would be a menu, so only children
// are recorded.
LRESULT CALLBACK RecordCreation(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND && CreatedIds) {
        const CREATESTRUCTW& create = *reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
        if (create.style & WS_CHILD)
            CreatedIds->push_back(static_cast<int>(reinterpret_cast<INT_PTR>(create.hMenu)));
    }
    // A result other than 0 would stop the window from being created, so the hook adds no answer
    // of its own.
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(FormMainWin32, CreationAndTabOrder)
{
    std::vector<int> created;
    CreatedIds = &created;
    // Limited to this thread, whose code holds the procedure, so no module has to be given.
    const HHOOK hook = SetWindowsHookExW(WH_CBT, RecordCreation, nullptr, GetCurrentThreadId());
    Create(FChooser);
    // The hook is removed before the pointer is cleared, and both happen while the vector that it
    // fills is still alive.
    UnhookWindowsHookEx(hook);
    CreatedIds = nullptr;
    std::vector<std::string> names;
    // Turns the identifiers into names through the controls of the new form, keeping the order of
    // creation.
    for (const int id : created)
        for (const TComponentRow& row : ComponentRows)
            if (GetDlgCtrlID(Find(row.Name)) == id)
                names.push_back(row.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"LabelFileNormal", "LabelFileKanji", "LabelFileGenerate",
                                               "EditFileFntNormal", "EditFileFntKanji", "EditFileFntGenerate",
                                               "ButtonGenerate", "EditFileTexNormal", "EditFileTexKanji",
                                               "EditFileTexGenerate", "ButtonOpenNormal", "ButtonOpenKanji", "Memo1"}));
    EXPECT_EQ(FForm->Component("OpenDialogFileFntNormal"), nullptr);
    EXPECT_EQ(FForm->Component("OpenDialogFileFntKanji"), nullptr);

    // Dialog navigation follows the z-order; the disabled boxes stand in it too.
    std::vector<std::string> chain;
    // The walk goes from the top of the z-order down, which is the order in which Tab visits the
    // controls. Labels have no tab stop and drop out.
    for (HWND child = GetWindow(FForm->Handle(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (GetWindowLongW(child, GWL_STYLE) & WS_TABSTOP)
            for (const TComponentRow& row : ComponentRows)
                if (Find(row.Name) == child)
                    chain.push_back(row.Name);
    EXPECT_EQ(chain, (std::vector<std::string>{"ButtonOpenNormal", "ButtonOpenKanji", "EditFileFntGenerate",
                                               "EditFileTexGenerate", "ButtonGenerate", "EditFileFntNormal",
                                               "EditFileTexNormal", "EditFileFntKanji", "EditFileTexKanji", "Memo1"}));
}

TEST_F(FormMainWin32, FocusStartsOnOpenNormalAndTabCycles)
{
    Show();
    ASSERT_EQ(FocusName(), "ButtonOpenNormal");
    // With six stops, step 1 expects entry 1 and step 6 wraps round to entry 0, the control that
    // the walk began on.
    for (std::size_t step = 1; step <= std::size(TabCycle); ++step) {
        Press(*FForm, VK_TAB);
        EXPECT_EQ(FocusName(), TabCycle[step % std::size(TabCycle)]) << "Tab " << step;
    }
    // From entry 0 the first Shift+Tab wraps back to entry 5, the log, and the sixth returns to
    // entry 0.
    for (std::size_t step = std::size(TabCycle); step > 0; --step) {
        Press(*FForm, VK_TAB, Shift);
        EXPECT_EQ(FocusName(), TabCycle[step - 1]) << "Shift+Tab " << step;
    }
}

TEST_F(FormMainWin32, TabSelectsAnOutputNameAndAClickDoesNot)
{
    Show();
    const HWND fontName = Find("EditFileFntGenerate");
    const HWND textureName = Find("EditFileTexGenerate");
    // A real press and release inside the box, not SetFocus, because the way in which the focus
    // arrives is what decides about the selection.
    PostMessageW(textureName, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 10));
    PostMessageW(textureName, WM_LBUTTONUP, 0, MAKELPARAM(20, 10));
    Pump(FForm.get());
    EXPECT_EQ(GetFocus(), textureName);
    EXPECT_EQ(Selection(textureName).first, Selection(textureName).second);

    Focus("ButtonOpenKanji");
    Press(*FForm, VK_TAB);
    ASSERT_EQ(GetFocus(), fontName);
    // The size counts bytes while the edit box counts UTF-16 units; the two agree as long as the
    // default name is plain ASCII.
    EXPECT_EQ(Selection(fontName), std::make_pair(DWORD{0}, static_cast<DWORD>(DefaultFontText.size())));
    Press(*FForm, VK_TAB);
    ASSERT_EQ(GetFocus(), textureName);
    EXPECT_EQ(Selection(textureName), std::make_pair(DWORD{0}, static_cast<DWORD>(DefaultTextureText.size())));
}

struct TAcceleratorRow {
    const char* Case;
    const char* Focus;
    UINT Key;
    int Modifiers;
    const char* Opens; // a dialog's name, "error box", or "" when the key types
};

// With Alt a letter presses its button from anywhere. Without Alt it does so only while a button
// has the focus; in an output box the same key is text.
const TAcceleratorRow AcceleratorRows[] = {
    {"AltOInAnOutputBox", "EditFileFntGenerate", 'O', Alt, "OpenDialogFileFntNormal"},
    {"AltKInTheLog", "Memo1", 'K', Alt, "OpenDialogFileFntKanji"},
    {"AltGOnAButton", "ButtonOpenNormal", 'G', Alt, "error box"},
    {"AltOInTheTextureNameBox", "EditFileTexGenerate", 'O', Alt, "OpenDialogFileFntNormal"},
    {"KOnAButton", "ButtonOpenNormal", 'K', None, "OpenDialogFileFntKanji"},
    {"OOnAButton", "ButtonGenerate", 'O', None, "OpenDialogFileFntNormal"},
    {"GOnAButton", "ButtonOpenKanji", 'G', None, "error box"},
    {"EnterOnAButton", "ButtonOpenKanji", VK_RETURN, None, "OpenDialogFileFntKanji"},
    {"EnterOnGenerate", "ButtonGenerate", VK_RETURN, None, "error box"},
    {"SpaceOnAButton", "ButtonOpenNormal", VK_SPACE, None, "OpenDialogFileFntNormal"},
    {"OInAnOutputBoxTypes", "EditFileTexGenerate", 'O', None, ""},
};

void PrintTo(const TAcceleratorRow& row, std::ostream* out)
{
    *out << row.Case;
}

class AcceleratorKeys : public FormMainWin32, public ::testing::WithParamInterface<TAcceleratorRow> {};

TEST_P(AcceleratorKeys, PressTheirButton)
{
    const TAcceleratorRow& row = GetParam();
    Show();
    Focus(row.Focus);
    const std::string opens = row.Opens;
    TBoxSeen box;
    // Only the error box needs a handler here. The open dialogs go to the scripted chooser, which
    // has no answers and so cancels them.
    if (opens == "error box")
        FModals.Then(ReadBox(box));
    const HWND textureName = Find("EditFileTexGenerate");
    const int end = GetWindowTextLengthW(textureName);
    // Puts the caret at the end and clears any selection, so that a typed letter is added to the
    // name instead of replacing it.
    SendMessageW(textureName, EM_SETSEL, static_cast<WPARAM>(end), end);

    Press(*FForm, row.Key, row.Modifiers);
    EXPECT_TRUE(FModals.AllAnswered());
    if (opens == "error box") {
        EXPECT_EQ(box.Text, NoNormalFontText);
        EXPECT_TRUE(FChooser.Requests.empty());
    } else if (!opens.empty()) {
        ASSERT_EQ(FChooser.Requests.size(), 1u);
        EXPECT_EQ(FChooser.Requests[0].Dialog, opens);
    } else {
        EXPECT_TRUE(FChooser.Requests.empty());
        // The key 'O' without Shift types a small letter.
        EXPECT_EQ(WindowText(textureName), DefaultTextureText + "o");
    }
    // Neither a cancelled dialog nor a refused Generate may write to the log.
    EXPECT_TRUE(LogLines().empty());
}

INSTANTIATE_TEST_SUITE_P(Keys, AcceleratorKeys, ::testing::ValuesIn(AcceleratorRows),
                         [](const auto& row) { return std::string(row.param.Case); });

TEST_F(FormMainWin32, EnterAndEscapeDoNothingOffAButton)
{
    Show();
    for (const char* name : {"EditFileFntGenerate", "EditFileTexGenerate", "Memo1"}) {
        Focus(name);
        Press(*FForm, VK_RETURN);
        Press(*FForm, VK_ESCAPE);
        EXPECT_EQ(FocusName(), name);
    }
    Focus("ButtonOpenNormal");
    Press(*FForm, VK_ESCAPE);
    ASSERT_TRUE(IsWindow(FForm->Handle()));
    EXPECT_TRUE(IsWindowVisible(FForm->Handle()));
    EXPECT_EQ(WindowText(Find("EditFileFntGenerate")), DefaultFontText);
    EXPECT_TRUE(LogLines().empty());
    EXPECT_TRUE(FChooser.Requests.empty());
}

// A multi-line edit that dialog navigation has asked for its keys closes its parent on Esc.
TEST_F(FormMainWin32, EscInTheLogViewDoesNotCloseButTheCloseCommandDoes)
{
    Show();
    const HWND memo = Find("Memo1");
    Focus("Memo1");
    MSG escape{memo, WM_KEYDOWN, VK_ESCAPE, 1, 0, {}};
    // This is the question that dialog navigation asks a control about a key. It and the keys
    // after it are sent straight to the log, past the form's keyboard rules, so the test sees how
    // the edit control and the form behave without them.
    SendMessageW(memo, WM_GETDLGCODE, VK_ESCAPE, reinterpret_cast<LPARAM>(&escape));
    SendMessageW(memo, WM_KEYDOWN, VK_ESCAPE, 1);
    SendMessageW(memo, WM_CHAR, VK_ESCAPE, 1);
    // A close request that the edit control has posted would be handled here, before the check
    // that the window still exists.
    Pump(FForm.get());
    ASSERT_TRUE(IsWindow(FForm->Handle()));

    // The command that the caption's close button and Alt+F4 give.
    SendMessageW(FForm->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
    Pump(FForm.get());
    EXPECT_FALSE(IsWindow(FForm->Handle())) << "closing asks nothing";
}

struct TCursorRow {
    const char* Case;
    const char* From;
    UINT Key;
    const char* To;
};

// Right and Down go forward and Left and Up go back along the Tab order. From the first button,
// back leads to the log at the end; from Generate, forward passes the four disabled boxes.
const TCursorRow CursorRows[] = {
    {"Right", "ButtonOpenNormal", VK_RIGHT, "ButtonOpenKanji"},
    {"Down", "ButtonOpenKanji", VK_DOWN, "EditFileFntGenerate"},
    {"LeftWraps", "ButtonOpenNormal", VK_LEFT, "Memo1"},
    {"Up", "ButtonGenerate", VK_UP, "EditFileTexGenerate"},
    {"RightPastTheDisabledBoxes", "ButtonGenerate", VK_RIGHT, "Memo1"},
};

void PrintTo(const TCursorRow& row, std::ostream* out)
{
    *out << row.Case;
}

class CursorKeys : public FormMainWin32, public ::testing::WithParamInterface<TCursorRow> {};

TEST_P(CursorKeys, OnAButtonMoveTheFocus)
{
    Show();
    Focus(GetParam().From);
    Press(*FForm, GetParam().Key);
    ASSERT_EQ(FocusName(), GetParam().To);
    // An output name is entered from the keyboard, as with Tab: its text is selected.
    if (FocusName().rfind("EditFile", 0) == 0) {
        const HWND edit = GetFocus();
        EXPECT_EQ(Selection(edit), std::make_pair(DWORD{0}, static_cast<DWORD>(GetWindowTextLengthW(edit))));
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, CursorKeys, ::testing::ValuesIn(CursorRows),
                         [](const auto& row) { return std::string(row.param.Case); });

TEST_F(FormMainWin32, LogViewIsReadOnlyAndFollowsItsLastLine)
{
    TTempFolder fonts;
    PairsIn(fonts);
    Show();
    const HWND memo = Find("Memo1");
    const auto style = static_cast<DWORD>(GetWindowLongW(memo, GWL_STYLE));
    EXPECT_TRUE(style & ES_MULTILINE);
    EXPECT_TRUE(style & ES_READONLY);
    EXPECT_TRUE(style & WS_VSCROLL);
    EXPECT_FALSE(style & WS_HSCROLL);
    EXPECT_TRUE(style & ES_AUTOHSCROLL) << "lines do not wrap";

    for (int load = 0; load < 4; ++load)
        Open("ButtonOpenNormal", fonts.Path("normal.fnt"));
    // Four loads of the same font, each adding eight lines; a repeated load adds to the log and
    // does not replace it.
    EXPECT_EQ(LogLines().size(), 32u);
    EXPECT_EQ(WindowText(memo).find('\n'), WindowText(memo).find("\r\n") + 1) << "lines end in CR LF";
    SCROLLINFO scroll{sizeof scroll, SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(memo, SB_VERT, &scroll);
    EXPECT_GT(scroll.nMax, static_cast<int>(scroll.nPage));
    // The range includes nMax, so at the bottom the position plus the page is one more than nMax:
    // with nMax 32 and a page of 15, the last position is 18.
    EXPECT_EQ(scroll.nPos + static_cast<int>(scroll.nPage), scroll.nMax + 1) << "the last line is in view";
    const auto lastLine = static_cast<int>(SendMessageW(memo, EM_GETLINECOUNT, 0, 0)) - 1;
    const auto firstShown = static_cast<int>(SendMessageW(memo, EM_GETFIRSTVISIBLELINE, 0, 0));
    EXPECT_GT(firstShown, 0);
    EXPECT_LE(firstShown, lastLine);

    Focus("Memo1");
    const std::string before = WindowText(memo);
    Press(*FForm, VK_RETURN);
    Press(*FForm, 'A');
    Press(*FForm, VK_BACK);
    EXPECT_EQ(WindowText(memo), before);
    // From 0 to -1 selects all of the text, which a read-only box still allows.
    SendMessageW(memo, EM_SETSEL, 0, -1);
    EXPECT_GT(Selection(memo).second, Selection(memo).first) << "the log is selectable";
    Press(*FForm, VK_TAB);
    EXPECT_EQ(FocusName(), "ButtonOpenNormal");
}

// The names of a whole conversion: the fonts' folder and files, and the outputs' folder and files.
// The texture files keep names that the ANSI code page holds, as their field must.
struct TConversionRow {
    const char* Case;
    const char* Folder; // under the temporary folders, "" or a subfolder with its delimiter
    const char* NormalFont;
    const char* KanjiFont;
    const char* OutputFont;
    const char* OutputTexture;
};

const TConversionRow ConversionRows[] = {
    {"PlainNames", "", "normal.fnt", "kanji.fnt", "merged.fnt", "merged.tex"},
    {"JapaneseFolderAndFontNames", "表示\\", "通常.fnt", "漢字.fnt", "結合.fnt", "merged.tex"},
};

void PrintTo(const TConversionRow& row, std::ostream* out)
{
    *out << row.Case;
}

class WholeConversion : public FormMainWin32, public ::testing::WithParamInterface<TConversionRow> {};

TEST_P(WholeConversion, ThroughTheWindow)
{
    const TConversionRow& row = GetParam();
    TTempFolder fontsRoot, outputRoot;
    // File names are added to this without a delimiter, so a subfolder in the table has to end in
    // its own.
    const std::string fonts = fontsRoot.Path(row.Folder);
    const std::string output = outputRoot.Path(row.Folder);
    MakeFolder(fonts);
    MakeFolder(output);
    WriteFile(fonts + row.NormalFont, NormalFont);
    WriteFile(fonts + "normal_tex.tex", NormalTexture);
    WriteFile(fonts + row.KanjiFont, KanjiFont);
    WriteFile(fonts + "kanji_tex.tex", KanjiTexture);
    Show();
    Open("ButtonOpenNormal", fonts + row.NormalFont);
    Open("ButtonOpenKanji", fonts + row.KanjiFont);
    EXPECT_EQ(WindowText(Find("EditFileFntNormal")), row.NormalFont);
    EXPECT_EQ(WindowText(Find("EditFileTexNormal")), "normal_tex.tex");
    EXPECT_EQ(WindowText(Find("EditFileFntKanji")), row.KanjiFont);
    EXPECT_EQ(WindowText(Find("EditFileTexKanji")), "kanji_tex.tex");
    // The log to expect is built from the names and sizes of the files. The kanji lines follow the
    // normal ones, as the fonts are opened in that order.
    auto expectedLog = LoadLogLines(row.NormalFont, NormalFont.size(), "normal_tex.tex", NormalTexture.size());
    const auto kanjiLog = LoadLogLines(row.KanjiFont, KanjiFont.size(), "kanji_tex.tex", KanjiTexture.size());
    expectedLog.insert(expectedLog.end(), kanjiLog.begin(), kanjiLog.end());
    EXPECT_EQ(LogLines(), expectedLog);
    ASSERT_EQ(FChooser.Requests.size(), 2u);
    EXPECT_EQ(FChooser.Requests[0].Owner, FForm->Handle());

    SetText("EditFileFntGenerate", output + row.OutputFont);
    SetText("EditFileTexGenerate", output + row.OutputTexture);
    TBoxSeen box;
    // Esc closes a box that has OK alone, just as Return does; this first box is closed with one
    // and the later box with the other.
    FModals.Then(ReadBox(box, VK_ESCAPE));
    Click("ButtonGenerate");
    ASSERT_TRUE(FModals.AllAnswered());

    EXPECT_EQ(box.Title, "情報");
    EXPECT_EQ(box.Text, SuccessText);
    EXPECT_EQ(box.Icon, IDI_INFORMATION);
    EXPECT_EQ(box.Buttons, 1);
    EXPECT_EQ(box.Owner, nullptr) << "centred on the screen rather than on the window";
    RECT screen{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &screen, 0);
    // Halving the sums can lose a pixel, and the system may place the box a little off, so the
    // centres may differ by up to 4 pixels.
    EXPECT_NEAR((box.Frame.left + box.Frame.right) / 2, (screen.left + screen.right) / 2, 4);
    EXPECT_NEAR((box.Frame.top + box.Frame.bottom) / 2, (screen.top + screen.bottom) / 2, 4);
    // The merged font refers to its texture by name without the extension, so the expected font
    // depends on the output's stem.
    const std::string textureStem = std::filesystem::path(row.OutputTexture).stem().string();
    // Comparing inside EXPECT_TRUE reports a plain false on a mismatch; EXPECT_EQ would print the
    // bytes of both files.
    EXPECT_TRUE(ReadFile(output + row.OutputFont) == ExpectedMergedFont(NormalFont, KanjiFont, textureStem));
    EXPECT_TRUE(ReadFile(output + row.OutputTexture) == ExpectedMergedTexture(NormalTexture, KanjiTexture));
    // Generate reports through its box alone and leaves the log as it was.
    EXPECT_EQ(LogLines(), expectedLog);

    Focus("EditFileFntGenerate");
    FModals.Then(ReadBox(box, VK_RETURN));
    // Cleared so that the text of the first box cannot pass for that of the second. The handler
    // holds a reference to box and fills it only when the new box appears.
    box = {};
    Press(*FForm, 'G', Alt);
    ASSERT_TRUE(FModals.AllAnswered());
    EXPECT_EQ(box.Text, SuccessText);
    // The box has no owner to give the activation back to, so this checks that the form is active
    // again afterwards.
    EXPECT_EQ(GetActiveWindow(), FForm->Handle());
}

INSTANTIATE_TEST_SUITE_P(Names, WholeConversion, ::testing::ValuesIn(ConversionRows),
                         [](const auto& row) { return std::string(row.param.Case); });

// Output names that Windows opens as one file, as the system removes trailing dots and spaces:
// refused, and nothing written.
struct TOneFileRow {
    const char* Case;
    const char* OutputFont;
    const char* OutputTexture;
};

// Dots and spaces at the end are removed in any mixture, so "x.tex . ." opens "x.tex". The last
// row has them on the texture's name, so the check must cover both outputs.
const TOneFileRow OneFileRows[] = {
    {"TrailingDot", "x.tex.", "x.tex"},
    {"TrailingSpace", "x.tex ", "x.tex"},
    {"TrailingDotsAndSpaces", "x.tex . .", "x.tex"},
    {"TrailingDotOnTheTexture", "x.fnt", "x.fnt."},
};

void PrintTo(const TOneFileRow& row, std::ostream* out)
{
    *out << row.Case;
}

class OutputsThatAreOneFile : public FormMainWin32, public ::testing::WithParamInterface<TOneFileRow> {};

TEST_P(OutputsThatAreOneFile, AreRefusedWithNothingWritten)
{
    const TOneFileRow& row = GetParam();
    TTempFolder fonts, output;
    PairsIn(fonts);
    Show();
    Open("ButtonOpenNormal", fonts.Path("normal.fnt"));
    Open("ButtonOpenKanji", fonts.Path("kanji.fnt"));
    SetText("EditFileFntGenerate", output.Path(row.OutputFont));
    SetText("EditFileTexGenerate", output.Path(row.OutputTexture));
    TBoxSeen box;
    FModals.Then(ReadBox(box));
    Click("ButtonGenerate");
    ASSERT_TRUE(FModals.AllAnswered());
    EXPECT_EQ(box.Icon, IDI_ERROR);
    // The message gives both names as they were typed, with the dots and spaces that make them
    // look different.
    EXPECT_EQ(box.Text, "The outputs " + output.Path(row.OutputFont) + " and " + output.Path(row.OutputTexture) +
                            " name the same file.");
    EXPECT_TRUE(output.Entries().empty());
}

INSTANTIATE_TEST_SUITE_P(Names, OutputsThatAreOneFile, ::testing::ValuesIn(OneFileRows),
                         [](const auto& row) { return std::string(row.param.Case); });

TEST_F(FormMainWin32, RelativeOutputNamesGoBesideTheProgram)
{
    TTempFolder fonts;
    PairsIn(fonts);
    Show();
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    const std::filesystem::path folder = std::filesystem::path(program).parent_path();
    // The files land in the program's own folder, so the process number keeps runs that happen at
    // the same time from using the same names.
    const std::string stem = "form-main-win32-test-" + std::to_string(GetCurrentProcessId());
    const std::filesystem::path font = folder / Utf16(stem + ".fnt");
    const std::filesystem::path texture = folder / Utf16(stem + ".tex");
    Open("ButtonOpenNormal", fonts.Path("normal.fnt"));
    Open("ButtonOpenKanji", fonts.Path("kanji.fnt"));
    SetText("EditFileFntGenerate", stem + ".fnt");
    SetText("EditFileTexGenerate", stem + ".tex");
    TBoxSeen box;
    FModals.Then(ReadBox(box));
    Click("ButtonGenerate");

    // The outcome is noted first and the files are removed before any check, because no temporary
    // folder cleans up after them. If a file is missing, nothing is read.
    const bool written = std::filesystem::exists(font) && std::filesystem::exists(texture);
    const bool exact = written && ReadFile(Utf8Name(font)) == ExpectedMergedFont(NormalFont, KanjiFont, stem);
    std::filesystem::remove(font);
    std::filesystem::remove(texture);
    EXPECT_EQ(box.Text, SuccessText);
    EXPECT_TRUE(written);
    EXPECT_TRUE(exact);
}

TEST_F(FormMainWin32, FailedOpenKeepsTheRowAndShowsTheError)
{
    TTempFolder fonts;
    PairsIn(fonts);
    // The font itself can be read, but no file missing_tex.tex exists, so the load fails halfway,
    // at the texture.
    WriteFile(fonts.Path("broken.fnt"), MakeFont("missing_tex", 5, 15000));
    Show();
    Open("ButtonOpenNormal", fonts.Path("normal.fnt"));

    TBoxSeen box;
    FModals.Then(ReadBox(box));
    Open("ButtonOpenNormal", fonts.Path("broken.fnt"));
    ASSERT_TRUE(FModals.AllAnswered());
    EXPECT_EQ(box.Title, Title);
    EXPECT_EQ(box.Icon, IDI_ERROR);
    EXPECT_EQ(box.Buttons, 1);
    EXPECT_EQ(box.Owner, FForm->Handle());
    EXPECT_EQ(box.Text, "ファイル missing_tex.tex は開けません.");
    auto expected = LoadLogLines("normal.fnt", NormalFont.size(), "normal_tex.tex", NormalTexture.size());
    const auto failed = LoadLogLines("broken.fnt", 15000, "", 0);
    // A full load logs eight lines. This one stops when its texture cannot be opened, so only the
    // first four follow those of the load before it.
    expected.insert(expected.end(), failed.begin(), failed.begin() + 4);
    EXPECT_EQ(LogLines(), expected);
    EXPECT_EQ(WindowText(Find("EditFileFntNormal")), "normal.fnt");
    EXPECT_EQ(WindowText(Find("EditFileTexNormal")), "normal_tex.tex");

    // The window carries on: the previous load still generates.
    TTempFolder output;
    Open("ButtonOpenKanji", fonts.Path("kanji.fnt"));
    SetText("EditFileFntGenerate", output.Path("m.fnt"));
    SetText("EditFileTexGenerate", output.Path("m.tex"));
    FModals.Then(ReadBox(box));
    Click("ButtonGenerate");
    EXPECT_EQ(box.Text, SuccessText);
    EXPECT_TRUE(ReadFile(output.Path("m.fnt")) == ExpectedMergedFont(NormalFont, KanjiFont, "m"));
}

// A name longer than a line of the screen, without a space to wrap at: the box breaks it into
// lines and fits the screen, and keeps its caption, stop icon and single OK.
TEST_F(FormMainWin32, ErrorBoxFitsALongNameOnTheScreen)
{
    TTempFolder fonts, output;
    PairsIn(fonts);
    Show();
    Open("ButtonOpenNormal", fonts.Path("normal.fnt"));
    Open("ButtonOpenKanji", fonts.Path("kanji.fnt"));
    // Two folder names of 200 and 150 letters that do not exist, so the texture cannot be made and
    // the message has to show the whole path.
    const std::string missing = output.Path(std::string(200, 'm') + "\\" + std::string(150, 'n') + "\\x.tex");
    SetText("EditFileTexGenerate", missing);
    TBoxSeen box;
    FModals.Then(ReadBox(box));
    Click("ButtonGenerate");
    ASSERT_TRUE(FModals.AllAnswered());

    EXPECT_EQ(box.Title, Title);
    EXPECT_EQ(box.Icon, IDI_ERROR);
    EXPECT_EQ(box.Buttons, 1);
    std::string unbroken = box.Text;
    // The line breaks that the box puts into the name are taken out, and what is left must be the
    // message with no character lost.
    std::erase(unbroken, '\n');
    EXPECT_EQ(unbroken, "ファイル " + missing + " を作成できません.");
    RECT screen{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &screen, 0);
    EXPECT_GE(box.Frame.left, screen.left);
    EXPECT_LE(box.Frame.right, screen.right);
    EXPECT_GE(box.Frame.top, screen.top);
    EXPECT_LE(box.Frame.bottom, screen.bottom);
}

TEST_F(FormMainWin32, CancellingADialogChangesNothing)
{
    Show();
    // The chooser has no answers here, so both clicks end as if the user had pressed Cancel.
    Click("ButtonOpenNormal");
    Click("ButtonOpenKanji");
    ASSERT_EQ(FChooser.Requests.size(), 2u);
    EXPECT_EQ(FChooser.Requests[0].Dialog, "OpenDialogFileFntNormal");
    EXPECT_EQ(FChooser.Requests[1].Dialog, "OpenDialogFileFntKanji");
    EXPECT_TRUE(LogLines().empty());
    for (const char* name : {"EditFileFntNormal", "EditFileTexNormal", "EditFileFntKanji", "EditFileTexKanji"})
        EXPECT_EQ(WindowText(Find(name)), "") << name;
}

TEST_F(FormMainWin32, MovedToAMonitorOfAnotherDpiItScalesItsDesign)
{
    Show();
    RECT frame;
    GetWindowRect(FForm->Handle(), &frame);
    // Measured to learn how much wider and taller the frame is than the client area. From 680 by
    // 376 the client area has to grow to 1020 by 564, so the frame grows by 340 and 188.
    const RECT client = ClientRectOnScreen(FForm->Handle());
    // What the system suggests: the frame grown around the client area, its top-left kept.
    RECT suggested{frame.left, frame.top,
                   frame.right + MulDiv(680, ShownDotsPerInch, 96) - (client.right - client.left),
                   frame.bottom + MulDiv(376, ShownDotsPerInch, 96) - (client.bottom - client.top)};
    // Sent by hand, as there is no second monitor to move to. The message carries the new
    // resolution for both axes and the suggested frame, just as the system sends it.
    SendMessageW(FForm->Handle(), WM_DPICHANGED, MAKEWPARAM(ShownDotsPerInch, ShownDotsPerInch),
                 reinterpret_cast<LPARAM>(&suggested));
    Pump(FForm.get());

    EXPECT_EQ(FForm->DotsPerInch(), static_cast<UINT>(ShownDotsPerInch));
    EXPECT_EQ(FontHeight(FForm->Font()), -18);
    const RECT scaled = ClientRectOnScreen(FForm->Handle());
    EXPECT_EQ(scaled.right - scaled.left, 1020);
    EXPECT_EQ(scaled.bottom - scaled.top, 564);
    for (const TComponentRow& row : ComponentRows) {
        const HWND control = Find(row.Name);
        const RECT rect = RectInParent(control);
        EXPECT_EQ(rect.left, MulDiv(row.Geometry.left, ShownDotsPerInch, 96)) << row.Name;
        EXPECT_EQ(rect.top, MulDiv(row.Geometry.top, ShownDotsPerInch, 96)) << row.Name;
        // Labels are left out again, since their width follows the text in the new font.
        if (ClassOf(control) != "Static") {
            // MulDiv rounds to the nearest whole number, halves up: a box 249 wide becomes 373.5
            // and so 374.
            EXPECT_EQ(rect.right - rect.left, MulDiv(row.Geometry.right - row.Geometry.left, ShownDotsPerInch, 96))
                << row.Name;
        }
        EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), FForm->Font()) << row.Name;
    }
}

// The system's own open dialog, answered as a user would answer it.
class OpenDialogs : public FormMainWin32 {
protected:
    // Replaces the scripted chooser by the one that opens the system's dialogs, so FModals has to
    // answer them too.
    void SetUp() override { Create(FDialogs); }

    // A member of the derived class is destroyed before the form in the base class. That is in
    // order because TearDown has already destroyed the form by then.
    TOpenFileDialogs FDialogs;
};

TEST_F(OpenDialogs, ListFontsOnlyAndOfferTheLastPath)
{
    TTempFolder fonts;
    // Three spellings of the extension that the filter must accept and two names that it must
    // leave out. The files can be empty, as they are only listed and not opened.
    for (const char* name : {"a.fnt", "B.FNT", "c.Fnt", "d.txt", "e.fnt.bak"})
        WriteFile(fonts.Path(name), {});
    Show();
    TOpenDialogSeen seen;
    std::vector<std::string> listed;
    // A handler answers one dialog, so the button is clicked twice: once to record how the dialog
    // looks and once to list a folder.
    FModals.Then(ReadOpenDialog(seen));
    Click("ButtonOpenNormal");
    ASSERT_TRUE(FModals.AllAnswered());
    FModals.Then(ListOpenDialog(listed, fonts.Folder()));
    Click("ButtonOpenNormal");
    ASSERT_TRUE(FModals.AllAnswered());
    EXPECT_EQ(seen.Owner, FForm->Handle());
    EXPECT_EQ(seen.Filter, "Quellgard fnt files (*.fnt)");
    EXPECT_FALSE(seen.ReadOnlyBoxShown);
    EXPECT_TRUE(seen.Resizable);
    EXPECT_EQ(listed, (std::vector<std::string>{"B.FNT", "a.fnt", "c.Fnt"}));

    TTempFolder pairs;
    PairsIn(pairs);
    FModals.Then(TypeInOpenDialog(pairs.Path("kanji.fnt")));
    Click("ButtonOpenKanji");
    ASSERT_TRUE(FModals.AllAnswered());
    EXPECT_EQ(WindowText(Find("EditFileFntKanji")), "kanji.fnt");
    // The second dialog for the same button must start from the path opened just before: its file
    // name in the name box and its folder as the one shown.
    FModals.Then(ReadOpenDialog(seen));
    Click("ButtonOpenKanji");
    ASSERT_TRUE(FModals.AllAnswered());
    EXPECT_EQ(seen.OfferedName, "kanji.fnt");
    EXPECT_TRUE(SameFolder(seen.Folder, pairs.Folder())) << seen.Folder << " for " << pairs.Folder();
}

// Names that are typed into the dialog and do not exist, one a row: in a folder that exists, and
// in a Japanese folder that does not.
class TypedName : public OpenDialogs, public ::testing::WithParamInterface<const char*> {};

TEST_P(TypedName, ThatDoesNotExistFailsToOpen)
{
    TTempFolder fonts;
    const std::string missing = fonts.Path(GetParam());
    Show();
    TBoxSeen box;
    // Two boxes come out of one key press: the open dialog, which accepts the name although no
    // such file exists, and then the form's error box. The handlers stand in that order.
    FModals.Then(TypeInOpenDialog(missing));
    FModals.Then(ReadBox(box));
    Press(*FForm, 'K', Alt);
    ASSERT_TRUE(FModals.AllAnswered());
    EXPECT_EQ(box.Title, Title);
    EXPECT_EQ(box.Icon, IDI_ERROR);
    EXPECT_EQ(box.Text, "ファイル " + missing + " は開けません.");
    // The load begins and then fails on the font file itself, so its first line is all that the
    // log gets.
    EXPECT_EQ(LogLines(), std::vector<std::string>{"Loading..."});
    EXPECT_EQ(WindowText(Find("EditFileFntKanji")), "");
}

INSTANTIATE_TEST_SUITE_P(OpenDialogs, TypedName, ::testing::Values("not-there.fnt", "表示\\無い.fnt"),
                         [](const auto& row) { return row.index == 0 ? "InAFolderThatExists" : "InAJapaneseFolder"; });

} // namespace

namespace {

// The tests share a display without a window manager. Wine waits there up to two seconds for a
// window manager to take each hidden or destroyed window back; windows that Wine does not hand to
// a window manager are not waited for. The setting is Wine's, for this program alone, and is read
// when the first window is made.
void UnmanagedWindowsUnderWine()
{
    // Only Wine's ntdll exports this function. On Windows itself the registry is left alone.
    if (!GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
        return;
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    // The key ends in this program's file name, which limits the setting to it; other programs
    // under the same Wine user keep theirs.
    const std::wstring key = L"Software\\Wine\\AppDefaults\\" +
                             std::filesystem::path(program).filename().wstring() + L"\\X11 Driver";
    constexpr wchar_t No[] = L"N";
    // The size is in bytes and includes the terminator, as a registry string needs: two characters
    // of two bytes each, 4 in all.
    RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"Managed", REG_SZ, No, sizeof No);
}

} // namespace

// The tests need a main of their own because the Wine setting must be written before any window
// exists, and the control classes must be registered before the first form or dialog is made.
int main(int argc, char** argv)
{
    UnmanagedWindowsUnderWine();
    // The standard controls are those of the form; the list view shows the files in the system's
    // open dialog.
    const INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
