// window_probe: looks at the running program's window from outside, for the keyboard-driven
// test, and makes and checks its files. Each command that waits polls for a bounded time and
// fails with what it saw last.
//
//   window_probe pairs FOLDER                  writes the normal and kanji font pairs
//   window_probe outputs FOLDER STEM           checks STEM.fnt and STEM.tex byte for byte
//   window_probe log [failed]                  the log shows both pairs loaded [and then a failed load]
//   window_probe active                        the window is the active one
//   window_probe focus NAME                    the window's focus is on component NAME
//   window_probe text NAME TEXT                component NAME shows TEXT
//   window_probe box CAPTION TEXT KIND         a message box shows, active, with an icon; KIND is error
//                                              (owned by the window) or information (centred, on its own)
//   window_probe dialog CAPTION                a dialog box with CAPTION shows, ready for typing
//   window_probe no-box                        no dialog box of the program shows
//   window_probe scaled DPI                    the window shows its design scaled to DPI
//   window_probe closed                        the window is gone

#include "Unit1.h"

#include "fixtures.h"
#include "wide_text.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using WideText::Utf16;
using WideText::Utf8;
using WideText::WindowText;

constexpr auto PollInterval = std::chrono::milliseconds(50);
constexpr auto MostWait = std::chrono::seconds(30);
const std::string Title(FormDesign::ApplicationTitle);

// The fixtures of the run: the same bytes when written and when the outputs are checked.
const TBytes NormalFont = MakeFont("normal_tex", 1, 15000);
const TBytes KanjiFont = MakeFont("kanji_tex", 2, 14700);
const TBytes NormalTexture = PatternBytes(NormalTextureSize, 3);
const TBytes KanjiTexture = PatternBytes(KanjiTextureSize, 4);

// Polls check until it holds or the time is up; describe tells what was seen, for the failure.
bool Within(const std::function<bool()>& check, const std::function<std::string()>& describe)
{
    const auto end = std::chrono::steady_clock::now() + MostWait;
    while (!check()) {
        if (std::chrono::steady_clock::now() > end) {
            std::printf("not seen in time; last seen: %s\n", describe().c_str());
            return false;
        }
        std::this_thread::sleep_for(PollInterval);
    }
    return true;
}

// The window once it shows: it is shown when it has made and placed all its controls.
HWND Form()
{
    const HWND form = FindWindowW(L"TFormMain", Utf16(Title).c_str());
    return form && IsWindowVisible(form) ? form : nullptr;
}

std::string ClassOf(HWND window)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return Utf8(name);
}

