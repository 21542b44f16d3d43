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
#include "utf16.h"
#include "wide_text.h"
#include "win32_harness.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Platform::Utf16;
using Platform::Utf8;
using WideText::WindowText;
using Win32Harness::ClassOf;
using Win32Harness::ControlText;

constexpr auto PollInterval = std::chrono::milliseconds(50);
constexpr auto MostWait = std::chrono::seconds(30);
const std::string Title(FormDesign::ApplicationTitle);

// The fixtures of the run: the same bytes when written and when the outputs are checked.
const TBytes NormalFont = WithCoordinatesWithinTexture(MakeFont("normal_tex", 1, 15000));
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

std::string FocusName()
{
    const HWND form = Form();
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    if (!form || !GetGUIThreadInfo(GetWindowThreadProcessId(form, nullptr), &thread) || !thread.hwndFocus)
        return "(no focus)";
    const std::string name = Win32Harness::ComponentName(form, thread.hwndFocus);
    if (!name.empty())
        return name;
    return "(focus on " + ClassOf(thread.hwndFocus) + " " + WindowText(thread.hwndFocus) + ")";
}

HWND Control(const std::string& name)
{
    return Win32Harness::Control(Form(), name);
}

std::vector<std::string> LogLines()
{
    return Win32Harness::Lines(ControlText(Control("Memo1")));
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string joined;
    for (const std::string& line : lines)
        joined += "|" + line;
    return joined;
}

bool Box(const std::string& caption, const std::string& text, const std::string& kind)
{
    if (!Within([&] { return ReadyForKeys(ShownBox(caption), "Button"); }, Captions))
        return false;
    const HWND box = ShownBox(caption);
    const std::string shown = Win32Harness::BoxText(box);
    std::printf("box [%s] text [%s]\n", caption.c_str(), Visible(shown).c_str());
    bool right = true;
    if (shown != text) {
        std::printf("expected text [%s]\n", Visible(text).c_str());
        right = false;
    }
    if (!Win32Harness::ShowsAnIcon(box)) {
        std::printf("no icon\n");
        right = false;
    }
    const bool owned = GetWindow(box, GW_OWNER) == Form();
    if (kind == "information" && (owned || !Win32Harness::CentredOnTheScreen(box))) {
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

bool ShowsScaled(int dotsPerInch)
{
    if (!Within([&] { return Win32Harness::ScalingDifferences(Form(), dotsPerInch).empty(); }, [&] { return Win32Harness::ScalingDifferences(Form(), dotsPerInch); }))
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