// The program's visible dialog boxes (message boxes, open dialogs).
std::vector<HWND> DialogBoxes()
{
    struct TSearch {
        DWORD Process;
        std::vector<HWND> Found;
    } search{};
    if (const HWND form = Form())
        GetWindowThreadProcessId(form, &search.Process);
    EnumWindows(
        [](HWND window, LPARAM state) {
            auto& wanted = *reinterpret_cast<TSearch*>(state);
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            if (process == wanted.Process && IsWindowVisible(window) && ClassOf(window) == "#32770")
                wanted.Found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.Process ? search.Found : std::vector<HWND>{};
}

HWND ShownBox(const std::string& caption)
{
    for (const HWND box : DialogBoxes())
        if (WindowText(box) == caption)
            return box;
    return nullptr;
}

// Whether box is the active window with the focus on a control of that class: key presses
// go there.
// Control characters written out, so that a CR does not hide the line it is in.
std::string Visible(const std::string& text)
{
    std::string shown;
    for (const char character : text)
        shown += character == '\r' ? std::string("\\r") : character == '\n' ? std::string("\\n") : std::string(1, character);
    return shown;
}

bool ReadyForKeys(HWND box, const char* focusClass)
{
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    return box && GetForegroundWindow() == box &&
           GetGUIThreadInfo(GetWindowThreadProcessId(box, nullptr), &thread) && thread.hwndFocus &&
           IsChild(box, thread.hwndFocus) && ClassOf(thread.hwndFocus) == focusClass;
}

std::string Captions()
{
    std::string captions;
    for (const HWND box : DialogBoxes())
        captions += "[" + WindowText(box) + "]";
    return (captions.empty() ? "no dialog box" : captions) + ", active: [" + WindowText(GetForegroundWindow()) + "]";
}

// GetWindowText does not ask a window of another program for its text: WM_GETTEXT does.
std::string ControlText(HWND control)
{
    std::wstring text(static_cast<std::size_t>(SendMessageW(control, WM_GETTEXTLENGTH, 0, 0)) + 1, L'\0');
    const auto copied = SendMessageW(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(copied));
    return Utf8(text);
}

HWND Control(const std::string& name)
{
    return GetDlgItem(Form(), TFormMain::ControlId(name));
}

std::string FocusName()
{
    const HWND form = Form();
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    if (!form || !GetGUIThreadInfo(GetWindowThreadProcessId(form, nullptr), &thread) || !thread.hwndFocus)
        return "(no focus)";
    for (const FormDesign::TComponent& component : FormDesign::Components)
        if (component.Kind != FormDesign::TKind::OpenDialog && Control(std::string(component.Name)) == thread.hwndFocus)
            return std::string(component.Name);
    return "(focus on " + ClassOf(thread.hwndFocus) + " " + WindowText(thread.hwndFocus) + ")";
}

std::vector<std::string> LogLines()
{
    std::vector<std::string> lines;
    const std::string text = ControlText(Control("Memo1"));
    if (text.empty())
        return lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
    return lines;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string joined;
    for (const std::string& line : lines)
        joined += "|" + line;
    return joined;
}

// Which icon it is cannot be told from another program (an icon's handle is its own program's);
// the in-process tests check that.
bool ShowsAnIcon(HWND box)
{
    for (HWND child = FindWindowExW(box, nullptr, L"Static", nullptr); child;
         child = FindWindowExW(box, child, L"Static", nullptr))
        if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
            return true;
    return false;
}

bool CentredOnTheScreen(HWND box)
{
    RECT frame{};
    RECT screen{};
    GetWindowRect(box, &frame);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &screen, 0);
    constexpr int Slack = 4;
    return std::abs((frame.left + frame.right) - (screen.left + screen.right)) / 2 <= Slack &&
           std::abs((frame.top + frame.bottom) - (screen.top + screen.bottom)) / 2 <= Slack;
}

bool Box(const std::string& caption, const std::string& text, const std::string& kind)
{
    if (!Within([&] { return ReadyForKeys(ShownBox(caption), "Button"); }, Captions))
        return false;
    const HWND box = ShownBox(caption);
    const std::string shown = ControlText(GetDlgItem(box, 0xFFFF));
    std::printf("box [%s] text [%s]\n", caption.c_str(), Visible(shown).c_str());
    bool right = true;
    if (shown != text) {
        std::printf("expected text [%s]\n", Visible(text).c_str());
        right = false;
    }
    if (!ShowsAnIcon(box)) {
        std::printf("no icon\n");
        right = false;
    }
    const bool owned = GetWindow(box, GW_OWNER) == Form();
    if (kind == "information" && (owned || !CentredOnTheScreen(box))) {
        std::printf("not on its own in the middle of the screen\n");
        right = false;
    }
    if (kind == "error" && !owned) {
        std::printf("not owned by the window\n");
        right = false;
    }
    return right;
}

bool Log(const std::vector<std::string>& failed)
{
    auto expected = LoadLogLines("normal.fnt", NormalFont.size(), "normal_tex.tex", NormalTexture.size());
    const auto kanji = LoadLogLines("kanji.fnt", KanjiFont.size(), "kanji_tex.tex", KanjiTexture.size());
    expected.insert(expected.end(), kanji.begin(), kanji.end());
    expected.insert(expected.end(), failed.begin(), failed.end());
    return Within([&] { return LogLines() == expected; }, [] { return Joined(LogLines()); });
}

bool Outputs(const std::string& folder, const std::string& stem)
{
    const bool font = ReadFile(folder + stem + ".fnt") == ExpectedMergedFont(NormalFont, KanjiFont, stem);
    const bool texture = ReadFile(folder + stem + ".tex") == ExpectedMergedTexture(NormalTexture, KanjiTexture);
    if (!font || !texture)
        std::printf("outputs differ: font %s, texture %s\n", font ? "exact" : "differs", texture ? "exact" : "differs");
    return font && texture;
}

int Scaled(int value, int dotsPerInch)
{
    return MulDiv(value, dotsPerInch, FormDesign::DesignedDotsPerInch);
}

std::string Described(const RECT& rect)
{
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + " " + std::to_string(rect.right - rect.left) +
           "x" + std::to_string(rect.bottom - rect.top);
}

// Where the design at dotsPerInch differs from what the window shows (the client area, every
// control; labels at least as large); empty when they agree.
std::string ScalingDifferences(int dotsPerInch)
{
    const HWND form = Form();
    if (!form)
        return "no window";
    const FormDesign::TRect& design = FormDesign::FormGeometry;
    RECT client{};
    GetClientRect(form, &client);
    MapWindowPoints(form, nullptr, reinterpret_cast<POINT*>(&client), 2);
    const RECT expected{Scaled(design.Left, dotsPerInch), Scaled(design.Top, dotsPerInch),
                        Scaled(design.Left, dotsPerInch) + Scaled(design.Width, dotsPerInch),
                        Scaled(design.Top, dotsPerInch) + Scaled(design.Height, dotsPerInch)};
    std::string differences;
    if (!EqualRect(&client, &expected))
        differences += "client area at " + Described(client) + "; ";
    for (const FormDesign::TComponent& component : FormDesign::Components) {
        if (component.Kind == FormDesign::TKind::OpenDialog)
            continue;
        RECT rect{};
        GetWindowRect(Control(std::string(component.Name)), &rect);
        MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&rect), 2);
        const FormDesign::TRect& geometry = component.Geometry;
        const bool label = component.Kind == FormDesign::TKind::Label;
        const int width = rect.right - rect.left;
        const int height = rect.bottom - rect.top;
        const int designedWidth = Scaled(geometry.Width, dotsPerInch);
        const int designedHeight = Scaled(geometry.Height, dotsPerInch);
        if (rect.left != Scaled(geometry.Left, dotsPerInch) || rect.top != Scaled(geometry.Top, dotsPerInch) ||
            (label ? width < designedWidth || height < designedHeight
                   : width != designedWidth || height != designedHeight))
            differences += std::string(component.Name) + " at " + Described(rect) + "; ";
    }
    return differences;
}

bool ShowsScaled(int dotsPerInch)
{
    if (!Within([&] { return ScalingDifferences(dotsPerInch).empty(); }, [&] { return ScalingDifferences(dotsPerInch); }))
        return false;
    RECT client{};
    GetClientRect(Form(), &client);
    std::printf("client area %ldx%ld at %d dots per inch\n", client.right, client.bottom, dotsPerInch);
    return true;
}

bool Run(const std::vector<std::string>& arguments)
{
    const auto argument = [&](std::size_t index) { return index < arguments.size() ? arguments[index] : ""; };
    const std::string command = argument(0);
    if (command == "pairs") {
        WriteFile(argument(1) + "normal.fnt", NormalFont);
        WriteFile(argument(1) + "normal_tex.tex", NormalTexture);
        WriteFile(argument(1) + "kanji.fnt", KanjiFont);
        WriteFile(argument(1) + "kanji_tex.tex", KanjiTexture);
        return true;
    }
    if (command == "outputs")
        return Outputs(argument(1), argument(2));
    if (command == "log") {
        // A font that cannot be opened logs only that loading began.
        return Log(argument(1) == "failed" ? std::vector<std::string>{"Loading..."} : std::vector<std::string>{});
    }
    if (command == "active")
        return Within([] { return Form() && GetForegroundWindow() == Form(); },
                      [] { return "active: " + WindowText(GetForegroundWindow()); });
    if (command == "focus")
        return Within([&] { return FocusName() == argument(1); }, FocusName);
    if (command == "text")
        return Within([&] { return ControlText(Control(argument(1))) == argument(2); },
                      [&] { return "[" + ControlText(Control(argument(1))) + "], " + Captions(); });
    if (command == "box")
        return Box(argument(1), argument(2), argument(3));
    if (command == "dialog")
        return Within([&] { return ReadyForKeys(ShownBox(argument(1)), "Edit"); }, Captions);
    if (command == "no-box")
        return Within([] { return DialogBoxes().empty(); }, Captions);
    if (command == "scaled")
        return ShowsScaled(std::stoi(argument(1)));
    if (command == "closed")
        return Within([] { return Form() == nullptr; }, [] { return "the window is still there; " + Captions(); });
    std::printf("unknown command %s\n", command.c_str());
    return false;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(Utf8(argv[i]));
    const bool passed = Run(arguments);
    std::fflush(stdout);
    return passed ? 0 : 1;
}
